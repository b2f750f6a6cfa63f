/*
 * Builds a complete level scene for FX tests and turns its state into pixels or recorded GL calls.
 * The environment comes first: temporary folders, GL, resource locators, window and loader. The
 * stage then puts tiles, characters, a monster and a prop on top of it and installs its own random
 * generator. A definition text written to the temporary folder is found by the locators, loaded
 * through the bucket, built into a controller and advanced by stepping the scene kit. Teardown
 * runs the other way, because the scene still uses the environment while it is taken apart.
 */
#include "client/cgo/fx/support/FXStage.h"

#include "audio/AudioFactory.h"
#include "audio/AudioUtil.h"
#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "cgo/MaterialTypes.h"
#include "client/FogController.h"
#include "client/SessionInstance.h"
#include "fx/SimpleTargetFXContext.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLocation.h"
#include "scene/node/GridNode.h"
#include "ui/FontLibrary.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include "eng/render/RenderFixtures.h"
#include "support/AssetSupport.h"

#include <eng/BMFont>
#include <eng/Camera>
#include <eng/FontProvider>
#include <eng/GL>
#include <eng/Logger>
#include <eng/Node>
#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/TextTypes>
#include <eng/ShaderManager>
#include <eng/TextureManager>

#include <Ice/Initialize.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace fxstage {

using namespace GameClient;

namespace {

// The bitmap fonts the build renders, by style name; any other name has no font.
class StageFonts : public FontLibrary {
public:
    // The folder serves two users: getFont() asks it directly, and the engine's global locator
    // list finds it by resource type. The destructor removes the same handle, so the list does not
    // keep this folder for the next stage.
    StageFonts() : FontLibrary(WithoutFontList()), folder(new eng::DirectoryResourceLocator(THQ_SAMPLE_FONT_DIR)) {
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, folder);
    }
    ~StageFonts() override { eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, folder); }
    // The style name plus ".fnt" is the file name, so a style named "body" looks for "body.fnt".
    // Each call makes a new BMFont; nothing is cached here.
    eng::Handle<eng::BMFont> getFont(const eng::FontStyle& style) override {
        const eng::Handle<eng::ResourceSource> source = folder->locateResource(style.name + ".fnt");
        return source ? eng::Handle<eng::BMFont>(new eng::BMFont(source)) : eng::Handle<eng::BMFont>();
    }
    eng::Handle<eng::ResourceLocator> folder;
};

// A game window without a platform behind it.
class StageWindow : public GameWindow {
public:
    explicit StageWindow(const GameWindowServices& services) : GameWindow(nullptr, services) {}
    int getDesktopWidth() override { return 640; }
    int getDesktopHeight() override { return 480; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}
};

// A session that is in the stage's level and holds no connection.
class StageSession : public Session {
public:
    // The level belongs to the base class, so it is assigned in the body and cannot go in the
    // initializer list.
    explicit StageSession(const LevelPtr& current) { level = current; }
};

// The variable is read as a decimal number. A value that is set but has no leading digits parses
// as 0 and is used as the seed; the clock is taken only when the variable is absent.
uint64_t chooseSeed() {
    if (const char* fixed = std::getenv("THQ_FX_SEED")) return std::strtoull(fixed, nullptr, 10);
    return eng::RandomGen::clockSeed();
}

} // namespace

// Takes one unit from the front of the script per draw, and uses the seeded generator once the
// script is empty. A unit of 0.5 becomes 2^52, and shifted left by 11 it is 2^63, half of the
// 64-bit range. Units must stay below 1, since 1.0 would shift out of the top and come back as 0.
uint64_t ScriptedRandom::nextLong() {
    if (script.empty()) return eng::RandomGen::nextLong();
    const double unit = script.front();
    script.pop_front();
    ++scriptedDraws;
    // The value whose top 53 bits give the unit value back exactly.
    return static_cast<uint64_t>(unit * 9007199254740992.0) << 11;
}

// The 32-bit counterpart shares the same script, so a unit is used up by whichever width is drawn
// first. A unit of 0.25 gives 1073741824, a quarter of 2^32; finer fractions are cut off.
uint32_t ScriptedRandom::nextInt() {
    if (script.empty()) return eng::RandomGen::nextInt();
    const double unit = script.front();
    script.pop_front();
    ++scriptedDraws;
    return static_cast<uint32_t>(unit * 4294967296.0);
}

