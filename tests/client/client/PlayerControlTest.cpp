// The player control on the kit's scene: movement requests at their rate, the keyboard's
// directions and dash, emotes, the ability slots (the combo list, the facing turn, the mode's
// drain), swaps, and the camera's look-ahead and framing, listeners, pans and spectating.
#include "cgo/CharacterCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/AbilityObject.h"
#include "client/CameraControl.h"
#include "client/FogController.h"
#include "client/PlayerControl.h"
#include "client/TriggerActions.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"
#include "ui/AbilityListModel.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include "support/CaptureAppender.h"

#include "support/scene/SceneKit.h"

#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/Key>
#include <eng/KeyboardState>
#include <eng/LogicalLayer>
#include <eng/MouseState>
#include <eng/Node>
#include <eng/BoundingBox>
#include <eng/Clock>
#include <eng/Quad>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace PlayerControlTest {

using namespace GameClient;
using eng::Handle;

// The requests as the server would read them, in order ("move", "stop", "dash", "emote:Cheer").
class RequestLog : public testsupport::RecordingLevelFacade {
public:
    void move(float angle, float, const glm::vec3& position, eng::Node*, const std::string&) override {
        sent.push_back("move");
        angles.push_back(angle);
        positions.push_back(position);
    }
    void stop(const glm::vec3& position) override {
        sent.push_back("stop");
        positions.push_back(position);
    }
    void dash(float, const glm::vec3&, const glm::vec3& destination, const std::string&) override {
        sent.push_back("dash");
        positions.push_back(destination);
    }
    void emote(const std::string& name) override { sent.push_back("emote:" + name); }
    void abortResurrect() override { sent.push_back("abortResurrect"); }
    void endResurrect() override { sent.push_back("endResurrect"); }
    void startResurrect(const std::string& id) override { sent.push_back("startResurrect:" + id); }
    void cameraPanArrived(const std::string& id) override { sent.push_back("arrived:" + id); }
    void cameraPanReturned(const std::string& id) override { sent.push_back("returned:" + id); }
    int count(const std::string& what) const {
        int n = 0;
        for (const std::string& s : sent) n += s == what;
        return n;
    }
    std::vector<std::string> sent;
    std::vector<float> angles;
    std::vector<glm::vec3> positions;
};

Handle<CharacterCGO> knight() {
    Handle<CharacterCGO> hero(new CharacterCGO);
    hero->name = "character.knight.01";
    // No slowing to compare against: the kit's hero walks at the default speed.
    hero->speed = 0.0f;
    hero->dodgeDistance = 6.0f;
    hero->dodgeTime = 0.5f;
    hero->dodgeCooldown = 1.0f;
    return hero;
}

// The player's hero with the knight's definition.
class Hero : public MainCharacterNode {
public:
    using MainCharacterNode::MainCharacterNode;
    void setDefinition(const Handle<CharacterCGO>& definition) { characterCGO = definition; }
};

class PlayerControlTest : public ::testing::Test {
protected:
    PlayerControlTest() : log(new RequestLog), model(new AbilityListModel) {
        kit.scene->levelFacade = log;
        kit.level->configuration = new Configuration(Ice::createProperties());
        control = new PlayerControl(kit.level.get(), model);
        kit.level->playerControl = control;
        // The kit's own hero gives way to the knight.
        kit.scene->removeCharacter(kit.mainCharacter);
        hero = new Hero(kit.scene, Handle<eng::Spatial>(new eng::Node("knight")), "Knight", "Knight");
        hero->respawnProtection = 0.0f;
        hero->setDefinition(knight());
        hero->energyCapacity = 10.0f;
        hero->playerControl = control.get();
        kit.scene->addCharacter(hero);
        kit.scene->setMainCharacter(hero);
        kit.mainCharacter = hero;
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        control->mainCharacterChanged(kit.mainCharacter);
    }
    ~PlayerControlTest() override { control->destroy(); }

    // `frames` frames of `dt`, the level clock with them.
    void run(float dt, int frames) {
        for (int i = 0; i < frames; ++i) {
            kit.level->levelClock += dt;
            control->update(dt);
        }
    }

    static Handle<eng::InputState> keys(std::vector<int32_t> down) {
        eng::KeyMap map;
        for (int32_t key : down) map[key] = eng::KeyRecord{key, true};
        return new eng::InputState(new eng::KeyboardState(map, eng::KeyEvent{0, 0, 0}),
                                   new eng::MouseState(0, 0, 0, 0, 0, eng::MouseButtonMap(), eng::MouseButtonMap()),
                                   eng::InputState::initial()->getTouch(), new eng::GamepadState(std::vector<float>()));
    }
    void press(const Handle<eng::TriggerAction>& action, std::vector<int32_t> before, std::vector<int32_t> now) {
        action->perform(Handle<EngObject>(), eng::TwoInputStates(keys(before), keys(now)), 0.0f);
    }
    Handle<eng::TriggerAction> make(TriggerActionKind kind) {
        TriggerActionArgs args;
        args.level = kit.level.get();
        args.control = control.get();
        return makePlayerControlActions()->make(kind, args);
    }

