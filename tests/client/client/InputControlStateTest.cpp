// The heroes' input control states as the player control runs them on the FX stage's scene (its
// loader holds the definitions a state reads): Ostrelle's timed flight and its grades, Varossa's
// wrath and its range, Wrenholt's aim, Galdimar's ground wedge, and relic targeting. The player
// presses through the control's trigger actions; the hero's swaps come as the hero node reports
// them (characterReset).
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/MaterialCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/AbilityObject.h"
#include "client/PlayerControl.h"
#include "client/TriggerActions.h"
#include "fx/WithdrawType.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityListModel.h"
#include "ui/GaldimarMiniGame.h"
#include "ui/OstrelleMinigame.h"
#include "ui/RelicTargetMinigame.h"
#include "ui/VarossaICS.h"
#include "ui/WrenholtMiniGame.h"
#include "util/Configuration.h"
#include "util/Utils.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/EngMath>
#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/KeyboardState>
#include <eng/Material>
#include <eng/MouseState>
#include <eng/Node>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/SceneHints>
#include <eng/Technique>

#include <Ice/Initialize.h>
#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace InputControlStateTest {

using namespace GameClient;
using eng::Handle;

// A hero definition whose keyed FX a test fills.
class HeroCGO : public CharacterCGO {
public:
    KeyframeFXTable& stateTable() { return statefxs; }
};

// An FX whose controllers log "<name>:deploy", "<name>:withdraw" and so on.
class KeyedFXCGO : public FXCGO {
public:
    KeyedFXCGO(const testsupport::EventLogPtr& log, const std::string& name, const Handle<WithdrawType>& withdraw)
        : log(log), name(name), withdraw(withdraw) {}

protected:
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType&, const Handle<FXContext>&) override {
        return new testsupport::RecordingFXController(levelScene, name, withdraw, log, true);
    }

private:
    testsupport::EventLogPtr log;
    std::string name;
    Handle<WithdrawType> withdraw;
};

// An ability object whose performs always find their target and are recorded.
class RecordingSlot : public AbilityObject {
public:
    using AbilityObject::AbilityObject;
    bool perform(const Handle<AttackAbilityCGO>& a, const glm::vec3&, const glm::vec3&, bool, bool) override {
        used.push_back(a->name);
        return true;
    }
    std::vector<std::string> used;
};

Handle<AttackAbilityCGO> attack(const std::string& name, float energyRequired, float range) {
    Handle<AttackAbilityCGO> a(new AttackAbilityCGO);
    a->name = name;
    a->performDuration = 0.5f;
    a->energyRequired = energyRequired;
    a->range = range;
    return a;
}

class InputControlStateTest : public ::testing::Test {
protected:
    InputControlStateTest() : kit(stage.kit), model(new AbilityListModel) {
        kit.level->configuration = new Configuration(Ice::createProperties());
        kit.level->resourceManager = stage.bucket->getManager();
        kit.level->mainCamera = kit.camera;
        control = new PlayerControl(kit.level.get(), model);
        kit.level->playerControl = control;
        hover = make(TriggerActionKind::FireHover);
    }
    ~InputControlStateTest() override {
        control->destroy();
        kit.level->playerControl = nullptr;
    }

    // The player's hero of that id at `position`, with its "minigame" and "relicTarget" FX
    // logged (each with its "...End" FX), in place of the stage's hero.
    void makeHero(const std::string& id, const glm::vec3& position = glm::vec3(0.0f)) {
        Handle<HeroCGO> definition(new HeroCGO);
        definition->name = id;
        for (const char* key : {"minigame", "relicTarget"}) {
            definition->stateTable().insert(
                std::make_pair(key, FXCGOPtr(new KeyedFXCGO(kit.events, key, WithdrawType::external()))));
            definition->stateTable().insert(std::make_pair(
                std::string(key) + "End", FXCGOPtr(new KeyedFXCGO(kit.events, std::string(key) + "End",
                                                                  WithdrawType::self()))));
        }
        kit.scene->removeCharacter(kit.mainCharacter);
        hero = new MainCharacterNode(kit.scene, Handle<eng::Spatial>(new eng::Node(id)), id, id, definition);
        hero->respawnProtection = 0.0f;
        hero->energyCapacity = 10.0f;
        hero->playerControl = control.get();
        hero->setPosition(position);
        kit.scene->addCharacter(hero);
        kit.scene->setMainCharacter(hero);
        kit.mainCharacter = hero;
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        control->mainCharacterChanged(hero);
        hero->setEnergy(8.0f);
        kit.events->clear();
    }

