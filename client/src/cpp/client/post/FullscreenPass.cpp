/*
 * Builds the pieces of a full-screen draw and hands them back for the caller to join. A pass is
 * made in a fixed order: quad, material type with its two shader sources, uniforms declared on the
 * type, material made from the type, then render settings and texture units on the material's
 * current technique. The finished material is set on the quad last. The functions keep no state of
 * their own, but making a quad needs a current render context.
 */
#include "client/post/FullscreenPass.h"

#include "resource/ResourceLocation.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/GL>
#include <eng/MaterialUniformName>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/RenderSettings>
#include <eng/ShaderUniform>
#include <eng/Technique>
#include <eng/Texture>

#include <glm/vec3.hpp>

namespace GameClient {
namespace post {

eng::Handle<eng::Quad> newFullscreenQuad(const std::string& name, unsigned width, unsigned height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    eng::Handle<eng::Quad> quad(new eng::Quad(name, w, h, eng::QuadOrientation::XY, false));
    quad->setTranslation(glm::vec3(w / 2.0f, h / 2.0f, 0.0f));
    eng::MeshData& data = *quad->getMeshData();
    data.dataMode = eng::DataMode::VBO;
    // The upload goes through the record of the current context, so a quad can be made only where
    // a context is current.
    data.uploadToVBOs(*eng::RenderContext::current()->rendererRecord);
    // The passes draw the quad directly, so its state is brought up to date here, after the
    // translation is set.
    quad->updateGeometricState(0.0f, true);
    return quad;
}

eng::Handle<eng::MaterialType> newPassType(const std::string& technique, const eng::Handle<eng::ShaderSource>& vertex,
                                           const eng::Handle<eng::ShaderSource>& fragment) {
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    eng::Handle<eng::TechniqueType> techniqueType(new eng::TechniqueType(technique));
    techniqueType->vertexSource = vertex;
    techniqueType->fragmentSource = fragment;
    type->techniques.push_back(techniqueType);
    // Runs once the technique is in the list, so that the rebuilt defines take it into account.
    type->updateDefines();
    return type;
}

eng::Handle<eng::Material> newPassMaterial(const eng::Handle<eng::MaterialType>& type, const std::string& technique) {
    eng::Handle<eng::Material> material(new eng::Material(type));
    // The name must be the one given to newPassType. Callers use currentTechnique straight away,
    // so the selection cannot be left for later.
    material->setTechnique(technique);
    return material;
}

void setOverwriteSettings(eng::RenderSettings& settings, bool noCulling) {
    settings.blend = false;
    settings.depthTest = false;
    settings.depthWrite = false;
    // Without noCulling the cull face stays as it was found; it is not switched on.
    if (noCulling) settings.cullFace = eng::CullFace::None;
}

void setBlendSettings(eng::RenderSettings& settings, eng::BlendSourceFactor source,
                      eng::BlendDestinationFactor destination) {
    settings.depthTest = false;
    settings.depthWrite = false;
    settings.blend = true;
    // The factors weigh the drawn and the stored colour: result = drawn × source + stored ×
    // destination. The cull face is left alone.
    settings.sourceRGB = source;
    settings.destinationRGB = destination;
    settings.sourceAlpha = source;
    settings.destinationAlpha = destination;
}

void sampleFrameBuffer(eng::TextureUnitSettings& unit, unsigned textureName, eng::MinificationFilter minification,
                       eng::MagnificationFilter magnification) {
    // The filters are given to both the unit and the key, and the two must agree, because the key
    // stands for parameters already applied to the texture.
    unit.minificationFilter = minification;
    unit.magnificationFilter = magnification;
    unit.setTexture(eng::Handle<eng::TextureKey>(new eng::TextureKey(
        textureName, 0, minification, magnification, eng::WrapMode::EdgeClamp, eng::WrapMode::EdgeClamp)));
    // Clamping makes samples beyond the border repeat the edge pixel. With wrapping, a blur at the
    // left edge would pick up colours from the right edge.
    unit.wrapS = eng::WrapMode::EdgeClamp;
    unit.wrapT = eng::WrapMode::EdgeClamp;
}

namespace {

// Shared by the typed helpers below, which then set the value on the uniform it returns.
eng::MaterialUniform* addUniform(eng::MaterialType& type, const char* name) {
    return type.addUniform(eng::Handle<eng::MaterialUniformName>(new eng::MaterialUniformName(name)));
}

} // namespace

// Also used for samplers, where the value is the index of the texture unit to read: 0 for
// units[0], 1 for units[1].
eng::MaterialUniform* addIntUniform(eng::MaterialType& type, const char* name, int value) {
    eng::MaterialUniform* uniform = addUniform(type, name);
    uniform->setInt(value);
    return uniform;
}

eng::MaterialUniform* addFloatUniform(eng::MaterialType& type, const char* name, float value) {
    eng::MaterialUniform* uniform = addUniform(type, name);
    uniform->setFloat(value);
    return uniform;
}

eng::MaterialUniform* addFloat2Uniform(eng::MaterialType& type, const char* name, float x, float y) {
    eng::MaterialUniform* uniform = addUniform(type, name);
    // The type is set first, as the two components are then written straight into the float
    // storage.
    uniform->setType(eng::UniformType::Float2);
    uniform->floats()[0] = x;
    uniform->floats()[1] = y;
    return uniform;
}

eng::MaterialUniform* addFloat4Uniform(eng::MaterialType& type, const char* name, const glm::vec4& value) {
    eng::MaterialUniform* uniform = addUniform(type, name);
    uniform->setVec4(value);
    return uniform;
}

eng::MaterialUniform* addMatrix4Uniform(eng::MaterialType& type, const char* name, const glm::mat4& value) {
    eng::MaterialUniform* uniform = addUniform(type, name);
    uniform->setMatrix4(value);
    return uniform;
}

// Looks the uniform up on the material, not on its type, so a change affects this material's value
// and not the template. The pointer carries no ownership: whoever keeps it must keep the material
// too.
eng::MaterialUniform* uniformOf(eng::Material& material, const char* name) {
    return material.getUniform(eng::Handle<eng::MaterialUniformName>(new eng::MaterialUniformName(name)));
}

eng::Handle<eng::ShaderSource> loadShaderFile(const char* name) {
    eng::Handle<eng::ResourceSource> resource = ResourceLocation::Shader.open(name);
    // Thrown before anything is returned, so a handle the caller is assigning to keeps its former
    // value.
    if (!resource) throw eng::Exception(__FILE__, __LINE__, eng::formatString("Unable to find shader %s", name));
    return eng::ShaderManager::loadSource(resource);
}

void bindFrameBuffer(unsigned framebuffer) { eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer); }

} // namespace post
} // namespace GameClient
