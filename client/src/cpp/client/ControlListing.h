// What a scripted player needs to find its way on screen without reading pixels: the visible
// named controls of the GUI with their rectangles, written to a file that a test harness names
// with the "Test.ControlListing" setting.
//
// The text has one control per line, in the canvas's drawing order (parents first):
//
//     <name path>\t<text>\t<x>\t<y>\t<width>\t<height>\t<flags>
//
// The name path joins the names of the control and its named ancestors with '/' (unnamed
// controls in between are left out). The text is a label's or button's text, empty for other
// controls; tabs and line breaks in it become spaces. The rectangle is in window pixels, top-left
// origin (canvas coordinates times the canvas's render scale). Flags: "-" or a comma list of
// "spinner" (a busy indicator, which never stands still) and "pulsing" (a button whose highlight
// blinks), the parts a screenshot comparison masks. A hidden control hides its whole subtree;
// unnamed busy indicators are listed as "BusyIndicator".
//
// The file is replaced whole (temporary file and rename), only when its text changed, so that a
// reader never sees half of it.
//
// Main thread only (it walks the GUI).
#ifndef GAMECLIENT_CLIENT_CONTROLLISTING_H
#define GAMECLIENT_CLIENT_CONTROLLISTING_H

#include <string>

namespace Gwen {
namespace Controls {
class Base;
class Canvas;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class ControlListing {
public:
    // The setting that names the file; empty (the default) writes nothing.
    static constexpr const char* PROPERTY = "Test.ControlListing";

    explicit ControlListing(const std::string& path) : path(path) {}

    // The listing of the canvas's visible tree as text.
    static std::string describe(Gwen::Controls::Canvas* canvas);

    // Writes the canvas's listing when it differs from the last one written (or `force`).
    // Answers whether the file was written; a failed write is logged and tried again next time.
    bool update(Gwen::Controls::Canvas* canvas, bool force = false);

    const std::string& getPath() const { return path; }

private:
    std::string path;
    std::string written;
    bool haveWritten = false;
};

} // namespace GameClient

#endif
