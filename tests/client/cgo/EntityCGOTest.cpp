// Entity, scene object, being, character and monster definitions: each class's defaults, how
// their keys read, what they load, and the sample definitions of the project's content.
#include "cgo/AnimationSpecification.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ModelCGO.h"
#include "cgo/MonsterCGO.h"
#include "cgo/SceneObjectCGO.h"
#include "resource/AnimatedRenderingType.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Node>
#include <eng/SkinnedMesh>
#include <eng/Texture>

#include "client/cgo/ModelFixtures.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace entitycgotest {

using eng::Handle;
using GameClient::AttackerKind;
using GameClient::BeingCGO;
using GameClient::CGO;
using GameClient::CharacterCGO;
using GameClient::ModelCGO;
using GameClient::MonsterCGO;
using GameClient::SceneObjectCGO;
using modeltest::DefinitionWorld;

// Gives every test its own log capture and its own definition world, so ids defined in one test
// cannot be found by another. The capture is declared first: it exists before the world is built
// and outlives it, so messages from the world's whole life are caught.
class EntityCGOTest : public ::testing::Test {
protected:
    testsupport::CaptureAppender capture;
    DefinitionWorld world;
};

// Defines one object per class with an empty parameter text, so any value read back is the class's
// own default. The loop loads each through the base handle and leaves the cast to the case's
// check, which also proves that the script name produced the right class.
TEST_F(EntityCGOTest, EveryClassStartsFromItsDefaults) {
    struct Case {
        const char* script;
        // Takes the base handle because the cases cast to different classes. An ASSERT inside
        // returns from the lambda only, so the loop still goes on to the remaining classes after
        // one fails.
        std::function<void(const Handle<CGO>&)> check;
    } cases[] = {
        {"cgo/model/model",
         [](const Handle<CGO>& cgo) {
             Handle<ModelCGO> model = eng::dynamicHandleCast<ModelCGO>(cgo);
             ASSERT_TRUE(model);
             EXPECT_EQ(GameClient::BoundsUpdateVert, model->getBoundsUpdate());
             EXPECT_EQ(glm::vec3(1.0f), model->getBoundsScale());
             EXPECT_EQ(glm::vec3(0.0f), model->getBoundsPadding());
             EXPECT_FALSE(model->getAutoUpdate());
             EXPECT_EQ("", model->getRenderingTypeId().name);
             // The id is a pair of name and type, and an unset id needs both halves at their
             // neutral values.
             EXPECT_EQ(GameContract::UNKNOWN, model->getRenderingTypeId().type);
             EXPECT_EQ("", model->getObstructionMesh());
             EXPECT_EQ(eng::CullHint::Dynamic, model->getSceneHints().sceneHints.cullHint);
             EXPECT_TRUE(model->getSceneHints().sceneHints.collidable);
             EXPECT_EQ(eng::PickType::Pickable, model->getSceneHints().sceneHints.pickType);
             EXPECT_TRUE(model->getFxs().empty() && model->getAnimations().empty() && model->getMeshes().empty());
         }},
        {"cgo/model/navigable",
         [](const Handle<CGO>& cgo) {
             Handle<GameClient::NavigableModelCGO> model = eng::dynamicHandleCast<GameClient::NavigableModelCGO>(cgo);
             ASSERT_TRUE(model);
             EXPECT_EQ("", model->getNavMeshName());
             EXPECT_FALSE(model->getNavMesh());
         }},
        {"cgo/sceneobject",
         [](const Handle<CGO>& cgo) {
             Handle<SceneObjectCGO> object = eng::dynamicHandleCast<SceneObjectCGO>(cgo);
             ASSERT_TRUE(object);
             EXPECT_FALSE(object->isClickable);
             EXPECT_FALSE(object->showHealthBar);
             EXPECT_FLOAT_EQ(3.0f, object->interactionRadius);
             EXPECT_FLOAT_EQ(0.5f, object->interactionTimeout);
             EXPECT_FLOAT_EQ(0.0f, object->interactionIconOffset);
             EXPECT_FLOAT_EQ(1.5f, object->size);
             EXPECT_EQ(AttackerKind::None, object->destruction.canAttack);
             EXPECT_FLOAT_EQ(50.0f, object->destruction.health);
             EXPECT_EQ("", object->destruction.stateOnDestruction);
             // Five flags share one check: a failure says that at least one of them is set, not
             // which.
             EXPECT_FALSE(object->isTrain || object->highlight || object->invisible || object->highlightEdgeIcons ||
                          object->allowStateRepeat);
             // Unlike the other text defaults here, this one is not empty: an object that leaves
             // the key out still answers to this keyframe name.
             EXPECT_EQ("swapObstruction", object->swapObstructionKeyframe);
             EXPECT_TRUE(object->getAbilities().empty());
             EXPECT_FALSE(object->getRenderingType());
         }},
        {"cgo/character",
         [](const Handle<CGO>& cgo) {
             Handle<CharacterCGO> character = eng::dynamicHandleCast<CharacterCGO>(cgo);
             ASSERT_TRUE(character);
             EXPECT_EQ(100, character->health);
             EXPECT_FLOAT_EQ(5.0f, character->speed);
             // The same key has a different default per class: 0.5 for a character, 1.5 for a
             // scene object.
             EXPECT_FLOAT_EQ(0.5f, character->size);
             EXPECT_FLOAT_EQ(0.35f, character->collisionSize);
             // A being takes its bounds from its bones, where the plain model above starts with
             // the vertex mode.
             EXPECT_EQ(GameClient::BoundsUpdateBones, character->boundsUpdate);
             EXPECT_TRUE(character->allowKnockbackStyleDeath);
             EXPECT_EQ(10, character->energyConfig.energyCapacity);
             EXPECT_EQ(0, character->energyConfig.energyStart);
             EXPECT_EQ("rage", character->energyConfig.energyType);
             EXPECT_FLOAT_EQ(6.0f, character->dodgeDistance);
             EXPECT_FLOAT_EQ(0.5f, character->dodgeTime);
             EXPECT_FLOAT_EQ(1.0f, character->dodgeCooldown);
             EXPECT_FLOAT_EQ(90.0f, character->maxAimAngle);
             EXPECT_TRUE(character->collideWithMonsters);
             EXPECT_TRUE(character->useAltRenderingType);
             EXPECT_FALSE(character->isAltCharacter);
             EXPECT_TRUE(character->abilityTable.primaryAbility.abilities.empty());
             EXPECT_EQ("", character->characterSheet.primaryAbility.name);
             EXPECT_EQ("", character->altTextureName);
             // With no texture name there is nothing to load, so the handle stays null; this is
             // the pair to the check of the loaded texture in ACharactersTablesAndTexture.
             EXPECT_FALSE(character->altTexture);
             EXPECT_FALSE(character->getRenderingType());
         }},
        {"cgo/monster",
         [](const Handle<CGO>& cgo) {
             Handle<MonsterCGO> monster = eng::dynamicHandleCast<MonsterCGO>(cgo);
             ASSERT_TRUE(monster);
             EXPECT_TRUE(monster->isTargetable());
             EXPECT_TRUE(monster->allowKnockbackStyleDeath);
             EXPECT_FALSE(monster->getShowHealthBar());
             EXPECT_FALSE(monster->getShowSecondaryHealthBar());
             EXPECT_EQ("", monster->getName());
             EXPECT_EQ("", monster->getPortraitName());
             EXPECT_EQ(100, monster->health);
         }},
    };
    // Numbers the ids plain.1 to plain.5, so no case can get a definition that an earlier one
    // loaded.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string id = "plain." + std::to_string(++n);
        world.define(id, c.script, "");
        Handle<CGO> cgo = world.load<CGO>(id);
        // A failed load only yields a null handle, so the captured log is printed to show the
        // reason.
        ASSERT_TRUE(cgo) << ::testing::PrintToString(capture.messages());
        EXPECT_EQ(id, cgo->name);
        c.check(cgo);
    }
}