    testsupport::SceneKit kit;
    Handle<RequestLog> log;
    AbilityListModelPtr model;
    Handle<PlayerControl> control;
    Handle<Hero> hero;
};

// --- movement ---

TEST_F(PlayerControlTest, AHeldDirectionSendsMoveEveryQuarterSecondAndItsReleaseOneStop) {
    control->movement.setMoveInput(0.0f, 1.0f);
    run(0.05f, 20);  // 1 s
    EXPECT_EQ(4, log->count("move")) << "at 0.05, 0.35, 0.65 and 0.95 s";
    EXPECT_EQ(0, log->count("stop"));
    control->movement.stopInput();
    run(0.05f, 20);
    EXPECT_EQ(1, log->count("stop")) << "one stop, then nothing while standing where it was sent";
    EXPECT_EQ("stop", log->sent.back());
}

TEST_F(PlayerControlTest, TheKeyboardsDirectionsAndDash) {
    const Handle<eng::TriggerAction> keysAction = make(TriggerActionKind::DirectionalMovement);
    ASSERT_TRUE(keysAction);
    struct Case {
        const char* name;
        std::vector<int32_t> down;
        bool moving;
        glm::vec2 screen;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"W", {eng::KEY_W}, true, glm::vec2(0.0f, 1.0f)},
        {"D", {eng::KEY_D}, true, glm::vec2(1.0f, 0.0f)},
        {"A", {eng::KEY_A}, true, glm::vec2(-1.0f, 0.0f)},
        {"W+D", {eng::KEY_W, eng::KEY_D}, true, glm::vec2(r, r)},
        {"W+S", {eng::KEY_W, eng::KEY_S}, false, glm::vec2(0.0f)},
    };
    // The screen's right and up on the ground, as the level's camera shows it.
    const Handle<CameraControl> view(new CameraControl(kit.level.get(), kit.camera));
    view->mainCharacterChanged(kit.mainCharacter);
    const glm::vec3 right = glm::normalize(glm::vec3(-kit.camera->left.x, 0.0f, -kit.camera->left.z));
    const glm::vec3 up = glm::normalize(glm::vec3(kit.camera->direction.x, 0.0f, kit.camera->direction.z));
    view->destroy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->movement.reset();
        press(keysAction, {}, c.down);
        EXPECT_EQ(c.moving, control->movement.moving);
        if (!c.moving) continue;
        // The input is kept in world axes (x, z), 0.75 sqrt 2 long for one key, and walks the
        // hero the way the keys point on the screen.
        const glm::vec3 walked(control->movement.input.x, 0.0f, control->movement.input.y);
        EXPECT_NEAR(0.75f * std::sqrt(2.0f), glm::length(walked), 1e-4f);
        EXPECT_NEAR(c.screen.x, glm::dot(glm::normalize(walked), right), 1e-3f);
        EXPECT_NEAR(c.screen.y, glm::dot(glm::normalize(walked), up), 1e-3f);
    }

    // Space with W: a dash only, the direction keys are not read while it is held.
    control->movement.reset();
    press(keysAction, {}, {eng::KEY_W, eng::KEY_SPACE});
    EXPECT_EQ(2, control->requestedSlot);
    EXPECT_TRUE(control->movement.dashRequested);
    EXPECT_FALSE(control->movement.moving);
}

TEST_F(PlayerControlTest, ADashWithoutDirectionGoesAFrameLaterAndASecondWithinItsCooldownIsDropped) {
    control->movement.startDash();
    ASSERT_EQ(2, control->requestedSlot);
    run(0.02f, 1);
    EXPECT_EQ(0, log->count("dash")) << "no direction: the request waits one frame";
    EXPECT_TRUE(control->movement.dashWaiting);
    run(0.02f, 1);
    ASSERT_EQ(1, log->count("dash"));
    // Along the heading (0: world +z), 6 units.
    EXPECT_NEAR(0.0f, log->positions.back().x, 1e-3f);
    EXPECT_NEAR(6.0f, log->positions.back().z, 1e-3f);

    // dodgeTime 0.5 + dodgeCooldown 1.0: a dash at 1.0 s is dropped, one at 1.6 s goes.
    run(0.02f, 48);
    control->movement.input = glm::vec2(1.0f, 0.0f);
    control->movement.dash();
    EXPECT_EQ(1, log->count("dash"));
    run(0.02f, 30);
    control->movement.dash();
    EXPECT_EQ(2, log->count("dash"));
}

TEST_F(PlayerControlTest, EmotesGoOutAtMostOnceASecond) {
    control->emote("Cheer");
    run(0.1f, 3);
    control->emote("Hello");
    EXPECT_EQ((std::vector<std::string>{"emote:Cheer"}), log->sent);
    run(0.1f, 5);
    EXPECT_EQ(1u, log->sent.size()) << "at 0.8 s the second still waits";
    control->emote("Help");
    run(0.1f, 2);
    EXPECT_EQ((std::vector<std::string>{"emote:Cheer", "emote:Help"}), log->sent)
        << "the later name replaced the earlier, sent within a frame of the second";
}

