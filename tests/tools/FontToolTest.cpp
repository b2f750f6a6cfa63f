// The bitmap font tool: a TrueType font rendered into a ".fnt" description and its page, read
// back by the engine's font reader, provider and layout.
#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/ImageUtils>
#include <eng/MeshData>
#include <eng/RenderedText>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/TextureManager>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace fonttooltest {

using eng::Handle;

// The arguments go to the shell unquoted, so paths must hold no spaces. The tool's messages are
// dropped and only its exit code is kept; -1 stands for a run that did not exit normally.
int runTool(const std::string& arguments) {
    const int status = std::system((std::string(FONTTOOL_PATH) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FontToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The arguments are the font, the size in pixels, the output folder and the base name of
        // the files, here sans.fnt and sans_0.png; effects may follow. A failure here is fatal, so
        // the test's body does not run without a font.
        ASSERT_EQ(0, runTool(std::string(SAMPLE_FONT_TTF) + " 20 " + folder.path() + " sans"));
        locator = new eng::DirectoryResourceLocator(folder.path());
        // The registration is static and outlives the fixture, so TearDown has to remove this same
        // locator before the folder it points to goes away.
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, locator);
    }
    void TearDown() override {
        eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, locator);
        // The texture manager is shared by the whole process as well; clearing it keeps one test's
        // pages from reaching the next.
        eng::TextureManager::clear();
    }

    testsupport::TempDir folder;
    Handle<eng::ResourceLocator> locator;
};

TEST_F(FontToolTest, RendersAFontTheEngineReads) {
    Handle<eng::BMFont> font(new eng::BMFont(locator->locateResource("sans.fnt")));
    EXPECT_EQ("DejaVu Sans-20-medium-regular", font->getStyleName());
    std::vector<int32_t> ids;
    font->getCharIds(ids);
    ASSERT_EQ(95u, ids.size()); // printable ASCII
    // The two ends and the count belong together: from 32 (space) to 126 (tilde) there are 126 -
    // 32 + 1 = 95 codes.
    EXPECT_EQ(' ', ids.front());
    EXPECT_EQ('~', ids.back());
    const eng::BMFontCommon& common = *font->getCommon();
    EXPECT_GT(common.lineHeight, 20);
    EXPECT_GT(common.base, 10);
    EXPECT_EQ(256, common.scaleW);
    EXPECT_FALSE(font->getKernings().empty());
    const eng::BMFontChar& a = *font->getChar('A');
    EXPECT_GT(a.width, 5);
    EXPECT_GT(a.xadvance, 5);
    // A space has no ink, so its rectangle on the page is empty.
    EXPECT_EQ(0, font->getChar(' ')->width);

    // The page: white glyphs whose coverage is the alpha, A's rectangle inked.
    ASSERT_TRUE(font->getTexture());
    EXPECT_EQ(256, font->getTexture()->width);
    EXPECT_EQ(common.scaleH, font->getTexture()->height);
    // The page is read from the file itself, apart from the font's texture, so that its pixels can
    // be checked one by one.
    Handle<eng::ResourceSource> pageFile(new eng::FileResourceSource(folder.file("sans_0.png")));
    Handle<eng::RawImage> page = eng::ImageUtils::readPNG(pageFile->openStream(), false);
    ASSERT_TRUE(page);
    const unsigned char* pixels = page->getData(0);
    int inked = 0;
    for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) {
            // Four bytes a pixel, rows without padding. Red must be 255 even where the alpha is 0,
            // because the shape lies in the alpha alone.
            const unsigned char* p = pixels + 4 * (y * page->getWidth() + x);
            EXPECT_EQ(255, p[0]);
            if (p[3] > 128) ++inked;
        }
    // At least a fifth of the rectangle has to be inked: for one of 12 by 15 pixels, more than 36.
    EXPECT_GT(inked, a.width * a.height / 5);
}

TEST_F(FontToolTest, TheSampleFontLaysOutText) {
    Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
    // The style is tied to the base name "sans", which the provider finds through the locator
    // registered in SetUp.
    provider->addFont(eng::FontStyle("sans", 20, false, false), "sans");
    eng::TextFactory factory(provider);
    int32_t oneLine = 0, height = 0, twoLines = 0, twoHeight = 0;
    factory.measureText("Hello, world", false, eng::FontStyle("sans", 20, false, false), oneLine, height);
    // Only the 20-pixel render is registered, so the size of 40 has to be scaled up from it. The
    // first line is one `height` and the second about two, which makes about three in all.
    factory.measureText("Hello,\n[size=40]world", true, eng::FontStyle("sans", 20, false, false), twoLines, twoHeight);
    // Twelve characters between 80 and 160 pixels allow an average of roughly 7 to 13 pixels each,
    // so the bounds catch a wrong scale, not a small change of metrics.
    EXPECT_GT(oneLine, 80);
    EXPECT_LT(oneLine, 160);
    EXPECT_GT(twoHeight, 2 * height); // the second line at twice the size
    // "AV" kerns closer than "AA".
    int32_t kerned = 0, plain = 0;
    factory.measureText("AV", false, eng::FontStyle("sans", 20, false, false), kerned, height);
    factory.measureText("AA", false, eng::FontStyle("sans", 20, false, false), plain, height);
    EXPECT_LT(kerned, plain);
}

