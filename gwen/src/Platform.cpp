#include <Gwen/Platform.h>

namespace Gwen {
namespace Platform {

namespace {
Backend* g_backend = nullptr;
}

Backend* SetBackend(Backend* backend) {
    Backend* previous = g_backend;
    g_backend = backend;
    return previous;
}

Backend* GetBackend() { return g_backend; }

// The clipboard holds text up to a terminating zero, whatever the backend keeps.
std::string GetClipboardText() {
    if (!g_backend)
        return std::string();
    std::string text = g_backend->GetClipboardText();
    return text.substr(0, text.find('\0'));
}

bool SetClipboardText(const std::string& text) {
    return g_backend && g_backend->SetClipboardText(text.substr(0, text.find('\0')));
}

void SetCursor(unsigned int kind) {
    if (g_backend)
        g_backend->SetCursor(static_cast<unsigned char>(kind & 0xff));
}

} // namespace Platform
} // namespace Gwen
