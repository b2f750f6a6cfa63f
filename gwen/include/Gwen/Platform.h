// The operating system's services that the toolkit uses: the clipboard and the mouse cursor.
// They go to a backend set at start-up (the client's platform layer sets one beside its window);
// without one the clipboard is empty, cannot be written, and cursors are not shown.
#ifndef GWEN_PLATFORM_H
#define GWEN_PLATFORM_H

#include <string>

namespace Gwen {
namespace Platform {

class Backend {
public:
    virtual ~Backend() {}
    // The clipboard's text (bytes), or empty when it holds none or cannot be read.
    virtual std::string GetClipboardText() = 0;
    // False when the clipboard cannot be written.
    virtual bool SetClipboardText(const std::string& text) = 0;
    // One of the ten cursor kinds (Gwen::CursorType); a kind outside 0-9 shows the arrow.
    virtual void SetCursor(unsigned char kind) = 0;
};

// Sets the backend (not owned; it must outlive its use) and returns the previous one; null
// removes it.
Backend* SetBackend(Backend* backend);
Backend* GetBackend();

std::string GetClipboardText();
bool SetClipboardText(const std::string& text);
// Hands the low byte of the cursor kind to the backend.
void SetCursor(unsigned int kind);

} // namespace Platform
} // namespace Gwen

#endif