// Feeds one parameter text to a character and a monster, so the shared health key is checked
// through both classes while each flag is checked on the class that has it. A key that one class
// does not check must not stop it from loading.
TEST_F(EntityCGOTest, NumbersFlagsAndTextsReadOnlyFromTheirLiterals) {
    // The rows separate a value that converts from one that leaves the default. 12.7 is cut to 12,
    // not rounded to 13; a table in place of a number leaves health at 100; the quoted "45" still
    // reads as 45. Flags are stricter: "yes", TRUE and 1 all read as false, even though the
    // default of both flags is true, so a badly written flag turns the feature off instead of
    // leaving it alone.
    struct Case {
        const char* parameters;
        int32_t health;
        bool collideWithMonsters;
        bool targetable;
    } cases[] = {
        {"health = 12.7", 12, true, true},
        {"health = { 30 }", 100, true, true},
        {"health = \"45\", collideWithMonsters = \"yes\"", 45, false, true},
        {"collideWithMonsters = TRUE, targetable = false", 100, false, false},
        {"collideWithMonsters = true, targetable = 1", 100, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // One case number serves two ids, such as character.case.1 and monster.case.1; the prefix
        // keeps the two definitions apart.
        const std::string id = "case." + std::to_string(++n);
        world.define("character." + id, "cgo/character", c.parameters);
        world.define("monster." + id, "cgo/monster", c.parameters);
        Handle<CharacterCGO> character = world.load<CharacterCGO>("character." + id);
        Handle<MonsterCGO> monster = world.load<MonsterCGO>("monster." + id);
        ASSERT_TRUE(character && monster);
        EXPECT_EQ(c.health, character->health);
        EXPECT_EQ(c.health, monster->health);
        EXPECT_EQ(c.collideWithMonsters, character->collideWithMonsters);
        EXPECT_EQ(c.targetable, monster->isTargetable());
    }
}

// Goes through the nested tables of a scene object in three definitions: a full one, one with its
// actions written as a list, and one whose bad enumeration value must make the load fail.
TEST_F(EntityCGOTest, ASceneObjectReadsItsDestructionActionsAndLowerCaseAnimations) {
    // The text mixes bare keys, bracketed string keys and numbered keys on purpose, and holds two
    // animation names that differ only in case.
    world.define("scene.door", "cgo/sceneobject",
                 "highlight = true, destruction = { canAttack = \"Monsters\", health = 200, stateOnDestruction = "
                 "\"broken\" }, actionInfos = { open = { description = \"Open\" }, [\"shut\"] = { description = "
                 "\"Shut\" } }, animations = { Open = { baseMovementSpeed = 1 }, open = { baseMovementSpeed = 2 }, "
                 "Close = { } }, abilitiesInternal = { [1] = \"ability.a\", [2] = \"ability.b\" }");
    // The second way to write actions: a numbered list whose entries carry the name and the info
    // separately. The action must end up under its name, "use", not under the index 1.
    world.define("scene.pairs", "cgo/sceneobject",
                 "actionInfos = { [1] = { name = \"use\", info = { description = \"Use\" } } }");
    // A value outside the enumeration is not replaced by the default None; the whole object is
    // refused.
    world.define("scene.bad", "cgo/sceneobject", "destruction = { canAttack = \"Everyone\" }");

    Handle<SceneObjectCGO> door = world.load<SceneObjectCGO>("scene.door");
    ASSERT_TRUE(door);
    EXPECT_TRUE(door->highlight);
    EXPECT_EQ(AttackerKind::Monsters, door->destruction.canAttack);
    EXPECT_FLOAT_EQ(200.0f, door->destruction.health);
    EXPECT_EQ("broken", door->destruction.stateOnDestruction);
    // Counts two because open is a bare key and shut a bracketed string, and both forms must be
    // read.
    ASSERT_EQ(2u, door->actionInfos.size());
    EXPECT_EQ("Open", door->actionInfos.at("open").description);
    // Three names were written, but Open and open fold to the same lower-case key, which leaves
    // open and close.
    ASSERT_EQ(2u, door->animationsByLowerName.size());
    ASSERT_EQ(1u, door->animationsByLowerName.count("open"));
    // Open comes before open both in the text and in character order, so its speed of 1 is kept
    // and the later 2 is dropped under either order.
    EXPECT_FLOAT_EQ(1.0f, door->animationsByLowerName.at("open")->baseMovementSpeed) << "the first name stays";
    EXPECT_EQ(1u, door->animationsByLowerName.count("close"));
    EXPECT_EQ(3u, door->getAnimations().size()) << "the model's own map keeps the names as written";
    EXPECT_EQ("ability.a", door->getAbilityName(1));
    EXPECT_EQ("ability.b", door->getAbilityName(2));
    // Ability indices start at 1, as in the definition. With two abilities, 1 and 2 are valid, and
    // the neighbours on both sides, 0 and 3, throw instead of returning an empty name.
    EXPECT_THROW(door->getAbilityName(0), eng::IllegalArgumentException);
    EXPECT_THROW(door->getAbilityName(3), eng::IllegalArgumentException);

    Handle<SceneObjectCGO> pairs = world.load<SceneObjectCGO>("scene.pairs");
    ASSERT_TRUE(pairs);
    EXPECT_EQ("Use", pairs->actionInfos.at("use").description);

    EXPECT_FALSE(world.load<SceneObjectCGO>("scene.bad"));
    // The log has to name the offending value, since the caller gets no more than a null handle.
    EXPECT_TRUE(capture.contains("unknown enumeration value Everyone"));
}

// Loading an owner must also put its abilities into the manager's cache. A plain model stands in
// for the ability, because only its presence in the cache matters here, not its class.
TEST_F(EntityCGOTest, AnEntityLoadsItsAbilitiesWithIt) {
    world.define("ability.one", "cgo/model/model", "");
    // The empty second entry is an unused slot: it must be passed over and not make the monster's
    // load fail.
    world.define("monster.owner", "cgo/monster", "abilitiesInternal = { [1] = \"ability.one\", [2] = \"\" }");
    // Defining a text does not load it. This check makes the later one meaningful: the ability can
    // only have come into the cache through its owner.
    EXPECT_FALSE(world.manager->getCGO("ability.one"));
    ASSERT_TRUE(world.load<MonsterCGO>("monster.owner"));
    EXPECT_TRUE(world.manager->getCGO("ability.one"));
}

// Checks that nested tables are read field by field over the defaults, and that the texture named
// in a table is loaded along with the character.
TEST_F(EntityCGOTest, ACharactersTablesAndTexture) {
    // The second ability entry is an empty table, and energyConfig and characterSheet leave fields
    // out, to show what happens to the gaps.
    world.define("character.full", "cgo/character",
                 "abilityTable = { primaryAbility = { abilities = { [1] = { ability = \"a.one\" }, [2] = { }, "
                 "[3] = { ability = \"a.three\" } }, defaultAbility = \"a.one\", contingencyParAbility = \"a.par\" }, "
                 "dashAbility = { defaultAbility = \"a.dash\" } },"
                 "energyConfig = { energyCapacity = 4, energyRegenRate = 0.5 },"
                 "characterSheet = { name = \"Full\", primaryAbility = { iconName = \"icon.one\" } },"
                 "altTextureName = { baseName = \"character.knight.01\" }, maxAimAngle = 45");
    world.define("character.plaintexture", "cgo/character", "altTextureName = \"character.knight.01\"");

    Handle<CharacterCGO> full = world.load<CharacterCGO>("character.full");
    ASSERT_TRUE(full);
    // An entry without an ability keeps its place as an empty string. If it were dropped,
    // "a.three" would move from position 3 to position 2.
    EXPECT_EQ((std::vector<std::string>{"a.one", "", "a.three"}), full->abilityTable.primaryAbility.abilities);
    EXPECT_EQ("a.one", full->abilityTable.primaryAbility.defaultAbility);
    EXPECT_EQ("a.par", full->abilityTable.primaryAbility.contingencyParAbility);
    EXPECT_EQ("a.dash", full->abilityTable.dashAbility.defaultAbility);
    // A table that is not written at all leaves its slot empty and does not disturb its
    // neighbours.
    EXPECT_TRUE(full->abilityTable.secondaryAbility.abilities.empty());
    EXPECT_EQ(4, full->energyConfig.energyCapacity);
    EXPECT_FLOAT_EQ(0.5f, full->energyConfig.energyRegenRate);
    // The definition sets other fields of energyConfig but not this one, so the default survives:
    // giving the table does not reset what it leaves out.
    EXPECT_EQ("rage", full->energyConfig.energyType);
    EXPECT_EQ("Full", full->characterSheet.name);
    EXPECT_EQ("icon.one", full->characterSheet.primaryAbility.iconName);
    EXPECT_FLOAT_EQ(45.0f, full->maxAimAngle);
    EXPECT_EQ("character.knight.01", full->altTextureName);
    EXPECT_TRUE(full->altTexture);

    Handle<CharacterCGO> plain = world.load<CharacterCGO>("character.plaintexture");
    ASSERT_TRUE(plain);
    EXPECT_EQ("", plain->altTextureName) << "the name is a table's baseName";
    EXPECT_FALSE(plain->altTexture);
}

// Both definitions have the same text and name a rendering type that does not load; only the id
// differs. Both still load with a null rendering type, but the message is left out for
// character.survivor.male.
TEST_F(EntityCGOTest, ABeingWithoutItsRenderingTypeLoadsAndSaysSoUnlessItIsTheSurvivor) {
    world.define("character.survivor.male", "cgo/character", "renderingTypeName = \"nobody\"");
    world.define("character.other", "cgo/character", "renderingTypeName = \"nobody\"");
    Handle<CharacterCGO> survivor = world.load<CharacterCGO>("character.survivor.male");
    ASSERT_TRUE(survivor);
    EXPECT_FALSE(survivor->getRenderingType());
    // Has to run before the other character is loaded, because the capture keeps its messages and
    // would then contain the one from that load.
    EXPECT_FALSE(capture.contains("cannot load rendering type"));
    EXPECT_TRUE(world.load<CharacterCGO>("character.other"));
    EXPECT_TRUE(capture.contains("character.other: cannot load rendering type `nobody'"));
}

// Compares a character with the alternate type switched off against the sample knight. Both have a
// rendering type; only the flag decides whether createModel puts a body under the node.
TEST_F(EntityCGOTest, WithoutTheAlternateRenderingTypeACharacterIsAnEmptyNode) {
    world.define("character.hidden", "cgo/character", "renderingTypeName = \"knight\", useAltRenderingType = false");
    Handle<CharacterCGO> hidden = world.load<CharacterCGO>("character.hidden");
    ASSERT_TRUE(hidden);
    // Makes sure that the type did load, so the empty node below comes from the flag and not from
    // a missing type.
    ASSERT_TRUE(hidden->getRenderingType());
    Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(hidden->createModel());
    ASSERT_TRUE(node);
    // The result is a real node without children, not a null handle, so a caller can still attach
    // it.
    EXPECT_TRUE(node->getChildren().empty());
    Handle<CharacterCGO> knight = world.load<CharacterCGO>("character.knight.01");
    ASSERT_TRUE(knight);
    Handle<eng::Node> model = eng::dynamicHandleCast<eng::Node>(knight->createModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(1u, model->getChildren().size()) << "the knight's skinned body";
}

// Uses the sample wolf to check the state that a finished load leaves in its rendering type, and
// the movement speed looked up by animation name.
TEST_F(EntityCGOTest, ABeingsBoundsFollowItsBonesAndItsTypeIsPreparedOnce) {
    Handle<MonsterCGO> wolf = world.load<MonsterCGO>("monster.wolf");
    ASSERT_TRUE(wolf) << ::testing::PrintToString(capture.messages());
    // A reference to the handle inside the wolf, so it is valid only while the wolf is held.
    const Handle<GameClient::AnimatedRenderingType>& type = wolf->getAnimatedRenderingType();
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->isDiscardRequested()) << "prepared when the being finished loading";
    EXPECT_TRUE(type->discardVertexData);
    // The mesh takes its bound from the current pose, in line with the bone-based bounds mode of
    // beings.
    EXPECT_TRUE(GameClient::SpatialUtil::findSkinnedMesh(type->getModel().get())->boundFromPose);
    // Only "move" gives a speed, 7. The other two names answer 0 instead of throwing, so a caller
    // can ask with any of the three without checking first.
    EXPECT_FLOAT_EQ(7.0f, wolf->getBaseMovementSpeed("move"));
    EXPECT_FLOAT_EQ(0.0f, wolf->getBaseMovementSpeed("idle"));
    EXPECT_FLOAT_EQ(0.0f, wolf->getBaseMovementSpeed("sleep"));
}

// Every sample definition loads as its class; the secondary upgrade adds the knight's second level.
TEST_F(EntityCGOTest, TheSampleDefinitionsLoadAsTheirClasses) {
    // The ids are the file names of the content folder, so a new sample definition is covered
    // without a change here.
    std::vector<std::string> ids;
    DIR* folder = opendir(THQ_CGO_CONTENT_DIR);
    ASSERT_TRUE(folder);
    while (dirent* entry = readdir(folder)) {
        const std::string id = entry->d_name;
        // Skips ".", ".." and hidden files, and the upgrade configuration, which is read by
        // loadSecondaryUpgrades below and not loaded as a definition. The name was copied into a
        // string because the directory entry may be overwritten by the next readdir.
        if (id[0] != '.' && id != "config.secondaryUpgrade") ids.push_back(id);
    }
    closedir(folder);
    std::set<std::string> names;
    // Must run before the loads below: it registers the upgraded definitions and reports their
    // ids.
    world.scripting->loadSecondaryUpgrades(names);
    EXPECT_EQ(std::set<std::string>{"character.knight.02"}, names);
    // This id comes from the upgrade and not from the folder, so it is added by hand to pass
    // through the same checks.
    ids.push_back("character.knight.02");

    // Maps an id prefix to the class expected for it. The dot belongs to the prefix, so it matches
    // a whole first word. An id with none of these prefixes only has to load.
    const std::vector<std::pair<std::string, std::function<bool(const Handle<CGO>&)> > > classes = {
        {"character.", [](const Handle<CGO>& c) { return static_cast<bool>(eng::dynamicHandleCast<CharacterCGO>(c)); }},
        {"monster.", [](const Handle<CGO>& c) { return static_cast<bool>(eng::dynamicHandleCast<MonsterCGO>(c)); }},
        {"model.", [](const Handle<CGO>& c) { return static_cast<bool>(eng::dynamicHandleCast<ModelCGO>(c)); }},
        {"material.",
         [](const Handle<CGO>& c) { return static_cast<bool>(eng::dynamicHandleCast<GameClient::MaterialCGO>(c)); }},
    };
    // Loads through the base class first, so a failed load and a wrong class show up as two
    // different failures.
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        Handle<CGO> cgo = world.load<CGO>(id);
        ASSERT_TRUE(cgo) << ::testing::PrintToString(capture.messages());
        for (const auto& kind : classes)
            if (id.compare(0, kind.first.size(), kind.first) == 0) {
                EXPECT_TRUE(kind.second(cgo));
            }
    }
    // A being whose rendering type is missing still loads and only logs it, so the handle checks
    // above would not notice. Asked once after the loop, this covers all the samples.
    EXPECT_FALSE(capture.contains("cannot load rendering type"));

    Handle<CharacterCGO> knight = world.load<CharacterCGO>("character.knight.01");
    Handle<CharacterCGO> squire = world.load<CharacterCGO>("character.squire.01");
    Handle<CharacterCGO> second = world.load<CharacterCGO>("character.knight.02");
    Handle<MonsterCGO> wolf = world.load<MonsterCGO>("monster.wolf");
    EXPECT_EQ(120, knight->health);
    EXPECT_EQ(90, squire->health);
    // The second level changes what it names, health from 120 to 140 and the dodge distance to 7
    // instead of the class default 6, and takes the sheet from the first level.
    EXPECT_EQ(140, second->health);
    EXPECT_FLOAT_EQ(7.0f, second->dodgeDistance);
    EXPECT_EQ("Knight", second->characterSheet.name) << "the rest as the first level";
    EXPECT_EQ(std::vector<std::string>{"ability.knight.slash"}, knight->abilityTable.primaryAbility.abilities);
    EXPECT_EQ(std::vector<std::string>{"ability.knight.slash"}, squire->abilityTable.primaryAbility.abilities);
    EXPECT_EQ("Knight", knight->characterSheet.name);
    EXPECT_EQ("Slash", knight->characterSheet.primaryAbility.name);
    EXPECT_EQ("Wolf", wolf->getName());
    EXPECT_TRUE(wolf->getShowHealthBar());

    // The knight's figure: its clips with the ability's keyframes, and the head to aim at.
    const Handle<GameClient::AnimatedRenderingType>& figure = knight->getAnimatedRenderingType();
    ASSERT_TRUE(figure);
    for (const char* clip : {"idle", "move", "ability.primary", "ability.primary.idle", "hit", "block", "death"})
        EXPECT_TRUE(figure->findAnimation(clip)) << clip;
    // The keyframes are looked up in this one clip, the knight's primary attack.
    const Handle<eng::AnimationState> slash = figure->findAnimation("ability.primary");
    for (const char* keyframe : {"start", "hit01", "end"}) {
        // An output argument that the call needs; only the returned found-or-not is checked, not
        // the time itself.
        float time = -1.0f;
        EXPECT_TRUE(slash->findEventTime(keyframe, time)) << keyframe;
    }
    // The attachment points are walked as name and value pairs, so the name is searched for in a
    // loop.
    bool head = false;
    for (const GameClient::AttachmentPoint& point : figure->getAttachmentPoints()) head = head || point.first == "head";
    EXPECT_TRUE(head);
}

