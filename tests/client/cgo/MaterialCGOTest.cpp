// The shared material types and the material definitions, without drawing: what a new material
// of each kind holds (uniforms, defines, render settings, texture units, bucket) and how the
// definitions read their keys. The shader sources are read from the project's folder; nothing
// is compiled here.
#include "cgo/MaterialCGO.h"
#include "cgo/MaterialTypes.h"
#include "lua/LuaException.h"
#include "lua/LuaReadable.h"

#include "client/cgo/MaterialFixtures.h"
#include "support/PngSupport.h"

#include <eng/Exception>
#include <eng/Mesh>
#include <eng/RenderSettings>
#include <eng/ShaderUniform>
#include <eng/Technique>
#include <eng/Texture>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace materialcgotest {

using eng::Handle;
using GameClient::MaterialCGO;
using GameClient::MaterialCGOPtr;
using GameClient::MaterialTypes;
using materialtest::MaterialScope;
using materialtest::defineOn;
using materialtest::uniform;
namespace names = GameClient::MaterialNames;

// The result points into the material, so the caller must keep a handle to the material for as
// long as it uses the settings.
eng::RenderSettings& settingsOf(eng::Material& material) { return *material.currentTechnique->renderSettings; }
// In the tests below unit 0 holds the base texture, unit 1 the projected tile texture and unit 2
// the blend texture. Like the render settings, the result is only good while the material lives.
eng::TextureUnitSettings& unitOf(eng::Material& material, int unit) {
    return material.currentTechnique->textureSettings->units[unit];
}

// Writes a picture of two by two pixels in one colour, where the letter is a colour code of
// rgbaPng. Definitions name the file without its ending, so "red" becomes red.png here. It must be
// written before a material asks for it.
void writePng(const MaterialScope& scope, const std::string& name, char colour) {
    const std::vector<unsigned char> png = testsupport::rgbaPng({std::string(2, colour), std::string(2, colour)});
    scope.dir.write(name + ".png", std::string(png.begin(), png.end()));
}

// The values come from the type's templates alone, as the material is made straight from the type
// without a definition. The scope has to come first, because it loads the shared types.
TEST(MaterialTypes, ASceneMaterialStartsFromTheTemplatesOfItsGroups) {
    MaterialScope scope;
    ASSERT_TRUE(MaterialTypes::scene());
    eng::Material scene(MaterialTypes::scene());
    struct Case {
        const char* name;
        // 0 is the type of a uniform that exists but has not been given a value yet, as with
        // tileSize.
        int32_t type;
        // One float column serves both number types; integer rows are cast back, so 1000.0 is
        // compared as 1000.
        float value;
    } cases[] = {
        {"fogEnabled", eng::UniformType::Float, 1.0f},   {"opacity", eng::UniformType::Float, 1.0f},
        {"alphaTestLevel", eng::UniformType::Int, 1.0f}, {"diffuseIndex", eng::UniformType::Int, 0.0f},
        {"altDiffuseIndex", eng::UniformType::Int, 2.0f}, {"proj0Index", eng::UniformType::Int, 1.0f},
        {"fogStart", eng::UniformType::Int, 1000.0f},    {"entityFactor", eng::UniformType::Float, 1.0f},
        {"useMaterialColor", eng::UniformType::Float, 0.0f}, {"tileSize", 0, 0.0f},
    };
    for (const Case& c : cases) {
        eng::MaterialUniform* u = uniform(scene, c.name);
        ASSERT_TRUE(u) << c.name;
        EXPECT_EQ(c.type, u->type) << c.name;
        // The type decides which getter may be used. A row of type 0 enters neither branch, so
        // only its presence and type are checked.
        if (c.type == eng::UniformType::Int) {
            EXPECT_EQ(static_cast<int32_t>(c.value), u->getInt()) << c.name;
        } else if (c.type == eng::UniformType::Float) {
            EXPECT_FLOAT_EQ(c.value, u->getFloat()) << c.name;
        }
    }
    EXPECT_TRUE(defineOn(scene, names::PROJECTION()));
    EXPECT_TRUE(defineOn(scene, names::LIGHTING()));
    // These defines are known to the type but switched off, which is not the same as missing from
    // it.
    for (const names::Define* off : {&names::SKINNED(), &names::TEXTURE_BLEND(), &names::HIGHLIGHT(), &names::GRAYSCALE()})
        EXPECT_FALSE(defineOn(scene, *off)) << (*off)->name;
    EXPECT_TRUE(MaterialTypes::scene()->findTechniqueType("colorpick"));
    // The client updater comes first on every type.
    EXPECT_EQ(MaterialTypes::clientUpdaterFactory().get(), MaterialTypes::scene()->updaterFactories.at(0).get());
}

