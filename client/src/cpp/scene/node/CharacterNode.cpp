#include "scene/node/CharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/LevelFacade.h"
#include "contract/EntityEffectBuilder.h"
#include "fx/FXController.h"
#include "fx/MessageFXContext.h"
#include "ui/ChatWindowModel.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "cgo/Animation.h"
#include "cgo/AnimationVariant.h"
#include "fx/EffectAgent.h"
#include "fx/WithdrawType.h"
#include "fx/KeyframeFXManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/controllers/BeingAnimationController.h"
#include "scene/node/controllers/OrientationController.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/LevelScene.h"
#include "util/SpatialUtil.h"

#include <eng/BMText>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Random>
#include <eng/PickResults>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger characterNodeLogger("com.corvane.client.scene.node.CharacterNode", __FILE__);

// The keyframe every hero fires when it enters the scene or comes back to life.
const char* const CHARACTER_ENTERED_KEYFRAME = "createMainCharacter";
// The ground ray of a hero entering the scene starts this high.
const float CHARACTER_GROUND_RAY_HEIGHT = 1000.0f;
// The death pose holds the last frame of the death animation, played once.
const int32_t CHARACTER_DEATH_POSE_WRAP_MODE = 2;
const int32_t CHARACTER_DEATH_POSE_PLAY_MODE = 1;

// The last frame of the death animation at once, for a hero that enters the scene dead: it starts
// at the end of its clip and passes on every keyframe except "start", so no FX of the death's
// beginning plays.
class CharacterDeathPoseFXController : public AnimationFXController {
public:
    explicit CharacterDeathPoseFXController(CharacterNode* character)
        : AnimationFXController(eng::Handle<SceneSpatial>(character), "death",
                                eng::Handle<Animation>(new Animation("death"))
                                    ->createVariant(eng::Handle<BeingNode>(character)),
                                AttachmentType::DEFAULT, eng::Handle<FXContext>(), 0.0f) {
        setWrapMode(CHARACTER_DEATH_POSE_WRAP_MODE, true);
        playMode = CHARACTER_DEATH_POSE_PLAY_MODE;
        // Both: the animation controller starts the state at its end, and the FX's own play keeps
        // it there instead of rewinding a clip that does not loop.
        startAtEnd = true;
        playFromEnd = true;
        debugName = "death";
    }

    void keyframeReached(const eng::Handle<eng::AnimationState>& state, const std::string& keyframe) override {
        if (keyframe == "start") return;
        AnimationFXController::keyframeReached(state, keyframe);
    }
};

} // namespace

CharacterNode::CharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                             const std::string& displayName, const std::string& shortName,
                             const eng::Handle<CharacterCGO>& characterCGO,
                             const eng::Handle<AnimationControllerBuilder>& builder)
    : BeingNode(levelScene, model, displayName, shortName, characterCGO, builder), playerIndex(-1),
      characterCGO(characterCGO) {
    // The interaction and the controllers point back at this node: it must not go meanwhile.
    setNoDelete(true);
    try {
        // destroy breaks the cycle.
        resurrectInteraction = new CharacterResurrect(eng::Handle<CharacterNode>(this));
        initCharacter(-1);
        modelChildren = childrenOf(spatial);
    } catch (...) {
        setNoDelete(false);
        throw;
    }
    setNoDelete(false);
}

void CharacterNode::initCharacter(int32_t aimJoint) {
    if (PersonaRegistry* registry = PersonaRegistry::instance()) {
        registry->addListener(&personaNameChange);
        personaRegistered = true;
    }
    if (!movementController) throw eng::NullHandleException(__FILE__, __LINE__);
    // The hero's body faces the way it travels while its upper body twists toward the aim; the
    // facing the being was given so far carries over.
    const eng::Handle<RunGunController> runGun(new RunGunController(this, aimJoint));
    if (orientationController) runGun->setAngle(orientationController->getAngle());
    runGunController = runGun;
    orientationController = runGun;
    movementController->setOrientationController(runGun);
}

