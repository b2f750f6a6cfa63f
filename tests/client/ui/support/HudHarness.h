// The in-level HUD's test harness: a real GL window of the GUI fixture's (its GUI, menu skin and
// the engine's SDL input adapter, which tests feed real SDL events), a level on the scene kit (a
// level scene where tests add and remove characters and monsters on real nodes, the recording
// level facade) with a stand-in session, a loadout model, a player control that counts what the
// HUD asks of it, and a level layer that records every input step that reaches it. One manual
// clock stands behind the toolkit clock, the menus' updaters and the window's task queues.
//
//     class MyTest : public hudtest::HudTest {};
//     TEST_F(MyTest, Something) {
//         makeUi();                          // the UI manager of the level, attached to the scene
//         key(SDL_SCANCODE_ESCAPE, true);
//         frame();                           // SDL events flushed, one UI manager update
//         EXPECT_TRUE(ui->getGameMenu()->isOpen);
//     }
//
// Tests that need no HUD of their own use the parts (HudLevel, CountingAudio) directly.
#ifndef THQ_TESTS_CLIENT_UI_SUPPORT_HUDHARNESS_H
#define THQ_TESTS_CLIENT_UI_SUPPORT_HUDHARNESS_H

#include "client/client/GuiFixture.h"

#include "audio/AudioData.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Channel.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "client/LevelInstance.h"
#include "client/PlayerInput.h"
#include "client/PlayerControl.h"
#include "client/SessionInstance.h"
#include "panels/PlayMenus.h"
#include "ui/UIManager.h"

#include "support/scene/SceneKit.h"

#include <eng/Clock>
#include <eng/InputState>
#include <eng/InputTrigger>
#include <eng/LogicalLayer>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace hudtest {

// A GUI window whose size a test changes, as a resize of the real window would.
class HudWindow : public guitest::GuiWindow {
public:
    HudWindow(const GameClient::GameWindowServices& services, int w, int h) : GuiWindow(services, w, h) {}
    void setSize(int w, int h) {
        width = w;
        height = h;
        input.setWindowHeight(h);
    }
    // The window's SDL game controller (tests attach a virtual one).
    bool isGamepadConnected() override { return input.isGamepadConnected(); }
};

// The player's loadout as the menus would hold it.
class LoadoutModel : public GameClient::CharacterConfigModel {};

// Counts what the HUD asks of the player's control; nothing else moves.
class CountingPlayerControl : public GameClient::PlayerControl {
public:
    explicit CountingPlayerControl(GameClient::Level* level) : GameClient::PlayerControl(level) {}
    void stopMovement() override { ++movementStops; }
    void resetAbilityState(bool) override { ++abilityStateResets; }
};

// A session that only holds its flags (skip-spawn-menu is the reload flag).
class HudSession : public GameClient::Session {
public:
    HudSession() {}
    // The session's current level, as a session that entered it holds it.
    void holdLevel(const GameClient::LevelPtr& held) { level = held; }
};

