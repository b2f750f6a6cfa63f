/*
 * Carries one client's requests into the level it plays in. Apart from getAssets, a request
 * reaching the LevelFacadeTie servant becomes a task on the level's queue; the task calls the
 * LevelFacadeI method of the same name, which hands the work to the character, its script, the
 * level or the session. The methods take no lock of their own and rely on that queue for their
 * order. A client has to call subscribe before activate, which sets m_character; until then, and
 * again after destroyFacade, requests that need a character return without effect.
 */
#include "level/LevelFacadeI.h"
#include "level/LevelFacadeLog.h"

#include "database/Player.h"
#include "level/Character.h"
#include "level/Path.h"
#include "level/Prop.h"
#include "listeners/LevelTopic.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "server/LSInstance.h"
#include "util/ClientFailure.h"
#include "util/GameTaskQueue.h"

#include <eng/Logger>

#include <GameContract/Packing.h>

#include <Ice/Ice.h>

#include <algorithm>
#include <cmath>

namespace LevelServer {

eng::Logger facadeLogger("com.corvane.server.level.LevelFacade", __FILE__);

namespace {

eng::Logger& levelFacadeILogger = facadeLogger;

// A client move covers this many units unless a later request replaces it.
const float MOVE_DISTANCE = 5.0f;

// The category stays empty. The client has to serve its objects under the same short names, or
// calls sent back over its connection find no target.
Ice::Identity connectionIdentity(const char* name) {
    Ice::Identity id;
    id.name = name;
    return id;
}

// Health as the client reports it, held to what the character can have.
int32_t clampHealth(const Character& character, int health) {
    // With a total of 100, a report of 130 gives 100 and one of -5 gives 0. The lower bound is
    // applied last, so the result is not negative whatever the total is.
    return std::max(0, std::min(health, character.getTotalHealth()));
}

// What the facade's operations that declare a refusal answer for a failure of the server's own
// (see util/ClientFailure.h).
void refuseFacadeRequest(const std::string& operation) {
    // The match is by operation name, so renaming one of these operations in the contract means
    // renaming it here. For other names the function returns without throwing.
    if (operation == "activate" || operation == "subscribe") throw GameContract::FailureException(UNEXPECTED_FAILURE);
    if (operation == "slash") throw GameContract::CommandFailedException(UNEXPECTED_FAILURE);
}

// The servant of GameContract::LevelFacade: every request becomes one task on the level's queue.
// Only getAssets is answered here.
class LevelFacadeTie : public GameContract::LevelFacade {
public:
    LevelFacadeTie(const eng::Handle<GameTaskQueue>& queue, const eng::Handle<LevelFacadeI>& facade)
        : m_queue(queue), m_facade(facade) {}