std::list<eng::Handle<eng::Spatial> > CharacterNode::childrenOf(const eng::Handle<eng::Spatial>& model) {
    if (!model) throw eng::NullHandleException(__FILE__, __LINE__);
    // A model that is a single mesh has no children to carry.
    const eng::Node* root = model->asNode();
    if (!root) return std::list<eng::Handle<eng::Spatial> >();
    return std::list<eng::Handle<eng::Spatial> >(root->getChildren().begin(), root->getChildren().end());
}

void CharacterNode::destroy() {
    if (isDestroyed()) return;
    // Letting the interaction go may drop the last handle on this node.
    const eng::Handle<CharacterNode> keep(this);
    resurrectEffect = GameContract::EntityEffectPtr();
    if (levelScene) levelScene->removeCharacter(keep);
    runGunController = eng::Handle<RunGunController>();
    BeingNode::destroy();
    resurrectInteraction = eng::Handle<CharacterResurrect>();
    pendingSwap = eng::Handle<CharacterBuilder>();
}

CharacterNode::~CharacterNode() {
    if (!personaRegistered) return;
    // A registry made after this node registered never knew it; taking it out is harmless.
    if (PersonaRegistry* registry = PersonaRegistry::instance()) registry->removeListener(&personaNameChange);
}

const eng::Handle<AbstractModelCGO>& CharacterNode::getModelCGO() const {
    // Whatever asks for the definition while a swap waits is about the hero that comes.
    if (pendingSwap && pendingSwap->getCGO()) return pendingSwap->getCGO();
    return SceneSpatial::getModelCGO();
}

// --- entering the scene ---

void CharacterNode::addToScene() {
    DynamicEntityNode::addToScene();
    const eng::Handle<CharacterNode> self(this);
    if (levelScene) levelScene->addCharacter(self);
    fireKeyframe(CHARACTER_ENTERED_KEYFRAME);
    if (!alive) deployDeathPose();
    applyEntityFactor();
    // Stand on the ground below, wherever the server's height put the hero.
    if (!levelScene || !levelScene->getGridNode()) return;
    const glm::vec3 at = spatial->getWorldTranslation();
    glm::vec3 ground;
    const eng::Ray down(glm::vec3(at.x, CHARACTER_GROUND_RAY_HEIGHT, at.z), glm::vec3(0.0f, -1.0f, 0.0f));
    if (!levelScene->pickNavGrid(down, ground)) return;
    spatial->editLocalTransform().translation = glm::vec3(at.x, ground.y, at.z);
    spatial->propagateDirtyDown(3);
    if (spatial->getParent()) spatial->propagateDirtyUp(2);
}

void CharacterNode::deployDeathPose() {
    const eng::Handle<FXController> pose(new CharacterDeathPoseFXController(this));
    pose->deploy();
}

void CharacterNode::applyEntityFactor() {
    if (!levelScene) return;
    SpatialUtil::SetEntityFactor factorVisitor(isMainCharacter() ? levelScene->mainCharacterEntityFactor
                                                                 : levelScene->characterEntityFactor);
    spatial->acceptVisitor(factorVisitor, true);
}

// --- the hero swap ---

void CharacterNode::requestSwap(const eng::Handle<CharacterBuilder>& builder) {
    if (!builder) return;
    // A builder already waiting is let go: only the last hero asked for enters.
    pendingSwap = builder;
    ENG_LOG_TRACE(characterNodeLogger, "%s: request swap to `%s'", name,
                  builder->getCGO() ? builder->getCGO()->name : std::string());
}

