// Renders the sample level off screen into the pictures that show it outside the level: the
// loading screen's picture of the level and the opening story's pages. The level is read from its
// description by the client's own reader and drawn by the client's scene with the engine, over the
// sample content the build wrote; the heroes and the wolf enter as their add updates would bring
// them. Each shot of the table below is one PNG (RGB) below the output folder.
//
//     thq_fieldshot <level description> <content folder> <definition folder> <shader folder> <output folder> [stand-ins]
//
// The GL context is an EGL one on Mesa's surfaceless platform (no display, no window: a build
// machine without an X server renders the same), drawing into a frame buffer of its own. Where no
// such context can be made, the tool paints stand-ins of the same size without GL (the field from
// above, in the floor's colours) and says so, so that a machine without a GL driver still builds;
// "stand-ins" asks for them outright (the ThreadSanitizer build, whose tests never show these
// pictures, keeps the driver's threads out of its run).
//
// Everything is drawn twice the size and halved, four samples a pixel.
#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "cgo/MaterialTypes.h"
#include "client/FogController.h"
#include "client/GameWindow.h"
#include "client/LevelData.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <GameContract/Packing.h>

#include <eng/Camera>
#include <eng/GL>
#include <eng/IO>
#include <eng/ImageUtils>
#include <eng/LightManager>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/ShaderManager>
#include <eng/TextureManager>

#include <Ice/Initialize.h>
#include <Ice/Properties.h>

#if THQ_FIELDSHOT_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

#include <glm/glm.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using namespace GameClient;

// One picture: where it goes, its size, the camera, and who stands in the field.
struct Shot {
    const char* path;
    int width, height;
    glm::vec3 eye, target;
    float fieldOfView; // vertical, degrees
    bool knight, squire, wolf;
    glm::vec3 knightAt, squireAt;
};

// The wolf stands where the level description places it; the heroes where the story wants them.
const glm::vec3 WOLF_AT(6.0f, 0.0f, 6.0f);

const Shot SHOTS[] = {
    // The loading screen: the whole field from above its entrance, the knight at the entrance and
    // the wolf in the far corner.
    {"levels/field.png", 1024, 768, glm::vec3(-3.5f, 7.5f, -3.5f), glm::vec3(4.2f, 0.0f, 4.2f), 42.0f, true, false, true,
     glm::vec3(2.0f, 0.0f, 2.0f), glm::vec3()},
    // The login screen: the field from afar, low, the lamp lit; the login box stands at the left.
    {"background.login.png", 1024, 768, glm::vec3(12.0f, 4.5f, -3.5f), glm::vec3(3.0f, 0.0f, 4.5f), 40.0f, false, false,
     false, glm::vec3(), glm::vec3()},
    // The story: the field, quiet, under its lamp.
    {"narrative.gameIntro.01.png", 1024, 768, glm::vec3(4.6f, 1.9f, 0.4f), glm::vec3(4.0f, 0.5f, 6.5f), 50.0f, false,
     false, false, glm::vec3(), glm::vec3()},
    // The wolf has taken it.
    {"narrative.gameIntro.02.png", 1024, 768, glm::vec3(3.4f, 1.3f, 3.0f), glm::vec3(6.0f, 0.5f, 6.0f), 40.0f, false,
     false, true, glm::vec3(), glm::vec3()},
    // The knight and the squire go in.
    {"narrative.gameIntro.03.png", 1024, 768, glm::vec3(0.2f, 1.7f, -0.4f), glm::vec3(5.5f, 0.4f, 5.5f), 44.0f, true,
     true, true, glm::vec3(2.0f, 0.0f, 2.4f), glm::vec3(3.0f, 0.0f, 1.8f)},
};

const int SUPERSAMPLE = 2;

