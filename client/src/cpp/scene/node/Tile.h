// One square cell of the static level and what lies on it. So far what the FX read: the cell's
// key and its projected ground textures ("TileProjection1", "TileProjection2"), which decals and
// ground quads lay on themselves to blend with the ground under them.
#ifndef GAMECLIENT_SCENE_NODE_TILE_H
#define GAMECLIENT_SCENE_NODE_TILE_H

#include "cgo/MaterialCGO.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {

// A cell of the ground plane: (floor(x / tileSize), floor(z / tileSize)), a negative zero stored
// as zero; ordered by column, then row.
struct TileKey {
    float column;
    float row;
    TileKey() : column(0.0f), row(0.0f) {}
    TileKey(float column, float row) : column(column), row(row) {}
    // The cell of a world position on tiles of that size.
    static TileKey of(const glm::vec3& position, float tileSize);
    bool operator<(const TileKey& other) const {
        return column < other.column || (column == other.column && row < other.row);
    }
    bool operator==(const TileKey& other) const { return column == other.column && row == other.row; }
};

class Tile : public virtual EngObject {
public:
    Tile(const TileKey& key, const BuiltinTextureMap& textures, bool hasProjectionTextures)
        : key(key), textures(textures), hasProjectionTextures(hasProjectionTextures) {}

    TileKey key;
    BuiltinTextureMap textures;
    // Set when the level description names projection textures for the tile.
    bool hasProjectionTextures;
};
typedef eng::Handle<Tile> TilePtr;

} // namespace GameClient

#endif