TEST_F(PlayerControlTest, TwoSwapsWithinHalfASecondSwapOnce) {
    control->swap();
    EXPECT_EQ(1, control->abilityStateResets);
    run(0.1f, 4);
    control->swap();
    EXPECT_EQ(1, control->abilityStateResets);
    run(0.1f, 2);
    control->swap();
    EXPECT_EQ(2, control->abilityStateResets);
}

// --- abilities ---

Handle<AttackAbilityCGO> ability(const std::string& name, float recharge, float perform) {
    Handle<AttackAbilityCGO> a(new AttackAbilityCGO);
    a->name = name;
    a->recharge = recharge;
    a->performDuration = perform;
    return a;
}

// An ability object whose performs always find their target and are recorded.
class RecordingAbility : public AbilityObject {
public:
    using AbilityObject::AbilityObject;
    bool perform(const Handle<AttackAbilityCGO>& a, const glm::vec3&, const glm::vec3&, bool, bool) override {
        used.push_back(a->name);
        return true;
    }
    std::vector<std::string> used;
};

TEST_F(PlayerControlTest, TheComboListTakesTheFirstRechargedEntry) {
    Handle<RecordingAbility> slot(new RecordingAbility(ability("default", 0.0f, 0.5f)));
    slot->entries.push_back(AbilityObject::Entry{"first", ability("first", 1.0f, 0.5f), -1000000.0f});
    slot->entries.push_back(AbilityObject::Entry{"second", ability("second", 1.0f, 0.5f), -1000000.0f});
    slot->entries.push_back(AbilityObject::Entry{"unloaded", Handle<AttackAbilityCGO>(), -1000000.0f});
    for (float now : {0.0f, 0.2f, 1.6f}) {
        const AbilityObject::UseResult result = slot->use(glm::vec3(0, 0, 1), glm::vec3(0.0f), 0, now);
        EXPECT_FLOAT_EQ(0.5f, result.performTime);
    }
    EXPECT_EQ((std::vector<std::string>{"first", "second", "first"}), slot->used);
    // At 1.65 s both are recharging: the default takes the press; an entry that did not load is
    // skipped.
    slot->use(glm::vec3(0, 0, 1), glm::vec3(0.0f), 0, 1.65f);
    EXPECT_EQ("default", slot->used.back());
}

TEST_F(PlayerControlTest, AReorientOf360ADegreesASecondOverAQuarterSecondTurnsNinetyOfAHalfTurn) {
    Handle<AbilityObject> slot(new AbilityObject(kit.level.get(), kit.mainCharacter.get(), kit.scene.get()));
    Handle<AttackAbilityCGO> turning = ability("turning", 0.0f, 0.25f);
    turning->reorientRate = 2.0f * 3.14159265f;
    // The hero faces +z; the wanted direction is -z.
    const glm::vec2 facing = slot->computeFacing(turning, glm::vec3(0.0f, 0.0f, -1.0f));
    EXPECT_NEAR(1.0f, std::fabs(facing.x), 1e-3f);
    EXPECT_NEAR(0.0f, facing.y, 1e-3f);
    turning->reorientRate = 0.0f;
    const glm::vec2 direct = slot->computeFacing(turning, glm::vec3(0.0f, 0.0f, -1.0f));
    EXPECT_NEAR(-1.0f, direct.y, 1e-5f) << "without a reorient rate the facing is the direction";
}

TEST_F(PlayerControlTest, AModesDrainEndsItWhenTheEnergyRunsOut) {
    Handle<AttackAbilityCGO> mode = ability("mode", 0.0f, 0.5f);
    mode->mode = ON_OFF;
    mode->energyRequiredPerSecond = 10.0f;
    struct Case {
        float energy;
        bool answer;
        float left;
        bool on;
    };
    for (const Case& c : {Case{5.0f, false, 0.0f, false}, Case{7.0f, true, 1.0f, true}}) {
        Handle<AbilityObject> slot(new AbilityObject(mode));
        slot->level = kit.level.get();
        slot->mainCharacter = kit.mainCharacter.get();
        slot->setModeState(true);
        kit.mainCharacter->setEnergy(c.energy);
        EXPECT_EQ(c.answer, slot->update(0.6f));
        EXPECT_NEAR(c.left, kit.mainCharacter->getEnergy(), 1e-4f);
        EXPECT_EQ(c.on, slot->modeState);
    }
}

TEST_F(PlayerControlTest, ASlotIsPerformedThroughTheStateMachineAndTheNextPressWaitsForTheQueueWindow) {
    Handle<RecordingAbility> slot(new RecordingAbility(ability("slash", 0.0f, 0.5f)));
    model->setAbility(0, slot);
    run(0.02f, 1);
    control->selectAbility(0, false);
    run(0.02f, 1);
    ASSERT_EQ(1u, slot->used.size());
    EXPECT_EQ(0, control->performingSlot);
    // 0.1 s into the perform (queue window 0.25 s before its end): the press is dropped.
    run(0.02f, 5);
    control->selectAbility(0, true);
    run(0.02f, 1);
    EXPECT_EQ(1u, slot->used.size());
    EXPECT_EQ(-1, control->requestedSlot);
    run(0.02f, 25);
    EXPECT_EQ(-1, control->performingSlot) << "the perform ended";
    control->selectAbility(0, false);
    run(0.02f, 1);
    EXPECT_EQ(2u, slot->used.size());
}

