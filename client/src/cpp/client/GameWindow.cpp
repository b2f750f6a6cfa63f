#include "client/GameWindow.h"

#include "audio/AudioFactory.h"
#include "cgo/CreditsCGO.h"
#include "client/Client.h"
#include "client/ControlListing.h"
#include "client/GWENRenderer.h"
#include "client/LevelInstance.h"
#include "client/uires/UIResources.h"
#include "audio/AudioManager.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "panels/ControllerCanvas.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "platform/GuiPlatform.h"
#include "platform/PlatformService.h"
#include "scene/node/LevelScene.h"
#include "ui/GWENHud.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/BuiltInMaterials>
#include <eng/CanvasRenderer>
#include <eng/ContextCapabilities>
#include <eng/Display>
#include <eng/InputWrappers>
#include <eng/Logger>
#include <eng/MouseCursor>
#include <eng/PhysicalLayer>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/Scene>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Platform.h>
#include <Gwen/Skins/TexturedBase.h>

#include <IceUtil/Thread.h>

#include <cmath>
#include <mutex>

static eng::Logger gameWindowLogger("com.corvane.client.GameWindow", __FILE__);

namespace GameClient {

namespace {

// Shown while no other scene is set: the frame is the renderer's clear colour.
class EmptyScene : public eng::Scene {
public:
    bool render(eng::Renderer&) override { return true; }
    void update(float, float) override {}
};

std::mutex mainThreadMutex;
IceUtil::ThreadControl mainThread;

} // namespace

GameTimer::GameTimer(const eng::Handle<eng::Clock>& clock) : eng::Timer(clock), m_timeScale(1.0f) {}

float GameTimer::getTimeInSeconds() const { return static_cast<float>(m_gameTime.toSecondsDouble()); }

IceUtil::Time GameTimer::getTime() const { return m_gameTime; }

int64_t GameTimer::getResolution() const { return 1000000; }

float GameTimer::getTimePerFrame() const { return eng::Timer::getTimePerFrame() * m_timeScale; }

void GameTimer::update() {
    eng::Timer::update();
    const double scaled = static_cast<double>(eng::Timer::getTimePerFrame()) * static_cast<double>(m_timeScale);
    m_gameTime += IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(std::llround(scaled * 1e6)));
}

void GameTimer::reset() { eng::Timer::reset(); }

GameWindow::GameWindow(Client* owner, const GameWindowServices& services)
    : client(owner),
      quit(false),
      tasksRun(false),
      currentScene(nullptr),
      width(0),
      height(0),
      fullscreen(false),
      uiScale(1.0f),
      canvas(nullptr),
      configuration(services.configuration),
      platform(services.platform),
      clock(services.clock) {
    if (!configuration) eng::throwNullHandleException(__LINE__);
    timer = new GameTimer(services.clock);
    otherQueue = new GameTaskQueue(services.clock);
    mainQueue = new GameTaskQueue(services.clock);
    levelQueue = new GameTaskQueue(services.clock);
    // The factory chooses the OpenAL or the silent manager from the settings; an OpenAL manager
    // that cannot open a device stays silent, so a machine without sound still starts.
    audioManager = services.audioManager;
    if (!audioManager && services.audioMetaDB) audioManager = createAudioManager(services.audioMetaDB, configuration);
    musicManager = new MusicManager;
    emptyScene = new EmptyScene;
    canvasRenderer = new eng::CanvasRenderer;
    std::lock_guard<std::mutex> lock(mainThreadMutex);
    mainThread = IceUtil::ThreadControl();
}

GameWindow::~GameWindow() {
    ENG_LOG_DEBUG(gameWindowLogger, "~GameWindow");
    // The canvas draws through the skin, and the skin through the renderer.
    delete canvas;
    canvas = nullptr;
    menuSkin = nullptr;
    skin.reset();
    // The atlas pages are the GUI renderer's textures: a later window loads its own.
    if (guiRenderer) TextureAtlas::unload(guiRenderer.get());
    guiRenderer.reset();
    guiPlatform.reset();
}

MenuSkin* GameWindow::getMenuSkin() const { return menuSkin.get(); }

bool GameWindow::isMainThread() {
    std::lock_guard<std::mutex> lock(mainThreadMutex);
    return IceUtil::ThreadControl() == mainThread;
}

bool GameWindow::isFirstStart(const Configuration& config) {
    const Ice::PropertiesPtr properties = config.getProperties();
    if (properties->getPropertyAsIntWithDefault(Configuration::SCREEN_AUTO, 0) != 0) return false;
    // A file that names the mode or the size itself holds the player's choice (the README tells
    // a player to write exactly these keys for a window): nothing to take from the desktop.
    for (const char* key : {Configuration::DISPLAY_MODE, Configuration::SCREEN_WIDTH, Configuration::SCREEN_HEIGHT})
        if (!properties->getProperty(key).empty()) return false;
    return true;
}