void CharacterNode::runPendingSwap() {
    // Held here: the builder lives until the swap has run, whoever else lets it go.
    const eng::Handle<CharacterBuilder> builder = pendingSwap;
    const bool fromAlternate = characterCGO && characterCGO->isAltCharacter;
    const bool fromSasquatch = characterCGO && characterCGO->name.find("sasquatch") != std::string::npos;
    ENG_LOG_TRACE(characterNodeLogger, "%s: swapping to `%s'", name,
                  builder->getCGO() ? builder->getCGO()->name : std::string());
    playSwapFX("SwapOutDefault");
    // The new hero stands where the old one stood.
    builder->pathInfo.position = spatial->getWorldTranslation();
    try {
        swapTo(builder);
        swapInScene();
    } catch (...) {
        // A swap that failed is not tried again every frame; the scene logs the failure once.
        pendingSwap = eng::Handle<CharacterBuilder>();
        throw;
    }
    pendingSwap = eng::Handle<CharacterBuilder>();
    // The swap-in FX come from the new hero's definition.
    playSwapFX(fromAlternate ? "SwapInFromAlt" : fromSasquatch ? "SwapInFromSasquatch" : "SwapInDefault");
}

void CharacterNode::swapTo(const eng::Handle<CharacterBuilder>& builder) {
    if (!builder || !builder->getModel()) throw eng::NullHandleException(__FILE__, __LINE__);
    const bool wasAlive = alive;
    const bool alternateWasAlive = alternateAlive;
    // The effect agents on the hero (its buffs and debuffs) stay across the swap.
    std::vector<eng::Handle<EffectAgent> > agents;
    if (keyframeFXManager) {
        const eng::Handle<KeyframeFXManager> manager = keyframeFXManager;
        agents = manager->takeEffectAgents();
    }
    fireKeyframe(KEYFRAME_WITHDRAW);
    detachedFromScene();
    for (const eng::Handle<eng::Spatial>& child : modelChildren) child->removeFromParent();
    modelChildren = childrenOf(builder->getModel());
    incImmobilize(true);
    // The being's animation controller over the builder's default one is the model's only one:
    // the model comes without animations of its own, as when the being was built.
    SceneSpatial::replaceModel(builder->getCGO(), builder->getModel(), eng::Handle<AnimationControllerBuilder>());
    entityCGO = eng::dynamicHandleCast<EntityCGO>(builder->getCGO());
    characterCGO = builder->getCharacterCGO();
    if (const BeingCGO* being = getBeingCGO()) lockOrientation = being->lockOrientation;
    initFromBuilder(builder);
    movementController->movementMode = 1;
    initFromCharacterBuilder(builder);
    for (const eng::Handle<EffectAgent>& agent : agents) {
        agent->redeploy();
        // Only agents that end with the node were held by the manager: they do again.
        const eng::Handle<WithdrawType>& own = agent->getWithdrawType();
        addFXController(agent, own && !own->isSelfWithdrawing() ? own : WithdrawType::external());
    }
    const std::set<CharacterStateListenerPtr> listeners = stateListeners;
    for (const CharacterStateListenerPtr& listener : listeners) {
        if (!wasAlive && alive) listener->revived();
        if (wasAlive && !alive) listener->died();
        if (!alternateWasAlive && alternateAlive) listener->alternateRevived();
        if (alternateWasAlive && !alternateAlive) listener->alternateDied();
    }
}

void CharacterNode::swapInScene() {
    BeingNode::swapInScene();
    if (levelScene) levelScene->swapInCharacter(eng::Handle<CharacterNode>(this));
    applyEntityFactor();
    fireKeyframe(CHARACTER_ENTERED_KEYFRAME);
    const std::set<StatListenerPtr> listeners = healthListeners;
    for (const StatListenerPtr& listener : listeners) notifyHealthListener(listener);
    if (!alive) deployDeathPose();
}

std::string CharacterNode::getCharacterName() const { return characterCGO ? characterCGO->name : std::string(); }

