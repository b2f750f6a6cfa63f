// The client's desktop window over SDL2: the native window for the configured display mode
// ("displaymode": FULLSCREEN, WINDOWED, BORDERLESS_WINDOWED), its compatibility-profile GL
// context (depth 24, stencil 8, double buffered) with GLEW's entry points installed as the
// engine's GL API, the swap interval, display-mode changes, the buffer swap, pointer
// confinement, and the event pump that feeds keyboard, mouse, focus and gamepad input to the
// engine's external device wrappers (through eng::SDLInputAdapter). F12 saves a screenshot.
//
// A window, context or GLEW failure throws eng::Exception: the client cannot go on without
// them. A failed display-mode change is logged and the game goes on in the mode it has.
//
// Main thread only.
#ifndef GAMECLIENT_CLIENT_GAMEWINDOWWIN32_H
#define GAMECLIENT_CLIENT_GAMEWINDOWWIN32_H

#include "client/GameWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace eng {
class SDLInputAdapter;
}

namespace GameClient {

class GameWindowWin32 : public GameWindow {
public:
    // The window's class and title.
    static constexpr const char* WINDOW_CLASS = "EngWindow";
    static constexpr const char* WINDOW_TITLE = "Thornquill";

    // One display mode as the platform reports it.
    struct ModeInfo {
        int32_t width;
        int32_t height;
        // 24 counts as 32.
        int32_t bitsPerPixel;
    };

    // Starts SDL's video subsystem and builds the display-mode list. Throws eng::Exception when
    // SDL cannot start.
    GameWindowWin32(Client* client, const GameWindowServices& services);
    // Destroys the context and the window (restoring the desktop mode after full screen); every
    // step runs even when one fails.
    ~GameWindowWin32() override;

    // Clamps the configured size to the largest mode, runs the base open, creates the window and
    // its GL context, sets the swap interval, installs the GL API and creates the input objects.
    // Throws eng::Exception when the window, the context or GLEW cannot be made.
    void open() override;
    void setMouseCaptured(bool captured) override;
    bool isGamepadConnected() override;
    int getDesktopWidth() override;
    int getDesktopHeight() override;
    void applyDisplayMode(bool modeChanged, bool sizeChanged) override;
    void pumpEvents(float frameTime) override;
    void swapBuffers() override;

    // The modes a player may choose: 32 bits (24 counted as 32), at least 1024 x 720, an aspect
    // of at least 1.3289037, each size once; ascending by pixel count.
    static std::vector<std::pair<int32_t, int32_t> > filterDisplayModes(const std::vector<ModeInfo>& modes);
    // filterDisplayModes, and when the desktop's own shape is narrower than that filter lets pass
    // (1280 x 1024 is 5:4), the modes of the desktop's shape too (32 bits, at least 1024 x 720),
    // the desktop's own among them, so that such a desktop still offers a size to choose (the video
    // options list them under "Other"). Ascending by pixel count.
    static std::vector<std::pair<int32_t, int32_t> > offeredDisplayModes(const std::vector<ModeInfo>& modes,
                                                                        const ModeInfo& desktop);
    // When the configured size exceeds the largest of `modes` in either direction, both
    // "screenwidth" and "screenheight" become the largest mode's. Nothing for an empty list.
    static void clampToLargestMode(Configuration& configuration,
                                   const std::vector<std::pair<int32_t, int32_t> >& modes);
    // "screenshot (%d-%d-%d) (%d-%d-%d-%d).png" of a local time: year, month, day, hour,
    // minute, second, milliseconds.
    static std::string screenshotName(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond);

    // Reads the whole client area and writes it as an 8-bit RGB PNG named after the local time
    // into the working directory, under "<name>.part" until it is whole; the name, or empty when
    // the write failed.
    std::string saveScreenshot();

    // Handles one event as the pump does; false when it was not the window's or input's.
    bool handleEvent(const SDL_Event& event);

    SDL_Window* getSDLWindow() const { return m_window; }
    bool isVsync() const { return m_vsync; }
    int getRefreshRate() const { return m_refreshRate; }
    // The last confinement asked for while capture is allowed.
    bool isCursorClipped() const { return m_cursorClipped; }

private:
    void createNativeWindow();
    void createContext();
    void applySwapInterval();
    // The drawable's size as SDL reports it now.
    void readDrawableSize(int& w, int& h) const;
    // Confines the pointer to the window while m_cursorClipped, else frees it.
    void applyConfinement();
    // Switches the display to width x height at 32 bits; false (logged) when it cannot.
    bool changeDisplayMode(const char* failureMessage);
    int readRefreshRate();

    SDL_Window* m_window;
    void* m_context;
    bool m_vsync;
    int m_refreshRate;
    bool m_cursorClipped;
    bool m_installedGLApi;
    bool m_gamepadSubsystem;
    std::unique_ptr<eng::SDLInputAdapter> m_input;
};

} // namespace GameClient

#endif
