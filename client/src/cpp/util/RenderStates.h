// How game-object definitions of FX nodes name the depth layering and blending of a model, and
// the render bucket a depth style puts its meshes in.
#ifndef GAMECLIENT_UTIL_RENDERSTATES_H
#define GAMECLIENT_UTIL_RENDERSTATES_H

#include <eng/EnumNames>
#include <eng/GraphicsTypes>

#include <string>

namespace GameClient {

// "depthStyle" of a definition.
enum class DepthStyle : int { Transparent = 0, Background = 1, Ortho = 2, None = 3 };

// Blending of a definition's model: Additive (source alpha, one), Modulated (source alpha, one
// minus source alpha), Multiply (zero, source colour), None (blending off).
enum class BlendMode : int { Additive = 0, Modulated = 1, Multiply = 2, None = 3 };

// The exact, case-sensitive name; eng::IllegalArgumentException "unknown enumeration value NAME"
// for any other.
DepthStyle parseDepthStyle(const std::string& name);

// Background: PreBucket; None and Transparent: Transparent; Ortho: Ortho; any other value
// Undefined (-1), which leaves a mesh's bucket alone.
eng::RenderBucketType toRenderBucket(DepthStyle style);

} // namespace GameClient

namespace eng {
ENG_DECLARE_ENUM_NAMES(GameClient::DepthStyle);
ENG_DECLARE_ENUM_NAMES(GameClient::BlendMode);
} // namespace eng

#endif
