// The client's object of an entity effect tied to a point of the level. Its build places a bare
// node at the point, lets the definition build its FX from the entity towards that node under the
// effect's id followed by "_mutated", shows a HUD arrow to the point when the entity is the local
// player's character, and answers an effect agent filed under the effect's id that owns it all, so
// that removing the effect by id withdraws the whole group.
#ifndef GAMECLIENT_CONTRACT_POSITIONEFFECTI_H
#define GAMECLIENT_CONTRACT_POSITIONEFFECTI_H

#include "contract/EntityEffectI.h"
#include "fx/EffectAgent.h"
#include "fx/FXController.h"
#include "ui/TripzoneArrow.h"

#include <glm/vec3.hpp>

namespace GameClient {

class PositionEffectI : public GameContract::PositionEffect, public EntityEffectBuilder, public EntityEffectBase {
public:
    PositionEffectI() {}
    explicit PositionEffectI(const LevelPtr& level) : EntityEffectBase(level) {}

    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // The agent, undeployed, or empty (no definition, no controller built, or the scene refused
    // the agent).
    eng::Handle<FXController> build(const AttachmentType& attachment,
                                    const eng::Handle<EntityTargetFXContext>& context) override;
    std::ostream& describe(std::ostream& os) const override;
};

// The agent of a position effect: when it goes, the agent that its definition's FX filed under the
// derived name goes at once too. Only the one its own FX filed: a position effect arriving under the
// same id files its FX's agent under the same derived name before it replaces this agent, and that
// newer agent must stay.
class PositionEffectAgent : public EffectAgent {
public:
    // mutated is the agent this effect's FX filed while it was built, or null when it filed none.
    PositionEffectAgent(const eng::Handle<LevelScene>& scene, const std::string& name,
                        const eng::Handle<FXContext>& context, const eng::Handle<EffectAgent>& mutated)
        : EffectAgent(scene, name, context), scene(scene), mutated(mutated) {}
    void destroyCallback() override;

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<EffectAgent> mutated;
};

// Shows the arrow to the point while it is deployed; it ends with its parent.
class TripzoneArrowController : public FXController {
public:
    TripzoneArrowController(const eng::Handle<LevelScene>& scene, const glm::vec3& target);
    void deployCallback() override;
    void destroyCallback() override;
    const TripzoneArrowPtr& getArrow() const { return arrow; }

private:
    eng::Handle<LevelScene> scene;
    glm::vec3 target;
    TripzoneArrowPtr arrow;
};

} // namespace GameClient

#endif
