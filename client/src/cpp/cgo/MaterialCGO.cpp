/*
 * Turns material definitions from Lua into engine materials and hands them to meshes. For a
 * textured kind, reading the definition fills the settings and picks a render bucket, loading then
 * requests the textures, and creation builds a material from both, so the steps must run in that
 * order. The base class decides whether a mesh gets a copy of a kept prototype or a newly built
 * material, depending on whether the kind draws anything at random. Projected tile textures are a
 * separate step on a mesh that already has its material. Factories at the end tie each kind to its
 * type names.
 */
#include "cgo/MaterialCGO.h"

#include "cgo/MaterialTypes.h"
#include "cgo/MaterialUpdaters.h"
#include "client/LevelInstance.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/Utils.h"

#include <eng/ColorRGBA>
#include <eng/EnumNames>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/Random>
#include <eng/RenderSettings>
#include <eng/SkinnedMesh>
#include <eng/Technique>
#include <eng/TextureSettings>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <cstdlib>

namespace GameClient {

// The parts the material kinds below are made of. The kinds are named in the header, so their
// members' types have a name outside this file too.
namespace materialparts {

using namespace MaterialNames;
using eng::Handle;

// Handed out by materialLogger() further down.
eng::Logger materialCGOLogger("com.corvane.client.cgo.MaterialCGO", __FILE__);

// Codes of "receivesProjectionLight"; any other text is -1, without an error.
enum ProjectionLightMode { ProjectionUnknown = -1, ProjectionNone = 0, Projection1 = 1, Projection2 = 2 };
// Codes of "blendStyle"; any other text is -1, without an error.
enum MaterialBlendStyle { BlendUnknown = -1, BlendNone = 0, Additive = 1, Modulated = 2, Multiply = 3 };

// Values for renderBucket, which giveMaterial casts to eng::RenderBucketType. The base class
// starts at -1, and a kind that leaves it there doesn't touch the mesh's own bucket.
const int32_t OPAQUE_BUCKET = 2;
const int32_t TRANSPARENT_BUCKET = 3;

// A draw from the engine's shared generator, in [0, 1).
float nextUnit() {
    // The factor is 1 / 2^32, so a draw of 2147483648 gives 0.5. The product is taken in double
    // because a float holds only 24 significant bits; only the final result is narrowed.
    const float u = static_cast<float>(static_cast<double>(eng::globalThreadSafeRandom().nextInt()) * (1.0 / 4294967296.0));
    // Rounding to a float can reach 1 from just below it.
    return u < 1.0f ? u : std::nextafter(1.0f, 0.0f);
}

// A missing key leaves mode alone, so the constructor's value stands: Projection1 for scene
// materials, ProjectionNone for particles and effects. The comparison is exact, so "projection1"
// ends as ProjectionUnknown, for which applyProjection has no texture key.
void readProjectionMode(LuaInputCapsule& capsule, int32_t& mode) {
    std::string text;
    if (!capsule.readString("receivesProjectionLight", text)) return;
    if (text == "None")
        mode = ProjectionNone;
    else if (text == "Projection1")
        mode = Projection1;
    else if (text == "Projection2")
        mode = Projection2;
    else
        mode = ProjectionUnknown;
}

// The position of a name in NAMES is its MaterialBlendStyle code, so the two must keep the same
// order: "Modulated" is found at index 2. The style is set to BlendUnknown before the search, so a
// text that matches nothing gives -1, while a missing key returns earlier and keeps the kind's
// default.
void readBlendStyle(LuaInputCapsule& capsule, int32_t& style) {
    std::string text;
    if (!capsule.readString("blendStyle", text)) return;
    static const char* const NAMES[] = {"None", "Additive", "Modulated", "Multiply"};
    style = BlendUnknown;
    for (int32_t i = 0; i < 4; ++i) {
        if (text == NAMES[i]) style = i;
    }
}

// An engine enumeration by its name table; an unknown name fails the definition.
template <class E>
void readEngineEnum(LuaInputCapsule& capsule, const char* key, E& out) {
    // The value is written only when readString reports the key, so what the caller put there
    // before serves as the default.
    std::string name;
    if (capsule.readString(key, name)) out = eng::enumFromName<E>(name);
}

// A texture reference: the "baseName" of the key's table; a missing key or a literal names none.
void readTextureName(LuaInputCapsule& capsule, const char* key, std::string& out) {
    LuaState& state = capsule.getState();
    // The name is written only from a table entry, so one that is already there survives a missing
    // key or a literal. The kind has to be checked before the table is pushed.
    const LuaValue* entry = state.find(key);
    if (!entry || entry->kind != LuaValue::Table) return;
    state.pushTable(key);
    LuaTableGuard guard(state);
    state.getString("baseName", out);
}

// One entry of "alternateTextures". The texture is either a plain string, from which the image
// extension is stripped, or a table whose "baseName" is used. The probability is a weight relative
// to the other entries, not a share of 1: pickAlternateTexture works with the sum of the weights.
struct AlternateTexture {
    std::string texture;
    float probability = 1.0f;

    void read(LuaInputCapsule& capsule) {
        LuaState& state = capsule.getState();
        const LuaValue* entry = state.find("texture");
        if (entry && entry->kind == LuaValue::Literal)
            texture = stripImageExtension(entry->stringValue());
        else
            readTextureName(capsule, "texture", texture);
        float value = 1.0f;
        // A missing value or a table counts 1.
        probability = state.getFloat("probability", value) ? value : 1.0f;
    }
};

// With colorOnly set, "enabled" is not read and stays false. Effect kinds use it that way, since
// they take their blending from "blendStyle".
struct Blend {
    bool enabled = false;
    eng::ColorRGBA color = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    bool colorOnly = false;

