// The builder of a player's hero as the server announces it: a being builder that also loads the
// hero's definition (a character definition, or nothing is built), its attack abilities and its
// relics, gives another player's look-alike of a hero in use a second skin, hangs a name tag over
// the model and carries the player's names and the hero's life flags to the node. It makes a
// character node, or the main character node for the local player's own hero.
//
// An added hero is built at once (DynamicEntityBuilder::build); for a hero swap the level observer
// loads the builder's resources and hands it to the character (CharacterNode::requestSwap), which
// holds it by its count until the swap has run.
//
// Names from the update (definition, abilities, relics) are only ever requested through the
// loader bucket, whose locators refuse unsafe names: a refused name is a missing definition.
#ifndef GAMECLIENT_SCENE_BUILDER_CHARACTERBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_CHARACTERBUILDER_H

#include "cgo/CharacterCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "scene/builder/BeingBuilder.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class CharacterBuilder : public BeingBuilder {
public:
    // Every hero is announced as moving on, when it moves, for the distance byte 42 (about 4.94
    // units). `isMainCharacter`: the hero is the local player's; `swapOption`: false for an added
    // hero, the swap update's flag for a swap. The names come from the persona registry (the
    // player's id while there is none).
    CharacterBuilder(LevelScene* levelScene, const GameContract::LevelPlayerInfo& info, bool isMainCharacter,
                     bool swapOption);
    CharacterBuilder(LevelScene* levelScene, const GameContract::SAAddCharacter& update, bool isMainCharacter,
                     bool swapOption);
    ~CharacterBuilder() override;

    // The player's persona names.
    const std::string& getShortName() const override { return shortName; }
    const std::string& getName() const override { return name; }
    // The being's (the name tag's font and the definition, which must be a character
    // definition), then each ability and relic in order; an empty or refused name leaves an empty
    // handle in its place.
    void loadDependencies(ResourceLoaderBucket& bucket) override;
    // The being's; the look-alike's second skin; the name tag over the model (without a font,
    // none); the upper-body joint of the rendering type.
    void initNode() override;
    // A MainCharacterNode for the local player's hero, else a CharacterNode.
    eng::Handle<DynamicEntityNode> createNode() override;

    // The loaded definition as a character's; empty before loadDependencies or when it is none.
    eng::Handle<CharacterCGO> getCharacterCGO() const;

    bool isMainCharacter;
    std::string name;
    std::string shortName;
    std::string playerId;
    // The player's index in the level (0 to 3), which picks the team colour and the status
    // panel's frame; -1 when the server found none for the player.
    int32_t playerIndex;
    bool dead;
    bool alternateDead;
    bool resurrectable;
    bool swapOption;
    std::vector<std::string> abilityNames;
    std::vector<eng::Handle<AttackAbilityCGO> > abilities;
    std::vector<std::string> relicNames;
    std::vector<eng::Handle<RelicCGO> > relics;
    // The joint the hero's upper body turns with; -1 for none.
    int32_t upperBodyJoint;

private:
    // The alternate texture on the model's first mesh when another hero of this kind is in use.
    void applyLookAlikeSkin(const CharacterCGO& character);
    void attachNameTag(const CharacterCGO& character);
};
typedef eng::Handle<CharacterBuilder> CharacterBuilderPtr;

} // namespace GameClient

#endif