TEST(MaterialTypes, EachTypeHasOnlyItsOwnGroups) {
    MaterialScope scope;
    eng::Material entity(MaterialTypes::entity());
    EXPECT_FALSE(uniform(entity, "proj0Index"));
    EXPECT_FALSE(uniform(entity, "tileSize"));
    // indexOf gives -1 when the type does not know the define at all, so no material of this type
    // could switch it on.
    EXPECT_EQ(-1, MaterialTypes::entity()->defineType->indexOf(names::PROJECTION()));
    EXPECT_TRUE(uniform(entity, "highlightColor"));

    // Particles have no technique for colour picking, which the scene type checked above does
    // have.
    EXPECT_FALSE(MaterialTypes::particle()->findTechniqueType("colorpick"));
    eng::Material particle(MaterialTypes::particle());
    EXPECT_FALSE(uniform(particle, "entityFactor"));
    ASSERT_TRUE(uniform(particle, "minUV"));
    EXPECT_EQ(eng::UniformType::Float2, uniform(particle, "minUV")->type);

    const eng::MaterialType& invisible = *MaterialTypes::invisible();
    // The size is asserted before the first name is read; the invisible type knows just this one
    // uniform.
    ASSERT_EQ(1u, invisible.uniformNames.size());
    EXPECT_EQ("gamma", invisible.uniformNames[0]->name);

    eng::Material animated(MaterialTypes::animatedUV());
    ASSERT_TRUE(uniform(animated, "auvRotationMatrix"));
    // A two by two matrix takes four floats. The identity reads the same by rows and by columns,
    // so this says nothing about their order.
    float identity[4];
    uniform(animated, "auvRotationMatrix")->getFloats(identity);
    EXPECT_EQ(std::vector<float>({1, 0, 0, 1}), std::vector<float>(identity, identity + 4));
    EXPECT_TRUE(defineOn(animated, names::ANIMATEDUV()));
    eng::Material flipbook(MaterialTypes::flipbook());
    EXPECT_TRUE(defineOn(flipbook, names::FLIPBOOK()));
    // The flipbook and animated UV types each switch on their own define only.
    EXPECT_FALSE(defineOn(flipbook, names::ANIMATEDUV()));
}

TEST(MaterialTypes, AMissingSourceLeavesOnlyTheTypesThatNeedIt) {
    // The second argument lists sources that the scope treats as missing. Types that do not use
    // them are still made, so one missing shader does not take the others down.
    MaterialScope scope(nullptr, {"tripper.frag"});
    EXPECT_FALSE(MaterialTypes::tripper());
    EXPECT_FALSE(MaterialTypes::source("tripper.frag"));
    for (const Handle<eng::MaterialType>* type :
         {&MaterialTypes::scene(), &MaterialTypes::entity(), &MaterialTypes::particle(), &MaterialTypes::effect(),
          &MaterialTypes::flipbook(), &MaterialTypes::animatedUV(), &MaterialTypes::invisible()})
        EXPECT_TRUE(*type);
    // A tripper definition still reads; it cannot make a material.
    MaterialCGOPtr tripper = scope.defineKind("cgo/material/tripper");
    ASSERT_TRUE(tripper);
    // The definition itself can be read, because it touches its shared type only when a material
    // is made. The null type shows up at that point.
    EXPECT_THROW(tripper->createMaterial(), eng::NullHandleException);
}

// These two kinds fail earlier than the tripper: they copy their shared type while the definition
// is being made, so a missing type stops the definition itself and not just its material.
TEST(MaterialTypes, WithoutTheSceneSourcesTheEffectCopiesFailToLoad) {
    MaterialScope scope(nullptr, {"scene.object.frag"});
    EXPECT_FALSE(MaterialTypes::flipbook());
    // Their private copy of a type that is not there: the definition is not made.
    EXPECT_THROW(scope.defineKind("cgo/material/flipbook"), eng::NullHandleException);
    EXPECT_THROW(scope.defineKind("cgo/material/animatedUV"), eng::NullHandleException);
}