    void activate_async(const GameContract::AMD_LevelFacade_activatePtr& cb, const Ice::Current&) override {
        // The callback travels with the task, and the facade's method sends the answer when the
        // task runs.
        post(&LevelFacadeI::activate, cb);
    }
    // There is no callback to pass on here, so a two-way call returns once the task is handed over
    // and the client learns nothing of its outcome.
    void enterLevel(const Ice::Current&) override { post(&LevelFacadeI::enterLevel); }
    void subscribe_async(const GameContract::AMD_LevelFacade_subscribePtr& cb, const Ice::Current&) override {
        post(&LevelFacadeI::subscribe, cb);
    }
    void interact(const std::string& objectId, const Ice::Current&) override {
        post(&LevelFacadeI::interact, objectId);
    }
    void emote(const std::string& name, const Ice::Current&) override { post(&LevelFacadeI::emote, name); }
    void resurrect(const Ice::Current&) override { post(&LevelFacadeI::resurrect); }
    void resurrectFinished(const Ice::Current&) override { post(&LevelFacadeI::resurrectFinished); }
    void startResurrect(const std::string& targetId, const Ice::Current&) override {
        post(&LevelFacadeI::startResurrect, targetId);
    }
    void abortResurrect(const Ice::Current&) override { post(&LevelFacadeI::abortResurrect); }
    void endResurrect(const Ice::Current&) override { post(&LevelFacadeI::endResurrect); }
    void swap(const GameContract::Vector& position, Ice::Int health, Ice::Int energy, const Ice::Current&) override {
        post(&LevelFacadeI::swap, position, static_cast<int>(health), static_cast<int>(energy));
    }
    void updateOngoingAbility(Ice::Byte ability, const GameContract::HitInfoSeq& targets,
                              const GameContract::Vector& position, const Ice::Current&) override {
        post(&LevelFacadeI::updateOngoingAbility, static_cast<unsigned char>(ability), targets, position);
    }
    void endOngoingAbility(Ice::Byte ability, const Ice::Current&) override {
        post(&LevelFacadeI::endOngoingAbility, static_cast<unsigned char>(ability));
    }
    void perform(Ice::Byte ability, const std::string& variation, const GameContract::HitInfoSeq& targets,
                 const GameContract::Vector& actorPosition, const GameContract::VectorSeq& targetPositions,
                 bool synchronizePosition, const Ice::Current&) override {
        post(&LevelFacadeI::perform, static_cast<unsigned char>(ability), variation, targets, actorPosition,
             targetPositions, synchronizePosition);
    }
    void setAbilityMode(Ice::Byte ability, const GameContract::Vector& position, bool active,
                        const Ice::Current&) override {
        post(&LevelFacadeI::setAbilityMode, static_cast<unsigned char>(ability), position, active);
    }
    void confirmResultHit(const std::string& resultId, bool hit, Ice::Int health, const Ice::Current&) override {
        post(&LevelFacadeI::confirmResultHit, resultId, hit, static_cast<int>(health));
    }
    void pickup(const std::string& propId, const Ice::Current&) override { post(&LevelFacadeI::pickup, propId); }
    void usePowerup(const Ice::Current&) override { post(&LevelFacadeI::usePowerup); }
    void slash_async(const GameContract::AMD_LevelFacade_slashPtr& cb, const std::string& line,
                     const Ice::Current&) override {
        post(&LevelFacadeI::slash, cb, line);
    }
    void destroy_async(const GameContract::AMD_LevelFacade_destroyPtr& cb, const Ice::Current&) override {
        post(&LevelFacadeI::destroy, cb);
    }
    void say(const std::string& text, const Ice::Current&) override { post(&LevelFacadeI::say, text); }
    void move(const GameContract::Vector& position, Ice::Byte heading, Ice::Byte speed,
              GameContract::MovementType movementType, const std::string& trainId, const Ice::Current&) override {
        post(&LevelFacadeI::move, position, static_cast<unsigned char>(heading), static_cast<unsigned char>(speed),
             movementType, trainId);
    }
    void dash(const GameContract::Vector& start, const GameContract::Vector& end, Ice::Byte speed,
              const std::string& trainId, const Ice::Current&) override {
        post(&LevelFacadeI::dash, start, end, static_cast<unsigned char>(speed), trainId);
    }
    void stop(const GameContract::Vector& position, const Ice::Current&) override {
        post(&LevelFacadeI::stop, position);
    }
    void publishHealth(Ice::Int health, const std::string& sourceId, const Ice::Current&) override {
        post(&LevelFacadeI::publishHealth, static_cast<int>(health), sourceId);
    }
    void cameraPanArrived(const std::string& panId, const Ice::Current&) override {
        post(&LevelFacadeI::cameraPanArrived, panId);
    }
    void cameraPanReturned(const std::string& panId, const Ice::Current&) override {
        post(&LevelFacadeI::cameraPanReturned, panId);
    }
    void getAssets(GameContract::PlatformType, GameContract::AssetDescSeq& assets,
                   GameContract::AssetDescSeq& otherAssets, GameContract::AssetId& asset,
                   const Ice::Current&) override {
        // The answer is empty and reads no level state, which is why it needs no task.
        assets.clear();
        otherAssets.clear();
        asset = GameContract::AssetId();
    }
    void getAssetDependencies_async(const GameContract::AMD_LevelFacade_getAssetDependenciesPtr& cb,
                                    const GameContract::AssetIdSeq& assets, const Ice::Current&) override {
        post(&LevelFacadeI::getAssetDependencies, cb, assets);
    }
    void streamAssets_async(const GameContract::AMD_LevelFacade_streamAssetsPtr& cb,
                            const GameContract::AssetIdSeq& assets, const Ice::Current&) override {
        post(&LevelFacadeI::streamAssets, cb, assets);
    }
    void auraEnter(const std::string& auraId, const GameContract::Vector& position, const Ice::Current&) override {
        post(&LevelFacadeI::auraEnter, auraId, position);
    }
    void auraLeave(const std::string& auraId, const GameContract::Vector& position, const Ice::Current&) override {
        post(&LevelFacadeI::auraLeave, auraId, position);
    }
    void getGoalState(const Ice::Current&) override { post(&LevelFacadeI::getGoalState); }
    void teleportCompleted(const Ice::Current&) override { post(&LevelFacadeI::teleportCompleted); }
    void loadLastCheckpoint(const Ice::Current&) override { post(&LevelFacadeI::loadLastCheckpoint); }

private:
    // A queue that is already destroyed raises "timer destroyed" to the dispatch.
    template <class Method, class... A>
    void post(Method method, A&&... args) {
        // The facade's methods take a leading bool that is not among these arguments: the task
        // supplies it, and it tells whether the task was cancelled.
        m_queue->execute(makeGameTask(m_facade, method, std::forward<A>(args)...));
    }