// A press and its release between two frames, as a quick click or tap comes on a slow machine:
// the press still starts its slot once (an attack that lasts while held ends with the next
// frame), and Space's tap still dashes; a button held keeps attacking.
TEST_F(PlayerControlTest, APressAndItsReleaseBetweenTwoFramesStillAct) {
    const Handle<eng::InputState> idle = keys({});
    auto fire = [&](int32_t slot, bool finished) {
        TriggerActionArgs args;
        args.level = kit.level.get();
        args.control = control.get();
        args.slot = slot;
        makePlayerControlActions()
            ->make(finished ? TriggerActionKind::FireFinished : TriggerActionKind::Fire, args)
            ->perform(Handle<EngObject>(), eng::TwoInputStates(idle, idle), 0.0f);
    };
    struct Case {
        const char* name;
        int32_t slot;
        bool ongoing;
    };
    const Case cases[] = {{"the left button", 0, false}, {"the right button", 1, false},
                          {"the left button on an attack held", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<AttackAbilityCGO> definition = ability("strike", 0.0f, 0.5f);
        definition->ongoing = c.ongoing;
        Handle<RecordingAbility> slot(new RecordingAbility(definition));
        model->setAbility(c.slot, slot);
        run(0.02f, 1);
        fire(c.slot, false);
        fire(c.slot, true);
        run(0.02f, 1);
        EXPECT_EQ(1u, slot->used.size()) << "the press started nothing";
        run(0.02f, 1);
        EXPECT_FALSE(control->activeAbility && control->ongoing) << "the release never ended it";
        run(0.02f, 50);
        EXPECT_EQ(1u, slot->used.size()) << "started again";
        model->setAbility(c.slot, Handle<AbilityObject>());
        run(0.02f, 1);
    }

    // Held for a second (the button's press, then its held state each frame), the left button
    // keeps attacking: a second strike once the first one's half second has run.
    Handle<RecordingAbility> held(new RecordingAbility(ability("strike", 0.0f, 0.5f)));
    model->setAbility(0, held);
    run(0.02f, 1);
    fire(0, false);
    for (int frame = 0; frame < 50; ++frame) {
        run(0.02f, 1);
        fire(0, false);
    }
    fire(0, true);
    run(0.02f, 1);
    EXPECT_EQ(2u, held->used.size());

    // Space down and up between two frames: the dash goes (a frame later, without a direction).
    const Handle<eng::TriggerAction> keysAction = make(TriggerActionKind::DirectionalMovement);
    press(keysAction, {}, {eng::KEY_SPACE});
    press(keysAction, {eng::KEY_SPACE}, {});
    run(0.02f, 2);
    EXPECT_EQ(1, log->count("dash"));
}

// --- interaction and resurrection ---

// What the HUD's overlay and the use actions would hear.
class InteractRecorder : public InteractivesListener, public InteractListener {
public:
    static std::string names(const std::vector<InteractivePtr>& list) {
        std::string text;
        for (const InteractivePtr& interactive : list) text += (text.empty() ? "" : ",") + interactive->getNode()->getName();
        return text;
    }
    void added(const std::vector<InteractivePtr>& list) override { events.push_back("added:" + names(list)); }
    void removed(const std::vector<InteractivePtr>& list) override { events.push_back("removed:" + names(list)); }
    void targetChanged(const InteractivePtr& target) override {
        events.push_back("target:" + (target ? target->getNode()->getName() : std::string()));
    }
    void useStarted(const InteractivePtr& use) override { events.push_back("start:" + use->getNode()->getName()); }
    void useEnded(const InteractivePtr& use) override { events.push_back("end:" + use->getNode()->getName()); }
    std::vector<std::string> events;
};

class InteractionTest : public PlayerControlTest {
protected:
    InteractionTest() : recorder(new InteractRecorder) {
        control->interact->addRangeListener(recorder);
        control->interact->addInteractListener(recorder);
        recorder->events.clear();
    }
    // A fallen teammate that may be resurrected, at that place.
    Handle<CharacterNode> fallen(const std::string& id, const glm::vec3& position) {
        const Handle<CharacterNode> node = kit.addCharacter(id, position);
        node->alive = false;
        node->resurrectable = true;
        return node;
    }
    Handle<InteractRecorder> recorder;
};

TEST_F(InteractionTest, TheNearestUsableWithinItsRadiusIsTheTargetAndEqualDistancesKeepTheScenesFirst) {
    // Both 2 from the hero (within the resurrection's radius of 4); "character.b" comes first in
    // the scene's order. A third lies beyond its radius: listed for the overlay, never the target.
    fallen("character.c", glm::vec3(0.0f, 0.0f, 2.0f));
    fallen("character.b", glm::vec3(2.0f, 0.0f, 0.0f));
    fallen("character.z", glm::vec3(10.0f, 0.0f, 0.0f));
    control->interact->update(false);
    EXPECT_EQ((std::vector<std::string>{"added:character.b,character.c,character.z", "target:character.b"}),
              recorder->events);
    ASSERT_TRUE(control->interact->getTarget());

    // The use key: the resurrection is asked for, and it lasts while the key is held.
    const Handle<eng::TriggerAction> use = make(TriggerActionKind::Use);
    const Handle<eng::TriggerAction> release = make(TriggerActionKind::UseRelease);
    press(use, {}, {eng::KEY_E});
    EXPECT_TRUE(control->useHeld);
    EXPECT_EQ("startResurrect:character.b", log->sent.back());
    press(release, {eng::KEY_E}, {});
    EXPECT_EQ("end:character.b", recorder->events.back());
    EXPECT_FALSE(control->interact->getActiveUse());

    // All three are revived: they leave the set in one call, and the target goes.
    recorder->events.clear();
    for (const auto& entry : kit.scene->getCharacters())
        entry.second->alive = true;
    control->interact->update(false);
    EXPECT_EQ((std::vector<std::string>{"target:", "removed:character.b,character.c,character.z"}), recorder->events);
    EXPECT_TRUE(control->interact->getInRange().empty());
}

TEST_F(InteractionTest, AResurrectionRunsWhileTheKeyIsHeldAndEndsByItsFillItsReleaseOrAWalkAway) {
    fallen("character.b", glm::vec3(2.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        bool held;
        // What happens once it runs: 0 nothing, 1 the key is let go, 2 the hero walks 1.5 away,
        // 3 the hero walks 1.4 away.
        int then;
        const char* sent;
    };
    const Case cases[] = {
        {"key no longer held", false, 0, "abortResurrect"},
        {"held to the full bar", true, 0, "endResurrect"},
        {"let go halfway", true, 1, "abortResurrect"},
        {"walked over sqrt 2 away", true, 2, "abortResurrect"},
        {"walked just under sqrt 2 away", true, 3, "endResurrect"},
    };
    const Handle<eng::TriggerAction> release = make(TriggerActionKind::UseRelease);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->sent.clear();
        hero->setPosition(glm::vec3(0.0f));
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        control->useHeld = c.held;
        control->beginResurrection("character.b");
        if (!c.held) {
            EXPECT_FALSE(control->resurrectState);
            EXPECT_EQ((std::vector<std::string>{"abortResurrect"}), log->sent);
            continue;
        }
        ASSERT_TRUE(control->resurrectState);
        EXPECT_EQ(control->resurrectState.get(), control->inputState.get());
        run(0.1f, 10);
        if (c.then == 1) press(release, {eng::KEY_E}, {});
        if (c.then >= 2) {
            hero->setPosition(glm::vec3(c.then == 2 ? 1.5f : 1.4f, 0.0f, 0.0f));
            kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        }
        run(0.1f, 12);  // past the 2 s fill
        // (Moving the hero by hand also sends where it stops.)
        std::vector<std::string> answers;
        for (const std::string& request : log->sent)
            if (request != "stop") answers.push_back(request);
        EXPECT_EQ((std::vector<std::string>{c.sent}), answers) << "one answer, once";
        EXPECT_FALSE(control->resurrectState);
        EXPECT_FALSE(control->inputState) << "the state ended and was dropped";
    }
}

// --- hover ---

// A model of one 2 x 2 quad facing +z at that place, its transforms current.
Handle<eng::Node> quadModel(const std::string& name, const glm::vec3& position) {
    const Handle<eng::Node> model(new eng::Node(name));
    const Handle<eng::Mesh> body(new eng::Quad("body", 2.0f, 2.0f, eng::QuadOrientation::XY, false));
    body->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    body->updateModelBound();
    model->attachChild(body);
    model->setTranslation(position);
    model->updateGeometricState(0.0f, true);
    return model;
}

TEST_F(PlayerControlTest, TheFullHoverPickHighlightsTheNearestPickablePropUnderThePointer) {
    // Two props with 2 x 2 quads where the kit's camera (at (0, 10, 10)) looks: the nearer one in
    // front wins; the pointer over empty ground clears the hover target and its highlight.
    auto prop = [this](const std::string& id, const glm::vec3& position) {
        const Handle<PropNode> node(new PropNode(kit.scene, quadModel(id, glm::vec3(0.0f)), id, id));
        node->setPosition(position);
        kit.scene->addProp(node);
        node->getSpatial()->updateGeometricState(0.0f, true);
        return node;
    };
    const Handle<PropNode> behind = prop("prop.behind", glm::vec3(0.0f, -2.0f, -2.0f));
    const Handle<PropNode> front = prop("prop.front", glm::vec3(0.0f, 1.0f, 1.0f));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    kit.camera->update();
    kit.level->mainCamera = kit.camera;
    const glm::vec2 centre(640.0f, 512.0f);
    control->hover(centre, 0.1f);
    EXPECT_EQ(front.get(), control->hoverTarget.get());
    EXPECT_TRUE(front->isHighlighted());
    EXPECT_FALSE(behind->isHighlighted());
    control->hover(centre, 0.05f);
    EXPECT_TRUE(front->isHighlighted()) << "the same target keeps its one highlight";
    control->hover(glm::vec2(10.0f, 10.0f), 0.05f);
    EXPECT_FALSE(control->hoverTarget);
    EXPECT_FALSE(front->isHighlighted());
    front->pickable = false;
    control->hover(centre, 0.1f);
    EXPECT_EQ(behind.get(), control->hoverTarget.get()) << "a prop that may not be picked is passed over";
}

TEST_F(PlayerControlTest, AMemberOfAPropGroupIsTriedThroughItsGroupBeforeThePlainProps) {
    // A group (a munge) whose merged model and member "prop.b" lie where a plain prop "prop.a"
    // lies too, all equally near under the pointer: the group's member is found first and keeps
    // the tie, although the scene files "prop.a" first; a member that may not be picked is passed
    // over, and the plain prop takes the tie.
    const glm::vec3 at(0.0f, 1.0f, 1.0f);
    auto prop = [&](const std::string& id) {
        const Handle<PropNode> node(new PropNode(kit.scene, quadModel(id, glm::vec3(0.0f)), id, id));
        node->setPosition(at);
        kit.scene->addProp(node);
        node->getSpatial()->updateGeometricState(0.0f, true);
        return node;
    };
    const Handle<PropNode> plain = prop("prop.a");
    const Handle<PropNode> member = prop("prop.b");
    const Handle<MungePropNode> group(new MungePropNode(kit.scene, quadModel("munge", at)));
    group->propList.push_back(member);
    kit.scene->addMungeProp(group);
    kit.camera->update();
    kit.level->mainCamera = kit.camera;
    const glm::vec2 centre(640.0f, 512.0f);
    control->hover(centre, 0.1f);
    EXPECT_EQ(member.get(), control->hoverTarget.get());

    member->pickable = false;
    control->hover(centre, 0.1f);
    EXPECT_EQ(plain.get(), control->hoverTarget.get());
    EXPECT_FALSE(member->isHighlighted());
}

// --- camera ---

class CameraTest : public PlayerControlTest {
protected:
    CameraTest() : camera(new CameraControl(kit.level.get(), kit.camera)) {
        kit.level->cameraControl = camera;
        camera->mainCharacterChanged(kit.mainCharacter);
    }
    ~CameraTest() override { camera->destroy(); }
    Handle<CameraControl> camera;
};

TEST_F(CameraTest, TheLookAheadDistanceFollowsTheZoomButTheDirectPlacementDoesNot) {
    struct Case {
        float zoom;
        float centre;
        float corner;
    };
    for (const Case& c : {Case{25.0f, 20.0f, 27.25f}, Case{35.0f, 30.0f, 37.25f}}) {
        camera->maxDistance = c.zoom;
        EXPECT_FLOAT_EQ(c.centre, camera->lookAheadDistance(0.0f));
        EXPECT_FLOAT_EQ(c.corner, camera->lookAheadDistance(1.0f)) << "a corner's deflection is normalised to 1";
        camera->updateCamera(false);
        const glm::vec3 T = kit.mainCharacter->getWorldPosition();
        const glm::vec3 placed = kit.camera->location - T - camera->sideOffset - glm::vec3(0.0f, 0.8f, 0.0f);
        EXPECT_NEAR(25.0f, glm::length(placed), 1e-3f);
    }
}

TEST_F(CameraTest, APanReportsItsArrivalOnceAfterItsSecondOfEasingAndItsReturnWhenDropped) {
    run(0.1f, 1);
    camera->update(0.1f);
    camera->pushCameraPan("gate", glm::vec3(10.0f, 0.0f, 10.0f), 20.0f, true, false);
    EXPECT_TRUE(control->locked);
    for (int i = 0; i < 9; ++i) camera->update(0.1f);
    EXPECT_EQ(0, log->count("arrived:gate")) << "t = 0.9 is still easing";
    for (int i = 0; i < 6; ++i) camera->update(0.1f);
    EXPECT_EQ(1, log->count("arrived:gate"));
    const glm::vec3 expected = glm::vec3(10.0f, 0.0f, 10.0f) + camera->viewDirection * 20.0f;
    EXPECT_NEAR(0.0f, glm::length(kit.camera->location - expected), 1e-3f);

    camera->popCameraPan("gate");
    camera->update(0.1f);
    EXPECT_EQ(1, log->count("returned:gate"));
    EXPECT_FALSE(control->locked);
}

// The hero where the kit's camera shows it: (-1, -1) the bottom left of the picture, (1, 1) the top
// right.
glm::vec2 onScreen(eng::Camera& camera, const glm::vec3& point) {
    const glm::vec4 clip = camera.getViewProjectionMatrix() * glm::vec4(point, 1.0f);
    return glm::vec2(clip.x, clip.y) / clip.w;
}

// The camera leads toward the pointer by a third of the way to the ground under it, measured in
// the camera's own view: the hero, in the middle while the pointer rests there, stands a third of
// the half picture off the middle, away from a pointer at the picture's side.
TEST_F(CameraTest, ThePointerLeadsTheViewAThirdOfTheWayTowardTheGroundUnderIt) {
    kit.level->windowWidth = kit.camera->getWidth();
    kit.level->windowHeight = kit.camera->getHeight();
    const glm::vec2 size(static_cast<float>(kit.camera->getWidth()), static_cast<float>(kit.camera->getHeight()));
    struct Case {
        glm::vec2 pointer; // pixels from the bottom left
        float heroX;
    };
    for (const Case& c : {Case{size * 0.5f, 0.0f}, Case{glm::vec2(size.x, size.y * 0.5f), -1.0f / 3.0f},
                          Case{glm::vec2(0.0f, size.y * 0.5f), 1.0f / 3.0f}}) {
        SCOPED_TRACE(::testing::PrintToString(c.pointer.x));
        camera->pointerPosition = c.pointer;
        camera->updateCamera(false);
        for (int i = 0; i < 200; ++i) camera->update(0.05f);
        const glm::vec2 hero = onScreen(*kit.camera, kit.mainCharacter->getWorldPosition());
        EXPECT_NEAR(c.heroX, hero.x, 0.02f);
        EXPECT_LT(std::fabs(hero.y), 0.25f) << "the hero's height in the picture stays near the middle";
    }
}

// A listener hears where the camera's hero stands when it is added and after each move.
class CameraListenerProbe : public CameraControlListener {
public:
    void cameraTargetSet(const glm::vec3& position) override { heard.push_back("set " + text(position)); }
    void cameraMoved(const glm::vec3& position) override { heard.push_back("moved " + text(position)); }
    static std::string text(const glm::vec3& p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.z));
    }
    std::vector<std::string> heard;
};

