// Asset bytes for the level data, with a missing asset always reported the same way. Private to
// the level data.
#ifndef LEVELSERVER_LEVELDATA_ASSETBYTES_H
#define LEVELSERVER_LEVELDATA_ASSETBYTES_H

#include <vector>

namespace GameContract {
struct AssetId;
}

namespace LevelServer {

class AssetLoader;

// The loader's bytes of the asset. GameContract::AssetNotExistException when the asset is not
// there: the content database raises it itself, while the local files give no bytes (and a
// warning), so an empty answer counts as missing unless the asset's file exists and is empty.
std::vector<unsigned char> loadAssetBytes(AssetLoader& loader, const GameContract::AssetId& id);

} // namespace LevelServer

#endif