bool makeFolders(const std::string& path) {
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// RGB rows from the top, halved from the RGBA rows from the bottom that GL read.
std::vector<unsigned char> halve(const std::vector<unsigned char>& rgba, int width, int height) {
    const int w = width / SUPERSAMPLE, h = height / SUPERSAMPLE;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int sy = 0; sy < SUPERSAMPLE; ++sy)
                    for (int sx = 0; sx < SUPERSAMPLE; ++sx) {
                        const int gy = height - 1 - (y * SUPERSAMPLE + sy);
                        sum += rgba[(static_cast<size_t>(gy) * width + x * SUPERSAMPLE + sx) * 4 + c];
                    }
                rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<unsigned char>((sum + SUPERSAMPLE * SUPERSAMPLE / 2) / (SUPERSAMPLE * SUPERSAMPLE));
            }
    return rgb;
}

bool writePicture(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
    if (!makeFolders(path)) return false;
    // The engine's writer takes its rows from the bottom, as GL gives them.
    std::vector<unsigned char> flipped(rgb.size());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::copy(rgb.begin() + (height - 1 - y) * row, rgb.begin() + (height - y) * row, flipped.begin() + y * row);
    return eng::ImageUtils::writePNG(path.c_str(), width, height, flipped.data());
}

// The stand-in without GL: the field from above in the floor's two greys inside its walls, on the
// fog's colour.
std::vector<unsigned char> standIn(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    const int side = std::min(width, height) * 3 / 4;
    const int left = (width - side) / 2, top = (height - side) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char c[3] = {58, 62, 70};
            const int fx = x - left, fy = y - top;
            if (fx >= 0 && fy >= 0 && fx < side && fy < side) {
                const int wall = side / 24;
                const bool border = fx < wall || fy < wall || fx >= side - wall || fy >= side - wall;
                const bool light = ((fx * 8 / side) + (fy * 8 / side)) % 2 == 0;
                const unsigned char ground[3] = {static_cast<unsigned char>(light ? 127 : 95),
                                                 static_cast<unsigned char>(light ? 122 : 91),
                                                 static_cast<unsigned char>(light ? 112 : 84)};
                for (int i = 0; i < 3; ++i) c[i] = border ? static_cast<unsigned char>(ground[i] / 2 + 20) : ground[i];
            }
            for (int i = 0; i < 3; ++i) rgb[(static_cast<size_t>(y) * width + x) * 3 + i] = c[i];
        }
    return rgb;
}

// An EGL context on Mesa's surfaceless platform, current until the end.
class OffscreenContext {
public:
#if !THQ_FIELDSHOT_EGL
    OffscreenContext() : why("built without EGL") {}
    bool ok = false;
    std::string why;
#else
    OffscreenContext() {
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            why = "no surfaceless EGL display";
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            why = "EGL does not initialise";
            display = EGL_NO_DISPLAY;
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            why = "EGL offers no desktop OpenGL";
            return;
        }
        // No surface: any surface type will do (the default asks for windows, which the
        // surfaceless platform has none of); the frame buffer is the tool's own.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
            why = "no EGL configuration for OpenGL";
            return;
        }
        // The engine draws through the compatibility profile.
        const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            why = "no current EGL context without a surface";
            return;
        }
        std::string error;
        if (!eng::loadGLEntryPoints(&error)) {
            why = error;
            return;
        }
        ok = true;
    }
    ~OffscreenContext() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
    }
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool ok = false;
    std::string why;

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
#endif
};

