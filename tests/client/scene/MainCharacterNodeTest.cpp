// The local player's hero: its protection after entering, energy and "rageFull", the swaps it asks
// for and the ones the server announces, an alternate hero's death that swaps back; the queue that
// pairs predicted abilities with the server's answers by order; and its own movement: dashes,
// speed, the navigation grid, regeneration and the stop request.
#include "client/cgo/fx/support/FXStage.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/AbilityObject.h"
#include "client/PlayerControl.h"
#include "contract/AbilityTarget.h"
#include "contract/EntityEffectI.h"
#include "contract/HitResultI.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/WithdrawType.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/GridNode.h"
#include "cgo/PropCGO.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/controllers/MovementController.h"
#include "resource/ResourceLoaderBucket.h"
#include "ui/AbilityListModel.h"
#include "util/Configuration.h"

#include "support/AnimationAssets.h"
#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"

#include <eng/BoundingBox>
#include <eng/Buffer>
#include <eng/InputWrappers>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <GameContract/Level.h>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace maincharacternodetest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

// Definitions are written as Lua text and run through the parser and the factory registry, so a
// test states a script name and its parameters instead of setting fields. The one name serves as
// the parser's source name and as the definition's name.
template <class T>
Handle<T> definition(const std::string& name, const std::string& text) {
    // The buffer below takes a begin and an end pointer, so exactly the characters of the text are
    // passed, without the string's terminating null.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    LuaStatePtr state =
        LuaParser(nullptr, name, eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size()))).createState();
    return AbstractCGOFactoryRegistry::instance().create<T>(name, *state, nullptr, name);
}

// Records what the hero asks of the player control.
class RecordingPlayerControl : public PlayerControl {
public:
    // The entry is added before the base class runs, while the two overrides below add theirs
    // after it. A reset made inside characterDied or characterSwapped therefore lands ahead of
    // "died" or "swapped", and the tests can look at the last entry alone.
    void resetAbilityState(bool alsoCharacter) override {
        heard.push_back(alsoCharacter ? "reset:character" : "reset");
        PlayerControl::resetAbilityState(alsoCharacter);
    }
    // After the resets they make.
    void characterDied() override {
        PlayerControl::characterDied();
        heard.push_back("died");
    }
    void characterSwapped() override {
        PlayerControl::characterSwapped();
        heard.push_back("swapped");
    }
    std::vector<std::string> heard;
};

// The hero, with the keyframes it fires on itself recorded.
class Hero : public MainCharacterNode {
public:
    using MainCharacterNode::MainCharacterNode;
    using MainCharacterNode::fireKeyframe;
    // Records and then forwards, so the node still reacts to the keyframe. Without the forwarding
    // a test would see the name but lose the effect.
    void fireKeyframe(const std::string& name) override {
        fired.push_back(name);
        MainCharacterNode::fireKeyframe(name);
    }
    void setSwapOption(bool value) { swapOption = value; }
    // The comparison adds 1 for each equal name, so repeated firings are counted, not just
    // noticed.
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& f : fired) n += f == name;
        return n;
    }
    std::vector<std::string> fired;
};

// A swap FX definition whose controllers record themselves under the FX's key.
class SwapFXCGO : public FXCGO {
public:
    // The log is shared with the fixture's kit, so the keys of several definitions end up in one
    // sequence, in the order their FX are built.
    SwapFXCGO(const testsupport::EventLogPtr& log, const std::string& key) : log(log), key(key) {}

protected:
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType&, const Handle<FXContext>&) override {
        // Logged when the controller is built, not when it plays, so an entry means that the hero
        // chose this FX.
        log->add(key);
        // The controller gets a throwaway log of its own. If it wrote to the shared one, its later
        // life would add entries and a check for exactly one key would fail.
        return new testsupport::RecordingFXController(levelScene, key, WithdrawType::createTime(1.0f),
                                                      testsupport::EventLogPtr(new testsupport::EventLog));
    }

private:
    testsupport::EventLogPtr log;
    std::string key;
};

// Hears the health and energy as the HUD would.
class StatProbe : public StatListener {
public:
    // Values are cut to whole numbers, so a health of 48.5 is heard as 48. A value must change by
    // enough to show in the text, but the number of entries still tells how often the listener was
    // called.
    void statsChanged(float maximum, float value, float capacity, float energy) override {
        heard.push_back("all " + std::to_string(int(maximum)) + " " + std::to_string(int(value)) + " " +
                        std::to_string(int(capacity)) + " " + std::to_string(int(energy)));
    }
    // In the expectations of the tests, kind 3 comes with a change of energy and kind 1 with a
    // change of a swapped-out hero's health.
    void statChanged(int32_t kind, float value) override {
        heard.push_back(std::to_string(kind) + " " + std::to_string(int(value)));
    }
    std::vector<std::string> heard;
};

// A hero's definition drawn with the given rendering type (none by default).
class HeroDefinition : public CharacterCGO {
public:
    explicit HeroDefinition(const Handle<AnimatedRenderingType>& type) { renderingType = type; }
};

// Many expectations are computed from these numbers. The dodge of 6 units in 0.5 s makes a dash
// speed of 12, and the energy gain is time / 0.5 x 1, so 2 each second. Health regeneration is
// zero so that health changes only where a test changes it. Changing a value here means
// recomputing those tests.
Handle<CharacterCGO> knightDefinition(const std::string& name = "character.knight.01",
                                      const Handle<AnimatedRenderingType>& type = Handle<AnimatedRenderingType>()) {
    Handle<CharacterCGO> knight(new HeroDefinition(type));
    knight->name = name;
    knight->speed = 6.0f;
    knight->energyConfig.energyCapacity = 10;
    knight->energyConfig.energyStart = 4;
    knight->energyConfig.energyRegenRate = 0.5f;
    knight->energyConfig.energyRegenAmount = 1;
    knight->energyConfig.energyRegenDelay = 2.0f;
    knight->healthRegenRate = 0.0f;
    knight->dodgeDistance = 6.0f;
    knight->dodgeTime = 0.5f;
    return knight;
}

class MainCharacterTest : public ::testing::Test {
protected:
    // The recording control goes into the level before a hero exists, so what a hero asks from its
    // creation on is heard. The party holds the knight and the squire: for a hero that is the
    // knight, the squire is the partner a swap goes to.
    MainCharacterTest() : control(new RecordingPlayerControl) {
        kit.level->playerControl = control;
        control->abilityListModel = new AbilityListModel;
        kit.level->partyCharacterIds = {"character.knight.01", "character.squire.01"};
    }

    // The player's hero "hero" in the scene, at full health of 100, protected as the game makes it.
    Handle<Hero> makeHero(const Handle<CharacterCGO>& character = knightDefinition(),
                          const Handle<AnimationControllerBuilder>& animations = Handle<AnimationControllerBuilder>(),
                          const Handle<eng::Spatial>& model = Handle<eng::Spatial>(new eng::Node("hero"))) {
        // Each reason for refusing a swap gets an FX that logs its own key, so the log tells which
        // check refused. The default arguments are evaluated at each call, so two heroes made
        // without arguments share neither definition nor model.
        for (const char* key : {"SwapFailDying", "SwapFailDead", "SwapFailTransientState", "SwapFailOtherDead",
                                "SwapFailTooSoon"})
            character->swapFXs.insert(std::make_pair(std::string(key), FXCGOPtr(new SwapFXCGO(kit.events, key))));
        Handle<Hero> hero(new Hero(kit.scene, model, "Hero", "Hero", character, animations));
        // Set directly, because the definitions built here state no health. Most expected values
        // count from this 100.
        hero->maxHealth = hero->health = 100.0f;
        kit.scene->addCharacter(hero);
        // The newest hero becomes the main character, also when a test makes a second one while
        // the first is still in the scene.
        kit.scene->setMainCharacter(hero);
        return hero;
    }

