#include "client/ControlListing.h"

#include "panels/MenuInterface.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>

#include <eng/File>
#include <eng/Logger>

#include <cmath>
#include <cstring>

namespace GameClient {

static eng::Logger controlListingLogger("com.corvane.client.ControlListing", __FILE__);

namespace {

std::string oneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

int scaled(int value, float scale) { return static_cast<int>(std::lround(static_cast<double>(value) * scale)); }

void describeTree(Gwen::Controls::Base* control, const std::string& parentPath, float scale, std::string& out) {
    if (!control || control->IsHidden()) return;
    std::string name = control->GetName();
    std::string flags;
    if (dynamic_cast<BusyIndicator*>(control)) {
        flags = "spinner";
        if (name.empty()) name = "BusyIndicator";
    }
    if (auto* button = dynamic_cast<SkinnedButtonWithLabel*>(control)) {
        if (button->isPulsing()) flags += flags.empty() ? "pulsing" : ",pulsing";
    }
    std::string path = parentPath;
    if (!name.empty()) {
        path = parentPath.empty() ? name : parentPath + "/" + name;
        std::string text;
        if (auto* label = dynamic_cast<Gwen::Controls::Label*>(control)) text = oneLine(label->GetText());
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(0, 0));
        out += oneLine(path);
        out += '\t';
        out += text;
        out += '\t' + std::to_string(scaled(at.x, scale)) + '\t' + std::to_string(scaled(at.y, scale)) + '\t' +
               std::to_string(scaled(control->Width(), scale)) + '\t' +
               std::to_string(scaled(control->Height(), scale)) + '\t';
        out += flags.empty() ? "-" : flags;
        out += '\n';
    }
    for (Gwen::Controls::Base* child : control->GetChildren()) describeTree(child, path, scale, out);
}

} // namespace

std::string ControlListing::describe(Gwen::Controls::Canvas* canvas) {
    std::string out;
    if (!canvas) return out;
    const float scale = canvas->GetRenderScale() > 0.0f ? canvas->GetRenderScale() : 1.0f;
    // The canvas itself is the root of every path, so it is not listed.
    for (Gwen::Controls::Base* child : canvas->GetChildren()) describeTree(child, std::string(), scale, out);
    return out;
}

bool ControlListing::update(Gwen::Controls::Canvas* canvas, bool force) {
    if (path.empty()) return false;
    std::string text = describe(canvas);
    if (!force && haveWritten && text == written) return false;
    const int error = eng::replaceFileContents(path, text.data(), text.size());
    if (error != 0) {
        ENG_LOG_ERROR(controlListingLogger, "Cannot write the control listing %s: %s", path, std::strerror(error));
        return false;
    }
    written.swap(text);
    haveWritten = true;
    return true;
}

} // namespace GameClient