void GameWindow::open() {
    Configuration& config = *configuration;
    if (isFirstStart(config)) {
        // First start: the desktop as it is, in full screen.
        config.setScreenHeight(getDesktopHeight());
        config.setScreenWidth(getDesktopWidth());
        config.setDisplayMode(DisplayMode::FULLSCREEN);
        config.setScreenAuto();
        config.save();
    }
    readDisplaySettings();
}

void GameWindow::readDisplaySettings() {
    Configuration& config = *configuration;
    fullscreen = config.getDisplayMode() == DisplayMode::FULLSCREEN;
    width = config.getProperties()->getPropertyAsIntWithDefault(Configuration::SCREEN_WIDTH, 1024);
    height = config.getScreenHeight();

    eng::gammaEnabled = config.getProperties()->getPropertyAsIntWithDefault(Configuration::GAMMA_CORRECTED, 0) != 0;
    eng::gamma = config.getFloat(Configuration::GAMMA, 1.0f);
    eng::screenWidth = width;
    eng::screenHeight = height;
    const float scale = UIResources::scaleForWindow(width, height);
    eng::guiScaleFactor = scale;
    UIResources::uiScale = scale;
}

void GameWindow::setMouseCaptured(bool) {}

bool GameWindow::isGamepadConnected() { return false; }

MenuPanel* GameWindow::getMenuHub() const { return client ? client->getMenu().get() : nullptr; }

eng::Handle<CreditsCGO> GameWindow::getCredits() const {
    return client ? client->getCredits() : eng::Handle<CreditsCGO>();
}

int GameWindow::getDefaultFontSize() { return 12; }

void GameWindow::setSession(const eng::Handle<Session>& current) { session = current; }

void GameWindow::tick() {
    timer->update();
    const float dt = timer->getTimePerFrame();

    pumpEvents(dt);

    if (audioManager) audioManager->update(dt);
    if (musicManager) musicManager->update(dt);

    if (platform) platform->runCallbacks();
    // The voice chat of the current login, after the callbacks that may have brought its peers.
    if (SteamWorks* services = SteamWorks::instance()) {
        if (VOIP* voice = services->getVoice()) voice->update(dt);
    }

    tasksRun = false;
    if (currentScene) {
        // The GUI scene's update drains the queues itself, after its input triggers.
        if (guiRenderer) guiRenderer->frameTime = dt;
        currentScene->update(timer->getTimeInSeconds(), dt);
    }

    // Keep-alive, inactivity and the level. Held locally: the tick may end the session, and the
    // client then drops it from the window.
    if (session) {
        const eng::Handle<Session> current = session;
        current->tick(dt);
    }

    // A level scene is shown: nobody drained the queues yet.
    if (!tasksRun) runTaskQueues();

    render();
    // After drawing, when the canvas has laid out what this frame shows. A request is removed only
    // once this frame's listing is in place: the harness reads the listing as soon as it finds the
    // request gone. A failed write leaves the request for the next frame to answer.
    if (controlListing) {
        const bool requested = controlListing->hasRequest();
        if (updateControlListing(requested) && requested) controlListing->removeRequest();
    }
    swapBuffers();
}

bool GameWindow::updateControlListing(bool requested) {
    MenuPanel* hub = getMenuHub();
    const void* panel = hub ? hub->getCurrentPanel() : nullptr;
    LevelScene* level = dynamic_cast<LevelScene*>(canvasRenderer->scene.get());
    if (requested || panel != listedPanel) {
        listedPanel = panel;
        controlListing->setEntities(ControlListing::locateEntities(level, width, height));
    }
    // The level's HUD, with the start menu and the hero's bars, is a canvas of the level's own.
    Gwen::Controls::Canvas* hud = nullptr;
    if (session && session->getLevel() && session->getLevel()->uiManager &&
        session->getLevel()->uiManager->getGwenHud())
        hud = session->getLevel()->uiManager->getGwenHud()->getCanvas();
    return controlListing->update(canvas, requested, hud, level);
}

void GameWindow::runTaskQueues() {
    tasksRun = true;
    mainQueue->run();
    levelQueue->run();
}

void GameWindow::render() {
    if (canvasRenderer->renderer) canvasRenderer->render();
}

