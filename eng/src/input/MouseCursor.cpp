/*
 * Describes a cursor by name, image and hotspot, owns the native handle attached to it, and hands
 * out one shared system default that is made on first use.
 */
#include <eng/MouseCursor>

#include <eng/Image>
#include <eng/Logger>

static eng::Logger mouseCursorLogger("com.corvane.eng.MouseCursor", __FILE__);

namespace eng {

namespace {

Handle<MouseCursor> sharedMouseCursor;

} // namespace

MouseCursor::MouseCursor(const std::string& name, const Handle<Image>& image, int32_t hotspotX, int32_t hotspotY)
    : m_name(name), m_image(image), m_hotspotX(hotspotX), m_hotspotY(hotspotY), m_native(nullptr), m_release(nullptr) {}

MouseCursor::~MouseCursor() { setNativeHandle(nullptr, nullptr); }

void MouseCursor::setNativeHandle(void* native, NativeRelease release) {
    // Setting the same handle again must not free it, as it stays in use; only the release
    // function is replaced. The destructor passes null, which frees a remaining handle if it has a
    // release function.
    if (m_native && m_native != native && m_release) m_release(m_native);
    m_native = native;
    m_release = release;
}

Handle<MouseCursor> MouseCursor::systemDefault() {
    if (!sharedMouseCursor) sharedMouseCursor = new MouseCursor("system default");
    return sharedMouseCursor;
}

bool MouseCursor::hasSystemDefault() { return static_cast<bool>(sharedMouseCursor); }

void MouseCursor::releaseSystemDefault() { sharedMouseCursor = nullptr; }

} // namespace eng
