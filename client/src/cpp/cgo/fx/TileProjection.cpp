/*
 * Finds the tile below a node, offers its textures to each mesh gathered from the node's spatial,
 * and records in the mesh's material whether they were taken.
 */
#include "cgo/fx/TileProjection.h"

#include "cgo/MaterialTypes.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Material>
#include <eng/Mesh>

namespace GameClient {

void applyTileProjection(const eng::Handle<SceneSpatial>& node, const MaterialCGOPtr& material) {
    if (!node || !material) return;
    const eng::Handle<LevelScene>& scene = node->getLevelScene();
    if (!scene || !scene->getGridNode()) return;
    const TilePtr tile = scene->getGridNode()->findTile(node->getSpatial()->getWorldTranslation());
    if (!tile || !tile->hasProjectionTextures()) return;
    SpatialUtil::GatherMeshes meshes;
    node->getSpatial()->acceptVisitor(meshes, true);
    for (const eng::Handle<eng::Mesh>& mesh : meshes.meshes) {
        const bool projected = material->applyBuiltinTextures(mesh, tile->getTextures());
        // Written for false as well as true, so a define left on by an earlier call is switched
        // off when the textures are not taken.
        if (mesh->getMaterial()) mesh->getMaterial()->setDefine(MaterialNames::PROJECTION(), projected);
    }
}

} // namespace GameClient
