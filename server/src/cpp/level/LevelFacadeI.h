// A player's hand in a running level: the servant through which one player's client acts in the
// level, and, in the other direction, the three proxies through which the level reaches that
// client on its own bidirectional connection ("o" the level observer, "a" the asset callback,
// "l" the level callback, one-way).
//
// The player's level session makes one facade when the player is launched into the level and
// binds its servant (createServant) as "f" on the player's connection through the servant
// locator. The servant only posts tasks: every request becomes one task on the level's queue,
// and all game work happens there, on the level's worker thread, where the facade hands the
// request to the level, to the player's character or to their scripts. The six asynchronous
// operations carry their reply into the task and are answered from the worker.
//
// Order of a client's calls: subscribe once, then activate once (the character enters the
// level), then enterLevel (the camera goes to a spawn point); game requests follow. A second
// subscribe, or activate before subscribe, tears the facade down and fails with
// Ice::ObjectNotExistException. After the teardown the facade holds neither the level nor the
// character, so later requests find nothing to act on.
//
// An administrator's slash line is a chat command acting on the level (LevelFacadeCommands.cpp);
// anybody else's slash line is chat.
//
// Threads: construction and the servant's dispatch on Ice threads; everything else on the level's
// worker thread, without locks. The player record locks itself.
#ifndef LEVELSERVER_LEVEL_LEVELFACADEI_H
#define LEVELSERVER_LEVEL_LEVELFACADEI_H

#include "level/CharacterFacade.h"
#include "level/LevelSessionI.h"

#include <eng/Handle>

#include <GameContract/Asset.h>
#include <GameContract/Level.h>
#include <GameServer/Session.h>

#include <Ice/Connection.h>
#include <Ice/Identity.h>
#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace Database {
class Player;
}

namespace LevelServer {

class Character;
class CharacterScriptedObject;
class LSInstance;
class LevelI;
class LevelObserver;

// The player's level session as its facade sees it.
class FacadeSession : public virtual EngObject {
public:
    // The client destroyed its facade: the session leaves its lobby.
    virtual void leave() = 0;
    // The player's character is in the level.
    virtual void activated() = 0;
    // The lobby relays the text to its members as this player's chat line.
    virtual void say(const std::string& text) = 0;
};

class LevelFacadeI : public CharacterFacade, public SessionFacade {
public:
    // Makes the client proxies on the connection and serves the asset callback on the
    // instance's nameless adapter. A missing connection or adapter raises
    // IceUtil::NullHandleException. `session` may be empty (chat then goes nowhere).
    LevelFacadeI(const eng::Handle<LSInstance>& instance, const eng::Handle<FacadeSession>& session,
                 const eng::Handle<LevelI>& level, const eng::Handle<Database::Player>& player,
                 const Ice::ConnectionPtr& connection, const eng::Handle<SessionBridge>& bridge);
    ~LevelFacadeI() override;
    LevelFacadeI(const LevelFacadeI&) = delete;
    LevelFacadeI& operator=(const LevelFacadeI&) = delete;

    // CharacterFacade.
    eng::Handle<SessionBridge> getSessionBridge() const override { return m_bridge; }

    // SessionFacade: what the level session calls, on the worker thread.
    //
    // The servant of GameContract::LevelFacade over this facade and the level's queue, behind a
    // GuardedServant (util/ClientFailure.h).
    Ice::ObjectPtr createServant() override;
    // The teardown, once: the asset callback is withdrawn, the subscription marked lost and the
    // level and the character let go. The session is kept (the session calls this from its own
    // teardown, and lets go of the facade itself).
    void destroyFacade() override;
    // The session service's keep-alive: the character script's "ping".
    void ping() override;
    // The level revives the character when it is the player's current one.
    void reviveCharacter(const std::string& characterId) override;
    // True once the player no longer receives the level's updates (not before subscribe).
    bool isSubscriptionLost() const override;
    GameContract::LevelCallbackPrx getLevelCallback() const override { return m_levelCallback; }

