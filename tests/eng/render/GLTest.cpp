/*
 * Checks how GL calls reach the API object installed at the time. With none installed, calls are
 * counted, return zero or null and leave their output arguments alone; ScopedGLApi installs one
 * for a scope and then puts back the one before. The first test expects a count of exactly zero,
 * so nothing in the process may call GL without an API before it.
 */
#include <eng/GL>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

namespace {

// Nothing the program builds before main may reach GL: every call made with
// no API installed is counted, and none happened before the first test.
TEST(GL, NoCallBeforeMainAndNoneWithoutAnApi) {
    EXPECT_EQ(0ul, eng::glCallsWithoutApi());
    GLuint name = 99;
    eng::gl().genBuffers(1, &name);
    EXPECT_EQ(nullptr, eng::gl().getString(GL_VERSION));
    EXPECT_EQ(0u, eng::gl().createProgram());
    EXPECT_EQ(3ul, eng::glCallsWithoutApi());
    EXPECT_EQ(99u, name);
}

TEST(GL, ScopedApiRestoresThePreviousOne) {
    testsupport::RecordingGL outer;
    testsupport::RecordingGL inner;
    {
        eng::ScopedGLApi a(&outer);
        {
            eng::ScopedGLApi b(&inner);
            eng::gl().enable(GL_BLEND);
        }
        eng::gl().enable(GL_DEPTH_TEST);
    }
    // The counter keeps the calls of earlier tests, so its growth is compared and not its value.
    const unsigned long before = eng::glCallsWithoutApi();
    eng::gl().flush();
    EXPECT_EQ(before + 1, eng::glCallsWithoutApi());
    EXPECT_EQ((std::vector<std::string>{testsupport::glCall("enable", GL_BLEND)}), inner.calls());
    EXPECT_EQ((std::vector<std::string>{testsupport::glCall("enable", GL_DEPTH_TEST)}), outer.calls());
}

TEST(GL, RecordedCallText) {
    testsupport::RecordingGLBase gl;
    eng::ScopedGLApi scoped(&gl);
    eng::gl().bindAttribLocation(3, 0, "eng_Position");
    eng::gl().colorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    // Constants are recorded as decimal numbers, GL_FLOAT as 5126, and pointers in hexadecimal,
    // the offset 12 as 0xc.
    eng::gl().vertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<const void*>(12));
    eng::gl().finish();
    EXPECT_EQ((std::vector<std::string>{"bindAttribLocation(3,0,\"eng_Position\")", "colorMask(1,0,1,1)",
                                        "vertexAttribPointer(2,4,5126,0,36,0xc)", "finish()"}),
              gl.calls());
}

} // namespace
