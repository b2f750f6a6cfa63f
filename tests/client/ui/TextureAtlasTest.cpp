// The UI texture atlases: description files found by number, pages loaded through the renderer,
// the first definition of a name kept, failures logged and contained per file, and the look-ups
// with their fallbacks down to "error.dds". The tables are process-wide, so every test uses names
// of its own.
#include "ui/TextureAtlas.h"

#include "support/GwenFixture.h"

#include <eng/Exception>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/SubTex>
#include <eng/Texture>
#include <eng/TextureManager>

#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TextureAtlasTest {

// Writes small atlas descriptions and page pictures into a temporary directory, loads them as
// numbered sets through the Gwen fixture's renderer, and checks the sprite tables, the look-ups
// and the warnings logged on the way. Pages and descriptions must be in place before
// TextureAtlas::load() runs, since it looks for the files then. Because the tables outlive a test,
// the destructor unloads them, which lets two tests use the same "a.atlas" names. Log counts run
// from the start of a test or from the last capture.clear().
class TextureAtlasTest : public gwentest::GwenTest {
protected:
    TextureAtlasTest()
        : scratch(new eng::DirectoryResourceLocator(dir.path())),
          samples(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR)),
          warnings("com.corvane.client.ui.TextureAtlas", eng::LEVEL_WARN) {
        // Two directories are searched: the test's own files and the sample textures, which supply
        // "error.dds".
        eng::ResourceLocatorTool::addLocator(0, scratch);
        eng::ResourceLocatorTool::addLocator(0, samples);
    }
    ~TextureAtlasTest() override {
        // The tables are process-wide: the next test (a window's GUI set-up among them) loads its own.
        TextureAtlas::unload(&renderer);
        eng::ResourceLocatorTool::removeLocator(0, scratch);
        eng::ResourceLocatorTool::removeLocator(0, samples);
        // Drops the textures loaded under this test's names, so that a later test does not get one
        // from the manager when its file is gone.
        eng::TextureManager::clear();
    }

    // A page image of 8 × 4 pixels, known to the renderer under its name.
    void page(const std::string& name) {
        // Four strings of eight characters make the 8 × 4 pixels, the same size as entered for the
        // renderer below. The bytes are a PNG whatever extension the name has.
        const std::vector<unsigned char> png = testsupport::rgbaPng({"........", "........", "........", "........"});
        dir.write(name, std::string(png.begin(), png.end()));
        renderer.textures[name] = Gwen::Point(8, 4);
    }
    // A description naming the page and holding the sprite elements given.
    void description(const std::string& file, const std::string& image, const std::string& sprites) {
        // Both strings go in as they are, so a caller has to escape characters that XML reserves.
        dir.write(file, "<?xml version=\"1.0\"?>\n<TextureAtlas imagePath=\"" + image + "\">" + sprites +
                            "</TextureAtlas>\n");
    }

    // Stands before the locators because members are built in the order of their declaration, and
    // scratch is made from dir.path().
    testsupport::TempDir dir;
    eng::Handle<eng::ResourceLocator> scratch;
    eng::Handle<eng::ResourceLocator> samples;
    // Sets the logger's level for the length of the test, so that the warnings counted here reach
    // the capture.
    testsupport::ScopedLogLevel warnings;
    testsupport::CaptureAppender capture;
};

