#include "scene/node/CharacterNode.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"

namespace GameClient {

CharacterNode::CharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                             const std::string& displayName, const std::string& shortName,
                             const eng::Handle<CharacterCGO>& characterCGO,
                             const eng::Handle<AnimationControllerBuilder>& builder)
    : BeingNode(levelScene, model, displayName, shortName, characterCGO, builder), playerIndex(-1),
      characterCGO(characterCGO) {}

CharacterNode::~CharacterNode() {}

std::string CharacterNode::getCharacterName() const { return characterCGO ? characterCGO->name : std::string(); }

} // namespace GameClient
