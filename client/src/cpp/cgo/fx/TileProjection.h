// The ground textures of the tile under an FX node, laid onto the node's meshes: decals and
// ground quads whose material takes tile projection blend with the ground they lie on. Shared by
// the quad and decal kinds.
#ifndef GAMECLIENT_CGO_FX_TILEPROJECTION_H
#define GAMECLIENT_CGO_FX_TILEPROJECTION_H

#include "cgo/MaterialCGO.h"

#include <eng/Handle>

namespace GameClient {

class SceneSpatial;

// Finds the tile under the node's world translation in its level's grid; on a tile that carries
// projection textures, each mesh gets its material's projection texture and "PROJECTION" is
// switched to whether the material took it. Without grid or tile nothing changes.
void applyTileProjection(const eng::Handle<SceneSpatial>& node, const MaterialCGOPtr& material);

} // namespace GameClient

#endif
