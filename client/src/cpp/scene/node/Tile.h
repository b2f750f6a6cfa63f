// One square cell of the level's grid as a scene node. So far what the FX kinds read of it: its
// cell and its projection textures, which models and particles standing on it take. The cell's
// nodes, neighbours and contents join with the client scene.
#ifndef GAMECLIENT_SCENE_NODE_TILE_H
#define GAMECLIENT_SCENE_NODE_TILE_H

#include "cgo/MaterialCGO.h"
#include "scene/builder/AtlasInfo.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Texture>

#include <cstdint>
#include <utility>

namespace GameClient {

// A cell of the grid: (column, row).
typedef std::pair<int32_t, int32_t> TileKey;

class Tile : public SceneSpatial {
public:
    Tile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, const TileKey& key,
         const BuiltinTextureMap& textures, float tileSize, int32_t tileWindow);

    const TileKey& getKey() const { return key; }
    // The tile's projection textures by name ("TileProjection1", ...).
    const BuiltinTextureMap& getTextures() const { return textures; }
    bool hasProjectionTextures() const { return !textures.empty(); }

private:
    TileKey key;
    BuiltinTextureMap textures;
    float tileSize;
    int32_t tileWindow;
};
typedef eng::Handle<Tile> TilePtr;

} // namespace GameClient

#endif
