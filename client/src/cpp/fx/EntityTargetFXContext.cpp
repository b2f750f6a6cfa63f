/*
 * Fills the two entity names into an FX text, working on a copy and doing the target before the
 * source. With a target named Orc and a source named Ana, "<source> hits <target>" becomes "Ana
 * hits Orc".
 */
#include "fx/EntityTargetFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


namespace GameClient {

namespace {

// The first occurrence only, as every placeholder of the FX texts.
void replaceFirst(std::string& text, const char* placeholder, const std::string& value) {
    std::string::size_type at = text.find(placeholder);
    // The length replaced is the placeholder's, so the value may be shorter or longer; replacing
    // at npos would throw.
    if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(placeholder), value);
}

} // namespace

std::string EntityTargetFXContext::format(const std::string& text) const {
    if (text.empty()) return text;
    std::string out(text);
    if (getTarget() && out.find("<target>") != std::string::npos)
        replaceFirst(out, "<target>", getTargetEntity()->getDisplayName());
    if (getSource() && out.find("<source>") != std::string::npos)
        replaceFirst(out, "<source>", getSourceEntity()->getDisplayName());
    return out;
}

} // namespace GameClient
