#include "client/GameWindowWin32.h"

#include "client/ControlListing.h"
#include "client/MouseManagerWin32.h"
#include "util/Configuration.h"

#include <eng/CanvasRenderer>
#include <eng/Exception>
#include <eng/GL>
#include <eng/ImageUtils>
#include <eng/InputWrappers>
#include <eng/Key>
#include <eng/Logger>
#include <eng/PhysicalLayer>
#include <eng/Renderer>
#include <eng/SDLInputAdapter>
#include <eng/Scene>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

static eng::Logger gameWindowWin32Logger("com.corvane.client.GameWindowWin32", __FILE__);

namespace GameClient {

namespace {

// Modes narrower than 4:3 by more than rounding (1280 x 1024 is 5:4) are not offered.
const float MIN_ASPECT = 1.3289037f;

[[noreturn]] void fail(int line, const char* message) {
    throw eng::Exception(__FILE__, line, std::string(message) + " (" + SDL_GetError() + ")");
}

// Whether SDL's video runs on a driver that shows nothing, one that SDL took by itself: when no
// display can be opened, SDL quietly falls back to its "offscreen" driver, and the game would run
// unseen, waiting for a player who cannot reach it. Such a driver serves only when asked for by
// name (SDL_VIDEODRIVER).
bool drawsNowhere(const std::string& driver) {
    if (driver != "offscreen" && driver != "dummy" && driver != "evdev") return false;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::string list = asked ? "," + std::string(asked) + "," : std::string();
    return list.find("," + driver + ",") == std::string::npos;
}

// SDL keeps no reason of its own for the display it could not open.
std::string noDisplayReason(const std::string& driver) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string where;
    if (display && *display) where = "the X display \"" + std::string(display) + "\"";
    if (wayland && *wayland)
        where += (where.empty() ? "" : " nor ") + std::string("the Wayland display \"") + wayland + "\"";
    if (where.empty()) where = "a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return "Video init failed! (cannot open " + where + "; SDL offers only its " + driver +
           " driver, which shows nothing)";
}

} // namespace

std::vector<std::pair<int32_t, int32_t> > GameWindowWin32::filterDisplayModes(const std::vector<ModeInfo>& modes) {
    std::vector<std::pair<int32_t, int32_t> > kept;
    for (const ModeInfo& mode : modes) {
        // Desktop modes report 24 bits for 32-bit pixels whose fourth byte is unused.
        const int32_t bits = mode.bitsPerPixel == 24 ? 32 : mode.bitsPerPixel;
        if (bits != 32 || mode.width < 1024 || mode.height < 720) continue;
        if (static_cast<float>(mode.width) / static_cast<float>(mode.height) < MIN_ASPECT) continue;
        const std::pair<int32_t, int32_t> size(mode.width, mode.height);
        if (std::find(kept.begin(), kept.end(), size) == kept.end()) kept.push_back(size);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
                         return static_cast<int64_t>(a.first) * a.second < static_cast<int64_t>(b.first) * b.second;
                     });
    return kept;
}

std::vector<std::pair<int32_t, int32_t> > GameWindowWin32::offeredDisplayModes(const std::vector<ModeInfo>& modes,
                                                                               const ModeInfo& desktop) {
    std::vector<std::pair<int32_t, int32_t> > offered = filterDisplayModes(modes);
    if (desktop.width <= 0 || desktop.height <= 0 ||
        static_cast<float>(desktop.width) / static_cast<float>(desktop.height) >= MIN_ASPECT)
        return offered;
    std::vector<ModeInfo> candidates = modes;
    candidates.push_back(desktop);
    for (const ModeInfo& mode : candidates) {
        const int32_t bits = mode.bitsPerPixel == 24 ? 32 : mode.bitsPerPixel;
        if (bits != 32 || mode.width < 1024 || mode.height < 720) continue;
        // The desktop's shape: w / h == desktop w / desktop h, compared without rounding.
        if (static_cast<int64_t>(mode.width) * desktop.height != static_cast<int64_t>(mode.height) * desktop.width)
            continue;
        const std::pair<int32_t, int32_t> size(mode.width, mode.height);
        if (std::find(offered.begin(), offered.end(), size) == offered.end()) offered.push_back(size);
    }
    std::stable_sort(offered.begin(), offered.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
                         return static_cast<int64_t>(a.first) * a.second < static_cast<int64_t>(b.first) * b.second;
                     });
    return offered;
}

