// The player's triggers: the default bindings, bindings from the "bind." and "controller."
// properties (one that names nothing falls back to its default with a Warn), the rebuild that
// withdraws the replaced actions' registrations, the hover rate and push-to-talk.
#include "audio/Channel.h"
#include "client/PlayerInput.h"
#include "client/SWVOIP.h"
#include "client/TriggerActions.h"
#include "platform/PlatformService.h"
#include "util/Configuration.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"

#include <eng/InputState>
#include <eng/Key>
#include <eng/Logger>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace PlayerInputTest {

using namespace GameClient;
using eng::Handle;

// Builds the player's triggers with a maker that swaps game actions for recorders, then feeds
// hand-made input states through the real triggers and compares what ran. Tests set properties,
// call build() and then press() or run(); the actions append their names to the maker's one log,
// which run() empties first. Hover is counted from that log directly, while push-to-talk is
// watched on a real voice chat. The names returned here are indexed by the enum's value without a
// bounds check, so the table must keep the enum's order and grow with it.
const char* kindName(TriggerActionKind kind) {
    static const char* const names[] = {"move", "emote", "relic", "powerup", "use", "useRelease", "swap", "fire",
                                        "fireDone", "hover", "pivot", "stick", "aim", "padUse", "padSecondary",
                                        "padDash", "padRelic"};
    return names[static_cast<int>(kind)];
}

// Records "<kind>[:slot][:emote][:pad]" when it runs; the gamepad use registers as a listener.
class RecordingAction : public eng::TriggerAction {
public:
    // The log is kept by reference, so the maker that owns it has to outlive every action it made.
    RecordingAction(std::vector<std::string>& log, const std::string& name) : log(log), name(name) {}
    void perform(const Handle<EngObject>&, const eng::TwoInputStates&, float) override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};
// Counts itself in on construction and out in unregister(), so the shared counter is the number of
// registrations still standing.
class RegisteredAction : public RecordingAction, public RegisteredTriggerAction {
public:
    RegisteredAction(std::vector<std::string>& log, const std::string& name, int& registrations)
        : RecordingAction(log, name), registrations(registrations) {
        ++registrations;
    }
    void unregister() override { --registrations; }
    int& registrations;
};

class RecordingMaker : public TriggerActionMaker {
public:
    // The name is put together in a fixed order that the expected lists rely on: slot 3 with the
    // gamepad flag gives "padRelic:3:pad". Slot 0 adds nothing, so the first weapon slot reads
    // "fire" and the second "fire:1". Directions are not recorded; each movement key is just
    // "move".
    Handle<eng::TriggerAction> make(TriggerActionKind kind, const TriggerActionArgs& args) override {
        std::string name = kindName(kind);
        if (args.slot) name += ":" + std::to_string(args.slot);
        if (!args.emote.empty()) name += ":" + args.emote;
        if (args.gamepad) name += ":pad";
        if (kind == TriggerActionKind::GamepadInteract) return new RegisteredAction(log, name, registrations);
        return new RecordingAction(log, name);
    }
    std::vector<std::string> log;
    int registrations = 0;
};

class PlayerInputTest : public ::testing::Test {
protected:
    // The maker has to be in place before build(), which is when the actions get made. The empty
    // property set gives each test the default bindings until it calls set().
    PlayerInputTest() : maker(new RecordingMaker), input(new PlayerInput) {
        triggerActionMaker() = maker;
        kit.level->configuration = new Configuration(Ice::createProperties());
    }
    // The hook outlives the fixture, so it is reset here to keep this maker from serving later
    // tests.
    ~PlayerInputTest() override { triggerActionMaker() = nullptr; }

    // Changes the stored text only; key and button bindings follow at the next build().
    void set(const std::string& key, const std::string& value) {
        kit.level->configuration->getProperties()->setProperty(key, value);
    }
    void build() { input->setupTriggers(kit.level.get(), nullptr); }