// Four bytes per pixel, row by row: in a 64-pixel-wide picture (3, 2) starts at (2 * 64 + 3) * 4 =
// 524. Negative coordinates wrap in the unsigned index, but the range check returns before the
// index is used. A point outside, or an empty picture, answers four times -1, which no real
// channel can hold.
std::vector<int> Picture::pixel(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    if (x < 0 || y < 0 || x >= width || y >= height || at + 3 >= rgba.size()) return std::vector<int>(4, -1);
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Alpha is not compared. The tolerance is inclusive: with 24, a channel that is off by 24 still
// matches and one off by 25 does not.
bool Picture::near(int x, int y, int r, int g, int b, int tolerance) const {
    const std::vector<int> p = pixel(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

int Picture::countOther(int r, int g, int b, int tolerance) const {
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!near(x, y, r, g, b, tolerance)) ++count;
    return count;
}

// The constructor builds from the bottom up, and the destructor releases by hand in an order of
// its own instead of leaving it to the members' reverse order.
struct FXStage::Environment {
    explicit Environment(const Options& options)
        : options(options), userData("LOCALAPPDATA", dir.path()), alsoftDrivers("ALSOFT_DRIVERS", "null"),
          mainQueue(new GameTaskQueue) {
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        // OpenAL Soft reads its settings from the per-user folder too.
        dir.write("alsoft.rc", "drivers=null\n");
        // The recording GL has to be in place before the render scope is made, so that GL calls
        // from then on reach it. With real GL the calls go to the context the fixture holds.
        if (!options.realGL) {
            gl.reset(new testsupport::RecordingGL);
            scopedGL.reset(new eng::ScopedGLApi(gl.get()));
        }
        render.reset(new rendertest::RenderScope(options.width, options.height));
        if (options.realGL) {
            target.reset(new testsupport::OffscreenTarget(options.width, options.height));
            // The viewport matches the target's size, which screenPoint() relies on when it maps
            // to pixels.
            eng::gl().viewport(0, 0, options.width, options.height);
        }

        const std::string samples = THQ_SAMPLE_CONTENT_DIR;
        // The stage's own definitions first, so that a test may stand in for a sample.
        addLocator(ResourceLocation::CGO.kind, dir.path() + "/cgo");
        addLocator(ResourceLocation::CGO.kind, THQ_CGO_CONTENT_DIR);
        // Each kind gets the same pair of folders, the stage's own before the samples, so a file
        // from writeFile() is found ahead of the sample of the same name.
        for (const ResourceLocation* location :
             {&ResourceLocation::Model, &ResourceLocation::Animation, &ResourceLocation::Texture,
              &ResourceLocation::Obstruction, &ResourceLocation::NavMesh, &ResourceLocation::Sound,
              &ResourceLocation::Foley, &ResourceLocation::Music, &ResourceLocation::Particle}) {
            addLocator(location->kind, dir.path() + "/" + location->folder);
            addLocator(location->kind, samples + "/" + location->folder);
        }
        addLocator(ResourceLocation::Shader.kind, THQ_SHADER_DIR);
        eng::TextureManager::clear();

        GameWindowServices windowServices;
        windowServices.configuration = new Configuration(Ice::createProperties());
        // Without audio the handle stays empty and is passed on that way to the loader and the
        // level.
        if (options.audio) {
            eng::Handle<AudioMetaDB> meta(new AudioMetaDB(samples));
            meta->load(new eng::FileResourceSource(samples + "/audio.xml"));
            audio = createAudioManager(meta, windowServices.configuration);
            windowServices.audioManager = audio;
        }
        window = new StageWindow(windowServices);
        MaterialCGO::initialize(window.get());

        ResourceServices services;
        services.window = window.get();
        services.mainQueue = mainQueue;
        services.audioManager = audio;
        services.configuration = windowServices.configuration;
        // The member keeps its own handle to the scripting manager, so the destructor can let go
        // of it after the bucket and the resource manager.
        services.definitions = scripting = new ScriptingManager();
        services.fontLibrary = new StageFonts();
        resources = new ResourceManager(services);
        bucket = resources->createBucket();
        // After the window, which configures the logging from its settings.
        warnings.reset(new testsupport::ScopedLogLevel("com.corvane.client", eng::LEVEL_WARN));
    }

    // The session goes first, as it refers to the stage's level. The bucket goes before the
    // manager that made it, and the audio manager is shut down only after the loader and the
    // window have been released. Shaders, material types, textures and expired render objects are
    // cleared while GL is still installed, and the GL scopes themselves go last.
    ~Environment() {
        if (window) window->setSession(eng::Handle<Session>());
        bucket = nullptr;
        resources = nullptr;
        scripting = nullptr;
        mainQueue->destroy();
        clearPrecompiledShaders();
        MaterialTypes::release();
        window = nullptr;
        if (audio) audio->shutdown();
        audio = nullptr;
        for (const auto& entry : locators) eng::ResourceLocatorTool::removeLocator(entry.first, entry.second);
        eng::TextureManager::clear();
        if (options.realGL) rendertest::restoreDefaultGLState();
        eng::RendererUtil::flushExpired();
        target.reset();
        render.reset();
        scopedGL.reset();
        gl.reset();
    }

    // The locator lists are global, so each pair is remembered for the destructor to remove;
    // otherwise a later stage would also search this one's folders.
    void addLocator(int kind, const std::string& folder) {
        eng::Handle<eng::ResourceLocator> locator(new eng::DirectoryResourceLocator(folder));
        eng::ResourceLocatorTool::addLocator(kind, locator);
        locators.push_back(std::make_pair(kind, locator));
    }

    // A copy, because the default constructor passes a temporary; render(), screenPoint() and the
    // destructor read it later.
    Options options;
    // Must be declared before userData, whose initializer reads its path. In the reverse order of
    // destruction the environment variables are also restored before the folder object goes.
    testsupport::TempDir dir;
    testsupport::ScopedEnv userData;
    testsupport::ScopedEnv alsoftDrivers;
    std::unique_ptr<testsupport::ScopedLogLevel> warnings;
    testsupport::AssetReaderScope reader;
    std::unique_ptr<testsupport::RecordingGL> gl;
    // Holds a plain pointer to the recording GL, so it has to be reset before gl.
    std::unique_ptr<eng::ScopedGLApi> scopedGL;
    std::unique_ptr<rendertest::RenderScope> render;
    std::unique_ptr<testsupport::OffscreenTarget> target;
    GameTaskQueuePtr mainQueue;
    eng::Handle<AudioManager> audio;
    eng::Handle<GameWindow> window;
    eng::Handle<ScriptingManager> scripting;
    ResourceManagerPtr resources;
    ResourceLoaderBucketPtr bucket;
    std::vector<std::pair<int, eng::Handle<eng::ResourceLocator> > > locators;
};

FXStage::FXStage() : FXStage(Options()) {}

// The environment is the first member, so it stands before the scene kit is constructed. The plain
// pointers set below are borrowed from it and last as long as the stage does.
FXStage::FXStage(const Options& options) : environment(new Environment(options)), random(chooseSeed()) {
    audio = environment->audio.get();
    window = environment->window.get();
    bucket = environment->bucket.get();
    recordingGL = environment->gl.get();
    scene = kit.scene;
    // The HUD and the fog the screen, HUD and fog FX reach.
    scene->uiManager = new UIManager();
    scene->fogController = new FogController(kit.level.get());
    window->setSession(eng::Handle<Session>(new StageSession(LevelPtr(kit.level.get()))));
    // The level plays its sound and music as the client's does: through the audio manager (with
    // Options::audio) and the window's music manager; its HUD has the narrator.
    kit.level->audioManager = environment->audio;
    kit.level->musicManager = window->getMusicManager();
    if (!scene->uiManager) scene->uiManager = new UIManager();

    kit.camera->resize(options.width, options.height);
    // The cast keeps the aspect ratio a float division: 96 by 64 gives 1.5, where integers would
    // give 1.
    kit.camera->setFrustumPerspective(45.0f, static_cast<float>(options.width) / options.height, 1.0f, 1000.0f);
    kit.camera->update();

    // A grid of 10-unit cells around the origin; the centre cell carries a projected texture.
    kit.grid->tileSize = 10.0f;
    std::vector<TilePtr> tiles;
    for (int column = -1; column <= 1; ++column) {
        for (int row = -1; row <= 1; ++row) {
            BuiltinTextureMap textures;
            if (column == 0 && row == 0)
                textures["TileProjection1"] = std::make_pair(bucket->requestTexture("level.floor.01"), AtlasInfoPtr());
            std::ostringstream name;
            name << "tile." << column << "." << row;
            TilePtr tile(new Tile(scene, eng::Handle<eng::Node>(new eng::Node(name.str())), TileKey(column, row),
                                  textures, 10.0f, 1));
            tiles.push_back(tile);
            if (column == 0 && row == 0) projectedTile = tile;
        }
    }
    kit.grid->registerTiles(tiles);

    hero = kit.mainCharacter;
    otherHero = kit.addCharacter("character.squire.01", glm::vec3(-4.0f, 0.0f, 0.0f));
    monster = kit.addMonster("monster.wolf.01", glm::vec3(4.0f, 0.0f, 0.0f));
    // The prop is made by hand and not by the kit, so its spatial is attached to the scene root
    // here and the node is then told that it is in the scene.
    prop = new PropNode(scene, eng::Handle<eng::Spatial>(new eng::Node("prop.crate.01")), "prop.crate.01",
                        "prop.crate.01");
    prop->setPosition(glm::vec3(0.0f, 0.0f, -4.0f));
    scene->getSceneNodeRoot()->attachChild(prop->getSpatial());
    prop->attachedToScene();
    // A zero-time update gives the nodes their world positions before the first frame, so an FX
    // built at once finds them in place.
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);

    // Installed after the scene is built, and reseeded with its own seed on the next line, so a
    // test's draws start at the beginning of the sequence. That call also sets the trace that
    // names the seed.
    scopedRandom.reset(new ScopedFXRandom(random));
    seed(random.seed());
}

FXStage::~FXStage() {
    seedTrace.reset();
    scopedRandom.reset();
    // The scene kit tears the level down (FX first) while the environment still stands.
}

// The id is the file name under "cgo/", the first folder searched for definitions. Write it before
// the id is loaded.
void FXStage::define(const std::string& id, const std::string& text) { environment->dir.write("cgo/" + id, text); }

// The pieces are pasted in as they are, without escaping: "cgo/fx/shape" and "innerRadius = 2"
// give { script = "cgo/fx/shape", parameters = { innerRadius = 2 } }.
void FXStage::define(const std::string& id, const std::string& script, const std::string& parameters) {
    define(id, "{ script = \"" + script + "\", parameters = { " + parameters + " } }");
}

void FXStage::writeFile(const std::string& path, const std::string& contents) { environment->dir.write(path, contents); }

// The limit of 1000 slices ends the loop even if the bucket never reports that it is done, so a
// stuck load cannot hang the test.
eng::Handle<CGO> FXStage::loadBase(const std::string& id) {
    eng::Handle<CGO> cgo = bucket->loadCGOBase(id);
    // Runs the bucket's queued work to its end, as a level load does before the level starts.
    for (int slices = 0; slices < 1000 && !bucket->process(false); ++slices) {
    }
    return cgo;
}

eng::Handle<FXContext> FXStage::context(const eng::Handle<SceneSpatial>& source,
                                        const eng::Handle<SceneSpatial>& target) const {
    // SimpleTargetFXContext takes the target first, the reverse of this method's own parameter
    // order.
    return eng::Handle<FXContext>(new SimpleTargetFXContext(target, source));
}

FXControllerPtr FXStage::build(const FXCGOPtr& definition, const eng::Handle<SceneSpatial>& parent,
                               const AttachmentType& attachment, eng::Handle<FXContext> fxContext) {
    if (!definition) {
        ADD_FAILURE() << "no definition to build";
        return FXControllerPtr();
    }
    if (!fxContext) fxContext = context(hero, parent);
    return definition->build(scene, parent, attachment, fxContext);
}

FXControllerPtr FXStage::build(const std::string& id, const eng::Handle<SceneSpatial>& parent,
                               const AttachmentType& attachment, eng::Handle<FXContext> fxContext) {
    // The load casts to FXCGO, so a definition that loads as some other class is reported as a
    // failure here too.
    const FXCGOPtr definition = load<FXCGO>(id);
    if (!definition) {
        ADD_FAILURE() << "definition `" << id << "' did not load";
        return FXControllerPtr();
    }
    return build(definition, parent, attachment, fxContext);
}

bool FXStage::deploy(const FXControllerPtr& fx) { return fx && fx->deploy(); }

void FXStage::run(float seconds, float dt) {
    // Rounded to the nearest whole frame, because a quotient just under 30 would lose a frame if
    // truncated. 0.1 seconds in steps of 0.03 is 3.33, so 3 frames run and 0.09 seconds pass. The
    // step must not be zero.
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) kit.step(dt);
}

