/*
 * Builds an animated model whose animation follows the movement and heading of the node it is
 * attached to. buildImpl prepares the spatial, an optional alternate torso texture and the
 * animation builder, then hands the new node to a MoveTranslatorController. That controller
 * registers its MoveTranslator as movement listener on the anchor and calls its update on every
 * timed step. The translator switches between the two named animations and keeps a phase within
 * the spin cycle, which carries the spin across a switch and decides how long the model outlives
 * its withdrawal.
 */
#include "cgo/fx/TornadoCGO.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXNodeController.h"
#include "cgo/fx/AnimationCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/LevelInstance.h"
#include "fx/AnimationFXController.h"
#include "fx/FXControllerManager.h"
#include "fx/KeyframeFXManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/AnimatedRenderingType.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"
#include "util/Utils.h"

#include <eng/AnimationState>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger tornadoLogger("com.corvane.client.cgo.fx.TornadoCGO", __FILE__);

CGOFactory<TornadoCGO> tornadoFactory("cgo/fx/tornado");

const float TORNADO_TWO_PI = 6.2831855f;
// A turn in the negative sense by less than this advances nothing.
const float TORNADO_TURN_SLACK = 0.001f;

// These names serve twice: as the animation names given to playNamed and as the states that onIdle
// and onMove compare.
const std::string TORNADO_IDLE = "idle";
const std::string TORNADO_MOVE = "move";

// Gives null for a missing node and for one whose animation controller is of another type, so
// callers must test the result.
BeingAnimationController* tornadoBeingAnimation(const eng::Handle<SceneSpatial>& node) {
    return node ? dynamic_cast<BeingAnimationController*>(node->getAnimationController().get()) : nullptr;
}

class MoveTranslatorController : public FXNodeController {
public:
    // The translator receives the new FX node, not the parent, and starts playing on it during
    // construction; the node must therefore be complete by now.
    MoveTranslatorController(const std::string& name, const eng::Handle<SceneSpatial>& node,
                             const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                             const TornadoCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXNodeController(name, node, parent, attachment, definition, context),
          translator(new MoveTranslator(definition->cyclePeriod, node)) {}

    void deployCallback() override {
        // A failed attachment only sets the time to live to zero. The remaining steps still run,
        // and the countdown in updateTime ends the controller.
        if (!attachAndShowImpl()) setTimeToLive(0.0f);
        if (BeingAnimationController* animation = tornadoBeingAnimation(m_anchor)) animation->addMovementListener(translator);
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        // Runs before the countdown, so the spin still advances in the step that ends the
        // controller.
        translator->update(dt);
        FXUpdateResult result;
        if (countDownTimeToLive(dt, result)) return result;
        return FXUpdateResult::Keep;
    }

    // Does not stop the spin: the translator stops hearing movement, but updateTime keeps driving
    // it for the rest of the cycle. With a period of 0.25 and a phase of 0.1, 0.15 seconds remain;
    // a phase of 0 leaves the full 0.25.
    void withdrawCallback() override {
        fadeOutSpatial();
        if (isDestroyPending()) setTimeToLive(getRemainingTime());
        if (BeingAnimationController* animation = tornadoBeingAnimation(m_anchor))
            animation->removeMovementListener(translator);
        // The spin completes its cycle before the tornado goes.
        setTimeToLive(translator->getCyclePeriod() - translator->getPhase());
    }

    void destroyCallback() override {
        detachImpl(true);
        m_node->destroyLater();
        // Withdrawal leaves the current animation playing for the final cycle, so it is ended
        // here.
        if (translator->getCurrentAnimation()) translator->getCurrentAnimation()->withdraw(true);
    }

    const MoveTranslatorPtr& getTranslator() const { return translator; }

private:
    MoveTranslatorPtr translator;
};

// The base id of every listed character is compared with the character's own.
bool usesAltTexture(Level* level, const std::string& characterId) {
    if (!level) return false;
    const std::string base = baseCharacterId(characterId);
    for (const std::string& id : level->altTextureCharacterIds)
        if (baseCharacterId(id) == base) return true;
    return false;
}

} // namespace

const char* const TornadoCGO::TORSO_MESH = "rm_tavemontTorsoMesh[tavemontMaterial]";

// ---------------------------------------------------------------------------------------------

MoveTranslator::MoveTranslator(float cyclePeriod, const eng::Handle<SceneSpatial>& node)
    : node(node), cyclePeriod(cyclePeriod), phase(0.0f), lastHeading(0.0f) {
    // Both names are still empty, so this always starts the idle animation. As lastHeading is 0,
    // the first update also counts the node's initial heading as a turn: a heading of a quarter
    // turn with a period of 0.25 advances the spin by 0.0625.
    onIdle();
}

void MoveTranslator::onIdle() {
    if (currentName == TORNADO_IDLE || pendingName == TORNADO_IDLE) return;
    pendingName = TORNADO_IDLE;
    // Performs the switch within this call without adding any time, so pendingName is empty again
    // on return.
    update(0.0f);
}

void MoveTranslator::onMove() {
    if (currentName == TORNADO_MOVE || pendingName == TORNADO_MOVE) return;
    pendingName = TORNADO_MOVE;
    update(0.0f);
}

