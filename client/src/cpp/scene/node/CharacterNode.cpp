#include "scene/node/CharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/CharacterResurrect.h"

#include <eng/Random>

namespace GameClient {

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

} // namespace GameClient
