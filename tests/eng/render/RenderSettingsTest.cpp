// Render settings, texture units and a new render context against the
// recording GL stand-in: what reaches GL, and what the records spare.
#include <eng/Exception>
#include <eng/GL>
#include <eng/RenderContext>
#include <eng/RenderSettings>
#include <eng/ShaderProgram>
#include <eng/Texture>
#include <eng/TextureSettings>

#include "support/RecordingGL.h"

#include <gtest/gtest.h>

namespace {

using eng::Handle;
using eng::RenderSettings;
using testsupport::glCall;
typedef std::vector<std::string> Calls;

// Each test gets its own recorder and its own context, so the record that apply compares with
// starts in the state of a new context and nothing carries over between tests. The order of the
// members matters: scoped takes the address of gl, and on destruction the context goes first,
// while the recorder is still installed.
class RenderSettingsTest : public ::testing::Test {
protected:
    // The context is made with an empty capabilities handle; the tests here read no capabilities
    // from it.
    RenderSettingsTest() : scoped(&gl), context(new eng::RenderContext(Handle<eng::ContextCapabilities>())) {}

    // Clearing the log first means the returned list holds just what this one apply sent. The
    // context's record is not reset, so the result depends on what was applied earlier in the same
    // test.
    Calls applied(const RenderSettings& settings) {
        gl.clearCalls();
        settings.apply(*context);
        return gl.calls();
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    Handle<eng::RenderContext> context;
};

TEST_F(RenderSettingsTest, EqualSettingsReachGLOnce) {
    RenderSettings settings;
    // A new context's record differs from the defaults in depth test and blend factors.
    EXPECT_EQ((Calls{glCall("enable", GL_DEPTH_TEST), glCall("blendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}),
              applied(settings));
    // The first apply brought the record level with the settings, so a second one finds no
    // difference to send.
    EXPECT_TRUE(applied(settings).empty());

    // Hints, material colours and shininess reach no GL call.
    RenderSettings decorated;
    decorated.blendOrderHint = eng::BlendOrderHint::GlassLike;
    decorated.sortHint = 7;
    decorated.ambient = eng::ColorRGBA(1, 0, 0, 1);
    decorated.diffuse = eng::ColorRGBA(0, 1, 0, 1);
    decorated.specular = eng::ColorRGBA(0, 0, 1, 1);
    decorated.emissive = eng::ColorRGBA(1, 1, 0, 1);
    decorated.shininess = 12;
    EXPECT_TRUE(applied(decorated).empty());

    // Depth test and blend factors are missing from the expected calls because the first apply
    // already sent them and they keep their defaults here. The comparison is ordered, so the
    // sequence of the calls is checked as well. Only the alpha equation is changed, yet the GL
    // call takes both, so the colour equation goes along as GL_FUNC_ADD.
    RenderSettings all;
    all.wireframe = true;
    all.frontFace = eng::PolygonWinding::ClockWise;
    all.depthFunction = eng::ComparisonFunction::GreaterThan;
    all.depthWrite = false;
    all.colorMask[3] = false;
    all.blend = true;
    all.blendColor = eng::ColorRGBA(0.5f, 0, 0, 1);
    all.equationAlpha = eng::BlendEquation::Subtract;
    EXPECT_EQ((Calls{glCall("polygonMode", GL_FRONT_AND_BACK, GL_LINE), glCall("frontFace", GL_CW),
                     glCall("depthFunc", GL_GREATER), glCall("depthMask", 0), glCall("colorMask", 1, 1, 1, 0),
                     glCall("enable", GL_BLEND), glCall("blendColor", 0.5f, 0.0f, 0.0f, 1.0f),
                     glCall("blendEquationSeparate", GL_FUNC_ADD, GL_FUNC_SUBTRACT)}),
              applied(all));
}

// The record of a new context already holds Back, so the one enable in the first apply is the
// depth test.
TEST_F(RenderSettingsTest, CullingOnANewContext) {
    RenderSettings back;
    applied(back);
    EXPECT_TRUE(gl.callsOf("cullFace").empty() && gl.callsOf("enable").size() == 1) << "Back is recorded already";
    RenderSettings none;
    none.cullFace = eng::CullFace::None;
    // Switching culling off needs no face: None is sent as a disable alone.
    EXPECT_EQ((Calls{glCall("disable", GL_CULL_FACE)}), applied(none));
    // None has replaced Back in the record, so going back sends the face again, although GL was
    // last given GL_BACK.
    EXPECT_EQ((Calls{glCall("enable", GL_CULL_FACE), glCall("cullFace", GL_BACK)}), applied(back));
    RenderSettings front;
    front.cullFace = eng::CullFace::Front;
    // A change from one face to another repeats the enable, even though culling is already on.
    EXPECT_EQ((Calls{glCall("enable", GL_CULL_FACE), glCall("cullFace", GL_FRONT)}), applied(front));
}

TEST_F(RenderSettingsTest, SeparateBlendFactors) {
    RenderSettings settings;
    applied(settings);
    settings.destinationAlpha = eng::BlendDestinationFactor::One;
    // The four arguments are the colour source and destination, then the alpha source and
    // destination. As soon as the alpha pair differs from the colour pair, the separate call is
    // needed, and it repeats the unchanged factors.
    EXPECT_EQ((Calls{glCall("blendFuncSeparate", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE)}),
              applied(settings));
    // With the alpha pair equal to the colour pair again, the short blendFunc sets both.
    settings.destinationAlpha = eng::BlendDestinationFactor::OneMinusSourceAlpha;
    EXPECT_EQ((Calls{glCall("blendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}), applied(settings));
}

TEST_F(RenderSettingsTest, StencilWaitsForTheStencilTest) {
    RenderSettings settings;
    applied(settings);
    // With the stencil test off, these differences are neither sent nor lost. They stay between
    // settings and record until an apply with the test on sends them, as the second half of this
    // test shows.
    settings.frontStencilFunction = eng::StencilFunction::EqualTo;
    settings.backStencilFunction = eng::StencilFunction::EqualTo;
    settings.frontStencilReference = settings.backStencilReference = 3;
    settings.frontStencilWriteMask = 0xff;
    settings.backStencilPass = eng::StencilOperation::Replace;
    EXPECT_TRUE(applied(settings).empty()) << "stencil testing is off";

    settings.stencilTest = true;
    // Front and back share function and reference, so one stencilFunc serves both faces. The write
    // masks differ (0xff in front, the default of all ones at the back), so each face gets its own
    // call. Only the back operation was changed, and the front one is not sent.
    EXPECT_EQ((Calls{glCall("enable", GL_STENCIL_TEST), glCall("stencilFunc", GL_EQUAL, 3, 0xffffffffu),
                     glCall("stencilMaskSeparate", GL_FRONT, 0xffu),
                     glCall("stencilMaskSeparate", GL_BACK, 0xffffffffu),
                     glCall("stencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_REPLACE)}),
              applied(settings));
    EXPECT_TRUE(applied(settings).empty());
}

TEST(RenderSettingsNames, ParseAndConvert) {
    EXPECT_EQ(eng::CullFace::FrontAndBack, eng::parseCullFace("FrontAndBack"));
    EXPECT_EQ(eng::BlendOrderHint::ArrowLike, eng::parseBlendOrderHint("ArrowLike"));
    EXPECT_EQ(eng::StencilOperation::IncrementWrap, eng::parseStencilOperation("IncrementWrap"));
    EXPECT_EQ(eng::PolygonWinding::ClockWise, eng::parsePolygonWinding("ClockWise"));
    // Names match by exact spelling and case, so "frontandback" is refused although "FrontAndBack"
    // parses. The message ends with the rejected text, so the empty string leaves it ending in the
    // blank after "value".
    for (const char* bad : {"A", "frontandback", ""}) {
        try {
            eng::parseCullFace(bad);
            ADD_FAILURE() << bad;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + bad, e.message());
        }
    }
    EXPECT_EQ(static_cast<unsigned>(GL_ONE_MINUS_CONSTANT_ALPHA),
              eng::glBlendDestinationValue(eng::BlendDestinationFactor::OneMinusConstantAlpha));
    EXPECT_EQ(static_cast<unsigned>(GL_SRC_ALPHA_SATURATE),
              eng::glBlendSourceValue(eng::BlendSourceFactor::SourceAlphaSaturate));
    try {
        // None has no GL face to convert to; culling is switched off by a disable instead. The
        // message of the conversions carries a colon and the numeric value, here 0, unlike that of
        // the parsers.
        eng::glCullFaceValue(eng::CullFace::None);
        ADD_FAILURE();
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("unknown enumeration value: 0", e.message());
    }
    // The cast makes a value that names no stencil operation; it has to throw and not reach GL as
    // some arbitrary number.
    EXPECT_THROW(eng::glStencilOperationValue(static_cast<eng::StencilOperation>(8)), eng::IllegalArgumentException);
}

TEST_F(RenderSettingsTest, ANewContextSendsItsFirstProgramUnitAndBinding) {
    eng::ShaderProgram program{Handle<eng::ShaderInstance>(), Handle<eng::ShaderInstance>()};
    // The id is set by hand, so the program can be applied without shaders behind it. The second
    // apply finds 7 in the context's record and sends nothing.
    program.programId = 7;
    gl.clearCalls();
    program.apply(*context, false);
    program.apply(*context, false);
    EXPECT_EQ((Calls{glCall("useProgram", 7)}), gl.calls());

    // A key over a GL texture made elsewhere, sampled as it was set up: only bound.
    Handle<eng::TextureKey> key(new eng::TextureKey(4, 0, eng::MinificationFilter::NearestNeighborLinearMipMap,
                                                    eng::MagnificationFilter::Bilinear, eng::WrapMode::Repeat,
                                                    eng::WrapMode::Repeat));
    eng::TextureSettings textures;
    // The index in units picks the GL unit: 1 becomes GL_TEXTURE1. The activeTexture call has to
    // come before bindTexture, which acts on whichever unit is active.
    textures.units[1].setTexture(key);
    gl.clearCalls();
    textures.apply(*context);
    textures.apply(*context);
    EXPECT_EQ((Calls{glCall("activeTexture", GL_TEXTURE1), glCall("bindTexture", GL_TEXTURE_2D, 4)}), gl.calls());

    // An emptied unit is unbound once; a unit that was never bound makes no call.
    textures.units[1].setTexture(Handle<eng::TextureKey>());
    // Unbinding means binding name 0. No activeTexture comes with it, because unit 1 is still the
    // active one in the record.
    gl.clearCalls();
    textures.apply(*context);
    textures.apply(*context);
    EXPECT_EQ((Calls{glCall("bindTexture", GL_TEXTURE_2D, 0)}), gl.calls());

    // A new context knows nothing: the same program and texture reach GL again.
    context = new eng::RenderContext(Handle<eng::ContextCapabilities>());
    // The unit was emptied above, so the key has to be set again before the new context can be
    // seen to bind it.
    textures.units[1].setTexture(key);
    gl.clearCalls();
    program.apply(*context, false);
    textures.apply(*context);
    EXPECT_EQ((Calls{glCall("useProgram", 7), glCall("activeTexture", GL_TEXTURE1), glCall("bindTexture", GL_TEXTURE_2D, 4)}),
              gl.calls());
    key->textureId = 0; // nothing for the deferred deletion
}

} // namespace