// The definition without keys gives the defaults, and the second one changes them. Bucket 2 is the
// opaque one and 3 the transparent one.
TEST(MaterialDefinitions, ASceneDefinitionWithoutSettingsIsOpaqueAndDepthTested) {
    MaterialScope scope;
    MaterialCGOPtr scene = scope.defineKind("cgo/sceneMaterial");
    ASSERT_TRUE(scene);
    EXPECT_EQ(2, scene->renderBucket);
    EXPECT_FALSE(scene->ignoresProjection());
    Handle<eng::Material> material = scene->createMaterial();
    eng::RenderSettings& rs = settingsOf(*material);
    EXPECT_FALSE(rs.blend);
    EXPECT_TRUE(rs.depthTest);
    EXPECT_TRUE(rs.depthWrite);
    EXPECT_EQ(eng::TestFunction::LessThan, rs.depthFunction);
    EXPECT_EQ(eng::CullMode::Back, rs.cullFace);
    EXPECT_FLOAT_EQ(0.2f, rs.ambient.r);
    EXPECT_TRUE(defineOn(*material, names::PROJECTION()));
    EXPECT_FALSE(unitOf(*material, 0).texture);

    // "function" is a reserved word in Lua, so as a key it must be written in brackets and quotes;
    // a bare name would not parse.
    MaterialCGOPtr blended = scope.defineKind(
        "cgo/material/levelProp",
        "receivesProjectionLight = \"None\", otherSettings = { blend = { enabled = true }, sortHint = -3.9, "
        "depth = { write = false, [\"function\"] = \"Always\" }, polygonWind = \"ClockWise\" }");
    ASSERT_TRUE(blended);
    // Switching blending on is enough to move the definition from bucket 2 to bucket 3; the text
    // names no bucket.
    EXPECT_EQ(3, blended->renderBucket);
    // "None" is answered in two places that must agree: by the definition here, and by the
    // projection define being off on its material below.
    EXPECT_TRUE(blended->ignoresProjection());
    Handle<eng::Material> blendedMaterial = blended->createMaterial();
    eng::RenderSettings& brs = settingsOf(*blendedMaterial);
    EXPECT_TRUE(brs.blend);
    // The text gives no blend functions, so this is the default that comes with enabled blending.
    EXPECT_EQ(eng::DestinationFunction::OneMinusSourceAlpha, brs.destinationRGB);
    // The fraction is cut off towards zero: -3.9 becomes -3, not -4 as rounding down would give.
    EXPECT_EQ(-3, brs.sortHint);
    EXPECT_FALSE(brs.depthWrite);
    EXPECT_EQ(eng::TestFunction::Always, brs.depthFunction);
    EXPECT_EQ(eng::PolygonWind::ClockWise, brs.frontFace);
    EXPECT_FALSE(defineOn(*blendedMaterial, names::PROJECTION()));
}

// The same setting can be kept or overruled, depending on the kind. A cullMode of "None" is obeyed
// by entityMaterial but ignored by opaque, which stays at Back. A transparent material culls
// nothing by default, yet takes "Front" when it is given.
TEST(MaterialDefinitions, KindsSetTheirOwnBlendingCullingAndSortOrder) {
    MaterialScope scope;
    struct Case {
        const char* script;
        const char* parameters;
        int32_t bucket;
        bool blend;
        eng::CullMode cull;
        int32_t sortHint;
    } cases[] = {
        {"cgo/material/transparent", "otherSettings = { polygonWind = \"ClockWise\" }", 3, true, eng::CullMode::None, 0},
        {"cgo/material/transparent", "otherSettings = { cullMode = \"Front\" }", 3, true, eng::CullMode::Front, 0},
        {"cgo/material/mungedDecal", "", 3, true, eng::CullMode::Back, -1},
        {"cgo/material/mungedDecal", "otherSettings = { sortHint = 2.7 }", 3, true, eng::CullMode::Back, 2},
        {"cgo/material/opaque", "otherSettings = { cullMode = \"None\" }", 2, false, eng::CullMode::Back, 0},
        {"cgo/material/entityMaterial", "otherSettings = { cullMode = \"None\" }", 2, false, eng::CullMode::None, 0},
        {"cgo/material/character", "", 2, false, eng::CullMode::Back, 0},
        {"cgo/material/fx", "blendStyle = \"Foo\", otherSettings = { polygonWind = \"ClockWise\" }", 2, false,
         eng::CullMode::None, 0},
    };
    // Two rows deserve care. mungedDecal sorts at -1 unless told otherwise, and a given 2.7 is cut
    // to 2. For fx an unknown blendStyle such as "Foo" is not an error: it leaves the material
    // unblended in bucket 2, while no blendStyle at all gives the blended bucket 3 in the next
    // test.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.parameters);
        MaterialCGOPtr definition = scope.defineKind(c.script, c.parameters);
        ASSERT_TRUE(definition);
        EXPECT_EQ(c.bucket, definition->renderBucket);
        Handle<eng::Material> material = definition->createMaterial();
        eng::RenderSettings& rs = settingsOf(*material);
        EXPECT_EQ(c.blend, rs.blend);
        EXPECT_EQ(c.cull, rs.cullFace);
        EXPECT_EQ(c.sortHint, rs.sortHint);
    }
    Handle<eng::Material> decal = scope.defineKind("cgo/material/mungedDecal")->createMaterial();
    // A decal is blended over what is already drawn, so it leaves the depth buffer as it was.
    EXPECT_FALSE(settingsOf(*decal).depthWrite);
    Handle<eng::Material> monster = scope.defineKind("cgo/material/monster")->createMaterial();
    EXPECT_EQ(eng::BlendOrderHint::CorpseLike, settingsOf(*monster).blendOrderHint);
}

