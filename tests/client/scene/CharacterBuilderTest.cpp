// The character builder on the sample knight: what it reads of the add-character update (the
// player's index in the level among it), the persona names and the name tag over the model, the
// node it makes for the local player and for another, the look-alike's second skin, names that
// are missing, of another kind or refused, and a swap builder held by its count.
#include "client/cgo/fx/support/FXStage.h"
#include "client/PersonaRegistry.h"
#include "cgo/CharacterCGO.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/MovementController.h"
#include "scene/node/controllers/OrientationController.h"
#include "util/SpatialUtil.h"

#include "support/CaptureAppender.h"

#include <eng/BMText>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/SceneHints>
#include <eng/Technique>
#include <eng/TextureSettings>

#include <GameContract/Level.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace characterbuildertest {

using namespace GameClient;
using eng::Handle;

// What the stage logged, one line after another.
std::string logText(const testsupport::CaptureAppender& log) {
    // Serves as the message of failed expectations. gtest evaluates what is streamed to an
    // assertion on failure alone, so a passing test never builds this text.
    std::string text;
    for (const std::string& line : log.messages()) text += line + "\n";
    return text;
}

// The update of player "s:42"'s hero at (3, 0, -2), with one ability, an empty ability name, one
// relic, a dead alternate hero, resurrectable.
GameContract::SAAddCharacter knightUpdate(const std::string& id, const std::string& definition = "character.knight.01") {
    // byteValue, the player's index, is left unset here, so a test that looks at the index has to
    // set it on the returned update.
    GameContract::SAAddCharacter update;
    GameContract::LevelPlayerInfo& info = update.info;
    // The scene finds the shown name through this id: the registry holds "s:42" under another name
    // than the playerName below, and the tests expect the registry's.
    info.playerId = "s:42";
    info.characterId = id;
    info.playerName = "ignored by the scene";
    info.state.sgoId = definition;
    info.state.maxHealth = 200;
    info.state.health = 150;
    info.state.dead = false;
    info.state.scale = 1.0f;
    // Positions travel as fixed point in steps of 1/32, shifted by 1024. x gives 1027 * 32 =
    // 32864, more than a short holds, and wraps to -32672; y gives 32768 and wraps to -32768; z
    // gives 1022 * 32 = 32704 and fits. The first test expects 3 and -2 back, so the reading side
    // has to undo the wrap as well as the shift.
    info.state.position.x = static_cast<short>((3 + 1024) * 32);
    info.state.position.y = static_cast<short>(1024 * 32);
    info.state.position.z = static_cast<short>((-2 + 1024) * 32);
    info.state.yaw = 64;
    info.state.abilities = {"ability.knight.slash", ""};
    info.names = {"relic.sample"};
    // flagA tells that the player's other hero is dead: with true the built hero answers false to
    // isAlternateAlive(), and the resurrection test clears it to get true. flagB makes the hero
    // resurrectable.
    info.flagA = true;
    info.flagB = true;
    return update;
}

// gtest makes a new fixture for each test, so heroes, registry names and log lines never carry
// over from one test to the next. Cases looped over inside one test do share them, which is why
// those loops number their ids and clear or subtract what piles up.
class CharacterBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The level and the stage's bucket share one resource manager, so what a builder loads
        // through either comes from the same definitions. The registry is filled before any build,
        // because a hero takes its persona names while it is built.
        stage.kit.level->resourceManager = stage.bucket->getManager();
        registry.setName("s:42", "Sir Wrenholt of the Long Road");
    }

    // Builds the update's hero; the node the scene holds under its id, or null.
    Handle<CharacterNode> build(const GameContract::SAAddCharacter& update, bool isMainCharacter = false) {
        // The last argument is false for a hero that is added and true for the builders that the
        // swap tests hand to requestSwap().
        const Handle<CharacterBuilder> builder(new CharacterBuilder(stage.scene.get(), update, isMainCharacter, false));
        builder->build();
        // Kept past the build so that a test can compare the builder's own fields, such as
        // playerIndex, upperBodyJoint and nameTag, with what ended up on the node.
        lastBuilder = builder;
        // Looked up by id in the scene instead of taken from the builder, so a non-null answer
        // also proves that the hero was added there.
        return Handle<CharacterNode>(stage.scene->findCharacter(update.info.characterId));
    }

    static eng::BMText* nameTag(const Handle<CharacterNode>& node) {
        // The cast answers null both for a missing child and for a child that is no text. The
        // pointer owns nothing: it is good for as long as the hero's node keeps the tag attached.
        return dynamic_cast<eng::BMText*>(node->getNode()->findChild("nameTag").get());
    }

    // Members are destroyed in reverse order: the last builder is let go first, then the registry,
    // and the stage last. The builder was given a raw pointer to the stage's scene, so keep the
    // stage declared above it.
    fxstage::FXStage stage;
    PersonaRegistry registry;
    Handle<CharacterBuilder> lastBuilder;
};