    void run(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            kit.level->levelClock += dt;
            control->update(dt);
        }
    }

    static Handle<eng::InputState> input(int32_t x, int32_t y, std::vector<float> pad = std::vector<float>()) {
        return new eng::InputState(new eng::KeyboardState(eng::KeyMap(), eng::KeyEvent{0, 0, 0}),
                                   new eng::MouseState(x, y, 0, 0, 0, eng::MouseButtonMap(), eng::MouseButtonMap()),
                                   eng::InputState::initial()->getTouch(), new eng::GamepadState(pad));
    }
    Handle<eng::TriggerAction> make(TriggerActionKind kind, int32_t slot = 0) {
        TriggerActionArgs args;
        args.level = kit.level.get();
        args.control = control.get();
        args.slot = slot;
        return makePlayerControlActions()->make(kind, args);
    }
    // The attack button of that slot pressed with the pointer at (x, y) (the stage's camera sees
    // 64 x 64 pixels).
    void fire(int32_t slot, int32_t x = 32, int32_t y = 32) {
        make(TriggerActionKind::Fire, slot)->perform(Handle<EngObject>(), eng::TwoInputStates(input(x, y), input(x, y)), 0.0f);
    }
    // The pointer moved to (x, y).
    void point(int32_t x, int32_t y) {
        hover->perform(Handle<EngObject>(), eng::TwoInputStates(input(x, y), input(x, y)), 0.0f);
    }

    fxstage::FXStage stage;
    testsupport::SceneKit& kit;
    AbilityListModelPtr model;
    Handle<PlayerControl> control;
    Handle<MainCharacterNode> hero;
    Handle<eng::TriggerAction> hover;
};

// --- Ostrelle ---