    testsupport::SceneKit kit;
    Handle<RecordingPlayerControl> control;
};

// --- protection, energy and health ---

TEST_F(MainCharacterTest, AHitInTheFirstTwoAndAHalfSecondsChangesNoHealth) {
    const Handle<Hero> hero = makeHero();
    // The protection is running as soon as the hero is made, which is why many tests below set it
    // to zero before they do damage.
    EXPECT_FLOAT_EQ(2.5f, hero->respawnProtection);
    EXPECT_FALSE(hero->changeHealth(-30.0f, false));
    EXPECT_FALSE(hero->collidesWithMonsters()) << "monsters do not block a protected hero";
    hero->updateTime(2.4f);
    EXPECT_FALSE(hero->changeHealth(-30.0f, false));
    EXPECT_FLOAT_EQ(100.0f, hero->getHealth());
    // 2.4 s and 0.2 s together pass the 2.5 s. The timer must stop at exactly zero and not run on
    // to -0.1.
    hero->updateTime(0.2f);
    EXPECT_FLOAT_EQ(0.0f, hero->respawnProtection);
    EXPECT_TRUE(hero->changeHealth(-30.0f, false));
    EXPECT_FLOAT_EQ(70.0f, hero->getHealth());

    // A resurrection (or a swap back from a dead hero) protects anew and fills the energy.
    hero->startRespawnProtection();
    EXPECT_FALSE(hero->changeHealth(-30.0f, false));
    EXPECT_TRUE(hero->changeHealth(10.0f, false)) << "healing still lands";
    // The energy began at 4, so a value of 10, the capacity, can only come from the restarted
    // protection.
    EXPECT_FLOAT_EQ(10.0f, hero->getEnergy());

    // Immortal: no damage; a swap request out: no change at all.
    hero->respawnProtection = 0.0f;
    // The protection was ended just above, so that immortality is the only reason left for
    // refusing the damage.
    hero->immortal = true;
    EXPECT_FALSE(hero->changeHealth(-5.0f, false));
    hero->immortal = false;
    // State 3 is the one a sent swap request leaves behind. Here even a gain is refused, unlike
    // under protection, where healing lands.
    hero->swapState = 3;
    EXPECT_FALSE(hero->changeHealth(5.0f, false));
}

TEST_F(MainCharacterTest, AResurrectedHeroIsProtectedAtOnce) {
    const Handle<Hero> hero = makeHero();
    hero->respawnProtection = 0.0f;
    hero->alive = false;
    hero->updateTime(0.1f);
    // The argument is a fraction of the maximum: 0.5 of 100 gives the 50 expected at the end. The
    // hit of 10 in between must leave it untouched.
    hero->setResurrectHealth(0.5f);
    hero->startResurrection();
    ASSERT_TRUE(hero->isAlive());
    EXPECT_FLOAT_EQ(2.5f, hero->respawnProtection);
    EXPECT_FALSE(hero->changeHealth(-10.0f, false));
    EXPECT_FLOAT_EQ(50.0f, hero->getHealth());
}

TEST_F(MainCharacterTest, EachArrivalAtFullEnergyFiresRageFullOnce) {
    const Handle<Hero> hero = makeHero();
    const Handle<StatProbe> probe(new StatProbe);
    hero->addHealthListener(probe);
    EXPECT_FLOAT_EQ(4.0f, hero->getEnergy()) << "the definition's start";
    // Adding the listener already reports the current values, so the record is emptied to hold
    // only the changes made below.
    probe->heard.clear();

    hero->setEnergy(25.0f);
    // The first call was clamped from 25 to 10, so this one changes nothing. It must neither fire
    // the keyframe nor reach the listener, which is why four calls leave only three entries in the
    // record.
    hero->setEnergy(10.0f);
    EXPECT_FLOAT_EQ(10.0f, hero->getEnergy()) << "clamped to the capacity";
    EXPECT_EQ(1, hero->count("rageFull"));
    hero->setEnergy(3.0f);
    hero->setEnergy(10.0f);
    EXPECT_EQ(2, hero->count("rageFull")) << "leaving and reaching the capacity again fires again";
    EXPECT_EQ((std::vector<std::string>{"3 10", "3 3", "3 10"}), probe->heard);

    // With fury a lower value is ignored and a higher one taken.
    hero->setEnergy(6.0f);
    // Fury makes the energy a one-way value. From 6, a request for 2 is dropped and one for 8 is
    // taken.
    hero->fury = true;
    hero->setEnergy(2.0f);
    EXPECT_FLOAT_EQ(6.0f, hero->getEnergy());
    hero->setEnergy(8.0f);
    EXPECT_FLOAT_EQ(8.0f, hero->getEnergy());
    hero->fury = false;
    // Fury is off again, so the value may fall, and the lower clamp turns -4 into 0.
    hero->setEnergy(-4.0f);
    EXPECT_FLOAT_EQ(0.0f, hero->getEnergy());
}

TEST_F(MainCharacterTest, PowerUpsGreyWhileTheHeroHasNoUseForThem) {
    const Handle<Hero> hero = makeHero();
    std::vector<Handle<PropNode> > props;
    // One power-up of each sort: one restoring health, one restoring energy, and one that is no
    // loot and so must never turn grey whatever the hero's state.
    for (int32_t loot : {PropCGO::LootHealth, PropCGO::LootRage, PropCGO::NotLootable}) {
        Handle<PropCGO> definition(new PropCGO);
        definition->lootType = loot;
        const std::string id = "prop." + std::to_string(loot);
        props.push_back(new PropNode(kit.scene, Handle<eng::Spatial>(new eng::Node(id)), id, id, definition));
        kit.scene->addProp(props.back());
    }
    hero->updatePowerUpGrayscale();
    EXPECT_TRUE(props[0]->isGrayscale()) << "health at full";
    EXPECT_FALSE(props[1]->isGrayscale()) << "energy short of its capacity";
    EXPECT_FALSE(props[2]->isGrayscale());

    // A change of energy regreys the power-ups a quarter second later.
    hero->setEnergy(10.0f);
    // After 0.2 s the quarter second has not run out, and the 0.1 s that follows brings it to 0.3
    // s. The prop must keep its old look until then.
    hero->updateTime(0.2f);
    EXPECT_FALSE(props[1]->isGrayscale());
    hero->updateTime(0.1f);
    EXPECT_TRUE(props[1]->isGrayscale());
    // A change of health regreys them at once.
    hero->respawnProtection = 0.0f;
    // The protection has to be zero, or the hit would be refused and the health would stay full.
    // No time is run afterwards, which shows that this path does not use the delay.
    hero->changeHealth(-5.0f, false);
    EXPECT_FALSE(props[0]->isGrayscale());
}

TEST_F(MainCharacterTest, HealthDuringAPendingResurrectionIsWhatTheHeroWillComeBackWith) {
    const Handle<Hero> hero = makeHero();
    // The health itself is zero, so the 50 read below is the fraction 0.5 of the maximum 100 and
    // not a stored value.
    hero->health = 0.0f;
    hero->setResurrectHealth(0.5f);
    EXPECT_TRUE(hero->isResurrectionPending());
    EXPECT_FLOAT_EQ(50.0f, hero->getHealth());
}

// --- swaps ---

