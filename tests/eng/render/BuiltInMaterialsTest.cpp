// The built-in colour and texture material types and the gamma updater: how
// the types are built, how materials made from them follow the process-wide
// gamma setting, and what their shaders draw on a real context.
#include <eng/BuiltInMaterials>
#include <eng/GL>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Texture>
#include <eng/TextureSettings>

#include "eng/render/RenderFixtures.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace builtinmaterialtest {

using eng::Handle;
using eng::Material;
using eng::MaterialType;

// Puts the process-wide gamma setting back and drops the built-in types, so
// that each case starts from the state the program starts with.
class GammaScope {
public:
    // Saves the settings before the test changes them. The types are dropped here as well as at
    // the end, so that a type built by an earlier test is not picked up.
    GammaScope() : m_enabled(eng::gammaEnabled), m_gamma(eng::gamma) { eng::releaseBuiltInMaterialTypes(); }
    ~GammaScope() {
        eng::gammaEnabled = m_enabled;
        eng::gamma = m_gamma;
        eng::releaseBuiltInMaterialTypes();
    }

private:
    bool m_enabled;
    float m_gamma;
};

// Keeps the order in which the type lists its uniforms, which the tests compare too.
std::vector<std::string> uniformNamesOf(const MaterialType& type) {
    std::vector<std::string> names;
    for (const Handle<eng::MaterialUniformName>& name : type.uniformNames) names.push_back(name->name);
    return names;
}

// For materials that have a gamma uniform; the result of the lookup is used directly.
float gammaOf(Material& material) { return material.getUniform(eng::gammaUniformName())->getFloat(); }

TEST(BuiltInMaterialTypes, AreMadeOnceAndShareOnlyTheUniformNames) {
    GammaScope scope;
    // These handles keep both types alive to the end of the test. A type made after the release
    // therefore can't get the same address, and comparing pointers stays meaningful.
    Handle<MaterialType> color = eng::defaultColorMaterialType();
    Handle<MaterialType> texture = eng::defaultTextureMaterialType();
    EXPECT_EQ(color.get(), eng::defaultColorMaterialType().get());
    EXPECT_EQ(texture.get(), eng::defaultTextureMaterialType().get());

    EXPECT_EQ((std::vector<std::string>{"opacity", "gamma"}), uniformNamesOf(*color));
    EXPECT_EQ((std::vector<std::string>{"opacity", "saturation", "gamma"}), uniformNamesOf(*texture));
    // Compares the name objects themselves, not their text: both types refer to the same opacity
    // name. Gamma is entry 2 of the texture type because saturation comes before it.
    EXPECT_EQ(color->uniformNames[0].get(), texture->uniformNames[0].get());
    EXPECT_EQ(eng::gammaUniformName().get(), texture->uniformNames[2].get());
    ASSERT_EQ(1u, color->techniques.size());
    ASSERT_EQ(1u, texture->techniques.size());
    const eng::TechniqueType& colorTechnique = *color->techniques[0];
    const eng::TechniqueType& textureTechnique = *texture->techniques[0];
    EXPECT_EQ("default", colorTechnique.name);
    EXPECT_EQ("default", textureTechnique.name);
    // Settings and fragment shaders are separate objects, so changing one type's settings leaves
    // the other alone.
    EXPECT_NE(colorTechnique.renderSettings.get(), textureTechnique.renderSettings.get());
    EXPECT_NE(colorTechnique.fragmentSource.get(), textureTechnique.fragmentSource.get());
    EXPECT_EQ(eng::defaultColorVertexShader().get(), colorTechnique.vertexSource.get());
    EXPECT_EQ(eng::defaultTextureVertexShader().get(), textureTechnique.vertexSource.get());
    EXPECT_NE(colorTechnique.vertexSource.get(), textureTechnique.vertexSource.get());
    EXPECT_EQ(eng::ShaderType::Vertex, colorTechnique.vertexSource->kind);
    EXPECT_EQ(eng::ShaderType::Fragment, textureTechnique.fragmentSource->kind);
    EXPECT_TRUE(texture->defineNames.empty()) << "GL_ES is never a switch";

    // Both types draw flat and in order: no face is culled, depth is neither tested nor written,
    // and the colour is blended by its alpha.
    for (const eng::TechniqueType* technique : {&colorTechnique, &textureTechnique}) {
        const eng::RenderSettings& s = *technique->renderSettings;
        EXPECT_EQ(eng::CullFace::None, s.cullFace);
        EXPECT_FALSE(s.depthTest);
        EXPECT_FALSE(s.depthWrite);
        EXPECT_TRUE(s.blend);
        EXPECT_EQ(eng::BlendSourceFactor::SourceAlpha, s.sourceRGB);
        EXPECT_FALSE(s.invisible);
    }
    const eng::TextureUnitSettings& unit = textureTechnique.textureSettings->units[0];
    EXPECT_EQ(eng::MinificationFilter::BilinearNoMipMaps, unit.minificationFilter);
    EXPECT_EQ(eng::MagnificationFilter::Bilinear, unit.magnificationFilter);
    EXPECT_EQ(eng::WrapMode::Repeat, unit.wrapS);
    EXPECT_EQ(eng::WrapMode::Repeat, unit.wrapT);
    EXPECT_EQ(eng::MinificationFilter::NearestNeighborLinearMipMap,
              colorTechnique.textureSettings->units[0].minificationFilter)
        << "the colour type samples nothing and keeps the defaults";

    // Released types are made anew; the vertex shaders stay.
    Handle<eng::ShaderSource> vertex = eng::defaultTextureVertexShader();
    eng::releaseBuiltInMaterialTypes();
    EXPECT_NE(texture.get(), eng::defaultTextureMaterialType().get());
    // The new type takes up the very same vertex shader object, so releasing the types did not
    // release that.
    EXPECT_EQ(vertex.get(), eng::defaultTextureMaterialType()->techniques[0]->vertexSource.get());
}

