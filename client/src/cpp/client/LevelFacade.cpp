/*
 * Turns what happens to the player in a level into asynchronous Ice calls to the server. Three
 * calls use the two-way proxy and get a reply handler each; the others go oneway, and some of
 * those attach one shared reply that comes into play only when the call fails. Coordinates, angles
 * and speeds are packed on the way out, and an Ice exception thrown while sending stops in
 * sendFacadeRequest, so callers don't learn of it. destroy sends its request and then lets go of
 * the shared reply through release.
 */
#include "client/LevelFacade.h"

#include "client/ClientConstants.h"
#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "network/NetworkReply.h"
#include "ui/ChatWindowModel.h"

#include <eng/Format>
#include <eng/Logger>

#include <GameContract/Failure.h>
#include <GameContract/Packing.h>

#include <IceUtil/Exception.h>

#include <cmath>

namespace GameClient {

namespace {
eng::Logger levelFacadeLogger(LoggerNames::LevelFacade, __FILE__);

// The wire forms of the facade's values. Packing clamps coordinates into the packed range, and an
// angle or speed that is not finite counts as 0 (an infinite angle would otherwise be turned
// towards [0, 2pi] for ever, a NaN speed would send garbage).
GameContract::Vector packedFacadePosition(const glm::vec3& p) { return GameContract::packPosition(p); }
Ice::Byte packedFacadeSpeed(float speed) { return GameContract::packRate(speed); }
Ice::Byte packedFacadeAngle(float angle) { return GameContract::packAngle(angle); }

std::string facadePointText(const glm::vec3& p) { return eng::formatString("%.2f %.2f %.2f", p.x, p.y, p.z); }

// Used for the trace only. Two points give "[1.00 2.00 3.00, 4.00 5.00 6.00]" and an empty list
// gives "[]".
std::string facadePointsText(const std::vector<glm::vec3>& points) {
    std::string text = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) text += ", ";
        text += facadePointText(points[i]);
    }
    return text + "]";
}

// Targets with the ids a and b give "('a','b')", and no targets give "()".
std::string facadeTargetsText(const GameContract::HitInfoSeq& targets) {
    std::string text = "(";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i) text += ",";
        text += "'" + targets[i].id + "'";
    }
    return text + ")";
}

// Every request sends the same way: an Ice error while sending (a missing proxy among them) is
// swallowed and nothing is retried.
template <class Send>
void sendFacadeRequest(const char* operation, Send send) {
    // The functor runs here, before the caller returns, so the lambdas may capture the caller's
    // arguments by reference. IceUtil::Exception is the base of Ice's local and user exceptions
    // and of its null handle exception; an exception of another kind still reaches the caller.
    try {
        send();
    } catch (const IceUtil::Exception& ex) {
        ENG_LOG_DEBUG(levelFacadeLogger, "%s: not sent: %s", operation, ex.what());
    }
}

// The reply that the oneway requests share: Ice completes them only when they fail, and the
// failure, rethrown, becomes a network error of the session. It keeps no handle to the facade,
// which holds it: the two would keep each other, and the session that the reply counts, alive
// once the facade's owner let it go without destroy or release. The facade's address names it in
// the trace, nothing more.
class SharedFacadeReply : public NetworkReply {
public:
    SharedFacadeReply(Session* session, const void* facade) : NetworkReply(session, false), facade(facade) {}
    void invoke(const Ice::AsyncResultPtr& result) override { LevelFacade::requestFailed(facade, result); }

private:
    // Held as a plain address because a request may complete after the facade is gone; it may be
    // printed but must not be dereferenced.
    const void* const facade;
};

} // namespace

// The proxy must not be null here: ice_oneway is called on it outside sendFacadeRequest, so the
// null handle exception would leave the constructor. The constructor below accepts a null proxy.
LevelFacade::LevelFacade(const eng::Handle<ChatWindowModel>& chatModel, Session* session,
                         const GameContract::LevelFacadePrx& proxy)
    : proxy(proxy), onewayProxy(proxy->ice_oneway()), session(session), chatModel(chatModel), activated(false) {
    // Passing this as a bare address takes no reference. A counted handle to an object still under
    // construction could drop the count back to zero and delete it.
    sharedReply = new SharedFacadeReply(session, this);
}