    void read(LuaInputCapsule& capsule) {
        if (!colorOnly) capsule.readBool("enabled", enabled);
        capsule.getState().getColor("color", color);
    }
};

struct Depth {
    bool enabled = true;
    eng::TestFunction function = eng::TestFunction::LessThan;
    bool write = true;

    void read(LuaInputCapsule& capsule) {
        capsule.readBool("enabled", enabled);
        readEngineEnum(capsule, "function", function);
        capsule.readBool("write", write);
    }
};

// "otherSettings" of the scene kinds and, with effectForm, of the effect kinds (which also read
// the wraps, and of "blend" only its colour).
struct OtherSettings {
    // colorOnly has to be set before the first read, because Blend::read tests it. The effect
    // kinds pass true; the scene kinds use the default, which leaves both wraps at Repeat.
    explicit OtherSettings(bool effectForm = false) : effectForm(effectForm) { blend.colorOnly = effectForm; }

    void read(LuaInputCapsule& capsule) {
        LuaState& state = capsule.getState();
        state.getColor("ambient", ambient);
        state.getColor("diffuse", diffuse);
        state.getColor("emissive", emissive);
        state.getColor("specular", specular);
        capsule.readFloat("shininess", shininess, 0.0f);
        capsule.readFloat("sortHint", sortHint, 0.0f);
        // Kept as an integer so that -1 can stand for no hint given. A name that is present goes
        // through enumFromName, and the kinds cast the number back to eng::BlendOrderHint when
        // they build a material.
        std::string hint;
        if (capsule.readString("blendOrderHint", hint))
            blendOrderHint = static_cast<int32_t>(eng::enumFromName<eng::BlendOrderHint>(hint));
        capsule.readNested("blend", blend);
        capsule.readNested("depth", depth);
        readEngineEnum(capsule, "minificationFilter", minificationFilter);
        readEngineEnum(capsule, "magnificationFilter", magnificationFilter);
        if (effectForm) {
            readEngineEnum(capsule, "wrapS", wrapS);
            readEngineEnum(capsule, "wrapT", wrapT);
        }
        readEngineEnum(capsule, "cullMode", cullMode);
        readEngineEnum(capsule, "polygonWind", polygonWind);
    }

    bool effectForm;
    eng::ColorRGBA ambient = eng::ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    eng::ColorRGBA diffuse = eng::ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    eng::ColorRGBA emissive = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    eng::ColorRGBA specular = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    float shininess = 0.0f;
    float sortHint = 0.0f;
    int32_t blendOrderHint = -1;
    Blend blend;
    Depth depth;
    eng::MinificationFilter minificationFilter = eng::MinificationFilter::NearestNeighborNoMipMaps;
    eng::MagnificationFilter magnificationFilter = eng::MagnificationFilter::Bilinear;
    eng::WrapMode wrapS = eng::WrapMode::Repeat;
    eng::WrapMode wrapT = eng::WrapMode::Repeat;
    eng::CullMode cullMode = eng::CullMode::Back;
    eng::PolygonWind polygonWind = eng::PolygonWind::CounterClockWise;
};

// Only "cullMode" of the entity kinds' "otherSettings".
struct EntitySettings {
    eng::CullMode cullMode = eng::CullMode::Back;
    void read(LuaInputCapsule& capsule) { readEngineEnum(capsule, "cullMode", cullMode); }
};

// Alpha blending: the new colour is weighted by its alpha and the picture behind it by the rest.
// With alpha 0.25 the result is 0.25 of the source plus 0.75 of the destination. The alpha channel
// uses the same factors.
void setStandardBlending(eng::RenderSettings& settings) {
    settings.blend = true;
    settings.sourceRGB = eng::SourceFunction::SourceAlpha;
    settings.sourceAlpha = eng::SourceFunction::SourceAlpha;
    settings.destinationRGB = eng::DestinationFunction::OneMinusSourceAlpha;
    settings.destinationAlpha = eng::DestinationFunction::OneMinusSourceAlpha;
}

// Takes one pair of factors and uses it for colour and alpha alike, for the styles that
// setStandardBlending doesn't cover.
void setBlending(eng::RenderSettings& settings, eng::SourceFunction source, eng::DestinationFunction destination) {
    settings.blend = true;
    settings.sourceRGB = source;
    settings.sourceAlpha = source;
    settings.destinationRGB = destination;
    settings.destinationAlpha = destination;
}

// Replaces the unit's texture together with its filters and wraps. An empty handle is stored like
// any other, so a caller that wants to keep what the unit holds must test the texture first, as
// writeTextures does.
void setUnit(eng::TextureUnitSettings& unit, const Handle<eng::TextureKey>& texture, eng::MinificationFilter minification,
             eng::MagnificationFilter magnification, eng::WrapMode wrapS, eng::WrapMode wrapT) {
    unit.setTexture(texture);
    unit.minificationFilter = minification;
    unit.magnificationFilter = magnification;
    unit.wrapS = wrapS;
    unit.wrapT = wrapT;
}

// A technique without a type counts as not default, so the loops that write textures pass it over.
bool isDefault(const eng::Technique& technique) {
    return technique.techniqueType && technique.techniqueType->name == DEFAULT_TECHNIQUE;
}

// Needs a current technique, as nothing is checked here; newMaterial selects one before it
// returns. The reference reaches the settings of that one technique, whereas textures are written
// to every technique that passes isDefault.
eng::RenderSettings& currentSettings(eng::Material& material) { return *material.currentTechnique->renderSettings; }

// A uniform that the material lacks is skipped without an error, so the same calls can serve
// material types with different uniforms.
void setFloatUniform(eng::Material& material, const Uniform& name, float value) {
    if (eng::MaterialUniform* uniform = material.getUniform(name)) setUniformFloat(*uniform, value);
}

Handle<eng::Material> newMaterial(const Handle<eng::MaterialType>& type) {
    Handle<eng::Material> material(new eng::Material(type));
    material->setTechnique(DEFAULT_TECHNIQUE);
    return material;
}

// An unnamed texture or a missing bucket is no error but gives an empty handle. writeTextures then
// leaves the unit alone, and the kinds with a blend texture leave its define off.
Handle<eng::TextureKey> requestTexture(ResourceLoaderBucket* bucket, const std::string& name) {
    if (name.empty() || !bucket) return Handle<eng::TextureKey>();
    return bucket->requestTextureAt(ResourceLocation::Texture, name);
}

// The projected tile texture of the mode onto unit 1 of the first "default" technique that
// finds its key, with the level's tile size and the texture's projection.
bool applyProjection(const Handle<eng::Mesh>& mesh, const BuiltinTextureMap& textures, int32_t mode,
                     eng::MagnificationFilter magnification) {
    const Handle<eng::Material>& material = mesh->getMaterial();
    if (!material) return false;
    for (const Handle<eng::Technique>& technique : material->techniques) {
        if (!isDefault(*technique)) continue;
        // ProjectionNone and ProjectionUnknown have no key, so for them the loop runs out without
        // touching the material and the result is false.
        const char* key = mode == Projection1 ? "TileProjection1" : mode == Projection2 ? "TileProjection2" : nullptr;
        if (!key) continue;
        BuiltinTextureMap::const_iterator it = textures.find(key);
        if (it == textures.end()) continue;
        setUnit(technique->textureSettings->units[1], it->second.first, eng::MinificationFilter::BilinearNoMipMaps,
                magnification, eng::WrapMode::EdgeClamp, eng::WrapMode::EdgeClamp);
        setFloatUniform(*material, tileSize(), levelTileSize);
        // Without atlas data the texture is still bound and the call still succeeds; the
        // projection's offsets, sizes and matrix then keep their earlier values.
        if (const AtlasInfoPtr& atlas = it->second.second) {
            setFloatUniform(*material, projUDiff(), atlas->diffU);
            setFloatUniform(*material, projVDiff(), atlas->diffV);
            setFloatUniform(*material, projUOffset(), atlas->offsetU);
            setFloatUniform(*material, projVOffset(), atlas->offsetV);
            if (eng::MaterialUniform* matrix = material->getUniform(texProjMatrix()))
                matrix->setMatrix4(glm::transpose(atlas->matrix));
        }
        return true;
    }
    return false;
}

// The textures of the scene, entity and effect kinds: a base, a blend texture and weighted
// alternates to the base.
class TexturedMaterial {
public:
    void readTextures(LuaInputCapsule& capsule) {
        readTextureName(capsule, "baseTexture", baseTextureName);
        readTextureName(capsule, "blendTexture", blendTextureName);
        std::vector<AlternateTexture> list;
        capsule.readList("alternateTextures", list);
        // Ordered by name; the first of equal names keeps its weight.
        for (const AlternateTexture& alternate : list) alternates.insert(std::make_pair(alternate.texture, alternate.probability));
    }