TEST_F(InputControlStateTest, OstrellesFlightGradesThePressByWhereItFallsInTheCycleAndEmptiesTheEnergy) {
    makeHero("character.ostrelleFlying.01");
    struct Case {
        const char* name;
        // Seconds after the FX began (negative: before, counted from the form's appearance).
        float pressedAt;
        bool cancelled;
        int32_t grade;
    };
    const Case cases[] = {
        {"early in the cycle", 0.2f, false, 2},     {"on the first edge", 0.33f, false, 4},
        {"on the second edge", 0.66f, false, 3},    {"mid cycle", 1.0f, false, 3},
        {"on the third edge", 1.33f, false, 3},     {"on the last edge", 1.66f, false, 4},
        {"late in the cycle", 1.8f, false, 2},      {"the next cycle's 0.5", 2.5f, false, 4},
        {"before the FX began", -0.15f, false, 2},  {"cancelled", 0.5f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hero->setEnergy(8.0f);
        control->characterReset();  // the flying form appears
        ASSERT_TRUE(dynamic_cast<OstrelleICS*>(control->inputState.get()));
        kit.events->clear();
        const bool begun = c.pressedAt >= 0.0f;
        if (begun) {
            run(0.25f);  // the FX begins, its clock at 0
            EXPECT_EQ("minigame:deploy", kit.events->joined());
            run(c.pressedAt);
        } else {
            run(0.25f + c.pressedAt);
        }
        if (c.cancelled)
            control->characterSwapped();  // the ability state is reset
        else
            fire(0);
        ASSERT_TRUE(control->inputState) << "the state ends at its next update";
        kit.events->clear();
        run(0.02f);
        EXPECT_FALSE(control->inputState);
        EXPECT_EQ(c.grade, control->inputStateResult);
        EXPECT_EQ(begun ? "minigame:withdraw minigame:destroy minigameEnd:deploy" : "", kit.events->joined())
            << "the FX ends only when it began";
        EXPECT_FLOAT_EQ(0.0f, hero->getEnergy());
    }
}

// --- Varossa ---

TEST_F(InputControlStateTest, VarossasWrathRunsUntilEndedAndItsAimStickFiresItsRangeAhead) {
    makeHero("character.varossaWrath.01", glm::vec3(2.0f, 0.0f, 1.0f));
    control->characterReset();
    const Handle<VarossaICS> wrath = eng::dynamicHandleCast<VarossaICS>(control->inputState);
    ASSERT_TRUE(wrath);
    EXPECT_FLOAT_EQ(20.0f, wrath->getRange()) << "the ability is not loaded: the default";
    EXPECT_TRUE(wrath->hasRange());
    EXPECT_FALSE(wrath->capturesAbilityInput());
    run(0.1f, 100);
    EXPECT_EQ(wrath.get(), control->inputState.get()) << "it never ends by itself";

    // The aim stick pushed fully one way: the target 20 ahead of the hero, and slot 0 fires.
    make(TriggerActionKind::GamepadAim)
        ->perform(Handle<EngObject>(), eng::TwoInputStates(input(0, 0), input(0, 0, {0.0f, 0.0f, 1.0f, 0.0f})), 0.0f);
    run(0.02f);
    const glm::vec3 ahead = hero->getWorldPosition() + rotateInputToWorld(1.0f, 0.0f) * 20.0f;
    EXPECT_NEAR(0.0f, glm::length(control->targetPoint - ahead), 1e-3f);
    EXPECT_EQ(0, control->requestedSlot);

    // With its ability loaded, the range is the ability's.
    stage.define(VarossaICS::ABILITY, "cgo/ability/meleeAttack", "name = \"Wrath\", range = 12, performDuration = 0.5");
    ASSERT_TRUE(stage.load<AttackAbilityCGO>(VarossaICS::ABILITY));
    control->characterReset();
    ASSERT_TRUE(dynamic_cast<VarossaICS*>(control->inputState.get()));
    EXPECT_FLOAT_EQ(12.0f, control->inputState->getRange());
}

// --- Wrenholt and relic targeting ---

TEST_F(InputControlStateTest, WrenholtsHeroAbilityFirstAimsWithItsFXAndGoesOnTheNextPress) {
    makeHero("character.wrenholt.01");
    const Handle<RecordingSlot> strike(new RecordingSlot(attack("strike", 3.0f, 9.0f)));
    // The slot pays from the hero's energy.
    strike->mainCharacter = hero.get();
    model->setAbility(1, strike);
    run(0.02f);

    // Short of energy: the press does nothing at all.
    hero->setEnergy(2.0f);
    fire(1);
    EXPECT_FALSE(control->inputState);
    EXPECT_EQ(-1, control->requestedSlot);

    hero->setEnergy(8.0f);
    fire(1);
    const Handle<WrenholtICS> aim = eng::dynamicHandleCast<WrenholtICS>(control->inputState);
    ASSERT_TRUE(aim);
    EXPECT_FLOAT_EQ(9.0f, aim->getRange());
    EXPECT_TRUE(aim->aimsWithPointer());
    EXPECT_EQ("minigame:deploy", kit.events->joined());
    run(0.02f, 10);
    EXPECT_TRUE(strike->used.empty()) << "nothing is performed while it aims";

    kit.events->clear();
    fire(0);
    run(0.02f);
    EXPECT_FALSE(control->inputState);
    EXPECT_EQ("minigame:withdraw minigame:destroy minigameEnd:deploy", kit.events->joined());
    EXPECT_EQ((std::vector<std::string>{"strike"}), strike->used) << "the hero ability goes once the aim ended";
    EXPECT_EQ(1, control->performingSlot);
}

TEST_F(InputControlStateTest, ATargetedRelicShowsItsFXUntilItsKeyCancelsIt) {
    makeHero("character.knight.01");
    Handle<AttackAbilityCGO> bomb = attack("bomb", 0.0f, 7.0f);
    bomb->relicTargeted = true;
    model->setAbility(3, new RecordingSlot(bomb));
    run(0.02f);
    const Handle<eng::TriggerAction> relicKey = make(TriggerActionKind::KeyboardRelic, 3);
    relicKey->perform(Handle<EngObject>(), eng::TwoInputStates(input(0, 0), input(0, 0)), 0.0f);
    const Handle<RelicTargetICS> targeting = eng::dynamicHandleCast<RelicTargetICS>(control->inputState);
    ASSERT_TRUE(targeting);
    EXPECT_FLOAT_EQ(7.0f, targeting->getRange());
    EXPECT_TRUE(targeting->hasRange());
    EXPECT_EQ("relicTarget:deploy", kit.events->joined());
    kit.events->clear();
    relicKey->perform(Handle<EngObject>(), eng::TwoInputStates(input(0, 0), input(0, 0)), 0.0f);
    run(0.02f);
    EXPECT_FALSE(control->inputState);
    EXPECT_EQ(0, control->relicTargetSlot);
    EXPECT_EQ("relicTarget:withdraw relicTarget:destroy relicTargetEnd:deploy", kit.events->joined());
}

// --- Galdimar ---

class GaldimarTest : public InputControlStateTest {
protected:
    GaldimarTest() {
        // The wedge's material, loaded as the level's load would.
        stage.load<MaterialCGO>(GaldimarICS::MARKER_MATERIAL);
        // Where the pointer at the screen's centre meets the plane 1.5 up (the wedge's aim
        // height): an aim there lands on the hero.
        const eng::Ray ray = kit.camera->getPickRay(glm::vec2(32.0f, 32.0f));
        const glm::vec3 raised = ray.origin + ray.direction * ((1.5f - ray.origin.y) / ray.direction.y);
        makeHero("character.galdimar.01", glm::vec3(raised.x, 0.0f, raised.z));
        charge = new RecordingSlot(attack("charge", 0.0f, 0.0f));
        model->setAbility(1, charge);
        run(0.02f);
    }
    // The marker's rotation as the aim point's height asks: about x by minus the pitch.
    glm::quat expectedTilt() const {
        const glm::vec3 c = hero->getSpatial()->getTranslation();
        const glm::vec3 a = control->movement.aimPoint;
        const float pitch = std::asin((a.y - c.y) / glm::length(a - c));
        return eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(-pitch, 0.0f, 0.0f));
    }
    static void expectRotation(const glm::quat& expected, const glm::quat& actual) {
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(expected, actual)), 1e-5f);
    }
    Handle<RecordingSlot> charge;
};

