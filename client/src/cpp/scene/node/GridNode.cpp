#include "scene/node/GridNode.h"

#include <cmath>

namespace GameClient {

GridNode::GridNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node)
    : SceneSpatial(levelScene, node), tileSize(28.0f), navGridNode(new eng::Node("NavGridNode")),
      worldFXNode(new eng::Node("WorldFXNode")) {
    node->attachChild(worldFXNode);
    node->setName("SceneGridNode");
    worldFXNode->getSceneHints()->pickType = eng::PickType::NotPickable;
}

void GridNode::addFX(const eng::Handle<SceneSpatial>& fx) {
    worldFXNode->attachChild(fx->getSpatial());
    fx->attachedToScene();
}

TileKey TileKey::of(const glm::vec3& position, float tileSize) {
    // Adding 0 turns a negative zero into zero, so that -0 and 0 are one cell.
    return TileKey(std::floor(position.x / tileSize) + 0.0f, std::floor(position.z / tileSize) + 0.0f);
}

TilePtr GridNode::findTile(const glm::vec3& point) const {
    const TileKey key = allTiles.size() == 1 ? TileKey() : TileKey::of(point, tileSize);
    const auto it = allTiles.find(key);
    return it == allTiles.end() ? TilePtr() : it->second;
}

} // namespace GameClient
