// The GUI renderer and the textured skin drawing on GL: every region and image of the generated
// skin image shows its colour from the skin tool's table, the palette becomes the skin's colours,
// batches form and break as they should, clips flip to the window's bottom-left origin, textures
// are shared and released, texts are cached, and a failing command leaves the next frame drawing.
#include "GuiFixture.h"

#include <Gwen/Controls/Base.h>

#include <eng/Exception>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/RendererRecord>
#include <eng/ResourceLocatorTool>

#include "support/CaptureAppender.h"

#include <functional>
#include <set>

namespace gwenrenderergltest {

using guitest::GuiGLTest;

// Hangs one bare control on the window's canvas and reuses it as the target of the skin calls. The
// tests draw through skin() or gui(), run the queue with endFrame(), and only then read pixels or
// counters.
class GWENRendererGLTest : public GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        // A skip or a fatal failure only returns from the base's own SetUp, so it has to be asked
        // for here before the window is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // The canvas is the parent, and a GWEN parent deletes its children, so there is no
        // matching delete.
        control = new Gwen::Controls::Base(window->getCanvas());
    }

    // Draws with the skin into the rectangle: the control's bounds are the rectangle's size and
    // the render offset its position, as the canvas does while it descends.
    void drawAt(const Gwen::Rect& rect, const std::function<void(Gwen::Controls::Base*)>& draw) {
        control->SetBounds(0, 0, rect.w, rect.h);
        gui().SetRenderOffset(Gwen::Point(rect.x, rect.y));
        draw(control);
        // The offset is state of the renderer, not of the control. Left set, it would shift
        // whatever the test draws next.
        gui().SetRenderOffset(Gwen::Point());
    }

    Gwen::Controls::Base* control = nullptr;
};

typedef Gwen::Skin::TexturedBase Skin;

