// The entity nodes that the dynamic entity builders make from the server's updates (things that
// come and go while the level runs). So far only the class, which screen texts test for: a text
// over such an entity follows it.
#ifndef GAMECLIENT_SCENE_NODE_DYNAMICENTITYNODE_H
#define GAMECLIENT_SCENE_NODE_DYNAMICENTITYNODE_H

#include "scene/node/EntityNode.h"

namespace GameClient {

class DynamicEntityNode : public EntityNode {
public:
    using EntityNode::EntityNode;
};
typedef eng::Handle<DynamicEntityNode> DynamicEntityNodePtr;

} // namespace GameClient

#endif