TEST(MaterialDefinitions, ParticleAndEffectBlendStyles) {
    MaterialScope scope;
    MaterialCGOPtr multiply = scope.defineKind("cgo/material/particle", "blendStyle = \"Multiply\"");
    ASSERT_TRUE(multiply);
    // -1 means that the definition chooses no bucket, so applying it must leave the mesh's own
    // choice alone.
    EXPECT_EQ(-1, multiply->renderBucket);
    Handle<eng::Mesh> mesh(new eng::Mesh);
    // Set to Ortho beforehand, so that any bucket written by applyToMesh would be noticed.
    mesh->getSceneHints()->renderBucketType = eng::RenderBucketType::Ortho;
    multiply->applyToMesh(mesh);
    ASSERT_TRUE(mesh->getMaterial());
    EXPECT_EQ(eng::RenderBucketType::Ortho, mesh->getSceneHints()->renderBucketType);
    // For particles "Multiply" is carried by the uniform multiplyBlend alone; the blend state
    // itself stays off.
    EXPECT_FALSE(settingsOf(*mesh->getMaterial()).blend);
    EXPECT_FLOAT_EQ(1.0f, uniform(*mesh->getMaterial(), "multiplyBlend")->getFloat());

    // An unlit particle loses the projection as well as the lighting, although the text asks for
    // "Projection2". isLit is therefore the stronger of the two keys.
    MaterialCGOPtr unlit = scope.defineKind("cgo/material/particle",
                                            "blendStyle = \"Additive\", isLit = false, receivesProjectionLight = \"Projection2\"");
    Handle<eng::Material> unlitMaterial = unlit->createMaterial();
    EXPECT_EQ(3, unlit->renderBucket);
    EXPECT_EQ(eng::DestinationFunction::One, settingsOf(*unlitMaterial).destinationRGB);
    EXPECT_FALSE(defineOn(*unlitMaterial, names::LIGHTING()));
    EXPECT_FALSE(defineOn(*unlitMaterial, names::PROJECTION()));

    // Additive effects switch fog off unless fogAlphaInterpolate is set, which switches it on
    // again and also sets the alpha modifier to 1. The other styles keep the fog and leave that
    // modifier at 0.
    struct Case {
        const char* parameters;
        float fogEnabled;
        float fogAlpha;
        eng::SourceFunction source;
    } fx[] = {
        {"blendStyle = \"Additive\"", 0.0f, 0.0f, eng::SourceFunction::SourceAlpha},
        {"blendStyle = \"Additive\", fogAlphaInterpolate = true", 1.0f, 1.0f, eng::SourceFunction::SourceAlpha},
        {"blendStyle = \"Multiply\"", 1.0f, 0.0f, eng::SourceFunction::Zero},
        {"", 1.0f, 0.0f, eng::SourceFunction::SourceAlpha},
    };
    // The last row has no keys at all and still lands in bucket 3, so blending is the default for
    // effects.
    for (const Case& c : fx) {
        SCOPED_TRACE(c.parameters);
        MaterialCGOPtr definition = scope.defineKind("cgo/material/fx", c.parameters);
        EXPECT_EQ(3, definition->renderBucket);
        Handle<eng::Material> material = definition->createMaterial();
        EXPECT_FLOAT_EQ(c.fogEnabled, uniform(*material, "fogEnabled")->getFloat());
        EXPECT_FLOAT_EQ(c.fogAlpha, uniform(*material, "fogAlphaLevelModifier")->getFloat());
        // Only Multiply takes Zero as its source factor: it keeps nothing of the source by itself
        // and works through the destination factor.
        EXPECT_EQ(c.source, settingsOf(*material).sourceRGB);
    }
    // The one colour key reaches both parts of the settings: alpha 0.5 is read from the diffuse
    // colour and green 0 from the ambient one.
    Handle<eng::Material> tinted = scope.defineKind("cgo/material/fx", "color = { 1, 0, 0, 0.5 }")->createMaterial();
    EXPECT_FLOAT_EQ(0.5f, settingsOf(*tinted).diffuse.a);
    EXPECT_FLOAT_EQ(0.0f, settingsOf(*tinted).ambient.g);
}