    // Lists only the keys that are down; pad controls are indexes into 20 values and must stay
    // within 0 to 19, as nothing checks them.
    static Handle<eng::InputState> state(std::vector<int32_t> keys, std::vector<int> pad = {}, int buttons = 0,
                                         int x = 0, int y = 0) {
        eng::KeyMap map;
        for (int32_t key : keys) map[key] = eng::KeyRecord{key, true};
        std::vector<float> values(20, 0.0f);
        for (int control : pad) values[control] = 1.0f;
        eng::MouseButtonMap mouse;
        // The button number doubles as its bit in the mask: buttons = 1 gives {1: 2, 2: 1}, left
        // down and right up. This works for 1 and 2 only, since 3 would overlap both bits.
        for (int b = 1; b <= 2; ++b) mouse[b] = (buttons & b) ? 2 : 1;
        return new eng::InputState(new eng::KeyboardState(map, eng::KeyEvent{0, 0, 0}),
                                   new eng::MouseState(x, y, 0, 0, 0, mouse, eng::MouseButtonMap()),
                                   eng::InputState::initial()->getTouch(), new eng::GamepadState(values));
    }
    // What ran when going from nothing to the state (hover and the sticks' releases aside).
    std::vector<std::string> run(const Handle<eng::InputState>& from, const Handle<eng::InputState>& to) {
        // Cleared on each call, so names left by an earlier run cannot count again.
        maker->log.clear();
        const Handle<eng::LogicalLayer>& layer = input->getLayer();
        layer->getApplier()->applyTriggers(layer->getTriggers(), nullptr, eng::TwoInputStates(from, to), 0.0f);
        std::vector<std::string> ran;
        for (const std::string& name : maker->log)
            if (name != "hover" && name != "stick" && name != "aim") ran.push_back(name);
        // Sorted so that the order of the triggers does not matter; expected lists must therefore
        // be written in alphabetical order. Duplicates stay, as with two "fire" entries.
        std::sort(ran.begin(), ran.end());
        return ran;
    }
    std::vector<std::string> press(std::vector<int32_t> keys, std::vector<int> pad = {}) {
        return run(state({}), state(keys, pad));
    }
    typedef std::vector<std::string> Names;

    testsupport::SceneKit kit;
    // Declared before the input so that it is destroyed after it: the input's end unregisters
    // actions, which still write to this maker's counter.
    Handle<RecordingMaker> maker;
    Handle<PlayerInput> input;
};

TEST_F(PlayerInputTest, TheDefaultBindingsBuildAllTriggersAndHandTheLayerToTheLevel) {
    build();
    EXPECT_EQ(35u, input->getLayer()->getTriggers().size());
    EXPECT_EQ(input->getLayer(), kit.level->getPlayerLayer());
    struct Case {
        std::vector<int32_t> keys;
        std::vector<int> pad;
        Names ran;
    };
    const Case cases[] = {
        {{eng::KEY_W}, {}, {"move"}},
        {{eng::KEY_SPACE}, {}, {"move"}},
        {{eng::KEY_Z}, {}, {"emote:Help"}},
        {{eng::KEY_V}, {}, {"emote:Cheer"}},
        {{eng::KEY_ONE}, {}, {"relic:3"}},
        {{eng::KEY_THREE}, {}, {"relic:5"}},
        {{eng::KEY_FOUR}, {}, {"powerup"}},
        {{eng::KEY_E}, {}, {"use"}},
        {{eng::KEY_TAB}, {}, {"swap"}},
        {{eng::KEY_G}, {}, {}},
        {{}, {19}, {"padSecondary:pad"}},
        {{}, {18}, {"padDash"}},
        {{}, {6}, {"emote:Help:pad"}},
        {{}, {7}, {"emote:Cheer:pad"}},
        {{}, {10}, {"padRelic:3:pad"}},
        {{}, {9}, {"padRelic:5:pad"}},
        {{}, {15}, {"powerup:pad"}},
        {{}, {8}, {"padUse:pad"}},
        {{}, {14}, {"swap:pad"}},
    };
    // Each case starts from an empty state, so it sees a fresh press. KEY_G expects no names
    // because push-to-talk does not show in the maker's log.
    for (const Case& c : cases) EXPECT_EQ(c.ran, press(c.keys, c.pad)) << (c.ran.empty() ? "none" : c.ran[0]);
    // The left button fires slot 0 and pivots; its release finishes; the right button fires slot 1.
    EXPECT_EQ((Names{"fire", "fire", "pivot"}), run(state({}), state({}, {}, 1)));
    // With the button held in both states one of the two "fire" entries is gone: one trigger needs
    // the press itself, the other also runs while the button stays down.
    EXPECT_EQ((Names{"fire", "pivot"}), run(state({}, {}, 1), state({}, {}, 1)));
    EXPECT_EQ((Names{"fireDone"}), run(state({}, {}, 1), state({})));
    EXPECT_EQ((Names{"fire:1"}), run(state({}), state({}, {}, 2)));
    // Releases run the relics and use on the pad, not the swap.
    EXPECT_EQ((Names{"padRelic:3:pad"}), run(state({}, {10}), state({})));
    EXPECT_EQ((Names{"padUse:pad"}), run(state({}, {8}), state({})));
    EXPECT_EQ((Names{}), run(state({}, {14}), state({})));
}