    // The handlers of the servant's requests, on the worker thread; `cancelled` is the queue's
    // flag (true when the queue is torn down before the task could run).
    void activate(bool cancelled, const GameContract::AMD_LevelFacade_activatePtr& cb);
    void enterLevel(bool cancelled);
    void subscribe(bool cancelled, const GameContract::AMD_LevelFacade_subscribePtr& cb);
    void interact(bool cancelled, const std::string& objectId);
    void emote(bool cancelled, const std::string& name);
    void resurrect(bool cancelled);
    void resurrectFinished(bool cancelled);
    void startResurrect(bool cancelled, const std::string& targetId);
    void abortResurrect(bool cancelled);
    void endResurrect(bool cancelled);
    void swap(bool cancelled, const GameContract::Vector& position, int health, int energy);
    void updateOngoingAbility(bool cancelled, unsigned char ability, const GameContract::HitInfoSeq& targets,
                              const GameContract::Vector& position);
    void endOngoingAbility(bool cancelled, unsigned char ability);
    void perform(bool cancelled, unsigned char ability, const std::string& variation,
                 const GameContract::HitInfoSeq& targets, const GameContract::Vector& actorPosition,
                 const GameContract::VectorSeq& targetPositions, bool synchronizePosition);
    void setAbilityMode(bool cancelled, unsigned char ability, const GameContract::Vector& position, bool active);
    void confirmResultHit(bool cancelled, const std::string& resultId, bool hit, int health);
    void pickup(bool cancelled, const std::string& propId);
    void usePowerup(bool cancelled);
    // LevelFacadeCommands.cpp.
    void slash(bool cancelled, const GameContract::AMD_LevelFacade_slashPtr& cb, const std::string& line);
    void destroy(bool cancelled, const GameContract::AMD_LevelFacade_destroyPtr& cb);
    void say(bool cancelled, const std::string& text);
    void move(bool cancelled, const GameContract::Vector& position, unsigned char heading, unsigned char speed,
              GameContract::MovementType movementType, const std::string& trainId);
    void dash(bool cancelled, const GameContract::Vector& start, const GameContract::Vector& end,
              unsigned char speed, const std::string& trainId);
    void stop(bool cancelled, const GameContract::Vector& position);
    void publishHealth(bool cancelled, int health, const std::string& sourceId);
    void cameraPanArrived(bool cancelled, const std::string& panId);
    void cameraPanReturned(bool cancelled, const std::string& panId);
    void getAssetDependencies(bool cancelled, const GameContract::AMD_LevelFacade_getAssetDependenciesPtr& cb,
                              const GameContract::AssetIdSeq& assets);
    void streamAssets(bool cancelled, const GameContract::AMD_LevelFacade_streamAssetsPtr& cb,
                      const GameContract::AssetIdSeq& assets);
    void auraEnter(bool cancelled, const std::string& auraId, const GameContract::Vector& position);
    void auraLeave(bool cancelled, const std::string& auraId, const GameContract::Vector& position);
    void getGoalState(bool cancelled);
    void teleportCompleted(bool cancelled);
    void loadLastCheckpoint(bool cancelled);

    // State read by the tests.
    bool isDestroyed() const { return m_destroyed; }
    const eng::Handle<Character>& getCharacter() const { return m_character; }
    const eng::Handle<LevelObserver>& getSubscriber() const { return m_subscriber; }
    const Ice::Identity& getAssetCallbackIdentity() const { return m_assetCallbackIdentity; }

private:
    // Tears the facade down and throws Ice::ObjectNotExistException unless the condition holds.
    void checkCall(bool condition, const char* callName, int line);
    // Runs the work of an asynchronous request and answers it: with success, or with the work's
    // failure, logged unless it is Ice's own.
    template <class Callback, class Work>
    void answer(const char* operation, const Callback& cb, const Work& work);
    // Whether the client's moves are refused now: while the character is teleporting, and once
    // after its path was interrupted (that mark is used up by the test).
    bool isMoveBlocked();
    // The player's record's user id, for the log.
    std::string userId() const;
    // The character's script object, or null.
    CharacterScriptedObject* characterScript() const;
    // The character's script object, the character first placed where the client reports it; null
    // when there is none (the character is not moved then).
    CharacterScriptedObject* characterScriptAt(const GameContract::Vector& position);
    // Runs one administrator's command line (LevelFacadeCommands.cpp); usage errors raise
    // GameContract::CommandFailedException.
    void runCommand(const std::string& line);

    eng::Handle<LSInstance> m_instance;
    eng::Handle<FacadeSession> m_session;
    eng::Handle<LevelI> m_level;
    eng::Handle<Database::Player> m_player;
    Ice::ConnectionPtr m_connection;
    eng::Handle<SessionBridge> m_bridge;
    IceUtil::Time m_createTime;
    bool m_destroyed;
    GameContract::LevelObserverPrx m_observer;
    Ice::Identity m_assetCallbackIdentity;
    GameContract::AssetCallbackPrx m_assetCallbackServantProxy;
    GameContract::AssetCallbackPrx m_assetCallback;
    GameContract::LevelCallbackPrx m_levelCallback;
    eng::Handle<LevelObserver> m_subscriber;
    eng::Handle<Character> m_character;
};

// The facades of the server's level sessions: each talks to its session's lobby for chat and
// leaving.
class LevelFacadeFactory : public SessionFacadeFactory {
public:
    eng::Handle<SessionFacade> makeFacade(const eng::Handle<LSInstance>& instance,
                                          const eng::Handle<LevelSessionImpl>& session,
                                          const eng::Handle<LevelI>& level,
                                          const eng::Handle<Database::Player>& player,
                                          const Ice::ConnectionPtr& connection,
                                          const eng::Handle<SessionBridge>& bridge) override;
};

// The client's asset callback as served on the level server: each call is passed on to the
// client's "a" proxy, fire-and-forget.
class AssetCallbackI : public GameContract::AssetCallback {
public:
    explicit AssetCallbackI(const GameContract::AssetCallbackPrx& client) : m_client(client) {}
    void stream(const GameContract::AssetId& id, Ice::Int chunk,
                const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current&) override;
    void error(const GameContract::AssetId& id, const std::string& message, const Ice::Current&) override;

private:
    GameContract::AssetCallbackPrx m_client;
};

// The vector packing of the facade's requests.
glm::vec3 decodePosition(const GameContract::Vector& v);
std::vector<glm::vec3> decodePositions(const GameContract::VectorSeq& list);

} // namespace LevelServer

#endif