TEST_F(MainCharacterTest, TrySwapChecksItsReasonsInOrder) {
    // Each row prepares a fresh hero so that one check refuses, and names the FX expected from it.
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*prepare)(Hero&);
        bool partnerAlive;
        const char* fx;
    };
    // The rows follow the order of the checks. The first sets a cooldown as well and still expects
    // the dying FX, so the check for dying has to come before the one for the cooldown.
    const Case cases[] = {
        {"dying, even in cooldown", [](Hero& h) { h.markedDeadDelay = 3.0f; h.swapCooldown = 1.0f; }, true,
         "SwapFailDying"},
        {"dead among others", [](Hero& h) { h.alive = false; }, true, "SwapFailDead"},
        {"a swap option", [](Hero& h) { h.setSwapOption(true); }, true, "SwapFailTransientState"},
        {"the other hero dead", [](Hero&) {}, false, "SwapFailOtherDead"},
        {"too soon", [](Hero& h) { h.swapCooldown = 0.5f; }, true, "SwapFailTooSoon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.events->clear();
        const Handle<Hero> hero = makeHero();
        // A new hero's partner does not count as alive until this is called. The row with the
        // other hero dead relies on that and prepares nothing.
        if (c.partnerAlive) hero->setAlternateAlive();
        c.prepare(*hero);
        EXPECT_FALSE(hero->trySwap());
        // The log must hold this key and nothing else, so a refusal stops at its first reason and
        // plays one FX.
        EXPECT_EQ(c.fx, kit.events->joined());
        EXPECT_TRUE(kit.facade->swaps.empty());
        EXPECT_EQ(0, hero->swapState);
        // The hero is taken down and out of the scene, so the next row does not start with a
        // leftover hero of the same name among the characters.
        hero->destroy();
        kit.scene->removeCharacter(hero);
    }
}

TEST_F(MainCharacterTest, ASwapGoesToThePartnerWithTheExpectedHealthAndStartsTheCooldown) {
    const Handle<Hero> hero = makeHero();
    hero->setAlternateAlive();
    hero->alternateHealth = 70.0f;
    hero->setPosition(glm::vec3(2.0f, 0.0f, 3.0f));
    // Brings the world transform up to date with the position just set, so the request carries the
    // new place and not the one before it.
    hero->getNode()->updateGeometricState(0.0f, true);
    hero->health = 55.9f;
    EXPECT_TRUE(hero->trySwap());
    ASSERT_EQ(1u, kit.facade->swaps.size());
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 3.0f), kit.facade->swaps[0].position);
    EXPECT_EQ(55, kit.facade->swaps[0].health) << "truncated";
    EXPECT_EQ(70, kit.facade->swaps[0].expectedHealth) << "the alternate hero's health of the update";
    // The target is the other entry of the party list, and the hero's own name is kept as the
    // previous one. An alternate hero's death later uses that name to find its way back.
    EXPECT_EQ("character.squire.01", hero->swapTargetId);
    EXPECT_EQ("character.knight.01", hero->previousCharacterId);
    // In these tests swapState is 0 with no swap going on, 1 after beginSwap, 2 after the server
    // announces a swap and 3 once a request has been sent.
    EXPECT_EQ(3, hero->swapState);
    EXPECT_FLOAT_EQ(2.0f, hero->swapCooldown);
    // The largest float stands for a hold without an end. The hold is checked beside the blocked
    // ability start, as both come with a request that is out.
    EXPECT_EQ(std::numeric_limits<float>::max(), control->swapHoldValue);
    EXPECT_TRUE(hero->isAbilityStartBlocked());
    // A second request while one is out sends nothing.
    EXPECT_EQ(3, hero->sendSwapRequest("character.squire.01", true));
    EXPECT_EQ(1u, kit.facade->swaps.size());

    // The swap lands: the hero may swap again once the cooldown ran out.
    hero->swapInScene();
    // Landing clears the state but not the cooldown. No time has been run since the request, so
    // the full 2 s remain.
    EXPECT_EQ(0, hero->swapState);
    EXPECT_EQ("swapped", control->heard.back());
    // The refusal comes from the cooldown alone. Had the state stayed at 3, the FX would name a
    // transient state instead.
    EXPECT_FALSE(hero->trySwap());
    EXPECT_EQ("SwapFailTooSoon", kit.events->joined());
}

TEST_F(MainCharacterTest, ADeadHeroAloneInTheLevelCanStillSwap) {
    // The kit brings a main character of its own. Without this removal the scene would hold two
    // characters, and the swap would be refused as in the row "dead among others".
    kit.scene->removeCharacter(kit.mainCharacter);
    const Handle<Hero> hero = makeHero();
    hero->setAlternateAlive();
    hero->alive = false;
    ASSERT_EQ(1u, kit.scene->getCharacters().size());
    EXPECT_TRUE(hero->trySwap());
    EXPECT_EQ(1u, kit.facade->swaps.size());
}

TEST_F(MainCharacterTest, BeginSwapIsRefusedForAnAlternateHeroAndWhileASwapRuns) {
    // The alternate hero is refused because of its definition's flag, although no swap is running.
    // The knight below has no such flag and is refused only on the second call.
    Handle<CharacterCGO> alternate = knightDefinition("character.sasquatch.01");
    alternate->isAltCharacter = true;
    const Handle<Hero> hero = makeHero(alternate);
    EXPECT_FALSE(hero->beginSwap());
    EXPECT_EQ("SwapFailTransientState", kit.events->joined());

    const Handle<Hero> knight = makeHero();
    // Both heroes' definitions log to the same kit, so the first refusal is cleared before the
    // knight's is looked for.
    kit.events->clear();
    EXPECT_TRUE(knight->beginSwap());
    EXPECT_EQ(1, knight->swapState);
    EXPECT_FALSE(knight->beginSwap());
    EXPECT_EQ("SwapFailTransientState", kit.events->joined());
}

// --- the ability queue ---

class AbilityQueueTest : public MainCharacterTest {
protected:
    // The attack clip lasts one second and carries the keyframe "hit01" at 0.5 s. The abilities
    // below use that clip with a perform duration of 1 s, so the timings of the tests follow from
    // these two numbers.
    AbilityQueueTest()
        : type(testsupport::animatedType(
              "hero", {ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"attack", 1.0f, "Once", {{"hit01", 0.5f}}}})) {
        // The hero, its animation builder and the rendering type must work on the same model
        // instance, so the model is made here and handed to all of them. Its name "hero" is also
        // the one hitOnHero aims at.
        Handle<eng::Spatial> model = type->createNodeInstance(true);
        model->setName("hero");
        const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
            kit.scene->getAnimationEventManager(), model, type, AnimationControllerBuilder::SpecificationMap()));
        hero = makeHero(knightDefinition(), animations, model);
        // Ended at once, so that protection plays no part in the ability tests.
        hero->respawnProtection = 0.0f;
        slash = ability("ability.knight.slash");
        kick = ability("ability.knight.kick");
        channel = ability("ability.knight.channel", ", ongoing = true");
        shout = ability("ability.knight.shout", ", immediate = true");
        // The order is what the server sees as the index, counted from one: slash 1, kick 2,
        // channel 3, shout 4. Tests below expect those numbers.
        hero->setAbilities({slash, kick, channel, shout});
    }

    // The extra text is placed inside the parameters table right after the last value, so it must
    // start with its own comma, as in ", ongoing = true".
    Handle<AttackAbilityCGO> ability(const std::string& name, const std::string& more = "") {
        return definition<AttackAbilityCGO>(
            name, "{ script = \"cgo/ability/attack\", parameters = { performAnimation = { name = \"attack\" }, "
                  "emissionKeyframes = { [1] = { name = \"hit01\" } }, performDuration = 1.0" + more + " } }");
    }
    // A predicted use, as the player control would start it. With updating set, the current
    // controller is replaced but nothing more is queued for an answer.
    void perform(const Handle<AttackAbilityCGO>& definition, bool updating = false) {
        // The variant the player control would choose.
        const Handle<AnimationVariant> variant = hero->getAnimationController()->findAnimation("attack", false);
        hero->performAbility(definition, variant, Handle<AbilityTarget>(new AbilityTarget),
                             glm::vec3(0.0f, 0.0f, 1.0f), updating);
    }
    // Stands for the server's answer to a use. The definition given need not be the one at the
    // head of the queue, which the pairing test makes use of.
    void answer(const Handle<AttackAbilityCGO>& definition, const ActionResultIList& results = ActionResultIList()) {
        hero->actionPerformed(definition, Handle<AbilityTarget>(), std::string(), glm::vec3(0.0f), Handle<EntityNode>(),
                              results, false);
    }
    // A hit on the hero itself that waits for its confirmation.
    ActionResultIPtr hitOnHero(const std::string& resultId) {
        // The hit is addressed to the hero itself and asks for a confirmation. Its result id is
        // the key under which the scene keeps it and the value sent back in the confirmation.
        Handle<HitResultI> hit(new HitResultI);
        hit->id = "hero";
        hit->resultId = resultId;
        hit->needHitConfirm = true;
        return hit;
    }

    // Members are built in the order they are declared. The reader scope stands before the
    // rendering type so that it is already in force when the type is created, and it is destroyed
    // only after the type.
    testsupport::AssetReaderScope reader;
    Handle<AnimatedRenderingType> type;
    Handle<Hero> hero;
    Handle<AttackAbilityCGO> slash, kick, channel, shout;
};

