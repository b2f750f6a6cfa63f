// The stage of the FX kinds' tests: one level scene with everything an FX kind is built against,
// definitions loaded the way the client loads them, a manual clock, the FX draws seeded or
// scripted, and pictures of the scene (real GL off screen, or recorded GL calls).
//
//     fxstage::FXStage stage;                               // recorded GL, no audio
//     stage.define("fx.test", "cgo/fx/shape", "shape = \"Sphere\", innerRadius = 2");
//     GameClient::FXControllerPtr fx = stage.build("fx.test", stage.monster);
//     stage.deploy(fx);
//     stage.run(1.0f);                                      // 30 frames of 1/30 s
//
// The scene (SceneKit's, tests/support/scene): camera at (0, 10, 10) looking at the origin; a
// grid of 10-unit tiles, cells -1..1 by -1..1, of which cell (0, 0) carries the projection texture
// "TileProjection1"; the local player's hero at the origin, another player's hero at (-4, 0, 0), a
// monster at (4, 0, 0) and a prop at (0, 0, -4), each on a plain engine node named after its id.
//
// Definitions: define() writes a definition text into the stage's own folder, which is looked up
// before the project's content/cgo (so a test may stand in for a sample); load() has a real
// loader bucket load it and runs the bucket to its end. Models, textures, sounds and shaders come
// from the sample content the build writes.
//
// Randomness: every draw of the FX kinds (FXRandom) comes from the stage's generator, seeded per
// stage (THQ_FX_SEED in the environment, else the clock) and named in every failure message of
// the test; script() makes the next draws answer given unit values.
//
// Pictures: with Options::realGL the test fixture must hold the shared GL context (derive it from
// FXStageGLTest); render() draws the scene into an off-screen target of Options::width x height
// pixels. Without it the stage records GL calls, and renderRecorded() answers the calls of one
// frame. screenPoint() maps a world point to that target's pixels.
//
// Sound: with Options::audio the stage makes the real OpenAL manager on OpenAL Soft's null driver
// (a temporary per-user folder whose "alsoft.rc" says drivers=null), over the sample content's
// "audio.xml", and hands it to the window, the loader and the level; the level plays its music
// through the window's music manager, and its HUD (a UI manager) has the narrator.
//
// Main thread only. One stage per test.
#ifndef THQ_TESTS_CLIENT_CGO_FX_SUPPORT_FXSTAGE_H
#define THQ_TESTS_CLIENT_CGO_FX_SUPPORT_FXSTAGE_H

#include "audio/AudioManager.h"
#include "cgo/FXCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/GameWindow.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/PropNode.h"
#include "scene/node/Tile.h"

#include "support/CaptureAppender.h"
#include "support/GLContext.h"
#include "support/RecordingGL.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"

#include <eng/Random>
#include <eng/ResourceLocator>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fxstage {

// Answers the scripted unit values first (each as the 64-bit and the 32-bit draw would give it),
// then the seeded generator's values.
class ScriptedRandom : public eng::RandomGen {
public:
    explicit ScriptedRandom(uint64_t seed) : eng::RandomGen(seed) {}
    uint64_t nextLong() override;
    uint32_t nextInt() override;

    std::deque<double> script;
    // How many draws the script answered.
    int scriptedDraws = 0;
};

// One frame's pixels, bottom row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    // The pixel at (x, y) from the bottom left: r, g, b, a.
    std::vector<int> pixel(int x, int y) const;
    // True when the pixel is within `tolerance` of (r, g, b) in every channel.
    bool near(int x, int y, int r, int g, int b, int tolerance = 24) const;
    // Pixels that differ from (r, g, b) by more than the tolerance.
    int countOther(int r, int g, int b, int tolerance = 24) const;
};

class FXStage {
    // What the scene stands on (folders, GL, audio, window, loader); made first, gone last.
    struct Environment;
    std::unique_ptr<Environment> environment;

public:
    struct Options {
        bool realGL = false;
        bool audio = false;
        int width = 64;
        int height = 64;
    };

    FXStage();
    explicit FXStage(const Options& options);
    ~FXStage();
    FXStage(const FXStage&) = delete;
    FXStage& operator=(const FXStage&) = delete;

