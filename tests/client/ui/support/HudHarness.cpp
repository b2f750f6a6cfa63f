/*
 * Builds a running level around a UI manager, so that tests can feed it input and count what gets
 * through. SetUp puts one manual clock behind the window, the updaters and Gwen, then makes the
 * window, level, session and scene kit; makeUi adds the manager and must come before frame, which
 * updates it. Keys and mouse travel as SDL events, and frame flushes them through the triggers,
 * where the level's own actions record what the HUD let pass. TearDown takes things down from the
 * manager outwards to the window.
 */
#include "client/ui/support/HudHarness.h"

#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "ui/BossPortrait.h"
#include "ui/PlayerHUD.h"
#include "ui/ResurrectMinigame.h"
#include "ui/UIIcon.h"

#include <Gwen/Clock.h>
#include <Gwen/Input.h>

#include <eng/InputConditions>
#include <eng/InputWrappers>

namespace hudtest {

namespace {

class KeepStep : public eng::TriggerAction {
public:
    explicit KeepStep(HudLevel* level) : level(level) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        level->steps.push_back(states);
    }

private:
    // A plain pointer, because the level holds the layer that holds this action: a handle back
    // would form a cycle that is never freed.
    HudLevel* level;
};

class CountAction : public eng::TriggerAction {
public:
    explicit CountAction(int& count) : count(count) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override { ++count; }

private:
    // Refers to a counter inside the level, so the action must not run after the level is gone.
    int& count;
};

} // namespace

HudLevel::HudLevel() {
    logicalLayer = new eng::LogicalLayer;
    logicalLayer->registerTrigger(new eng::InputTrigger(new eng::PredicateAlways<eng::TwoInputStates>,
                                                        new KeepStep(this), ""));
    logicalLayer->registerTrigger(
        new eng::InputTrigger(new eng::MouseButtonPressedCondition(1), new CountAction(leftPresses), ""));
    logicalLayer->registerTrigger(
        new eng::InputTrigger(new eng::AnyKeyPressedCondition, new CountAction(keyPresses), ""));
    // Held twice, once by its own type for the tests' counters and once as the level's player
    // control. TearDown clears both.
    control = new CountingPlayerControl(this);
    playerControl = control;
    abilityListModel = new GameClient::AbilityListModel;
}

void CountingSound::play() {
    playing = true;
    ++audio->plays;
}

void HudTest::SetUp() {
    guitest::GuiGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    clock = new eng::ManualClock(IceUtil::Time::seconds(100));
    Gwen::SetClock(clock);
    GameClient::setUpdaterClock(clock);
    Gwen::Input::SetKeyboardFocus(nullptr);
    // The style table the client loads at start-up: empty, every control its defaults.
    GameClient::UIResources::styles = Ice::createProperties();

    // The fixture's window again, with the manual clock behind its task queues and a size that
    // tests may change.
    GameClient::GameWindowServices services;
    services.configuration = window->getConfiguration();
    services.clock = clock;
    audio = new CountingAudio;
    services.audioManager = audio;
    // Lets go of the fixture's window before its replacement is made.
    window = nullptr;
    hudWindow = new HudWindow(services, SIDE, SIDE);
    window = hudWindow;
    window->createGui();
    // The HUD's material types, which the client builds once at start-up.
    GameClient::PlayerHUD::createMaterialTypes();
    GameClient::UIIcon::createMaterialType();
    GameClient::BossPortrait::createMaterialType();
    GameClient::ResurrectProgress::createMaterialType();

    level = new HudLevel;
    // The level gets bare pointers to the window, loadout and session, so TearDown drops the level
    // before the session and window.
    level->window = hudWindow.get();
    level->loadout = &loadout;
    level->audioManager = audio;
    session = new HudSession;
    level->session = session.get();
    kit.reset(new testsupport::SceneKit(level));
    // The first poll initialises the device wrappers (emptying their queues).
    hudWindow->getPhysicalLayer()->poll();
}

void HudTest::TearDown() {
    if (scope) {
        // The gamepad state is static and outlives the test; a button left down would reach the
        // next one.
        eng::ExternalGamepadWrapper::setState(new eng::GamepadState(std::vector<float>(20, 0.0f)));
        Gwen::Input::SetKeyboardFocus(nullptr);
        // Goes before the kit, whose scene still points at the manager.
        if (ui) destroyUi();
        kit.reset();
        if (level) {
            level->session = nullptr;
            level->playerControl = nullptr;
            level->control = nullptr;
        }
        level = nullptr;
        session = nullptr;
        hudWindow = nullptr;
        GameClient::setUpdaterClock(eng::Handle<eng::Clock>());
        Gwen::SetClock(eng::Handle<eng::Clock>());
        GameClient::UIResources::styles = nullptr;
    }
    guitest::GuiGLTest::TearDown();
}

void HudTest::makeUi(bool debugCommands) {
    ui = new GameClient::UIManager(level.get(), debugCommands);
    // Level and scene must both know the manager before it attaches.
    level->uiManager = ui;
    kit->scene->uiManager = ui;
    ui->attachToScene();
}

void HudTest::hidePlayerHud() {
    if (ui && ui->getPlayerHud()) ui->getPlayerHud()->setVisible(false);
}

void HudTest::destroyUi() {
    // Runs while level and scene still point at the manager; only then are the pointers cleared.
    ui->destroy();
    level->uiManager = nullptr;
    if (kit) kit->scene->uiManager = nullptr;
    ui = nullptr;
}

void HudTest::key(SDL_Scancode code, bool down, SDL_Keycode sym) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    send(event);
}

void HudTest::motion(int x, int y, Uint32 buttons) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = buttons;
    send(event);
}

void HudTest::mouseButton(int button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button);
    event.button.x = x;
    event.button.y = y;
    send(event);
}

void HudTest::pad(std::initializer_list<std::pair<int, float> > values) {
    // Values not named are 0, so pad({}) releases everything. An index must be below 20.
    std::vector<float> state(20, 0.0f);
    for (const auto& v : values) state[static_cast<std::size_t>(v.first)] = v.second;
    eng::ExternalGamepadWrapper::setState(new eng::GamepadState(state));
}

void HudTest::frame(float dt) {
    // Input first, so that the update already sees what the triggers changed. The clock does not
    // move with dt; that takes advance.
    hudWindow->input.flush();
    ui->update(dt);
}

void HudTest::advance(double seconds) {
    // Adding 0.5 rounds to the nearest microsecond: a product of 99999.9999 gives 100000, where
    // plain truncation would give 99999.
    clock->advance(IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6 + 0.5)));
}

} // namespace hudtest