    // The tie's own handle to the queue outlasts the facade's m_level, so requests can still be
    // posted after destroyFacade has cleared that one.
    eng::Handle<GameTaskQueue> m_queue;
    // Keeps the facade alive for as long as the servant exists.
    eng::Handle<LevelFacadeI> m_facade;
};

} // namespace

glm::vec3 decodePosition(const GameContract::Vector& v) { return GameContract::unpackPosition(v); }

std::vector<glm::vec3> decodePositions(const GameContract::VectorSeq& list) {
    std::vector<glm::vec3> result;
    result.reserve(list.size());
    for (const GameContract::Vector& v : list)
        result.push_back(decodePosition(v));
    return result;
}

void AssetCallbackI::stream(const GameContract::AssetId& id, Ice::Int chunk,
                            const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current&) {
    // Passes a chunk that arrived at the private adapter on to the client. The begin_ form does
    // not wait for the client's reply, and the result of the call is not collected.
    m_client->begin_stream(id, chunk, data);
}

void AssetCallbackI::error(const GameContract::AssetId& id, const std::string& message, const Ice::Current&) {
    m_client->begin_error(id, message);
}

LevelFacadeI::LevelFacadeI(const eng::Handle<LSInstance>& instance, const eng::Handle<FacadeSession>& session,
                           const eng::Handle<LevelI>& level, const eng::Handle<Database::Player>& player,
                           const Ice::ConnectionPtr& connection, const eng::Handle<SessionBridge>& bridge)
    : m_instance(instance), m_session(session), m_level(level), m_player(player), m_connection(connection),
      m_bridge(bridge), m_createTime(IceUtil::Time::now(IceUtil::Time::Monotonic)), m_destroyed(false) {
    ENG_LOG_DEBUG(levelFacadeILogger, "%p: create facade for player=`%s'", static_cast<const void*>(this), userId());
    // The proxies below are all made from the connection, so a facade cannot be built without one.
    if (!m_connection)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    // uncheckedCast asks the remote side nothing, so the constructor does not wait for the client.
    m_observer = GameContract::LevelObserverPrx::uncheckedCast(m_connection->createProxy(connectionIdentity("o")));
    m_assetCallback = GameContract::AssetCallbackPrx::uncheckedCast(m_connection->createProxy(connectionIdentity("a")));
    const Ice::ObjectAdapterPtr& adapter = m_instance->getPrivateAdapter();
    if (!adapter)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    // The generated UUID gives each facade an identity of its own in the shared adapter. It is
    // kept in m_assetCallbackIdentity, because destroyFacade needs it to remove the servant again.
    const Ice::ObjectPrx servant = adapter->addWithUUID(new AssetCallbackI(m_assetCallback));
    m_assetCallbackServantProxy = GameContract::AssetCallbackPrx::uncheckedCast(servant);
    m_assetCallbackIdentity = servant->ice_getIdentity();
    // Calls through this proxy are oneway: they expect no reply, so a client that fails to handle
    // one is not reported here.
    m_levelCallback =
        GameContract::LevelCallbackPrx::uncheckedCast(m_connection->createProxy(connectionIdentity("l"))->ice_oneway());
    m_createTime = IceUtil::Time::now(IceUtil::Time::Monotonic);
}

// The servant in the private adapter is removed by destroyFacade and not here, so that has to run
// before the last handle is let go.
LevelFacadeI::~LevelFacadeI() {}

Ice::ObjectPtr LevelFacadeI::createServant() {
    const eng::Handle<GameTaskQueue> queue = m_level ? m_level->getTaskQueue() : eng::Handle<GameTaskQueue>();
    return new GuardedServant(new LevelFacadeTie(queue, this), levelFacadeILogger, refuseFacadeRequest);
}

// Gives an empty string without a player, so the log lines can use it on any facade.
std::string LevelFacadeI::userId() const { return m_player ? m_player->getUserId() : std::string(); }

// Null when there is no character, when it has no script, or when the script is of another kind. A
// caller that has tested the result therefore knows that m_character is set too. The pointer is
// borrowed and must not be kept beyond the request.
CharacterScriptedObject* LevelFacadeI::characterScript() const {
    return m_character ? dynamic_cast<CharacterScriptedObject*>(m_character->getScriptedObject()) : nullptr;
}

void LevelFacadeI::destroyFacade() {
    if (m_destroyed)
        return;
    // Set before the teardown starts, so a call that comes back here while it runs returns at
    // once.
    m_destroyed = true;
    ENG_LOG_DEBUG(levelFacadeILogger, "%p: destroy facade for player=`%s'", static_cast<const void*>(this), userId());
    try {
        // During a shutdown the adapter may already be gone, and the servant with it. That must
        // not keep the steps below from running, so both exceptions are swallowed.
        m_instance->getPrivateAdapter()->remove(m_assetCallbackIdentity);
    } catch (const Ice::ObjectAdapterDeactivatedException&) {
    } catch (const Ice::CommunicatorDestroyedException&) {
    }
    if (m_subscriber) {
        // The topic drops a lost subscriber at its next publication.
        m_subscriber->markLost();
        m_subscriber = nullptr;
    }
    // Tasks that run after this find the handles null and leave the level alone.
    m_character = nullptr;
    m_level = nullptr;
}

void LevelFacadeI::ping() {
    if (CharacterScriptedObject* script = characterScript())
        script->ping();
}

void LevelFacadeI::reviveCharacter(const std::string& characterId) {
    // An id other than that of the player's last character is ignored, so a caller may offer an id
    // that belongs to another player.
    if (m_character && m_level && m_player->getLastCharacterId() == characterId)
        m_level->revive(m_character);
}

// A facade that has not subscribed yet does not count as lost. m_destroyed is tested on its own
// because destroyFacade clears the subscriber, and without that test a destroyed facade would look
// like a new one.
bool LevelFacadeI::isSubscriptionLost() const { return m_destroyed || (m_subscriber && m_subscriber->isLost()); }

// Enforces the order of calls. A client that breaks it loses the whole facade, not just the one
// request. The exception is thrown inside the work given to answer, which turns it into the reply;
// line is the caller's, so that the exception points to the failed check.
void LevelFacadeI::checkCall(bool condition, const char* callName, int line) {
    if (condition)
        return;
    ENG_LOG_INFO(levelFacadeILogger, "invalid call `%s'", callName);
    destroyFacade();
    throw Ice::ObjectNotExistException(__FILE__, line);
}

// Runs work and answers cb once, with success if it returns and with a failure if it throws. The
// work itself must therefore not touch cb.
template <class Callback, class Work>
void LevelFacadeI::answer(const char* operation, const Callback& cb, const Work& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // Answered all the same: the client must not wait for a reply that never comes.
        answerFailure(cb, e, GameContract::FailureException(UNEXPECTED_FAILURE), levelFacadeILogger,
                      eng::formatString("%s of player `%s'", operation, userId()));
        return;
    }
    // Kept outside the try, so that an exception from sending the response does not lead to a
    // second answer.
    cb->ice_response();
}