TEST_F(AbilityQueueTest, AnswersPairWithPredictionsInOrderWhateverTheyName) {
    // Two ordinary uses and an immediate one are predicted. The waiting list then holds slash and
    // kick, and the shout sits in a list of its own, so its answer cannot shift the order of the
    // other two.
    perform(slash);
    const Handle<AbilityController> first = hero->currentAbilityController;
    perform(shout);
    perform(kick);
    const Handle<AbilityController> second = hero->currentAbilityController;
    ASSERT_TRUE(first && second && first != second);
    // Ending the first controller does not take it out of the waiting list. It still needs its
    // answer, or each later answer would be paired one place off.
    EXPECT_TRUE(first->isEnded()) << "a new use ends the current one";
    EXPECT_EQ(2u, hero->waitingAbilities.size());
    EXPECT_EQ(1u, hero->immediateAbilities.size()) << "the immediate one waits apart";

    // The answers come with the names swapped on purpose. The first one takes the slash's
    // controller and the second the kick's, so the active list keeps the order of prediction.
    answer(kick);
    answer(slash);
    EXPECT_EQ((std::list<Handle<AbilityController> >{first, second}), hero->activeAbilities);
    EXPECT_TRUE(hero->waitingAbilities.empty());
    EXPECT_EQ(1u, hero->immediateAbilities.size());
    // Only the answer for an immediate ability takes from the immediate list, which the two
    // ordinary answers left alone.
    answer(shout);
    EXPECT_TRUE(hero->immediateAbilities.empty());
    EXPECT_EQ(3u, hero->activeAbilities.size());

    // An answer with nothing waiting still shows its results, without a controller.
    testsupport::ScopedLogLevel errors("com.corvane.client.scene.node", eng::LEVEL_ERROR);
    testsupport::CaptureAppender capture;
    answer(slash);
    EXPECT_EQ(1u, capture.count("actionPerformed: performed with no controller"));
}

TEST_F(AbilityQueueTest, OnlyImmediateAbilitiesWaitingIsNoActiveAbility) {
    // The immediate use waits for an answer like any other, yet it must not count as activity, or
    // it would hold back whatever waits for the hero to be free.
    perform(shout);
    EXPECT_FALSE(hero->hasActiveAbility());
    EXPECT_FALSE(hero->currentAbilityController) << "an immediate ability never becomes the current one";
    perform(slash);
    EXPECT_TRUE(hero->hasActiveAbility());
}

TEST_F(AbilityQueueTest, AnOngoingAnswerStaysFirstUntilTheServerEndsIt) {
    perform(channel);
    const Handle<AbilityController> controller = hero->currentAbilityController;
    answer(channel);
    // An ordinary answer would have moved the controller to the active list. An ongoing one leaves
    // it at the front, since the server will still send updates and an end for it.
    ASSERT_EQ(1u, hero->waitingAbilities.size());
    EXPECT_EQ(controller, hero->waitingAbilities.front());
    // An update of the running use starts a fresh controller without queueing it.
    perform(channel, true);
    // The player's current controller and the queued one are now two different objects. The update
    // from the server below must still find the older one at the front.
    EXPECT_NE(controller, hero->currentAbilityController);
    EXPECT_EQ(1u, hero->waitingAbilities.size());
    hero->updateAbility(channel, Handle<AbilityTarget>(), ActionResultIList());
    EXPECT_EQ(controller, hero->waitingAbilities.front());

    // The server's end takes the front controller out of the queue, ends it and makes it active.
    // Only now can the next waiting ability come to the front.
    hero->endOngoingAbility();
    EXPECT_TRUE(hero->waitingAbilities.empty());
    EXPECT_EQ((std::list<Handle<AbilityController> >{controller}), hero->activeAbilities);
    EXPECT_TRUE(controller->isEnded());

    // With nothing waiting the server's end is only warned about.
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The queue is empty, so there is nothing to move. The active list must keep its single entry.
    hero->endOngoingAbility();
    EXPECT_EQ(1u, capture.count("endOngoingAbility with no ability waiting"));
    EXPECT_EQ(1u, hero->activeAbilities.size());

    // Ending the current ongoing use locally tells the server its index.
    hero->endAbility();
    // The channel is the third ability set by the fixture, so its index is 3. The controller ended
    // here is the one the update started, which the server's end did not touch.
    EXPECT_EQ((std::vector<int32_t>{3}), kit.facade->endedAbilities);
    EXPECT_FALSE(hero->currentAbilityController);
}

TEST_F(AbilityQueueTest, ASelfHitIsAnsweredAtItsKeyframe) {
    perform(slash);
    answer(slash, {hitOnHero("r1")});
    // The hit is kept in two places until it is answered: with the hero, which waits for the
    // keyframe, and in the scene under its result id.
    EXPECT_EQ(1u, hero->selfHitConfirms.size());
    EXPECT_EQ(1u, kit.scene->hitConfirms.count("r1"));
    EXPECT_TRUE(kit.facade->confirmations.empty());
    // The keyframe at 0.5 s reaches the scene in the frame after the animation passed it.
    kit.step(0.3f, 2);
    EXPECT_TRUE(kit.facade->confirmations.empty());
    kit.step(0.3f);
    ASSERT_EQ(1u, kit.facade->confirmations.size());
    EXPECT_EQ("r1", kit.facade->confirmations[0].resultId);
    EXPECT_TRUE(kit.facade->confirmations[0].hit);
    EXPECT_TRUE(hero->selfHitConfirms.empty());
    // Another 1.2 s takes the ability past its duration of 1 s and into retirement. Retirement
    // answers hits that are still open, so a hit already answered must be gone by then.
    kit.step(0.3f, 4);
    EXPECT_EQ(1u, kit.facade->confirmations.size()) << "answered once";
}

TEST_F(AbilityQueueTest, ASelfHitWhoseKeyframeHasPassedIsAnsweredWhenTheAbilityRetires) {
    perform(slash);
    // After 0.9 s the keyframe at 0.5 s has come and gone, so no later keyframe of this use can
    // trigger the answer.
    kit.step(0.3f, 3);
    answer(slash, {hitOnHero("r2")});
    EXPECT_TRUE(kit.facade->confirmations.empty());
    // These steps bring the total to 2.1 s, well past the ability's duration. Retiring the ability
    // is the last chance to answer, and without it the server would never hear about the hit.
    kit.step(0.3f, 4);
    ASSERT_EQ(1u, kit.facade->confirmations.size());
    EXPECT_EQ("r2", kit.facade->confirmations[0].resultId);
    EXPECT_TRUE(hero->activeAbilities.empty());
    EXPECT_FALSE(hero->currentAbilityController);
}

