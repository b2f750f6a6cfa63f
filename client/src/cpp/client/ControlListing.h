// What a scripted player needs to find its way on screen without reading pixels: the visible
// named controls of the GUI with their rectangles, written to a file that a test harness names
// with the "Test.ControlListing" setting.
//
// The text starts with whether the screen is at rest, then has one control per line, in the
// canvas's drawing order (parents first), then the scene's named entities:
//
//     #settled\t<1 or 0>
//     <name path>\t<text>\t<x>\t<y>\t<width>\t<height>\t<flags>
//     #entity\t<entity id>\t<node name>\t<x>\t<y>[\t<hero>]
//
// Settled (1) means no animation of a visible control is on its way somewhere (no slide, fade
// or page turn; spinners, pulses and carets do not count, see Gwen::Anim::Animation::Moving),
// and the level scene shown, if any, is not fading to or from grey (its start menu and a hero's
// death grey it): a picture of a settled screen does not depend on when it was taken.
// A level's HUD has a canvas of its own, drawn under the window's: its controls come first, by
// the same rules (a START button of the level's start menu is as findable as a menu's).
// The name path joins the names of the control and its named ancestors with '/' (unnamed
// controls in between are left out). The text is a label's or button's text, empty for other
// controls; tabs and line breaks in it become spaces. The rectangle is in window pixels, top-left
// origin (canvas coordinates times the canvas's render scale). Flags: "-" or a comma list of
// "spinner" (a busy indicator, which never stands still) and "pulsing" (a button whose highlight
// blinks), the parts a screenshot comparison masks. A hidden control hides its whole subtree;
// unnamed busy indicators are listed as "BusyIndicator", and the unnamed entries of an open
// drop-down list as "MenuItem". The tooltip that shows for the hovered control follows the
// control's subtree as "<its path>/ToolTip" (with a text tooltip's text), its own named controls
// below it, all where the tooltip is drawn.
//
// Entities are the level scene's characters, monsters, props and scene objects, by id, at the
// window pixel (top-left origin) where their origin projects, those behind the camera left out. A
// character's line ends with the hero it shows (its character definition, "character.knight.01"),
// which a hero swap changes.
// They are taken when the window's current panel changes and on request (setEntities), not
// every frame, since they move all the time: a harness asks for fresh positions by creating
// the file "<listing>.request", which the window answers at the end of a frame by taking them,
// writing the listing and only then removing the request (a harness that finds the request gone
// reads the answer, never the listing of the frame before), or by F12.
//
// The file is replaced whole (temporary file and rename), only when its text changed, so that a
// reader never sees half of it; it is not synced, since only a reader of the running game needs
// it and a sync would hold the frame while the disk is busy with others' writes. With every F12
// screenshot the window also writes the listing of that moment to "<listing>.screenshot", which
// later frames leave alone: what the picture shows.
//
// Main thread only (it walks the GUI).
#ifndef GAMECLIENT_CLIENT_CONTROLLISTING_H
#define GAMECLIENT_CLIENT_CONTROLLISTING_H

#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Base;
class Canvas;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class LevelScene;

struct ListedEntity {
    std::string id;
    std::string name;
    int x = 0;
    int y = 0;
    // A character's definition; empty for the other entities.
    std::string hero;
};

class ControlListing {
public:
    // The setting that names the file; empty (the default) writes nothing.
    static constexpr const char* PROPERTY = "Test.ControlListing";

    explicit ControlListing(const std::string& path) : path(path) {}

    // The listing of the canvas's visible tree as text, with these entities; a level's HUD canvas
    // (may be null) is listed before it. `scene` is the level scene shown, if any.
    static std::string describe(Gwen::Controls::Canvas* canvas,
                                const std::vector<ListedEntity>& entities = std::vector<ListedEntity>(),
                                Gwen::Controls::Canvas* hud = nullptr, const LevelScene* scene = nullptr);

    // Writes the canvas's listing when it differs from the last one written (or `force`).
    // Answers whether the file was written; a failed write is logged and tried again next time.
    bool update(Gwen::Controls::Canvas* canvas, bool force = false, Gwen::Controls::Canvas* hud = nullptr,
                const LevelScene* scene = nullptr);

    const std::string& getPath() const { return path; }

    // The entities the listing carries from now on.
    void setEntities(std::vector<ListedEntity> now) { entities.swap(now); }
    const std::vector<ListedEntity>& getEntities() const { return entities; }
    // The last listing written, copied to "<path>.screenshot"; false when that failed (logged).
    bool writeScreenshotCopy();
    // Whether a harness asks for an answer ("<listing>.request" is there).
    bool hasRequest() const;
    // Removes the request, once its answer is written.
    void removeRequest();
    // Where the scene's entities stand in a window of that size, through the scene's camera;
    // none without a scene or camera.
    static std::vector<ListedEntity> locateEntities(LevelScene* scene, int width, int height);

private:
    std::string path;
    std::vector<ListedEntity> entities;
    std::string written;
    bool haveWritten = false;
};

} // namespace GameClient

#endif
