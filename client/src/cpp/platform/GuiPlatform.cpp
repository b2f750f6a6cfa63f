#include "platform/GuiPlatform.h"

#include <eng/Logger>

#include <SDL.h>

static eng::Logger guiPlatformLogger("com.corvane.client.platform.GuiPlatform", __FILE__);

namespace Platform {

namespace {

// The toolkit's cursor kinds (Gwen::CursorType), in order.
const SDL_SystemCursor SYSTEM_CURSORS[GuiPlatform::CURSOR_KINDS] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND};

} // namespace

GuiPlatform::GuiPlatform() {
    for (int kind = 0; kind < CURSOR_KINDS; ++kind) {
        m_cursors[kind] = SDL_CreateSystemCursor(SYSTEM_CURSORS[kind]);
        if (!m_cursors[kind])
            ENG_LOG_WARN(guiPlatformLogger, "no system cursor for kind %d: %s", kind, SDL_GetError());
    }
}

GuiPlatform::~GuiPlatform() {
    // The toolkit must not call a backend that is gone.
    if (Gwen::Platform::GetBackend() == this)
        Gwen::Platform::SetBackend(nullptr);
    for (SDL_Cursor* cursor : m_cursors)
        SDL_FreeCursor(cursor); // shows SDL's default cursor first when it is the current one
}

std::string GuiPlatform::GetClipboardText() {
    // SDL answers an empty string (never null) when the clipboard holds no text or cannot be read.
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::string();
    std::string result(text);
    SDL_free(text);
    return result;
}

bool GuiPlatform::SetClipboardText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) == 0)
        return true;
    ENG_LOG_WARN(guiPlatformLogger, "the clipboard cannot be written: %s", SDL_GetError());
    return false;
}

SDL_Cursor* GuiPlatform::cursorFor(unsigned char kind) const {
    if (kind < CURSOR_KINDS && m_cursors[kind])
        return m_cursors[kind];
    return m_cursors[0];
}

void GuiPlatform::SetCursor(unsigned char kind) {
    // Controls ask on every pointer movement; SDL redefines the cursor of every window each time.
    SDL_Cursor* cursor = cursorFor(kind);
    if (cursor && cursor != SDL_GetCursor())
        SDL_SetCursor(cursor);
}

std::string wrapLines(const std::string& text, size_t width) {
    std::string wrapped;
    size_t lineLength = 0;
    size_t start = 0;
    while (start < text.size()) {
        if (text[start] == '\n') {
            wrapped += '\n';
            lineLength = 0;
            ++start;
            continue;
        }
        if (text[start] == ' ') {
            ++start;
            continue;
        }
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        const size_t wordLength = end - start;
        if (lineLength > 0) {
            if (lineLength + 1 + wordLength > width) {
                wrapped += '\n';
                lineLength = 0;
            } else {
                wrapped += ' ';
                ++lineLength;
            }
        }
        wrapped.append(text, start, wordLength);
        lineLength += wordLength;
        start = end;
    }
    return wrapped;
}

bool showErrorMessage(const std::string& title, const std::string& text) {
    // SDL's message box is as wide as its longest line: a reason naming a path would run off the
    // screen unbroken.
    const std::string lines = wrapLines(text, 72);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), lines.c_str(), nullptr) == 0)
        return true;
    // The player saw nothing: the log says why (an X server without the box's fonts, say).
    ENG_LOG_WARN(guiPlatformLogger, "The message box \"%s\" cannot open: %s", title, SDL_GetError());
    return false;
}

} // namespace Platform