TEST_F(CharacterBuilderTest, AnAddedHeroCarriesTheUpdatesStateAbilitiesRelicsAndPersonaNames) {
    const Handle<CharacterNode> hero = build(knightUpdate("c:42.1"));
    ASSERT_TRUE(hero);
    EXPECT_FALSE(dynamic_cast<MainCharacterNode*>(hero.get())) << "another player's hero";
    EXPECT_EQ("c:42.1", hero->getName());
    EXPECT_EQ("s:42", hero->playerId);
    EXPECT_EQ("Sir Wrenholt of the Long Road", hero->getDisplayName());
    EXPECT_EQ("Sir Wrenholt", hero->getShortName()) << "cut to the registry's short length";
    EXPECT_EQ("character.knight.01", hero->getCharacterName());
    EXPECT_FLOAT_EQ(200.0f, hero->maxHealth) << "the state gives the maximum first";
    EXPECT_FLOAT_EQ(150.0f, hero->getHealth());
    EXPECT_TRUE(hero->isAlive());
    EXPECT_FALSE(hero->isAlternateAlive());
    EXPECT_TRUE(hero->resurrectable);
    EXPECT_FALSE(hero->getSwapOption());
    // The way back from the wrapped shorts of knightUpdate(): x went out as -32672 and z as 32704.
    const glm::vec3 at = hero->getSpatial()->getTranslation();
    EXPECT_NEAR(3.0f, at.x, 1e-4f);
    EXPECT_NEAR(-2.0f, at.z, 1e-4f);

    // Abilities count from 1; an empty name keeps its place as none.
    EXPECT_TRUE(hero->getAbilityCGO(1));
    EXPECT_EQ("ability.knight.slash", hero->getAbilityCGO(1)->name);
    EXPECT_FALSE(hero->getAbilityCGO(2));
    ASSERT_EQ(1u, hero->getRelics().size());
    EXPECT_TRUE(hero->getRelics()[0]);

    // Heroes turn their upper body toward the aim; the knight names that joint.
    ASSERT_GE(lastBuilder->upperBodyJoint, 0);
    ASSERT_TRUE(hero->getRunGunController());
    EXPECT_EQ(lastBuilder->upperBodyJoint, hero->getRunGunController()->aimJoint);
    EXPECT_EQ(1, hero->getMovementController()->movementMode);

    std::ostringstream printed;
    lastBuilder->print(printed);
    EXPECT_EQ("Sir Wrenholt of the Long Road - c:42.1", printed.str());
    EXPECT_EQ(0u, stage.log.count("couldn't build entity")) << logText(stage.log);
}