// A facade without session, chat model or shared reply: resetIdle does nothing and a failed slash
// command shows no message. With a null proxy each request throws inside sendFacadeRequest and
// ends there as a debug line.
LevelFacade::LevelFacade(const GameContract::LevelFacadePrx& proxy)
    : proxy(proxy), onewayProxy(proxy ? proxy->ice_oneway() : GameContract::LevelFacadePrx()), session(nullptr),
      activated(false) {}

LevelFacade::~LevelFacade() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: destructor called", static_cast<const void*>(this));
}

// Requests that count as activity call this before they send, so the idle time restarts even when
// the send then fails. Others, such as stop, pickup and auraEnter, leave it running.
void LevelFacade::resetIdle() {
    if (session) session->resetIdleTime();
}

// Tells a facade that never had a shared reply from one that has released it. After release this
// stays true while shared() returns a null callback, so later requests keep to the overload with a
// callback instead of going over to the one without.
bool LevelFacade::attachShared() const { return sharedReply || sharedReleased; }

Ice::CallbackPtr LevelFacade::shared() { return sharedReply ? sharedReply->getCallback() : Ice::CallbackPtr(); }

// Makes a new reply object for each two-way request, since each has its own handler. The local
// handle ends with this statement, so the caller must pass the returned callback on to Ice at
// once.
Ice::CallbackPtr LevelFacade::replyTo(void (LevelFacade::*handler)(const Ice::AsyncResultPtr&), bool postToMainThread) {
    return NetworkReplyPtr(new NetworkReplyImpl<LevelFacade>(session, this, handler, postToMainThread))->getCallback();
}

// --- two-way ---

void LevelFacade::activate() {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: activate", static_cast<const void*>(this));
    // The reply runs on the main thread where there is one: a refusal opens the level's start menu
    // again.
    const bool onMainThread = session && session->getClient() && session->getClient()->getWindow();
    // Uses the two-way proxy because a oneway call can't bring a refusal back. The activated flag
    // is not set here but in activateReply, once the server has accepted.
    sendFacadeRequest("activate",
                      [&] { proxy->begin_activate(replyTo(&LevelFacade::activateReply, onMainThread)); });
}

void LevelFacade::subscribe() {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: subscribe", static_cast<const void*>(this));
    // The reply need not go to the main thread: subscribeReply touches just the log and the proxy.
    sendFacadeRequest("subscribe", [&] { proxy->begin_subscribe(replyTo(&LevelFacade::subscribeReply, false)); });
}

void LevelFacade::slash(const std::string& command) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: slash", static_cast<const void*>(this));
    // Posted to the main thread, because slashReply may add a message to the chat window's model.
    sendFacadeRequest("slash", [&] { proxy->begin_slash(command, replyTo(&LevelFacade::slashReply, true)); });
}

// --- oneway ---

void LevelFacade::presubscribe() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: presubscribe", static_cast<const void*>(this));
    // Set before the send and not taken back when sending fails, so it says that presubscribe was
    // called, not that the server heard of it. The operation that goes out is enterLevel.
    presubscribed = true;
    sendFacadeRequest("presubscribe", [&] { onewayProxy->begin_enterLevel(); });
}

void LevelFacade::destroy() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: destroy", static_cast<const void*>(this));
    sendFacadeRequest("destroy", [&] {
        if (attachShared()) {
            onewayProxy->begin_destroy(shared());
        } else {
            onewayProxy->begin_destroy();
        }
    });
    // Must follow the send: released first, the facade would have just a null callback to attach
    // to the destroy request.
    release();
}

// A second call changes nothing more. Nothing is sent to the server from here, and requests that
// don't attach the shared reply, such as move and dash, go out as before.
void LevelFacade::release() {
    // Requests still under way keep the reply alive through Ice until they complete.
    sharedReply = nullptr;
    sharedReleased = true;
}

// Only asks for the state: a oneway call has no result, so nothing comes back through this method.
void LevelFacade::getGoalState() {
    sendFacadeRequest("getGoalState", [&] { onewayProxy->begin_getGoalState(); });
}

