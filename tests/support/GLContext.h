// A GL context for tests that need real OpenGL: a hidden SDL2 window with a
// compatibility-profile context, current on the test's thread, with GLEW's
// entry points loaded and the engine's GLEW backend installed as eng::gl().
// Tests share it, so each deletes the GL objects it made and leaves the
// bindings as it found them.
// Without a display (no X server, no virtual one) the test is skipped:
//
//     class MyDrawTest : public testsupport::GLContextTest {};
//     TEST_F(MyDrawTest, Draws) { ... eng::gl().clear(GL_COLOR_BUFFER_BIT); ... }
//
// Run drawing tests under `xvfb-run -a` where no display exists (scripts/test
// does so).
#ifndef THQ_TEST_SUPPORT_GLCONTEXT_H
#define THQ_TEST_SUPPORT_GLCONTEXT_H

#include <eng/GL>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One hidden window and context for the whole test program, made on first
// use and kept until the process ends (unloading the GL driver in between
// would hide its allocations from the leak checker).
class GLContext {
public:
    static GLContext& shared();

    // False when no context could be made; error() says why.
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // Makes the context current on the calling thread.
    void makeCurrent();

private:
    GLContext(int width, int height);
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    void* m_window;
    void* m_context;
    bool m_ok;
    std::string m_error;
};

// Makes the shared context current and installs the engine's GLEW backend
// for each test; skips the test when there is no context.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<eng::ScopedGLApi> m_api;
};

// An off-screen RGBA8 colour target of its own size, bound while it lives;
// draws into it do not depend on the window being shown.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const { return m_complete; }
    // RGBA bytes, bottom row first.
    std::vector<unsigned char> readPixels() const;
    // The pixel at (x, y) from the bottom left.
    std::vector<int> pixel(int x, int y) const;

private:
    int m_width;
    int m_height;
    GLuint m_framebuffer;
    GLuint m_texture;
    bool m_complete;
};

} // namespace testsupport

#endif