// The level: the window and loadout of the test, a logical layer whose every input step is kept,
// and the counting player control.
class HudLevel : public testsupport::KitLevel {
public:
    HudLevel();
    GameClient::GameWindow* getWindow() const override { return window; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() const override { return loadout; }
    GameClient::MenuPanel* getMenuPanel() const override { return menuPanel; }
    // The level's own facade, whose replies come back to the level.
    void setFacade(const eng::Handle<GameClient::LevelFacade>& levelFacade) { facade = levelFacade; }
    // The player's input, as the level's construction makes it.
    void setPlayerInput(const eng::Handle<GameClient::PlayerInput>& input) { playerInput = input; }

    // The pairs the level's layer was given, oldest first.
    std::vector<eng::TwoInputStates> steps;
    // How often the level's layer saw the left button go down, and any key go down.
    int leftPresses = 0;
    int keyPresses = 0;

    GameClient::GameWindow* window = nullptr;
    GameClient::CharacterConfigModel* loadout = nullptr;
    // The front end's menu hub; none unless a test gives one.
    GameClient::MenuPanel* menuPanel = nullptr;
    CountingPlayerControl* control = nullptr;
};

// A sound that counts its plays in its audio manager.
class CountingAudio;
class CountingSound : public GameClient::Sound {
public:
    CountingSound(CountingAudio* audio, const eng::Handle<GameClient::SoundConfig>& config)
        : audio(audio), config(config) {}
    float getGain() override { return gain; }
    void play() override;
    void setPlayhead(float) override {}
    void setGain(float value) override { gain = value; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    void setDuckable(bool) override {}
    float getDuration() override { return 1.0f; }
    eng::Handle<GameClient::SoundConfig> getConfig() override { return config; }

private:
    CountingAudio* audio;
    eng::Handle<GameClient::SoundConfig> config;
    float gain = 1.0f;
    bool playing = false;
};

// Decoded audio of no samples, named after its source: what the counting audio "decodes".
class StubAudioData : public GameClient::AudioData {
public:
    explicit StubAudioData(const std::string& name) : name(name) {}
    std::string getName() const override { return name; }
    void release() override {}
    eng::ByteBufferHandle getData() const override { return eng::ByteBufferHandle(); }
    float getDuration() const override { return 1.0f; }
    int getSampleRate() const override { return 22050; }
    int getFormat() const override { return 0x1101; }

private:
    std::string name;
};

// An audio manager without a device: every sound it loads counts its plays here; audio data that
// a resource cache loads through it is a stub of the source's name.
class CountingAudio : public GameClient::AudioManager {
public:
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { return eng::Handle<GameClient::AudioMetaDB>(); }
    void restart() override {}
    void shutdown() override {}
    void releaseBuffers() override {}
    eng::Handle<GameClient::AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>&) override {
        return eng::Handle<GameClient::AudioStreamFactory>();
    }
    eng::Handle<GameClient::AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>& source) override {
        if (!source) return eng::Handle<GameClient::AudioData>();
        return new StubAudioData(source->getName());
    }
    eng::Handle<GameClient::Sound> load(const eng::Handle<GameClient::SoundConfig>& config) override {
        return new CountingSound(this, config);
    }
    eng::Handle<GameClient::Foley> load(const eng::Handle<GameClient::FoleyConfig>&) override {
        return eng::Handle<GameClient::Foley>();
    }
    std::vector<eng::Handle<GameClient::Channel> > getChannels() override {
        return std::vector<eng::Handle<GameClient::Channel> >();
    }
    void setGain(float) override {}
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool) override {}
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float) override {}
    void duck() override {}
    void unduck() override {}

    int plays = 0;
};

// The fixture: GL window, level, scene and clock as above; the UI manager once makeUi ran.
class HudTest : public guitest::GuiGLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The level's UI manager (with the debug commands when asked), stored in the level and its
    // scene and attached to the scene, as the running client has it.
    void makeUi(bool debugCommands = false);
    // The player HUD hidden: a test whose pixels or clicks lie where the bottom plate draws.
    void hidePlayerHud();
    // The UI manager destroyed and dropped, as the level's teardown does.
    void destroyUi();

    // Real SDL events into the window's adapter; frame flushes them and runs one UI update.
    void send(SDL_Event event) { hudWindow->input.handleEvent(event); }
    void key(SDL_Scancode code, bool down, SDL_Keycode sym = SDLK_UNKNOWN);
    // Window coordinates, y down (as SDL has them), with the buttons held during the move.
    void motion(int x, int y, Uint32 buttons = 0);
    void mouseButton(int button, bool down, int x, int y);
    void pad(std::initializer_list<std::pair<int, float> > values);
    void frame(float dt = 0.016f);
    // Moves the manual clock (toolkit clock, updaters, task queues).
    void advance(double seconds);

    eng::Handle<eng::ManualClock> clock;
    eng::Handle<HudWindow> hudWindow;
    eng::Handle<HudLevel> level;
    std::unique_ptr<testsupport::SceneKit> kit;
    eng::Handle<HudSession> session;
    LoadoutModel loadout;
    eng::Handle<CountingAudio> audio;
    eng::Handle<GameClient::UIManager> ui;
};

} // namespace hudtest

#endif
