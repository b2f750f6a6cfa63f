// The client's request channel into the level the player is in: every action of the player in a
// level (moving, dashing, abilities, interacting, picking up, emotes, chat, resurrection, camera
// pans, auras, health) becomes one asynchronous request on the level server's facade.
//
// Only activate, subscribe and slash go two-way and have reply handlers; every other request goes
// over a oneway copy of the proxy. Of those, the ones that carry the shared reply hear back only
// when they fail, and that failure becomes a network error of the session. An Ice error while
// sending is swallowed: the level's own state updates tell the client what came of a request.
//
// Positions travel packed (GameContract/Packing.h): a coordinate that is not finite or lies
// outside the packing's range is clamped, an angle or speed that is not finite counts as 0, so a
// bad float never turns into garbage on the wire.
//
// Main thread: requests are issued there; the activate and subscribe replies and the shared reply
// run where Ice completes them, the slash reply on the main thread.
#ifndef GAMECLIENT_CLIENT_LEVELFACADE_H
#define GAMECLIENT_CLIENT_LEVELFACADE_H

#include <eng/Handle>

#include <GameContract/Level.h>
#include <Ice/AsyncResult.h>
#include <Ice/OutgoingAsync.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace eng {
class Node;
}

namespace GameClient {

class ChatWindowModel;
class NetworkReply;
class Session;

class LevelFacade : public virtual EngObject {
public:
    // The level's facade: `proxy` is already without router and with the level's timeout. A null
    // proxy throws IceUtil::NullHandleException. `session` (not counted) outlives the facade and
    // may be null where no session counts the player's idle time (tests).
    LevelFacade(const eng::Handle<ChatWindowModel>& chatModel, Session* session, const GameContract::LevelFacadePrx& proxy);
    // A facade without a server (a level shown in a test): requests are dropped.
    explicit LevelFacade(const GameContract::LevelFacadePrx& proxy);
    ~LevelFacade() override;

    // --- two-way requests ---
    virtual void activate();
    virtual void subscribe();
    virtual void slash(const std::string& command);

    // --- oneway requests ---
    // "enterLevel": asks the level server to let the player enter, once the static scene is built.
    virtual void presubscribe();
    // Sent by the level's teardown; afterwards the shared reply is released, and the requests
    // that would carry it are no longer sent (the refused send is swallowed).
    virtual void destroy();
    // The teardown of a level that sends no destroy (the server ended the level, or a checkpoint
    // reload keeps it going): only the shared reply is released.
    void release();
    virtual void getGoalState();
    // A speed of at most 0.01 sends stop at the position instead; the node is not sent.
    virtual void move(float angle, float speed, const glm::vec3& position, eng::Node* node, const std::string& trainId);
    virtual void dash(float speed, const glm::vec3& position, const glm::vec3& destination, const std::string& trainId);
    virtual void stop(const glm::vec3& position);
    virtual void swap(const glm::vec3& position, int32_t first, int32_t second);
    // "perform": one use of the ability at `index`, with the actor's position and the points aimed
    // at, packed.
    virtual void performAbility(Ice::Byte index, const std::string& variation, const std::vector<glm::vec3>& pickPositions,
                                const glm::vec3& actorPosition, const GameContract::HitInfoSeq& targets,
                                bool synchronizePositionPostPerform);
    virtual void updateOngoingAbility(Ice::Byte index, const glm::vec3& pickPosition,
                                      const GameContract::HitInfoSeq& targets);
    virtual void endOngoingAbility(Ice::Byte index);
    virtual void setAbilityMode(Ice::Byte index, const glm::vec3& actorPosition, bool state);
    virtual void confirmResultHit(const std::string& resultId, bool hit, int32_t currentHealth);
    virtual void interact(const std::string& entityId);
    virtual void emote(const std::string& name);
    virtual void pickup(const std::string& entityId);
    virtual void usePowerup();
    virtual void resurrect();
    virtual void resurrectFinished();
    virtual void startResurrect(const std::string& targetId);
    virtual void endResurrect();
    virtual void abortResurrect();
    virtual void say(const std::string& text);
    virtual void cameraPanArrived(const std::string& id);
    virtual void cameraPanReturned(const std::string& id);
    virtual void auraEnter(const std::string& id, const glm::vec3& position);
    virtual void auraLeave(const std::string& id, const glm::vec3& position);
    virtual void teleportCompleted();
    virtual void loadLastCheckpoint();
    // "publishHealth": the local character's health after damage the client applied, with the id
    // of the entity that caused it.
    virtual void publishHealth(int32_t health, const std::string& sourceId);

    // --- completions ---
    void activateReply(const Ice::AsyncResultPtr& result);
    void subscribeReply(const Ice::AsyncResultPtr& result);
    // The server's CommandFailedException shows its reason in the chat; any other failure shows
    // "Error executing slash command".
    void slashReply(const Ice::AsyncResultPtr& result);
    // The shared reply: rethrows the failure for the network reply to make a network error of.
    // The reply names the facade by its address only (it does not keep the facade alive).
    void requestFailed(const Ice::AsyncResultPtr& result);
    static void requestFailed(const void* facade, const Ice::AsyncResultPtr& result);

    // True once the activate reply has arrived without error; never false again.
    bool isActivated() const { return activated; }
    // True once the enter request (presubscribe) has been sent: the level's static scene is built.
    bool isPresubscribed() const { return presubscribed; }
    const GameContract::LevelFacadePrx& getProxy() const { return proxy; }
    const GameContract::LevelFacadePrx& getOnewayProxy() const { return onewayProxy; }

private:
    LevelFacade(const LevelFacade&) = delete;
    LevelFacade& operator=(const LevelFacade&) = delete;

    void resetIdle();
    // The completion of a request that carries the shared reply; empty after destroy, which the
    // send refuses (swallowed). A facade made without a session has none and sends without it.
    Ice::CallbackPtr shared();
    bool attachShared() const;
    Ice::CallbackPtr replyTo(void (LevelFacade::*handler)(const Ice::AsyncResultPtr&), bool postToMainThread);

    GameContract::LevelFacadePrx proxy;
    GameContract::LevelFacadePrx onewayProxy;
    Session* session;
    eng::Handle<ChatWindowModel> chatModel;
    eng::Handle<NetworkReply> sharedReply;
    bool activated;
    bool presubscribed = false;
    bool sharedReleased = false;
};
typedef eng::Handle<LevelFacade> LevelFacadePtr;

} // namespace GameClient

#endif
