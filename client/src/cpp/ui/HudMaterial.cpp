/*
 * Builds material types for the HUD and fills in the textures and uniforms of materials made from
 * them. A caller takes a type from newType, adds the uniforms its shader needs and ends with
 * finishType. The setters then write to the uniforms of a material and skip a null one, so a
 * uniform that was not found needs no test at the call. No state is kept between calls.
 */
#include "ui/HudMaterial.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/RenderSettings>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/ShaderManager>
#include <eng/SubTex>
#include <eng/Technique>
#include <eng/Texture>
#include <eng/TextureSettings>

namespace GameClient {
namespace HudMaterial {

namespace {
const int32_t uniformFloat2 = 8;
} // namespace

eng::Handle<eng::MaterialType> newType(const std::string& fragmentShader, eng::Logger& logger) {
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
    technique->vertexSource = eng::defaultTextureVertexShader();
    eng::Handle<eng::ResourceSource> fragment = eng::ResourceLocatorTool::locate(SHADER_RESOURCE_KIND, fragmentShader);
    if (fragment)
        technique->fragmentSource = eng::ShaderManager::loadSource(fragment);
    else
        ENG_LOG_ERROR(logger, "Missing HUD shader \"%s\"", fragmentShader.c_str());
    // HUD quads blend over each other in drawing order, whatever their depth.
    eng::RenderSettings& settings = *technique->renderSettings;
    settings.cullFace = eng::CullFace::None;
    settings.depthTest = false;
    settings.depthWrite = false;
    settings.blend = true;
    type->techniques.push_back(technique);
    type->updateDefines();
    return type;
}

void finishType(eng::MaterialType& type) {
    type.updaterFactories.push_back(eng::Handle<eng::MaterialUpdaterFactory>(new eng::GammaMaterialUpdaterFactory));
}

UVRect uvRect(const eng::SubTex& image) {
    return UVRect{image.getStartU(), image.getStartV(), image.getEndU(), image.getEndV()};
}

void setPageTexture(eng::Material& material, const eng::SubTex& image) {
    material.setTexture(0, image.texture);
    // Without a current technique the page is set but the filter and wrap settings are skipped, so
    // select the technique before calling this.
    if (!material.currentTechnique) return;
    eng::TextureUnitSettings& unit = material.currentTechnique->textureSettings->units[0];
    // Nearest filtering reads single texels, so neighbours on the atlas page are not blended in;
    // the clamping acts at the page's edges, not at the image's.
    unit.minificationFilter = eng::MinificationFilter::NearestNeighborNoMipMaps;
    unit.magnificationFilter = eng::MagnificationFilter::NearestNeighbor;
    unit.wrapS = eng::WrapMode::EdgeClamp;
    unit.wrapT = eng::WrapMode::EdgeClamp;
}

void setVec2(eng::MaterialUniform* uniform, float x, float y) {
    if (!uniform) return;
    // The values go straight into floats(), so the uniform must have the two-float type first.
    if (uniform->type != uniformFloat2) uniform->setType(uniformFloat2);
    uniform->floats()[0] = x;
    uniform->floats()[1] = y;
}

void setVec4(eng::MaterialUniform* uniform, float x, float y, float z, float w) {
    if (uniform) uniform->setVec4(glm::vec4(x, y, z, w));
}

void setVec4(eng::MaterialUniform* uniform, const UVRect& rect) {
    setVec4(uniform, rect.left, rect.top, rect.right, rect.bottom);
}

void setFloat(eng::MaterialUniform* uniform, float value) {
    if (uniform) uniform->setFloat(value);
}

} // namespace HudMaterial
} // namespace GameClient
