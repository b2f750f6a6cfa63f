/*
 * Walks GUI trees into tab-separated text and publishes that text to a file when it differs from
 * the last text written. describe keeps no state: it puts the settled line first, then the HUD's
 * tree, the window's tree and the entities handed to it. update compares the result with the copy
 * it keeps, and writeScreenshotCopy writes that copy again without walking the GUI, so it needs a
 * successful update first. locateEntities returns positions without storing them; they reach the
 * listing once the caller hands them to setEntities.
 */
#include "client/ControlListing.h"

#include "panels/MenuInterface.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Tooltip.h>

#include <eng/File>
#include <eng/Logger>

#include <eng/Camera>

#include <glm/glm.hpp>

#include <cmath>
#include <cstring>

#include <unistd.h>

namespace GameClient {

static eng::Logger controlListingLogger("com.corvane.client.ControlListing", __FILE__);

namespace {

// Tabs separate fields and line breaks separate records, so one left in a name or label would
// shift the columns. Each is replaced by one space: "a\tb\n" becomes "a b ".
std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Rounds to the nearest pixel, halves away from zero: 3 at scale 1.5 is 4.5 and gives 5, and -3
// gives -5.
int scaled(int value, float scale) { return static_cast<int>(std::lround(static_cast<double>(value) * scale)); }

// `offset` moves canvas positions to where the control is drawn (a tooltip's subtree is drawn away
// from its place in the tree); `shown` lists the control even though it is hidden (a tooltip is).
void describeTree(Gwen::Controls::Base* control, const std::string& parentPath, float scale, std::string& out,
                  const Gwen::Point& offset = Gwen::Point(0, 0), bool shown = false) {
    if (!control || (control->IsHidden() && !shown)) return;
    std::string name = control->GetName();
    std::string flags;
    if (dynamic_cast<BusyIndicator*>(control)) {
        flags = "spinner";
        if (name.empty()) name = "BusyIndicator";
    }
    // The entries of an open drop-down list, found by their text.
    if (name.empty() && dynamic_cast<Gwen::Controls::MenuItem*>(control)) name = "MenuItem";
    if (auto* button = dynamic_cast<SkinnedButtonWithLabel*>(control)) {
        if (button->isPulsing()) flags += flags.empty() ? "pulsing" : ",pulsing";
    }
    std::string path = parentPath;
    // An unnamed control gets no line, but its children are still visited under the parent's path:
    // "Menu", an unnamed box and "Start" give "Menu/Start".
    if (!name.empty()) {
        path = parentPath.empty() ? name : parentPath + "/" + name;
        std::string text;
        if (auto* label = dynamic_cast<Gwen::Controls::Label*>(control)) text = oneLine(label->GetText());
        // The offset is in canvas units, so it is added before scaling: canvas x 100 with offset
        // 20 at scale 1.5 is listed as 180.
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(0, 0)) + offset;
        out += oneLine(path);
        out += '\t';
        out += text;
        out += '\t' + std::to_string(scaled(at.x, scale)) + '\t' + std::to_string(scaled(at.y, scale)) + '\t' +
               std::to_string(scaled(control->Width(), scale)) + '\t' +
               std::to_string(scaled(control->Height(), scale)) + '\t';
        out += flags.empty() ? "-" : flags;
        out += '\n';
    }
    for (Gwen::Controls::Base* child : control->GetChildren()) describeTree(child, path, scale, out, offset);
    // The tooltip that shows for the hovered control, under the owner's path as "ToolTip", where it
    // is drawn (its own subtree follows as any other).
    Gwen::Controls::Base* tip = control->GetToolTip();
    if (tip && Gwen::Tooltip::TooltipActive(control)) {
        const std::string tipPath = path.empty() ? "ToolTip" : path + "/ToolTip";
        const Gwen::Point drawn = Gwen::Tooltip::GetToolTipPosition(control) + tip->GetPos();
        // The distance from the tip's place in the tree to where it is drawn. If the tree puts it
        // at x 40 and it is drawn at 300, moved.x is 260, and a child at 45 in the tree is listed
        // at 305.
        const Gwen::Point moved(drawn.x - tip->LocalPosToCanvas(Gwen::Point(0, 0)).x,
                                drawn.y - tip->LocalPosToCanvas(Gwen::Point(0, 0)).y);
        std::string text;
        if (auto* label = dynamic_cast<Gwen::Controls::Label*>(tip)) text = oneLine(label->GetText());
        out += oneLine(tipPath) + '\t' + text + '\t' + std::to_string(scaled(drawn.x, scale)) + '\t' +
               std::to_string(scaled(drawn.y, scale)) + '\t' + std::to_string(scaled(tip->Width(), scale)) + '\t' +
               std::to_string(scaled(tip->Height(), scale)) + "\t-\n";
        // The tip's own line is already written, so the walk starts at its children; passing the
        // tip itself would list it twice.
        for (Gwen::Controls::Base* child : tip->GetChildren()) describeTree(child, tipPath, scale, out, moved);
    }
}

void describeCanvas(Gwen::Controls::Canvas* canvas, std::string& out) {
    if (!canvas || canvas->IsHidden()) return;
    // A scale of zero or below would collapse or mirror the rectangles, so it counts as 1.
    const float scale = canvas->GetRenderScale() > 0.0f ? canvas->GetRenderScale() : 1.0f;
    // The canvas itself is the root of every path, so it is not listed.
    for (Gwen::Controls::Base* child : canvas->GetChildren()) describeTree(child, std::string(), scale, out);
}

} // namespace