TEST_F(GWENRendererGLTest, EveryRegionShowsItsColourFromTheSkinImage) {
    struct Case {
        const char* area;
        std::function<void(Skin&, Gwen::Controls::Base*)> draw;
    };
    // The area is the key into the skin tool's table, and the flags choose the state. Several rows
    // set more than one flag to pin which wins: a button both pressed and hovered shows the
    // pressed area, and with the disabled flag as well the disabled one.
    const std::vector<Case> cases = {
        {"buttonNormal", [](Skin& s, Gwen::Controls::Base* c) { s.DrawButton(c, false, false, false); }},
        {"buttonHovered", [](Skin& s, Gwen::Controls::Base* c) { s.DrawButton(c, false, true, false); }},
        {"buttonPressed", [](Skin& s, Gwen::Controls::Base* c) { s.DrawButton(c, true, true, false); }},
        {"buttonDisabled", [](Skin& s, Gwen::Controls::Base* c) { s.DrawButton(c, true, true, true); }},
        {"windowInFocus", [](Skin& s, Gwen::Controls::Base* c) { s.DrawWindow(c, 0, true); }},
        {"windowNotInFocus", [](Skin& s, Gwen::Controls::Base* c) { s.DrawWindow(c, 0, false); }},
        {"genericPanel", [](Skin& s, Gwen::Controls::Base* c) { s.DrawGenericPanel(c); }},
        {"textBoxNormal", [](Skin& s, Gwen::Controls::Base* c) { s.DrawTextBox(c); }},
        {"tooltip", [](Skin& s, Gwen::Controls::Base* c) { s.DrawToolTip(c); }},
        {"statusBar", [](Skin& s, Gwen::Controls::Base* c) { s.DrawStatusBar(c); }},
        {"listBox", [](Skin& s, Gwen::Controls::Base* c) { s.DrawListBox(c); }},
        {"lineOdd", [](Skin& s, Gwen::Controls::Base* c) { s.DrawListBoxLine(c, false, false); }},
        {"lineSelectedEven", [](Skin& s, Gwen::Controls::Base* c) { s.DrawListBoxLine(c, true, true); }},
        {"tabControl", [](Skin& s, Gwen::Controls::Base* c) { s.DrawTabControl(c); }},
        {"inactiveTabTop", [](Skin& s, Gwen::Controls::Base* c) { s.DrawTabButton(c, false, Gwen::Pos::Top); }},
        {"menuWithMargin", [](Skin& s, Gwen::Controls::Base* c) { s.DrawMenu(c, false); }},
        {"menuWithoutMargin", [](Skin& s, Gwen::Controls::Base* c) { s.DrawMenu(c, true); }},
        {"treeControl", [](Skin& s, Gwen::Controls::Base* c) { s.DrawTreeControl(c); }},
        {"comboNormal", [](Skin& s, Gwen::Controls::Base* c) { s.DrawComboBox(c, false, false); }},
        {"comboPressed", [](Skin& s, Gwen::Controls::Base* c) { s.DrawComboBox(c, false, true); }},
        {"categoryHolder", [](Skin& s, Gwen::Controls::Base* c) { s.DrawCategoryHolder(c); }},
        {"categoryInnerCollapsed", [](Skin& s, Gwen::Controls::Base* c) { s.DrawCategoryInner(c, true); }},
        {"verticalTrack", [](Skin& s, Gwen::Controls::Base* c) { s.DrawScrollBar(c, false, false); }},
        {"horizontalBarHovered", [](Skin& s, Gwen::Controls::Base* c) { s.DrawScrollBarBar(c, false, true, true); }},
        {"scrollButtonPressedDown",
         [](Skin& s, Gwen::Controls::Base* c) { s.DrawScrollButton(c, Gwen::Pos::Bottom, true, true, false); }},
        {"checkChecked", [](Skin& s, Gwen::Controls::Base* c) { s.DrawCheckBox(c, true, false); }},
        {"radioUnchecked", [](Skin& s, Gwen::Controls::Base* c) { s.DrawRadioButton(c, false, false); }},
        {"treeButtonOpen", [](Skin& s, Gwen::Controls::Base* c) { s.DrawTreeButton(c, true); }},
        {"comboArrowPressed",
         [](Skin& s, Gwen::Controls::Base* c) { s.DrawComboDownArrow(c, false, true, false, false); }},
        {"closeHovered", [](Skin& s, Gwen::Controls::Base* c) { s.DrawWindowCloseButton(c, false, true, false); }},
        {"restoreNormal",
         [](Skin& s, Gwen::Controls::Base* c) { s.DrawWindowMaximizeButton(c, false, false, false, true); }},
    };
    // Each in a cell of its own: 8 × 8 cells of 32 pixels, drawn 30 × 30.
    for (size_t i = 0; i < cases.size(); ++i) {
        // Case 9, for example, lands in column 1 of row 1, at (32, 32). The two pixels left over
        // keep neighbouring cells apart.
        const Gwen::Rect cell(static_cast<int>(i % 8) * 32, static_cast<int>(i / 8) * 32, 30, 30);
        drawAt(cell, [&](Gwen::Controls::Base* c) { cases[i].draw(skin(), c); });
    }
    // All cells are drawn in a single frame. The pixels can be read only after it has run, hence
    // the second loop over the same indices.
    endFrame();
    for (size_t i = 0; i < cases.size(); ++i) {
        const skintool::SkinArea* area = skintool::findSkinArea(cases[i].area);
        // Ends the test on a name the table does not know, before the null area is read below.
        ASSERT_NE(nullptr, area) << cases[i].area;
        // The middle of the 30-pixel square, clear of the borders: case 9 is read at (47, 47).
        const int x = static_cast<int>(i % 8) * 32 + 15, y = static_cast<int>(i / 8) * 32 + 15;
        const std::vector<int> seen = pixelAt(x, y);
        EXPECT_TRUE(near(seen, area->fill)) << cases[i].area << ": " << seen[0] << "," << seen[1] << "," << seen[2]
                                            << " not " << int(area->fill.r) << "," << int(area->fill.g) << ","
                                            << int(area->fill.b);
    }
}

TEST_F(GWENRendererGLTest, DisabledScrollButtonsShowTheClampedEdgeColumn) {
    for (int row = 0; row < 4; ++row) {
        // The index steps along x in spite of its name: left, top, right and bottom are centred at
        // x 15, 55, 95 and 135, each at y 15. All four are compared with the same fill.
        const int direction[] = {Gwen::Pos::Left, Gwen::Pos::Top, Gwen::Pos::Right, Gwen::Pos::Bottom};
        drawAt(Gwen::Rect(row * 40, 0, 30, 30),
               [&](Gwen::Controls::Base* c) { skin().DrawScrollButton(c, direction[row], false, false, true); });
    }
    endFrame();
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(near(pixelAt(row * 40 + 15, 15), skintool::disabledScrollButtonFill())) << row;
}