TEST_F(CameraTest, AListenerHearsTheHerosPlaceWhenAddedAndAfterEachMove) {
    testsupport::CaptureAppender capture;
    kit.mainCharacter->setPosition(glm::vec3(3.0f, 0.0f, 4.0f));
    kit.mainCharacter->getSpatial()->updateGeometricState(0.0f, true);
    eng::Handle<CameraListenerProbe> probe(new CameraListenerProbe);
    camera->addCameraListener(probe.get());
    EXPECT_EQ(std::vector<std::string>{"set 3,4"}, probe->heard);
    camera->addCameraListener(probe.get());
    EXPECT_EQ(1u, capture.count("Attempted to add camera listener twice"));
    EXPECT_EQ(1u, probe->heard.size()) << "a second add tells it nothing";
    camera->update(0.1f);
    ASSERT_EQ(2u, probe->heard.size());
    EXPECT_EQ("moved 3,4", probe->heard.back());
    camera->removeCameraListener(probe.get());
    camera->removeCameraListener(probe.get());
    EXPECT_EQ(1u, capture.count("Attempted to remove camera listener that doesn't exist"));

    // Without a hero to follow the camera tells the origin.
    const Handle<CameraControl> idle(new CameraControl(kit.level.get(), kit.camera));
    eng::Handle<CameraListenerProbe> early(new CameraListenerProbe);
    idle->addCameraListener(early.get());
    EXPECT_EQ(std::vector<std::string>{"set 0,0"}, early->heard);
    idle->destroy();
}

