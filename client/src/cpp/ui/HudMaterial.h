// What the HUD's material types and textured elements share: building a type of one technique
// "default" over the engine's textured vertex shader and a fragment shader of the client's
// shader resources (no culling, no depth test or writes, blended), the atlas UV rectangle of an
// image, and the way an image's page becomes a material's texture unit 0.
//
// An atlas image is a pixel rectangle x, y, w, h on a page of tw x th pixels (x and y from the
// page's top-left); its UV rectangle is left = x / tw, top = y / th, right = (x + w) / tw,
// bottom = (y + h) / th. A quad maps (left, top) to its top-left corner, and bars pass the same
// four values, in that order, to their shaders.
#ifndef GAMECLIENT_UI_HUDMATERIAL_H
#define GAMECLIENT_UI_HUDMATERIAL_H

#include <eng/Handle>

#include <string>

namespace eng {
class Logger;
class Material;
class MaterialType;
class MaterialUniform;
class SubTex;
} // namespace eng

namespace GameClient {
namespace HudMaterial {

// The kind under which the client's shader resources are located (its Shader resource location;
// the UI library does not link the resource kinds themselves).
const int SHADER_RESOURCE_KIND = 18;

struct UVRect {
    float left, top, right, bottom;
};

// The type up to its uniforms: the technique added and the defines rebuilt. A fragment shader
// that is not among the shader resources is logged at Error on `logger` with its name and leaves
// the technique without one.
eng::Handle<eng::MaterialType> newType(const std::string& fragmentShader, eng::Logger& logger);
// The last step: every material of the type gets the global gamma in "gamma".
void finishType(eng::MaterialType& type);

// The image's UV rectangle on its page. A null page throws eng::NullHandleException.
UVRect uvRect(const eng::SubTex& image);

// Texture unit 0 of the material's current technique: the image's page, nearest filtering
// without mip maps, clamped to the edges.
void setPageTexture(eng::Material& material, const eng::SubTex& image);

// Null does nothing.
void setVec2(eng::MaterialUniform* uniform, float x, float y);
void setVec4(eng::MaterialUniform* uniform, float x, float y, float z, float w);
void setVec4(eng::MaterialUniform* uniform, const UVRect& rect);
void setFloat(eng::MaterialUniform* uniform, float value);

} // namespace HudMaterial
} // namespace GameClient

#endif