// A frame buffer of colour and depth textures of its own size.
class Target {
public:
    Target(int width, int height) : width(width), height(height) {
        eng::GLApi& gl = eng::gl();
        gl.genTextures(1, &colour);
        gl.bindTexture(GL_TEXTURE_2D, colour);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.bindTexture(GL_TEXTURE_2D, 0);
        // The depth as a texture: the engine's GL calls have no render buffers.
        gl.genTextures(1, &depth);
        gl.bindTexture(GL_TEXTURE_2D, depth);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.texImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        gl.bindTexture(GL_TEXTURE_2D, 0);
        gl.genFramebuffersEXT(1, &framebuffer);
        gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        gl.framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
        gl.framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth, 0);
        complete = gl.checkFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        gl.viewport(0, 0, width, height);
    }
    ~Target() {
        eng::GLApi& gl = eng::gl();
        gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        gl.deleteFramebuffersEXT(1, &framebuffer);
        gl.deleteTextures(1, &depth);
        gl.deleteTextures(1, &colour);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    std::vector<unsigned char> read() const {
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        eng::gl().pixelStorei(GL_PACK_ALIGNMENT, 1);
        eng::gl().readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    void bind() const {
        eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        eng::gl().viewport(0, 0, width, height);
    }

    const int width, height;
    bool complete = false;

private:
    GLuint colour = 0, depth = 0, framebuffer = 0;
};

// A game window with no platform behind it: the material definitions and the resource manager
// want one.
class ShotWindow : public GameWindow {
public:
    explicit ShotWindow(const GameWindowServices& services) : GameWindow(nullptr, services) {}
    int getDesktopWidth() override { return 1024; }
    int getDesktopHeight() override { return 768; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}
};

// A level of no session and no server: it holds the scene, the camera and the settings.
class ShotLevel : public Level {
public:
    void enter(const eng::Handle<SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override {}
    const LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }
    void tearDown() { tearDownScene(); }
    LoadingTrackerPtr tracker;
};

// The player's requests go nowhere: nobody plays these pictures.
class SilentFacade : public LevelFacade {
public:
    SilentFacade() : LevelFacade(GameContract::LevelFacadePrx()) {}
    void confirmResultHit(const std::string&, bool, int32_t) override {}
    void teleportCompleted() override {}
    void startResurrect(const std::string&) override {}
    void resurrectFinished() override {}
    void pickup(const std::string&) override {}
    void swap(const glm::vec3&, int32_t, int32_t) override {}
    void stop(const glm::vec3&) override {}
    void endOngoingAbility(Ice::Byte) override {}
    void activate() override {}
    void getGoalState() override {}
    void resurrect() override {}
    void loadLastCheckpoint() override {}
};

class Studio {
public:
    Studio(const std::string& content, const std::string& definitions, const std::string& shaders)
        : communicator(Ice::initialize()), mainQueue(new GameTaskQueue) {
        eng::initAssetReader(communicator);
        eng::ShaderManager::clearCaches();
        eng::LightManager::reset();
        // No frame-buffer capabilities: no colour picker and no post effects, so that the scene
        // draws straight into the shot's own frame buffer.
        eng::RenderContext::setCurrent(new eng::RenderContext(eng::Handle<eng::ContextCapabilities>()));
        addLocator(ResourceLocation::CGO.kind, definitions);
        for (const ResourceLocation* location : {&ResourceLocation::Model, &ResourceLocation::Animation,
                                                 &ResourceLocation::Texture, &ResourceLocation::Obstruction,
                                                 &ResourceLocation::NavMesh, &ResourceLocation::Particle})
            addLocator(location->kind, content + "/" + location->folder);
        addLocator(ResourceLocation::Shader.kind, shaders);
        eng::TextureManager::clear();

        // The texture manager notes every PNG it loads uncompressed, for the game's content; the
        // sample's pictures are PNGs, and the notes would bury what this tool says.
        settings = Ice::createProperties();
        settings->setProperty("log4j.logger.com.corvane.eng.TextureManager", "off");
        GameWindowServices windowServices;
        windowServices.configuration = new Configuration(settings);
        window = new ShotWindow(windowServices);
        MaterialCGO::initialize(window.get());
        ResourceServices services;
        services.window = window.get();
        services.mainQueue = mainQueue;
        services.configuration = windowServices.configuration;
        services.definitions = scripting = new ScriptingManager();
        resources = new ResourceManager(services);
        bucket = resources->createBucket();
    }
    ~Studio() {
        bucket = nullptr;
        resources = nullptr;
        scripting = nullptr;
        mainQueue->destroy();
        clearPrecompiledShaders();
        MaterialTypes::release();
        window = nullptr;
        for (const auto& entry : locators) eng::ResourceLocatorTool::removeLocator(entry.first, entry.second);
        eng::TextureManager::clear();
        eng::RendererUtil::flushExpired();
        eng::RenderContext::setCurrent(eng::Handle<eng::RenderContext>());
        eng::ShaderManager::clearCaches();
        eng::LightManager::reset();
        eng::shutdownAssetReader();
        communicator->destroy();
    }
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    // Runs the bucket's queued work to its end, as a level load does before the level starts.
    void finishLoading() {
        for (int slices = 0; slices < 10000 && !bucket->process(false); ++slices) {
        }
    }

    Ice::CommunicatorPtr communicator;
    Ice::PropertiesPtr settings;
    GameTaskQueuePtr mainQueue;
    eng::Handle<GameWindow> window;
    eng::Handle<ScriptingManager> scripting;
    ResourceManagerPtr resources;
    ResourceLoaderBucketPtr bucket;

private:
    void addLocator(int kind, const std::string& folder) {
        eng::Handle<eng::ResourceLocator> locator(new eng::DirectoryResourceLocator(folder));
        eng::ResourceLocatorTool::addLocator(kind, locator);
        locators.push_back(std::make_pair(kind, locator));
    }
    std::vector<std::pair<int, eng::Handle<eng::ResourceLocator> > > locators;
};

// The level's scene as the client builds it from the description, with the figures of a shot.
class FieldScene {
public:
    FieldScene(Studio& studio, const std::string& description, const Shot& shot)
        : studio(studio), level(new ShotLevel), width(shot.width * SUPERSAMPLE), height(shot.height * SUPERSAMPLE) {
        camera = new eng::Camera(width, height);
        camera->setFrustumPerspective(shot.fieldOfView, static_cast<float>(width) / height, 0.3f, 200.0f);
        camera->location = shot.eye;
        camera->lookAt(shot.target, glm::vec3(0.0f, 1.0f, 0.0f));
        level->renderer = &renderer;
        level->mainCamera = camera;
        level->windowWidth = width;
        level->windowHeight = height;
        level->configuration = new Configuration(studio.settings);
        level->resourceManager = studio.resources.get();
        scene = new LevelScene(level.get());
        level->scene = scene;
        scene->fogController = new FogController(level.get());
        scene->levelFacade = new SilentFacade;

        const eng::Handle<eng::ResourceSource> source(new eng::FileResourceSource(description));
        LevelData data(false, studio.resources.get(), source, "HIGH");
        data.loadResources(studio.bucket);
        for (const char* id : {"monster.wolf", "character.knight.01", "character.squire.01"})
            studio.bucket->loadCGOBase(id);
        studio.finishLoading();
        data.buildScene(scene);
        if (scene->getGridNode()) scene->getGridNode()->setFocus(shot.target);

        if (shot.knight) addHero("s:1", "c:1.1", "character.knight.01", shot.knightAt, true);
        if (shot.squire) addHero("s:2", "c:2.1", "character.squire.01", shot.squireAt, false);
        if (shot.wolf) addWolf(WOLF_AT);
        studio.finishLoading();
    }
    ~FieldScene() {
        level->tearDown();
        eng::gl().useProgram(0);
    }
    FieldScene(const FieldScene&) = delete;
    FieldScene& operator=(const FieldScene&) = delete;

    // A second of frame updates, so that the fog settles and the figures take their idle poses;
    // only the last is drawn.
    std::vector<unsigned char> picture() {
        Target target(width, height);
        if (!target.complete) return std::vector<unsigned char>();
        const float dt = 1.0f / 30.0f;
        for (int frame = 1; frame <= 30; ++frame) scene->update(frame * dt, dt);
        target.bind();
        const glm::vec4 fog = scene->backgroundColour;
        eng::gl().clearColor(fog.r, fog.g, fog.b, 1.0f);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->apply(renderer);
        scene->render(renderer);
        eng::gl().finish();
        return target.read();
    }

private:
    void addHero(const std::string& playerId, const std::string& characterId, const std::string& definition,
                 const glm::vec3& position, bool main) {
        GameContract::SAAddCharacter hero;
        hero.info.playerId = playerId;
        hero.info.characterId = characterId;
        hero.info.state.sgoId = definition;
        hero.info.state.maxHealth = hero.info.state.health = 100;
        hero.info.state.scale = 1.0f;
        hero.info.state.position = GameContract::packPosition(position);
        const eng::Handle<CharacterBuilder> builder(new CharacterBuilder(scene.get(), hero, main, false));
        builder->build();
    }
    void addWolf(const glm::vec3& position) {
        GameContract::SAAddMonster wolf;
        wolf.info.id = "monster.wolf.1";
        wolf.info.otherLabel = "monster.wolf";
        wolf.info.floatValue = 1.0f;
        wolf.info.position = GameContract::packPosition(position);
        wolf.info.flagA = wolf.info.flagB = true;
        wolf.info.maxHealth = wolf.info.health = 30;
        const eng::Handle<MonsterBuilder> builder(new MonsterBuilder(scene.get(), wolf, "", 0.0f));
        builder->build();
    }

    Studio& studio;
    eng::Handle<ShotLevel> level;
    const int width, height;
    eng::Renderer renderer;
    eng::Handle<eng::Camera> camera;
    eng::Handle<LevelScene> scene;
};

} // namespace