// Scripted units still waiting are dropped, so the next draw comes from the new seed. The count of
// scripted draws is kept.
void FXStage::seed(uint64_t value) {
    random.setSeed(value);
    random.script.clear();
    std::ostringstream text;
    text << "FX draws seeded with " << value << " (THQ_FX_SEED=" << value << " repeats them)";
    // The old trace must go before the new one is made. Traces form a stack and a trace's end pops
    // the top, so replacing it in one step would push the new one and then pop it again.
    seedTrace.reset();
    seedTrace.reset(new ::testing::ScopedTrace(__FILE__, __LINE__, text.str()));
}

// Appends to the units still waiting, so successive calls queue up in order.
void FXStage::script(const std::vector<double>& units) { random.script.insert(random.script.end(), units.begin(), units.end()); }

Picture FXStage::render() {
    Picture picture;
    if (!environment->options.realGL || !environment->target) {
        ADD_FAILURE() << "render() needs a stage with Options::realGL";
        return picture;
    }
    // Zero time passes: nodes moved since the last frame get their world positions, but the
    // picture does not advance the clock.
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    eng::Renderer renderer;
    kit.camera->update();
    kit.camera->apply(renderer);
    // The background is opaque black, so countOther(0, 0, 0) counts the pixels visibly drawn on.
    eng::gl().clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->render(renderer);
    // The meshes queued themselves; drawn from the queue they draw at once.
    renderer.drawingQueue = true;
    renderer.renderQueue->renderBuckets(renderer);
    renderer.drawingQueue = false;
    picture.width = environment->options.width;
    picture.height = environment->options.height;
    picture.rgba = environment->target->readPixels();
    return picture;
}