std::string ControlListing::describe(Gwen::Controls::Canvas* canvas, const std::vector<ListedEntity>& entities,
                                     Gwen::Controls::Canvas* hud, const LevelScene* scene) {
    std::string out;
    // Without a window canvas the text is empty: no settled line, and neither HUD nor entities.
    if (!canvas) return out;
    const bool moving = Gwen::Anim::AnyMoving() || (scene && scene->isGreyscaleFading());
    out += moving ? "#settled\t0\n" : "#settled\t1\n";
    describeCanvas(hud, out);
    describeCanvas(canvas, out);
    // The hero field is appended with its tab only when there is one, so a line has five fields or
    // six and does not end in an empty one.
    for (const ListedEntity& entity : entities)
        out += "#entity\t" + oneLine(entity.id) + '\t' + oneLine(entity.name) + '\t' + std::to_string(entity.x) + '\t' +
               std::to_string(entity.y) + (entity.hero.empty() ? std::string() : '\t' + oneLine(entity.hero)) + '\n';
    return out;
}

std::vector<ListedEntity> ControlListing::locateEntities(LevelScene* scene, int width, int height) {
    std::vector<ListedEntity> found;
    if (!scene || !scene->getCamera()) return found;
    const glm::mat4 viewProjection = scene->getCamera()->getViewProjectionMatrix();
    auto add = [&](const std::string& id, SceneSpatial* node, const std::string& hero = std::string()) {
        if (!node || !node->getSpatial()) return;
        // The fourth component 1 makes the matrix's translation count. The test on w that follows
        // is written as "not greater", so a NaN is dropped too.
        const glm::vec4 clip = viewProjection * glm::vec4(node->getWorldPosition(), 1.0f);
        // Behind the camera (or in its plane) a point has no place on screen.
        if (!(clip.w > 1e-6f)) return;
        const float nx = clip.x / clip.w;
        const float ny = clip.y / clip.w;
        // Points outside the window are kept, so coordinates can be negative: nx -3 at width 1000
        // gives -1000. The bound of 100 drops extreme projections and keeps the rounded value well
        // within an int.
        if (!std::isfinite(nx) || !std::isfinite(ny) || std::fabs(nx) > 100.0f || std::fabs(ny) > 100.0f) return;
        ListedEntity entity;
        entity.id = id;
        entity.name = node->getName();
        // Maps -1..1 to 0..width: nx 0.5 at width 800 gives 600. The y below is turned over
        // because projected y grows upwards and window y downwards: ny 0.5 at height 600 gives
        // 150.
        entity.x = static_cast<int>(std::lround((nx * 0.5 + 0.5) * width));
        entity.y = static_cast<int>(std::lround((0.5 - ny * 0.5) * height));
        entity.hero = hero;
        found.push_back(entity);
    };
    // The null test is needed here as well as in add, because the character's name is read before
    // add is entered.
    for (const auto& entry : scene->getCharacters())
        if (entry.second) add(entry.first, entry.second.get(), entry.second->getCharacterName());
    for (const auto& entry : scene->getMonsters()) add(entry.first, entry.second.get());
    for (const auto& entry : scene->getProps()) add(entry.first, entry.second.get());
    for (const auto& entry : scene->getSceneObjects()) add(entry.first, entry.second.get());
    return found;
}

bool ControlListing::writeScreenshotCopy() {
    // Having no path or nothing written yet answers false without a log entry; a failed write is
    // what gets logged.
    if (path.empty() || !haveWritten) return false;
    const std::string copy = path + ".screenshot";
    const int error = eng::publishFileContents(copy, written.data(), written.size());
    if (error != 0) {
        ENG_LOG_ERROR(controlListingLogger, "Cannot write the control listing %s: %s", copy, std::strerror(error));
        return false;
    }
    return true;
}

bool ControlListing::hasRequest() const {
    if (path.empty()) return false;
    return ::access((path + ".request").c_str(), F_OK) == 0;
}

void ControlListing::removeRequest() {
    if (path.empty()) return;
    // The harness makes its next request only once this one is gone, so nothing newer is lost.
    ::unlink((path + ".request").c_str());
}

bool ControlListing::update(Gwen::Controls::Canvas* canvas, bool force, Gwen::Controls::Canvas* hud,
                            const LevelScene* scene) {
    if (path.empty()) return false;
    std::string text = describe(canvas, entities, hud, scene);
    // haveWritten tells "nothing written yet" from "an empty text was written", so the first call
    // writes even an empty text.
    if (!force && haveWritten && text == written) return false;
    const int error = eng::publishFileContents(path, text.data(), text.size());
    if (error != 0) {
        ENG_LOG_ERROR(controlListingLogger, "Cannot write the control listing %s: %s", path, std::strerror(error));
        return false;
    }
    // Kept after a successful write, not before: after a failure the old text stays, so changed
    // text still differs at the next call and is tried again.
    written.swap(text);
    haveWritten = true;
    return true;
}

} // namespace GameClient