// The sample heroes, loaded as the start-up preload loads them, each bring their abilities into
// the definition cache: the hero menus read a hero's primary attack from there before any level
// was played.
TEST(SampleHeroes, EachBringsItsPrimaryAttackIntoTheDefinitionCache) {
    for (const char* id : {"character.knight.01", "character.knight.alt.01", "character.squire.01"}) {
        SCOPED_TRACE(id);
        // A new world for each hero. The knight and the squire share the slash ability, so in a
        // common world the first hero would fill the cache and the squire's check would pass
        // without proving anything.
        DefinitionWorld world;
        const Handle<CharacterCGO> hero = world.load<CharacterCGO>(id);
        ASSERT_TRUE(hero);
        // The ability is found by the name in the hero's own table, so the test follows the
        // content if a hero gets another attack.
        const std::string attack = hero->abilityTable.primaryAbility.defaultAbility;
        ASSERT_FALSE(attack.empty());
        // getCGO only looks into the cache and loads nothing, so a result here means that loading
        // the hero brought the ability along. The class is part of the question: a definition of
        // another kind would not do.
        const Handle<GameClient::AttackAbilityCGO> ability = world.manager->getCGO<GameClient::AttackAbilityCGO>(attack);
        ASSERT_TRUE(ability) << attack << " is not cached with the hero";
        EXPECT_GT(ability->performDuration, 0.0f);
    }
}

