// The client's servant of the level's observer interface. The level server calls `init` once with
// the level as it stands when the player's subscription is accepted, then `u` once a tick with
// that tick's state updates for this player. `u` decodes the whole batch with the contract's batch
// reader into state change records and only then applies them, in batch order, through the
// LevelObserverImpl; a batch that does not decode applies nothing. The servant counts its calls
// and bytes per kind and logs the counts when it goes. Main thread: the client's dispatcher runs
// every call of its servants there.
#ifndef GAMECLIENT_CONTRACT_LEVELOBSERVERI_H
#define GAMECLIENT_CONTRACT_LEVELOBSERVERI_H

#include "contract/LevelObserverImpl.h"

#include <GameContract/Level.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace GameClient {

class GameTaskQueue;
class LevelScene;
class ResourceManager;

// The counters of `u`: calls and bytes in all, and per kind the entries and their payload bytes
// (the kind's own byte not included). They wrap silently. Written to the log at Debug when the
// statistics go.
class UpdateStatistics {
public:
    UpdateStatistics() : calls(0), bytes(0) {}
    ~UpdateStatistics();
    void record(int code, uint32_t payloadBytes);

    uint32_t calls;
    uint32_t bytes;
    std::map<int, std::pair<uint32_t, uint32_t> > perKind;  // code: {calls, bytes}

private:
    UpdateStatistics(const UpdateStatistics&) = delete;
    UpdateStatistics& operator=(const UpdateStatistics&) = delete;
};

class LevelObserverI : public GameContract::LevelObserver {
public:
    // The resource manager and scene are the level's and outlive the servant; the implementation is
    // made over them with the client's main-thread queue (through the scene's level and session).
    // `playerId` is the local player's account id "s:<decimal>", compared exactly.
    LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId);
    // With an implementation of the caller's (tests see every record through it).
    LevelObserverI(ResourceManager* resourceManager, LevelScene* scene, const std::string& playerId,
                   std::unique_ptr<LevelObserverImpl> impl);
    ~LevelObserverI() override;

    // The level's initial state: camera zoom and pans, auras, destroyed level props, then every
    // character, monster and prop through the scene's builders on one bucket, level effects,
    // entity effects (after all entities exist), scene objects' states, and the level is told
    // that its subscription completed. The countdown (the int) becomes the session's start
    // countdown and starts the start timer when above 0; the bool is not read. An exception while
    // building is logged ("init failed with an unknown exception") and the level is not told.
    void init(const GameContract::LevelPlayerInfoSeq& characters, const GameContract::MonsterInfoSeq& monsters,
              const GameContract::SceneObjectInfoSeq& sceneObjects, const GameContract::PropInfoSeq& props,
              const Ice::StringSeq& destroyedProps, const GameContract::LevelEffectSeq& levelEffects,
              const GameContract::EntityEffectInfoSeq& entityEffects, Ice::Float cameraZoom,
              const GameContract::SAStartCameraPanSeq& cameraPans,
              const GameContract::SAAddPolygonAuraSeq& polygonAuras,
              const GameContract::SAAddEntityAuraSeq& entityAuras, Ice::Int startCountdown, bool flag,
              const Ice::Current& current) override;

    // One batch. The stream belongs to the communicator of the adapter that received the call, so
    // the effects in it are made by the client's object factory installed there. A malformed batch
    // leaves as the reader's Ice exception with nothing applied; a record whose handler throws is
    // logged ("execute\n%s") and the records after it are still applied.
    void u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current& current) override;

    // Ignored.
    void destroy(const Ice::Current& current) override;

    const UpdateStatistics& getStatistics() const { return *statistics; }
    LevelObserverImpl& getImpl() { return *impl; }

private:
    ResourceManager* resourceManager;
    std::string playerId;
    LevelScene* scene;
    GameTaskQueue* taskQueue;
    std::unique_ptr<LevelObserverImpl> impl;
    std::unique_ptr<UpdateStatistics> statistics;
};
typedef IceInternal::Handle<LevelObserverI> LevelObserverIPtr;

} // namespace GameClient

#endif