void GameWindowWin32::clampToLargestMode(Configuration& configuration,
                                         const std::vector<std::pair<int32_t, int32_t> >& modes) {
    if (modes.empty()) return;
    const std::pair<int32_t, int32_t>& largest = modes.back();
    const int w = configuration.getProperties()->getPropertyAsIntWithDefault(Configuration::SCREEN_WIDTH, 1024);
    const int h = configuration.getScreenHeight();
    if (w > largest.first || h > largest.second) {
        configuration.setScreenWidth(largest.first);
        configuration.setScreenHeight(largest.second);
    }
}

std::string GameWindowWin32::screenshotName(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond) {
    char name[96];
    std::snprintf(name, sizeof name, "screenshot (%d-%d-%d) (%d-%d-%d-%d).png", year, month, day, hour, minute, second,
                  millisecond);
    return name;
}

GameWindowWin32::GameWindowWin32(Client* client, const GameWindowServices& services)
    : GameWindow(client, services),
      m_window(nullptr),
      m_context(nullptr),
      m_vsync(true),
      m_refreshRate(0),
      m_cursorClipped(false),
      m_installedGLApi(false),
      m_gamepadSubsystem(false) {
    // The window's class on X11 (WM_CLASS): SDL reads it from the environment when its video
    // starts.
    setenv("SDL_VIDEO_X11_WMCLASS", WINDOW_CLASS, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail(__LINE__, "Video init failed!");
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && drawsNowhere(driver)) {
        const std::string reason = noDisplayReason(driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw eng::Exception(__FILE__, __LINE__, reason);
    }
    // Without pads the game is played on keyboard and mouse.
    m_gamepadSubsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_gamepadSubsystem) ENG_LOG_WARN(gameWindowWin32Logger, "no game controller support: %s", SDL_GetError());

    std::vector<ModeInfo> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        modes.push_back(ModeInfo{mode.w, mode.h, static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format))});
    }
    SDL_DisplayMode desktop;
    ModeInfo desktopMode = {0, 0, 0};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        desktopMode = ModeInfo{desktop.w, desktop.h, static_cast<int32_t>(SDL_BITSPERPIXEL(desktop.format))};
    displayModes = offeredDisplayModes(modes, desktopMode);
}

GameWindowWin32::~GameWindowWin32() {
    // Leaving full screen gives the desktop its own mode back.
    if (m_window && fullscreen) SDL_SetWindowFullscreen(m_window, 0);
    // Cursors and the pad belong to the video and controller subsystems closed below.
    mouseManager = nullptr;
    m_input.reset();
    if (m_installedGLApi) {
        eng::GLApi* previous = eng::setGLApi(nullptr);
        if (previous != &eng::glewGLApi()) eng::setGLApi(previous);
    }
    if (m_context) {
        if (SDL_GL_MakeCurrent(m_window, nullptr) != 0) ENG_LOG_ERROR(gameWindowWin32Logger, "Clear contet failed!");
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    if (m_gamepadSubsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int GameWindowWin32::getDesktopWidth() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) fail(__LINE__, "Desktop mode unknown!");
    return mode.w;
}

int GameWindowWin32::getDesktopHeight() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) fail(__LINE__, "Desktop mode unknown!");
    return mode.h;
}

