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
#include "scene/builder/BuilderFailure.h"
#include "scene/node/controllers/BeingAnimationController.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/LevelScene.h"

#include <eng/BMText>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Random>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger characterNodeLogger("com.corvane.client.scene.node.CharacterNode", __FILE__);

} // namespace

CharacterNode::CharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                             const std::string& displayName, const std::string& shortName,
                             const eng::Handle<CharacterCGO>& characterCGO,
                             const eng::Handle<AnimationControllerBuilder>& builder)
    : BeingNode(levelScene, model, displayName, shortName, characterCGO, builder), playerIndex(-1),
      characterCGO(characterCGO) {
    // The interaction points back at this node; destroy breaks the cycle.
    resurrectInteraction = new CharacterResurrect(eng::Handle<CharacterNode>(this));
}

void CharacterNode::destroy() {
    if (isDestroyed()) return;
    // Letting the interaction go may drop the last handle on this node.
    const eng::Handle<CharacterNode> keep(this);
    resurrectEffect = GameContract::EntityEffectPtr();
    BeingNode::destroy();
    resurrectInteraction = eng::Handle<CharacterResurrect>();
}

CharacterNode::~CharacterNode() {}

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
        const eng::Handle<EntityTargetFXContext> context(
            new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(), eng::Handle<EntityNode>(this)));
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
    fireKeyframe("createMainCharacter");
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
