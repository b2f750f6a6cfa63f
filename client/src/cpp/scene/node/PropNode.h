// The node of a prop of the level (pickups, loot, breakables). So far: the prop query, its death,
// which a fatal hit plays, the flight of a prop an action throws out before it lands, whether the
// colour picker draws it, and how it stands to a munge (a merged mesh of a tile's props) and to
// its obstruction, which the grid node reads.
#ifndef GAMECLIENT_SCENE_NODE_PROPNODE_H
#define GAMECLIENT_SCENE_NODE_PROPNODE_H

#include "scene/node/EntityNode.h"

#include <eng/Spatial>

namespace GameClient {

class MungePropNode;

class PropNode : public EntityNode {
public:
    using EntityNode::EntityNode;

    bool isProp() const override { return true; }
    int32_t getEntityKind() const override { return 4; }
    bool isPickable() const override { return pickable; }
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

    // Cleared when the prop is removed or destroyed.
    bool pickable = true;
    // The prop's obstruction node; may be empty.
    eng::Handle<eng::Spatial> obstruction;
    // Drawn by a merged mesh of its tile rather than by its own model.
    bool munged = false;
    // Its obstruction is part of a merged obstruction mesh.
    bool mungedObstruction = false;
    // The munge that took the prop; not counted (the munge holds its props).
    MungePropNode* munge = nullptr;

private:
    float flightTime = 0.0f;
};
typedef eng::Handle<PropNode> PropNodePtr;

} // namespace GameClient

#endif