void GameWindowWin32::open() {
    clampToLargestMode(*configuration, displayModes);
    GameWindow::open();
    // SDL would quietly make a one-pixel window of these.
    if (width < 1 || height < 1) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            "bad window size " + std::to_string(width) + "x" + std::to_string(height));
    }

    createNativeWindow();
    createContext();
    m_vsync = configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::VSYNC, 1) != 0;
    applySwapInterval();

    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);

    std::string error;
    if (!eng::loadGLEntryPoints(&error)) {
        throw eng::Exception(__FILE__, __LINE__, "Glew init failed! (" + error + ")");
    }
    eng::setGLApi(&eng::glewGLApi());
    m_installedGLApi = true;

    keyboardWrapper = new eng::ExternalKeyboardWrapper;
    mouseWrapper = new eng::ExternalMouseWrapper;
    gamepadWrapper = new eng::ExternalGamepadWrapper;
    physicalLayer = new eng::PhysicalLayer(keyboardWrapper, mouseWrapper, gamepadWrapper);
    eng::Handle<MouseManagerWin32> mice = new MouseManagerWin32(this);
    mouseManager = mice;
    m_input.reset(new eng::SDLInputAdapter);
    m_input->setWindowHeight(height);
    mice->applyCursor();

    canvasRenderer->scene = emptyScene;
    canvasRenderer->clearFlags = eng::CanvasRenderer::CLEAR_COLOR | eng::CanvasRenderer::CLEAR_DEPTH |
                                 eng::CanvasRenderer::CLEAR_STENCIL;
    // The context outlives display-mode changes here, so the canvas never asks for a new one.
    canvasRenderer->setCanvas(eng::Canvas{width, height, false});
    canvasRenderer->renderer->setClearColor(canvasRenderer->renderer->clearColor);
}

void GameWindowWin32::createNativeWindow() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    const DisplayMode mode = configuration->getDisplayMode();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (mode != DisplayMode::WINDOWED) flags |= SDL_WINDOW_BORDERLESS;
    const int position = mode == DisplayMode::FULLSCREEN ? 0 : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    // SDL sizes the client area, so it is width x height whatever the frame takes.
    m_window = SDL_CreateWindow(WINDOW_TITLE, position, position, width, height, flags);
    if (!m_window) fail(__LINE__, "Create window failed!");
    SDL_SetWindowMaximumSize(m_window, 2 * width, 2 * height);
    if (mode == DisplayMode::FULLSCREEN) changeDisplayMode("Change displaymode failed!");
    m_refreshRate = readRefreshRate();
}

void GameWindowWin32::createContext() {
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) fail(__LINE__, "Create RC failed!");
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) fail(__LINE__, "Set RC failed!");
}

bool GameWindowWin32::changeDisplayMode(const char* failureMessage) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
    SDL_DisplayMode wanted = {SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
    SDL_DisplayMode closest;
    // Only the exact size will do; a near one would stretch the picture.
    if (!SDL_GetClosestDisplayMode(display, &wanted, &closest) || closest.w != width || closest.h != height ||
        SDL_SetWindowDisplayMode(m_window, &closest) != 0 || SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0) {
        ENG_LOG_ERROR(gameWindowWin32Logger, "%s %dx%d: %s", failureMessage, width, height, SDL_GetError());
        return false;
    }
    return true;
}

void GameWindowWin32::readDrawableSize(int& w, int& h) const {
    if (!m_window) return;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
}

