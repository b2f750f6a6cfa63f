// The scene node of anything the server knows as an entity: characters, monsters, props and scene
// objects. On top of the scene node it carries a display name, health and the attachment at which
// effects aimed at the entity appear, and it takes the FX controllers built at its keyframes
// through its own addFXController, so that a being can refuse them.
//
// So far what the FX framework, the definitions and the level scene call; the ability queue, the
// server's action results and the trains join with the entity issue.
#ifndef GAMECLIENT_SCENE_NODE_ENTITYNODE_H
#define GAMECLIENT_SCENE_NODE_ENTITYNODE_H

#include "cgo/EntityCGO.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/StatListener.h"

#include <set>

#include <string>

namespace GameClient {

class EntityNode : public SceneSpatial {
public:
    // The definition's attachment becomes the target attachment; without a definition (nodes made
    // in code) effects aim at the root.
    EntityNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
               const std::string& displayName, const std::string& shortName,
               const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
               const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());

    // The keyframe's controllers go through this node's addFXController.
    void fireKeyframe(const std::string& name, const AttachmentType& attachment,
                      const eng::Handle<FXContext>& context) override;
    using SceneSpatial::fireKeyframe;
    // The target attachment's point when it resolves, else the model's world translation: the
    // point other entities aim at.
    glm::vec3 getWorldTranslation() const override;
    // A "Target" node point answers the target attachment (with the request's offset).
    bool getAttachmentTransform(const AttachmentType& attachment, eng::EngTransform& out) const override;
    // A local "Target" node point on the Target parent attaches at the target attachment instead.
    bool attach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                const eng::Handle<SpatialFXController>& fxController) override;
    bool detach(const AttachmentType& attachment, const eng::Handle<SceneSpatial>& child,
                const eng::Handle<SpatialFXController>& fxController) override;

    // The per-frame update the level scene runs for every entity node: the immobilisation of the
    // current ability runs out.
    virtual void updateTime(float seconds);
    // Whether the colour picker draws the entity; monsters, props and scene objects answer.
    virtual bool isPickable() const { return false; }
    virtual void markDead() {}
    virtual void incImmobilize(bool stopMovement) { (void)stopMovement; }
    virtual void decImmobilize() {}
    virtual bool isImmobilized() const { return false; }
    virtual float getSize() const { return 0.0f; }
    virtual float getHealth() const { return health; }
    // Adds delta clamped to [0, maximum], only while alive; true when the health changed.
    virtual bool changeHealth(float delta, bool healing);
    virtual void setHealth(float value, bool showHeal);
    virtual void notifyHit() {}
    // Listeners of the health: a new one hears every value at once (notifyHealthListener), then
    // statChanged for every change of the health.
    virtual void addHealthListener(const StatListenerPtr& listener);
    virtual void removeHealthListener(const StatListenerPtr& listener);
    // statsChanged (maximum, health, 0, 0).
    virtual void notifyHealthListener(const StatListenerPtr& listener);

    const std::string& getDisplayName() const { return displayName; }
    const std::string& getShortName() const { return shortName; }
    bool isAliveFlagSet() const { return alive; }
    float getMaxHealth() const { return maxHealth; }

    std::string displayName;
    std::string shortName;
    // Set at creation; cleared when the being dies, set again on resurrection.
    bool alive;
    bool destroyPending;
    float maxHealth;
    float health;
    // The entity's definition; may be empty.
    eng::Handle<EntityCGO> entityCGO;
    const eng::Handle<EntityCGO>& getEntityCGO() const { return entityCGO; }
    AttachmentType targetAttachment;
    // Seconds left of the immobilisation the current ability started; 0 when none.
    float immobilizeTimer = 0.0f;
    std::set<StatListenerPtr> healthListeners;

protected:
    // statChanged (kind, value) on every health listener.
    void notifyHealthListeners(int32_t kind, float value);
};
typedef eng::Handle<EntityNode> EntityNodePtr;

} // namespace GameClient

#endif