TEST_F(AbilityQueueTest, ASwapTheServerAnnouncesWaitsUntilNoAbilityWaits) {
    perform(slash);
    hero->swapPending("character.squire.01");
    // The announcement alone sends nothing. It blocks new abilities, so the ones in progress can
    // only run out and the request is sure to get its turn.
    EXPECT_EQ(2, hero->swapState);
    EXPECT_TRUE(hero->isAbilityStartBlocked());
    kit.step(0.1f);
    EXPECT_TRUE(kit.facade->swaps.empty()) << "the ability still waits for its answer";
    answer(slash);
    kit.step(0.1f);
    EXPECT_TRUE(kit.facade->swaps.empty()) << "the answered ability still plays";
    // Two seconds are more than the ability's duration of 1 s, so it retires in between and the
    // request goes out in a later step.
    kit.step(0.5f, 4);
    ASSERT_EQ(1u, kit.facade->swaps.size());
    // A swap the server announced carries -1 in place of an expected health, while a swap the
    // player asks for sends the partner's known health.
    EXPECT_EQ(-1, kit.facade->swaps[0].expectedHealth);
    EXPECT_EQ(3, hero->swapState);
    kit.step(0.5f, 2);
    EXPECT_EQ(1u, kit.facade->swaps.size()) << "sent once";
}

TEST_F(AbilityQueueTest, AnIncapacitationOrKnockbackEndsTheAbilityAndResetsThePlayersAbilityState) {
    perform(slash);
    hero->addIncapacitation(Handle<FXController>(), false);
    EXPECT_FALSE(hero->currentAbilityController);
    // The suffix means that the reset was asked for with alsoCharacter set, so it covers more than
    // the control's own state.
    EXPECT_EQ("reset:character", control->heard.back());
}

TEST_F(AbilityQueueTest, AbilityIndicesCountFromOne) {
    EXPECT_EQ(1, hero->findAbilityIndex(slash));
    EXPECT_EQ(4, hero->findAbilityIndex(shout));
    // As the count starts at one, 0 is free to mean that the hero does not have this ability.
    EXPECT_EQ(0, hero->findAbilityIndex(ability("ability.other")));
}

// --- the alternate hero's death ---

TEST_F(AbilityQueueTest, AnAlternateHerosDeathSwapsBackToThePreviousHero) {
    Handle<CharacterCGO> alternate = knightDefinition("character.sasquatch.01");
    alternate->isAltCharacter = true;
    // The beast needs a model of its own, because the fixture's hero is still in the scene with
    // the first one.
    Handle<eng::Spatial> model = type->createNodeInstance(true);
    model->setName("beast");
    const Handle<AnimationControllerBuilder> animations(new AnimationControllerBuilder(
        kit.scene->getAnimationEventManager(), model, type, AnimationControllerBuilder::SpecificationMap()));
    const Handle<Hero> beast = makeHero(alternate, animations, model);
    // A real swap would have left this name behind. It is set by hand here, since the beast never
    // came in through one.
    beast->previousCharacterId = "character.knight.01";
    const Handle<FXController> death = beast->createDeathController(Handle<Animation>(), Handle<FXContext>(), 0.0f);
    ASSERT_TRUE(death);
    // Creating the controller already marks the hero as dead and starts the 10 s delay. The player
    // control hears of the death only when the controller is deployed.
    EXPECT_FALSE(beast->isAlive());
    EXPECT_FLOAT_EQ(10.0f, beast->markedDeadDelay);
    death->deploy();
    EXPECT_EQ("died", control->heard.back());
    kit.step(0.1f, 3);
    ASSERT_EQ(1u, kit.facade->swaps.size());
    EXPECT_EQ("character.knight.01", beast->swapTargetId);
    // A swap the player asks for starts a cooldown of 2 s. The swap back after a death must not,
    // or the returned hero would be kept from swapping for no reason of the player's.
    EXPECT_FLOAT_EQ(0.0f, beast->swapCooldown) << "no cooldown";
    kit.step(0.1f, 3);
    EXPECT_EQ(1u, kit.facade->swaps.size()) << "once";
}

// --- relics at each setup ---

// The swap update of the player's other hero, built as loading would (its definition and a model of
// the fixture's type), carrying the relics given.
class SwapBuilder : public CharacterBuilder {
public:
    // The update is made by a static function because it is needed for the base class, before this
    // object's own members exist.
    SwapBuilder(LevelScene* scene, const Handle<CharacterCGO>& definition, const Handle<AnimatedRenderingType>& type,
                const std::vector<Handle<RelicCGO> >& carried)
        : CharacterBuilder(scene, update(definition->name), true, true) {
        // The definition and the model have to be in place before validate and initNode run, as
        // loading would have put them there. The relics are added last and are read when the hero
        // is set up from this builder.
        cgo = definition;
        model = type->createNodeInstance(true);
        model->setName("hero");
        modelNode = Handle<eng::Node>(model->asNode());
        validate();
        initNode();
        relics = carried;
    }
    static GameContract::SAAddCharacter update(const std::string& definition) {
        GameContract::SAAddCharacter added;
        added.info.playerId = "s:1";
        // The same character id as the fixture's hero, since the swap changes that hero and does
        // not add a new one.
        added.info.characterId = "hero";
        added.info.state.sgoId = definition;
        added.info.state.maxHealth = added.info.state.health = 100;
        added.info.state.scale = 1.0f;
        return added;
    }
};

TEST_F(AbilityQueueTest, RelicBonusesAreRecomputedAtEverySetupAlsoWithPreloading) {
    // The settings as the player's folder gives them: an empty file.
    testsupport::TempDir folder;
    // The folder is declared before the variable, so at the end the variable gets its old value
    // back before the folder goes away.
    const testsupport::ScopedEnv userData("LOCALAPPDATA", folder.path());
    folder.write("Brindlemoor/Thornquill/tqv.properties", "");
    kit.level->configuration = new Configuration(Ice::createProperties());
    // The file is empty, so this shows the default. The test depends on it: with preloading on,
    // the bonuses must still be worked out anew at each swap.
    ASSERT_TRUE(kit.level->configuration->isPreload()) << "the default";
    const auto relic = [](const std::string& effects) {
        return definition<RelicCGO>("relic.test", "{ script = \"cgo/relic\", parameters = { effects = { " + effects + " } } }");
    };
    // One effect of each kind, with a different number for nearly each, so a bonus written to the
    // wrong field shows up in the expectations.
    const Handle<RelicCGO> swift = relic(
        "a = { movement = { movementSpeedBonus = 0.5 } }, b = { dash = { dashDistanceBonus = 0.25 } }, "
        "c = { busySpeed = { busySpeedBonus = 0.1 } }, d = { energy = { energyBonus = 0.5 } }, "
        "e = { energyRegen = { energyRegenBonus = 0.2 } }, f = { healthRegen = { healthRegenRate = 2 } }");
    const Handle<RelicCGO> quick = relic("a = { movement = { movementSpeedBonus = 1.0 } }");
    const Handle<CharacterCGO> squire = knightDefinition("character.squire.01", type);
    const Handle<CharacterCGO> knight = knightDefinition("character.knight.01", type);

    // The first setup (the hero's creation) had no relics; the squire comes in with its own.
    hero->swapTo(new SwapBuilder(kit.scene.get(), squire, type, {swift}));
    EXPECT_EQ("character.squire.01", hero->getCharacterName());
    // Some bonuses are stored as they are and others are applied: the dash scale is 1 + 0.25 =
    // 1.25, the energy capacity 10 x (1 + 0.5) = 15, and the health regeneration 0 + 2 = 2.
    EXPECT_FLOAT_EQ(0.5f, hero->movementSpeedBonus);
    EXPECT_FLOAT_EQ(1.25f, hero->dashScale);
    EXPECT_FLOAT_EQ(0.1f, hero->busySpeedBonus);
    EXPECT_FLOAT_EQ(15.0f, hero->energyCapacity);
    EXPECT_FLOAT_EQ(0.2f, hero->energyRegenBonus);
    EXPECT_FLOAT_EQ(2.0f, hero->healthRegenRate);

    // The knight back with another relic: every value from the knight's own, then its relic alone.
    hero->swapTo(new SwapBuilder(kit.scene.get(), knight, type, {quick}));
    // Had the squire's bonus been kept, this would be 1.5. The lines below check in the same way
    // that each value the squire's relic raised is back at the knight's own.
    EXPECT_FLOAT_EQ(1.0f, hero->movementSpeedBonus);
    EXPECT_FLOAT_EQ(1.0f, hero->dashScale);
    EXPECT_FLOAT_EQ(0.0f, hero->busySpeedBonus);
    EXPECT_FLOAT_EQ(10.0f, hero->energyCapacity);
    EXPECT_FLOAT_EQ(0.0f, hero->energyRegenBonus);
    EXPECT_FLOAT_EQ(0.0f, hero->healthRegenRate);
    EXPECT_FLOAT_EQ(7.0f, hero->getMoveSpeed(false)) << "the knight's 6 and its relic's 1";
}