void LevelFacadeI::activate(bool cancelled, const GameContract::AMD_LevelFacade_activatePtr& cb) {
    ENG_LOG_DEBUG(levelFacadeILogger, "%p: activate playerId=`%s'", static_cast<const void*>(this), userId());
    if (cancelled) {
        // A cancelled task still has to answer, since an asynchronous dispatch without a reply
        // would leave the client waiting.
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }
    // A repeated request is answered as a success without entering the level a second time.
    if (m_character && m_character->getCharacterView()) {
        ENG_LOG_WARN(levelFacadeILogger, "%p: attempt to activate already active player `%s'", static_cast<const void*>(this),
                     userId());
        cb->ice_response();
        return;
    }
    answer("activate", cb, [&] {
        checkCall(m_subscriber != nullptr, "subscribe not called", __LINE__);
        // When the level is gone or destroyed nothing is entered, yet the client gets a normal
        // response. The same holds when enter leaves character null.
        if (m_level && !m_level->isDestroyed()) {
            eng::Handle<Character> character;
            m_level->enter(m_player, this, m_levelCallback, character);
            if (character) {
                // Stored before joinLevel, so that a call back into the facade during the join
                // already finds the character.
                m_character = character;
                character->joinLevel(*m_level->getTopic());
                if (m_session)
                    m_session->activated();
                // The subscriber was created by subscribe, before there was a character, so its
                // ids can be filled in no earlier than here.
                m_subscriber->setPlayerId(userId());
                m_subscriber->setEntityId(character->getId());
            }
        }
    });
}

