#include <eng/GL>

#include <eng/Format>

#include <atomic>

namespace eng {

namespace {

std::atomic<unsigned long> callsWithoutApi(0);

// Value-initialised result of any return type, void included.
template <class T>
T zeroValue() {
    return T();
}

// Answers every call with a zero value and makes no GL call.
class NullGLApi : public GLApi {
public:
#define ENG_GL_NULL_METHOD(ret, method, entry, params, args) \
    ret method params override {                             \
        callsWithoutApi.fetch_add(1, std::memory_order_relaxed); \
        return zeroValue<ret>();                             \
    }
    ENG_GL_FUNCTIONS(ENG_GL_NULL_METHOD)
#undef ENG_GL_NULL_METHOD
};

class GlewGLApi : public GLApi {
public:
#define ENG_GL_GLEW_METHOD(ret, method, entry, params, args) \
    ret method params override { return entry args; }
    ENG_GL_FUNCTIONS(ENG_GL_GLEW_METHOD)
#undef ENG_GL_GLEW_METHOD
};

// Installed APIs are used on the GL thread only; the pointer is atomic so
// that a test thread may install one while another thread's code is idle.
std::atomic<GLApi*> currentApi(nullptr);

NullGLApi& nullApi() {
    static NullGLApi api;
    return api;
}

// Works for GLEW's function pointers and for the entry points the GL library
// exports directly, whose address is never null.
template <class F>
bool isLoaded(F* entry) {
    return entry != nullptr;
}

} // namespace

GLApi& gl() {
    GLApi* api = currentApi.load(std::memory_order_acquire);
    return api ? *api : nullApi();
}

GLApi* setGLApi(GLApi* api) { return currentApi.exchange(api, std::memory_order_acq_rel); }

unsigned long glCallsWithoutApi() { return callsWithoutApi.load(std::memory_order_relaxed); }

bool loadGLEntryPoints(std::string* error) {
    GLenum status = glewInit();
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
        if (error) {
            *error = formatString("glewInit failed: %s",
                                  reinterpret_cast<const char*>(glewGetErrorString(status)));
        }
        return false;
    }
    std::string missing;
#define ENG_GL_CHECK_ENTRY(ret, method, entry, params, args) \
    if (!isLoaded(entry)) missing += (missing.empty() ? "" : ", ") + std::string(#method);
    ENG_GL_FUNCTIONS(ENG_GL_CHECK_ENTRY)
#undef ENG_GL_CHECK_ENTRY
    if (!missing.empty()) {
        if (error) *error = "missing GL entry points: " + missing;
        return false;
    }
    return true;
}

GLApi& glewGLApi() {
    static GlewGLApi api;
    return api;
}

} // namespace eng
