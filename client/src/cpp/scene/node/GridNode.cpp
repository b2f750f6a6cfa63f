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

void GridNode::registerTiles(const std::vector<TilePtr>& tiles) {
    for (const TilePtr& tile : tiles)
        if (tile) allTiles.insert(std::make_pair(tile->getKey(), tile));
}

TilePtr GridNode::findTile(const glm::vec3& point) const {
    TileKey key(0, 0);
    if (allTiles.size() != 1) {
        // A cell on the negative side of zero is still cell 0 (floor of -0 is -0, made 0).
        const float column = std::floor(point.x / tileSize);
        const float row = std::floor(point.z / tileSize);
        key = TileKey(column == 0.0f ? 0 : static_cast<int32_t>(column), row == 0.0f ? 0 : static_cast<int32_t>(row));
    }
    const auto found = allTiles.find(key);
    return found == allTiles.end() ? TilePtr() : found->second;
}

} // namespace GameClient