void LevelFacade::move(float angle, float speed, const glm::vec3& position, eng::Node*, const std::string& trainId) {
    resetIdle();
    // A standstill is never sent as a move; a speed that is not finite counts as 0.
    const double checkedSpeed = std::isfinite(speed) ? static_cast<double>(speed) : 0.0;
    // Negative speeds end here too, and so do NaN and infinity, which became 0 above. The
    // comparison is made in double, where the float 0.01f is slightly less than 0.01: a speed of
    // 0.01f stops, 0.02f moves. The angle and the train id are dropped in that case, as stop
    // carries a position alone.
    if (checkedSpeed <= 0.01) {
        stop(position);
        return;
    }
    sendFacadeRequest("move", [&] {
        onewayProxy->begin_move(packedFacadePosition(position), packedFacadeAngle(angle), packedFacadeSpeed(speed),
                                GameContract::RUN, trainId);
    });
}

// Sends both ends of the dash and no angle. There is no standstill check as in move, so a dash
// with speed 0 still goes out.
void LevelFacade::dash(float speed, const glm::vec3& position, const glm::vec3& destination, const std::string& trainId) {
    resetIdle();
    sendFacadeRequest("dash", [&] {
        onewayProxy->begin_dash(packedFacadePosition(position), packedFacadePosition(destination),
                                packedFacadeSpeed(speed), trainId);
    });
}

// Does not restart the idle time itself. When move falls through to it, move has already done so;
// a direct call leaves the idle time as it was.
void LevelFacade::stop(const glm::vec3& position) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: stop", static_cast<const void*>(this));
    sendFacadeRequest("stop", [&] {
        if (attachShared()) {
            onewayProxy->begin_stop(packedFacadePosition(position), shared());
        } else {
            onewayProxy->begin_stop(packedFacadePosition(position));
        }
    });
}

void LevelFacade::swap(const glm::vec3& position, int32_t first, int32_t second) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: swap", static_cast<const void*>(this));
    sendFacadeRequest("swap", [&] { onewayProxy->begin_swap(packedFacadePosition(position), first, second); });
}

// The wire order differs from the parameter order: index, variation, targets, actor position,
// picks, flag. Keep that in mind when changing either call below, which must stay alike except for
// the callback.
void LevelFacade::performAbility(Ice::Byte index, const std::string& variation,
                                 const std::vector<glm::vec3>& pickPositions, const glm::vec3& actorPosition,
                                 const GameContract::HitInfoSeq& targets, bool synchronizePositionPostPerform) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger,
                  "performAbility: index=%d variation=%s pickPosition=%s actorPos=%s targets=%s "
                  "synchronizePositionPostPerform=%s",
                  static_cast<int>(index), variation, facadePointsText(pickPositions), facadePointText(actorPosition),
                  facadeTargetsText(targets), synchronizePositionPostPerform ? "true" : "false");
    // Keeps the order of the picks; an empty list is sent as an empty sequence. The trace above
    // shows the positions as given, while those packed here may have been clamped, so the two can
    // differ for points outside the packed range.
    GameContract::VectorSeq picks;
    picks.reserve(pickPositions.size());
    for (const glm::vec3& p : pickPositions) picks.push_back(packedFacadePosition(p));
    sendFacadeRequest("performAbility", [&] {
        if (attachShared()) {
            onewayProxy->begin_perform(index, variation, targets, packedFacadePosition(actorPosition), picks,
                                       synchronizePositionPostPerform, shared());
        } else {
            onewayProxy->begin_perform(index, variation, targets, packedFacadePosition(actorPosition), picks,
                                       synchronizePositionPostPerform);
        }
    });
}

// Sent without the shared reply, so a failure that shows up after the begin call has returned does
// not become a network error of the session, as one of performAbility's can. The trace gives the
// number of targets, not their ids.
void LevelFacade::updateOngoingAbility(Ice::Byte index, const glm::vec3& pickPosition,
                                       const GameContract::HitInfoSeq& targets) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "updateOngoingAbility: index=%d pickPosition=%s targets.size()=%d",
                  static_cast<int>(index), facadePointText(pickPosition), static_cast<int>(targets.size()));
    sendFacadeRequest("updateOngoingAbility", [&] {
        onewayProxy->begin_updateOngoingAbility(index, targets, packedFacadePosition(pickPosition));
    });
}

void LevelFacade::endOngoingAbility(Ice::Byte index) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: endOngoingAbility", static_cast<const void*>(this));
    sendFacadeRequest("endOngoingAbility", [&] { onewayProxy->begin_endOngoingAbility(index); });
}