TEST(BuiltInMaterialTypes, MaterialsStartAtOneWithOneGammaUpdater) {
    GammaScope scope;
    for (const Handle<MaterialType>& type : {eng::defaultColorMaterialType(), eng::defaultTextureMaterialType()}) {
        Handle<Material> material(new Material(type));
        ASSERT_EQ(type->uniformNames.size(), material->uniforms.size());
        for (const auto& uniform : material->uniforms) {
            EXPECT_EQ(eng::UniformType::Float, uniform.type);
            // 1 is the neutral value for each of these uniforms: fully opaque, full saturation and
            // no gamma correction.
            EXPECT_EQ(1.0f, uniform.getFloat());
        }
        ASSERT_EQ(1u, material->updaters.size());
        // The cast gives null for an updater of another class, which the next check reports before
        // the pointer is used.
        const auto* updater = dynamic_cast<const eng::GammaMaterialUpdater*>(material->updaters[0].get());
        ASSERT_NE(nullptr, updater);
        // The updater points at the uniform of this material, so updating it changes no other
        // material of the type.
        EXPECT_EQ(material->getUniform(eng::gammaUniformName()), updater->gammaUniform);
    }
}

TEST(GammaMaterialUpdater, FollowsTheProcessWideSettingAtEachUpdate) {
    GammaScope scope;
    eng::Node node;
    eng::gamma = 2.2f;
    eng::gammaEnabled = true;
    // Made while correction is on: 1.0 until the first update.
    Handle<Material> material(new Material(eng::defaultTextureMaterialType()));
    EXPECT_EQ(1.0f, gammaOf(*material));

    struct Step {
        bool enabled;
        float gamma;
        float expected;
    };
    const Step steps[] = {
        {true, 2.2f, 2.2f},
        {true, 1.8f, 1.8f},   // a new value is followed while on
        {false, 1.8f, 1.0f},  // switching off resets once
        {false, 3.0f, 1.0f},  // the value is not read while off
        {true, 3.0f, 3.0f},   // switching on follows again
    };
    // The steps build on one another and can't be reordered freely: the third resets to 1 because
    // the second left correction on, and the fourth finds it already off.
    for (const Step& step : steps) {
        eng::gammaEnabled = step.enabled;
        eng::gamma = step.gamma;
        material->updateUpdaters(node, 0.016f);
        EXPECT_EQ(step.expected, gammaOf(*material)) << step.enabled << " " << step.gamma;
    }

    // While off, a value written by others stays: only the switch resets.
    eng::gammaEnabled = false;
    // This update sees the switch go off and resets the uniform from 3 to 1. The one after the
    // write sees no switch, so the 0.5 has to survive it.
    material->updateUpdaters(node, 0);
    material->getUniform(eng::gammaUniformName())->setFloat(0.5f);
    material->updateUpdaters(node, 0);
    EXPECT_EQ(0.5f, gammaOf(*material));

    // A copied material's updater drives the copy's own uniform.
    Handle<Material> copy(new Material(*material));
    eng::gammaEnabled = true;
    eng::gamma = 1.5f;
    // Updates the copy alone. Had its updater kept pointing at the original's uniform, the
    // original would read 1.5 and the copy still 0.5.
    copy->updateUpdaters(node, 0);
    EXPECT_EQ(1.5f, gammaOf(*copy));
    EXPECT_EQ(0.5f, gammaOf(*material));
}