TEST_F(CharacterBuilderTest, TheHeroTakesThePlayersIndexInTheLevelAndASwapKeepsIt) {
    // The level server's player index; 255 is its mark for a player it found no index for.
    const struct {
        int announced;
        bool isMainCharacter;
        int32_t index;
    } cases[] = {{0, true, 0}, {0, false, 0}, {3, false, 3}, {1, true, 1}, {255, true, -1}, {255, false, -1}};
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case, "c:42.1" to "c:42.6": build() looks the hero up by id, so an
        // earlier case's hero cannot answer for a later one.
        GameContract::SAAddCharacter update = knightUpdate("c:42." + std::to_string(++n));
        update.info.byteValue = static_cast<Ice::Byte>(c.announced);
        const Handle<CharacterNode> hero = build(update, c.isMainCharacter);
        ASSERT_TRUE(hero) << c.announced;
        EXPECT_EQ(c.index, lastBuilder->playerIndex) << c.announced;
        EXPECT_EQ(c.index, hero->playerIndex) << c.announced << (c.isMainCharacter ? " (own hero)" : "");
    }

    // A swap brings the same player's other hero: the index comes with it.
    GameContract::SAAddCharacter added = knightUpdate("c:42.9");
    added.info.byteValue = 2;
    const Handle<CharacterNode> hero = build(added);
    ASSERT_TRUE(hero);
    // The same character id with another definition. The index is set again below because
    // knightUpdate() starts from a fresh update.
    GameContract::SAAddCharacter swapped = knightUpdate("c:42.9", "character.squire.01");
    swapped.info.byteValue = 2;
    const Handle<CharacterBuilder> swap(new CharacterBuilder(stage.scene.get(), swapped, false, true));
    // A swap is not built by the test: its resources are loaded, the builder is handed to the
    // hero, and the next frame carries out the swap. The handle taken before the swap still names
    // the hero afterwards, now with the squire's definition.
    swap->loadResources(*stage.bucket);
    hero->requestSwap(swap);
    stage.frame();
    EXPECT_EQ("character.squire.01", hero->getCharacterName());
    EXPECT_EQ(2, hero->playerIndex);
}

TEST_F(CharacterBuilderTest, TheNameTagFloatsOverTheModelAndReadsShortNameAndSuffixThroughPersonaChanges) {
    const Handle<CharacterNode> hero = build(knightUpdate("c:42.1"));
    ASSERT_TRUE(hero);
    eng::BMText* tag = nameTag(hero);
    ASSERT_TRUE(tag);
    // The builder's tag and the one found under the node are the same object, so later name
    // changes on the node reach what is drawn.
    EXPECT_EQ(tag, lastBuilder->nameTag.get());
    EXPECT_EQ("Sir Wrenholt", tag->getText());
    EXPECT_FLOAT_EQ(0.75f, tag->colour.a);
    EXPECT_EQ(eng::RenderBucketType::PostBucket, tag->getSceneHints()->renderBucketType);
    EXPECT_FALSE(tag->getSceneHints()->collidable) << "a label blocks no pick";
    // Half a unit over a model that stands on its origin.
    EXPECT_GT(tag->getTranslation().y, 0.5f);
    EXPECT_EQ(0.0f, tag->getTranslation().x);

    // No frame is run between a change and its check: the suffix and the registry's rename reach
    // the text at once. The suffix is kept apart from the name, so "Away" outlives both renames
    // below.
    hero->setNameSuffix("Away");
    EXPECT_EQ("Sir Wrenholt (Away)", tag->getText());
    registry.rename("s:42", "Wren");
    EXPECT_EQ("Wren (Away)", tag->getText()) << "the registry tells the node";
    EXPECT_EQ("Wren", hero->getDisplayName());
    // Names are text, never formats.
    registry.rename("s:42", "%s%n%d");
    EXPECT_EQ("%s%n%d (Away)", tag->getText());
}

TEST_F(CharacterBuilderTest, TheLocalPlayersHeroIsAMainCharacterAndADeadHeroIsOfferedForResurrection) {
    GameContract::SAAddCharacter update = knightUpdate("c:42.1");
    // The flag alone makes the hero dead: its health is still the 150 of knightUpdate().
    update.info.state.dead = true;
    update.info.flagA = false;
    const Handle<CharacterNode> hero = build(update, true);
    ASSERT_TRUE(hero);
    ASSERT_TRUE(dynamic_cast<MainCharacterNode*>(hero.get()));
    EXPECT_FALSE(hero->isAlive());
    EXPECT_TRUE(hero->isAlternateAlive());
    ASSERT_TRUE(hero->resurrectInteraction);
    EXPECT_TRUE(hero->resurrectInteraction->canInteract(true));
    // The prompt uses the full display name, where the tag uses the short one.
    EXPECT_EQ("Press and Hold 'E' to Resurrect Sir Wrenholt of the Long Road.",
              hero->resurrectInteraction->getPrompt());
}

