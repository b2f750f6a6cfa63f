// The GUI toolkit's platform services on SDL: the clipboard's text and the ten mouse cursor kinds;
// and the error message of a start that failed.
//
//     SDL_InitSubSystem(SDL_INIT_VIDEO);            // the window does this
//     Platform::GuiPlatform gui;                    // makes the ten system cursors once
//     Gwen::Platform::SetBackend(&gui);
//     ...
//     // at shutdown, before SDL's video subsystem quits: destroying it frees the cursors and
//     // takes it out of the toolkit when it is still the toolkit's backend
//
// The clipboard holds UTF-8 text (SDL's own encoding of clipboard text). A cursor kind outside
// 0-9, or one whose system cursor SDL could not make, shows the arrow.
// Main thread only, as SDL's video calls are.
#ifndef PLATFORM_GUIPLATFORM_H
#define PLATFORM_GUIPLATFORM_H

#include <Gwen/Platform.h>

#include <cstddef>
#include <string>

struct SDL_Cursor;

namespace Platform {

class GuiPlatform : public Gwen::Platform::Backend {
public:
    static const int CURSOR_KINDS = 10;

    // SDL's video subsystem must be up; a cursor it cannot make is logged and left out.
    GuiPlatform();
    ~GuiPlatform() override;
    GuiPlatform(const GuiPlatform&) = delete;
    GuiPlatform& operator=(const GuiPlatform&) = delete;

    std::string GetClipboardText() override;
    bool SetClipboardText(const std::string& text) override;
    void SetCursor(unsigned char kind) override;

    // The cursor that SetCursor(kind) shows: the arrow's for a kind outside 0-9 or one SDL
    // could not make; null when not even the arrow could be made.
    SDL_Cursor* cursorFor(unsigned char kind) const;

private:
    SDL_Cursor* m_cursors[CURSOR_KINDS];
};

// A modal error message in a window of its own, which needs neither a game window nor SDL's video
// subsystem (a start that failed before either exists); returns once the player closes it. False
// when none can be shown (no display to open it on, or one the box cannot draw on), with a Warn
// that gives SDL's reason. Main thread.
// The text is broken at blanks into lines of at most 72 characters where it can be (a longer
// word stands alone on its line), since the box does not wrap.
bool showErrorMessage(const std::string& title, const std::string& text);

// The text broken at blanks into lines of at most `width` characters; its own line breaks stay,
// a word longer than `width` stands alone on its line, blanks at the breaks go.
std::string wrapLines(const std::string& text, size_t width);

} // namespace Platform

#endif