// --- movement and the player update ---

// A floor in the navigation grid: the triangles (three corners each).
void addNavTriangles(const Handle<eng::Node>& parent, const std::vector<glm::vec3>& corners) {
    // The corners are taken three at a time, so their number must be a multiple of three. Corners
    // are not shared between triangles, which keeps the indices a plain count.
    Handle<eng::Mesh> mesh(new eng::Mesh("floor"));
    std::vector<float> xyz;
    std::vector<unsigned short> order;
    for (size_t i = 0; i < corners.size(); ++i) {
        xyz.insert(xyz.end(), {corners[i].x, corners[i].y, corners[i].z});
        // Indices are 16 bits wide, which limits such a floor to 65536 corners.
        order.push_back(static_cast<unsigned short>(i));
    }
    mesh->getMeshData()->setVertexBuffer(Handle<eng::Buffer<float> >(new eng::Buffer<float>(xyz.data(), xyz.data() + xyz.size())));
    mesh->getMeshData()->setIndexBuffer(
        Handle<eng::Buffer<unsigned short> >(new eng::Buffer<unsigned short>(order.data(), order.data() + order.size())));
    // Picking tests the bounds before the triangles, so the mesh gets a box fitted to its
    // vertices. The update after attaching carries it into world space.
    mesh->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->updateModelBound();
    parent->attachChild(mesh);
    parent->updateGeometricState(0.0f, true);
}

TEST_F(MainCharacterTest, ADashAtHalfSpeedCoversHalfTheDistanceAtHalfTheSpeed) {
    const Handle<Hero> hero = makeHero();
    // The last argument selects the kind of movement: 2 makes it a dash with the definition's
    // dodge distance and time, while 0, used further below, is an ordinary move.
    hero->moveInDirection(0.0f, 0.0f, 2);
    const MovementController& movement = *hero->getMovementController();
    EXPECT_FLOAT_EQ(12.0f, movement.speed) << "6 units in 0.5 s";
    EXPECT_NEAR(6.0f, glm::length(movement.getPathEnd() - glm::vec3(0.0f)), 1e-3f);

    // The first dash is stopped and the hero put back at the origin, so that the second distance
    // is measured from the same place.
    hero->stopMoving(true);
    hero->setPosition(glm::vec3(0.0f));
    // The multiplier scales speed and distance alike: 12 becomes 6 and 6 units become 3, so the
    // dash still takes 0.5 s.
    hero->speedMultipliers.push_back(0.5f);
    hero->moveInDirection(0.0f, 0.0f, 2);
    EXPECT_FLOAT_EQ(6.0f, hero->getMovementController()->speed);
    EXPECT_NEAR(3.0f, glm::length(hero->getMovementController()->getPathEnd() - glm::vec3(0.0f)), 1e-3f);
}

TEST_F(MainCharacterTest, TheMoveSpeedFollowsTheTermsAndTheInput) {
    const Handle<Hero> hero = makeHero();
    EXPECT_FLOAT_EQ(6.0f, hero->getMoveSpeed(true)) << "no direct input and no swap hold: unscaled";
    // The terms are added and not multiplied: 6 + 1 + 0.5 + 0.5 = 8.
    hero->speedBonuses.push_back(1.0f);
    hero->movementSpeedBonus = 0.5f;
    hero->speedAddend = 0.5f;
    EXPECT_FLOAT_EQ(8.0f, hero->getMoveSpeed(true));
    // With direct input the speed follows how far the stick is pushed: 8 x 0.5 = 4. The call with
    // false leaves the input out and stays at 8.
    control->movementInputModes[0] = 1;
    control->movementInputMagnitude = 0.5f;
    EXPECT_FLOAT_EQ(4.0f, hero->getMoveSpeed(true));
    EXPECT_FLOAT_EQ(8.0f, hero->getMoveSpeed(false));
    control->movementInputMagnitude = 0.0f;
    EXPECT_FLOAT_EQ(0.0f, hero->getMoveSpeed(true));
    // The magnitude is still zero here, so the 20 shows that the fixed speed is taken before the
    // input is looked at.
    hero->fixedSpeed = 20.0f;
    EXPECT_FLOAT_EQ(20.0f, hero->getMoveSpeed(true)) << "the chat command's speed rules";
}

TEST_F(MainCharacterTest, ThreeUnitsOffTheGridTheHeroIsPutJustInsideTheNearestEdge) {
    const Handle<Hero> hero = makeHero();
    const Handle<eng::Node> navGrid = kit.grid->getNavGridNode();
    // Two triangles make a square floor from -10 to 10 on both axes, at height 0.
    addNavTriangles(navGrid, {glm::vec3(-10, 0, -10), glm::vec3(-10, 0, 10), glm::vec3(10, 0, 10),
                              glm::vec3(-10, 0, -10), glm::vec3(10, 0, 10), glm::vec3(10, 0, -10)});
    // A ledge 5 units up, 1 unit away across: nearer in the plane, but 5.1 units away in space,
    // so outside the radius-4 pick that finds the floor 3 units away (a radius of 8 would take it).
    addNavTriangles(navGrid, {glm::vec3(14, 5, -10), glm::vec3(14, 5, 10), glm::vec3(20, 5, 10)});
    hero->setPosition(glm::vec3(13.0f, 0.0f, 2.0f));
    // The world position is what gets compared with the grid, so it has to be refreshed after each
    // change of the local one, both before the call and before the result is read.
    hero->getNode()->updateGeometricState(0.0f, true);
    hero->keepOnNavGrid();
    hero->getNode()->updateGeometricState(0.0f, true);
    // The nearest edge is at x = 10 and the hero is set a quarter unit inside it, so that it does
    // not stand on the border itself. Its z is kept, as the shortest way to the edge runs along x.
    EXPECT_NEAR(9.75f, hero->getWorldPosition().x, 0.01f);
    EXPECT_NEAR(2.0f, hero->getWorldPosition().z, 0.01f);
    EXPECT_NEAR(0.0f, hero->getWorldPosition().y, 1e-4f);

    // On the grid nothing moves.
    hero->setPosition(glm::vec3(1.0f, 0.0f, 1.0f));
    hero->getNode()->updateGeometricState(0.0f, true);
    hero->keepOnNavGrid();
    hero->getNode()->updateGeometricState(0.0f, true);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 1.0f), hero->getWorldPosition());
}