// What the level's HUD asks of the UI atlas for the sample heroes and monsters: the wolf's
// portrait on the target plate and each hero's primary ability button
// ("tablet.button.icon.<hero>.primary", the hero named as in "character.<hero>.01").
TEST_F(EntityCGOTest, TheSampleHeroesAbilityButtonsAndTheMonstersPortraitsAreSpritesOfTheAtlas) {
    // The sprite list lies next to the definitions folder, so its path is built from that folder.
    std::ifstream list(std::string(THQ_CGO_CONTENT_DIR) + "/../ui/sprites.txt");
    ASSERT_TRUE(list.good());
    std::set<std::string> sprites;
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::string name;
        // Only the first word of a line is the sprite's name. Blank lines fail the extraction and
        // lines starting with # are skipped, so neither enters the set.
        if (words >> name && name[0] != '#') sprites.insert(name);
    }
    for (const char* id : {"character.knight.01", "character.squire.01"}) {
        const Handle<CharacterCGO> hero = world.load<CharacterCGO>(id);
        ASSERT_TRUE(hero) << id;
        // Cuts the hero's name out of the id. "character." is 10 characters long; in
        // "character.knight.01" the next dot is at 16, so 16 - 10 = 6 characters from position 10
        // give "knight", and the sprite is tablet.button.icon.knight.primary.
        const std::string name = std::string(id).substr(10, std::string(id).find('.', 10) - 10);
        EXPECT_TRUE(sprites.count("tablet.button.icon." + name + ".primary")) << id;
    }
    const Handle<MonsterCGO> wolf = world.load<MonsterCGO>("monster.wolf");
    ASSERT_TRUE(wolf);
    // The wolf's portrait goes by its definition id. A monster that sets no portrait has an empty
    // name, so this is checked before the atlas is asked.
    EXPECT_EQ("monster.wolf", wolf->getPortraitName());
    EXPECT_TRUE(sprites.count(wolf->getPortraitName()));
}

} // namespace entitycgotest
