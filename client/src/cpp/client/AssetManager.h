// The list of assets one client level depends on. When the level starts loading, the asset
// manager reads the level's dependency list, a file in the Ice encoding found through the
// "Dependency" resource location under the level's id, and then lets the level go on loading; a
// level without such a file loads with an empty list. A loading listener is told what is loading.
// Main thread; the level's worker task copies the list while the level waits for it.
#ifndef GAMECLIENT_CLIENT_ASSETMANAGER_H
#define GAMECLIENT_CLIENT_ASSETMANAGER_H

#include "panels/PlayMenus.h"

#include <eng/Handle>

#include <GameContract/Asset.h>
#include <GameContract/Level.h>
#include <Ice/CommunicatorF.h>

#include <string>
#include <vector>

namespace GameClient {

class AssetCache;
class Level;

class AssetManager : public virtual EngObject {
public:
    // `level` owns the asset manager and outlives it.
    AssetManager(Level* level, const eng::Handle<AssetCache>& assetCache);
    ~AssetManager() override;

    // Tells the listener the level's id, reads the level's dependency list when it has one, then
    // lets the level load (Level::loadLevel). A missing listener throws eng::NullHandleException,
    // a missing proxy IceUtil::NullHandleException; a list that does not decode throws Ice's
    // exception (an asset kind outside 0 to 27: MarshalException "enumerator out of range") and
    // the level is not told to load.
    void loadLevelAssets();

    // The list's bytes decoded with the communicator: a size, then each asset's name and kind.
    static std::vector<GameContract::AssetId> readDependencies(const Ice::CommunicatorPtr& communicator,
                                                               const std::vector<Ice::Byte>& bytes);

    const std::vector<GameContract::AssetId>& getDependencies() const { return dependencies; }

    AssetManagerListenerPtr listener;
    // The level's facade; only its communicator is used here (to decode the list).
    GameContract::LevelFacadePrx proxy;

private:
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    eng::Handle<AssetCache> assetCache;
    std::vector<GameContract::AssetId> dependencies;
    Level* level;
};
typedef eng::Handle<AssetManager> AssetManagerPtr;

} // namespace GameClient

#endif