TEST_F(PlayerInputTest, BindingsFromThePropertiesTakeEffectAtTheNextRebuild) {
    build();
    set("controller.SWAP", "XBOX_BUTTON_A|XBOX_BUTTON_B");
    set("controller.USE", "NONE");
    set("bind.MOVE_UP", "KEY_UP");
    // The properties have changed already, but the old triggers stay in force until build() runs
    // again.
    EXPECT_EQ((Names{"move"}), press({eng::KEY_W}));
    build();
    EXPECT_EQ((Names{"swap:pad"}), press({}, {8}));
    // Control 9 is the second alternative for the swap and keeps its default relic too, so one
    // press runs both.
    EXPECT_EQ((Names{"padRelic:5:pad", "swap:pad"}), press({}, {9}));
    EXPECT_EQ((Names{"use"}), press({eng::KEY_E}));
    EXPECT_EQ((Names{"move"}), press({eng::KEY_UP}));
    EXPECT_EQ((Names{}), press({eng::KEY_W}));
    // One fewer than the default 35: "NONE" drops the pad's use trigger, while the two swap
    // buttons still share a single trigger.
    EXPECT_EQ(34u, input->getLayer()->getTriggers().size());
}

TEST_F(PlayerInputTest, ANameThatNamesNothingFallsBackToItsDefaultAndTheRestIsBuilt) {
    set("bind.DASH", "KEY_NOPE");
    set("controller.RELIC1", "XBOX_BUTTON_Y|XBOX_BUTTON_Q");
    // The level and the appender must both be set before build(), which is where the warnings are
    // written.
    testsupport::ScopedLogLevel warn("com.corvane.client.PlayerInput", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ASSERT_NO_THROW(build());
    EXPECT_TRUE(capture.contains("bind.DASH"));
    EXPECT_TRUE(capture.contains("controller.RELIC1"));
    EXPECT_EQ(35u, input->getLayer()->getTriggers().size());
    EXPECT_EQ(input->getLayer(), kit.level->getPlayerLayer());
    EXPECT_EQ((Names{"move"}), press({eng::KEY_SPACE}));
    EXPECT_EQ((Names{"padRelic:3:pad"}), press({}, {10}));
    // The stored texts stay as the player wrote them.
    EXPECT_EQ("KEY_NOPE", kit.level->configuration->getProperties()->getProperty("bind.DASH"));
}

TEST_F(PlayerInputTest, ARebuildWithdrawsTheRegistrationsOfTheActionsItReplaces) {
    for (int i = 0; i < 3; ++i) build();
    // Three builds make three registered actions, and the two replaced ones have withdrawn: 3 - 2
    // = 1.
    EXPECT_EQ(1, maker->registrations);
    // Letting go of the input must withdraw the last registration as well, without another build.
    input = nullptr;
    EXPECT_EQ(0, maker->registrations);
}

TEST_F(PlayerInputTest, HoverRunsAtMostOncePerHundredthOfASecondAndKeepsThePointer) {
    build();
    int hovers = 0;
    // Input states every 1.5 ms of the level's clock, for 18 ms.
    for (int i = 0; i < 12; ++i) {
        // The rate follows the level's clock, not the frame time, which is passed as 0 here.
        kit.level->levelClock = 0.0015f * static_cast<float>(i + 1);
        maker->log.clear();
        const Handle<eng::LogicalLayer>& layer = input->getLayer();
        // Applied directly because run() filters out "hover".
        layer->getApplier()->applyTriggers(layer->getTriggers(), nullptr,
                                           eng::TwoInputStates(state({}), state({}, {}, 0, 100 + i, 50)), 0.0f);
        hovers += static_cast<int>(std::count(maker->log.begin(), maker->log.end(), "hover"));
    }
    // Counting from clock zero, the seventh state (10.5 ms) is the first past 10 ms, and the next
    // run would fall due only after the last state at 18 ms.
    EXPECT_EQ(1, hovers);
    // The last state's x, 100 + 11: the pointer is kept from states whose hover was held back too.
    EXPECT_FLOAT_EQ(111.0f, input->pointerX);
    EXPECT_FLOAT_EQ(50.0f, input->pointerY);
}

TEST_F(PlayerInputTest, PushToTalkSwitchesTheVoiceRecordingUnlessItIsOff) {
    testsupport::TempDir dir;
    Platform::Service service;
    Platform::Settings settings;
    settings.folder = dir.path();
    service.start(settings);
    // Declared after the service it uses, so it is destroyed first. It gets no channels, as only
    // recording is tested.
    const Handle<VOIP> voice(new VOIP(service, std::vector<Handle<Channel> >()));
    input->voice = voice.get();
    build();
    run(state({}), state({eng::KEY_G}));
    EXPECT_TRUE(voice->isRecording());
    // A second press without a release in between leaves recording on, so the key does not act as
    // a toggle.
    run(state({}), state({eng::KEY_G}));
    EXPECT_TRUE(voice->isRecording());
    run(state({eng::KEY_G}), state({}));
    EXPECT_FALSE(voice->isRecording());

    set("pushToTalk", "0");
    // No build() comes before this: unlike the bindings, "pushToTalk" takes effect on the triggers
    // already built.
    run(state({}), state({eng::KEY_G}));
    EXPECT_FALSE(voice->isRecording());
}

} // namespace PlayerInputTest