TEST_F(GWENRendererGLTest, ThePaletteBecomesTheSkinsColoursAndTheWindowDropsTheImageAfterwards) {
    // The window's skin sampled the palette before the window dropped the image's pixels.
    for (int i = 0; i < Gwen::Skin::Colour::Count; ++i) {
        const skintool::Rgba expected = skintool::paletteColour(i);
        // Entry i of the skin's colours must equal entry i of the tool's palette, so the order of
        // the enumeration matters as much as the values.
        EXPECT_EQ(Gwen::Color(expected.r, expected.g, expected.b, expected.a), skin().Colors[i]) << i;
    }
    // An arbitrary colour that is easy to recognise: getting it back shows that the texture,
    // though loaded, has no pixels left to sample.
    const Gwen::Color fallback(1, 2, 3, 4);
    EXPECT_EQ(fallback, gui().PixelColour(&skin().GetSkinTexture(), 4, 508, fallback));
    // A second skin shares the loaded image, whose pixels are gone: its colours are the default.
    Skin second(&gui());
    // Init loads by name and finds the image already there. It therefore adds a user to the
    // existing entry and does not read the file's pixels again.
    second.Init("DefaultSkin.png");
    EXPECT_EQ(skin().GetSkinTexture().data, second.GetSkinTexture().data);
    EXPECT_EQ(2, static_cast<GameClient::TextureEntry*>(second.GetSkinTexture().data)->users);
    // Opaque red is that default, so a skin made this late still initialises, only without its
    // palette.
    EXPECT_EQ(Gwen::Color(255, 0, 0, 255), second.Colors[Gwen::Skin::Colour::LabelNormal]);
}

TEST_F(GWENRendererGLTest, BatchesBreakAtAChangeOfKindTextureOrSmoothing) {
    Gwen::Texture sharp, smooth;
    sharp.name = smooth.name = "DefaultSkin.png";
    // Smoothing belongs to the texture and not to the shared entry: both names lead to one image,
    // yet the two must not share a batch.
    smooth.smooth = true;
    gui().LoadTexture(&sharp);
    gui().LoadTexture(&smooth);
    ASSERT_FALSE(sharp.failed);
    EXPECT_EQ(sharp.data, smooth.data); // one entry, three users with the skin's own texture
    EXPECT_EQ(3, static_cast<GameClient::TextureEntry*>(sharp.data)->users);

    // Five runs come out of six rectangles: flat, two sharp ones together, flat, sharp, smooth.
    // The second sharp run cannot join the first because the flat rectangle lies between them and
    // the drawing order has to hold.
    gui().DrawFilledRect(Gwen::Rect(0, 0, 10, 10));
    gui().DrawTexturedRect(&sharp, Gwen::Rect(10, 0, 10, 10));
    gui().DrawTexturedRect(&sharp, Gwen::Rect(20, 0, 10, 10));
    gui().DrawFilledRect(Gwen::Rect(30, 0, 10, 10));
    gui().DrawTexturedRect(&sharp, Gwen::Rect(40, 0, 10, 10));
    gui().DrawTexturedRect(&smooth, Gwen::Rect(50, 0, 10, 10));
    // The last run is still open, as nothing after it forced a break. Without this flush the count
    // would be one short.
    gui().flushBatch();
    EXPECT_EQ(5u, gui().queuedCommands());
    endFrame();
    EXPECT_EQ(0u, gui().queuedCommands());
    // Once drawn, the meshes go back to a free list by kind: the two flat runs to one, the three
    // textured runs to the other.
    EXPECT_EQ(2u, gui().freeFlatMeshes().size());
    EXPECT_EQ(3u, gui().freeTexturedMeshes().size());

    // Each call takes one user off the entry and clears that texture's pointer. From three users
    // one is left, the skin's own, so the image stays loaded.
    gui().FreeTexture(&sharp);
    gui().FreeTexture(&smooth);
    EXPECT_EQ(nullptr, sharp.data);
    EXPECT_EQ(1, static_cast<GameClient::TextureEntry*>(skin().GetSkinTexture().data)->users);
}

TEST_F(GWENRendererGLTest, OneHundredSeventyOneRectanglesFillOneGrownBatch) {
    // A rectangle takes six vertices: 170 of them make 1020, and the 171st takes the count past
    // 1024, to 1026. The batch must grow to 2048 and not split in two.
    for (int i = 0; i < 171; ++i) gui().DrawFilledRect(Gwen::Rect(i, 0, 1, 1));
    EXPECT_EQ(1026, gui().batchVertexCount());
    EXPECT_EQ(2048, gui().batchCapacity());
    gui().flushBatch();
    EXPECT_EQ(1u, gui().queuedCommands());
    endFrame();
    ASSERT_EQ(1u, gui().freeFlatMeshes().size());
    // The mesh reports the vertices drawn, 1026, and not the 2048 there is room for, so the spare
    // room is never drawn.
    EXPECT_EQ(1026, gui().freeFlatMeshes()[0]->getMeshData()->getVertexCount());
    // The grown mesh is reused as it is.
    gui().DrawFilledRect(Gwen::Rect(0, 0, 1, 1));
    // Six vertices would need far less: the capacity shows that the mesh came from the free list
    // with its grown buffers.
    EXPECT_EQ(2048, gui().batchCapacity());
    endFrame();
}