TEST_F(MainCharacterTest, EnergyRegeneratesAfterItsDelayAndARateOfZeroGainsNothing) {
    const Handle<Hero> hero = makeHero();
    // Regeneration is suspended by a count. Resuming takes the count from 1 to 0, and this starts
    // the delay of 2 s from the definition.
    hero->regenSuspendCount = 1;
    hero->resumeRegeneration();
    EXPECT_FLOAT_EQ(2.0f, hero->energyRegenTimer);
    hero->updatePlayer(1.0f);
    EXPECT_FLOAT_EQ(4.0f, hero->getEnergy()) << "the delay runs";
    hero->updatePlayer(1.0f);
    EXPECT_FLOAT_EQ(6.0f, hero->getEnergy()) << "the frame that ends the delay gains: 1 s / rate 0.5 x amount 1";
    // With the delay over, half a second gives 0.5 / 0.5 x 1 = 1.
    hero->updatePlayer(0.5f);
    EXPECT_FLOAT_EQ(7.0f, hero->getEnergy());

    // The rate is a divisor, so zero would give an infinite gain and a negative one would drain
    // energy. Both must count as no regeneration.
    for (float rate : {0.0f, -1.0f}) {
        SCOPED_TRACE(rate);
        Handle<CharacterCGO> still = knightDefinition();
        still->energyConfig.energyRegenRate = rate;
        const Handle<Hero> other = makeHero(still);
        other->updatePlayer(1.0f);
        EXPECT_FLOAT_EQ(4.0f, other->getEnergy());
        EXPECT_TRUE(std::isfinite(other->getEnergy()));
    }
}

TEST_F(MainCharacterTest, ASwappedOutHerosRegenerationStopsAtItsMaximumAndNeverRevivesIt) {
    const Handle<Hero> hero = makeHero();
    SavedCharacterState squire;
    squire.maxHealth = 50.0f;
    squire.health = 48.5f;
    squire.healthRegenRate = 1.0f;
    hero->savedCharacters["character.squire.01"] = squire;
    // A copy with the same regeneration rate, so that only its health of zero can keep it from
    // gaining.
    SavedCharacterState fallen = squire;
    fallen.health = 0.0f;
    hero->savedCharacters["character.other.01"] = fallen;
    StatProbe probe;
    hero->addSwapStatListener(&probe);
    EXPECT_EQ((std::vector<std::string>{"all 50 48 0 0"}), probe.heard);

    // The squire goes from 48.5 to 49.5 and then to 50, cut off from 50.5. The last two updates
    // change nothing, so the listener hears only "1 49" and "1 50".
    for (int i = 0; i < 4; ++i) hero->updatePlayer(1.0f);
    EXPECT_FLOAT_EQ(50.0f, hero->savedCharacters["character.squire.01"].health);
    EXPECT_FLOAT_EQ(0.0f, hero->savedCharacters["character.other.01"].health);
    EXPECT_EQ((std::vector<std::string>{"all 50 48 0 0", "1 49", "1 50"}), probe.heard);
    // The listener is given as a plain pointer to a local object, which is destroyed before the
    // hero's handle. It has to be removed first.
    hero->removeSwapStatListener(&probe);
}

TEST_F(MainCharacterTest, AStopRequestStopsTheHeroAndTellsTheLevelOnce) {
    const Handle<Hero> hero = makeHero();
    hero->setPosition(glm::vec3(1.0f, 0.0f, 2.0f));
    hero->moveInDirection(0.0f, 0.0f, 0);
    control->clickMovement = true;
    control->movementTarget = true;
    // The flag is used up by the next update. That update must also clear the player's click
    // movement and its target, or the control would set the hero moving again.
    hero->stopRequested = true;
    hero->updatePlayer(0.1f);
    EXPECT_FALSE(hero->isMoving());
    EXPECT_FALSE(control->clickMovement);
    EXPECT_EQ(1, control->clickMovementState[0]);
    EXPECT_EQ(1, control->clickMovementState[1]);
    EXPECT_FALSE(control->movementTarget);
    ASSERT_EQ(1u, kit.facade->stops.size());
    // The second update finds no request left, so the level is not told again.
    hero->updatePlayer(0.1f);
    EXPECT_EQ(1u, kit.facade->stops.size());
}

TEST_F(MainCharacterTest, AScheduledMoveWaitsItsDelayAndAShortOneStartsNothing) {
    const Handle<Hero> hero = makeHero();
    hero->scheduleMove(0.5f, glm::vec3(0.05f, 0.0f, 0.0f));
    hero->updateTime(0.6f);
    // The delay of 0.5 s has run out and the move counts as running, but a way of 0.05 units is
    // too short to start a movement.
    EXPECT_TRUE(hero->moveRunning);
    EXPECT_FALSE(hero->isMoving()) << "under 0.1 units";

    hero->scheduleMove(0.5f, glm::vec3(4.0f, 0.0f, 0.0f));
    // The two updates of 0.3 s lie on either side of the 0.5 s delay, so the move is still pending
    // after the first and under way after the second.
    hero->updateTime(0.3f);
    EXPECT_TRUE(hero->movePending);
    EXPECT_FALSE(hero->isMoving());
    hero->updateTime(0.3f);
    EXPECT_FALSE(hero->movePending);
    EXPECT_TRUE(hero->isMoving());
    EXPECT_FLOAT_EQ(1000.0f, hero->getMovementController()->speed);
    // Ending the ability ends the scheduled move's state as well, so it does not reach into the
    // next use.
    hero->endAbility();
    EXPECT_FALSE(hero->moveRunning);
}

TEST_F(MainCharacterTest, RumbleFollowsAHitAndDecays) {
    const Handle<Hero> hero = makeHero();
    hero->healthRegenTimer = 0.0f;
    hero->onHit();
    EXPECT_FLOAT_EQ(1.0f, hero->hitRumble);
    // The rumble fades by 4 a second: 0.125 s takes 1 down to 0.5, and the 0.0625 s further below
    // takes it to 0.25. It is gone after a quarter second.
    hero->updatePlayer(0.125f);
    EXPECT_FLOAT_EQ(0.5f, hero->hitRumble);
    EXPECT_FLOAT_EQ(0.0f, eng::ExternalGamepadWrapper::leftVibration()) << "no gamepad in use";
    control->gamepadInUse = true;
    hero->updatePlayer(0.0625f);
    EXPECT_FLOAT_EQ(0.25f, eng::ExternalGamepadWrapper::leftVibration());
    control->gamepadInUse = false;
    hero->updatePlayer(1.0f);
    EXPECT_FLOAT_EQ(0.0f, eng::ExternalGamepadWrapper::rightVibration()) << "reset once it decayed";
}

// --- the local player's hero from the character builder, on the sample heroes ---

// The add-character (or swap) update of the local player's hero "c:1.1" at the origin.
GameContract::SAAddCharacter heroUpdate(const std::string& definition, int32_t health = 120) {
    GameContract::SAAddCharacter update;
    GameContract::LevelPlayerInfo& info = update.info;
    info.playerId = "s:1";
    info.characterId = "c:1.1";
    info.state.sgoId = definition;
    info.state.maxHealth = 120;
    info.state.health = health;
    // Derived from the health, so the two cannot contradict each other in an update.
    info.state.dead = health <= 0;
    info.state.scale = 1.0f;
    // 1024 x 32 is 32768, one more than a signed 16-bit value can hold, so the cast gives -32768
    // with the same bits. Coordinates are sent with this offset, which is why the origin is not
    // written as zero.
    const int16_t origin = static_cast<int16_t>(1024 * 32);
    info.state.position.x = info.state.position.y = info.state.position.z = origin;
    info.state.abilities = {"ability.knight.slash"};
    info.flagA = false;
    return update;
}