    // Needs the names from readTextures. An alternate that gets no handle is dropped together with
    // its weight, so the draw is made among the loaded ones. The list is appended to, so a second
    // call would enter each alternate twice.
    void loadTextures(ResourceLoaderBucket* bucket) {
        baseTexture = requestTexture(bucket, baseTextureName);
        blendTexture = requestTexture(bucket, blendTextureName);
        for (const std::pair<const std::string, float>& alternate : alternates) {
            Handle<eng::TextureKey> texture = requestTexture(bucket, alternate.first);
            if (texture) loadedAlternates.push_back(std::make_pair(texture, alternate.second));
        }
    }

    // True when writing the textures draws an alternate.
    bool drawsAtRandom() const { return !loadedAlternates.empty(); }

    // The base texture, or an alternate drawn anew.
    const Handle<eng::TextureKey>& chooseTexture() const {
        // The base texture takes no part in the draw: once an alternate has loaded, the base is
        // not chosen any more. With a single alternate pickAlternateTexture returns 0 whatever
        // number it gets, so that one is used each time.
        if (loadedAlternates.empty()) return baseTexture;
        return loadedAlternates[MaterialCGO::pickAlternateTexture(loadedAlternates, nextUnit())].first;
    }

    // Units 0 and 2 of every "default" technique.
    void writeTextures(eng::Material& material, eng::MinificationFilter baseMinification,
                       eng::MagnificationFilter magnification, eng::WrapMode wrapS, eng::WrapMode wrapT) const {
        for (const Handle<eng::Technique>& technique : material.techniques) {
            if (!isDefault(*technique)) continue;
            eng::TextureSettings& units = *technique->textureSettings;
            // Chosen inside the loop, so each "default" technique gets a draw of its own and two
            // of them in one material can show different alternates. An empty choice leaves unit 0
            // as it was.
            const Handle<eng::TextureKey>& chosen = chooseTexture();
            if (chosen) setUnit(units.units[0], chosen, baseMinification, magnification, wrapS, wrapT);
            if (blendTexture)
                setUnit(units.units[2], blendTexture, eng::MinificationFilter::BilinearNoMipMaps, magnification,
                        eng::WrapMode::EdgeClamp, eng::WrapMode::EdgeClamp);
        }
    }

    std::string baseTextureName;
    std::string blendTextureName;
    std::map<std::string, float> alternates;
    Handle<eng::TextureKey> baseTexture;
    Handle<eng::TextureKey> blendTexture;
    AlternateTextureList loadedAlternates;
};

} // namespace materialparts

using namespace materialparts;

// ---- scene kinds ----

class SceneMaterialCGO : public MaterialCGO {
public:
    SceneMaterialCGO() : receivesProjectionLight(Projection1), zPassOp(eng::StencilOperation::Keep) {}

