/*
 * Binds depth style and blend mode names to their enum values through two pairs of parallel
 * arrays, which the engine's lookup uses to parse a name; a switch then maps a depth style to a
 * render bucket.
 */
#include "util/RenderStates.h"

namespace {

const char* const DEPTH_STYLE_NAMES[] = {"Background", "None", "Ortho", "Transparent"};
// Matched by position with the names: "None" at index 1 takes 3.
const int DEPTH_STYLE_VALUES[] = {1, 3, 2, 0};

const char* const BLEND_MODE_NAMES[] = {"Additive", "Modulated", "Multiply", "None"};
const int BLEND_MODE_VALUES[] = {0, 1, 2, 3};

} // namespace

namespace eng {
ENG_DEFINE_ENUM_NAMES(GameClient::DepthStyle, DEPTH_STYLE_NAMES, DEPTH_STYLE_VALUES)
ENG_DEFINE_ENUM_NAMES(GameClient::BlendMode, BLEND_MODE_NAMES, BLEND_MODE_VALUES)
} // namespace eng

namespace GameClient {

DepthStyle parseDepthStyle(const std::string& name) { return eng::enumFromName<DepthStyle>(name); }

eng::RenderBucketType toRenderBucket(DepthStyle style) {
    switch (style) {
    case DepthStyle::Background: return eng::RenderBucketType::PreBucket;
    case DepthStyle::None:
    case DepthStyle::Transparent: return eng::RenderBucketType::Transparent;
    case DepthStyle::Ortho: return eng::RenderBucketType::Ortho;
    }
    return eng::RenderBucketType::Undefined;
}

} // namespace GameClient
