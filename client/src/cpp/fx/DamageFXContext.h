// The context of the display of one damage, feedback or block result: the entity hit is the
// target, the one that dealt it the source. The hit result's (or the feedback result's) build puts
// itself here, and the damage display reads the amount and whether the hit was fatal.
#ifndef GAMECLIENT_FX_DAMAGEFXCONTEXT_H
#define GAMECLIENT_FX_DAMAGEFXCONTEXT_H

#include "fx/EntityTargetFXContext.h"

#include <cstdint>

namespace GameClient {

class BeingNode;
class FeedbackResultI;
class HitResultI;
class LevelScene;

class DamageFXContext : public EntityTargetFXContext {
public:
    // flagA and flagB belong to the damage code, which reads them; the context only carries them.
    DamageFXContext(const eng::Handle<LevelScene>& scene, const std::string& abilityId,
                    const eng::Handle<EntityNode>& targetEntity, const eng::Handle<EntityNode>& sourceEntity,
                    const eng::Handle<EntityNode>& otherEntity, uint8_t flagA, uint8_t flagB);
    ~DamageFXContext() override;

    // The first "<damage>" becomes the hit's damage, only where the scene shows damage numbers
    // and the main character dealt or took the hit.
    std::string format(const std::string& text) const override;
    // Takes over the hit result, not the feedback result.
    eng::Handle<FXContext> clone() const override;
    eng::Handle<SceneSpatial> getSource() const override;
    eng::Handle<SceneSpatial> getTarget() const override;
    eng::Handle<EntityNode> getSourceEntity() const override;
    eng::Handle<EntityNode> getTargetEntity() const override;
    // Replaces the source entity.
    virtual void setSource(const eng::Handle<EntityNode>& source);

    // "source=`%s' target=`%s' abilityId=`%s'"
    std::string describe() const;
    // The hit's fatal mark, else a target being at health 0 or less.
    bool isFatal() const;
    // 0 once the target is no longer alive; else the hit's damage, else the feedback's, else 0.
    // A null target throws NullHandleException.
    int32_t getDamage() const;
    // The target as a being, or null.
    eng::Handle<BeingNode> getTargetBeing() const;

    void setHitResult(const eng::Handle<HitResultI>& result);
    void setFeedbackResult(const eng::Handle<FeedbackResultI>& result);
    const eng::Handle<HitResultI>& getHitResult() const { return hitResult; }
    const eng::Handle<FeedbackResultI>& getFeedbackResult() const { return feedbackResult; }

    const eng::Handle<LevelScene>& getScene() const { return scene; }
    const std::string& getAbilityId() const { return abilityId; }
    const eng::Handle<EntityNode>& getOtherEntity() const { return otherEntity; }
    uint8_t getFlagA() const { return flagA; }
    uint8_t getFlagB() const { return flagB; }

private:
    eng::Handle<LevelScene> scene;
    std::string abilityId;
    eng::Handle<EntityNode> targetEntity;
    eng::Handle<EntityNode> sourceEntity;
    eng::Handle<EntityNode> otherEntity;
    eng::Handle<HitResultI> hitResult;
    eng::Handle<FeedbackResultI> feedbackResult;
    uint8_t flagA;
    uint8_t flagB;
};
typedef eng::Handle<DamageFXContext> DamageFXContextPtr;

} // namespace GameClient

#endif
