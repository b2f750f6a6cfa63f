// The text box under edit scripts (TextBoxEditScript.h): typed bytes, keys, pastes, clicks and
// touches, set texts, maximum lengths, character sets, undo and shortcuts, on a box in a canvas
// drawn by the recording renderer and skin. Besides memory faults and toolkit assertions, a
// finding is a caret or anchor outside 0..length, a text over the maximum length, or a character
// in the text that the box's sets refuse.
#include "FuzzSupport.h"
#include "TextBoxEditScript.h"

#include "support/MemoryPlatform.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingSkin.h"

#include <Gwen/Clock.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/TextBox.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>
#include <Gwen/Utility.h>

#include <IceUtil/Time.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    Gwen::SetAssertFailureHandler([](const std::string& message) { fuzzsupport::fail("toolkit assertion: " + message); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer scripts only repeat what shorter ones reach.
    if (size > 4096)
        return 0;
    eng::Handle<eng::ManualClock> clock(new eng::ManualClock(IceUtil::Time::seconds(100)));
    Gwen::SetClock(clock);
    Gwen::Input::ResetState();
    Gwen::DragDrop::ResetState();
    gwentest::MemoryPlatform platform;
    Gwen::Platform::Backend* previous = Gwen::Platform::SetBackend(&platform);
    {
        gwentest::RecordingRenderer renderer;
        gwentest::RecordingSkin skin(&renderer);
        Gwen::Controls::Canvas* canvas = new Gwen::Controls::Canvas(&skin);
        canvas->SetSize(1280, 720);
        Gwen::Controls::TextBox* box = new Gwen::Controls::TextBox(canvas);
        box->SetPos(100, 100);
        canvas->RenderCanvas();
        const std::string broken = gwenedit::runEditScript(
            canvas, box, *clock, std::string(reinterpret_cast<const char*>(data), size));
        delete canvas;
        if (!broken.empty())
            fuzzsupport::fail(broken);
    }
    Gwen::Platform::SetBackend(previous);
    Gwen::SetClock(eng::Handle<eng::Clock>());
    return 0;
}