    void read(LuaInputCapsule& capsule) override {
        textures.readTextures(capsule);
        readProjectionMode(capsule, receivesProjectionLight);
        readEngineEnum(capsule, "zPassOp", zPassOp);
        capsule.readNested("otherSettings", settings);
        // Depends on the nested settings read just above. Subclasses that have to be transparent
        // overwrite the bucket after calling this method.
        renderBucket = settings.blend.enabled ? TRANSPARENT_BUCKET : OPAQUE_BUCKET;
    }
    void loadDependencies(ResourceLoaderBucket* bucket) override { textures.loadTextures(bucket); }
    bool ignoresProjection() const override { return receivesProjectionLight == ProjectionNone; }

    // The settings go to the current technique first and the textures last, through the virtual
    // applyToMaterial. Subclasses call this and then overwrite single settings, so what they set
    // wins over the definition.
    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(MaterialTypes::scene());
        eng::RenderSettings& rs = currentSettings(*material);
        if (settings.blend.enabled) setStandardBlending(rs);
        rs.frontFace = settings.polygonWind;
        rs.ambient = settings.ambient;
        rs.diffuse = settings.diffuse;
        rs.specular = settings.specular;
        rs.emissive = settings.emissive;
        // The cast cuts towards zero: 1.9 becomes 1 and -0.5 becomes 0.
        rs.sortHint = static_cast<int32_t>(settings.sortHint);
        rs.blendOrderHint = static_cast<eng::BlendOrderHint>(settings.blendOrderHint);
        rs.depthFunction = settings.depth.function;
        rs.depthWrite = settings.depth.write;
        rs.depthTest = settings.depth.enabled;
        material->setDefine(PROJECTION(), receivesProjectionLight != ProjectionNone);
        // Follows the loaded handle, not the name in the definition. This is one reason why
        // loadDependencies has to come before createMaterial: without the handle the define stays
        // off, and a later applyToMaterial binds the texture but doesn't change the define.
        material->setDefine(TEXTURE_BLEND(), static_cast<bool>(textures.blendTexture));
        applyToMaterial(material);
        return material;
    }

    // Runs when the material is created and again from createMeshMaterial, so each call makes a
    // new draw if there are alternates. It writes textures only and leaves the render settings and
    // defines alone.
    void applyToMaterial(const Handle<eng::Material>& material) override {
        textures.writeTextures(*material, eng::MinificationFilter::BilinearNoMipMaps, settings.magnificationFilter,
                               eng::WrapMode::Repeat, eng::WrapMode::Repeat);
    }

    bool applyBuiltinTextures(const Handle<eng::Mesh>& mesh, const BuiltinTextureMap& builtins) override {
        return applyProjection(mesh, builtins, receivesProjectionLight, settings.magnificationFilter);
    }

protected:
    // With loaded alternates each mesh needs its own draw. Copies of a prototype would all show
    // the one alternate that was drawn for it.
    bool makesSameMaterial() const override { return !textures.drawsAtRandom(); }

    TexturedMaterial textures;
    int32_t receivesProjectionLight;
    eng::StencilOperation zPassOp;
    OtherSettings settings;
};

// Adds nothing to the scene kind, but as a type of its own it has its own factory and default
// material. With "blend" enabled it goes to the transparent bucket like any scene material.
class OpaqueMaterialCGO : public SceneMaterialCGO {};

class TransparentMaterialCGO : public SceneMaterialCGO {
public:
    void read(LuaInputCapsule& capsule) override {
        SceneMaterialCGO::read(capsule);
        // Must follow the base's read, which goes by "blend" and would put a definition without it
        // into the opaque bucket.
        renderBucket = TRANSPARENT_BUCKET;
    }
    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = SceneMaterialCGO::createMaterial();
        eng::RenderSettings& rs = currentSettings(*material);
        // Set here regardless of the definition, since the base turns blending on only when
        // "blend" is enabled.
        setStandardBlending(rs);
        rs.frontFace = settings.polygonWind;
        // Clockwise meshes are drawn from both sides.
        rs.cullFace = settings.polygonWind == eng::PolygonWind::ClockWise ? eng::CullMode::None : settings.cullMode;
        return material;
    }
};

// A scene material for surfaces laid over others. It is always blended and overrules the
// definition's "depth" settings. The sort hint is tested before it is cut to an integer: 0 is
// replaced by -1, while 0.5 is not 0, so the base's cast result of 0 stays.
class MungedDecalMaterialCGO : public SceneMaterialCGO {
public:
    void read(LuaInputCapsule& capsule) override {
        SceneMaterialCGO::read(capsule);
        renderBucket = TRANSPARENT_BUCKET;
    }
    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = SceneMaterialCGO::createMaterial();
        eng::RenderSettings& rs = currentSettings(*material);
        setStandardBlending(rs);
        // Decals are hidden by nearer geometry but leave no depth of their own, so they can't
        // block what is drawn after them.
        rs.depthFunction = eng::TestFunction::LessThan;
        rs.depthWrite = false;
        rs.depthTest = true;
        // Decals sort before the surfaces they lie on unless told otherwise.
        if (settings.sortHint == 0.0f) rs.sortHint = -1;
        return material;
    }
};

// ---- entity kinds ----

class EntityMaterialCGO : public MaterialCGO {
public:
    // Set once at construction, because nothing in an entity definition changes the bucket.
    EntityMaterialCGO() { renderBucket = OPAQUE_BUCKET; }

    void read(LuaInputCapsule& capsule) override {
        textures.readTextures(capsule);
        capsule.readNested("otherSettings", settings);
    }
    void loadDependencies(ResourceLoaderBucket* bucket) override { textures.loadTextures(bucket); }

    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(MaterialTypes::entity());
        // The one render setting that an entity definition controls; the others stay as the
        // technique has them.
        currentSettings(*material).cullFace = settings.cullMode;
        applyToMaterial(material);
        return material;
    }

    void applyToMaterial(const Handle<eng::Material>& material) override {
        textures.writeTextures(*material, eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear,
                               eng::WrapMode::Repeat, eng::WrapMode::Repeat);
    }

