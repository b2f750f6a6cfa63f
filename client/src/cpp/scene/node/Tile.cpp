#include "scene/node/Tile.h"

namespace GameClient {

Tile::Tile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, const TileKey& key,
           const BuiltinTextureMap& textures, float tileSize, int32_t tileWindow)
    : SceneSpatial(levelScene, node), key(key), textures(textures), tileSize(tileSize), tileWindow(tileWindow) {}

} // namespace GameClient
