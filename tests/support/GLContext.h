// A GL context for tests that need real OpenGL: a hidden SDL2 window with a
// compatibility-profile context, current on the test's thread, with GLEW's
// entry points loaded and the engine's GLEW backend installed as eng::gl().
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

class GLContext {
public:
    GLContext(int width = 64, int height = 64);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // False when no context could be made; error() says why.
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

private:
    void* m_window;
    void* m_context;
    eng::GLApi* m_previousApi;
    bool m_ok;
    std::string m_error;
};

// Makes a context before each test and skips the test when there is none.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    GLContext* context() { return m_context.get(); }

private:
    std::unique_ptr<GLContext> m_context;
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