void MoveTranslator::update(float dt) {
    if (!pendingName.empty()) {
        // The old animation is withdrawn before its replacement starts, so the translator has only
        // one running at a time.
        if (currentAnimation) currentAnimation->withdraw(true);
        const eng::Handle<AnimationController>& animation = node->getAnimationController();
        // Without an animation controller the handle is empty, yet currentName is still updated
        // below, so the switch is not tried again on each update.
        currentAnimation = animation ? animation->playNamed(pendingName, AnimationController::Play)
                                     : eng::Handle<AnimationFXController>();
        currentName = pendingName;
        pendingName.clear();
        // The new animation continues the spin where the old one stood.
        if (currentAnimation && currentAnimation->getAnimationState()) {
            const eng::Handle<eng::AnimationState>& state = currentAnimation->getAnimationState();
            // With a phase of 0.1, the new animation starts 0.1 seconds beyond its own start time.
            state->setCurrentTime(state->time + phase);
        }
    }
    const glm::quat& r = node->getSpatial()->getWorldRotation();
    // The x and z parts of the node's local X axis after rotation, which is its direction in the
    // horizontal plane. A quarter turn about Y (w and y both about 0.7071) gives hx 0 and hz -1, a
    // heading of minus half pi.
    float hx = 1.0f - 2.0f * (r.y * r.y + r.z * r.z);
    float hz = 2.0f * (r.x * r.z - r.w * r.y);
    const float length = std::sqrt(hx * hx + hz * hz);
    // A node turned straight up or down has no heading: it keeps the last one.
    float heading = lastHeading;
    if (length > 0.0f) {
        hx /= length;
        hz /= length;
        heading = std::atan2(hz, hx);
    }
    float delta = heading - lastHeading;
    // Turns the spin forward only. A change of minus a quarter turn becomes plus three quarters,
    // or 0.1875 seconds of a 0.25 cycle. This also covers the jump of atan2 at pi: going from 3.1
    // to -3.1 gives -6.2, which becomes a small step of about 0.083.
    if (delta < -TORNADO_TURN_SLACK) delta += TORNADO_TWO_PI;
    const float t = cyclePeriod * delta / TORNADO_TWO_PI;
    // Only the turn's share is added to the animation's time; dt goes into the phase alone. With a
    // period of 0.25, a phase of 0.2 and a combined step of 0.1 wrap round to 0.05.
    if (t > 0.0f && currentAnimation && currentAnimation->getAnimationState()) {
        const eng::Handle<eng::AnimationState>& state = currentAnimation->getAnimationState();
        state->setCurrentTime(state->time + t);
    }
    // A cycle of no length has no phase (fmod by 0 would make the tornado's last time NaN).
    if (!currentName.empty() && cyclePeriod > 0.0f) phase = std::fmod(t + dt + phase, cyclePeriod);
    lastHeading = heading;
}

// ---------------------------------------------------------------------------------------------

void TornadoCGO::read(LuaInputCapsule& capsule) {
    AnimatedModelCGO::read(capsule);
    capsule.readFloat("cyclePeriod", cyclePeriod, cyclePeriod);
}

eng::Handle<FXController> TornadoCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                               const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                               const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    // Always the definition's prototype, even with "model".
    if (!renderingType || !prototype)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();

    // A parent that is no character (a monster, a prop) has no alternate skin to give.
    const CharacterNode* character = node->isMainCharacter() ? nullptr : dynamic_cast<const CharacterNode*>(node.get());
    const eng::Handle<CharacterCGO> characterCGO = character ? character->getCharacterCGO() : eng::Handle<CharacterCGO>();
    if (characterCGO && characterCGO->altTexture && usesAltTexture(levelScene->getLevel(), characterCGO->name)) {
        eng::Mesh* torso = SpatialUtil::findMesh(spatial.get(), TORSO_MESH);
        // A model without this mesh, or a mesh without a material, keeps its own look; unlike a
        // missing resource, this is not an error.
        if (torso && torso->getMaterial()) torso->getMaterial()->setTexture(0, characterCGO->altTexture);
    }

    eng::Handle<AnimationControllerBuilder> builder(new AnimationControllerBuilder(
        levelScene->getAnimationEventManager(), spatial, eng::dynamicHandleCast<AnimatedRenderingType>(renderingType),
        animations));
    builder->startFlag = 1;
    builder->secondStartFlag = 1;
    // The builder goes in with the node because MoveTranslator asks this node for its animation
    // controller as soon as it is constructed.
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial, eng::Handle<AbstractModelCGO>(), builder));
    // An animation entry with neither a name nor any FX adds nothing. A usable one is registered
    // under the create key before the node is handed to its controller.
    if (animation && (!animation->name.empty() || !animation->fxs.empty()) && fxNode->getKeyframeFXManager())
        fxNode->getKeyframeFXManager()->addKeyframeFX(SceneSpatial::KEYFRAME_CREATE,
                                                      FXCGOPtr(new AnimationCGO(animation)));
    return eng::Handle<FXController>(
        new MoveTranslatorController(name, fxNode, node, attachment, TornadoCGOPtr(this), context));
}

} // namespace GameClient
