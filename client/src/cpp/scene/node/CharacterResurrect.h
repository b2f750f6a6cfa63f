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

    // Asks the level server to start resurrecting the hero.
    void interact() override;
    float getInteractRange() const override { return 4.0f; }
    // Only a dead hero that may be resurrected now.
    bool canInteract(bool strict) const override;
    // The use lasts while the key is held.
    bool completesOnPress() const override { return false; }
    float getIconOffset() const override { return 0.0f; }
    std::string getPrompt() const override;
    eng::Handle<SceneSpatial> getNode() const override;
    int32_t getMarkerMode() const override { return 2; }
    int32_t getIconKind() const override { return 0; }

    eng::Handle<CharacterNode> character;
};
typedef eng::Handle<CharacterResurrect> CharacterResurrectPtr;

} // namespace GameClient

#endif
