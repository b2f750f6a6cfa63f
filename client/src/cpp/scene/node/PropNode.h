// The node of a prop of the level (pickups, loot, breakables). So far: the prop query, its death,
// which a fatal hit plays, and the flight of a prop an action throws out before it lands.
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
    // Seconds before a thrown prop lands.
    void setFlightTime(float seconds) { flightTime = seconds; }
    float getFlightTime() const { return flightTime; }
    // Lands the prop at once.
    void land() { flightTime = 0.0f; }

private:
    float flightTime = 0.0f;
};
typedef eng::Handle<PropNode> PropNodePtr;

} // namespace GameClient

#endif