void GameWindow::setScene(eng::Scene* scene) {
    if (scene == currentScene) return;
    if (canvasRenderer->renderer) canvasRenderer->renderer->setClearColor(eng::Renderer::defaultClearColor());
    currentScene = scene;
    canvasRenderer->scene = scene;
}

void GameWindow::setLevelScene(const eng::Handle<eng::Scene>& scene) {
    currentScene = nullptr;
    if (canvasRenderer->scene.get() != scene.get()) canvasRenderer->scene = scene;
}

Viewport GameWindow::getScaledViewport() const {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Viewport v;
    v.x = static_cast<int32_t>((w - w * uiScale) * 0.5f);
    v.y = static_cast<int32_t>((h - h * uiScale) * 0.5f);
    v.width = static_cast<int32_t>(w * uiScale);
    v.height = static_cast<int32_t>(h * uiScale);
    return v;
}

void GameWindow::resetLevelQueue() {
    eng::Handle<GameTaskQueue> old = levelQueue;
    old->destroy();
    levelQueue = new GameTaskQueue(clock);
}

void GameWindow::resizeDrawable(int32_t w, int32_t h) {
    if (w < 1 || h < 1 || (w == width && h == height)) return;
    ENG_LOG_INFO(gameWindowLogger, "the window's picture is %dx%d now (was %dx%d)", w, h, width, height);
    applyPictureSize(w, h);
}

void GameWindow::applyPictureSize(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    width = w;
    height = h;
    eng::screenWidth = w;
    eng::screenHeight = h;
    // Before the GL context exists there is nothing to draw at any size yet.
    if (canvasRenderer->renderer) canvasRenderer->setCanvas(eng::Canvas{w, h, false});
    if (guiRenderer) guiRenderer->setViewportHeight(h);
    if (canvas) {
        canvas->SetSize(w, h);
        canvas->Invalidate();
        canvas->InvalidateChildren(true);
    }
    Level* level = session ? session->getLevel().get() : nullptr;
    if (!level) return;
    level->windowWidth = w;
    level->windowHeight = h;
    level->screenRect = Level::ScreenRect{0, 0, w, h};
    if (level->uiManager && level->uiManager->getGwenHud())
        if (Gwen::Controls::Canvas* hud = level->uiManager->getGwenHud()->getCanvas()) hud->SetSize(w, h);
    // New post-effect frame buffers at the new size, then the HUD laid out over it.
    if (level->scene) level->scene->resize(w, h);
}

eng::Handle<eng::ContextCapabilities> GameWindow::getRenderCapabilities() const {
    if (!canvasRenderer->context) return eng::Handle<eng::ContextCapabilities>();
    return canvasRenderer->context->capabilities;
}

void GameWindow::setSimulationScale(float scale) { timer->setTimeScale(scale); }

void GameWindow::createGui() {
    if (guiRenderer) return;
    // The toolkit's text boxes copy and paste through SDL's clipboard and its controls set SDL's
    // system cursors.
    guiPlatform.reset(new Platform::GuiPlatform);
    Gwen::Platform::SetBackend(guiPlatform.get());
    guiRenderer.reset(new GWENRenderer(height));
    skin.reset(new Gwen::Skin::TexturedBase(guiRenderer.get()));
    skin->Init("DefaultSkin.png");
    skin->SetDefaultFont("opensans-semibold", static_cast<float>(getDefaultFontSize()));
    // The colours are sampled: the skin image's pixels are not needed any more.
    if (TextureEntry* entry = static_cast<TextureEntry*>(skin->GetSkinTexture().data)) entry->image = nullptr;
    // The UI atlases (common, panels, hud), then the menus' skin cut from them.
    guiRenderer->loadCommonAtlases();
    guiRenderer->loadPanelsAtlases();
    guiRenderer->loadHudAtlases();
    menuSkin = new MenuSkin(skin.get());
    // The menu canvas: the toolkit's canvas with the gamepad's controller mode.
    canvas = menuSkin ? new ControllerCanvas(*menuSkin) : new ControllerCanvas(skin.get());
    canvas->SetSize(width, height);
    const std::string listingPath = configuration->getProperties()->getProperty(ControlListing::PROPERTY);
    if (!listingPath.empty()) controlListing.reset(new ControlListing(listingPath));
}

void GameWindow::close() {
    // The destroyed queues stay in place: a thread that still posts to one is refused (and
    // logged) rather than finding no queue.
    mainQueue->destroy();
    otherQueue->destroy();
    // The music stops before the audio shuts down under it.
    if (musicManager) {
        musicManager->stopAll();
        musicManager = nullptr;
    }
    if (audioManager) audioManager->shutdown();
}

} // namespace GameClient