    // --- definitions ---
    // The text under the id, in the stage's own folder.
    void define(const std::string& id, const std::string& text);
    // { script = SCRIPT, parameters = { PARAMETERS } }
    void define(const std::string& id, const std::string& script, const std::string& parameters);
    // A file of the stage's own folder, looked up before the sample content: a picture under
    // "texture/", a sound under "sound/" and so on.
    void writeFile(const std::string& path, const std::string& contents);
    // The definition of the id, loaded through a loader bucket run to its end; null when it failed
    // to load or is no T (what went wrong is in `log`).
    template <class T = GameClient::FXCGO>
    eng::Handle<T> load(const std::string& id) {
        return eng::dynamicHandleCast<T>(loadBase(id));
    }

    // --- building and running ---
    // A target context with that source and target (either may be empty).
    eng::Handle<GameClient::FXContext> context(const eng::Handle<GameClient::SceneSpatial>& source,
                                               const eng::Handle<GameClient::SceneSpatial>& target) const;
    // FXCGO::build on the stage's scene; a missing context is the hero acting on `parent`.
    GameClient::FXControllerPtr build(const GameClient::FXCGOPtr& definition,
                                      const eng::Handle<GameClient::SceneSpatial>& parent,
                                      const GameClient::AttachmentType& attachment = GameClient::AttachmentType::NONE,
                                      eng::Handle<GameClient::FXContext> context = eng::Handle<GameClient::FXContext>());
    // The same for the definition of the id (loaded first); a definition that fails to load fails
    // the test and answers null.
    GameClient::FXControllerPtr build(const std::string& id, const eng::Handle<GameClient::SceneSpatial>& parent,
                                      const GameClient::AttachmentType& attachment = GameClient::AttachmentType::NONE,
                                      eng::Handle<GameClient::FXContext> context = eng::Handle<GameClient::FXContext>());
    // Deploys; false for a null controller.
    bool deploy(const GameClient::FXControllerPtr& fx);
    // Frame updates of the scene (and so the FX manager, the spatial and animation controllers)
    // until `seconds` have passed in steps of `dt`.
    void run(float seconds, float dt = 1.0f / 30.0f);
    // One frame of `dt`.
    void frame(float dt = 1.0f / 30.0f) { kit.step(dt); }
    float now() const { return kit.now(); }
    GameClient::FXControllerManager& fx() const { return kit.fx(); }

    // --- randomness ---
    // Restarts the draws from this seed (the failure messages name it).
    void seed(uint64_t seed);
    uint64_t seed() const { return random.seed(); }
    // The next draws answer these unit values in [0, 1), then the seeded generator goes on.
    void script(const std::vector<double>& units);
    // How many draws the script has answered so far.
    int scriptedDraws() const { return random.scriptedDraws; }

    // --- pictures ---
    // One frame of the scene, drawn for real (Options::realGL).
    Picture render();
    // The GL calls of one frame drawn through the recording GL (without Options::realGL).
    std::vector<std::string> renderRecorded();
    // The pixel of the target a world point falls on, from the bottom left.
    glm::vec2 screenPoint(const glm::vec3& world);

    // --- the scene ---
    testsupport::SceneKit kit;
    eng::Handle<GameClient::LevelScene> scene;
    eng::Handle<GameClient::MainCharacterNode> hero;
    eng::Handle<GameClient::CharacterNode> otherHero;
    eng::Handle<GameClient::BeingNode> monster;
    eng::Handle<GameClient::PropNode> prop;
    // The grid's cell (0, 0), the one with projection textures.
    eng::Handle<GameClient::Tile> projectedTile;

    // Warn and Error lines of the client's loggers ("com.corvane.client...") since the stage began.
    testsupport::CaptureAppender log;
    // Set with Options::audio; null otherwise.
    GameClient::AudioManager* audio = nullptr;
    // A game window without a platform, whose session is in the stage's level.
    GameClient::GameWindow* window = nullptr;
    GameClient::ResourceLoaderBucket* bucket = nullptr;
    // Without Options::realGL: every GL call of the stage's life; null otherwise.
    testsupport::RecordingGL* recordingGL = nullptr;

private:
    eng::Handle<GameClient::CGO> loadBase(const std::string& id);

    ScriptedRandom random;
    std::unique_ptr<GameClient::ScopedFXRandom> scopedRandom;
    std::unique_ptr<::testing::ScopedTrace> seedTrace;
};

// A GL test fixture with the shared context current; its stage draws for real. Skipped without
// a display.
class FXStageGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The stage, made in SetUp; null when the test was skipped.
    std::unique_ptr<FXStage> stage;
};

} // namespace fxstage

#endif