void LevelFacadeI::enterLevel(bool) {
    ENG_LOG_DEBUG(levelFacadeILogger, "%p: positionSpawnCamera playerId=`%s'", static_cast<const void*>(this), userId());
    if (!m_level)
        return;
    // Uses the level's start position and no character, so the request also works before activate.
    m_levelCallback->begin_moveTo(GameContract::packPosition(m_level->getStartPosition(false)));
}

void LevelFacadeI::subscribe(bool cancelled, const GameContract::AMD_LevelFacade_subscribePtr& cb) {
    ENG_LOG_DEBUG(levelFacadeILogger, "%p: subscribe playerId=`%s'", static_cast<const void*>(this), userId());
    if (cancelled) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }
    answer("subscribe", cb, [&] {
        // A null subscriber alone does not prove a first call: destroyFacade clears it together
        // with m_level, which the next line dereferences. Hence the second test.
        checkCall(m_subscriber == nullptr && !m_destroyed, "subscribe already called", __LINE__);
        // Fills m_subscriber, which is what activate checks for.
        m_level->subscribe(m_observer, m_subscriber);
    });
}

// Where the flag has no name, a cancelled task is treated like any other.
void LevelFacadeI::interact(bool, const std::string& objectId) {
    if (CharacterScriptedObject* script = characterScript())
        script->interact(objectId);
}

