// Plays a knockback on a being: it flies on a parabola from where it stands to the landing point
// the server chose (playing the flight or, when dragged, the drag animation), falls, lies on the
// ground for a while and gets up, each stage with its own animation. The server gives the
// destination and the times; the controller finds the ground height at the destination, turns the
// being and times the stages. Ends by itself (Self) after the last stage.
//
// Made undeployed by KnockBackCGO::build; the caller deploys it. Main thread only.
#ifndef GAMECLIENT_FX_KNOCKBACKFXCONTROLLER_H
#define GAMECLIENT_FX_KNOCKBACKFXCONTROLLER_H

#include "contract/EntityEffectBuilder.h"
#include "fx/FXController.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {

class Animation;
class AnimationFXController;
class AnimationVariant;
class BeingNode;
class FXContext;
class KnockBackCGO;

enum KnockbackPhase : int32_t { INAIR = 0, DOWN = 1, ONGROUND = 2, UP = 3 };

class KnockBackFXController : public FXController {
public:
    // Resolves the five animations for the being; a null node or definition throws
    // eng::NullHandleException.
    KnockBackFXController(const eng::Handle<BeingNode>& node, const KnockbackDescription& info,
                          const eng::Handle<KnockBackCGO>& definition, const AttachmentType& attachment,
                          const eng::Handle<FXContext>& context);
    ~KnockBackFXController() override;

    void deployCallback() override;
    void withdrawCallback() override;
    void destroyCallback() override;
    FXUpdateResult updateTime(float dt) override;

    // The player's own being sweeps its landing point against collision; when that collision
    // changes (or the being is placed elsewhere) the landing point is swept again.
    void resweep();
    // `startStillValid` tells whether the start is still a valid place for the being; otherwise the start
    // becomes `position`. Then resweep.
    void relocate(bool startStillValid, const glm::vec3& position);
    // Ends the knockback and puts the being at the position (a teleport).
    void cancelAt(const glm::vec3& position);

    KnockbackPhase getPhase() const { return phase; }
    float getPhaseTimer() const { return phaseTimer; }
    float getGroundTime() const { return groundTime; }
    float getDownLength() const { return downLength; }
    float getRiseLength() const { return riseLength; }
    float getAirRemaining() const { return airRemaining; }
    const glm::vec3& getStart() const { return start; }
    const glm::vec3& getTarget() const { return target; }
    const eng::Handle<AnimationFXController>& getAnimation() const { return animation; }
    const KnockbackDescription& getInfo() const { return info; }

private:
    // A new animation FX for the stage replaces the current one (released, not withdrawn: it ends
    // by its own rules) and is deployed.
    void playStage(const eng::Handle<Animation>& animationDefinition, const eng::Handle<AnimationVariant>& variant,
                   float duration);

    eng::Handle<AnimationVariant> flightVariant, downVariant, proneVariant, riseVariant, dragVariant;
    KnockbackDescription info;
    eng::Handle<KnockBackCGO> definition;
    eng::Handle<BeingNode> node;
    eng::Handle<FXContext> context;
    AttachmentType attachment;
    float groundTime;
    float downLength;
    float riseLength;
    KnockbackPhase phase;
    eng::Handle<AnimationFXController> animation;
    glm::vec3 start;
    glm::vec3 target;
    glm::vec3 current;
    glm::vec3 direction;
    float climb;
    float airRemaining;
    float airElapsed;
    float speed;
    float phaseTimer;
    bool started;
};
typedef eng::Handle<KnockBackFXController> KnockBackFXControllerPtr;

} // namespace GameClient

#endif
