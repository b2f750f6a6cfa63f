/*
 * Draws meshes with shader programs chosen by material defines. A technique type holds the vertex
 * and fragment sources with default settings, turns a material's define mask into one mask per
 * source, and caches a bundle of looked-up attributes and uniforms for each pair. A technique adds
 * its own settings on top of the type's. Drawing applies those settings, fills the bundle from the
 * mesh, camera, renderer and lights, then applies the program and issues the draw call. The define
 * maps must be built before a bundle is requested, and drawing needs a current render context with
 * a camera.
 */
#include <eng/Technique>

#include <eng/BufferData>
#include <eng/Camera>
#include <eng/LightManager>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/SkinnedMesh>

#include <glm/matrix.hpp>

static eng::Logger techniqueLogger("com.corvane.eng.Technique", __FILE__);

namespace eng {

// Looks up every attribute and uniform once, so that draw works through handles instead of names.
// An empty program leaves the lookups undone. draw tests the attribute and uniform handles before
// using them, so a shader need not declare them all.
ShaderBundle::ShaderBundle(const Handle<ShaderProgram>& program) : program(program) {
    if (!program) return;
    const ShaderProgram& p = *program;
    for (int i = 0; i < SHADER_ATTRIBUTE_COUNT; ++i) attributes[i] = p.findAttribute(SHADER_ATTRIBUTE_NAMES[i]);
    // Paired by index with SHADER_SINGLE_UNIFORM_NAMES, so both lists must keep the same order.
    // All entries have one type, so the compiler would not notice a swap that sends one matrix to
    // another's uniform.
    Handle<ShaderUniform>* singles[SHADER_SINGLE_UNIFORM_COUNT] = {
        &worldMatrix,      &viewMatrix,     &projectionMatrix, &invProjectionMatrix,
        &worldViewMatrix,  &normalMatrix,   &worldViewProjectionMatrix, &cameraPosition,
        &dlDirection,      &dlAmbient,      &dlDiffuse};
    for (int i = 0; i < SHADER_SINGLE_UNIFORM_COUNT; ++i) *singles[i] = p.findUniform(SHADER_SINGLE_UNIFORM_NAMES[i]);
    // The first index is the term and the second the light, in the order of
    // SHADER_POINT_LIGHT_NAMES. Each entry points into a member array, so writing terms[2][1]
    // fills plDiffuse[1].
    Handle<ShaderUniform>* terms[SHADER_POINT_LIGHT_TERMS] = {plPosition, plAmbient, plDiffuse,
                                                              plAtten0,   plAtten1,  plAtten2};
    for (int light = 0; light < SHADER_POINT_LIGHTS; ++light) {
        for (int term = 0; term < SHADER_POINT_LIGHT_TERMS; ++term) {
            terms[term][light] = p.findUniform(SHADER_POINT_LIGHT_NAMES[term][light]);
        }
    }
    matAmbient = p.findUniform(SHADER_MAT_AMBIENT);
    matDiffuse = p.findUniform(SHADER_MAT_DIFFUSE);
    matEmissive = p.findUniform(SHADER_MAT_EMISSIVE);
    matrixPalette = p.findUniform(SHADER_MATRIX_PALETTE);
}

// Both settings objects exist from the start because the Technique constructor dereferences them.
TechniqueType::TechniqueType(const std::string& name)
    : name(name), renderSettings(new RenderSettings), textureSettings(new TextureSettings) {}

namespace {

// Records, for each define of the source, its index in the material's list, or -1 if absent. With
// source names {FOG, SKIN} and material names {ALPHA, FOG, NORMAL} the map becomes {1, -1}. The
// material list must be sorted ascending, or the early exit could stop before a match.
void mapDefines(const ShaderSource& source, const std::vector<std::string>& defineNames, std::vector<int32_t>& map) {
    map.assign(source.defineNames.size(), -1);
    for (std::size_t i = 0; i < source.defineNames.size(); ++i) {
        const std::string& name = source.defineNames[i];
        for (std::size_t j = 0; j < defineNames.size(); ++j) {
            if (defineNames[j] == name) {
                map[i] = static_cast<int32_t>(j);
                break;
            }
            if (defineNames[j] > name) break; // both sorted: absent
        }
    }
}

// Bit i of the source's mask from the material bit its name maps to. Only the
// first 32 names on either side have a bit.
uint32_t sourceMask(const std::vector<int32_t>& map, uint32_t defineMask) {
    // With map {1, -1, 0} and material mask 3, source bit 0 comes from material bit 1 and source
    // bit 2 from material bit 0, which gives 5.
    uint32_t mask = 0;
    for (std::size_t i = 0; i < map.size() && i < ShaderSource::MAX_SWITCHED_DEFINES; ++i) {
        const int32_t m = map[i];
        // The range test on m comes before the shift, since shifting a 32-bit value by a negative
        // count or by 32 or more is undefined.
        if (m >= 0 && m < 32 && (defineMask & (1u << m))) mask |= 1u << i;
    }
    return mask;
}

} // namespace

// Must run again whenever the material's name list changes, because the bits passed to
// getShaderBundle are read through these maps. Cached bundles do not depend on that list, as their
// keys use the sources' own bit order.
void TechniqueType::updateDefines(const std::vector<std::string>& defineNames) {
    if (vertexSource) mapDefines(*vertexSource, defineNames, vertexDefineMap);
    if (fragmentSource) mapDefines(*fragmentSource, defineNames, fragmentDefineMap);
}

// Material masks that differ only in defines neither source uses share one bundle. With maps {1}
// and {-1}, masks 2 and 3 both give the key (1, 0). Both sources must be set before a lookup that
// misses. The returned pointer is borrowed: the bundles map holds the reference that keeps it
// alive.
ShaderBundle* TechniqueType::getShaderBundle(uint32_t defineMask) {
    const MaskPair key(sourceMask(vertexDefineMap, defineMask), sourceMask(fragmentDefineMap, defineMask));
    std::map<MaskPair, Handle<ShaderBundle> >::iterator it = bundles.find(key);
    if (it != bundles.end()) return it->second.get();
    ShaderInstance* vertexInstance = vertexSource->getInstance(key.first);
    ShaderInstance* fragmentInstance = fragmentSource->getInstance(key.second);
    Handle<ShaderBundle> bundle(new ShaderBundle(ShaderManager::getProgram(vertexInstance, fragmentInstance)));
    bundles[key] = bundle;
    return bundle.get();
}

// The type's settings serve as the base for the technique's own. No bundle is chosen yet, so one
// must be set before the draw overload that takes no variant is used.
Technique::Technique(const Handle<TechniqueType>& type)
    : techniqueType(type),
      shaderBundle(nullptr),
      m_ownRenderSettings(*type->renderSettings, *this, renderSettings),
      m_ownTextureSettings(*type->textureSettings, *this, textureSettings) {
    // The handles refer to members of this very object. Copying them from another technique would
    // leave them pointing into that one, which is why the copy constructor also sets them itself.
    renderSettings = &m_ownRenderSettings;
    textureSettings = &m_ownTextureSettings;
}

// Bases the copy on the settings the other technique currently points to, which need not be its
// embedded ones. The type is shared, but the bundle is not carried over and has to be chosen
// again.
Technique::Technique(const Technique& other)
    : EngObject(),
      techniqueType(other.techniqueType),
      shaderBundle(nullptr),
      m_ownRenderSettings(*other.renderSettings, *this, renderSettings),
      m_ownTextureSettings(*other.textureSettings, *this, textureSettings) {
    renderSettings = &m_ownRenderSettings;
    textureSettings = &m_ownTextureSettings;
}

Technique::~Technique() {
    // The handles let go before the settings inside the technique are destroyed.
    renderSettings = nullptr;
    textureSettings = nullptr;
}

Handle<Technique> Technique::makeCopy() const { return Handle<Technique>(new Technique(*this)); }

namespace {

glm::vec4 vec4Of(const ColorRGBA& c) { return glm::vec4(c.r, c.g, c.b, c.a); }

// A uniform the shader declares with another type is skipped silently.
void setMatrix(const Handle<ShaderUniform>& uniform, const glm::mat4& m) {
    if (uniform && uniform->type == UniformType::Matrix4) uniform->setMatrix4(m);
}

void setVector4(const Handle<ShaderUniform>& uniform, const glm::vec4& v) {
    if (uniform) uniform->setVector4(v);
}

// The separate buffer of an attribute slot, or null.
FloatBufferData* slotBuffer(MeshData& data, int slot) {
    switch (slot) {
    case MeshData::POSITION:
        return data.vertexBuffer.get();
    case MeshData::NORMAL:
        return data.normalBuffer.get();
    case MeshData::COLOR:
        return data.colorBuffer.get();
    case MeshData::JOINT_INDEX:
        return data.jointIndexBuffer.get();
    case MeshData::JOINT_WEIGHT:
        return data.jointWeightBuffer.get();
    default: {
        // Slot TEXCOORD0 + 2 is unit 2 and needs at least three coordinate sets. A slot below
        // TEXCOORD0 would wrap to a huge unsigned value and also yield null.
        const std::size_t unit = static_cast<std::size_t>(slot - MeshData::TEXCOORD0);
        return unit < data.textureCoords.size() ? data.textureCoords[unit].get() : nullptr;
    }
    }
}

} // namespace

void Technique::draw(Renderer& renderer, Mesh& mesh, MeshData& meshData) {
    draw(renderer, mesh, meshData, shaderBundle);
}

// The bundle is shared by users of the same define masks, so it still holds values from an earlier
// draw. Attributes and lights are therefore set up again here before the program is applied.
void Technique::draw(Renderer& renderer, Mesh& mesh, MeshData& meshData, ShaderBundle* variant) const {
    const RenderSettings& settings = *renderSettings;
    if (settings.invisible) return;
    RenderContext& context = *RenderContext::current();
    Camera& camera = *context.currentCamera;
    const bool useVBO = meshData.dataMode == DataMode::VBO;

    settings.apply(context);
    textureSettings->apply(context);

    ShaderBundle& bundle = *variant;
    for (int slot = 0; slot < SHADER_ATTRIBUTE_COUNT; ++slot) {
        if (!bundle.attributes[slot]) continue;
        ShaderAttribute& attribute = *bundle.attributes[slot];
        attribute.slots = 1;
        attribute.normalized = false;
        if (meshData.interleaved) {
            FloatBufferData& data = *meshData.interleavedBuffer;
            if (meshData.hasAttribute[slot]) {
                attribute.buffer = &data;
                attribute.components = meshData.attributeSize[slot];
                // Four bytes per value, so a tuple of 8 values gives a stride of 32.
                attribute.stride = 4 * data.getValuesPerTuple();
                attribute.offset = meshData.attributeOffset[slot];
            } else {
                attribute.buffer = nullptr;
            }
        } else {
            attribute.buffer = slotBuffer(meshData, slot);
            attribute.components = attribute.buffer ? attribute.buffer->getValuesPerTuple() : 0;
            // Each separate buffer holds one attribute only, and OpenGL reads a stride of 0 as
            // tightly packed.
            attribute.stride = 0;
            attribute.offset = 0;
        }
        // A mesh without colour data is drawn in its default colour.
        if (slot == MeshData::COLOR && !attribute.buffer) {
            attribute.constant[0] = mesh.defaultColor.r;
            attribute.constant[1] = mesh.defaultColor.g;
            attribute.constant[2] = mesh.defaultColor.b;
            attribute.constant[3] = mesh.defaultColor.a;
        }
    }

    const glm::mat4& view = camera.getViewMatrix();
    setMatrix(bundle.worldMatrix, mesh.getWorldMatrix());
    setMatrix(bundle.viewMatrix, view);
    setMatrix(bundle.projectionMatrix, renderer.projection);
    // The type test is repeated outside setMatrix so that the inverse is computed only for shaders
    // that use it.
    if (bundle.invProjectionMatrix && bundle.invProjectionMatrix->type == UniformType::Matrix4) {
        bundle.invProjectionMatrix->setMatrix4(glm::inverse(renderer.projection));
    }
    // The renderer's matrices are read as they stand, so the caller must have set them for this
    // mesh beforehand.
    setMatrix(bundle.worldViewMatrix, renderer.modelView);
    if (bundle.normalMatrix && bundle.normalMatrix->type == UniformType::Matrix4) {
        // The inverse transpose keeps normals perpendicular under uneven scaling: a scale of (2,
        // 1, 1) becomes (0.5, 1, 1).
        bundle.normalMatrix->setMatrix4(glm::transpose(glm::inverse(renderer.modelView)));
    }
    setMatrix(bundle.worldViewProjectionMatrix, renderer.viewProjection);
    if (bundle.cameraPosition) bundle.cameraPosition->setVector3(camera.location);

    // List order decides which lights count: the first enabled directional light and the first
    // SHADER_POINT_LIGHTS enabled point lights. Others are ignored.
    bool directionalDone = false;
    int pointLights = 0;
    for (const Handle<Light>& handle : LightManager::getLights()) {
        const Light& light = *handle;
        if (!light.enabled) continue;
        if (light.type == Light::Directional && !directionalDone) {
            // With w = 0 the view's translation does not affect the direction. Point light
            // positions use w = 1 so that it does.
            setVector4(bundle.dlDirection, view * glm::vec4(light.direction, 0.0f));
            setVector4(bundle.dlAmbient, vec4Of(light.ambient));
            setVector4(bundle.dlDiffuse, vec4Of(light.diffuse));
            directionalDone = true;
        } else if (light.type == Light::Point && pointLights < SHADER_POINT_LIGHTS) {
            // Slots are numbered by the lights used, so disabled ones leave no gap.
            const int n = pointLights++;
            setVector4(bundle.plPosition[n], view * glm::vec4(light.getWorldTranslation(), 1.0f));
            setVector4(bundle.plAmbient[n], vec4Of(light.ambient));
            setVector4(bundle.plDiffuse[n], vec4Of(light.diffuse));
            if (bundle.plAtten0[n]) bundle.plAtten0[n]->set1f(light.constant);
            if (bundle.plAtten1[n]) bundle.plAtten1[n]->set1f(light.linear);
            if (bundle.plAtten2[n]) bundle.plAtten2[n]->set1f(light.quadratic);
        }
    }
    // Black colours in the unused slots stop point lights of an earlier draw from showing up in
    // this one.
    for (int n = pointLights; n < SHADER_POINT_LIGHTS; ++n) {
        if (bundle.plPosition[n]) bundle.plPosition[n]->setVector3(glm::vec3(0.0f));
        setVector4(bundle.plAmbient[n], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        setVector4(bundle.plDiffuse[n], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        if (bundle.plAtten0[n]) bundle.plAtten0[n]->set1f(0.0f);
        if (bundle.plAtten1[n]) bundle.plAtten1[n]->set1f(1.0f);
        if (bundle.plAtten2[n]) bundle.plAtten2[n]->set1f(1.0f);
    }

    setVector4(bundle.matAmbient, vec4Of(settings.ambient));
    setVector4(bundle.matDiffuse, vec4Of(settings.diffuse));
    setVector4(bundle.matEmissive, vec4Of(settings.emissive));

    if (bundle.matrixPalette && bundle.matrixPalette->type == UniformType::Matrix4) {
        SkinnedMesh* skinned = mesh.asSkinnedMesh();
        if (skinned && skinned->getCurrentPose()) {
            bundle.matrixPalette->setMatrix4Array(skinned->getCurrentPose()->getSkinMatrices());
        }
    }

    // Comes after the writes above so that the program is applied with this draw's values.
    bundle.program->apply(context, useVBO);

    RendererRecord& record = *context.rendererRecord;
    // While a buffer is bound, OpenGL takes pointers as offsets into it, so drawing from client
    // memory needs both bindings cleared.
    if (!useVBO) {
        record.bindArrayBuffer(0);
        record.bindElementArrayBuffer(0);
    }

    // An index buffer takes precedence. Without one, a mesh that is not interleaved must have a
    // vertex buffer, which is dereferenced here.
    if (meshData.indexBuffer) {
        if (useVBO) {
            Renderer::drawElementsVBO(*meshData.indexBuffer, meshData.indexMode);
        } else {
            Renderer::drawElements(meshData.indexBuffer, meshData.indexMode);
        }
    } else if (meshData.interleaved) {
        Renderer::drawArrays(*meshData.interleavedBuffer, meshData.indexMode);
    } else {
        Renderer::drawArrays(*meshData.vertexBuffer, meshData.indexMode);
    }
}

} // namespace eng