// Neither restarts the idle time nor attaches the shared reply, unlike performAbility.
void LevelFacade::setAbilityMode(Ice::Byte index, const glm::vec3& actorPosition, bool state) {
    ENG_LOG_DEBUG(levelFacadeLogger, "setAbilityMode: index=%d actorPos=%s state=%s", static_cast<int>(index),
                  facadePointText(actorPosition), state ? "true" : "false");
    sendFacadeRequest("setAbilityMode", [&] {
        onewayProxy->begin_setAbilityMode(index, packedFacadePosition(actorPosition), state);
    });
}

// The health value goes out exactly as the caller gives it, with no range check here.
void LevelFacade::confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: confirmResultHit, id=%s, hit=%d, currentHealth=%i",
                  static_cast<const void*>(this), resultId, hit ? 1 : 0, currentHealth);
    sendFacadeRequest("confirmResultHit", [&] {
        if (attachShared()) {
            onewayProxy->begin_confirmResultHit(resultId, hit, currentHealth, shared());
        } else {
            onewayProxy->begin_confirmResultHit(resultId, hit, currentHealth);
        }
    });
}

void LevelFacade::interact(const std::string& entityId) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: interact", static_cast<const void*>(this));
    sendFacadeRequest("interact", [&] {
        if (attachShared()) {
            onewayProxy->begin_interact(entityId, shared());
        } else {
            onewayProxy->begin_interact(entityId);
        }
    });
}

void LevelFacade::emote(const std::string& name) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: emote", static_cast<const void*>(this));
    sendFacadeRequest("emote", [&] {
        if (attachShared()) {
            onewayProxy->begin_emote(name, shared());
        } else {
            onewayProxy->begin_emote(name);
        }
    });
}

// Sends an entity id as interact does, but without restarting the idle time and without the shared
// reply.
void LevelFacade::pickup(const std::string& entityId) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: pickup", static_cast<const void*>(this));
    sendFacadeRequest("pickup", [&] { onewayProxy->begin_pickup(entityId); });
}

void LevelFacade::usePowerup() {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: usePowerup", static_cast<const void*>(this));
    sendFacadeRequest("usePowerup", [&] { onewayProxy->begin_usePowerup(); });
}

void LevelFacade::resurrect() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: resurrect", static_cast<const void*>(this));
    sendFacadeRequest("resurrect", [&] { onewayProxy->begin_resurrect(); });
}

void LevelFacade::resurrectFinished() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: resurrectFinished", static_cast<const void*>(this));
    sendFacadeRequest("resurrectFinished", [&] { onewayProxy->begin_resurrectFinished(); });
}

// Of the five resurrect requests this alone names a target and restarts the idle time.
// endResurrect and abortResurrect carry no id, so they can only refer to a start sent earlier.
void LevelFacade::startResurrect(const std::string& targetId) {
    resetIdle();
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: begin resurrect", static_cast<const void*>(this));
    sendFacadeRequest("startResurrect", [&] { onewayProxy->begin_startResurrect(targetId); });
}

void LevelFacade::endResurrect() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: end resurrect", static_cast<const void*>(this));
    sendFacadeRequest("endResurrect", [&] { onewayProxy->begin_endResurrect(); });
}

void LevelFacade::abortResurrect() {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: abort resurrect", static_cast<const void*>(this));
    sendFacadeRequest("abortResurrect", [&] { onewayProxy->begin_abortResurrect(); });
}

// Writes no trace, so the chat text stays out of the log; slash likewise logs that it was called
// but not the command.
void LevelFacade::say(const std::string& text) {
    resetIdle();
    sendFacadeRequest("say", [&] {
        if (attachShared()) {
            onewayProxy->begin_say(text, shared());
        } else {
            onewayProxy->begin_say(text);
        }
    });
}

// Sent whether or not the level is activated. No request in this class checks that flag, so a
// caller that depends on it must do so itself.
void LevelFacade::cameraPanArrived(const std::string& id) {
    ENG_LOG_DEBUG(levelFacadeLogger, "cameraPanArrived: id=`%s'", id);
    sendFacadeRequest("cameraPanArrived", [&] { onewayProxy->begin_cameraPanArrived(id); });
}

