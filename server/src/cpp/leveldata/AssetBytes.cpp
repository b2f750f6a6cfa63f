/*
 * Fetches an asset's bytes and turns an empty answer into the missing-asset exception, unless the
 * resource locator finds the asset's file.
 */
#include "leveldata/AssetBytes.h"

#include "scripting/AssetLoader.h"
#include "util/Utils.h"

#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <GameContract/Asset.h>

namespace LevelServer {

std::vector<unsigned char> loadAssetBytes(AssetLoader& loader, const GameContract::AssetId& id) {
    std::vector<unsigned char> bytes = loader.load(id);
    if (bytes.empty()) {
        const int resourceType = assetResourceType(id.type);
        // A negative resource type skips the lookup, so empty bytes then count as missing.
        if (resourceType < 0 || !eng::ResourceLocatorTool::locate(resourceType, id.name))
            throw GameContract::AssetNotExistException(id);
    }
    return bytes;
}

} // namespace LevelServer
