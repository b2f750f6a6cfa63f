// Shows engine cursors as SDL colour cursors and moves the pointer inside the client's window.
//
// A cursor's native SDL cursor is built from its image on first use; only a 32 x 32 RGBA image
// makes one. A cursor without one (no image, another size or format) leaves the cursor shown
// before it in place. An empty handle and the shared system default cursor show the system arrow.
//
// Main thread only; lives as long as its window.
#ifndef GAMECLIENT_CLIENT_MOUSEMANAGERWIN32_H
#define GAMECLIENT_CLIENT_MOUSEMANAGERWIN32_H

#include <eng/Handle>
#include <eng/Image>
#include <eng/MouseCursor>

#include <cstdint>

struct SDL_Cursor;

namespace GameClient {

class GameWindowWin32;

class MouseManagerWin32 : public eng::MouseManager {
public:
    // `window` outlives the manager.
    explicit MouseManagerWin32(GameWindowWin32* window);
    ~MouseManagerWin32() override;

    void setCursor(const eng::Handle<eng::MouseCursor>& cursor) override;
    // (x, y) in the client area, y from the top edge.
    void setCursorPosition(int32_t x, int32_t y) override;
    // Confinement is the window's (setMouseCaptured); these report that.
    void setGrabbed(bool grabbed) override;
    eng::Handle<EngObject> getGrabbed() override;
    bool isSetPositionSupported() override;
    bool isSetGrabbedSupported() override;

    // Shows the current cursor again, or the arrow when there is none (the pointer entered).
    void applyCursor();

    const eng::Handle<eng::MouseCursor>& getCurrent() const { return m_current; }
    // The native cursor of `cursor`, built from its image when it has none yet; null when its
    // image cannot make one.
    static SDL_Cursor* nativeCursor(eng::MouseCursor& cursor);

private:
    GameWindowWin32* m_window;
    SDL_Cursor* m_arrow;
    eng::Handle<eng::MouseCursor> m_current;
};

} // namespace GameClient

#endif