// Names of engine values are looked up while the definition is read, so a wrong one fails there
// and not when the first material is made. The four texts cover a plain setting, a stencil
// operation, a nested depth key and the blend order.
TEST(MaterialDefinitions, AnUnknownEngineNameFailsTheDefinition) {
    MaterialScope scope;
    for (const char* parameters : {"otherSettings = { cullMode = \"Sideways\" }", "zPassOp = \"Bump\"",
                                   "otherSettings = { depth = { [\"function\"] = \"Maybe\" } }",
                                   "otherSettings = { blendOrderHint = \"Late\" }"}) {
        SCOPED_TRACE(parameters);
        EXPECT_THROW(scope.defineKind("cgo/material/opaque", parameters), eng::IllegalArgumentException);
    }
    // Texts of the definitions' own enumerations are not errors.
    MaterialCGOPtr odd = scope.defineKind("cgo/material/fx", "receivesProjectionLight = \"Sometimes\"");
    ASSERT_TRUE(odd);
    // An unknown text leaves the definition receiving projected light, just as if the key were
    // absent; only "None" was seen to switch it off.
    EXPECT_FALSE(odd->ignoresProjection());
    EXPECT_TRUE(defineOn(*odd->createMaterial(), names::PROJECTION()));
}

TEST(MaterialDefinitions, FlipbooksWithoutAPeriodShowOneStillCell) {
    MaterialScope scope;
    // The still cell can differ from one material to the next, so eight are made, and what is
    // checked has to hold for whichever cell comes up.
    for (int draw = 0; draw < 8; ++draw) {
        Handle<eng::Material> material = scope.defineKind("cgo/material/flipbook", "flipbookWidth = 4")->createMaterial();
        float uv[2];
        float previous[2];
        uniform(*material, "flipbookUV")->getFloats(uv);
        uniform(*material, "flipbookUV1")->getFloats(previous);
        // Column k and row k counted from the top: U + V = 0.75.
        EXPECT_FLOAT_EQ(0.75f, uv[0] + uv[1]);
        // U times 4 must be a whole number, so the picture starts exactly on the edge of a cell.
        EXPECT_EQ(0.0f, std::fmod(uv[0] * 4.0f, 1.0f));
        // The current and the previous frame are the same cell, so blending between the two could
        // not change the picture.
        EXPECT_EQ(std::vector<float>(uv, uv + 2), std::vector<float>(previous, previous + 2));
        EXPECT_EQ(4, uniform(*material, "flipbookWidth")->getInt());
        EXPECT_FLOAT_EQ(0.0f, uniform(*material, "flipbookBlend")->getFloat());
    }
    // A width below 1 has no cells: the still frame is (0, 0), and no updater is installed.
    for (const char* width : {"0", "-3"}) {
        // A period is given on purpose: it would install the updater for a usable width, so its
        // absence below is due to the width alone.
        MaterialCGOPtr definition = scope.defineKind("cgo/material/flipbook",
                                                     std::string("flipbookWidth = ") + width + ", flipbookPeriod = 2");
        Handle<eng::Material> material = definition->createMaterial();
        float uv[2];
        uniform(*material, "flipbookUV")->getFloats(uv);
        EXPECT_EQ(std::vector<float>({0, 0}), std::vector<float>(uv, uv + 2)) << width;
        // The one updater left is the client's, which every material type has.
        EXPECT_EQ(1u, material->updaters.size()) << width;
    }
    // With a period the updater animates; the copy is the definition's own.
    MaterialCGOPtr moving = scope.defineKind("cgo/material/flipbook", "flipbookPeriod = 1.6");
    Handle<eng::Material> material = moving->createMaterial();
    // The client's updater and the one that moves the flipbook.
    EXPECT_EQ(2u, material->updaters.size());
    EXPECT_FLOAT_EQ(1.0f, uniform(*material, "flipbookBlend")->getFloat());
    // The animating updater was added to the definition's private copy of the type. Had it gone
    // into the shared type, every other flipbook would have been given it too, including those
    // without a period.
    EXPECT_EQ(1u, MaterialTypes::flipbook()->updaterFactories.size());
}