// Spectating runs on the level's task queue, on the queue's clock.
class SpectateTest : public CameraTest {
protected:
    SpectateTest() : clock(new eng::ManualClock), queue(new GameTaskQueue(clock)) { kit.level->taskQueue = queue; }
    ~SpectateTest() override { queue->destroy(); }
    void after(float seconds) {
        clock->advance(IceUtil::Time::milliSeconds(static_cast<IceUtil::Int64>(seconds * 1000.0f)));
        queue->run();
    }
    Handle<eng::ManualClock> clock;
    Handle<GameTaskQueue> queue;
};

TEST_F(SpectateTest, WithTwoCharactersADeathLeavesTheFallenHeroAndSpectatesTheOtherFiveSecondsLater) {
    const Handle<CharacterNode> other = kit.addCharacter("character.other", glm::vec3(5.0f, 0.0f, 0.0f));
    camera->update(0.1f);
    camera->died();
    EXPECT_FALSE(camera->followingOwnCharacter);
    EXPECT_FALSE(camera->followedCharacter) << "the camera no longer follows the fallen hero";
    const glm::vec3 where = kit.camera->location;
    kit.mainCharacter->setPosition(glm::vec3(-6.0f, 0.0f, 2.0f));
    kit.mainCharacter->getSpatial()->updateGeometricState(0.0f, true);
    camera->update(0.1f);
    EXPECT_EQ(where, kit.camera->location) << "it stays where the hero fell";
    camera->died();
    after(4.9f);
    EXPECT_FALSE(camera->followedCharacter);
    after(0.2f);
    EXPECT_EQ(other.get(), camera->followedCharacter.get()) << "the other player, not the fallen hero";
    after(10.0f);
    EXPECT_EQ(other.get(), camera->followedCharacter.get()) << "one switch for one death";

    // Alive again: back to the own hero, and a switch still pending is dropped.
    camera->died();
    camera->revived();
    EXPECT_EQ(kit.mainCharacter.get(), camera->followedCharacter.get());
    EXPECT_TRUE(camera->followingOwnCharacter);
    after(6.0f);
    EXPECT_EQ(kit.mainCharacter.get(), camera->followedCharacter.get());

    // The level's end takes a pending switch off the queue.
    camera->died();
    ASSERT_TRUE(camera->spectateTask);
    camera->destroy();
    EXPECT_FALSE(camera->spectateTask);
    after(6.0f);
    EXPECT_FALSE(camera->followedCharacter);
}