int main(int argc, char** argv) {
    const bool standInsOnly = argc == 7 && std::string(argv[6]) == "stand-ins";
    if (argc != 6 && !standInsOnly) {
        std::fprintf(stderr,
                     "usage: %s <level description> <content folder> <definition folder> <shader folder> <output folder> "
                     "[stand-ins]\n",
                     argv[0]);
        return 2;
    }
    const std::string description = argv[1], content = argv[2], definitions = argv[3], shaders = argv[4],
                      output = argv[5];
    // The client's settings are read from the per-user folder: an empty one of the tool's own, so
    // that no player's settings change the pictures (and none are touched).
    const std::string user = output + "/user";
    const std::string settings = user + "/Brindlemoor/Thornquill/tqv.properties";
    std::FILE* file = makeFolders(settings) ? std::fopen(settings.c_str(), "w") : nullptr;
    if (!file) {
        std::fprintf(stderr, "thq_fieldshot: cannot write %s\n", settings.c_str());
        return 1;
    }
    std::fclose(file);
    setenv("LOCALAPPDATA", user.c_str(), 1);
    std::unique_ptr<OffscreenContext> context;
    std::unique_ptr<eng::ScopedGLApi> api;
    if (!standInsOnly) {
        context.reset(new OffscreenContext);
        if (context->ok) api.reset(new eng::ScopedGLApi(&eng::glewGLApi()));
        else
            std::fprintf(stderr, "thq_fieldshot: no off-screen GL (%s): writing stand-in pictures\n", context->why.c_str());
    }
    int failures = 0;
    for (const Shot& shot : SHOTS) {
        std::vector<unsigned char> rgb;
        if (context && context->ok) {
            // A studio of its own for each shot: the engine's caches (textures, shaders, lights)
            // outlive a scene's teardown, which frees what they still name.
            try {
                Studio studio(content, definitions, shaders);
                FieldScene scene(studio, description, shot);
                const std::vector<unsigned char> rgba = scene.picture();
                if (!rgba.empty()) rgb = halve(rgba, shot.width * SUPERSAMPLE, shot.height * SUPERSAMPLE);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "thq_fieldshot: %s: %s\n", shot.path, e.what());
            }
            if (rgb.empty()) std::fprintf(stderr, "thq_fieldshot: %s: the render failed: a stand-in\n", shot.path);
        }
        if (rgb.empty()) rgb = standIn(shot.width, shot.height);
        if (!writePicture(output + "/" + shot.path, shot.width, shot.height, rgb)) {
            std::fprintf(stderr, "thq_fieldshot: cannot write %s/%s\n", output.c_str(), shot.path);
            ++failures;
        }
    }
    api.reset();
    context.reset();
    return failures == 0 ? 0 : 1;
}
