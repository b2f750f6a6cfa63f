/*
 * Swaps the toolkit's global clock, platform backend and assertion handler for the test's own, and
 * puts the previous backend and handler back afterwards. Between the two, tests drive the canvas
 * through the helpers for time, frames and the pointer.
 */
#include "support/GwenFixture.h"

#include <Gwen/Clock.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>

#include <IceUtil/Time.h>

namespace gwentest {

GwenTest::GwenTest() : clock(new eng::ManualClock(IceUtil::Time::seconds(100))), skin(&renderer) {
    Gwen::SetClock(clock);
    Gwen::Input::ResetState();
    Gwen::DragDrop::ResetState();
    m_previousBackend = Gwen::Platform::SetBackend(&platform);
    m_previousHandler =
        Gwen::SetAssertFailureHandler([](const std::string& message) { throw AssertionFailed(message); });
    canvas = new Gwen::Controls::Canvas(&skin);
    canvas->SetSize(1280, 720);
}

GwenTest::~GwenTest() {
    // The canvas goes first, while the test's clock, backend and handler are still installed for
    // its controls.
    delete canvas;
    Gwen::SetAssertFailureHandler(m_previousHandler);
    Gwen::Platform::SetBackend(m_previousBackend);
    Gwen::SetClock(eng::Handle<eng::Clock>());
}

void GwenTest::advance(double seconds) {
    // Adding 0.5 rounds to the nearest microsecond, since the cast alone would cut 49999.99 down
    // to 49999.
    clock->advance(IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6 + 0.5)));
}

void GwenTest::frame() {
    renderer.clear();
    skin.clear();
    canvas->RenderCanvas();
}

bool GwenTest::moveTo(int x, int y) {
    const bool handled = canvas->InputMouseMoved(x, y, x - m_pointer.x, y - m_pointer.y);
    m_pointer = Gwen::Point(x, y);
    return handled;
}

void GwenTest::click(int x, int y, int button) {
    moveTo(x, y);
    canvas->InputMouseButton(button, true);
    canvas->InputMouseButton(button, false);
}

} // namespace gwentest