TEST(GammaMaterialUpdater, DoesNothingWithoutAGammaUniform) {
    GammaScope scope;
    Handle<MaterialType> type(new MaterialType);
    // A value other than the default and other than the gamma set below, so that a write to the
    // wrong uniform would show.
    type->addUniform(eng::opacityUniformName())->setFloat(0.25f);
    type->updaterFactories.push_back(Handle<eng::MaterialUpdaterFactory>(new eng::GammaMaterialUpdaterFactory));
    Handle<Material> material(new Material(type));
    ASSERT_EQ(1u, material->updaters.size());
    // A factory still makes an updater for a type without the uniform; its pointer is then null.
    // The cast to a reference throws if the updater is of another class.
    EXPECT_EQ(nullptr, dynamic_cast<eng::GammaMaterialUpdater&>(*material->updaters[0]).gammaUniform);
    eng::gammaEnabled = true;
    eng::gamma = 2.0f;
    eng::Node node;
    // Correction is on with a gamma of 2, so the updater has a value to write but no uniform to
    // write it to, and has to leave the rest alone.
    material->updateUpdaters(node, 0);
    EXPECT_EQ(0.25f, material->getUniform(eng::opacityUniformName())->getFloat());
}

// --- drawn on a real context ---

// One texel of a 1×1 texture made here with GL directly, so that the shaders
// can be checked whatever path textures take to the GPU.
const unsigned char TEXEL[4] = {200, 100, 50, 255};

struct Colour {
    // Channels run from 0 to 1, not in bytes.
    float r, g, b, a;
};

// What the textured type's shaders compute for one pixel, blended over black
// with SourceAlpha / OneMinusSourceAlpha; in bytes.
std::vector<int> referencePixel(const Colour& texel, const Colour& vertex, float saturation, float opacity,
                                float gamma) {
    Colour c = texel;
    // Mixes the texel with its grey. For the texel 200, 100, 50 the grey is 124.5, so a saturation
    // of 0.5 gives a red of 62.25 + 100 = 162.25. A saturation of 1 skips the step.
    if (saturation < 1.0f) {
        const float intensity = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        c.r = intensity * (1 - saturation) + c.r * saturation;
        c.g = intensity * (1 - saturation) + c.g * saturation;
        c.b = intensity * (1 - saturation) + c.b * saturation;
    }
    // The tint comes after the grey, so a vertex colour can still colour a texel that has lost its
    // own. Opacity goes into alpha alone.
    Colour f = {vertex.r * c.r, vertex.g * c.g, vertex.b * c.b, vertex.a * opacity * c.a};
    // Gamma is applied to the tinted colour before blending and leaves alpha as it is. With gamma
    // 2 a red of 200 becomes (200 / 255)² × 255, about 157.
    if (gamma != 1.0f) {
        f.r = std::pow(f.r, gamma);
        f.g = std::pow(f.g, gamma);
        f.b = std::pow(f.b, gamma);
    }
    // Over black the background adds nothing, so blending comes down to colour times alpha: at
    // half opacity a 200 becomes 100. The minimum stands for the limit of the colour buffer.
    auto byte = [&](float v) { return static_cast<int>(std::lround(std::min(1.0f, v * f.a) * 255.0f)); };
    return {byte(f.r), byte(f.g), byte(f.b)};
}

class BuiltInMaterialsGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        // A skip in the base class ends that function but not this one, so it has to be asked for
        // here. Nothing has been created at that point.
        if (IsSkipped()) return;
        gammaScope.reset(new GammaScope);
        // The vertex shaders outlive every cache; compile them in this
        // context, not with whatever GL a previous test had installed.
        for (const Handle<eng::ShaderSource>& vertex :
             {eng::defaultColorVertexShader(), eng::defaultTextureVertexShader()}) {
            vertex->defaultInstance = nullptr;
            vertex->instances.clear();
        }
        scope.reset(new rendertest::RenderScope(32, 32));
        target.reset(new testsupport::OffscreenTarget(32, 32));
        ASSERT_TRUE(target->complete());
        scope->camera->apply(renderer);

        eng::GLApi& g = eng::gl();
        GLuint name = 0;
        g.genTextures(1, &name);
        g.activeTexture(GL_TEXTURE0);
        g.bindTexture(GL_TEXTURE_2D, name);
        // The texture has a single level. With GL's default filter, which expects mipmaps, it
        // would be incomplete and the shader would not get the texel.
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, TEXEL);
        // Leaves nothing bound, so the texel can reach the shader only when the material binds the
        // key.
        g.bindTexture(GL_TEXTURE_2D, 0);
        // A key over the texture made here: never pending, so binding it uploads nothing.
        texture = new eng::TextureKey(name, 0, eng::MinificationFilter::NearestNeighborNoMipMaps,
                                      eng::MagnificationFilter::NearestNeighbor, eng::WrapMode::Repeat,
                                      eng::WrapMode::Repeat);
    }

    void TearDown() override {
        // Null when SetUp stopped early because the test is skipped; then there is no texture to
        // delete either.
        if (scope) {
            rendertest::restoreDefaultGLState();
            eng::gl().deleteTextures(1, &texture->textureId); // made here, not owned by its key
            texture = nullptr;
            // The objects go in the reverse order of their creation, and all of them before the
            // base class's own clean-up.
            target.reset();
            scope.reset();
            gammaScope.reset();
        }
        testsupport::GLContextTest::TearDown();
    }

    // Clears to black and draws a triangle over the middle of the view with
    // the material, the vertex colour being the mesh's default colour.
    std::vector<int> drawCentre(const Handle<Material>& material, const Colour& vertex) {
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        Handle<eng::Mesh> mesh(new eng::Mesh);
        // A triangle around the middle of the view at z 1.5, with x and y between -0.5 and 0.5.
        // The pixel read at the end, 16, 16 of 32 × 32, lies inside it.
        mesh->getMeshData()->setVertexBuffer(
            testsupport::floats({-0.5f, -0.5f, 1.5f, 0.5f, -0.5f, 1.5f, 0, 0.5f, 1.5f}));
        mesh->defaultColor = eng::ColorRGBA(vertex.r, vertex.g, vertex.b, vertex.a);
        mesh->setMaterial(material, true);
        // The mesh is rendered directly, so the updaters have to be run by hand. Without this the
        // gamma uniform would keep the value of the previous draw.
        material->updateUpdaters(*mesh, 0);
        mesh->render(renderer);
        return target->pixel(16, 16);
    }

    // These are pointers because they can only be made once the base class has a context; they
    // stay null in a skipped test.
    std::unique_ptr<GammaScope> gammaScope;
    std::unique_ptr<rendertest::RenderScope> scope;
    std::unique_ptr<testsupport::OffscreenTarget> target;
    eng::Renderer renderer;
    Handle<eng::TextureKey> texture;
};

// Compares red, green and blue and allows a difference of 2 in 255 for the GPU's rounding. The
// size is checked first so that a failed read isn't indexed.
void expectNear(const std::vector<int>& expected, const std::vector<int>& actual, const std::string& what) {
    ASSERT_GE(actual.size(), 3u) << what;
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(expected[i] - actual[i]), 2) << what << " channel " << i << ": " << actual[i];
    }
}

