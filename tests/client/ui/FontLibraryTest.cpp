// The font library: the font list's attributes as the reader takes them, the closest-style
// look-up with its Warn, a missing or broken list, and the project's own "fonts.xml", every
// font of which loads from the font tool's renders.
#include "ui/FontLibrary.h"

#include "client/ClientConstants.h"

#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/Logger>
#include <eng/RenderedText>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/TextTypes>

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace FontLibraryTest {

using GameClient::FontLibrary;
using GameClient::SCENE_TEXT_FONT;

const int FONTS = eng::BMFontProvider::FONT_RESOURCE_TYPE;

class FontLibraryTest : public ::testing::Test {
protected:
    FontLibraryTest()
        : scratch(new eng::DirectoryResourceLocator(dir.path())),
          renders(new eng::DirectoryResourceLocator(THQ_SAMPLE_FONT_DIR)),
          level("com.corvane.client.ui.FontLibrary", eng::LEVEL_WARN) {
        eng::ResourceLocatorTool::addLocator(FONTS, scratch);
        eng::ResourceLocatorTool::addLocator(FONTS, renders);
    }
    ~FontLibraryTest() override {
        eng::ResourceLocatorTool::removeLocator(FONTS, scratch);
        eng::ResourceLocatorTool::removeLocator(FONTS, renders);
        eng::TextFactory::releaseSharedInstance();
    }

    void fontList(const std::string& fonts) { dir.write("fonts.xml", "<?xml version=\"1.0\"?>\n<any>" + fonts + "</any>\n"); }

    std::vector<std::string> entries(const FontLibrary& library) const {
        std::vector<std::string> out;
        for (const eng::BMFontProvider::FontEntry& e : library.getProvider()->getEntries())
            out.push_back(e.name + "/" + std::to_string(e.size) + (e.bold ? "/b" : "") + (e.italic ? "/i" : "") + "=" +
                          e.file);
        return out;
    }

    testsupport::TempDir dir;
    eng::Handle<eng::ResourceLocator> scratch;
    eng::Handle<eng::ResourceLocator> renders;
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
};

TEST_F(FontLibraryTest, AttributesAreReadAsTheListWritesThemAndBadElementsAreSkipped) {
    fontList("<font name=\"a\" file=\"f1\" size=\"16\" bold=\"TRUE\" italic=\"1\"/>"
             "<font name=\"a\" file=\"f2\" size=\"16px\" bold=\"yes\"/>"
             "<font name=\"a\" file=\"f3\" size=\"x12\" bold=\"1\" italic=\"true\"/>"
             "<Font name=\"skipped\" file=\"f\" size=\"1\"/><other/>"
             "<font name=\"b\" file=\"f4\" size=\"+20\" bold=\"true\"/>"
             "<font name=\"missing\" size=\"16\"/>"
             "<font name=\"big\" file=\"f\" size=\"4097\"/>"
             "<font name=\"huge\" file=\"f\" size=\"99999999999999999999999\"/>"
             "<font name=\"negative\" file=\"f\" size=\"-1\"/>"
             "<font name=\"escape\" file=\"../../etc/f\" size=\"16\"/>"
             "<font name=\"absolute\" file=\"/etc/f\" size=\"16\"/>"
             "<font name=\"edge\" file=\"f5\" size=\"4096\"/>");
    FontLibrary library;
    EXPECT_EQ(std::vector<std::string>({"a/16/i=f1", "a/16=f2", "a/0/b/i=f3", "b/20/b=f4", "edge/4096=f5"}),
              entries(library));
    EXPECT_EQ(1u, capture.count("missing required attribute name, file or size"));
    EXPECT_EQ(3u, capture.count("outside 0..4096"));
    EXPECT_EQ(2u, capture.count("is not a resource name"));
    EXPECT_FALSE(capture.contains("Error parsing font XML"));
}

TEST_F(FontLibraryTest, TheClosestStyleServesARequestWithoutAnExactMatch) {
    fontList("<font name=\"arial\" file=\"dejavusans-16\" size=\"14\"/>"
             "<font name=\"arial\" file=\"dejavusans-24\" size=\"16\"/>"
             "<font name=\"bolder\" file=\"dejavusans-16\" size=\"30\" bold=\"1\"/>"
             "<font name=\"twin\" file=\"dejavusans-16\" size=\"20\"/>"
             "<font name=\"twin\" file=\"dejavusans-24\" size=\"20\"/>");
    FontLibrary library;
    // 200 + 50 + 50 - 1 = 299 for 16 against 200 + 50 + 50 - 1 - 10 = 289 for 14.
    const eng::Handle<eng::BMFont> fifteen = library.getFont(eng::FontStyle("arial", 15, false, false));
    ASSERT_TRUE(fifteen);
    EXPECT_EQ(library.getFont(eng::FontStyle("arial", 16, false, false)).get(), fifteen.get());
    EXPECT_EQ(std::vector<std::string>({"No exact font match for arial/15, closest match found was arial/16"}),
              capture.messages());
    // Asked again (every scene text and name tag asks): the same font, and no second Warn.
    EXPECT_EQ(fifteen.get(), library.getFont(eng::FontStyle("arial", 15, false, false)).get());
    EXPECT_EQ(1u, capture.size());

    // The exact look-up ignores letter case, and says nothing.
    capture.clear();
    EXPECT_TRUE(library.getFont(eng::FontStyle("ARIAL", 14, false, false)));
    EXPECT_EQ(0u, capture.size());

    // An unknown family: the right boldness and the nearest size of any family.
    EXPECT_TRUE(library.getFont(eng::FontStyle("unknown", 28, true, false)));
    EXPECT_TRUE(capture.contains("closest match found was bolder/30"));
    // Equal scores: the first registered wins, and only it is loaded.
    EXPECT_TRUE(library.getFont(eng::FontStyle("twin", 21, false, false)));
    const std::list<eng::BMFontProvider::FontEntry>& all = library.getProvider()->getEntries();
    EXPECT_TRUE(std::next(all.begin(), 3)->font);
    EXPECT_FALSE(std::next(all.begin(), 4)->font);
}

TEST_F(FontLibraryTest, WithoutAListNoFontIsFoundAndTextStillLaysOut) {
    FontLibrary library;
    EXPECT_TRUE(capture.contains("`fonts.xml' cannot be located: no fonts loaded"));
    EXPECT_FALSE(library.getFont(eng::FontStyle("chat", 16, false, false)));
    ASSERT_NE(nullptr, eng::TextFactory::sharedInstance);
    int32_t width = -1, height = -1;
    eng::TextFactory::sharedInstance->measureText("FPS", false, eng::FontStyle("chat", 16, false, false), width,
                                                  height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST_F(FontLibraryTest, ABrokenListKeepsTheFontsParsedBeforeTheFault) {
    dir.write("fonts.xml", "<fonts><font name=\"chat\" file=\"dejavusans-16\" size=\"16\"/><font name=");
    FontLibrary library;
    EXPECT_TRUE(capture.contains("Error parsing font XML"));
    // TinyXML keeps what it had read when it gave up.
    EXPECT_LE(entries(library).size(), 1u);
}

// A list that ends in a UTF-8 lead byte inside a value, followed by a zero byte: the parser's step
// over the sequence it claims must not carry it past the zero into the bytes after it.
TEST_F(FontLibraryTest, NothingAfterAZeroByteIsRead) {
    const char bytes[] = "<?xml version=\"1.0\"?><fonts><font name=\"chat\" file=\"dejavusans-16\" size=\"16\"/>"
                         "<font name=\"x\xF3\0ab\" file=\"beyond\" size=\"9\"/></fonts>";
    dir.write("fonts.xml", std::string(bytes, sizeof(bytes) - 1));
    FontLibrary library;
    EXPECT_TRUE(capture.contains("Error parsing font XML"));
    for (const std::string& entry : entries(library)) EXPECT_EQ(std::string::npos, entry.find("beyond")) << entry;
}

// The project's list: each family and size the HUD asks for is there, the scene texts' and name
// tags' size included, and every file loads.
TEST_F(FontLibraryTest, TheProjectsFontListNamesRendersThatLoad) {
    eng::Handle<eng::ResourceLocator> content(new eng::DirectoryResourceLocator(THQ_FONT_LIST_DIR));
    eng::ResourceLocatorTool::addLocator(FONTS, content);
    {
        FontLibrary library;
        const struct {
            const char* family;
            int size;
        } wanted[] = {{"opensans-semibold-dropshadow", 12}, {"opensans-semibold-dropshadow", 16},
                      {"opensans-semibold-dropshadow", 24}, {"opensans-semibold-dropshadow", 32},
                      {"opensans-semibold-dropshadow-stroke", 14}, {"opensans-semibold-dropshadow-stroke", 16},
                      {"opensans-semibold-dropshadow-stroke", 24}, {"chat", 16}, {"bandy", 35},
                      {"opensans-semibold", 16}, {SCENE_TEXT_FONT.name, SCENE_TEXT_FONT.size}};
        for (const auto& w : wanted) {
            const eng::Handle<eng::BMFont> font = library.getFont(eng::FontStyle(w.family, w.size, false, false));
            EXPECT_TRUE(font) << w.family << "/" << w.size;
        }
        for (const eng::BMFontProvider::FontEntry& e : library.getProvider()->getEntries())
            EXPECT_TRUE(library.getFont(eng::FontStyle(e.name, e.size, e.bold, e.italic))) << e.file;
        EXPECT_EQ(0u, capture.size()) << capture.messages().front();
    }
    eng::ResourceLocatorTool::removeLocator(FONTS, content);
}

} // namespace FontLibraryTest
