// The level-server instance: the services that every level of the level server shares.
//
// Only what loading a level's data needs is declared so far: the shared asset loader and the
// path-finder factory, handed in by whoever makes the instance (tests pass their own), and the
// static-scene cache that the scene builder shares level collision trees through, which the
// instance makes itself, and the settings that the level simulation reads. The rest of the instance (adapters, database batch, task queues,
// shutdown) joins it with the level services.
#ifndef LEVELSERVER_SERVER_LSINSTANCE_H
#define LEVELSERVER_SERVER_LSINSTANCE_H

#include "levelscene/StaticSceneManager.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Handle>

namespace LevelServer {

class LSInstance : public virtual EngObject {
public:
    // Either handle may be empty; the level data then fails with the null-handle failure when it
    // needs the missing service.
    LSInstance(const eng::Handle<AssetLoader>& assetLoader, const eng::Handle<PathFinderFactory>& pathFinderFactory)
        : m_assetLoader(assetLoader), m_pathFinderFactory(pathFinderFactory),
          m_staticSceneManager(new StaticSceneManager()), m_platformKind(PLATFORM_STEAM),
          m_moveTolerance(DEFAULT_MOVE_TOLERANCE), m_wallClock(LevelServer::wallClock()) {}

    // The platform the level server serves: 1 (iOS), 2 (PS4) or 3 (Steam). Characters and their
    // builders keep a few rules of kind 1 (dead characters stay dead, consumables expire).
    enum PlatformKind { PLATFORM_IOS = 1, PLATFORM_PS4 = 2, PLATFORM_STEAM = 3 };

    // How far, in units, a position that a player's client reports may lie beyond the reach of
    // its character's speed since the client's previous accepted report (level/Character.h).
    // It covers the client's latency and the rounding of packed positions.
    static constexpr float DEFAULT_MOVE_TOLERANCE = 1.5f;

    LSInstance(const LSInstance&) = delete;
    LSInstance& operator=(const LSInstance&) = delete;

    // Reads the local asset files; shared by every level, used on one thread at a time.
    const eng::Handle<AssetLoader>& getAssetLoader() const { return m_assetLoader; }
    const eng::Handle<PathFinderFactory>& getPathFinderFactory() const { return m_pathFinderFactory; }
    // The level collision trees of every level, kept for the instance's whole life.
    const eng::Handle<StaticSceneManager>& getStaticSceneManager() const { return m_staticSceneManager; }

    // PLATFORM_STEAM unless set.
    int getPlatformKind() const { return m_platformKind; }
    void setPlatformKind(int kind) { m_platformKind = kind; }
    // DEFAULT_MOVE_TOLERANCE unless set.
    float getMoveTolerance() const { return m_moveTolerance; }
    void setMoveTolerance(float tolerance) { m_moveTolerance = tolerance; }
    // The date, for what runs out at a wall-clock time (the players' consumables); wallClock()
    // unless set.
    const eng::Handle<eng::Clock>& getWallClock() const { return m_wallClock; }
    void setWallClock(const eng::Handle<eng::Clock>& clock) { m_wallClock = clock; }

private:
    const eng::Handle<AssetLoader> m_assetLoader;
    const eng::Handle<PathFinderFactory> m_pathFinderFactory;
    const eng::Handle<StaticSceneManager> m_staticSceneManager;
    int m_platformKind;
    float m_moveTolerance;
    eng::Handle<eng::Clock> m_wallClock;
};

} // namespace LevelServer

#endif