TEST_F(BuiltInMaterialsGLTest, TheTextureTypeDesaturatesTintsFadesAndCorrects) {
    const Colour texel = {TEXEL[0] / 255.0f, TEXEL[1] / 255.0f, TEXEL[2] / 255.0f, 1};
    const Colour white = {1, 1, 1, 1};
    struct Case {
        const char* what;
        Colour vertex;
        float saturation;
        float opacity;
        bool gammaEnabled;
        float gamma;
    };
    // The rows with correction off still set a gamma of 2, which shows that the value is ignored
    // while off.
    const Case cases[] = {
        {"the texel as it is", white, 1, 1, false, 2},
        {"grey: 0.3 R + 0.59 G + 0.11 B", white, 0, 1, false, 2},
        {"half way to grey", white, 0.5f, 1, false, 2},
        {"grey times the vertex colour", {1, 0.5f, 0.25f, 1}, 0, 1, false, 2},
        {"half opacity over black", white, 1, 0.5f, false, 2},
        {"gamma 2", white, 1, 1, true, 2},
        {"gamma 0.5 on grey", white, 0, 1, true, 0.5f},
    };
    // One material serves all the rows, so each row sets saturation and opacity anew, and a
    // leftover from the row before would show.
    Handle<Material> material(new Material(eng::defaultTextureMaterialType()));
    material->setTechnique("default");
    material->setTexture(0, texture);
    for (const Case& c : cases) {
        material->getUniform(eng::saturationUniformName())->setFloat(c.saturation);
        material->getUniform(eng::opacityUniformName())->setFloat(c.opacity);
        eng::gammaEnabled = c.gammaEnabled;
        eng::gamma = c.gamma;
        // The reference has no switch of its own: correction off is passed to it as a gamma of 1.
        expectNear(referencePixel(texel, c.vertex, c.saturation, c.opacity, c.gammaEnabled ? c.gamma : 1.0f),
                   drawCentre(material, c.vertex), c.what);
    }
    // The grey of the full texel, spelled out.
    eng::gammaEnabled = false;
    material->getUniform(eng::saturationUniformName())->setFloat(0);
    material->getUniform(eng::opacityUniformName())->setFloat(1);
    // A check with fixed numbers, which holds even if the reference function is changed along with
    // the shader. 124.5 is rounded up to 125.
    expectNear({125, 125, 125}, drawCentre(material, white), "0.3 * 200 + 0.59 * 100 + 0.11 * 50 = 124.5");
}

TEST_F(BuiltInMaterialsGLTest, TheColourTypeDrawsTheVertexColourWithOpacityAndGamma) {
    Handle<Material> material(new Material(eng::defaultColorMaterialType()));
    material->setTechnique("default");
    const Colour vertex = {0.2f, 0.4f, 0.8f, 1};
    // White in place of a texel: it drops out of the product, so the reference also serves for a
    // type that samples no texture.
    const Colour none = {1, 1, 1, 1};
    // Expected is the vertex colour in bytes: 51, 102, 204.
    expectNear(referencePixel(none, vertex, 1, 1, 1), drawCentre(material, vertex), "plain");
    material->getUniform(eng::opacityUniformName())->setFloat(0.5f);
    expectNear(referencePixel(none, vertex, 1, 0.5f, 1), drawCentre(material, vertex), "half opacity");
    eng::gammaEnabled = true;
    eng::gamma = 2;
    // Gamma comes before opacity here as well: blue is 0.8² × 0.5 × 255, about 82.
    expectNear(referencePixel(none, vertex, 1, 0.5f, 2), drawCentre(material, vertex), "gamma 2");
    eng::gammaEnabled = false;
    // The uniform was at 2 in the last draw. The update inside drawCentre sees the switch go off
    // and puts it back to 1, so the colours of the second draw return.
    expectNear(referencePixel(none, vertex, 1, 0.5f, 1), drawCentre(material, vertex), "gamma switched off again");
}

} // namespace builtinmaterialtest