TEST_F(GWENRendererGLTest, ASteadyFrameOfRectanglesAndCachedTextsMakesNoMeshAfterTheFirst) {
    Gwen::Font font;
    font.facename = "opensans-semibold";
    font.size = 16;
    Gwen::Texture& texture = skin().GetSkinTexture();
    // 500 rectangles of one texture and 50 texts, each text closing a batch of ten.
    auto frame = [&]() {
        // Opaque on purpose: a text drawn with a lower alpha bypasses the cache, and the counts
        // below would not hold.
        gui().SetDrawColor(Gwen::Color(255, 255, 255, 255));
        for (int row = 0; row < 50; ++row) {
            for (int i = 0; i < 10; ++i)
                gui().DrawTexturedRect(&texture, Gwen::Rect(i * 5, row * 5, 4, 4), 0.0f, 0.0f, 0.1f, 0.1f);
            // A text is a command of its own, so it closes the open batch. Fifty rows give fifty
            // textured batches and therefore fifty meshes.
            gui().RenderText(&font, Gwen::Point(60, row * 5), "label " + std::to_string(row));
        }
        endFrame();
    };
    // Compares meshes by address and without regard to order, since the free list may hand them
    // out and take them back in another order.
    auto meshSet = [](const std::vector<eng::Handle<eng::Mesh> >& meshes) {
        std::set<const eng::Mesh*> set;
        for (const eng::Handle<eng::Mesh>& mesh : meshes) set.insert(mesh.get());
        return set;
    };
    frame();
    // Held, so that no later mesh or text can take the address of one of these.
    const std::vector<eng::Handle<eng::Mesh> > firstMeshes = gui().freeTexturedMeshes();
    // Asking again with the same font and text finds the cached objects, so these calls leave the
    // cache at 50 entries.
    std::vector<eng::Handle<eng::RenderedText> > firstTexts;
    for (int row = 0; row < 50; ++row) firstTexts.push_back(gui().renderText(&font, "label " + std::to_string(row), false));
    ASSERT_EQ(50u, firstMeshes.size());
    ASSERT_EQ(50u, gui().textCacheSize());

    frame();
    // The same fifty addresses and no others: the second frame neither made a mesh nor dropped
    // one.
    EXPECT_EQ(meshSet(firstMeshes), meshSet(gui().freeTexturedMeshes()));
    EXPECT_TRUE(gui().freeFlatMeshes().empty());
    EXPECT_EQ(50u, gui().textCacheSize());
    for (int row = 0; row < 50; ++row)
        EXPECT_EQ(firstTexts[row].get(), gui().renderText(&font, "label " + std::to_string(row), false).get()) << row;
}

TEST_F(GWENRendererGLTest, FlatRectanglesDrawInTheirColourAndClipsFlipToTheBottomLeft) {
    // Three different channel values, so that a mix-up of red, green and blue would show in the
    // pixel.
    gui().SetDrawColor(Gwen::Color(200, 40, 60, 255));
    gui().DrawFilledRect(Gwen::Rect(10, 10, 20, 20));
    // The top 100 rows only: at the bottom-left origin that is y 156, height 100.
    gui().SetClipRegion(Gwen::Rect(0, 0, SIDE, 100));
    gui().StartClip();
    gui().SetDrawColor(Gwen::Color(0, 250, 0, 255));
    // Covers rows 50 to 199, of which the clip leaves 50 to 99: row 90 is green and row 110 black.
    // Without the flip the clip would keep the bottom 100 rows, from 156 on, and row 90 would be
    // black too.
    gui().DrawFilledRect(Gwen::Rect(100, 50, 50, 150));
    gui().EndClip();
    endFrame();
    EXPECT_TRUE(near(pixelAt(20, 20), {200, 40, 60, 255}));
    EXPECT_TRUE(near(pixelAt(5, 5), {0, 0, 0, 255}));
    EXPECT_TRUE(near(pixelAt(120, 90), {0, 250, 0, 255}));
    EXPECT_TRUE(near(pixelAt(120, 110), {0, 0, 0, 255}));
    // Starts at 1, so that a query that writes nothing cannot pass for a disabled scissor test.
    GLint scissor = 1;
    eng::gl().getIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(0, scissor);
    // The frame draws in ortho mode and has to leave it, or whatever uses this renderer next would
    // inherit it.
    EXPECT_FALSE(ownRenderer.orthoMode);
}

