/*
 * Shows engine cursors through SDL. setCursor chooses between the system arrow and a colour cursor
 * that nativeCursor builds from the image, and stores the accepted choice in m_current.
 * applyCursor later shows that choice again from the native handle kept on the engine cursor,
 * without building anything. Because the handle is stored there with its release function, a
 * successful conversion is not repeated.
 */
#include "client/MouseManagerWin32.h"

#include "client/GameWindowWin32.h"

#include <eng/Image>
#include <eng/Logger>

#include <SDL.h>

#include <cstring>

static eng::Logger mouseManagerWin32Logger("com.corvane.client.MouseManagerWin32", __FILE__);

namespace GameClient {

namespace {

const int32_t CURSOR_SIZE = 32;

void releaseNativeCursor(void* native) { SDL_FreeCursor(static_cast<SDL_Cursor*>(native)); }

} // namespace

MouseManagerWin32::MouseManagerWin32(GameWindowWin32* window)
    : m_window(window), m_arrow(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)) {}

MouseManagerWin32::~MouseManagerWin32() {
    // The arrow is this manager's own and is freed here. Cursors built from images are registered
    // on their engine cursors with releaseNativeCursor, so this destructor just drops its
    // reference.
    m_current = nullptr;
    if (m_arrow) SDL_FreeCursor(m_arrow);
}

SDL_Cursor* MouseManagerWin32::nativeCursor(eng::MouseCursor& cursor) {
    if (cursor.getNativeHandle()) return static_cast<SDL_Cursor*>(cursor.getNativeHandle());
    const eng::Handle<eng::Image>& image = cursor.getImage();
    // Only the one layout a cursor image has: 32 x 32 RGBA bytes. Anything else would be read
    // past its end or as the wrong colours.
    if (!image || image->getDataFormat() != eng::ImageDataFormat::RGBA ||
        image->getDataType() != eng::ImageDataType::UnsignedByte || image->getWidth() != CURSOR_SIZE ||
        image->getHeight() != CURSOR_SIZE) {
        return nullptr;
    }
    const size_t rowBytes = CURSOR_SIZE * 4;
    const unsigned char* pixels = image->getData(0);
    // A row is 32 * 4 = 128 bytes, so at least 128 * 32 = 4096 bytes must be present before the
    // copy.
    if (!pixels || image->getDataSize(0) < rowBytes * CURSOR_SIZE) return nullptr;

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, CURSOR_SIZE, CURSOR_SIZE, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    // The image's rows run bottom-up, the surface's top-down.
    for (int32_t row = 0; row < CURSOR_SIZE; ++row) {
        // Rows are stepped by the surface's pitch, which may be larger than the 128 bytes copied.
        unsigned char* target = static_cast<unsigned char*>(surface->pixels) + row * surface->pitch;
        // Surface row 0 takes image row 31, at byte 31 * 128 = 3968.
        std::memcpy(target, pixels + (CURSOR_SIZE - 1 - row) * rowBytes, rowBytes);
    }
    SDL_Cursor* native = SDL_CreateColorCursor(surface, cursor.getHotspotX(), cursor.getHotspotY());
    // SDL copies the pixels into the cursor, so the surface goes whether or not the cursor was
    // made.
    SDL_FreeSurface(surface);
    if (!native) {
        ENG_LOG_DEBUG(mouseManagerWin32Logger, "cursor %s not made: %s", cursor.getName(), SDL_GetError());
        return nullptr;
    }
    cursor.setNativeHandle(native, &releaseNativeCursor);
    return native;
}

void MouseManagerWin32::setCursor(const eng::Handle<eng::MouseCursor>& cursor) {
    if (!cursor) {
        if (m_arrow) SDL_SetCursor(m_arrow);
        m_current = nullptr;
        return;
    }
    // The shared system default has no image: it is the system's arrow.
    if (eng::MouseCursor::hasSystemDefault() && cursor.get() == eng::MouseCursor::systemDefault().get()) {
        if (m_arrow) SDL_SetCursor(m_arrow);
        m_current = cursor;
        return;
    }
    SDL_Cursor* native = nativeCursor(*cursor);
    // Returning before m_current is assigned keeps it in step with the cursor still on screen.
    if (!native) return;
    SDL_SetCursor(native);
    m_current = cursor;
}

void MouseManagerWin32::applyCursor() {
    SDL_Cursor* native = m_current ? static_cast<SDL_Cursor*>(m_current->getNativeHandle()) : nullptr;
    if (!native) native = m_arrow;
    if (native) SDL_SetCursor(native);
}

void MouseManagerWin32::setCursorPosition(int32_t x, int32_t y) {
    if (m_window && m_window->getSDLWindow()) SDL_WarpMouseInWindow(m_window->getSDLWindow(), x, y);
}

void MouseManagerWin32::setGrabbed(bool) {}

eng::Handle<EngObject> MouseManagerWin32::getGrabbed() { return eng::Handle<EngObject>(); }

bool MouseManagerWin32::isSetPositionSupported() { return true; }

bool MouseManagerWin32::isSetGrabbedSupported() { return false; }

} // namespace GameClient