void LevelFacadeI::emote(bool, const std::string& name) {
    if (m_character)
        m_character->emote(name);
}

void LevelFacadeI::resurrect(bool) {
    if (m_character && m_level)
        m_level->revive(m_character);
}

void LevelFacadeI::resurrectFinished(bool) {
    if (!m_character)
        return;
    m_character->setWasResurrected(false);
    if (CharacterScriptedObject* script = characterScript())
        script->resurrectFinished();
    // Comes last, so the script handles resurrectFinished while the character still counts as
    // dead.
    m_character->setDead(false);
}

void LevelFacadeI::startResurrect(bool, const std::string& targetId) {
    if (m_character && m_level)
        m_level->startResurrect(m_character, targetId);
}

void LevelFacadeI::abortResurrect(bool) {
    if (m_character && m_level)
        m_level->abortResurrect(m_character);
}

void LevelFacadeI::endResurrect(bool) {
    if (m_character && m_level)
        m_level->endResurrect(m_character);
}

void LevelFacadeI::swap(bool, const GameContract::Vector& position, int health, int energy) {
    CharacterScriptedObject* script = characterScript();
    if (!script || !m_level)
        return;
    // Held by a handle: the script may take the character out of the level.
    const eng::Handle<Character> character = m_character;
    Path& path = *character->getPath();
    // A report of 0 or of -20 both give 0 here, and so lead to the revive position below.
    const int32_t current = clampHealth(*character, health);
    path.placeIfFree(decodePosition(position), false);
    // The reported position is tried first and the revive position second, so for a character
    // without health the later placement decides if it succeeds.
    if (current == 0)
        path.placeIfFree(m_level->getRevivePosition(character), false);
    character->setCurrentHealth(current, std::string());
    // The character keeps no energy of its own: the script learns whether any is left.
    script->swap(energy <= 0);
}

void LevelFacadeI::updateOngoingAbility(bool cancelled, unsigned char ability, const GameContract::HitInfoSeq& targets,
                                        const GameContract::Vector& position) {
    // A cancelled task must not act on the character any more, and with no callback there is
    // nothing to answer.
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScript())
        script->updateOngoingAbility(targets, ability, decodePosition(position));
}

void LevelFacadeI::endOngoingAbility(bool cancelled, unsigned char ability) {
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScript())
        script->endOngoingAbility(ability);
}

void LevelFacadeI::perform(bool, unsigned char ability, const std::string& variation,
                           const GameContract::HitInfoSeq& targets, const GameContract::Vector& actorPosition,
                           const GameContract::VectorSeq& targetPositions, bool) {
    if (!m_character)
        return;
    // Such a request is dropped with no more than a log line, as perform has no reply that could
    // tell the client.
    if (targetPositions.empty()) {
        ENG_LOG_WARN(levelFacadeILogger, "%p: unexpected empty target position vector", static_cast<const void*>(this));
        return;
    }
    // The character acts from where its client says it stands.
    const eng::Handle<Character> character = m_character;
    character->perform(ability, variation, targets, decodePosition(actorPosition), decodePositions(targetPositions),
                       false);
}

void LevelFacadeI::setAbilityMode(bool, unsigned char ability, const GameContract::Vector& position, bool active) {
    if (CharacterScriptedObject* script = characterScript())
        script->setAbilityMode(ability, decodePosition(position), active);
}

void LevelFacadeI::confirmResultHit(bool, const std::string& resultId, bool hit, int health) {
    if (!m_character || !m_level)
        return;
    const eng::Handle<Character> character = m_character;
    // The script gets the health as it was reported, the character the clamped one: with a total
    // of 100, a report of 120 passes 120 here and stores 100 below. The health is stored whether
    // hit is true or false.
    if (LevelScriptedObject* levelScript = m_level->getScriptedObject())
        levelScript->confirmResultHit(resultId, hit, health);
    character->setCurrentHealth(clampHealth(*character, health), std::string());
}

