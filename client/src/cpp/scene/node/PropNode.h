// The node of a prop of the level (pickups, loot, breakables). So far: the prop query, its death,
// which a fatal hit plays, the flight of a prop an action throws out before it lands, whether the
// colour picker draws it, and how it stands to a munge (a merged mesh of a tile's props) and to
// its obstruction, which the grid node reads.
#ifndef GAMECLIENT_SCENE_NODE_PROPNODE_H
#define GAMECLIENT_SCENE_NODE_PROPNODE_H

#include "scene/node/DynamicEntityNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/LevelScene.h"

#include <eng/Spatial>

namespace GameClient {

class MungePropNode;

class PropNode : public DynamicEntityNode, public Interactive {
public:
    using DynamicEntityNode::DynamicEntityNode;

    // The definition's "usageType": Immediate props are used as soon as the player is in range.
    enum UsageType : int32_t { Deferred = 0, Immediate = 1 };

    bool isProp() const override { return true; }
    int32_t getEntityKind() const override { return 4; }
    bool isPickable() const override { return pickable; }
    // Plays the prop's death and takes its interaction away.
    virtual void die() {
        alive = false;
        fireKeyframe("death");
    }
    // Whether the player can take the loot now.
    virtual bool isLootable() const { return lootable; }
    // --- the interactive's answers ---
    // The definition's "lootDistance".
    float getInteractRange() const override { return lootDistance; }
    // The interactive's node: this prop (the engine node is SceneSpatial::getNode()).
    eng::Handle<SceneSpatial> getNode() const override {
        return eng::Handle<SceneSpatial>(const_cast<PropNode*>(this));
    }
    int32_t getMarkerMode() const override { return 0; }

    // Seconds before a thrown prop lands.
    void setFlightTime(float seconds) { flightTime = seconds; }
    float getFlightTime() const { return flightTime; }
    // Lands the prop at once.
    void land() { flightTime = 0.0f; }

    // The server removed the prop (nobody, or another player, took it): its highlight and
    // interaction go, "removed" plays, then it fades out.
    virtual void onRemoved() {
        fireKeyframe("disableHighlight");
        pickable = false;
        fireKeyframe("removed");
        fadeOutAndDestroy();
    }
    // "hide", then the node goes (the fade joins with the prop's own timing).
    virtual void fadeOutAndDestroy() {
        fireKeyframe("hide");
        if (getLevelScene()) getLevelScene()->destroyLater(eng::Handle<SceneSpatial>(this));
    }
    // The server's word that the prop may be picked up.
    bool usable = false;
    // The amount the prop carries (the update's quantity).
    int32_t value = 0;

    // Cleared when the prop is removed or destroyed.
    bool pickable = true;
    // Whether the player can take it now, within what distance, and how it is used.
    bool lootable = false;
    float lootDistance = 0.0f;
    int32_t usageType = Deferred;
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
