// The steps every full-screen pass of the post effects is built with: a quad over the whole
// orthographic view, its geometry in buffer objects, and a material of its own type with one
// technique, sampling frame-buffer textures.
#ifndef GAMECLIENT_CLIENT_POST_FULLSCREENPASS_H
#define GAMECLIENT_CLIENT_POST_FULLSCREENPASS_H

#include <eng/Handle>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Quad>
#include <eng/ShaderManager>
#include <eng/TextureSettings>

#include <glm/vec4.hpp>

#include <string>

namespace GameClient {
namespace post {

// A quad of width × height translated by half its size, so that it covers (0, 0) to (width,
// height) in orthographic coordinates; geometry uploaded to buffer objects, state updated.
eng::Handle<eng::Quad> newFullscreenQuad(const std::string& name, unsigned width, unsigned height);

// A material type with one technique type of that name over the two sources, defines rebuilt.
eng::Handle<eng::MaterialType> newPassType(const std::string& technique, const eng::Handle<eng::ShaderSource>& vertex,
                                           const eng::Handle<eng::ShaderSource>& fragment);
// A material of the type with the technique selected.
eng::Handle<eng::Material> newPassMaterial(const eng::Handle<eng::MaterialType>& type, const std::string& technique);

// The render settings of a pass that overwrites its target: blending, depth test, depth writes
// off; culling off too when noCulling.
void setOverwriteSettings(eng::RenderSettings& settings, bool noCulling);
// Blending on with the same source and destination factors for colour and alpha, depth test and
// writes off.
void setBlendSettings(eng::RenderSettings& settings, eng::BlendSourceFactor source,
                      eng::BlendDestinationFactor destination);

// The unit samples a GL texture made by a frame buffer, with edge clamping
// and the given filters; the key records these as applied, so binding it sets no parameter.
void sampleFrameBuffer(eng::TextureUnitSettings& unit, unsigned textureName, eng::MinificationFilter minification,
                       eng::MagnificationFilter magnification);

// Uniform declarations on a type, with their template values.
eng::MaterialUniform* addIntUniform(eng::MaterialType& type, const char* name, int value);
eng::MaterialUniform* addFloatUniform(eng::MaterialType& type, const char* name, float value);
eng::MaterialUniform* addFloat2Uniform(eng::MaterialType& type, const char* name, float x, float y);
eng::MaterialUniform* addFloat4Uniform(eng::MaterialType& type, const char* name, const glm::vec4& value);
eng::MaterialUniform* addMatrix4Uniform(eng::MaterialType& type, const char* name, const glm::mat4& value);
// The material's own value of a declared uniform (never null for a declared name).
eng::MaterialUniform* uniformOf(eng::Material& material, const char* name);

// The source of a shader file of the "Shader" location; eng::Exception naming the file when the
// location lacks it.
eng::Handle<eng::ShaderSource> loadShaderFile(const char* name);

// Binds a frame buffer object (0: the window).
void bindFrameBuffer(unsigned framebuffer);

} // namespace post
} // namespace GameClient

#endif