TEST_F(GWENRendererGLTest, AnEmptyFrameRunsNothingAndLeavesTheScissorOff) {
    // Nothing was drawn, so no batch is open and no mesh has been taken: the frame must cope with
    // both and still leave GL as it found it.
    endFrame();
    EXPECT_EQ(0u, gui().queuedCommands());
    EXPECT_TRUE(gui().freeFlatMeshes().empty());
    GLint scissor = 1;
    eng::gl().getIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(0, scissor);
}

TEST_F(GWENRendererGLTest, AMissingTextureFailsWithoutAnEntryAndStillDraws) {
    Gwen::Texture missing;
    missing.name = "NoSuchPicture.png";
    // The count belongs to the class and covers images that other textures hold, the skin's among
    // them, so only the difference from here on means anything.
    const std::size_t before = GameClient::GWENRenderer::loadedImageCount();
    gui().LoadTexture(&missing);
    EXPECT_TRUE(missing.failed);
    EXPECT_EQ(nullptr, missing.data);
    EXPECT_EQ(before, GameClient::GWENRenderer::loadedImageCount());
    // Without an entry there is nothing to sample, and the caller's default comes back.
    EXPECT_EQ(Gwen::Color(9, 9, 9, 9), gui().PixelColour(&missing, 0, 0, Gwen::Color(9, 9, 9, 9)));
    // A texture without data still makes a batch and a command. The frame running through without
    // an exception is what is tested, not the colour it leaves.
    gui().DrawTexturedRect(&missing, Gwen::Rect(0, 0, 10, 10));
    gui().flushBatch();
    EXPECT_EQ(1u, gui().queuedCommands());
    endFrame();
}

// SetImage("") is how a picture is let go: the texture held goes, and no locator is asked for the
// empty name (each would refuse it with a warning).
TEST_F(GWENRendererGLTest, TheEmptyNameReleasesThePictureAndAsksNoLocator) {
    Gwen::Texture picture;
    picture.name = "random.png";
    const std::size_t before = GameClient::GWENRenderer::loadedImageCount();
    gui().LoadTexture(&picture);
    ASSERT_FALSE(picture.failed);
    // Set up only after the successful load, so that the messages are those of the second load
    // alone.
    testsupport::CaptureAppender capture;
    picture.name.clear();
    // Loading again into a texture that already holds an entry gives that entry up first. It had
    // one user, so the image goes and the count falls back to its starting value.
    gui().LoadTexture(&picture);
    EXPECT_TRUE(picture.failed);
    EXPECT_EQ(nullptr, picture.data);
    EXPECT_EQ(before, GameClient::GWENRenderer::loadedImageCount());
    EXPECT_EQ(std::vector<std::string>(), capture.messages());
}

TEST_F(GWENRendererGLTest, FreeingTheLastUserRemovesTheEntryAndLogsIt) {
    testsupport::CaptureAppender capture;
    // Lowers the logger to debug for the length of this test, so that the destroy line reaches the
    // appender.
    testsupport::ScopedLogLevel debug("com.corvane.client.GWENRenderer", eng::LEVEL_DEBUG);
    Gwen::Texture first, second;
    first.name = second.name = "random.png";
    gui().LoadTexture(&first);
    gui().LoadTexture(&second);
    ASSERT_FALSE(first.failed);
    // Read only while a user is left: the second FreeTexture below removes the entry, and from
    // there on the test goes by the count of loaded images.
    GameClient::TextureEntry* entry = static_cast<GameClient::TextureEntry*>(first.data);
    EXPECT_EQ(2, entry->users);
    EXPECT_FALSE(entry->image); // only the skin image keeps its pixels
    const std::size_t loaded = GameClient::GWENRenderer::loadedImageCount();
    gui().FreeTexture(&first);
    EXPECT_EQ(loaded, GameClient::GWENRenderer::loadedImageCount());
    gui().FreeTexture(&second);
    // Two users went down to one at the first call, which changed nothing else. The second call
    // takes the last, drops the image and logs it exactly once.
    EXPECT_EQ(loaded - 1, GameClient::GWENRenderer::loadedImageCount());
    EXPECT_EQ(1u, capture.count("destroy: random.png"));
}

