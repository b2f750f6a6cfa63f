// The toolkit's test fixture: a canvas of 1280 × 720 on the recording renderer and skin, a manual
// clock behind the toolkit clock, the in-memory platform backend, and assertions that throw.
// The toolkit's process-wide state (input, drag and drop) starts afresh for every test.
#ifndef THQ_TESTS_GWEN_GWENFIXTURE_H
#define THQ_TESTS_GWEN_GWENFIXTURE_H

#include "support/MemoryPlatform.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingSkin.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Platform.h>
#include <Gwen/Utility.h>

#include <eng/Clock>
#include <eng/Handle>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace gwentest {

// What a failed toolkit assertion throws in the tests.
struct AssertionFailed : std::runtime_error {
    explicit AssertionFailed(const std::string& message) : std::runtime_error(message) {}
};

class GwenTest : public ::testing::Test {
protected:
    GwenTest();
    ~GwenTest() override;

    // Moves the manual clock; the toolkit clock follows at its next reading.
    void advance(double seconds);
    // One frame: think, lay out and draw the canvas, with the recordings cleared first.
    void frame();
    // The pointer to a canvas position, and a left click there.
    bool moveTo(int x, int y);
    void click(int x, int y, int button = 0);

    eng::Handle<eng::ManualClock> clock;
    RecordingRenderer renderer;
    RecordingSkin skin;
    MemoryPlatform platform;
    Gwen::Controls::Canvas* canvas;

private:
    Gwen::Platform::Backend* m_previousBackend;
    Gwen::AssertFailureHandler m_previousHandler;
    Gwen::Point m_pointer;
};

} // namespace gwentest

#endif