TEST(MaterialDefinitions, AlternatesPickByWeight) {
    // The picker looks only at the weights here, so null texture keys will do. Weights 1 and 3 add
    // up to 4, which gives the first entry the share 1 / 4 = 0.25.
    GameClient::AlternateTextureList two;
    two.push_back(std::make_pair(Handle<eng::TextureKey>(), 1.0f));
    two.push_back(std::make_pair(Handle<eng::TextureKey>(), 3.0f));
    struct Case {
        // The random number, passed in by the caller so that the choice can be tested; the cases
        // stay at or above 0 and below 1.
        float u;
        size_t index;
    } cases[] = {{0.0f, 0}, {0.2499f, 0}, {0.25f, 1}, {0.9999f, 1}};
    // The border belongs to the later entry: 0.2499 still picks index 0, while exactly 0.25 picks
    // index 1.
    for (const Case& c : cases) EXPECT_EQ(c.index, MaterialCGO::pickAlternateTexture(two, c.u)) << c.u;
    GameClient::AlternateTextureList one(two.begin(), two.begin() + 1);
    EXPECT_EQ(0u, MaterialCGO::pickAlternateTexture(one, 0.99f));
    // An empty list also gives 0, which is not a valid index into it. Callers must check for
    // emptiness before they use the result.
    EXPECT_EQ(0u, MaterialCGO::pickAlternateTexture(GameClient::AlternateTextureList(), 0.5f));
}

TEST(MaterialDefinitions, TexturesAreNamedByTheirBaseNameTable) {
    MaterialScope scope;
    writePng(scope, "red", 'R');
    writePng(scope, "green", 'G');
    writePng(scope, "blue", 'B');
    // A plain string is not taken as a texture name, even though red.png exists. The unit stays
    // empty and no error is raised.
    MaterialCGOPtr literal = scope.defineKind("cgo/material/opaque", "baseTexture = \"red\"");
    EXPECT_FALSE(unitOf(*literal->createMaterial(), 0).texture);

    // Two textures with different jobs: the base repeats, while the blend texture is clamped at
    // its edges. Giving a blend texture also switches on the define that makes the shader use it.
    MaterialCGOPtr named = scope.defineKind("cgo/material/opaque",
                                            "baseTexture = { baseName = \"red\" }, blendTexture = { baseName = \"green\" }");
    Handle<eng::Material> material = named->createMaterial();
    ASSERT_TRUE(unitOf(*material, 0).texture);
    // Without a filter in the text the base texture is read without mipmaps.
    EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, unitOf(*material, 0).minificationFilter);
    EXPECT_EQ(eng::WrapMode::Repeat, unitOf(*material, 0).wrapS);
    ASSERT_TRUE(unitOf(*material, 2).texture);
    EXPECT_EQ(eng::WrapMode::EdgeClamp, unitOf(*material, 2).wrapT);
    EXPECT_TRUE(defineOn(*material, names::TEXTURE_BLEND()));
    EXPECT_NE(unitOf(*material, 0).texture, unitOf(*material, 2).texture);

    // Of the alternates only "blue" loads (the literal loses its extension, the table keeps its
    // name as written): it is always the one drawn, whatever the base.
    MaterialCGOPtr alternates = scope.defineKind(
        "cgo/material/fx", "baseTexture = { baseName = \"red\" }, alternateTextures = { [1] = { texture = \"missing\", "
                           "probability = 5 }, [2] = { texture = \"blue.png\", probability = 0.1 }, [3] = { texture = "
                           "{ baseName = \"absent.png\" } } }");
    // Asks the same bucket that the definition used, so the two handles can be compared directly.
    Handle<eng::TextureKey> blue = scope.bucket->requestTextureAt(GameClient::ResourceLocation::Texture, "blue");
    ASSERT_TRUE(blue);
    // Drawn several times because the choice is random. The missing texture has weight 5 against
    // 0.1 for "blue", so if entries that failed to load stayed in the list, they would almost
    // surely be picked at least once.
    for (int draw = 0; draw < 5; ++draw) EXPECT_EQ(blue, unitOf(*alternates->createMaterial(), 0).texture);

    // A mesh that has its material keeps it.
    Handle<eng::Mesh> mesh(new eng::Mesh);
    Handle<eng::Material> own(new eng::Material(MaterialTypes::entity()));
    mesh->setMaterial(own, true);
    // A definition only fills in a missing material; it does not replace one that the mesh already
    // has.
    named->applyToMesh(mesh);
    EXPECT_EQ(own, mesh->getMaterial());
}

