/*
 * Builds the client's shared material types and the uniform and define names they use.
 * MaterialCGO::initialize fills a single SharedTypes in a fixed order: the updater factory, the
 * shader sources, then the types, whose builders read both. A builder starts with newType, adds
 * groups of uniforms and defines, and ends with finish. The MaterialTypes accessors hand out what
 * is stored, which is null before initialize, after release, or when a type's "default" sources
 * did not load. The setUniform functions at the end write values into a uniform, switching its
 * type where needed.
 */
#include "cgo/MaterialCGO.h"
#include "cgo/MaterialTypes.h"
#include "cgo/MaterialUpdaters.h"

#include "resource/ResourceLocation.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/ShaderUniform>
#include <eng/Technique>

#include <glm/vec4.hpp>

#include <cstring>

namespace GameClient {

namespace MaterialNames {

// Each use defines an accessor that makes its name object on the first call and returns the same
// one from then on, so types and callers share it. The shader's text is a separate argument
// because it can differ from the accessor's name: time() stands for "eng_Time".
#define THQ_MATERIAL_UNIFORM(function, text)              \
    const Uniform& function() {                           \
        static const Uniform name(new eng::MaterialUniformName(text)); \
        return name;                                      \
    }
// Here the accessor's own name becomes the define's text, so SKINNED() stands for "SKINNED".
// Renaming an accessor would therefore change which define is looked for in the shader.
#define THQ_MATERIAL_DEFINE(function)                     \
    const Define& function() {                            \
        static const Define name(new eng::MaterialDefineName(#function)); \
        return name;                                      \
    }

THQ_MATERIAL_UNIFORM(pickColor, "pickColor")
THQ_MATERIAL_UNIFORM(alphaTestLevel, "alphaTestLevel")
THQ_MATERIAL_UNIFORM(time, "eng_Time")
THQ_MATERIAL_UNIFORM(fogEnabled, "fogEnabled")
THQ_MATERIAL_UNIFORM(fogStart, "fogStart")
THQ_MATERIAL_UNIFORM(fogEnd, "fogEnd")
THQ_MATERIAL_UNIFORM(fogColor, "fogColor")
THQ_MATERIAL_UNIFORM(fogAlphaLevelModifier, "fogAlphaLevelModifier")
THQ_MATERIAL_UNIFORM(tileSize, "tileSize")
THQ_MATERIAL_UNIFORM(texProjMatrix, "texProjMatrix")
THQ_MATERIAL_UNIFORM(projUDiff, "projUDiff")
THQ_MATERIAL_UNIFORM(projVDiff, "projVDiff")
THQ_MATERIAL_UNIFORM(projUOffset, "projUOffset")
THQ_MATERIAL_UNIFORM(projVOffset, "projVOffset")
THQ_MATERIAL_UNIFORM(proj0Index, "proj0Index")
THQ_MATERIAL_UNIFORM(projectionFactor, "projectionFactor")
THQ_MATERIAL_UNIFORM(highlightColor, "highlightColor")
THQ_MATERIAL_UNIFORM(highlightPulse, "highlightPulse")
THQ_MATERIAL_UNIFORM(diffuseIndex, "diffuseIndex")
THQ_MATERIAL_UNIFORM(altDiffuseIndex, "altDiffuseIndex")
THQ_MATERIAL_UNIFORM(entityFactor, "entityFactor")
THQ_MATERIAL_UNIFORM(expansionFactor, "expansionFactor")
THQ_MATERIAL_UNIFORM(grayScale, "grayScale")
THQ_MATERIAL_UNIFORM(useMaterialColor, "useMaterialColor")
THQ_MATERIAL_UNIFORM(multiplyBlend, "multiplyBlend")
THQ_MATERIAL_UNIFORM(minUV, "minUV")
THQ_MATERIAL_UNIFORM(blendRatio, "blendRatio")
THQ_MATERIAL_UNIFORM(auvTranslation, "auvTranslation")
THQ_MATERIAL_UNIFORM(auvRotationMatrix, "auvRotationMatrix")
THQ_MATERIAL_UNIFORM(flipbookUV, "flipbookUV")
THQ_MATERIAL_UNIFORM(flipbookUV1, "flipbookUV1")
THQ_MATERIAL_UNIFORM(flipbookWidth, "flipbookWidth")
THQ_MATERIAL_UNIFORM(flipbookBlendRatio, "flipbookBlendRatio")
THQ_MATERIAL_UNIFORM(flipbookBlend, "flipbookBlend")

THQ_MATERIAL_DEFINE(HIGHLIGHT)
THQ_MATERIAL_DEFINE(GRAYSCALE)
THQ_MATERIAL_DEFINE(FLIPBOOK)
THQ_MATERIAL_DEFINE(ANIMATEDUV)
THQ_MATERIAL_DEFINE(PROJECTION)
THQ_MATERIAL_DEFINE(LIGHTING)
THQ_MATERIAL_DEFINE(SKINNED)
THQ_MATERIAL_DEFINE(TEXTURE_BLEND)

#undef THQ_MATERIAL_UNIFORM
#undef THQ_MATERIAL_DEFINE

// Shared with the engine's own materials, so that one name object serves both.
const Uniform& opacity() { return eng::opacityUniformName(); }
const Uniform& gamma() { return eng::gammaUniformName(); }

const char* const DEFAULT_TECHNIQUE = "default";
const char* const COLORPICK_TECHNIQUE = "colorpick";
const char* const DEPTH_TECHNIQUE = "depth";

} // namespace MaterialNames

namespace {

using namespace MaterialNames;
using eng::Handle;
using eng::MaterialType;
using eng::MaterialUniform;

eng::Logger& materialTypesLogger = materialLogger();

// In the order initialize loads them.
const char* const SOURCE_NAMES[] = {"scene.object.vert",     "scene.object.frag",     "depth.object.vert",
                                    "depth.object.frag",     "entity.colorpick.vert", "entity.colorpick.frag",
                                    "particle.vert",         "particle.frag",         "tripper.vert",
                                    "tripper.frag"};
// The builders pick sources by position in the list above: 0 and 1 are the scene object pair, 4
// and 5 color picking, 6 and 7 particles, 8 and 9 the tripper. Adding or moving a name anywhere
// but at the end shifts these numbers, and newType and addColorpick would take the wrong files.
const size_t SOURCE_COUNT = sizeof(SOURCE_NAMES) / sizeof(SOURCE_NAMES[0]);

// Everything that initialize makes and release drops. The sources array runs parallel to
// SOURCE_NAMES.
struct SharedTypes {
    Handle<eng::ShaderSource> sources[SOURCE_COUNT];
    Handle<MaterialType> scene, entity, particle, effect, flipbook, animatedUV, tripper, invisible;
    Handle<ClientMaterialUpdaterFactory> clientFactory;
};

// Created on the first call, so it does not depend on the order in which static objects of
// different files are set up.
SharedTypes& shared() {
    static SharedTypes types;
    return types;
}

// The index is not checked and must be below SOURCE_COUNT. The handle is null when that file did
// not load.
const Handle<eng::ShaderSource>& sourceAt(size_t index) { return shared().sources[index]; }

// Returns the type's own template of the uniform, so a value set on it becomes the type's default.
// Calling add alone declares the uniform and sets no value here.
MaterialUniform& add(MaterialType& type, const Uniform& name) { return *type.addUniform(name); }
void addInt(MaterialType& type, const Uniform& name, int32_t value) { setUniformInt(add(type, name), value); }
void addFloat(MaterialType& type, const Uniform& name, float value) { setUniformFloat(add(type, name), value); }
void addVec4(MaterialType& type, const Uniform& name, float x, float y, float z, float w) {
    add(type, name).setVec4(glm::vec4(x, y, z, w));
}
// Changes the template a group added before.
void setFloat(MaterialType& type, const Uniform& name, float value) {
    // A uniform the type does not have is ignored without a message, so the group that adds it
    // must run first. In buildScene, addFog writes 0 to fogEnabled and setFloat then raises it to
    // 1.
    const int32_t index = type.indexOfUniform(name);
    if (index >= 0) setUniformFloat(*type.uniformTemplates[static_cast<size_t>(index)], value);
}

void addBase(MaterialType& type) {
    addInt(type, alphaTestLevel(), 1);
    addFloat(type, opacity(), 1.0f);
}

// Fog starts switched off. Each builder that uses this group turns it on afterwards with setFloat.
void addFog(MaterialType& type) {
    addFloat(type, fogEnabled(), 0.0f);
    // Integers until the first update writes the level's distances as floats.
    addInt(type, fogStart(), 1000);
    // One above the start, so that the range between the two is not zero before the level's
    // distances arrive.
    addInt(type, fogEnd(), 1001);
    addVec4(type, fogColor(), 0.0f, 0.0f, 0.0f, 1.0f);
    addFloat(type, fogAlphaLevelModifier(), 0.0f);
}

// The tile size, the matrix and the four U and V values get no default here; only the index and
// the factor do.
void addProjection(MaterialType& type) {
    add(type, tileSize());
    add(type, texProjMatrix());
    add(type, projUDiff());
    add(type, projVDiff());
    add(type, projUOffset());
    add(type, projVOffset());
    // Index 1 lies between the 0 and 2 that addTexture gives diffuseIndex and altDiffuseIndex, so
    // the three textures do not share an index. Change them together.
    addInt(type, proj0Index(), 1);
    addFloat(type, projectionFactor(), 1.0f);
}

// Also adds the time uniform, so a type with this group must not depend on adding it again. The
// define is declared but off: the highlight code is not compiled in by default.
void addHighlight(MaterialType& type) {
    add(type, time());
    add(type, highlightColor());
    add(type, highlightPulse());
    type.defineType->addDefine(HIGHLIGHT(), false);
}

// The extras are the expansion and entity factors. Of the builders that use this group, only the
// particle type goes without them.
void addTexture(MaterialType& type, bool entityExtras) {
    addInt(type, diffuseIndex(), 0);
    addInt(type, altDiffuseIndex(), 2);
    addFloat(type, grayScale(), 0.0f);
    type.defineType->addDefine(GRAYSCALE(), false);
    if (entityExtras) {
        addFloat(type, expansionFactor(), 0.0f);
        addFloat(type, entityFactor(), 1.0f);
    }
}

void addTechnique(MaterialType& type, const char* name, const Handle<eng::ShaderSource>& vertex,
                  const Handle<eng::ShaderSource>& fragment) {
    Handle<eng::TechniqueType> technique(new eng::TechniqueType(name));
    technique->vertexSource = vertex;
    technique->fragmentSource = fragment;
    type.techniques.push_back(technique);
}

// Adds the second technique of the effect, scene and entity kinds of type. Particle, tripper and
// invisible have only "default". It has to run before finish, which works out the define positions
// over both techniques.
void addColorpick(MaterialType& type) {
    addTechnique(type, COLORPICK_TECHNIQUE, sourceAt(4), sourceAt(5));
    addVec4(type, pickColor(), 0.0f, 0.0f, 0.0f, 0.0f);
}

// The start every type shares: the client updater factory first, then the "default" technique
// over the two sources; null (without a message) when either source is missing.
Handle<MaterialType> newType(size_t vertex, size_t fragment) {
    if (!sourceAt(vertex) || !sourceAt(fragment)) return Handle<MaterialType>();
    Handle<MaterialType> type(new MaterialType);
    // The factory must exist by now, which is why initialize creates it before it calls any
    // builder.
    type->updaterFactories.push_back(shared().clientFactory);
    addTechnique(*type, DEFAULT_TECHNIQUE, sourceAt(vertex), sourceAt(fragment));
    type->updateDefines();
    return type;
}

// Every technique is in place: the define positions follow all of their sources.
Handle<MaterialType> finish(const Handle<MaterialType>& type) {
    type->updateDefines();
    return type;
}

// The common part of the effect, flipbook and animated UV types. What it returns is not complete:
// the caller adds its own uniforms and defines, then calls finishEffect and finish. A null type
// has to be passed on before anything is added to it.
Handle<MaterialType> buildEffectBase() {
    Handle<MaterialType> type = newType(0, 1);
    if (!type) return type;
    addBase(*type);
    addFog(*type);
    addProjection(*type);
    addTexture(*type, true);
    // The effect types start with the material color on, while buildScene sets the same uniform to
    // 0.
    addFloat(*type, useMaterialColor(), 1.0f);
    setFloat(*type, fogEnabled(), 1.0f);
    // The flag is the define's starting state. Projection and lighting are on; texture blending
    // and skinning are declared but off, so a plain mesh does not get the skinned variant by
    // default.
    type->defineType->addDefine(PROJECTION(), true);
    type->defineType->addDefine(LIGHTING(), true);
    type->defineType->addDefine(TEXTURE_BLEND(), false);
    type->defineType->addDefine(SKINNED(), false);
    return type;
}

// Runs after the caller's own uniforms, so gamma is the last uniform of the type, as it is in the
// other builders.
void finishEffect(MaterialType& type) {
    addColorpick(type);
    add(type, gamma());
}

Handle<MaterialType> buildEffect() {
    Handle<MaterialType> type = buildEffectBase();
    if (!type) return type;
    finishEffect(*type);
    return finish(type);
}

// Adds to the effect base the flipbook uniforms, without values here, and turns the FLIPBOOK
// define on.
Handle<MaterialType> buildFlipbook() {
    Handle<MaterialType> type = buildEffectBase();
    if (!type) return type;
    add(*type, flipbookUV());
    add(*type, flipbookUV1());
    add(*type, flipbookWidth());
    add(*type, flipbookBlendRatio());
    add(*type, flipbookBlend());
    // Needed here because the effect base leaves out addHighlight, which is where the scene and
    // entity types get their time uniform.
    add(*type, time());
    type->defineType->addDefine(FLIPBOOK(), true);
    finishEffect(*type);
    return finish(type);
}

Handle<MaterialType> buildAnimatedUV() {
    Handle<MaterialType> type = buildEffectBase();
    if (!type) return type;
    add(*type, auvTranslation());
    type->defineType->addDefine(ANIMATEDUV(), true);
    // The 2x2 identity, so texture coordinates are not rotated until another matrix is written.
    const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    setUniformMatrix2(add(*type, auvRotationMatrix()), identity);
    finishEffect(*type);
    return finish(type);
}

// Uses the particle sources and differs from the scene kinds in what it leaves out: highlight,
// skinning, texture blending, material color and color picking.
Handle<MaterialType> buildParticle() {
    Handle<MaterialType> type = newType(6, 7);
    if (!type) return type;
    // Two values make setUniformFloats choose type code 6 + 2 = 8.
    setUniformVec2(add(*type, minUV()), 1.0f, 1.0f);
    addBase(*type);
    addFloat(*type, blendRatio(), 0.0f);
    addFog(*type);
    addProjection(*type);
    addTexture(*type, false);
    addFloat(*type, multiplyBlend(), 0.0f);
    setFloat(*type, fogEnabled(), 1.0f);
    type->defineType->addDefine(PROJECTION(), true);
    type->defineType->addDefine(LIGHTING(), true);
    add(*type, gamma());
    return finish(type);
}

// Draws on the same two sources as the effect types, but adds the highlight group and starts with
// the material color off.
Handle<MaterialType> buildScene() {
    Handle<MaterialType> type = newType(0, 1);
    if (!type) return type;
    addBase(*type);
    addFog(*type);
    addProjection(*type);
    addHighlight(*type);
    addTexture(*type, true);
    addFloat(*type, useMaterialColor(), 0.0f);
    setFloat(*type, fogEnabled(), 1.0f);
    type->defineType->addDefine(PROJECTION(), true);
    type->defineType->addDefine(LIGHTING(), true);
    type->defineType->addDefine(SKINNED(), false);
    type->defineType->addDefine(TEXTURE_BLEND(), false);
    addColorpick(*type);
    add(*type, gamma());
    return finish(type);
}

// Like the scene type but without projection: it has neither the projection uniforms nor the
// PROJECTION define, and no material color or texture blending.
Handle<MaterialType> buildEntity() {
    Handle<MaterialType> type = newType(0, 1);
    if (!type) return type;
    addBase(*type);
    addFog(*type);
    addHighlight(*type);
    addTexture(*type, true);
    addColorpick(*type);
    setFloat(*type, fogEnabled(), 1.0f);
    type->defineType->addDefine(LIGHTING(), true);
    type->defineType->addDefine(SKINNED(), false);
    add(*type, gamma());
    return finish(type);
}

// Has its own pair of sources and none of the base, fog, projection or texture groups. The names
// made below are used only by this type, so they are local statics instead of entries in
// MaterialNames.
Handle<MaterialType> buildTripper() {
    Handle<MaterialType> type = newType(8, 9);
    if (!type) return type;
    static const Uniform layer1(new eng::MaterialUniformName("layer1"));
    static const Uniform layer2(new eng::MaterialUniformName("layer2"));
    static const Uniform layer3(new eng::MaterialUniformName("layer3"));
    static const Uniform rotationSpeed(new eng::MaterialUniformName("rotationSpeed"));
    static const Uniform layer2StartColor(new eng::MaterialUniformName("layer2StartColor"));
    static const Uniform layer2EndColor(new eng::MaterialUniformName("layer2EndColor"));
    static const Uniform layer3StartColor(new eng::MaterialUniformName("layer3StartColor"));
    static const Uniform layer3EndColor(new eng::MaterialUniformName("layer3EndColor"));
    // The three layers take the indices 0, 1 and 2. These overlap the ones in addTexture and
    // addProjection, which this type does not use.
    addInt(*type, layer1, 0);
    addInt(*type, layer2, 1);
    addInt(*type, layer3, 2);
    addFloat(*type, rotationSpeed, 1.0f);
    add(*type, time());
    // The color parts are passed on unscaled and go up to 102, unlike fogColor, which stays
    // between 0 and 1.
    addVec4(*type, layer2StartColor, 0.0f, 24.0f, 102.0f, 0.0f);
    addVec4(*type, layer2EndColor, 92.0f, 2.0f, 0.0f, 0.0f);
    addVec4(*type, layer3StartColor, 32.0f, 49.0f, 46.0f, 0.0f);
    addVec4(*type, layer3EndColor, 75.0f, 82.0f, 57.0f, 0.0f);
    addFloat(*type, grayScale(), 0.0f);
    type->defineType->addDefine(FLIPBOOK(), true);
    add(*type, gamma());
    return finish(type);
}

// Starts from the scene object sources but declares no defines and no uniform except gamma, so it
// offers none of the settings of the scene type.
Handle<MaterialType> buildInvisible() {
    Handle<MaterialType> type = newType(0, 1);
    if (!type) return type;
    add(*type, gamma());
    return finish(type);
}

} // namespace

// These accessors return references into the shared state, not copies. After release such a
// reference reads null, so code that needs a type for longer must keep its own handle.
const Handle<MaterialType>& MaterialTypes::scene() { return shared().scene; }
const Handle<MaterialType>& MaterialTypes::entity() { return shared().entity; }
const Handle<MaterialType>& MaterialTypes::particle() { return shared().particle; }
const Handle<MaterialType>& MaterialTypes::effect() { return shared().effect; }
const Handle<MaterialType>& MaterialTypes::flipbook() { return shared().flipbook; }
const Handle<MaterialType>& MaterialTypes::animatedUV() { return shared().animatedUV; }
const Handle<MaterialType>& MaterialTypes::tripper() { return shared().tripper; }
const Handle<MaterialType>& MaterialTypes::invisible() { return shared().invisible; }
const Handle<ClientMaterialUpdaterFactory>& MaterialTypes::clientUpdaterFactory() { return shared().clientFactory; }

// Takes the exact file name and searches all the loaded names, the depth sources included. A null
// result means either an unknown name or a file that did not load; the caller cannot tell which.
Handle<eng::ShaderSource> MaterialTypes::source(const std::string& name) {
    for (size_t i = 0; i < SOURCE_COUNT; ++i) {
        if (name == SOURCE_NAMES[i]) return shared().sources[i];
    }
    return Handle<eng::ShaderSource>();
}

// Assigning an empty SharedTypes sets every handle to null at once. Entries in the precompiled
// shader table keep their own handles to their sources.
void MaterialTypes::release() { shared() = SharedTypes(); }

void MaterialCGO::initialize(GameWindow* window) {
    SharedTypes& types = shared();
    // First, because newType puts this handle into every type it makes; a type built earlier would
    // get a null factory.
    types.clientFactory = new ClientMaterialUpdaterFactory(window);
    for (size_t i = 0; i < SOURCE_COUNT; ++i) {
        // Kept even when null: the types that need a missing file stay null.
        types.sources[i] = eng::ShaderManager::loadSource(ResourceLocation::Shader.open(SOURCE_NAMES[i]));
    }
    // The builders do not use each other's results, so their order among themselves is free; they
    // need only the factory and the sources above.
    types.effect = buildEffect();
    types.particle = buildParticle();
    types.flipbook = buildFlipbook();
    types.animatedUV = buildAnimatedUV();
    types.scene = buildScene();
    types.entity = buildEntity();
    types.tripper = buildTripper();
    types.invisible = buildInvisible();
    ENG_LOG_DEBUG(materialTypesLogger, "material types built");
}

void setUniformFloat(MaterialUniform& uniform, float value) { uniform.setFloat(value); }

void setUniformInt(MaterialUniform& uniform, int32_t value) { uniform.setInt(value); }

// A count outside 1 to 4 leaves the uniform as it was. The caller must supply at least count
// values.
void setUniformFloats(MaterialUniform& uniform, const float* values, int count) {
    if (count < 1 || count > 4) return;
    if (count == 1) return uniform.setFloat(values[0]);
    // The type codes for 2, 3 and 4 floats follow one another: 8, 9 and 10. A single float does
    // not fit the pattern and is handled by setFloat above.
    const int32_t code = 6 + count;
    // Switches the type only when it differs, so writing the same number of floats again just
    // replaces the values. It comes before the loop because the floats have to be written under
    // the new type.
    if (uniform.type != code) uniform.setType(code);
    for (int i = 0; i < count; ++i) uniform.floats()[i] = values[i];
}

void setUniformVec2(MaterialUniform& uniform, float x, float y) {
    const float values[2] = {x, y};
    setUniformFloats(uniform, values, 2);
}

// Reads exactly four floats from values, and copies them in the order given without transposing.
void setUniformMatrix2(MaterialUniform& uniform, const float* values) {
    if (uniform.type != eng::UniformType::Matrix2) uniform.setType(eng::UniformType::Matrix2);
    for (int i = 0; i < 4; ++i) uniform.floats()[i] = values[i];
}

} // namespace GameClient
