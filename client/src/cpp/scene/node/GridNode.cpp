#include "scene/node/GridNode.h"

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

} // namespace GameClient