protected:
    // The same rule as for scene materials: a prototype will do only while no alternate has
    // loaded.
    bool makesSameMaterial() const override { return !textures.drawsAtRandom(); }

    TexturedMaterial textures;
    EntitySettings settings;
};

// Characters and monsters draw among the corpses of the transparent order.
class CorpseLikeMaterialCGO : public EntityMaterialCGO {
public:
    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = EntityMaterialCGO::createMaterial();
        currentSettings(*material).blendOrderHint = eng::BlendOrderHint::CorpseLike;
        return material;
    }
};

// These two differ in type only, which gives each its own factory and its own default through
// createDefaultMaterial.
class CharacterMaterialCGO : public CorpseLikeMaterialCGO {};
class MonsterMaterialCGO : public CorpseLikeMaterialCGO {};

// ---- particles ----

class ParticleMaterialCGO : public MaterialCGO {
public:
    ParticleMaterialCGO() : blendStyle(Modulated), isLit(true), receivesProjectionLight(ProjectionNone) {}

    void read(LuaInputCapsule& capsule) override {
        readBlendStyle(capsule, blendStyle);
        capsule.readBool("isLit", isLit);
        readTextureName(capsule, "baseTexture", baseTextureName);
        readProjectionMode(capsule, receivesProjectionLight);
        // Multiply passes both branches, so the bucket stays at the base's -1 and giveMaterial
        // leaves the mesh's bucket as it is. An unknown style is treated like "None" and goes to
        // the opaque bucket.
        if (blendStyle == Additive || blendStyle == Modulated)
            renderBucket = TRANSPARENT_BUCKET;
        else if (blendStyle != Multiply)
            renderBucket = OPAQUE_BUCKET;
    }
    void loadDependencies(ResourceLoaderBucket* bucket) override { baseTexture = requestTexture(bucket, baseTextureName); }
    bool ignoresProjection() const override { return receivesProjectionLight == ProjectionNone; }

    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(MaterialTypes::particle());
        eng::RenderSettings& rs = currentSettings(*material);
        // Multiply gets no blend factors here; it is passed on through the multiplyBlend uniform
        // below. For "None" and unknown styles the technique's own blending stays.
        if (blendStyle == Additive)
            setBlending(rs, eng::SourceFunction::SourceAlpha, eng::DestinationFunction::One);
        else if (blendStyle == Modulated)
            setStandardBlending(rs);
        rs.diffuse = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        rs.ambient = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        rs.specular = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        rs.emissive = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        // Particles are hidden by nearer geometry but write no depth, so overlapping ones don't
        // cut each other out.
        rs.depthWrite = false;
        rs.depthTest = true;
        setFloatUniform(*material, multiplyBlend(), blendStyle == Multiply ? 1.0f : 0.0f);
        // Projection counts as part of the lighting, so an unlit particle gets neither define.
        // applyBuiltinTextures turns unlit materials away by the same test; the two have to agree,
        // or the define would ask for a texture that is never bound.
        material->setDefine(PROJECTION(), isLit && receivesProjectionLight != ProjectionNone);
        material->setDefine(LIGHTING(), isLit);
        applyToMaterial(material);
        return material;
    }

    void applyToMaterial(const Handle<eng::Material>& material) override {
        if (!baseTexture) return;
        for (const Handle<eng::Technique>& technique : material->techniques) {
            if (!isDefault(*technique)) continue;
            setUnit(technique->textureSettings->units[0], baseTexture, eng::MinificationFilter::BilinearNoMipMaps,
                    eng::MagnificationFilter::Bilinear, eng::WrapMode::Repeat, eng::WrapMode::Repeat);
        }
    }

    bool applyBuiltinTextures(const Handle<eng::Mesh>& mesh, const BuiltinTextureMap& builtins) override {
        if (!isLit) return false;
        return applyProjection(mesh, builtins, receivesProjectionLight, eng::MagnificationFilter::Bilinear);
    }

protected:
    // Particles read a single base texture and draw nothing at random, so one prototype serves all
    // their meshes.
    bool makesSameMaterial() const override { return true; }

private:
    int32_t blendStyle;
    bool isLit;
    std::string baseTextureName;
    int32_t receivesProjectionLight;
    Handle<eng::TextureKey> baseTexture;
};

// ---- effect kinds ----

class FxMaterialCGO : public MaterialCGO {
public:
    // Plain effects use the shared effect type as it is. The flipbook and animated kinds pass a
    // clone, because their read adds an updater factory to the type; on a shared type, one
    // definition's factory would be there for the materials of all the others.
    FxMaterialCGO() : FxMaterialCGO(MaterialTypes::effect()) {}