void LevelFacadeI::pickup(bool, const std::string& propId) {
    // With the level's scripts deactivated a pickup is ignored, since its whole effect lies in the
    // prop's script.
    if (!m_level || m_level->areScriptsDeactivated() || !m_character)
        return;
    const eng::Handle<Prop> prop = m_level->findProp(propId);
    // The prop may have left the level between the client's request and this task, so an unknown
    // id is no error.
    if (!prop)
        return;
    if (PropScriptedObject* script = dynamic_cast<PropScriptedObject*>(prop->getScriptedObject()))
        script->pickup(eng::Handle<Scriptable>(m_character.get()));
}

void LevelFacadeI::usePowerup(bool) {
    // The temporary handle keeps the character alive until the call returns, even if the call
    // leads to m_character being cleared.
    if (m_character)
        eng::Handle<Character>(m_character)->usePowerup();
}

// A cancelled task is carried out too, so that the session is left and the client gets its answer.
// A second destroy finds m_destroyed set and just answers with success.
void LevelFacadeI::destroy(bool, const GameContract::AMD_LevelFacade_destroyPtr& cb) {
    const std::string who = userId();
    ENG_LOG_OUTPUT(levelFacadeILogger, "LevelFacade::destroy start - %s", who);
    try {
        if (!m_destroyed) {
            // The member is cleared before leave is called, so that a call back into the facade no
            // longer finds the session, while the local handle keeps it alive. Should leave throw,
            // m_destroyed is still false and m_session null: a repeated destroy then skips leave
            // and goes straight to destroyFacade.
            const eng::Handle<FacadeSession> session = m_session;
            m_session = nullptr;
            if (session)
                session->leave();
            destroyFacade();
        }
    } catch (const std::exception& e) {
        // destroy declares no refusal of its own.
        answerFailure(cb, e, unexpectedFailure(), levelFacadeILogger, "destroy of player `" + who + "'");
        return;
    }
    ENG_LOG_OUTPUT(levelFacadeILogger, "LevelFacade::destroy return - %s", who);
    cb->ice_response();
}

void LevelFacadeI::say(bool, const std::string& text) {
    // Null for a facade made without a session and after destroy; the text is then dropped.
    if (m_session)
        m_session->say(text);
}

void LevelFacadeI::move(bool, const GameContract::Vector& position, unsigned char heading, unsigned char speed,
                        GameContract::MovementType movementType, const std::string& trainId) {
    // isMoveBlocked stands last because it can use up the teleported mark. A request without a
    // character or with speed 0 must be turned away before that, or it would take the place of the
    // one move that is meant to be dropped.
    if (!m_character || speed == 0 || isMoveBlocked())
        return;
    m_character->applyMove(decodePosition(position), MOVE_DISTANCE, movementType, trainId,
                           GameContract::unpackAngle(heading), GameContract::unpackRate(speed));
}

void LevelFacadeI::dash(bool, const GameContract::Vector& start, const GameContract::Vector& end, unsigned char speed,
                        const std::string& trainId) {
    if (!m_character || speed == 0 || isMoveBlocked())
        return;
    const glm::vec3 from = decodePosition(start);
    // For d = (3, 0, 4) the distance is 5 and the heading atan2(3, 4), about 0.64 radians; heading
    // 0 points along +z. Height counts for the distance but not for the heading: d = (3, 12, 4)
    // gives 13 and the same heading. With equal start and end both are 0.
    const glm::vec3 d = decodePosition(end) - from;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    m_character->applyMove(from, distance, GameContract::DASH, trainId, std::atan2(d.x, d.z),
                           GameContract::unpackRate(speed));
}

void LevelFacadeI::stop(bool, const GameContract::Vector& position) {
    // A stop uses up the teleported mark just as a move does, so a stop sent right after a
    // placement is the request that gets dropped.
    if (!m_character || isMoveBlocked())
        return;
    eng::Handle<Character>(m_character)->placeAt(decodePosition(position));
}

