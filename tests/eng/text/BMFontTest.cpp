/*
 * Tests the reading of .fnt descriptions and the provider that chooses, loads and hands out fonts
 * by style. The first fixture writes XML into the in-memory folder and parses it straight away,
 * which covers attribute rules, character fallbacks and broken input. The provider fixture builds
 * on it: styles are installed with a file name, and the file is looked up only when a font is
 * asked for. That delay is why a test can install a font first and supply its file later.
 */
#include <eng/BMFont>
#include <eng/Exception>
#include <eng/FontProvider>
#include <eng/Logger>

#include "TextFixtures.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

namespace bmfonttest {

using eng::BMFont;
using eng::Handle;
using textfixtures::CharSpec;
using textfixtures::fntXml;

// Two pages (the second absent), id 65 twice, id 321 (whose low byte is 65
// again), '?' and one kerning pair.
std::string standardFont() {
    // Each row is id, x, y, width, height, x offset, y offset, advance. The two rows for 65 differ
    // in x (0 and 20), so a test can tell which one was kept.
    return fntXml({{65, 0, 0, 10, 12, 1, 2, 11}, {66, 10, 0, 8, 12, 0, 2, 9}, {65, 20, 0, 12, 12, 0, 2, 13},
                   {63, 40, 0, 6, 12, 0, 2, 7}, {321, 50, 0, 4, 4, 0, 0, 30}},
                  {"font_0.png", "font_1.png"}, {{65, 66, -2}});
}

class BMFontTest : public ::testing::Test {
protected:
    Handle<BMFont> load(const std::string& xml) {
        (*folder.files)["f.fnt"] = xml;
        // The constructor parses at once, so errors in the description surface from this call.
        return Handle<BMFont>(new BMFont(folder.source("f.fnt")));
    }
    textfixtures::ScopedFontFolder folder;
};

TEST_F(BMFontTest, ReadsTheDescription) {
    Handle<BMFont> font = load(standardFont());
    // A later char of the same id replaces the earlier one.
    EXPECT_EQ(20, font->getChar(65)->x);
    EXPECT_EQ(13, font->getChar(65)->xadvance);
    EXPECT_EQ(-2, font->getKerning(65, 66));
    EXPECT_EQ(0, font->getKerning(66, 65));
    // The stray 7 shows that getCharIds replaces the vector's contents instead of appending. The
    // ids come back in ascending order, not file order.
    std::vector<int32_t> ids{7};
    font->getCharIds(ids);
    EXPECT_EQ((std::vector<int32_t>{63, 65, 66, 321}), ids);
    // The widest advance belongs to id 321, although its glyph is only 4 pixels wide.
    EXPECT_EQ(30, font->getMaxAdvance());
    // The name joins face, size, weight and slant with hyphens. The size keeps its sign, so -32
    // gives the double hyphen.
    EXPECT_EQ("Arial--32-bold-regular", font->getStyleName());
    EXPECT_EQ(20, font->getCommon()->lineHeight);
    EXPECT_EQ(64, font->getCommon()->scaleW);
    ASSERT_EQ(2u, font->getPages().size());
    EXPECT_EQ("font_1.png", font->getPages()[1]->file);
    // No padding or spacing attribute: the single value 0.
    EXPECT_EQ(std::vector<int32_t>{0}, font->getInfo()->padding);
}

TEST_F(BMFontTest, CharacterFallbacks) {
    Handle<BMFont> withQuestion = load(standardFont());
    // Id 1000 is absent, so '?' (63) stands in for it.
    EXPECT_EQ(63, withQuestion->getChar(1000)->id);
    Handle<BMFont> without = load(fntXml({{70, 0, 0, 1, 1, 0, 0, 1}, {68, 0, 0, 1, 1, 0, 0, 1}}, {}));
    // Without a '?' the lowest id is used: 68, although 70 is listed first.
    EXPECT_EQ(68, without->getChar(65)->id);
    Handle<BMFont> empty = load(fntXml({}, {}));
    // With no characters there is nothing to fall back on, and the result is a null handle.
    EXPECT_FALSE(empty->getChar(65));
    EXPECT_EQ(0, empty->getMaxAdvance());
}

TEST_F(BMFontTest, AttributeRules) {
    Handle<BMFont> font = load(fntXml(
        {}, {},
        {}, "face=\"Sans\" size=\" +12px\" bold=\"no\" italic=\"YES\" padding=\"2,,3\" spacing=\"x,4\" "
            "outline=\"99999999999\" stretchH=\"abc\""));
    const eng::BMFontInfo& info = *font->getInfo();
    // The leading blank, the plus sign and the trailing unit do not disturb the number.
    EXPECT_EQ(12, info.size);
    EXPECT_FALSE(info.bold);
    EXPECT_TRUE(info.italic);
    // An empty list item is dropped, so "2,,3" yields two values. An item that is no number still
    // counts, as 0, in the spacing below.
    EXPECT_EQ((std::vector<int32_t>{2, 3}), info.padding);
    EXPECT_EQ((std::vector<int32_t>{0, 4}), info.spacing);
    EXPECT_EQ(2147483647, info.outline); // saturates rather than overflowing
    EXPECT_EQ(0, info.stretchH);
    EXPECT_EQ("Sans-12-medium-italic", font->getStyleName());

    // An empty boolean leaves the field as it is (the library's own query
    // would assert on it).
    Handle<BMFont> empty = load(fntXml({}, {}, {}, "face=\"E\" bold=\"\" italic=\"Yes, really\" aa=\"0x\""));
    EXPECT_FALSE(empty->getInfo()->bold);
    // "Yes, really" counts as true, while "0x" below counts as false.
    EXPECT_TRUE(empty->getInfo()->italic);
    EXPECT_FALSE(empty->getInfo()->aa);
}

TEST_F(BMFontTest, WithoutInfoItIsNoFont) {
    // A null attribute string makes fntXml leave the info element out, and the constructor then
    // throws.
    EXPECT_THROW(load(fntXml({}, {}, {}, nullptr)), eng::NullHandleException);
    // Element names are case-sensitive.
    std::string capital = fntXml({}, {}, {}, nullptr);
    // Replacing zero characters inserts the text in front of the common element.
    capital.replace(capital.find("<common"), 0, "<Info face=\"A\" size=\"1\"/>");
    EXPECT_THROW(load(capital), eng::NullHandleException);
    // No element at all.
    EXPECT_THROW(load("just text"), eng::NullHandleException);
}

TEST_F(BMFontTest, MalformedXmlKeepsWhatWasRead) {
    testsupport::CaptureAppender capture;
    std::string xml = standardFont();
    // Cutting before id 66 leaves the first entry for 65 complete and drops the second. That is
    // why x is 0 below and not 20.
    xml.resize(xml.find("<char id=\"66\""));
    Handle<BMFont> font = load(xml);
    EXPECT_EQ(1u, capture.count("Error parsing font XML"));
    EXPECT_EQ(0, font->getChar(65)->x);
    EXPECT_EQ("Arial--32-bold-regular", font->getStyleName());
}

// Inherits the folder, so installed names resolve to the files a test puts there.
class BMFontProviderTest : public BMFontTest {
protected:
    void install(const std::string& name, int size, const std::string& file) {
        provider->addFont(eng::FontStyle(name, size, false, false), file);
    }
    eng::FontStyle closest(const eng::FontStyle& request, float& scale) {
        // The output starts with an empty name and size -1, so a style that was never filled in
        // cannot pass for an installed one.
        eng::FontStyle out("", -1, false, false);
        EXPECT_TRUE(provider->findClosestStyle(request, out, scale));
        return out;
    }
    Handle<eng::BMFontProvider> provider{new eng::BMFontProvider()};
};

TEST_F(BMFontProviderTest, PicksTheBestInstalledStyle) {
    float scale = 0.0f;
    eng::FontStyle none;
    // With nothing installed, both queries fail.
    EXPECT_FALSE(provider->findClosestStyle(eng::FontStyle(), none, scale));
    EXPECT_FALSE(provider->getUIFont(eng::FontStyle(), scale));

    install("arial", 16, "a16");
    install("arial", 24, "a24");
    // 16 scores 200+50+50-4-10 = 286, 24 scores 296.
    EXPECT_EQ(24, closest(eng::FontStyle("arial", 20, false, false), scale).size);
    // The scale is the requested size over the installed size.
    EXPECT_FLOAT_EQ(20.0f / 24.0f, scale);
    // A size of 0 gives the scale 1.
    closest(eng::FontStyle("arial", 0, false, false), scale);
    EXPECT_EQ(1.0f, scale);
    // A name that is not installed picks by flags and size; the first of equal scores wins.
    install("times", 16, "t16");
    EXPECT_EQ("arial", closest(eng::FontStyle("courier", 16, false, false), scale).name);
    // Only an exact name earns the bonus: "Arial" is no match for "arial" here.
    install("Arial", 40, "A40");
    // The exact name outweighs the size gap of 24 (40 against 16).
    EXPECT_EQ("Arial", closest(eng::FontStyle("Arial", 16, false, false), scale).name);
    // "ARIAL" matches no installed name exactly, so flags and size decide and the 16 wins.
    EXPECT_EQ("arial", closest(eng::FontStyle("ARIAL", 16, false, true), scale).name);
}

TEST_F(BMFontProviderTest, LoadsUIFontsOnFirstUse) {
    (*folder.files)["std.fnt"] = standardFont();
    install("arial", 32, "std");
    float scale = 0.0f;
    Handle<eng::UIFont> font = provider->getUIFont(eng::FontStyle("arial", 32, false, false), scale);
    ASSERT_TRUE(font);
    // A request for 16 gets the very same object as the one for 32. Only the scale differs: 16 /
    // 32 = 0.5.
    EXPECT_EQ(font.get(), provider->getUIFont(eng::FontStyle("arial", 16, false, false), scale).get());
    EXPECT_EQ(0.5f, scale);
    EXPECT_EQ(20, font->lineHeight);
    EXPECT_EQ(32, font->size); // the absolute info size
    // Id 321 shares its low byte with 65; the lower id keeps the key.
    ASSERT_TRUE(font->findGlyph(65));
    EXPECT_EQ(20, font->findGlyph(65)->x);
    // The five entries leave three glyphs: 65 appears twice, and 321 collides with it, so 63, 65
    // and 66 remain.
    EXPECT_EQ(3u, font->glyphs.size());
    EXPECT_FALSE(font->findGlyph('Z'));
    EXPECT_EQ(-2, font->getKerning('A', 'B'));
    EXPECT_EQ(0, font->getKerning('B', 'A'));
    // The exact lookup ignores the letter case of the name only.
    EXPECT_TRUE(provider->getFont(eng::FontStyle("ARIAL", 32, false, false)));
    // Unlike getUIFont, this lookup does not settle for a near size.
    EXPECT_FALSE(provider->getFont(eng::FontStyle("arial", 31, false, false)));
}

TEST_F(BMFontProviderTest, MissingFontsAreLoggedAndRetried) {
    testsupport::CaptureAppender capture;
    install("arial", 16, "later");
    float scale = 0.0f;
    EXPECT_FALSE(provider->getUIFont(eng::FontStyle(), scale));
    EXPECT_TRUE(capture.contains("Font not found: later"));
    (*folder.files)["later.fnt"] = standardFont();
    // The failed attempt is not remembered: the same installed style loads once its file exists.
    EXPECT_TRUE(provider->getUIFont(eng::FontStyle(), scale));
}

// A source whose reading fails as a file's does.
class UnreadableLocator : public eng::ResourceLocator {
public:
    class Source : public textfixtures::MemorySource {
    public:
        Source() : MemorySource(std::make_shared<textfixtures::Files>(), "bad.fnt") {}
        // Overriding the read itself makes the failure come from reading, not from a missing name.
        eng::ByteBufferHandle readAll(bool) const override { throw eng::IOException(__FILE__, __LINE__, "cannot open"); }
    };
    // Finds a source for whatever name is asked, so the lookup succeeds and the load gets as far
    // as readAll.
    Handle<eng::ResourceSource> locateResource(const std::string&) override { return new Source(); }
};

TEST_F(BMFontProviderTest, UnreadableFontsAreLogged) {
    testsupport::CaptureAppender capture;
    Handle<eng::ResourceLocator> locator(new UnreadableLocator());
    // Placed ahead of the fixture's folder, so this locator is asked first.
    eng::ResourceLocatorTool::prependLocator(1, locator);
    install("arial", 16, "bad");
    float scale = 0.0f;
    EXPECT_FALSE(provider->getUIFont(eng::FontStyle(), scale));
    EXPECT_TRUE(capture.contains("Unable to load font: bad"));
    // The locator list is shared with other tests. The checks above are EXPECTs, so a failed one
    // still reaches this removal.
    eng::ResourceLocatorTool::removeLocator(1, locator);
}

} // namespace bmfonttest