    void read(LuaInputCapsule& capsule) override {
        textures.readTextures(capsule);
        readBlendStyle(capsule, blendStyle);
        capsule.readBool("isLit", isLit);
        readFogAlphaInterpolate(capsule);
        capsule.readNested("otherSettings", settings);
        readProjectionMode(capsule, receivesProjectionLight);
        capsule.getState().getColor("color", color);
        // Multiply counts as transparent here, unlike for particles, because createMaterial gives
        // it real blend factors. BlendNone and BlendUnknown go to the opaque bucket.
        renderBucket = blendStyle == Additive || blendStyle == Modulated || blendStyle == Multiply ? TRANSPARENT_BUCKET
                                                                                                    : OPAQUE_BUCKET;
    }
    void loadDependencies(ResourceLoaderBucket* bucket) override { textures.loadTextures(bucket); }
    bool ignoresProjection() const override { return receivesProjectionLight == ProjectionNone; }

    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(materialType);
        eng::RenderSettings& rs = currentSettings(*material);
        // Additive adds the source times its alpha: 0.5 at alpha 0.4 adds 0.2 to the picture.
        // Multiply drops the source term and scales the picture by the source colour: 0.8 under
        // 0.5 becomes 0.4. For the remaining styles the technique's blending stays.
        if (blendStyle == Additive)
            setBlending(rs, eng::SourceFunction::SourceAlpha, eng::DestinationFunction::One);
        else if (blendStyle == Modulated)
            setBlending(rs, eng::SourceFunction::SourceAlpha, eng::DestinationFunction::OneMinusSourceAlpha);
        else if (blendStyle == Multiply)
            setBlending(rs, eng::SourceFunction::Zero, eng::DestinationFunction::SourceColor);
        rs.frontFace = settings.polygonWind;
        rs.cullFace = settings.polygonWind == eng::PolygonWind::ClockWise ? eng::CullMode::None : settings.cullMode;
        // The definition's top-level "color" supplies all three, not the colours in
        // "otherSettings".
        rs.diffuse = color;
        rs.ambient = color;
        rs.specular = color;
        rs.emissive = eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        rs.sortHint = static_cast<int32_t>(settings.sortHint);
        rs.blendOrderHint = static_cast<eng::BlendOrderHint>(settings.blendOrderHint);
        rs.depthFunction = settings.depth.function;
        rs.depthWrite = settings.depth.write;
        rs.depthTest = settings.depth.enabled;
        // Additive light fades into the fog by its alpha, or not at all.
        setFloatUniform(*material, fogEnabled(), blendStyle == Additive && !fogAlphaInterpolate ? 0.0f : 1.0f);
        // The modifier matters only to additive light that fades by alpha; in the other cases the
        // uniform is left untouched.
        if (blendStyle == Additive && fogAlphaInterpolate) setFloatUniform(*material, fogAlphaLevelModifier(), 1.0f);
        material->setDefine(TEXTURE_BLEND(), static_cast<bool>(textures.blendTexture));
        material->setDefine(LIGHTING(), isLit);
        material->setDefine(PROJECTION(), isLit && receivesProjectionLight != ProjectionNone);
        applyToMaterial(material);
        return material;
    }

    void applyToMaterial(const Handle<eng::Material>& material) override {
        textures.writeTextures(*material, settings.minificationFilter, settings.magnificationFilter, settings.wrapS,
                               settings.wrapT);
    }

    bool applyBuiltinTextures(const Handle<eng::Mesh>& mesh, const BuiltinTextureMap& builtins) override {
        // Matches the PROJECTION define in createMaterial, which is off for unlit effects too.
        if (!isLit) return false;
        return applyProjection(mesh, builtins, receivesProjectionLight, settings.magnificationFilter);
    }

protected:
    // The subclasses work on a private copy of their shared type; copying a type that was not
    // built fails with the null-handle error, so such definitions do not load.
    explicit FxMaterialCGO(const Handle<eng::MaterialType>& type)
        : materialType(type),
          blendStyle(Modulated),
          isLit(true),
          fogAlphaInterpolate(false),
          settings(true),
          receivesProjectionLight(ProjectionNone),
          color(1.0f, 1.0f, 1.0f, 1.0f) {}

    bool makesSameMaterial() const override { return !textures.drawsAtRandom(); }

    // Starts from false, so a definition without the key ends with the fade off, whatever the
    // member held before.
    void readFogAlphaInterpolate(LuaInputCapsule& capsule) {
        fogAlphaInterpolate = false;
        capsule.readBool("fogAlphaInterpolate", fogAlphaInterpolate);
    }

    Handle<eng::MaterialType> materialType;
    TexturedMaterial textures;
    int32_t blendStyle;
    bool isLit;
    bool fogAlphaInterpolate;
    OtherSettings settings;
    int32_t receivesProjectionLight;
    eng::ColorRGBA color;
};

class FlipbookMaterialCGO : public FxMaterialCGO {
public:
    FlipbookMaterialCGO() : FxMaterialCGO(MaterialTypes::flipbook()->clone()) {}

    void read(LuaInputCapsule& capsule) override {
        FxMaterialCGO::read(capsule);
        capsule.readInt("flipbookWidth", flipbook.width, 4);
        capsule.readFloat("flipbookPeriod", flipbook.period, 0.0f);
        capsule.readBool("frameBlend", flipbook.frameBlend);
        capsule.readBool("loop", flipbook.loop);
        // A width or period of zero or less leaves the factory out. It is added to this object's
        // cloned type and gets the address of the member, not a copy of the settings. Each read
        // that passes the test appends another factory, so an object should be read once.
        if (flipbook.width > 0 && flipbook.period > 0.0f)
            materialType->updaterFactories.push_back(new FlipbookMaterialUpdaterFactory(&flipbook));
    }

    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = FxMaterialCGO::createMaterial();
        if (eng::MaterialUniform* width = material->getUniform(flipbookWidth())) setUniformInt(*width, flipbook.width);
        // Blending between frames needs a running sheet, so with a period of 0 it is off even if
        // "frameBlend" is true.
        setFloatUniform(*material, flipbookBlend(), flipbook.frameBlend && flipbook.period != 0.0f ? 1.0f : 0.0f);
        setFloatUniform(*material, flipbookBlendRatio(), 0.0f);
        // Without the updater (no period, or no usable width) the sheet shows one still frame.
        if (flipbook.period == 0.0f || flipbook.width < 1) {
            float u = 0.0f;
            float v = 0.0f;
            if (flipbook.width >= 1) {
                const int64_t k = static_cast<int64_t>(static_cast<double>(flipbook.width) * nextUnit());
                const float w = static_cast<float>(flipbook.width);
                u = static_cast<float>(k % flipbook.width) / w;
                v = (w - 1.0f) / w - static_cast<float>(k) / w;
            }
            // Both frame positions get the same values, as a still sheet has no second frame to
            // blend with.
            if (eng::MaterialUniform* uv = material->getUniform(flipbookUV())) setUniformVec2(*uv, u, v);
            if (eng::MaterialUniform* uv = material->getUniform(flipbookUV1())) setUniformVec2(*uv, u, v);
        }
        return material;
    }

