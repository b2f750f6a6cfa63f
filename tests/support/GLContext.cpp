/*
 * Brings up one hidden SDL window and GL context, shares it between test fixtures, and offers a
 * texture-backed framebuffer to draw into and read back. A failed step in the context's
 * constructor stores a message instead of throwing, and SetUp turns that message into a skip or a
 * failure. OffscreenTarget makes its GL calls through eng::gl(), so it has to be created after
 * SetUp has installed the backend and destroyed before TearDown removes it.
 */
#include "support/GLContext.h"
#include "support/MachineLacks.h"

#include <SDL.h>

// Under the address sanitizer: the session-bus connection SDL opens under X
// keeps a buffer the bus library never frees. Weak: the test programs of a
// sanitizer build link the same suppression from AsanDefaults.cpp, which takes
// its place; the benchmarks, which do not, keep this one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace testsupport {

GLContext& GLContext::shared() {
    static GLContext* context = new GLContext(64, 64);
    return *context;
}

GLContext::GLContext(int width, int height) : m_window(nullptr), m_context(nullptr), m_ok(false) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_error = std::string("no display: ") + SDL_GetError();
        return;
    }
    // The engine draws through the compatibility profile, never core.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // SDL reads the GL attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        m_error = std::string("no window: ") + SDL_GetError();
        return;
    }
    m_window = window;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        m_error = std::string("no GL context: ") + SDL_GetError();
        return;
    }
    m_context = context;
    // SDL_GL_CreateContext leaves the new context current, which loading the entry points depends
    // on. m_ok becomes true only when this last step succeeds.
    m_ok = eng::loadGLEntryPoints(&m_error);
}

void GLContext::makeCurrent() {
    if (m_ok) SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context));
}

void GLContextTest::SetUp() {
    GLContext& context = GLContext::shared();
    // The macro returns from SetUp, so no backend is installed; TearDown then resets an empty
    // pointer, which does nothing.
    if (!context.ok()) THQ_MACHINE_LACKS(context.error());
    context.makeCurrent();
    m_api.reset(new eng::ScopedGLApi(&eng::glewGLApi()));
}

void GLContextTest::TearDown() { m_api.reset(); }

OffscreenTarget::OffscreenTarget(int width, int height)
    : m_width(width), m_height(height), m_framebuffer(0), m_texture(0), m_complete(false) {
    eng::GLApi& gl = eng::gl();
    gl.genTextures(1, &m_texture);
    gl.bindTexture(GL_TEXTURE_2D, m_texture);
    // The texture has level 0 only. GL's default minifying filter expects mipmaps and would leave
    // it incomplete for sampling.
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.genFramebuffersEXT(1, &m_framebuffer);
    gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    gl.framebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_texture, 0);
    m_complete = gl.checkFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    // The viewport does not follow the framebuffer binding, so it is set to the target's size
    // here.
    gl.viewport(0, 0, width, height);
}

OffscreenTarget::~OffscreenTarget() {
    eng::GLApi& gl = eng::gl();
    gl.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    gl.deleteFramebuffersEXT(1, &m_framebuffer);
    gl.deleteTextures(1, &m_texture);
}

// Reads whatever framebuffer is bound at the time, so the target must still be the bound one.
std::vector<unsigned char> OffscreenTarget::readPixels() const {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(m_width) * m_height * 4);
    // Keeps rows tightly packed: under an alignment of 8, a row of 3 pixels (12 bytes) would take
    // 16 and no longer fit the vector's layout.
    eng::gl().pixelStorei(GL_PACK_ALIGNMENT, 1);
    eng::gl().readPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<int> OffscreenTarget::pixel(int x, int y) const {
    std::vector<unsigned char> all = readPixels();
    // At width 4, pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. The coordinates are not
    // checked and must lie inside the target.
    const std::size_t at = (static_cast<std::size_t>(y) * m_width + x) * 4;
    return {all[at], all[at + 1], all[at + 2], all[at + 3]};
}

} // namespace testsupport
