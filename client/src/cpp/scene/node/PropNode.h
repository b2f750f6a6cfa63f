// The node of a prop: loot, power-ups, consumables, crates and other things that lie around, can
// be picked up, can block movement, and disappear. It is a dynamic entity node and an interactive.
//
// Two forms: a dynamic prop that the server announces (PropBuilder; it may pop out of another
// entity along a trajectory, fades in, and fades out when removed), and a level prop placed by the
// level description (PropLevelBuilder; its geometry may be drawn by a merged mesh of its tile, a
// munge, until something needs it alone: a highlight, its removal).
//
// A prop's life runs on timers (reveal, removal, the delay after the death notice), its fade, the
// pop-out flight and the pick-up test; it may carry an obstruction node that blocks movement and
// line of sight.
#ifndef GAMECLIENT_SCENE_NODE_PROPNODE_H
#define GAMECLIENT_SCENE_NODE_PROPNODE_H

#include "cgo/PropCGO.h"
#include "scene/node/DynamicEntityNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/LevelScene.h"

#include <eng/Spatial>

#include <glm/vec3.hpp>

namespace GameClient {

class MungePropNode;
class PropBuilder;
class PropLevelBuilder;
class TrajectoryController;

class PropNode : public DynamicEntityNode, public Interactive {
public:
    // The definition's "usageType": Immediate props are used as soon as the player is in range.
    enum UsageType : int32_t { Deferred = 0, Immediate = 1 };

    // A dynamic prop from its builder: pop-out origin, obstruction, animation and tile cell.
    PropNode(const eng::Handle<PropBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // A level prop from its builder: munged when the builder has render ranges.
    PropNode(const eng::Handle<PropLevelBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // A prop made in code on a model of its own (FX previews, tests), with or without definition.
    PropNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
             const std::string& displayName, const std::string& shortName,
             const eng::Handle<PropCGO>& cgo = eng::Handle<PropCGO>());
    ~PropNode() override;

    // --- overrides ---

    // Once: the flight stops, the munge hides it, the scene forgets it, the obstruction goes.
    void destroy() override;
    int32_t pushHighlight() override;
    void popHighlight(int32_t id) override;
    using DynamicEntityNode::pushHighlight;
    bool isHighlighted() const override { return highlighted; }
    int32_t getEntityKind() const override { return 4; }
    // The dynamic entity's, then the keyframe FX end at once.
    void detachedFromScene() override;
    bool isProp() const override { return true; }
    void updateTime(float seconds) override;
    bool isPickable() const override { return pickable; }
    float getSize() const override { return size; }
    // The obstruction stops (false) or stops blocking (true) rays and movement.
    void setPassable(bool passable) override;
    bool ownsObstruction(const eng::Handle<eng::Spatial>& spatial) const override;
    // Destroyed ten seconds later unless removed before.
    void markDead() override;
    void addToScene() override;

    // --- the interactive's answers ---

    // Sends pickup when the main character is within "lootDistance" and nothing obstructs.
    void interact() override;
    float getInteractRange() const override;
    bool canInteract(bool strict) const override { return (void)strict, usable && !pickupRequested; }
    // The interactive's node: this prop (the engine node is SceneSpatial::getNode()).
    eng::Handle<SceneSpatial> getNode() const override {
        return eng::Handle<SceneSpatial>(const_cast<PropNode*>(this));
    }
    int32_t getMarkerMode() const override { return 0; }

    // --- added operations ---

    // The larger of the node's remaining FX time and the definition's "fadeOutTime".
    virtual float getRemovalDelay() const;
    // The server removed the prop: out of its munge, no obstruction, not pickable, then faded.
    virtual void onRemoved();
    // Fades out and is destroyed when the fade and the FX are over.
    void fadeOutAndDestroy();
    // Shows a prop that was hidden until revealed.
    void reveal();
    // Whether the player can take the loot now.
    virtual bool isLootable() const;
    // Plays the prop's death (a fatal hit) and takes its interaction away.
    virtual void die() {
        alive = false;
        fireKeyframe("death");
    }

    const eng::Handle<PropCGO>& getPropCGO() const { return cgo; }
    const eng::Handle<TrajectoryController>& getTrajectory() const { return trajectory; }

    int32_t value = 1;
    // Cleared when the prop is removed or destroyed.
    bool pickable = true;
    // Shown (faded in) when it enters the scene.
    bool visible = true;
    bool inScene = false;
    bool pickupRequested = false;
    bool usable = false;
    float delayBeforeUsable = 0.0f;
    float size = 0.0f;
    // Count-down of a prop hidden until revealed; its creator sets it.
    float revealDelay = 0.0f;
    bool highlighted = false;
    bool hiddenUntilRevealed = false;
    // The prop's obstruction node; may be empty.
    eng::Handle<eng::Spatial> obstruction;
    bool popOut = false;
    glm::vec3 popOutOrigin = glm::vec3(0.0f);
    eng::Handle<TrajectoryController> trajectory;
    // Count-down to destruction after fadeOutAndDestroy; -1 when not running.
    float removalDelay = -1.0f;
    // Drawn by a merged mesh of its tile rather than by its own model.
    bool munged = false;
    // Its obstruction is part of a merged obstruction mesh.
    bool mungedObstruction = false;
    // The munge that took the prop; not counted (the munge holds its props).
    MungePropNode* munge = nullptr;
    float markedDeadDelay = 0.0f;
    // The definition's "usageType" (Immediate 1); Deferred without a definition.
    int32_t usageType = Deferred;

private:
    void initProp();
    void initAnimation();
    // The grid node files the prop's own model again and the munge hides its ranges.
    void splitFromMunge();
    void fadeIn();

    eng::Handle<PropCGO> cgo;
};
typedef eng::Handle<PropNode> PropNodePtr;

} // namespace GameClient

#endif