protected:
    // A still frame is drawn at random for each material.
    bool makesSameMaterial() const override {
        // With a usable width and no period the frame comes from a random draw, and copies of a
        // prototype would all show the same one. With a width below 1 there is no draw and the
        // position is 0, 0, so copying is allowed again if no alternate has loaded.
        const bool stillFrame = flipbook.period == 0.0f || flipbook.width < 1;
        return FxMaterialCGO::makesSameMaterial() && !(stillFrame && flipbook.width >= 1);
    }

private:
    FlipbookSettings flipbook;
};

class AnimatedUVMaterialCGO : public FxMaterialCGO {
public:
    AnimatedUVMaterialCGO() : FxMaterialCGO(MaterialTypes::animatedUV()->clone()) {}

    void read(LuaInputCapsule& capsule) override {
        FxMaterialCGO::read(capsule);
        capsule.readBool("isPeriodUVRepeating", animation.repeating);
        capsule.readBool("useGlobalTime", animation.useGlobalTime);
        capsule.readFloat("periodU", animation.periodU, 0.0f);
        capsule.readFloat("periodV", animation.periodV, 0.0f);
        capsule.readFloat("periodRotate", animation.periodRotate, 0.0f);
        readFogAlphaInterpolate(capsule);
        ResourceLoaderBucket* bucket = capsule.getBucket();
        // Without a bucket or its manager the window is null, and the factory is added all the
        // same. It is also added when all three periods are 0, unlike the flipbook's, which needs
        // a positive period.
        GameWindow* window = bucket && bucket->getManager() ? bucket->getManager()->getWindow() : nullptr;
        materialType->updaterFactories.push_back(new AnimatedUVMaterialUpdaterFactory(window, &animation));
    }

private:
    AnimatedUVSettings animation;
};

// ---- tripper and invisible ----

class TripperMaterialCGO : public MaterialCGO {
public:
    // The textures have fixed names and blending is always on, so nothing depends on a definition
    // and the bucket can be set at construction.
    TripperMaterialCGO() { renderBucket = TRANSPARENT_BUCKET; }

    void loadDependencies(ResourceLoaderBucket* bucket) override {
        texture1 = requestTexture(bucket, "fx.combat.tripper.01");
        texture2 = requestTexture(bucket, "fx.combat.tripper.02");
    }

    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(MaterialTypes::tripper());
        setStandardBlending(currentSettings(*material));
        applyToMaterial(material);
        return material;
    }

    // Written whether or not the textures loaded.
    void applyToMaterial(const Handle<eng::Material>& material) override {
        for (const Handle<eng::Technique>& technique : material->techniques) {
            if (!isDefault(*technique)) continue;
            eng::TextureUnitSettings* units = technique->textureSettings->units;
            // The second texture takes unit 0 with repeating wraps, the first takes units 1 and 2
            // with clamped edges. The handles and the wraps belong together, so exchanging units
            // means exchanging both.
            setUnit(units[0], texture2, eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear,
                    eng::WrapMode::Repeat, eng::WrapMode::Repeat);
            for (int unit = 1; unit <= 2; ++unit)
                setUnit(units[unit], texture1, eng::MinificationFilter::BilinearNoMipMaps,
                        eng::MagnificationFilter::Bilinear, eng::WrapMode::EdgeClamp, eng::WrapMode::EdgeClamp);
        }
    }

protected:
    bool makesSameMaterial() const override { return true; }

private:
    Handle<eng::TextureKey> texture1;
    Handle<eng::TextureKey> texture2;
};

// Marks the render settings as invisible and uses no textures. applyToMaterial is empty but
// needed, since createMeshMaterial calls it for every kind. The bucket stays at -1, so the mesh
// keeps its own.
class InvisibleMaterialCGO : public MaterialCGO {
public:
    Handle<eng::Material> createMaterial() override {
        Handle<eng::Material> material = newMaterial(MaterialTypes::invisible());
        currentSettings(*material).invisible = true;
        return material;
    }
    void applyToMaterial(const Handle<eng::Material>&) override {}

protected:
    bool makesSameMaterial() const override { return true; }
};

// ---- the base ----

eng::Logger& materialLogger() { return materialCGOLogger; }

// Prototypes by kind of mesh: index 0 for plain ones, 1 for skinned ones. They are kept apart
// because skinning is a define of the material. Each is built when the first mesh that needs it
// arrives.
struct MaterialCGO::Prepared {
    Handle<eng::Material> materials[2];
};

MaterialCGO::MaterialCGO() : renderBucket(-1) {}

MaterialCGO::~MaterialCGO() {}

// Wraps the steps that all kinds share around the virtual createMaterial. The skinning define is
// in place before the technique is selected again.
Handle<eng::Material> MaterialCGO::createMeshMaterial(bool skinned) {
    Handle<eng::Material> material = createMaterial();
    if (skinned) material->setDefine(SKINNED(), true);
    // A second pass over the textures: an alternate is drawn again, and that draw stays.
    material->setTechnique(DEFAULT_TECHNIQUE);
    applyToMaterial(material);
    return material;
}

// The result isn't needed: a mesh that already had a material keeps it with its textures as they
// are.
void MaterialCGO::applyToMesh(const Handle<eng::Mesh>& mesh) { giveMaterial(*mesh); }