TEST(MaterialDefinitions, ProjectedTileTexturesFollowTheProjectionMode) {
    MaterialScope scope;
    writePng(scope, "tiles", 'G');
    // Maps the name of a tile texture to the texture and its atlas data. The entry made below is
    // the one that a definition with "Projection2" finds.
    GameClient::BuiltinTextureMap builtins;
    GameClient::AtlasInfoPtr atlas(new GameClient::AtlasInfo);
    // glm indexes by column first, so [3][0] is the x part of the translation. It is the only
    // value off the diagonal set here, which makes the transposing visible further down.
    atlas->matrix[3][0] = 5.0f; // a translation, which the material receives transposed
    atlas->diffU = 0.5f;
    atlas->offsetV = 0.25f;
    builtins["TileProjection2"] =
        std::make_pair(scope.bucket->requestTextureAt(GameClient::ResourceLocation::Texture, "tiles"), atlas);

    Handle<eng::Mesh> none(new eng::Mesh);
    MaterialCGOPtr unlit = scope.defineKind("cgo/material/opaque", "receivesProjectionLight = \"None\"");
    // The material is applied first, so the refusal on the next line comes from "None" and not
    // from a mesh without a material.
    unlit->applyToMesh(none);
    EXPECT_FALSE(unlit->applyBuiltinTextures(none, builtins));
    EXPECT_FALSE(unitOf(*none->getMaterial(), 1).texture);
    // This definition does not refuse projection, but applyToMesh was never called on the new
    // mesh, so there is nothing to put the texture on and the call returns false.
    EXPECT_FALSE(scope.defineKind("cgo/material/opaque")->applyBuiltinTextures(Handle<eng::Mesh>(new eng::Mesh), builtins))
        << "no material";

    Handle<eng::Mesh> mesh(new eng::Mesh);
    MaterialCGOPtr second = scope.defineKind("cgo/material/levelProp",
                                             "receivesProjectionLight = \"Projection2\", otherSettings = { "
                                             "magnificationFilter = \"NearestNeighbor\" }");
    // applyBuiltinTextures changes the material that this call puts on the mesh, so the two must
    // run in this order.
    second->applyToMesh(mesh);
    EXPECT_EQ(eng::RenderBucketType::Opaque, mesh->getSceneHints()->renderBucketType);
    ASSERT_TRUE(second->applyBuiltinTextures(mesh, builtins));
    eng::Material& material = *mesh->getMaterial();
    EXPECT_EQ(builtins["TileProjection2"].first, unitOf(material, 1).texture);
    // The filter given under otherSettings also reaches the projected texture in unit 1, not just
    // the base texture.
    EXPECT_EQ(eng::MagnificationFilter::NearestNeighbor, unitOf(material, 1).magnificationFilter);
    EXPECT_EQ(eng::WrapMode::EdgeClamp, unitOf(material, 1).wrapS);
    // The value does not come from the atlas set up above. On a new scene material this uniform
    // has no type or value yet, so it is applying the projection that fills it in.
    EXPECT_FLOAT_EQ(28.0f, uniform(material, "tileSize")->getFloat());
    // diffU of the atlas arrives as projUDiff, and offsetV as projVOffset on the next line. The
    // two values differ, so a mix-up would show.
    EXPECT_FLOAT_EQ(0.5f, uniform(material, "projUDiff")->getFloat());
    EXPECT_FLOAT_EQ(0.25f, uniform(material, "projVOffset")->getFloat());
    float matrix[16];
    uniform(material, "texProjMatrix")->getFloats(matrix);
    // Index 3 is row 0, column 3 when the floats are read by rows. The translation was stored at
    // index 12 in glm's order, so finding 5 here and 0 at index 12 proves the matrix was
    // transposed.
    EXPECT_FLOAT_EQ(5.0f, matrix[0 * 4 + 3]);
    EXPECT_FLOAT_EQ(0.0f, matrix[3 * 4 + 0]);

    // Unlit particles and effects take no projection.
    MaterialCGOPtr fx = scope.defineKind("cgo/material/fx", "isLit = false, receivesProjectionLight = \"Projection2\"");
    Handle<eng::Mesh> fxMesh(new eng::Mesh);
    fx->applyToMesh(fxMesh);
    // The mode is "Projection2" and the texture for it exists, so the refusal is due to isLit =
    // false alone.
    EXPECT_FALSE(fx->applyBuiltinTextures(fxMesh, builtins));
}