TEST_F(SpectateTest, WithOneCharacterADeathDoesNotSpectate) {
    camera->died();
    EXPECT_EQ(kit.mainCharacter.get(), camera->followedCharacter.get());
    EXPECT_FALSE(camera->spectateTask);
    after(6.0f);
    EXPECT_EQ(kit.mainCharacter.get(), camera->followedCharacter.get());
}

// The camera's own triggers, through the level's layer as the input arrives.
class CameraTriggerTest : public CameraTest {
protected:
    CameraTriggerTest() : layer(new eng::LogicalLayer) { camera->registerTriggers(layer); }
    static Handle<eng::InputState> input(std::vector<int32_t> down, bool leftButton, int32_t dx) {
        eng::KeyMap map;
        for (int32_t key : down) map[key] = eng::KeyRecord{key, true};
        eng::MouseButtonMap buttons;
        buttons[1] = leftButton ? 2 : 1;
        return new eng::InputState(new eng::KeyboardState(map, eng::KeyEvent{0, 0, 0}),
                                   new eng::MouseState(640, 512, dx, 0, 0, buttons, eng::MouseButtonMap()),
                                   eng::InputState::initial()->getTouch(), new eng::GamepadState(std::vector<float>()));
    }
    void apply(const Handle<eng::InputState>& before, const Handle<eng::InputState>& now) {
        layer->getApplier()->applyTriggers(layer->getTriggers(), Handle<EngObject>(), eng::TwoInputStates(before, now),
                                           0.1f);
    }
    Handle<eng::LogicalLayer> layer;
};