TEST_F(CharacterBuilderTest, AResurrectedHeroShowsItsTagAgainExceptTheLocalPlayersOwnWithoutASuffix) {
    // The tag comes back for another player's hero in any case, but for the local player's own
    // only when a suffix gives it something to tell.
    const struct {
        bool isMainCharacter;
        const char* suffix;
        eng::CullHint tag;
    } cases[] = {
        {false, "", eng::CullHint::Dynamic},
        {true, "", eng::CullHint::Always},
        {true, "Away", eng::CullHint::Dynamic},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.isMainCharacter ? "own" : "another's") + " hero, suffix \"" + c.suffix + "\"");
        GameContract::SAAddCharacter update = knightUpdate("c:42." + std::to_string(++n));
        update.info.state.dead = true;
        update.info.state.health = 0;
        const Handle<CharacterNode> hero = build(update, c.isMainCharacter);
        ASSERT_TRUE(hero);
        hero->setNameSuffix(c.suffix);
        stage.run(0.5f);
        // The three cases share one facade, and its counter keeps what earlier cases added: the
        // third starts from 1. The difference shows this case's reports alone, 1 for the local
        // player's hero and 0 for another's.
        const int finishedBefore = stage.kit.facade->resurrectsFinished;
        // Half of the 200 comes back.
        hero->setResurrectHealth(0.5f);
        stage.frame();
        ASSERT_TRUE(hero->isAlive());
        EXPECT_FLOAT_EQ(100.0f, hero->getHealth());
        EXPECT_EQ(c.tag, nameTag(hero)->getSceneHints()->cullHint);
        EXPECT_EQ(c.isMainCharacter ? 1 : 0, stage.kit.facade->resurrectsFinished - finishedBefore);
    }
}

TEST_F(CharacterBuilderTest, ALookAlikeOfAHeroInUseWearsTheAlternateSkin) {
    // A hero whose material reads its second skin from unit 2.
    stage.define("character.varossaWrath.01", "cgo/character",
                 "renderingTypeName = \"knight\", material = \"material.character.knight.01\", "
                 "altTextureName = { baseName = \"character.knight.01.alt\" }, health = 100");
    // A look-alike need not have the same id: knight.02 in use puts the second skin on knight.01,
    // while a squire in use does not. The local player's own hero keeps the normal skin even when
    // its exact id is in use. The unit follows the material: 0 for the knight, 2 for the hero
    // defined above.
    const struct {
        const char* definition;
        std::vector<std::string> inUse;
        bool isMainCharacter;
        int unit;  // -1: the normal skin
    } cases[] = {
        {"character.knight.01", {"character.knight.02"}, false, 0},
        {"character.knight.01", {"character.squire.01"}, false, -1},
        {"character.knight.01", {"character.knight.01"}, true, -1},
        {"character.varossaWrath.01", {"character.varossaWrath.01"}, false, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + (c.isMainCharacter ? " (own)" : ""));
        stage.kit.level->altTextureCharacterIds = c.inUse;
        const std::string id = "c:42." + std::to_string(++n);
        const Handle<CharacterNode> hero = build(knightUpdate(id, c.definition), c.isMainCharacter);
        ASSERT_TRUE(hero) << logText(stage.log);
        const Handle<CharacterCGO> definition = lastBuilder->getCharacterCGO();
        // Without a second skin the comparison below would hold a null texture against the units
        // and match the empty ones.
        ASSERT_TRUE(definition->altTexture);
        eng::Mesh* mesh = SpatialUtil::findFirstMesh(hero->getSpatial().get());
        ASSERT_TRUE(mesh && mesh->getMaterial() && mesh->getMaterial()->currentTechnique);
        const eng::TextureSettings& units = *mesh->getMaterial()->currentTechnique->textureSettings;
        // Checks the chosen unit and the others in one go: with unit 2 the second skin must be
        // there and nowhere else, and with -1 no unit equals the case, so none may wear it.
        for (int unit = 0; unit < eng::TextureSettings::UNITS; ++unit)
            EXPECT_EQ(unit == c.unit, units.units[unit].texture == definition->altTexture) << "unit " << unit;
    }

    // A model without a mesh has no skin to change: the hero is built all the same.
    stage.define("character.bare.01", "cgo/character",
                 "renderingTypeName = \"knight\", useAltRenderingType = false, "
                 "altTextureName = { baseName = \"character.knight.01.alt\" }, health = 100");
    // "character.bare.02" stands to "character.bare.01" as knight.02 to knight.01 in the table
    // above, so this hero is due for the second skin.
    stage.kit.level->altTextureCharacterIds = {"character.bare.02"};
    EXPECT_TRUE(build(knightUpdate("c:42.9", "character.bare.01"))) << logText(stage.log);
}

