// The node of a prop of the level (pickups, loot, breakables). So far: the prop query and its
// death, which a fatal hit plays.
#ifndef GAMECLIENT_SCENE_NODE_PROPNODE_H
#define GAMECLIENT_SCENE_NODE_PROPNODE_H

#include "scene/node/EntityNode.h"

namespace GameClient {

class PropNode : public EntityNode {
public:
    using EntityNode::EntityNode;

    bool isProp() const override { return true; }
    // Plays the prop's death and takes its interaction away.
    virtual void die() {
        alive = false;
        fireKeyframe("death");
    }
};
typedef eng::Handle<PropNode> PropNodePtr;

} // namespace GameClient

#endif