int GameWindowWin32::readRefreshRate() {
    SDL_DisplayMode mode;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void GameWindowWin32::applySwapInterval() {
    // Without the swap-control extension the call fails; vsync then only decides the glFinish.
    if (SDL_GL_SetSwapInterval(m_vsync ? 1 : 0) != 0) {
        ENG_LOG_DEBUG(gameWindowWin32Logger, "swap interval not set: %s", SDL_GetError());
    }
}

void GameWindowWin32::applyDisplayMode(bool modeChanged, bool sizeChanged) {
    if (!m_window) return;
    // The options wrote the new settings; take them as open does.
    GameWindow::readDisplaySettings();
    const DisplayMode mode = configuration->getDisplayMode();

    if (modeChanged) {
        SDL_HideWindow(m_window);
        if (!fullscreen) SDL_SetWindowFullscreen(m_window, 0);
        SDL_SetWindowBordered(m_window, mode == DisplayMode::WINDOWED ? SDL_TRUE : SDL_FALSE);
        SDL_ShowWindow(m_window);
    }
    if (modeChanged || sizeChanged) {
        SDL_SetWindowMaximumSize(m_window, 2 * width, 2 * height);
        SDL_SetWindowSize(m_window, width, height);
        if (fullscreen) {
            SDL_SetWindowPosition(m_window, 0, 0);
            changeDisplayMode("Change display mode failed!");
        } else {
            SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        // What the window manager made of it; the size-change event that follows finds it done.
        int w = width, h = height;
        readDrawableSize(w, h);
        if (m_input) m_input->setWindowHeight(h);
        applyPictureSize(w, h);
        if (m_cursorClipped) applyConfinement();
    }
    m_refreshRate = readRefreshRate();
    m_vsync = configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::VSYNC, 1) != 0;
    applySwapInterval();
}

void GameWindowWin32::swapBuffers() {
    if (quit) return;
    if (m_vsync) eng::gl().finish();
    SDL_GL_SwapWindow(m_window);
}

void GameWindowWin32::setMouseCaptured(bool captured) {
    if (configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::MOUSE_CAPTURE, 1) == 0) return;
    m_cursorClipped = captured;
    applyConfinement();
}

void GameWindowWin32::applyConfinement() {
    if (!m_window) return;
    if (m_cursorClipped) {
        const SDL_Rect area = {0, 0, width, height};
        SDL_SetWindowMouseRect(m_window, &area);
    } else {
        SDL_SetWindowMouseRect(m_window, nullptr);
    }
}

bool GameWindowWin32::isGamepadConnected() { return m_input && m_input->isGamepadConnected(); }

void GameWindowWin32::pumpEvents(float) {
    SDL_Event event;
    while (!quit && SDL_PollEvent(&event)) handleEvent(event);
    if (!m_input) return;
    m_input->flush();
    m_input->pollGamepad(quit);
}

bool GameWindowWin32::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // The window is not destroyed here: the client's loop ends and the teardown does it.
        quit = true;
        return true;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            quit = true;
            return true;
        case SDL_WINDOWEVENT_ENTER:
            if (mouseManager) static_cast<MouseManagerWin32&>(*mouseManager).applyCursor();
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Confinement ends with the focus; it comes back with it.
            if (m_cursorClipped) applyConfinement();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The window manager or the player resized the window: the picture follows. The input
            // adapter below takes the new height for the mouse too.
            int w = width, h = height;
            readDrawableSize(w, h);
            resizeDrawable(w, h);
            if (m_cursorClipped) applyConfinement();
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
    const bool handled = m_input && m_input->handleEvent(event);
    // Screenshots also when the window is in the background.
    if (event.type == SDL_KEYDOWN && eng::SDLInputAdapter::keyFromScancode(event.key.keysym.scancode) == eng::KEY_F12) {
        // Beside the picture, written first so that it is there once the picture is: where its
        // controls were, for a harness that reads both.
        if (controlListing) {
            updateControlListing(true);
            controlListing->writeScreenshotCopy();
        }
        saveScreenshot();
        return true;
    }
    return handled;
}

std::string GameWindowWin32::saveScreenshot() {
    if (width <= 0 || height <= 0) return std::string();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Rows of width x 3 bytes without padding.
    eng::gl().pixelStorei(GL_PACK_ALIGNMENT, 1);
    eng::gl().readPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local = std::tm();
    localtime_r(&seconds, &local);
    const std::string name = screenshotName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec, millisecond);
    // Written under a name that no "*.png" matches and renamed once closed, so that whoever
    // watches the folder (a player's file watcher, a test harness) finds each picture whole or not
    // at all. A failed write is not reported: the game goes on, and leaves no part behind.
    const std::string part = name + ".part";
    if (!eng::ImageUtils::writePNG(part, width, height, pixels.data())) return std::string();
    if (std::rename(part.c_str(), name.c_str()) != 0) {
        std::remove(part.c_str());
        return std::string();
    }
    return name;
}

} // namespace GameClient
