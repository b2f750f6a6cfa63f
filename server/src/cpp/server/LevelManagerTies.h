// The servants that stand between the adapters and the level manager: LevelManagerTie serves
// GameServer::LevelManager, LobbyFactoryTie serves GameContract::LobbyFactory. Each keeps one
// counted reference to the level manager and forwards every request to the operation of the
// same name, with its arguments and, for the asynchronous ones, the AMD callback. The request's
// Ice::Current is not passed on, except to the lobby factory's create, whose level manager needs
// the caller's connection.
//
// The level manager's tie is served on the instance's nameless adapter under
// "Game/LevelManagerDirect" (server/LSInstance.h); the lobby factory's on the external level
// adapter, where the level manager adds it itself.
//
// `Manager` is the level manager's class: a counted engine object with the operations
//   accept, create, find, getActiveLevels, getJoinableLevels, findGame, findPlayer, prepare,
//   isRejoinable (each with its AMD callback first), checkpoint, clearRejoinable,
//   clearRejoinables, and createLobby (callback, token, current).
#ifndef LEVELSERVER_SERVER_LEVELMANAGERTIES_H
#define LEVELSERVER_SERVER_LEVELMANAGERTIES_H

#include <GameServer/Level.h>

#include <eng/Handle>

namespace LevelServer {

template <class Manager>
class LevelManagerTie : public GameServer::LevelManager {
public:
    explicit LevelManagerTie(const eng::Handle<Manager>& manager) : m_manager(manager) {}

    void accept_async(const GameServer::AMD_LevelManager_acceptPtr& cb, const std::string& playerRecord,
                      const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& companions,
                      Ice::Int refreshTimeout, const std::string& lobbyId, const Ice::Current&) override {
        m_manager->accept(cb, playerRecord, bridge, companions, refreshTimeout, lobbyId);
    }
    void create_async(const GameServer::AMD_LevelManager_createPtr& cb, const std::string& playerRecord,
                      const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq& reserved,
                      Ice::Int refreshTimeout, const std::string& levelName, bool production, bool isPublic,
                      bool hardcore, const std::string& note, const Ice::Current&) override {
        m_manager->create(cb, playerRecord, bridge, reserved, refreshTimeout, levelName, production, isPublic,
                          hardcore, note);
    }
    void find_async(const GameServer::AMD_LevelManager_findPtr& cb, const std::string& levelName, Ice::Int players,
                    bool hardcore, const Ice::Current&) override {
        m_manager->find(cb, levelName, players, hardcore);
    }
    void getActiveLevels_async(const GameServer::AMD_LevelManager_getActiveLevelsPtr& cb,
                               const std::string& highestLevel, const Ice::Current&) override {
        m_manager->getActiveLevels(cb, highestLevel);
    }
    void getJoinableLevels_async(const GameServer::AMD_LevelManager_getJoinableLevelsPtr& cb, Ice::Int players,
                                 const Ice::Current&) override {
        m_manager->getJoinableLevels(cb, players);
    }
    void findGame_async(const GameServer::AMD_LevelManager_findGamePtr& cb, const Ice::StringSeq& userIds,
                        const std::string& highestLevel, const Ice::Current&) override {
        m_manager->findGame(cb, userIds, highestLevel);
    }
    void findPlayer_async(const GameServer::AMD_LevelManager_findPlayerPtr& cb, const std::string& lobbyId,
                          const std::string& followedId, const std::string& followerId, const Ice::Current&) override {
        m_manager->findPlayer(cb, lobbyId, followedId, followerId);
    }
    void prepare_async(const GameServer::AMD_LevelManager_preparePtr& cb, const Ice::StringSeq& userIds,
                       const std::string& levelName, bool production, bool isPublic, bool hardcore,
                       const std::string& note, const Ice::Current&) override {
        m_manager->prepare(cb, userIds, levelName, production, isPublic, hardcore, note);
    }
    void checkpoint(const std::string& lobbyId, Ice::Int checkpointIndex, bool flag, Ice::Int value,
                    const std::string& checkpointData, const Ice::Current&) override {
        m_manager->checkpoint(lobbyId, checkpointIndex, flag, value, checkpointData);
    }
    void isRejoinable_async(const GameServer::AMD_LevelManager_isRejoinablePtr& cb, const std::string& userId,
                            const std::string& lobbyId, const Ice::Current&) override {
        m_manager->isRejoinable(cb, userId, lobbyId);
    }
    void clearRejoinable(const std::string& userId, const std::string& lobbyId, const Ice::Current&) override {
        m_manager->clearRejoinable(userId, lobbyId);
    }
    void clearRejoinables(const Ice::StringSeq& userIds, const std::string& lobbyId, const Ice::Current&) override {
        m_manager->clearRejoinables(userIds, lobbyId);
    }

private:
    const eng::Handle<Manager> m_manager;
};

template <class Manager>
class LobbyFactoryTie : public GameContract::LobbyFactory {
public:
    explicit LobbyFactoryTie(const eng::Handle<Manager>& manager) : m_manager(manager) {}

    void create_async(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                      const Ice::Current& current) override {
        m_manager->createLobby(cb, token, current);
    }

private:
    const eng::Handle<Manager> m_manager;
};

// The level manager as the servant that the server start adds under "Game/LevelManagerDirect".
template <class Manager>
Ice::ObjectPtr makeLevelManagerTie(const eng::Handle<Manager>& manager) {
    return new LevelManagerTie<Manager>(manager);
}

template <class Manager>
Ice::ObjectPtr makeLobbyFactoryTie(const eng::Handle<Manager>& manager) {
    return new LobbyFactoryTie<Manager>(manager);
}

} // namespace LevelServer

#endif