// Needs a character, and has a side effect: call it once per request, after the other tests. The
// || matters too, as during a teleport consumeTeleported is not reached.
bool LevelFacadeI::isMoveBlocked() {
    // While the client shows a teleport the mark stays; an interruption of the path (the
    // character was placed rather than moved) drops exactly one request and is used up here.
    return m_character->isTeleporting() || m_character->consumeTeleported();
}

void LevelFacadeI::publishHealth(bool, int health, const std::string& sourceId) {
    CharacterScriptedObject* script = characterScript();
    if (!script)
        return;
    // The handle keeps the character for the last line, should kill cause the facade to let go of
    // it.
    const eng::Handle<Character> character = m_character;
    // A negative health counts as none.
    const int32_t current = clampHealth(*character, health);
    // The script hears of the death before the health of 0 is stored along with its source.
    if (current == 0)
        script->kill(false);
    character->setCurrentHealth(current, sourceId);
}

void LevelFacadeI::cameraPanArrived(bool cancelled, const std::string& panId) {
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScript())
        script->cameraPanArrived(panId);
}

void LevelFacadeI::cameraPanReturned(bool cancelled, const std::string& panId) {
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScript())
        script->cameraPanReturned(panId);
}

// The server streams no assets: the client has them all locally. Both are answered so that no
// client waits for a reply.
void LevelFacadeI::getAssetDependencies(bool, const GameContract::AMD_LevelFacade_getAssetDependenciesPtr& cb,
                                        const GameContract::AssetIdSeq&) {
    cb->ice_response(GameContract::AssetDependencySeq());
}

void LevelFacadeI::streamAssets(bool, const GameContract::AMD_LevelFacade_streamAssetsPtr& cb,
                                const GameContract::AssetIdSeq&) {
    cb->ice_response();
}

// Moves the character to where the client reports it before the script is used, so that the aura
// handlers work with that position. Without a script the position is left as it was.
CharacterScriptedObject* LevelFacadeI::characterScriptAt(const GameContract::Vector& position) {
    CharacterScriptedObject* script = characterScript();
    if (script)
        m_character->setPosition(decodePosition(position));
    return script;
}

void LevelFacadeI::auraEnter(bool cancelled, const std::string& auraId, const GameContract::Vector& position) {
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScriptAt(position))
        script->auraEnter(auraId);
}

void LevelFacadeI::auraLeave(bool cancelled, const std::string& auraId, const GameContract::Vector& position) {
    if (cancelled)
        return;
    if (CharacterScriptedObject* script = characterScriptAt(position))
        script->auraLeave(auraId);
}

void LevelFacadeI::getGoalState(bool cancelled) {
    if (cancelled)
        return;
    // The request has no reply of its own; the state goes out through what the script publishes.
    if (CharacterScriptedObject* script = characterScript())
        script->publishGoalState();
}

void LevelFacadeI::teleportCompleted(bool cancelled) {
    if (cancelled || !m_character)
        return;
    m_character->teleportCompleted();
    // The client sends no position with this request, so the one held by the server's path is
    // taken, and character and path agree when moves resume.
    m_character->setPosition(m_character->getPath()->getPosition());
}

void LevelFacadeI::loadLastCheckpoint(bool) {
    if (!m_level)
        return;
    LevelScriptedObject* levelScript = m_level->getScriptedObject();
    if (!levelScript)
        return;
    // A restore goes through the level's script and so concerns everyone in the level. It is
    // refused while the level is ending, and a request that follows one already pending is
    // dropped, so several players asking at once do not restore repeatedly.
    if (m_instance->getPlatformKind() == LSInstance::PLATFORM_IOS || m_level->isEnding() ||
        m_level->isRestoreRequested())
        return;
    // -1: the last checkpoint reached.
    levelScript->restoreFromCheckpoint(-1);
}

} // namespace LevelServer
