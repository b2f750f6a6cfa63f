// The interaction through which another player resurrects a dead hero: held on the character,
// it asks the level server to start the resurrection.
#ifndef GAMECLIENT_SCENE_NODE_CHARACTERRESURRECT_H
#define GAMECLIENT_SCENE_NODE_CHARACTERRESURRECT_H

#include "scene/node/CharacterNode.h"
#include "scene/node/Interactive.h"

#include <eng/Handle>

namespace GameClient {

class CharacterResurrect : public Interactive {
public:
    explicit CharacterResurrect(const eng::Handle<CharacterNode>& character) : character(character) {}

    eng::Handle<CharacterNode> character;
};
typedef eng::Handle<CharacterResurrect> CharacterResurrectPtr;

} // namespace GameClient

#endif
