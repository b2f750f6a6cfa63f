// The level-server instance: the services that every level of the level server shares.
//
// Only what loading a level's data needs is declared so far: the shared asset loader and the
// path-finder factory, handed in by whoever makes the instance (tests pass their own), and the
// static-scene cache that the scene builder shares level collision trees through, which the
// instance makes itself. The rest of the instance (adapters, database batch, task queues,
// shutdown) joins it with the level services.
#ifndef LEVELSERVER_SERVER_LSINSTANCE_H
#define LEVELSERVER_SERVER_LSINSTANCE_H

#include "levelscene/StaticSceneManager.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"

#include <eng/Handle>

namespace LevelServer {

class LSInstance : public virtual EngObject {
public:
    // Either handle may be empty; the level data then fails with the null-handle failure when it
    // needs the missing service.
    LSInstance(const eng::Handle<AssetLoader>& assetLoader, const eng::Handle<PathFinderFactory>& pathFinderFactory)
        : m_assetLoader(assetLoader), m_pathFinderFactory(pathFinderFactory),
          m_staticSceneManager(new StaticSceneManager()) {}

    LSInstance(const LSInstance&) = delete;
    LSInstance& operator=(const LSInstance&) = delete;

    // Reads the local asset files; shared by every level, used on one thread at a time.
    const eng::Handle<AssetLoader>& getAssetLoader() const { return m_assetLoader; }
    const eng::Handle<PathFinderFactory>& getPathFinderFactory() const { return m_pathFinderFactory; }
    // The level collision trees of every level, kept for the instance's whole life.
    const eng::Handle<StaticSceneManager>& getStaticSceneManager() const { return m_staticSceneManager; }

private:
    const eng::Handle<AssetLoader> m_assetLoader;
    const eng::Handle<PathFinderFactory> m_pathFinderFactory;
    const eng::Handle<StaticSceneManager> m_staticSceneManager;
};

} // namespace LevelServer

#endif
