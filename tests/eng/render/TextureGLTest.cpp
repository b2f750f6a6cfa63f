// Textures on a real context (Mesa under a virtual display): images read from
// files the test builds, through the texture cache, uploaded at their first
// bind and drawn with the built-in texture material, against the picture a
// CPU reference computes from the same texels.
#include <eng/BuiltInMaterials>
#include <eng/GL>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/ShaderManager>
#include <eng/Texture>
#include <eng/TextureManager>
#include <eng/TextureSettings>

#include "eng/render/DdsFixtures.h"
#include "eng/render/RenderFixtures.h"
#include "eng/render/TextureFixtures.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"
#include "support/PngSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace textureglcases {

using eng::Handle;
using texturetest::Bytes;

const int SIDE = 32;

struct Rgb {
    int r, g, b;
};

class TextureGLTest : public testsupport::GLContextTest {
protected:
    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        if (IsSkipped()) return;
        // The built-in vertex shader outlives the caches: compile it in this context.
        eng::defaultTextureVertexShader()->defaultInstance = nullptr;
        eng::defaultTextureVertexShader()->instances.clear();
        gammaWas = eng::gammaEnabled;
        eng::gammaEnabled = false;
        scope.reset(new rendertest::RenderScope(SIDE, SIDE));
        target.reset(new testsupport::OffscreenTarget(SIDE, SIDE));
        ASSERT_TRUE(target->complete());
        scope->camera->apply(renderer);
        eng::TextureManager::clear();
    }

    void TearDown() override {
        if (scope) {
            rendertest::restoreDefaultGLState();
            eng::TextureManager::clear();
            eng::RendererUtil::flushExpired();
            target.reset();
            scope.reset();
            eng::gammaEnabled = gammaWas;
        }
        testsupport::GLContextTest::TearDown();
    }

    // Clears to black and draws the key over the whole target with the
    // built-in texture material, sampling the nearest texel.
    void drawFullScreen(const Handle<eng::TextureKey>& key) {
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
        material->setTechnique("default");
        material->setTexture(0, key);
        eng::TextureUnitSettings& unit = material->currentTechnique->textureSettings->units[0];
        unit.minificationFilter = eng::MinificationFilter::NearestNeighborNoMipMaps;
        unit.magnificationFilter = eng::MagnificationFilter::NearestNeighbor;

        // The camera looks along +z with +x to the screen's left; at depth 1.5
        // its view spans ±0.75. Texture coordinate (0, 0) is the bottom left.
        Handle<eng::Mesh> mesh(new eng::Mesh);
        const float e = 0.75f;
        mesh->getMeshData()->setVertexBuffer(testsupport::floats(
            {e, -e, 1.5f, -e, -e, 1.5f, -e, e, 1.5f, e, -e, 1.5f, -e, e, 1.5f, e, e, 1.5f}));
        mesh->getMeshData()->setTextureBuffer(testsupport::floats({0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}));
        mesh->defaultColor = eng::ColorRGBA(1, 1, 1, 1);
        mesh->setMaterial(material, true);
        mesh->render(renderer);
    }

    // Every pixel against the reference (x and y from the bottom left).
    void expectPicture(const std::function<Rgb(int, int)>& reference, const std::string& what) {
        const std::vector<unsigned char> pixels = target->readPixels();
        int mismatches = 0;
        for (int y = 0; y < SIDE; ++y) {
            for (int x = 0; x < SIDE; ++x) {
                const unsigned char* p = &pixels[(static_cast<size_t>(y) * SIDE + x) * 4];
                const Rgb want = reference(x, y);
                if (std::abs(p[0] - want.r) > 2 || std::abs(p[1] - want.g) > 2 || std::abs(p[2] - want.b) > 2) {
                    if (++mismatches <= 3)
                        ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1])
                                      << " " << int(p[2]) << ", want " << want.r << " " << want.g << " " << want.b;
                }
            }
        }
        EXPECT_EQ(0, mismatches) << what;
    }

    bool gammaWas = false;
    std::unique_ptr<rendertest::RenderScope> scope;
    std::unique_ptr<testsupport::OffscreenTarget> target;
    eng::Renderer renderer;
};

TEST_F(TextureGLTest, ACheckerboardPngDrawsUprightThroughTheCache) {
    // Red and blue, the top-left texel green, so that any mirroring shows.
    const std::vector<std::string> rows = {"GBRB", "BRBR", "RBRB", "BRBR"};
    Handle<texturetest::BytesSource> source(new texturetest::BytesSource("checker.png", testsupport::rgbaPng(rows)));
    Handle<eng::TextureKey> key = eng::TextureManager::add("checker", source, true);
    ASSERT_TRUE(key);
    drawFullScreen(key);
    EXPECT_FALSE(key->pending);
    EXPECT_NE(0u, key->textureId);

    expectPicture(
        [&](int x, int y) {
            const char c = rows[3 - y / 8][x / 8];
            return c == 'R' ? Rgb{255, 0, 0} : c == 'G' ? Rgb{0, 255, 0} : Rgb{0, 0, 255};
        },
        "checkerboard");
}

// A DXT1 block of one colour, or of colour0 over its top two pixel rows and
// colour1 below them.
Bytes dxt1Block(uint16_t colour0, uint16_t colour1, bool split) {
    Bytes block = {static_cast<unsigned char>(colour0), static_cast<unsigned char>(colour0 >> 8),
                   static_cast<unsigned char>(colour1), static_cast<unsigned char>(colour1 >> 8)};
    for (int row = 0; row < 4; ++row) block.push_back(split && row >= 2 ? 0x55 : 0x00);
    return block;
}

TEST_F(TextureGLTest, ADxt1FileDrawsUprightFromItsFirstLevel) {
    if (!glewIsSupported("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no S3TC on this driver";
    const uint16_t RED = 0xf800, GREEN = 0x07e0, BLUE = 0x001f, WHITE = 0xffff;
    // 8×8 in 2×2 blocks, top row first as the file stores it; two levels.
    ddsfixture::DdsHeader header;
    header.width = 8;
    header.height = 8;
    header.mipMapCount = 2;
    Bytes file = ddsfixture::ddsFile(header);
    Bytes blocks;
    for (const Bytes& b : {dxt1Block(RED, BLUE, true), dxt1Block(GREEN, 0, false), dxt1Block(BLUE, 0, false),
                           dxt1Block(WHITE, 0, false)})
        blocks.insert(blocks.end(), b.begin(), b.end());
    std::memcpy(file.data() + 128, blocks.data(), blocks.size());

    Handle<texturetest::BytesSource> source(new texturetest::BytesSource("blocks.dds", file));
    Handle<eng::TextureKey> key = eng::TextureManager::add("blocks", source, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(eng::TextureFormat::NativeDXT1, key->format);
    drawFullScreen(key);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), eng::gl().getError());

    expectPicture(
        [&](int x, int y) {
            const int column = x / 4;          // texel, left to right
            const int rowFromTop = 7 - y / 4;  // texel, as the file stores them
            const int block = (rowFromTop / 4) * 2 + column / 4;
            switch (block) {
            case 0: return rowFromTop % 4 < 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
            case 1: return Rgb{0, 255, 0};
            case 2: return Rgb{0, 0, 255};
            default: return Rgb{255, 255, 255};
            }
        },
        "DXT1 blocks");
}

} // namespace textureglcases