bool CharacterNode::queueIntro(const std::string& characterName) {
    if (!isAlive() || introNames.count(characterName)) return false;
    introNames.insert(characterName);
    // The hero's own intro at once; another's after a while, so that two never speak together.
    float delay = 0.0f;
    if (characterName != getCharacterName())
        delay = static_cast<float>(eng::globalThreadSafeRandom().nextInt() * (1.0 / 4294967296.0) * 5.0 + 2.0);
    queuedIntros.push_back(std::make_pair(characterName, delay));
    return true;
}

// --- resurrection ---

void CharacterNode::setResurrectHealth(float fraction) {
    resurrectEffect = GameContract::EntityEffectPtr();
    resurrectHealth = fraction;
}

void CharacterNode::startResurrection() {
    ENG_LOG_DEBUG(characterNodeLogger, "%s: startResurrection", name);
    resurrecting = true;
    const GameContract::EntityEffectPtr effect = resurrectEffect;
    resurrectEffect = GameContract::EntityEffectPtr();
    EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get());
    if (!builder) {
        if (getBeingAnimationController()) getBeingAnimationController()->resurrect();
        resurrectInternal();
        return;
    }
    try {
        // The hero is the effect's source and its target too: every kind of entity effect plays
        // its FX on the context's target, and with none it could not build, leaving the hero dead.
        const eng::Handle<EntityTargetFXContext> context(
            new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(this), eng::Handle<EntityNode>(this)));
        const eng::Handle<FXController> controller = builder->build(AttachmentType::DEFAULT, context);
        if (controller) controller->deploy();
    } catch (const BuilderFailure& failure) {
        // The hero stays dead until a "resurrect" keyframe comes some other way or it swaps.
        ENG_LOG_WARN(characterNodeLogger, "failed to build\n%s", std::string(failure.what()));
    }
}

void CharacterNode::resurrectInternal() {
    ENG_LOG_DEBUG(characterNodeLogger, "%s: resurrectInternal", name);
    resurrecting = false;
    detachedFromScene();
    alive = true;
    markedDeadDelay = 0.0f;
    attachedToScene();
    fireKeyframe(CHARACTER_ENTERED_KEYFRAME);
    const std::set<CharacterStateListenerPtr> listeners = stateListeners;
    for (const CharacterStateListenerPtr& listener : listeners) listener->revived();
    std::vector<eng::Handle<FXController> > leftovers;
    leftovers.swap(knockbackLeftovers);
    for (const eng::Handle<FXController>& leftover : leftovers) leftover->withdraw(true);
    setHealth(maxHealth * resurrectHealth, false);
    resurrectHealth = 0.0f;
    const eng::Node* root = getNode().get();
    if (const eng::Handle<eng::Spatial> tag = root ? root->findChild("nameTag") : eng::Handle<eng::Spatial>()) {
        const bool hidden = isMainCharacter() && nameSuffix.empty();
        tag->getSceneHints()->cullHint = hidden ? eng::CullHint::Always : eng::CullHint::Dynamic;
    }
    if (isMainCharacter() && getLevelScene() && getLevelScene()->levelFacade)
        getLevelScene()->levelFacade->resurrectFinished();
}

void CharacterNode::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                                 const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& receiver) {
    SceneSpatial::fireKeyframe(keyframe, attachment, context, receiver);
    if (keyframe == "resurrect" && resurrecting) resurrectInternal();
}

void CharacterNode::fireKeyframe(const std::string& keyframe, const AttachmentType& attachment,
                                 const eng::Handle<FXContext>& context) {
    EntityNode::fireKeyframe(keyframe, attachment, context);
    if (keyframe == "resurrect" && resurrecting) resurrectInternal();
}

void CharacterNode::fireKeyframe(const std::string& keyframe) {
    SceneSpatial::fireKeyframe(keyframe);
    if (keyframe == "resurrect" && resurrecting) resurrectInternal();
}

void CharacterNode::forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) {
    EntityNode::forwardKeyframe(kind, animationName, keyframeName);
    if (keyframeName == "resurrect" && resurrecting) resurrectInternal();
}