TEST_F(CameraTriggerTest, ALeftClickWhileSpectatingFollowsTheNextCharacterAtOnce) {
    const Handle<CharacterNode> other = kit.addCharacter("character.other", glm::vec3(5.0f, 0.0f, 0.0f));
    apply(input({}, false, 0), input({}, true, 0));
    EXPECT_EQ(kit.mainCharacter.get(), camera->followedCharacter.get()) << "following the own hero: no change";
    camera->died();
    apply(input({}, false, 0), input({}, true, 0));
    EXPECT_EQ(other.get(), camera->followedCharacter.get());
    EXPECT_FALSE(camera->spectateTask) << "the pending switch is dropped";
}

TEST_F(CameraTriggerTest, TheFreeCameraFliesOnlyOnceSwitchedOnAndF3GivesTheViewAndTheFogBack) {
    camera->updateCamera(false);
    const glm::vec3 placed = kit.camera->location;
    const glm::vec3 looking = kit.camera->direction;
    FogController& fog = *kit.scene->fogController;
    fog.color = glm::vec4(0.2f, 0.3f, 0.4f, 1.0f);
    fog.start = 10.0f;
    fog.end = 50.0f;
    const Handle<eng::InputState> none = input({}, false, 0);

    apply(none, input({eng::KEY_GRAVE}, false, 40));
    apply(none, input({eng::KEY_LSHIFT, eng::KEY_UP}, false, 0));
    EXPECT_FALSE(camera->freeCamera) << "off until switched on";
    EXPECT_EQ(placed, kit.camera->location);

    EXPECT_EQ("DebugCam enabled", camera->toggleFreeCamera());
    apply(none, input({eng::KEY_GRAVE}, false, 40));
    ASSERT_TRUE(camera->freeCamera);
    EXPECT_GT(glm::length(kit.camera->direction - looking), 0.01f) << "the mouse turned it";
    EXPECT_EQ(glm::vec4(0.0f), fog.color);
    EXPECT_FLOAT_EQ(1000.0f, fog.start);
    EXPECT_FLOAT_EQ(1001.0f, fog.end);
    apply(none, input({eng::KEY_LSHIFT, eng::KEY_UP}, false, 0));
    EXPECT_GT(glm::length(kit.camera->location - placed), 0.0f) << "shift with an arrow flies";
    camera->update(0.1f);
    const glm::vec3 flown = kit.camera->location;
    camera->update(0.1f);
    EXPECT_EQ(flown, kit.camera->location) << "the follow leaves the free camera alone";

    apply(none, input({eng::KEY_F3}, false, 0));
    EXPECT_FALSE(camera->freeCamera);
    EXPECT_NEAR(0.0f, glm::length(kit.camera->location - placed), 1e-4f);
    EXPECT_EQ(glm::vec4(0.2f, 0.3f, 0.4f, 1.0f), fog.color);
    EXPECT_FLOAT_EQ(10.0f, fog.start);
    EXPECT_FLOAT_EQ(50.0f, fog.end);
    EXPECT_EQ("DebugCam disabled", camera->toggleFreeCamera());
}

} // namespace PlayerControlTest
