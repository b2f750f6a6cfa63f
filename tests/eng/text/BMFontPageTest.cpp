/*
 * Checks how a bitmap font's page image becomes a texture: which page is read, what state the
 * texture key has before any bind, and how a glyph's pixel rectangle turns into texture
 * coordinates. Each test first writes PNG and .fnt bytes into the fixture's in-memory folder, then
 * builds the font directly or lets a provider find it by name. The files must be in the map before
 * that step, since sources read it on demand.
 */
#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/MeshData>
#include <eng/RenderedText>
#include <eng/TextureManager>

#include "TextFixtures.h"
#include "support/PngSupport.h"

#include <gtest/gtest.h>

namespace bmfontpagetest {

using eng::Handle;
using textfixtures::fntXml;

std::string png(const std::vector<std::string>& rows) {
    const std::vector<unsigned char> bytes = testsupport::rgbaPng(rows);
    return std::string(bytes.begin(), bytes.end());
}

class BMFontPageTest : public ::testing::Test {
protected:
    // The texture cache is process-wide, so it is emptied after each test. This body runs before
    // the folder member is destroyed.
    ~BMFontPageTest() override { eng::TextureManager::clear(); }
    textfixtures::ScopedFontFolder folder;
};

TEST_F(BMFontPageTest, OnlyTheFirstPageLoadsAsAPendingTexture) {
    (*folder.files)["f_0.png"] = png({"....", "....", "...."});
    (*folder.files)["f_2.png"] = png({".."});
    (*folder.files)["f.fnt"] = fntXml({{65, 0, 0, 2, 2, 0, 0, 2}}, {"f_0.png", "f_1.png", "f_2.png"});
    // Taken as a baseline, so the check below measures only what this font adds.
    const unsigned before = eng::TextureManager::cacheSize();
    Handle<eng::BMFont> font(new eng::BMFont(folder.source("f.fnt")));
    ASSERT_TRUE(font->getTexture());
    // Both f_0.png and f_2.png exist, yet the count grows by one: later pages are not loaded.
    EXPECT_EQ(before + 1, eng::TextureManager::cacheSize());
    EXPECT_EQ(4, font->getTexture()->width);
    EXPECT_EQ(3, font->getTexture()->height);
    // No GL yet: the key waits for its first bind.
    EXPECT_TRUE(font->getTexture()->pending);
    EXPECT_EQ(0u, font->getTexture()->textureId);
    EXPECT_FALSE(font->getTexture()->flip);
}

TEST_F(BMFontPageTest, AMissingPageLeavesTheFontWithoutTexture) {
    (*folder.files)["g.fnt"] = fntXml({{65, 0, 0, 2, 2, 0, 0, 2}}, {"absent.png"});
    Handle<eng::BMFont> font(new eng::BMFont(folder.source("g.fnt")));
    EXPECT_FALSE(font->getTexture());
    // The glyph metrics come from the .fnt text, so they survive the missing image.
    EXPECT_EQ(2, font->getChar(65)->width);
}

TEST_F(BMFontPageTest, GlyphTextureCoordinatesComeFromThePage) {
    // A 64 x 32 page; 'A' at (16, 8), 8 x 4.
    std::vector<std::string> rows(32, std::string(64, '.'));
    (*folder.files)["h_0.png"] = png(rows);
    (*folder.files)["h.fnt"] = fntXml({{65, 16, 8, 8, 4, 0, 0, 9}}, {"h_0.png"});
    Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
    provider->addFont(eng::FontStyle("arial", 32, false, false), "h");
    eng::TextFactory factory(provider);
    Handle<eng::RenderedText> text;
    factory.renderText("A", false, eng::FontStyle("arial", 32, false, false), text, 0, true);
    ASSERT_EQ(1u, text->getTextMeshes().size());
    const eng::MeshData& data = *text->getTextMeshes()[0]->getMeshData();
    const eng::Buffer<float>& b = *data.interleavedBuffer->buffer;
    const int stride = data.interleavedBuffer->getValuesPerTuple();
    const int uv = data.attributeOffset[eng::MeshData::TEXCOORD0];
    // y-down: the first vertex is (L, B): u left, v bottom.
    EXPECT_FLOAT_EQ(0.25f, b[uv]);
    // v is the glyph's bottom edge over the page height: (8 + 4) / 32 = 0.375. u above is 16 / 64
    // = 0.25.
    EXPECT_FLOAT_EQ(0.375f, b[uv + 1]);
    // The stride counts floats per vertex, so this is the sixth vertex: u = (16 + 8) / 64, v = 8 /
    // 32.
    EXPECT_FLOAT_EQ(0.375f, b[5 * stride + uv]); // (R, T)
    EXPECT_FLOAT_EQ(0.25f, b[5 * stride + uv + 1]);
    EXPECT_TRUE(text->getTextMeshes()[0]->getMaterial());
}

} // namespace bmfontpagetest
