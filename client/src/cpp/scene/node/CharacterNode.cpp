#include "scene/node/CharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"
#include "cgo/ability/AttackAbilityCGO.h"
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
      characterCGO(characterCGO) {}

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
    for (std::string name : due) {
        static const std::string prefix = "character.";
        if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        fireKeyframe("intro." + name);
    }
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

} // namespace GameClient