// True from giveMaterial means a new copy of the prototype, which has its textures already.
// Otherwise the mesh either had a material before or got one built for it alone, and the textures
// are written to it, with a new draw if there are alternates.
void MaterialCGO::applyToMeshAndMaterial(eng::Mesh& mesh) {
    if (!giveMaterial(mesh)) applyToMaterial(mesh.getMaterial());
}

// Returns true only when the mesh was given a copy of a prototype. A mesh that already has a
// material is left entirely alone, its bucket and skinning included, so calling this twice changes
// nothing the second time.
bool MaterialCGO::giveMaterial(eng::Mesh& mesh) {
    if (mesh.getMaterial()) return false;
    eng::SkinnedMesh* skinned = mesh.asSkinnedMesh();
    Handle<eng::Material> material;
    const bool copied = makesSameMaterial();
    if (copied) {
        // Every mesh still gets a material of its own, which FX may change: a copy.
        if (!prepared) prepared.reset(new Prepared);
        // Built at first use and then kept, so the textures must have been requested by then: a
        // prototype made before loadDependencies would pass its missing textures on to every later
        // copy.
        Handle<eng::Material>& prototype = prepared->materials[skinned ? 1 : 0];
        if (!prototype) {
            prototype = createMeshMaterial(skinned != nullptr);
            // Only ever copied: the copies share its uniform values and techniques until they write them.
            prototype->shareWithCopies();
        }
        material = new eng::Material(*prototype);
    } else {
        material = createMeshMaterial(skinned != nullptr);
    }
    // Goes with the SKINNED define that createMeshMaterial sets for the same meshes; material and
    // mesh have to agree on where the skinning is done.
    if (skinned) skinned->setGpuSkinning(true);
    mesh.setMaterial(material, true);
    if (renderBucket != -1) mesh.getSceneHints()->renderBucketType = static_cast<eng::RenderBucketType>(renderBucket);
    return copied;
}

// Weighted choice with u in [0, 1): returns the first index whose running total exceeds the sum
// times u. For weights 1 and 3 and u = 0.5 the sum is 4 and the threshold 2; the total is 1 after
// the first entry and 4 after the second, so the result is 1. An empty list also gives 0, so
// callers must rule that out before they index with it.
size_t MaterialCGO::pickAlternateTexture(const AlternateTextureList& alternates, float u) {
    if (alternates.size() < 2) return 0;
    float sum = 0.0f;
    for (const std::pair<Handle<eng::TextureKey>, float>& alternate : alternates) sum += alternate.second;
    const float threshold = sum * u;
    float running = 0.0f;
    for (size_t i = 0; i < alternates.size(); ++i) {
        // The comparison below is strict, so an entry of weight 0 at the front is passed over even
        // for u = 0, where the threshold is 0 as well.
        running += alternates[i].second;
        if (running > threshold) return i;
    }
    // Reached when no total exceeds the threshold, for example when all weights are 0. The last
    // entry is then taken, so the index stays valid.
    return alternates.size() - 1;
}

// Makes a material without a definition by reading an empty table: the keys are all missing, so
// the kind's own defaults stand, and read still derives what follows from them. An FxMaterialCGO
// made this way is Modulated and therefore lands in the transparent bucket.
template <class T>
MaterialCGOPtr createDefaultMaterial(LuaInputCapsule& capsule) {
    MaterialCGOPtr material(new T());
    LuaState& state = capsule.getState();
    state.pushEmptyTable("material");
    {
        LuaTableGuard guard(state);
        material->read(capsule);
    }
    // Done after read, when the settings are complete. Without a bucket the material is returned
    // unregistered.
    if (ResourceLoaderBucket* bucket = capsule.getBucket()) bucket->addCGOInitializer(material);
    return material;
}

// The template's body is in this source file, so other files can link only against the kinds
// instantiated here. A default material of another kind needs a line of its own.
template MaterialCGOPtr createDefaultMaterial<FxMaterialCGO>(LuaInputCapsule&);
template MaterialCGOPtr createDefaultMaterial<ParticleMaterialCGO>(LuaInputCapsule&);
template MaterialCGOPtr createDefaultMaterial<OpaqueMaterialCGO>(LuaInputCapsule&);
template MaterialCGOPtr createDefaultMaterial<CharacterMaterialCGO>(LuaInputCapsule&);
template MaterialCGOPtr createDefaultMaterial<MonsterMaterialCGO>(LuaInputCapsule&);

namespace {

// One factory object for each type name a definition can use. SceneMaterialCGO is registered under
// two names, so both give the same kind.
CGOFactory<SceneMaterialCGO> sceneFactory("cgo/sceneMaterial");
CGOFactory<SceneMaterialCGO> levelPropFactory("cgo/material/levelProp");
CGOFactory<OpaqueMaterialCGO> opaqueFactory("cgo/material/opaque");
CGOFactory<TransparentMaterialCGO> transparentFactory("cgo/material/transparent");
CGOFactory<MungedDecalMaterialCGO> mungedDecalFactory("cgo/material/mungedDecal");
CGOFactory<EntityMaterialCGO> entityFactory("cgo/material/entityMaterial");
CGOFactory<CharacterMaterialCGO> characterMaterialFactory("cgo/material/character");
CGOFactory<MonsterMaterialCGO> monsterMaterialFactory("cgo/material/monster");
CGOFactory<ParticleMaterialCGO> particleFactory("cgo/material/particle");
CGOFactory<FxMaterialCGO> fxFactory("cgo/material/fx");
CGOFactory<FlipbookMaterialCGO> flipbookFactory("cgo/material/flipbook");
CGOFactory<AnimatedUVMaterialCGO> animatedUVFactory("cgo/material/animatedUV");
CGOFactory<TripperMaterialCGO> tripperFactory("cgo/material/tripper");
CGOFactory<InvisibleMaterialCGO> invisibleFactory("cgo/material/invisible");

} // namespace

} // namespace GameClient
