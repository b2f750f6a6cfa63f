// What applies the level's state updates to the client: one `update` overload per kind of state
// change record. The level observer servant decodes a batch into records and hands each to its
// overload here, in batch order; the level's initial state applies its camera pans the same way.
// The overloads change the level scene's nodes, start FX and touch the HUD, the camera and the
// level facade (LevelObserverEntities.cpp, LevelObserverMovement.cpp, LevelObserverAbilities.cpp,
// LevelObserverEffects.cpp). Tests derive from it to see every record. Main thread.
#ifndef GAMECLIENT_CONTRACT_LEVELOBSERVERIMPL_H
#define GAMECLIENT_CONTRACT_LEVELOBSERVERIMPL_H

#include "contract/StateChange.h"

#include <eng/Handle>
#include <eng/Logger>

#include <GameContract/Level.h>

#include <string>

namespace GameClient {

class DynamicEntityBuilder;
class EntityNode;
class GameTaskQueue;
class Level;
class LevelScene;
class ResourceManager;

// The one logger of the level observer and its updates, "com.corvane.client.contract.LevelObserverI".
eng::Logger& levelObserverLogger();

// A being, else a prop, else a scene object: where an entity effect comes from or lands; null for
// none.
EntityNode* findEffectEntity(LevelScene& scene, const std::string& id);

class LevelObserverImpl {
public:
    LevelObserverImpl(const std::string& playerId, LevelScene* scene, GameTaskQueue* taskQueue,
                      ResourceManager* resourceManager);
    virtual ~LevelObserverImpl();

#define GAMECLIENT_STATE_CHANGE_UPDATE(code, T) \
    virtual void update(const eng::Handle<StateChange<GameContract::T> >& change);
    GAMECONTRACT_STATE_ACTIONS(GAMECLIENT_STATE_CHANGE_UPDATE)
#undef GAMECLIENT_STATE_CHANGE_UPDATE

    // The level's scene; null for an observer shown no scene.
    LevelScene* getLevelScene() const { return scene; }
    // The scene's level; null without one.
    Level* getLevel() const;
    // The level's resource manager, else the one the servant was given; null without either.
    ResourceManager* levelResourceManager() const;

    // The builders of the entities that updates and the initial state announce: a character
    // (`local` for the local player's own, `swap` the swap update's flag) and a monster with its
    // spawn animation and time. Empty when none can be made.
    virtual eng::Handle<DynamicEntityBuilder> makeCharacterBuilder(const GameContract::LevelPlayerInfo& info, bool local,
                                                                   bool swap);
    virtual eng::Handle<DynamicEntityBuilder> makeMonsterBuilder(const GameContract::MonsterInfo& info,
                                                                 const std::string& spawnAnimation, float spawnTime);

    std::string playerId;
    LevelScene* scene;
    GameTaskQueue* taskQueue;
    ResourceManager* resourceManager;

private:
    LevelObserverImpl(const LevelObserverImpl&) = delete;
    LevelObserverImpl& operator=(const LevelObserverImpl&) = delete;
};

template <class T>
void StateChange<T>::execute(LevelObserverImpl& impl) {
    // The handler may store or drop handles to the record; this one keeps it alive for the call.
    const eng::Handle<StateChange<T> > self(this);
    impl.update(self);
}

// A hit confirmation goes straight to the scene's pending confirmation of that id.
template <>
void StateChange<GameContract::SANotifyHitConfirm>::execute(LevelObserverImpl& impl);
// Broadcasts and level timers are read and dropped.
template <>
void StateChange<GameContract::SABroadcast>::execute(LevelObserverImpl& impl);
template <>
void StateChange<GameContract::SASetLevelTimer>::execute(LevelObserverImpl& impl);

} // namespace GameClient

#endif