TEST_F(GaldimarTest, TheWedgeLiesFromTheHerosFeetDrawnAfterTheSceneAndGoesWithTheState) {
    fire(1);
    const Handle<GaldimarICS> wedge = eng::dynamicHandleCast<GaldimarICS>(control->inputState);
    ASSERT_TRUE(wedge);
    EXPECT_TRUE(wedge->hasRange());
    EXPECT_FLOAT_EQ(0.0f, wedge->getRange());
    EXPECT_FLOAT_EQ(1.5f, wedge->getAimHeight());
    const Handle<eng::Quad>& marker = wedge->marker;
    ASSERT_TRUE(marker);
    EXPECT_EQ("Ground Marker", marker->getName());
    EXPECT_EQ(hero->getSpatial().get(), marker->getParent());
    EXPECT_EQ(glm::vec3(0.0f, 1.5f, 0.0f), marker->getTranslation());
    EXPECT_EQ(eng::QuadOrientation::XZ, marker->orientation);
    EXPECT_TRUE(marker->anchored) << "z from 0 to 25";
    EXPECT_FLOAT_EQ(1.5f, marker->width);
    EXPECT_FLOAT_EQ(25.0f, marker->height);
    EXPECT_EQ(eng::RenderBucketType::PostBucket, marker->getSceneHints()->renderBucketType);
    ASSERT_TRUE(marker->getMaterial());
    const eng::RenderSettings& settings = *marker->getMaterial()->currentTechnique->renderSettings;
    EXPECT_FALSE(settings.depthTest);
    EXPECT_FALSE(settings.depthWrite);
    EXPECT_EQ(eng::CullFace::None, settings.cullFace);
    EXPECT_TRUE(charge->used.empty());

    // The next press ends it, even while an attack runs; the marker comes down and the charge goes.
    fire(0);
    run(0.02f);
    EXPECT_FALSE(control->inputState);
    EXPECT_FALSE(marker->getParent());
    EXPECT_EQ((std::vector<std::string>{"charge"}), charge->used);

    // Without its material the wedge cannot be made.
    kit.level->resourceManager = nullptr;
    EXPECT_THROW(Handle<GaldimarICS>(new GaldimarICS(control.get(), hero)), eng::NullHandleException);
}

TEST_F(GaldimarTest, TheWedgeTiltsTowardTheAimOnItsFirstUpdateThenEveryFiftiethAndKeepsItWhenTheAimIsAtTheHero) {
    // The ground under the pointer 3 up: the aim point is raised with it.
    stage.kit.picks->navGridPick = [](const eng::Ray& ray, glm::vec3& hit) {
        hit = ray.origin + ray.direction * ((3.0f - ray.origin.y) / ray.direction.y);
        return true;
    };
    fire(1);
    const Handle<GaldimarICS> wedge = eng::dynamicHandleCast<GaldimarICS>(control->inputState);
    ASSERT_TRUE(wedge);
    point(50, 20);
    ASSERT_NEAR(3.0f, control->movement.aimPoint.y, 1e-3f);
    const glm::quat first = expectedTilt();
    ASSERT_GT(std::fabs(glm::dot(first, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) - 1.0f), 1e-4f) << "a real tilt";
    run(0.02f);
    expectRotation(first, wedge->marker->getRotation());

    // The pointer moves on: the wedge follows at 0.05 s, not before.
    point(12, 50);
    const glm::quat second = expectedTilt();
    run(0.02f, 2);
    expectRotation(first, wedge->marker->getRotation());
    run(0.02f);
    expectRotation(second, wedge->marker->getRotation());

    // The aim on the hero itself: no direction to tilt to, the last one stays.
    stage.kit.picks->navGridPick = nullptr;
    point(32, 32);
    ASSERT_LT(glm::length(control->movement.aimPoint - hero->getSpatial()->getTranslation()), 1e-4f);
    run(0.05f, 3);
    expectRotation(second, wedge->marker->getRotation());
}

} // namespace InputControlStateTest