// The sample font's own metrics: a label's text measures as far as its glyphs' quads reach, so
// that a label sized to it clips none of their columns (the last glyph of "Main Menu", "Gamma
// Correction" and the rest starts a pixel right of its pen). Plain and with a drop shadow, at the
// render's 16 pixels and at the menus' 12, drawn from the 16-pixel render.
TEST_F(FontToolTest, TextMeasuresToTheRightEdgeOfItsLastGlyph) {
    // Both renders go into the fixture's folder, where the locator already registered can find
    // them.
    ASSERT_EQ(0, runTool(std::string(SAMPLE_FONT_TTF) + " 16 " + folder.path() + " plain16"));
    ASSERT_EQ(0, runTool(std::string(SAMPLE_FONT_TTF) + " 16 " + folder.path() + " shadow16 shadow"));
    Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
    provider->addFont(eng::FontStyle("plain", 16, false, false), "plain16");
    provider->addFont(eng::FontStyle("shadow", 16, false, false), "shadow16");
    eng::TextFactory factory(provider);
    for (const char* family : {"plain", "shadow"})
        for (int size : {16, 12})
            for (const char* text : {"Main Menu", "Gamma Correction", "DEATHS", "Next Level", "field."}) {
                SCOPED_TRACE(std::string(family) + "/" + std::to_string(size) + " " + text);
                // No 12-pixel render exists, so that size draws the 16-pixel one at 12 / 16 = 0.75
                // of its size.
                const eng::FontStyle style(family, size, false, false);
                int32_t width = 0, height = 0;
                factory.measureText(text, false, style, width, height);
                Handle<eng::RenderedText> drawn;
                factory.renderText(text, false, style, drawn, 0, true);
                float right = 0.0f;
                // A text may be split over several meshes, so the maximum is taken over all of
                // them.
                for (const Handle<eng::TextMesh>& mesh : drawn->getTextMeshes()) {
                    const eng::MeshData& data = *mesh->getMeshData();
                    const eng::Buffer<float>& b = *data.interleavedBuffer->buffer;
                    const int stride = data.interleavedBuffer->getValuesPerTuple();
                    const int x = data.attributeOffset[eng::MeshData::POSITION];
                    // The values of one vertex lie together, so x is found by stepping a whole
                    // stride: with a stride of 5 and an offset of 0, vertex 2 has its x at index
                    // 10.
                    for (size_t v = 0; v < b.limit() / stride; ++v) right = std::max(right, b[v * stride + x]);
                }
                // The comparison is exact on purpose: the measured width is an integer, so the
                // rightmost edge must fall on a whole pixel, at the scaled size too.
                EXPECT_EQ(right, static_cast<float>(width));
            }
}

TEST_F(FontToolTest, AShadowAndAStrokeGrowEveryGlyphInBlack) {
    ASSERT_EQ(0, runTool(std::string(SAMPLE_FONT_TTF) + " 20 " + folder.path() + " outlined shadow stroke"));
    Handle<eng::BMFont> plain(new eng::BMFont(locator->locateResource("sans.fnt")));
    Handle<eng::BMFont> outlined(new eng::BMFont(locator->locateResource("outlined.fnt")));
    const eng::BMFontChar& a = *plain->getChar('A');
    const eng::BMFontChar& b = *outlined->getChar('A');
    EXPECT_EQ(a.width + 4, b.width) << "two pixels on every side";
    // The wider rectangle starts two pixels further left, which keeps the letter itself where it
    // was: a width of 14 at offset 0 becomes 18 at -2.
    EXPECT_EQ(a.xoffset - 2, b.xoffset);
    EXPECT_EQ(a.xadvance, b.xadvance) << "the text keeps its layout";
    Handle<eng::ResourceSource> pageFile(new eng::FileResourceSource(folder.file("outlined_0.png")));
    Handle<eng::RawImage> page = eng::ImageUtils::readPNG(pageFile->openStream(), false);
    ASSERT_TRUE(page);
    int white = 0, black = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) {
            const unsigned char* p = page->getData(0) + 4 * (y * page->getWidth() + x);
            // Faint pixels, such as soft edges, are left out. Of the rest, greys from 50 to 200
            // count as neither white nor black.
            if (p[3] < 200) continue;
            if (p[0] > 200) ++white;
            if (p[0] < 50) ++black;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, white / 2) << "the outline and the shadow";
    // An unknown effect word is a fault of the command line, so it exits with 2.
    EXPECT_EQ(2, runTool(std::string(SAMPLE_FONT_TTF) + " 20 " + folder.path() + " x glow"));
}

TEST(FontTool, RefusesBadArguments) {
    // Arguments that make no sense, none at all or a size of 0, give 2; files that cannot be read
    // or written give 1.
    EXPECT_EQ(2, runTool(""));
    EXPECT_EQ(2, runTool(std::string(SAMPLE_FONT_TTF) + " 0 /tmp x"));
    testsupport::TempDir folder;
    EXPECT_EQ(1, runTool(folder.file("missing.ttf") + " 12 " + folder.path() + " x"));
    // The output folder must already exist, as the tool is expected to fail and not create it.
    EXPECT_EQ(1, runTool(std::string(SAMPLE_FONT_TTF) + " 12 " + folder.file("no/such/folder") + " x"));
}

} // namespace fonttooltest
