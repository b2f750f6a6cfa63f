// The player's devices on a test's client window: SDL events pushed into the window's queue, as
// the devices give them, each followed by a number of frames; and frames until a condition holds.
// A fixture derives from it and names the window it drives.
#ifndef THQ_TESTS_CLIENT_CLIENT_WINDOWDRIVER_H
#define THQ_TESTS_CLIENT_CLIENT_WINDOWDRIVER_H

#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"

#include <Gwen/Controls/Base.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace clienttest {

class WindowDriver {
protected:
    explicit WindowDriver(int framesPerEvent) : framesPerEvent(framesPerEvent) {}
    virtual ~WindowDriver() = default;

    // The window the events go to and whose frames run.
    virtual GameClient::GameWindow* drivenWindow() = 0;

    // Frames until the condition holds or the seconds have passed.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            drivenWindow()->tick();
        }
        return true;
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) drivenWindow()->tick();
    }
    Uint32 windowId() {
        GameClient::GameWindowWin32* sdl = dynamic_cast<GameClient::GameWindowWin32*>(drivenWindow());
        return sdl ? SDL_GetWindowID(sdl->getSDLWindow()) : 0;
    }
    void pushEvent(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)); }
    // The window takes the input focus.
    void focusWindow() {
        SDL_Event focus = SDL_Event();
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = windowId();
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        pushEvent(focus);
        ticks(2);
    }
    // A left click at the control's centre: the pointer moves there, then the button goes down
    // and up.
    void click(Gwen::Controls::Base* control) {
        ASSERT_TRUE(control);
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        clickAt(at.x, at.y);
    }
    // The same at a point of the window.
    void clickAt(int x, int y) {
        SDL_Event motion = SDL_Event();
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = windowId();
        motion.motion.x = x;
        motion.motion.y = y;
        pushEvent(motion);
        ticks(framesPerEvent);
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e = SDL_Event();
            e.type = type;
            e.button.windowID = windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            pushEvent(e);
            ticks(framesPerEvent);
        }
    }
    // Typed key by key as the keyboard types it: the key goes down, its text follows, it comes up.
    void typeText(const std::string& text) {
        for (char c : text) {
            const SDL_Scancode code = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(c));
            SDL_Event down = SDL_Event();
            down.type = SDL_KEYDOWN;
            down.key.windowID = windowId();
            down.key.state = SDL_PRESSED;
            down.key.keysym.scancode = code;
            down.key.keysym.sym = static_cast<SDL_Keycode>(c);
            pushEvent(down);
            SDL_Event typed = SDL_Event();
            typed.type = SDL_TEXTINPUT;
            typed.text.windowID = windowId();
            typed.text.text[0] = c;
            pushEvent(typed);
            SDL_Event up = down;
            up.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            pushEvent(up);
            ticks(2);
        }
    }
    void pressKey(SDL_Scancode code) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e = SDL_Event();
            e.type = type;
            e.key.windowID = windowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            pushEvent(e);
            ticks(framesPerEvent);
        }
    }

private:
    const int framesPerEvent;
};

} // namespace clienttest

#endif