TEST_F(TextureAtlasTest, FilesAreReadByNumberUntilTheFirstGapAndSpritesBecomeSubTextures) {
    page("a.page0.png");
    page("a.page2.png");
    // The element named "other" is passed over without a warning, while "sprite" and "frame" both
    // register. An unknown attribute or text inside an element does no harm.
    description("a.atlas.0.xml", "a.page0.png",
                "<!-- before --><other n=\"a.skipped\"/><sprite n=\"a.one\" x=\"1\" y=\"2\" w=\"3\" h=\"2\"/>"
                "<frame n=\"a.two\" x=\"4px\" y=\"0\" w=\"4\" h=\"4\" extra=\"1\">text</frame>"
                "<sprite x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    // There is no file 1, so the reading stops there and "a.three" never gets into the table.
    description("a.atlas.2.xml", "a.page2.png", "<sprite n=\"a.three\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    TextureAtlas::load(&renderer, TextureAtlas::Common, "a.atlas", "");
    EXPECT_TRUE(TextureAtlas::isSetLoaded(TextureAtlas::Common));
    EXPECT_EQ(std::vector<std::string>({"a.one", "a.two"}), TextureAtlas::listNames("a."));
    ASSERT_NE(nullptr, TextureAtlas::findInfo(""));
    EXPECT_EQ(4, TextureAtlas::findInfo("a.two")->x); // "%d": the leading digits

    eng::Handle<eng::SubTex> one = TextureAtlas::getTexture("a.one");
    ASSERT_TRUE(one);
    EXPECT_EQ(1, one->x);
    EXPECT_EQ(2, one->y);
    EXPECT_EQ(3, one->width);
    // On the 8 × 4 page, x 1 gives u 1/8, y 2 gives v 2/4, and y 2 plus height 2 gives the end v
    // 4/4.
    EXPECT_FLOAT_EQ(1.0f / 8, one->getStartU());
    EXPECT_FLOAT_EQ(0.5f, one->getStartV());
    EXPECT_FLOAT_EQ(1.0f, one->getEndV());
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(TextureAtlasTest, TenFilesAtMostAndTheFirstDefinitionOfANameStaysWithAWarning) {
    // Writes eleven files, 0 to 10, one more than is read. Each gives "b.shared" its own number as
    // x, which tells the definitions apart.
    for (int n = 0; n <= 10; ++n) {
        const std::string image = "b.page" + std::to_string(n) + ".png";
        page(image);
        description("b.atlas." + std::to_string(n) + ".xml", image,
                    "<sprite n=\"b.file" + std::to_string(n) + "\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>"
                    "<sprite n=\"b.shared\" x=\"" + std::to_string(n) + "\" y=\"0\" w=\"1\" h=\"1\"/>");
    }
    TextureAtlas::load(&renderer, TextureAtlas::Hud, "b.atlas", "");
    EXPECT_EQ(10u, TextureAtlas::listNames("b.file").size());
    EXPECT_EQ(nullptr, TextureAtlas::findInfo("b.file10"));
    // File 0 is read first, so its x of 0 stays; files 1 to 9 each add one duplicate warning, nine
    // in all.
    EXPECT_EQ(0, TextureAtlas::findInfo("b.shared")->x);
    EXPECT_EQ(9u, capture.count("Duplicate sub-texture name \"b.shared\""));
}

TEST_F(TextureAtlasTest, AFileThatFailsKeepsItsSpritesOutAndTheOthersStillRegister) {
    page("c.page1.png");
    // Three of the four files fail, each in its own way: 0 names a page that does not exist, 2 is
    // cut off inside an element, and 3 has the wrong root element. File 1 is sound.
    description("c.atlas.0.xml", "c.missing.png", "<sprite n=\"c.lost\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    description("c.atlas.1.xml", "c.page1.png", "<sprite n=\"c.kept\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    dir.write("c.atlas.2.xml", "<TextureAtlas imagePath=\"c.page1.png\"><sprite n=\"c.broken\"");
    dir.write("c.atlas.3.xml", "<Atlas imagePath=\"c.page1.png\"><sprite n=\"c.other\"/></Atlas>");
    TextureAtlas::load(&renderer, TextureAtlas::Panels, "c.atlas", "");
    EXPECT_EQ(std::vector<std::string>({"c.kept"}), TextureAtlas::listNames("c."));
    // One good file is enough for the set to count as loaded.
    EXPECT_TRUE(TextureAtlas::isSetLoaded(TextureAtlas::Panels));
    EXPECT_EQ(1u, capture.count("Failed to load UI texture atlas \"c.missing.png\""));
    EXPECT_EQ(1u, capture.count("Failed to parse texture atlas XML \"c.atlas\""));
    EXPECT_EQ(1u, capture.count("Missing \"TextureAtlas\" node"));
    // One for each failing file, on top of its specific message. The complaint about file 3 also
    // shows that a failure, unlike a gap, does not end the numbering.
    EXPECT_EQ(3u, capture.count("Failed to preload texture atlas \"c.atlas\""));

    capture.clear();
    // No file of this name exists, not even number 0: that is one warning, no exception, and the
    // set stays unloaded.
    TextureAtlas::load(&renderer, 8, "c.nothing", "");
    EXPECT_EQ(1u, capture.count("No texture atlas sources found for name \"c.nothing\""));
    EXPECT_FALSE(TextureAtlas::isSetLoaded(8));
}

TEST_F(TextureAtlasTest, AnImageExtensionReplacesThePagesOwn) {
    page("d.page.dds");
    // The description asks for the .png, which is never written; the page exists as .dds alone, so
    // the sprite registers only if the extension was replaced.
    description("d.atlas.0.xml", "d.page.png", "<sprite n=\"d.one\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    TextureAtlas::load(&renderer, 16, "d.atlas", "dds");
    ASSERT_NE(nullptr, TextureAtlas::findInfo("d.one"));
    EXPECT_EQ("d.page.dds", TextureAtlas::findInfo("d.one")->imagePath);
}

TEST_F(TextureAtlasTest, AMissingSpriteFallsBackToTheFallbackThenToTheWholeErrorTexture) {
    page("e.page.png");
    description("e.atlas.0.xml", "e.page.png",
                "<sprite n=\"avatar.b\" x=\"0\" y=\"0\" w=\"2\" h=\"2\"/><sprite n=\"avatar.a\" x=\"2\" y=\"0\" w=\"2\" h=\"2\"/>"
                "<sprite n=\"avatars\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    TextureAtlas::load(&renderer, 32, "e.atlas", "");
    // The prefix includes the dot, which keeps "avatars" out. The result is sorted, although the
    // description has "avatar.b" first.
    EXPECT_EQ(std::vector<std::string>({"avatar.a", "avatar.b"}), TextureAtlas::listNames("avatar."));
    const std::vector<std::string> all = TextureAtlas::listNames("");
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    eng::Handle<eng::SubTex> fallback = TextureAtlas::getTexture("e.none", "avatar.a");
    ASSERT_TRUE(fallback);
    // x 2 belongs to "avatar.a"; "avatar.b" starts at 0. The missing name is logged even though
    // the fallback was found.
    EXPECT_EQ(2, fallback->x);
    EXPECT_EQ(1u, capture.count("No sub-texture for \"e.none\""));

    capture.clear();
    eng::Handle<eng::SubTex> error = TextureAtlas::getTexture("e.none", "");
    ASSERT_TRUE(error);
    EXPECT_EQ("error.dds", error->texture->name);
    EXPECT_EQ(0, error->x);
    // The sub-texture spans the whole error picture, not a rectangle from an atlas.
    EXPECT_EQ(error->texture->width, error->width);
    EXPECT_EQ(1u, capture.size());

    capture.clear();
    EXPECT_TRUE(TextureAtlas::getTexture("e.none", "e.alsoNone"));
    // The name and its fallback are both missing, so each is logged once, and the caller still
    // gets a texture.
    EXPECT_EQ(2u, capture.count("No sub-texture for"));

    // Without even the error texture: the engine's one pixel, said once.
    eng::ResourceLocatorTool::removeLocator(0, samples);
    // "error.dds" was loaded earlier in this test, so it has to leave the manager too before its
    // file can be found missing.
    eng::TextureManager::clear();
    capture.clear();
    eng::Handle<eng::SubTex> pixel = TextureAtlas::getTexture("e.none");
    ASSERT_TRUE(pixel);
    EXPECT_EQ(1, pixel->width);
    EXPECT_EQ(1, pixel->height);
    // One pixel on a texture one pixel wide: the end u is 1/1.
    EXPECT_FLOAT_EQ(1.0f, pixel->getEndU());
    EXPECT_EQ(1u, capture.count("Failed to load error texture!"));
    // Put back so that the destructor's removeLocator() again has an added locator to remove.
    eng::ResourceLocatorTool::addLocator(0, samples);
}

// A rectangle with a field that is not a number, or a page named like a path, registers nothing.
TEST_F(TextureAtlasTest, SpritesWithoutTheirNumbersAndPagesOutsideTheLocatorsStayOut) {
    page("g.page.png");
    // Three sprites lack a usable number: no x at all, a word for w, and an empty h. "g.kept"
    // stays, as -1 is a number; the range is not checked here.
    description("g.atlas.0.xml", "g.page.png",
                "<sprite n=\"g.noX\" y=\"0\" w=\"1\" h=\"1\"/><sprite n=\"g.wordW\" x=\"0\" y=\"0\" w=\"wide\" h=\"1\"/>"
                "<sprite n=\"g.emptyH\" x=\"0\" y=\"0\" w=\"1\" h=\"\"/><sprite n=\"g.kept\" x=\"-1\" y=\"0\" w=\"1\" h=\"1\"/>");
    // A page of this file name does exist in the scratch directory, but a name with a parent step
    // or a leading slash is refused. Each refusal fails its own file, and the reading goes on from
    // 1 to 2.
    description("g.atlas.1.xml", "../g.page.png", "<sprite n=\"g.escaped\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    description("g.atlas.2.xml", "/tmp/g.page.png", "<sprite n=\"g.absolute\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    TextureAtlas::load(&renderer, 128, "g.atlas", "");
    EXPECT_EQ(std::vector<std::string>({"g.kept"}), TextureAtlas::listNames("g."));
    EXPECT_EQ(3u, capture.count("lacks a number in x, y, w or h: skipped"));
    EXPECT_EQ(1u, capture.count("Failed to load UI texture atlas \"../g.page.png\""));
    EXPECT_EQ(1u, capture.count("Failed to load UI texture atlas \"/tmp/g.page.png\""));
}

TEST_F(TextureAtlasTest, UnloadingFreesEveryPageThroughTheRendererAndALaterLoadReadsTheSetAgain) {
    page("a.page0.png");
    page("h.page0.png");
    description("a.atlas.0.xml", "a.page0.png", "<sprite n=\"a.one\" x=\"1\" y=\"2\" w=\"3\" h=\"2\"/>");
    description("h.atlas.0.xml", "h.page0.png", "<sprite n=\"h.one\" x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>");
    TextureAtlas::load(&renderer, TextureAtlas::Common, "a.atlas", "");
    TextureAtlas::load(&renderer, TextureAtlas::Hud, "h.atlas", "");
    // Loading frees nothing, so the count after unload() is that of the unload alone.
    ASSERT_EQ(0, renderer.texturesFreed);

    TextureAtlas::unload(&renderer);
    // Two sets with one page each; a single unload() empties both.
    EXPECT_EQ(2, renderer.texturesFreed);
    EXPECT_FALSE(TextureAtlas::isSetLoaded(TextureAtlas::Common));
    EXPECT_FALSE(TextureAtlas::isSetLoaded(TextureAtlas::Hud));
    EXPECT_TRUE(TextureAtlas::listNames("").empty());
    // Unlike getTexture(), this look-up gives an empty handle for a missing name instead of
    // falling back.
    EXPECT_FALSE(TextureAtlas::findSubTexture("a.one"));

    // Read again, with no sprite left over to be reported as a duplicate.
    capture.clear();
    TextureAtlas::load(&renderer, TextureAtlas::Common, "a.atlas", "");
    EXPECT_TRUE(TextureAtlas::isSetLoaded(TextureAtlas::Common));
    ASSERT_NE(nullptr, TextureAtlas::findInfo("a.one"));
    EXPECT_EQ(1, TextureAtlas::findInfo("a.one")->x);
    // A duplicate warning here would mean that the old "a.one" had survived the unload.
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(TextureAtlasTest, ANullRendererFailsTheAssertion) {
    // No "f.atlas" file is written, and with a renderer that would merely log a warning, so the
    // exception comes from the null renderer.
    EXPECT_THROW(TextureAtlas::load(nullptr, 64, "f.atlas", ""), gwentest::AssertionFailed);
    EXPECT_THROW(TextureAtlas::unload(nullptr), gwentest::AssertionFailed);
}

} // namespace TextureAtlasTest