TEST_F(CharacterBuilderTest, AMissingRefusedOrOtherKindOfDefinitionBuildsNothingWithOneWarnNamingTheId) {
    const size_t before = stage.scene->getCharacters().size();
    // Three ways to fail with the same message: a name without a definition, a name that is a
    // path, and a definition that exists but describes an ability instead of a hero.
    const struct {
        const char* definition;
        const char* missing;
    } cases[] = {
        {"character.nowhere.01", "couldn't find CGO `character.nowhere.01'"},
        {"../cgo/character.knight.01", "couldn't find CGO `../cgo/character.knight.01'"},
        {"ability.knight.slash", "couldn't find CGO `ability.knight.slash'"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const std::string id = "c:9." + std::to_string(++n);
        // Cleared for each case, so the count of 1 below belongs to this build. The unchanged
        // number of characters shows that no half-made hero stays in the scene.
        stage.log.clear();
        EXPECT_FALSE(build(knightUpdate(id, c.definition)));
        EXPECT_EQ(1u, stage.log.count("couldn't build entity `" + id + "': " + c.missing)) << logText(stage.log);
        EXPECT_EQ(before, stage.scene->getCharacters().size());
    }

    // A refused ability or relic name only leaves its place empty.
    GameContract::SAAddCharacter update = knightUpdate("c:9.9");
    // The refused name comes first on purpose: the good ability must stay at index 2 and not move
    // up to 1. The relic list likewise keeps its length of 1 with an empty place.
    update.info.state.abilities = {"../cgo/ability.knight.slash", "ability.knight.slash"};
    update.info.names = {"/etc/relic"};
    const Handle<CharacterNode> hero = build(update);
    ASSERT_TRUE(hero);
    EXPECT_FALSE(hero->getAbilityCGO(1));
    EXPECT_TRUE(hero->getAbilityCGO(2));
    ASSERT_EQ(1u, hero->getRelics().size());
    EXPECT_FALSE(hero->getRelics()[0]);
}

TEST_F(CharacterBuilderTest, AWaitingSwapBuilderIsReleasedNotDeletedWhileAnotherHoldsIt) {
    const Handle<CharacterNode> hero = build(knightUpdate("c:42.1"));
    ASSERT_TRUE(hero);
    const Handle<CharacterBuilder> first(
        new CharacterBuilder(stage.scene.get(), knightUpdate("c:42.1", "character.squire.01"), false, true));
    const Handle<CharacterBuilder> second(
        new CharacterBuilder(stage.scene.get(), knightUpdate("c:42.1", "character.squire.01"), false, true));
    first->loadResources(*stage.bucket);
    second->loadResources(*stage.bucket);
    // Taken after loading and before the request, so the swap's own hold shows as exactly one
    // more. The second builder is prepared in the same way, which is why the same number serves
    // for it below.
    const int32_t held = first->getRefCount();
    hero->requestSwap(first);
    EXPECT_EQ(held + 1, first->getRefCount());
    // The second replaces the first, which the swap lets go of.
    hero->requestSwap(second);
    EXPECT_EQ(held, first->getRefCount());
    EXPECT_EQ(second, hero->getPendingSwap());
    // The frame carries out the waiting swap. That the hero becomes a squire shows that the
    // replaced first builder took nothing of the second with it.
    stage.frame();
    EXPECT_FALSE(hero->getPendingSwap());
    EXPECT_EQ(held, second->getRefCount()) << "the swap ran and let the builder go";
    EXPECT_EQ("character.squire.01", hero->getCharacterName());
    // A hero that was added answers false here, as the first test checks; the swap turns it on.
    EXPECT_TRUE(hero->getSwapOption());
}

} // namespace characterbuildertest