class SampleHeroTest : public ::testing::Test {
protected:
    SampleHeroTest() : control(new RecordingPlayerControl) {
        // The stage's manager and the control are set before a builder runs, because building the
        // local player's hero fills the control's ability list.
        stage.kit.level->resourceManager = stage.bucket->getManager();
        stage.kit.level->playerControl = control;
        control->abilityListModel = new AbilityListModel;
        stage.kit.level->partyCharacterIds = {"character.knight.01", "character.squire.01"};
    }
    Handle<CharacterBuilder> loaded(const std::string& definition, int32_t health = 120) {
        const Handle<CharacterBuilder> builder(
            new CharacterBuilder(stage.scene.get(), heroUpdate(definition, health), true, false));
        // Loads ahead, so a builder handed to requestSwap has what it needs when the next frame
        // carries out the swap.
        builder->loadResources(*stage.bucket);
        return builder;
    }

    fxstage::FXStage stage;
    Handle<RecordingPlayerControl> control;
};

TEST_F(SampleHeroTest, TheLocalPlayersKnightIsTheScenesMainCharacterProtectedWithItsEnergyAndAbilities) {
    const Handle<CharacterBuilder> builder(
        new CharacterBuilder(stage.scene.get(), heroUpdate("character.knight.01"), true, false));
    builder->build();
    // The cast gives null for any other kind of character, so the assertion below also proves the
    // type that was built.
    const Handle<MainCharacterNode> hero(dynamic_cast<MainCharacterNode*>(stage.scene->findCharacter("c:1.1")));
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero, stage.scene->getMainCharacter());
    EXPECT_FLOAT_EQ(10.0f, hero->energyCapacity);
    EXPECT_FLOAT_EQ(0.0f, hero->getEnergy()) << "the knight starts without energy";
    EXPECT_EQ(2, hero->movementController->movementMode) << "collision-aware in sub-steps";
    EXPECT_EQ("knight", control->abilityListModel->getCharacterName());
    // The list model counts from zero, whereas the hero's ability indices count from one. The
    // slash is therefore 0 here and 1 below.
    ASSERT_TRUE(control->abilityListModel->getAbility(0));
    EXPECT_EQ("ability.knight.slash", control->abilityListModel->getAbility(0)->getAbilityName());
    EXPECT_EQ(1, hero->findAbilityIndex(hero->getAbilityCGO(1)));

    // Entering protects for 2.5 s; the respawn effect of the sample content shows while it runs.
    EXPECT_FALSE(hero->changeHealth(-10.0f, false));
    hero->startRespawnProtection();
    EXPECT_TRUE(stage.scene->findEffectAgent("RESPAWN")) << "entityfx.respawn.immortality.01";
    EXPECT_FLOAT_EQ(10.0f, hero->getEnergy());
    // Frames of 0.1 s up to 2.6 s, just past the 2.5 s of protection, so both the timer and the
    // effect must have ended.
    stage.run(2.6f, 0.1f);
    EXPECT_FLOAT_EQ(0.0f, hero->respawnProtection);
    EXPECT_FALSE(stage.scene->findEffectAgent("RESPAWN")) << "withdrawn at the end";
    EXPECT_TRUE(hero->changeHealth(-10.0f, false));
}

// The field brings a fallen hero back with the sample's resurrection effect (the server names it
// in its resurrect update): the hero's "spawn.spawnin" plays on the fallen knight, and its
// "resurrect" keyframe brings the knight back with the health the update gives.
TEST_F(SampleHeroTest, TheSampleResurrectionEffectBringsAFallenKnightBack) {
    const Handle<CharacterBuilder> builder = loaded("character.knight.01");
    builder->build();
    const Handle<MainCharacterNode> hero(dynamic_cast<MainCharacterNode*>(stage.scene->findCharacter("c:1.1")));
    ASSERT_TRUE(hero);
    hero->alive = false;
    const IceUtil::Handle<EntityEffectI> effect(new EntityEffectI(LevelPtr(stage.kit.level.get())));
    effect->id = "resurrect.1";
    effect->source = "c:1.1";
    // The quotes belong to the value itself, which is why they are escaped here.
    effect->cgo = "\"entityfx.resurrect.01\"";
    // Loaded before the hero is given the effect, as the hero starts using it in the next frame.
    effect->loadResources(ResourceLoaderBucketPtr(stage.bucket));
    // The full fraction, so the hero returns with all of its 120 health.
    hero->setResurrectHealth(1.0f);
    hero->setResurrectEffect(effect);
    stage.frame();
    EXPECT_FALSE(hero->isAlive()) << "back only at the animation's keyframe";
    stage.run(1.0f, 0.1f);
    EXPECT_TRUE(hero->isAlive());
    EXPECT_FLOAT_EQ(120.0f, hero->getHealth());
    EXPECT_EQ(1, stage.kit.facade->resurrectsFinished);
}

TEST_F(SampleHeroTest, ASwapKeepsTheOutgoingHerosStateAndASwapBackTakesItAgain) {
    const Handle<CharacterBuilder> builder = loaded("character.knight.01");
    builder->build();
    const Handle<MainCharacterNode> hero(dynamic_cast<MainCharacterNode*>(stage.scene->findCharacter("c:1.1")));
    ASSERT_TRUE(hero);
    // Without this the loss of 40 would be refused and the saved health would not be the 80
    // checked below.
    hero->respawnProtection = 0.0f;
    hero->changeHealth(-40.0f, false);
    // A hit holds health regeneration back for the knight's 5 s, also while it is swapped out;
    // an ability in use holds energy regeneration until the swap ends it.
    hero->onHit();
    hero->regenSuspendCount = 1;
    hero->setEnergy(6.0f);

    // The request is only noted here. The frame that follows carries out the swap, so the name
    // must not be read before it.
    hero->requestSwap(loaded("character.squire.01"));
    stage.frame();
    ASSERT_EQ("character.squire.01", hero->getCharacterName());
    EXPECT_EQ(std::numeric_limits<float>::max(), control->swapHoldValue) << "the player's swap input is held";
    ASSERT_EQ(1u, hero->savedCharacters.count("character.knight.01"));
    const SavedCharacterState& knight = hero->savedCharacters["character.knight.01"];
    // The saved state is 120 - 40 = 80 health and the 6 energy set above, not the numbers of the
    // squire's update.
    EXPECT_FLOAT_EQ(80.0f, knight.health);
    EXPECT_FLOAT_EQ(6.0f, knight.energy);
    EXPECT_FLOAT_EQ(hero->getMaxHealth(), hero->getHealth()) << "a hero never seen comes in whole";
    EXPECT_EQ("squire", control->abilityListModel->getCharacterName());

    // This update says 120 health. The hero must come back with its saved 80 all the same, so a
    // state kept from an earlier swap goes before the update.
    hero->requestSwap(loaded("character.knight.01"));
    stage.frame();
    EXPECT_EQ("character.knight.01", hero->getCharacterName());
    EXPECT_FLOAT_EQ(80.0f, hero->getHealth());
    EXPECT_FLOAT_EQ(6.0f, hero->getEnergy());
}

TEST_F(SampleHeroTest, AHeroSwappedInForADeadOneIsProtected) {
    const Handle<CharacterBuilder> builder = loaded("character.knight.01");
    builder->build();
    const Handle<MainCharacterNode> hero(dynamic_cast<MainCharacterNode*>(stage.scene->findCharacter("c:1.1")));
    ASSERT_TRUE(hero);
    hero->respawnProtection = 0.0f;
    // Far more than the hero has. The health stops at zero, which is what makes the next swap one
    // for a dead hero.
    hero->changeHealth(-500.0f, false);
    hero->onHit();
    ASSERT_FLOAT_EQ(0.0f, hero->getHealth());
    hero->requestSwap(loaded("character.squire.01"));
    stage.frame();
    ASSERT_EQ("character.squire.01", hero->getCharacterName());
    // The protection was set to zero above, so this value can only come from the swap. It is
    // compared with a lower limit because the same frame may already have run some of the time
    // down.
    EXPECT_GT(hero->respawnProtection, 2.4f) << "2.5 s from the swap, less what the frame ran after it";
    EXPECT_FALSE(hero->changeHealth(-10.0f, false));
}

} // namespace maincharacternodetest