TEST_F(GWENRendererGLTest, TextsAreCachedLeastRecentlyUsedFirstOutAndFadingOnesBypassTheCache) {
    Gwen::Font font;
    font.facename = "opensans-semibold";
    font.size = 16;
    // A text without characters queues no command, so there is nothing to draw or to cache.
    gui().RenderText(&font, Gwen::Point(0, 0), "");
    EXPECT_EQ(0u, gui().queuedCommands());
    // 251 different texts, 0 to 250, all stay. This is the most the cache holds, as the next new
    // text shows.
    for (int i = 0; i < 251; ++i) gui().renderText(&font, "text " + std::to_string(i), false);
    EXPECT_EQ(251u, gui().textCacheSize());
    // A hit adds nothing but moves the entry to the back, which leaves "text 1" at the front as
    // the next to go.
    gui().renderText(&font, "text 0", false); // to the most recent end
    EXPECT_EQ("text 0", gui().textRecency().back().text);
    gui().renderText(&font, "text 251", false);
    EXPECT_EQ(251u, gui().textCacheSize());
    EXPECT_EQ("text 2", gui().textRecency().front().text); // "text 1" went
    // Half transparent: the text is queued and drawn, but "text 251" stays last in the recency
    // list because the faded one never enters it.
    gui().SetDrawColor(Gwen::Color(255, 255, 255, 128));
    gui().RenderText(&font, Gwen::Point(0, 0), "faded");
    EXPECT_EQ(1u, gui().queuedCommands());
    EXPECT_EQ("text 251", gui().textRecency().back().text);
    endFrame();
}

TEST_F(GWENRendererGLTest, ATextDrawsItsGlyphsWhereItWasPlaced) {
    Gwen::Font font;
    font.facename = "opensans-semibold";
    font.size = 24;
    const Gwen::Point size = gui().MeasureText(&font, "HH");
    EXPECT_GT(size.x, 10);
    EXPECT_GT(size.y, 10);
    // The rendered width ends at the last glyph's right edge, within a few pixels of its advance.
    const Gwen::Point rendered = gui().MeasureRenderedText(&font, "HH");
    EXPECT_NEAR(size.x, rendered.x, 4);
    // A text without a visible glyph still measures 1 wide, not 0.
    EXPECT_EQ(1, gui().MeasureRenderedText(&font, "\n").x);
    gui().SetDrawColor(Gwen::Color(255, 255, 255, 255));
    gui().RenderText(&font, Gwen::Point(100, 100), "HH");
    endFrame();
    int lit = 0;
    // Counts the pixels brighter than half in the measured box, white text on black. The limit of
    // 20 is kept low so that smoothed glyph edges do not matter.
    for (int y = 100; y < 100 + size.y; ++y)
        for (int x = 100; x < 100 + size.x; ++x) lit += pixelAt(x, y)[0] > 128;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(0, pixelAt(50, 50)[0]);
}

TEST_F(GWENRendererGLTest, AMeshAtAPositionWithoutASpatialFailsItsFrameButNotTheNext) {
    gui().DrawFilledRect(Gwen::Rect(0, 0, 10, 10));
    // The null handle is accepted when queued. It throws only when the frame reaches the command,
    // between two that are in order.
    gui().DrawMeshAt(Gwen::Rect(5, 5, 1, 1), eng::Handle<eng::Spatial>());
    gui().DrawFilledRect(Gwen::Rect(20, 0, 10, 10));
    EXPECT_THROW(endFrame(), eng::NullHandleException);
    // The queue is emptied even though the frame threw. Otherwise the same command would throw
    // again in the next frame.
    EXPECT_EQ(0u, gui().queuedCommands());
    EXPECT_FALSE(ownRenderer.orthoMode);
    // Clips and ortho mode are undone on the way out of the exception as well. A clip left on the
    // stack would cut the drawing that follows.
    EXPECT_TRUE(eng::RenderContext::current()->rendererRecord->clipStack.empty());
    gui().SetDrawColor(Gwen::Color(0, 0, 255, 255));
    gui().DrawFilledRect(Gwen::Rect(0, 0, 10, 10));
    endFrame();
    EXPECT_TRUE(near(pixelAt(5, 5), {0, 0, 255, 255}));
}

} // namespace gwenrenderergltest