// A definition can be given a default material without any text for it: the material kind reads
// its fields from an empty table and every key falls back. The result must match a definition of
// that kind without settings.
TEST(MaterialDefinitions, DefaultMaterialsReadAnEmptyTable) {
    MaterialScope scope;
    const std::string text = "{ }";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    GameClient::LuaStatePtr state =
        GameClient::LuaParser(nullptr, "model.x", eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size())))
            .createState();
    // One capsule serves all the materials below, so each call has to leave the Lua state as it
    // found it.
    GameClient::LuaInputCapsule capsule(*state, scope.bucket.get());
    MaterialCGOPtr opaque = GameClient::createDefaultMaterial<GameClient::OpaqueMaterialCGO>(capsule);
    // The helper moves the state to another table while it reads. If it did not step back, the
    // next default material would start from the wrong place.
    EXPECT_EQ(1u, state->depth()) << "the state is back on its root";
    ASSERT_TRUE(opaque);
    // A default material has no id of its own, and the empty name shows it.
    EXPECT_TRUE(opaque->name.empty());
    EXPECT_EQ(2, opaque->renderBucket);
    EXPECT_FALSE(opaque->ignoresProjection());
    Handle<eng::Material> material = opaque->createMaterial();
    EXPECT_TRUE(settingsOf(*material).depthTest);
    EXPECT_FALSE(unitOf(*material, 0).texture);

    // The effect and particle kinds blend by default, so they land in bucket 3 even without a
    // blendStyle; the opaque and monster kinds give 2.
    EXPECT_EQ(3, GameClient::createDefaultMaterial<GameClient::FxMaterialCGO>(capsule)->renderBucket);
    EXPECT_EQ(3, GameClient::createDefaultMaterial<GameClient::ParticleMaterialCGO>(capsule)->renderBucket);
    MaterialCGOPtr character = GameClient::createDefaultMaterial<GameClient::CharacterMaterialCGO>(capsule);
    // The character kind carries the same blend order hint as the monster kind checked earlier,
    // and it does so without any key.
    EXPECT_EQ(eng::BlendOrderHint::CorpseLike, settingsOf(*character->createMaterial()).blendOrderHint);
    EXPECT_EQ(2, GameClient::createDefaultMaterial<GameClient::MonsterMaterialCGO>(capsule)->renderBucket);
}

TEST(MaterialDefinitions, TheInvisibleMaterialSkipsDrawing) {
    MaterialScope scope;
    MaterialCGOPtr invisible = scope.defineKind("cgo/material/invisible");
    // As with the multiplying particles, -1 leaves the mesh's bucket as it is.
    EXPECT_EQ(-1, invisible->renderBucket);
    Handle<eng::Mesh> mesh(new eng::Mesh);
    invisible->applyToMesh(mesh);
    // The mesh does get a material; it is the flag in the render settings that keeps it from being
    // drawn, not a missing material.
    EXPECT_TRUE(settingsOf(*mesh->getMaterial()).invisible);
}

// The type paths registered in the program, without the tests' own, against the list of every
// definition class; the list grows as the classes join. So far it holds every definition kind but
// the FX kinds other than "cgo/fx/node".
TEST(DefinitionRegistry, TheRegisteredTypePathsAreTheDefinitionClasses) {
    // The two lists are compared element by element, so order counts. A new definition class has
    // to be added at its alphabetical place, and a path that is missing, extra or misplaced makes
    // the test fail.
    const std::vector<std::string> expected = {
        "cgo/ability/attack", "cgo/ability/continuousAttack", "cgo/ability/groundTargetAttack",
        "cgo/ability/meleeAttack", "cgo/ability/rangedAttack", "cgo/ability/transformAbility",
        "cgo/achievement", "cgo/character", "cgo/coins",
        "cgo/config/credits", "cgo/config/upgrades", "cgo/consumable",
        "cgo/damage", "cgo/entityfx/buff", "cgo/entityfx/damageOverTime",
        "cgo/entityfx/delayedDamage", "cgo/entityfx/incapacitate", "cgo/entityfx/knockback",
        "cgo/entityfx/powerupEffect", "cgo/entityfx/simple", "cgo/entityfx/speedEffect",
        "cgo/fx/node", "cgo/goal", "cgo/level",
        "cgo/material/animatedUV", "cgo/material/character", "cgo/material/entityMaterial",
        "cgo/material/flipbook", "cgo/material/fx", "cgo/material/invisible",
        "cgo/material/levelProp", "cgo/material/monster", "cgo/material/mungedDecal",
        "cgo/material/opaque", "cgo/material/particle", "cgo/material/transparent",
        "cgo/material/tripper", "cgo/message", "cgo/model/model",
        "cgo/model/navigable", "cgo/monster", "cgo/narrative",
        "cgo/particleConfig", "cgo/prop/powerup", "cgo/prop/prop",
        "cgo/relic", "cgo/sceneMaterial", "cgo/sceneobject",
    };
    std::vector<std::string> registered;
    // The registry is filled by static factory objects from all over the program, so it also holds
    // the kinds that the tests register for themselves.
    for (const std::string& path : GameClient::AbstractCGOFactoryRegistry::instance().getTypePaths()) {
        // The FX kinds beyond the node are checked by the FX kinds' own table (tests/client/cgo/fx).
        const bool fxKind = path.compare(0, 7, "cgo/fx/") == 0 && path != "cgo/fx/node";
        // Comparing from position 0 does not throw for a path shorter than the prefix; it is
        // simply unequal and is kept.
        if (path.compare(0, 5, "test/") != 0 && !fxKind) registered.push_back(path);
    }
    EXPECT_EQ(expected, registered);
}

} // namespace materialcgotest