void LevelFacade::cameraPanReturned(const std::string& id) {
    ENG_LOG_DEBUG(levelFacadeLogger, "cameraPanReturned: id=`%s'", id);
    sendFacadeRequest("cameraPanReturned", [&] { onewayProxy->begin_cameraPanReturned(id); });
}

// No record of entered auras is kept here: two calls send two requests, and pairing each enter
// with a leave is up to the caller.
void LevelFacade::auraEnter(const std::string& id, const glm::vec3& position) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: auraEnter: id=`%s' pos=`%s'", static_cast<const void*>(this), id,
                  facadePointText(position));
    sendFacadeRequest("auraEnter", [&] { onewayProxy->begin_auraEnter(id, packedFacadePosition(position)); });
}

void LevelFacade::auraLeave(const std::string& id, const glm::vec3& position) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: auraLeave: id=`%s' pos=`%s'", static_cast<const void*>(this), id,
                  facadePointText(position));
    sendFacadeRequest("auraLeave", [&] { onewayProxy->begin_auraLeave(id, packedFacadePosition(position)); });
}

// This request and the two after it write no trace of their own; they show up in the log just when
// the send fails, through sendFacadeRequest.
void LevelFacade::teleportCompleted() {
    sendFacadeRequest("teleportCompleted", [&] { onewayProxy->begin_teleportCompleted(); });
}

void LevelFacade::loadLastCheckpoint() {
    sendFacadeRequest("loadLastCheckpoint", [&] { onewayProxy->begin_loadLastCheckpoint(); });
}

void LevelFacade::publishHealth(int32_t health, const std::string& sourceId) {
    sendFacadeRequest("publishHealth", [&] { onewayProxy->begin_publishHealth(health, sourceId); });
}

// --- completions ---

void LevelFacade::activateReply(const Ice::AsyncResultPtr& result) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: activate reply", static_cast<const void*>(this));
    // In the failure branch the level's current facade is compared with this one, so a late
    // refusal for a facade that the session's level no longer uses opens no menu.
    try {
        // Rethrows whatever the call failed with, a refusal by the server or a network error
        // alike, so the flag below is set only after a successful activation.
        proxy->end_activate(result);
        activated = true;
    } catch (const IceUtil::Exception& ex) {
        // The level stays not activated (camera pans go on being answered at once), and the player,
        // who would stay in a level without a hero, gets the start menu again.
        ENG_LOG_WARN(levelFacadeLogger, "activate failed: %s", ex.what());
        // The reply was posted to the main thread wherever the client has a window; without one
        // there is no start menu to open.
        if (session && session->getLevel() && session->getLevel()->getFacade().get() == this)
            session->getLevel()->activateFailed();
    }
}

void LevelFacade::subscribeReply(const Ice::AsyncResultPtr& result) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: subscribe reply", static_cast<const void*>(this));
    try {
        // Completes the call; a failure is thrown here and dropped below.
        proxy->end_subscribe(result);
    } catch (const IceUtil::Exception&) {
        // The level learns of its subscription from its level observer, not from this reply.
    }
}

void LevelFacade::slashReply(const Ice::AsyncResultPtr& result) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: slash reply", static_cast<const void*>(this));
    try {
        // Success adds nothing to the chat.
        proxy->end_slash(result);
    } catch (const GameContract::CommandFailedException& ex) {
        // The server's own reason is shown to the player. Any other failure, a lost connection for
        // example, falls to the handler below with its fixed text. This more specific handler has
        // to stay first, or the catch-all would take its place.
        if (chatModel) chatModel->addMessage(MessageType::Grey, ex.reason);
    } catch (...) {
        if (chatModel) chatModel->addMessage(MessageType::Grey, "Error executing slash command");
    }
}

void LevelFacade::requestFailed(const Ice::AsyncResultPtr& result) { requestFailed(this, result); }

// Works from an address instead of a facade object, because the shared reply can call it after the
// facade has been deleted.
void LevelFacade::requestFailed(const void* facade, const Ice::AsyncResultPtr& result) {
    ENG_LOG_DEBUG(levelFacadeLogger, "%s: %s reply", facade, result->getOperation());
    // Throws the local exception that the call failed with and returns quietly if there is none.
    // It is deliberately not caught here: it has to travel out through the reply's invoke.
    result->throwLocalException();
}

} // namespace GameClient