namespace {

void characterChatLine(CharacterNode& character, const std::string& text, int32_t kind, const char* keyframe) {
    const eng::Handle<LevelScene>& scene = character.getLevelScene();
    // The text is data, never a format.
    if (scene && scene->chatWindowModel) scene->chatWindowModel->addMessage(kind, character.getName() + ": " + text);
    character.fireKeyframe(keyframe, AttachmentType::localAttachmentPoint(eng::EngTransform(), "head"),
                           eng::Handle<FXContext>(new MessageFXContext(text)));
}

} // namespace

void CharacterNode::showChatMessage(const std::string& text) { characterChatLine(*this, text, 2, "message"); }

void CharacterNode::showGroupMessage(const std::string& text) { characterChatLine(*this, text, 5, "groupMessage"); }

namespace {

// Builds and deploys the table's FX under the key for the character, each told to withdraw by
// itself; the controllers are handed back.
std::vector<eng::Handle<FXController> > characterDeployTableFX(CharacterNode& character, const KeyframeFXTable& table,
                                                               const std::string& key) {
    std::vector<eng::Handle<FXController> > deployed;
    const auto range = table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (!it->second) continue;
        const eng::Handle<FXContext> context(new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(&character),
                                                                             eng::Handle<EntityNode>(&character)));
        const eng::Handle<FXController> controller = it->second->build(
            character.getLevelScene(), eng::Handle<SceneSpatial>(&character), AttachmentType::DEFAULT, context);
        if (!controller) continue;
        controller->setHintMustAutowithdraw();
        controller->deploy();
        deployed.push_back(controller);
    }
    return deployed;
}

} // namespace

void CharacterNode::playStateFX(const std::string& stateName) {
    std::vector<eng::Handle<FXController> > running;
    running.swap(stateFX);
    for (const eng::Handle<FXController>& controller : running) controller->withdraw(true);
    if (!characterCGO) return;
    std::vector<eng::Handle<FXController> > deployed = characterDeployTableFX(*this, characterCGO->airlockFXs, stateName);
    // Only the pending FX stay: the next call, whatever its name, ends them.
    if (stateName == "AirlockPending") stateFX.swap(deployed);
}

void CharacterNode::playSwapFX(const std::string& key) {
    if (characterCGO) characterDeployTableFX(*this, characterCGO->swapFXs, key);
}

float CharacterNode::getFactor() const {
    return getLevelScene() ? getLevelScene()->characterFactor : SceneSpatial::getFactor();
}

void CharacterNode::updateTime(float seconds) {
    BeingNode::updateTime(seconds);
    // Fired after the pass, since a keyframe may queue further intros.
    std::vector<std::string> due;
    for (auto entry = queuedIntros.begin(); entry != queuedIntros.end();) {
        entry->second -= seconds;
        if (entry->second < 0.0f) {
            due.push_back(entry->first);
            entry = queuedIntros.erase(entry);
        } else {
            ++entry;
        }
    }
    for (std::string intro : due) {
        static const std::string prefix = "character.";
        if (intro.compare(0, prefix.size(), prefix) == 0) intro.erase(0, prefix.size());
        fireKeyframe("intro." + intro);
    }
    // A resurrection waits until the death has finished.
    if (resurrectHealth > 0.0f && !pendingDeathAnimation && !deathAnimationDeployed && !resurrecting &&
        !(markedDeadDelay > 0.0f))
        startResurrection();
    // A swap waits out an ability and a knockback.
    if (pendingSwap && !hasActiveAbility() && !knockbackController) runPendingSwap();
}

eng::Handle<AttackAbilityCGO> CharacterNode::getAbilityCGO(uint8_t index) const {
    // Until a builder loaded the hero's abilities they come from its definition's list.
    if (abilities.empty()) return EntityNode::getAbilityCGO(index);
    if (index == 0 || index > abilities.size()) {
        ENG_LOG_WARN(characterNodeLogger, "%s: no ability %d (%d known)", name, static_cast<int>(index),
                     static_cast<int>(abilities.size()));
        return eng::Handle<AttackAbilityCGO>();
    }
    return abilities[index - 1];
}