std::vector<std::string> FXStage::renderRecorded() {
    if (!recordingGL) {
        ADD_FAILURE() << "renderRecorded() needs a stage without Options::realGL";
        return std::vector<std::string>();
    }
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    // Drops the calls recorded so far, so the answer holds this frame alone; recordingGL's own
    // list starts again from here too.
    recordingGL->clearCalls();
    eng::Renderer renderer;
    kit.camera->update();
    kit.camera->apply(renderer);
    scene->render(renderer);
    // The meshes queued themselves; drawn from the queue they draw at once.
    renderer.drawingQueue = true;
    renderer.renderQueue->renderBuckets(renderer);
    renderer.drawingQueue = false;
    return recordingGL->calls();
}

// Maps -1..1 to the target's size: on a 64-pixel-wide target 0 lands at 32 and 0.5 at 48. The
// result keeps its fraction and is not clamped, so a point out of view falls outside the picture.
// Like Picture, y counts up from the bottom.
glm::vec2 FXStage::screenPoint(const glm::vec3& world) {
    kit.camera->update();
    const glm::vec3 ndc = kit.camera->project(world);
    return glm::vec2((ndc.x + 1.0f) * 0.5f * environment->options.width,
                     (ndc.y + 1.0f) * 0.5f * environment->options.height);
}

void FXStageGLTest::SetUp() {
    testsupport::GLContextTest::SetUp();
    // A skip in the base SetUp() does not end this method by itself; without the return, a real-GL
    // stage would be built with no context.
    if (IsSkipped()) return;
    FXStage::Options options;
    options.realGL = true;
    stage.reset(new FXStage(options));
}

void FXStageGLTest::TearDown() {
    // The stage releases its GL objects as it goes, so it must end before the base class gives up
    // the context. After a skipped SetUp() there is no stage and the reset does nothing.
    stage.reset();
    testsupport::GLContextTest::TearDown();
}

} // namespace fxstage