void CharacterNode::setDeathAnimationController(const eng::Handle<FXController>& controller) {
    for (const auto& intro : queuedIntros) introNames.erase(intro.first);
    queuedIntros.clear();
    BeingNode::setDeathAnimationController(controller);
    // A copy: a listener may take itself off while it hears the news.
    const std::set<CharacterStateListenerPtr> listeners = stateListeners;
    for (const CharacterStateListenerPtr& listener : listeners) listener->died();
}

void CharacterNode::finishDeath() {
    if (!stateFX.empty()) {
        airlockPending = false;
        playStateFX("AirlockCancelled");
    }
    BeingNode::finishDeath();
    const eng::Node* root = getNode().get();
    if (!root) return;
    const eng::Handle<eng::Spatial> tag = root->findChild("nameTag");
    if (tag) tag->getSceneHints()->cullHint = eng::CullHint::Always;
}

void CharacterNode::moveAlongPath(const PathInfo& path, float facing, int32_t kind, bool faceMovement,
                                  bool hasFacing) {
    if (hasActiveAbility()) {
        if (getMovementController()) facing = getMovementController()->facingAngle;
        hasFacing = bool(getCurrentAbility());
    }
    BeingNode::moveAlongPath(path, facing, kind, faceMovement, hasFacing);
}

void CharacterNode::addCharacterListener(const CharacterStateListenerPtr& listener) {
    if (!listener) return;
    stateListeners.insert(listener);
    if (isAlive()) listener->revived();
    else listener->died();
    if (alternateAlive) listener->alternateRevived();
    else listener->alternateDied();
}

void CharacterNode::removeCharacterListener(const CharacterStateListenerPtr& listener) {
    if (stateListeners.erase(listener) == 0) {
        ENG_LOG_WARN(characterNodeLogger, "%s: remove duplicate listener: %p", name,
                     static_cast<const void*>(listener.get()));
    } else {
        ENG_LOG_DEBUG(characterNodeLogger, "%s: remove listener: %p", name, static_cast<const void*>(listener.get()));
    }
}

void CharacterNode::setAlternateAlive() {
    alternateAlive = true;
    const std::set<CharacterStateListenerPtr> listeners = stateListeners;
    for (const CharacterStateListenerPtr& listener : listeners) listener->alternateRevived();
}

void CharacterNode::setNameSuffix(const std::string& text) {
    nameSuffix = text;
    const eng::Node* root = getNode().get();
    if (!root) return;
    eng::BMText* tag = dynamic_cast<eng::BMText*>(root->findChild("nameTag").get());
    if (!tag) return;
    tag->setText(nameSuffix.empty() ? shortName : shortName + " (" + nameSuffix + ")");
}

void CharacterNode::personaChanged(const std::string& id, const std::string& newShortName,
                                   const std::string& newName) {
    if (id != playerId) return;
    shortName = newShortName;
    displayName = newName;
    setNameSuffix(nameSuffix);
}

// --- the resurrect interaction ---

void CharacterResurrect::interact() {
    if (!character || !character->getLevelScene() || !character->getLevelScene()->levelFacade) return;
    character->getLevelScene()->levelFacade->startResurrect(character->getName());
}

bool CharacterResurrect::canInteract(bool strict) const {
    (void)strict;
    return character && !character->isAlive() && character->resurrectable;
}

std::string CharacterResurrect::getPrompt() const {
    return "Press and Hold 'E' to Resurrect " + (character ? character->getDisplayName() : std::string()) + ".";
}

eng::Handle<SceneSpatial> CharacterResurrect::getNode() const { return eng::Handle<SceneSpatial>(character.get()); }

} // namespace GameClient
