// The UI drawn on a real GL context (Mesa under a virtual display): a label
// with markup through the hud, and a component that fails while it draws.
#include <eng/BMText>
#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Scene>
#include <eng/TextureManager>
#include <eng/UIHud>
#include <eng/UILabel>

#include "TextFixtures.h"
#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/GLContext.h"
#include "support/PngSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace uidrawgltest {

using eng::Handle;

// Side in pixels of both the offscreen target and the canvas. pixel() also uses it as the row
// length of the image read back, so the three must agree.
const int SIZE = 64;

struct HudScene : eng::Scene {
    bool render(eng::Renderer& renderer) override {
        // Updating on every frame lays out whatever a test has added since SetUp, so the tests
        // need not update the hud themselves before they render.
        hud->updateGeometricState(0.0f, true);
        hud->onDraw(renderer);
        // Null unless a test sets it; then the text is drawn after the hud, in the same frame.
        if (text) {
            text->updateGeometricState(0.0f, true);
            text->onDraw(renderer);
        }
        return true;
    }
    void update(float, float) override {}
    Handle<eng::UIHud> hud{new eng::UIHud()};
    Handle<eng::BMText> text;
};

// Fails in the middle of its drawing, with a clip rectangle pushed.
class FailingComponent : public eng::UIComponent {
public:
    // Nothing here pops this rectangle again: drawContent throws next, so the clean-up is left to
    // the code that draws the component.
    void drawBegin(eng::Renderer&) override { eng::Renderer::pushClipRect(eng::ClipRect{0, 0, 8, 8}); }
    void drawContent(eng::Renderer&) override { throw eng::Exception(__FILE__, __LINE__, "broken component"); }
};

// A font of two solid white 4 x 4 glyphs, 'A' and 'B', drawn at size 32
// (scale 8).
class UIDrawGLTest : public rendertest::OffscreenGLTest {
protected:
    UIDrawGLTest() : rendertest::OffscreenGLTest(SIZE) {}

    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here before anything that needs the context is built.
        if (IsSkipped() || HasFatalFailure()) return;
        // One character is one texel, '.' being white. The page is 8 x 4, as scaleW and scaleH
        // say: A takes columns 0 to 3 and B columns 4 to 7.
        const std::vector<unsigned char> page = testsupport::rgbaPng({"........", "........", "........", "........"});
        (*folder.files)["ab_0.png"] = std::string(page.begin(), page.end());
        (*folder.files)["ab.fnt"] = textfixtures::fntXml({{'A', 0, 0, 4, 4, 0, 0, 4}, {'B', 4, 0, 4, 4, 0, 0, 4}},
                                                          {"ab_0.png"}, {}, "face=\"ab\" size=\"4\"",
                                                          "lineHeight=\"4\" base=\"4\" scaleW=\"8\" scaleH=\"4\"");
        Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("ab", 4, false, false), "ab");
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        canvas = new eng::CanvasRenderer;
        canvas->setCanvas(eng::Canvas{SIZE, SIZE, false});
        scene = new HudScene;
        canvas->scene = scene;
    }

    void TearDown() override {
        // GL objects can only be deleted while their context is current, so the scene, the canvas
        // and the textures go before the base TearDown, and only if scope was set up.
        if (scope) {
            eng::TextFactory::releaseSharedInstance();
            scene = nullptr;
            canvas = nullptr;
            eng::TextureManager::clear();
        }
        rendertest::OffscreenGLTest::TearDown();
    }

    // Returns red, green and blue and drops alpha. Pixels take 4 bytes, so (16, 32) starts at 4 *
    // (32 * 64 + 16) = 8256. Row 0 is the bottom of the picture. Nothing checks the range: x and y
    // must lie within 0 to 63.
    std::vector<int> pixel(const std::vector<unsigned char>& image, int x, int y) {
        const unsigned char* p = &image[4 * (y * SIZE + x)];
        return {p[0], p[1], p[2]};
    }

    textfixtures::ScopedFontFolder folder;
    Handle<eng::CanvasRenderer> canvas;
    Handle<HudScene> scene;
};

TEST_F(UIDrawGLTest, MarkupColoursTheGlyphs) {
    Handle<eng::UILabel> label(new eng::UILabel(""));
    // Assigning this field lays nothing out by itself; the setText below does, with the font and
    // the markup already in place.
    label->fontStyle = eng::FontStyle("ab", 32, false, false);
    label->setMarkup(true);
    label->setText("[c=#ff0000]A[/c]B");
    label->setLocation(0, 16);
    scene->hud->addComponent(label);
    eng::gl().clearColor(0, 0, 0, 1);
    ASSERT_TRUE(canvas->render());

    const std::vector<unsigned char> image = target->readPixels();
    // Allows each channel to be off by 3, so small rounding in the blending passes: 252 counts as
    // 255, 251 does not.
    const auto near = [](const std::vector<int>& actual, const std::vector<int>& expected) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(actual[c] - expected[c]) > 3) return false;
        return true;
    };
    // A covers x 0 to 32 and y 16 to 48; B follows from x 32.
    EXPECT_TRUE(near(pixel(image, 16, 32), {255, 0, 0}));
    // The centre of B, which must be back to white once the colour tag has closed.
    EXPECT_TRUE(near(pixel(image, 48, 32), {255, 255, 255}));
    // This sample and the next lie 8 pixels below and above the line of text, where the clear
    // colour must remain.
    EXPECT_TRUE(near(pixel(image, 16, 8), {0, 0, 0}));
    EXPECT_TRUE(near(pixel(image, 48, 56), {0, 0, 0}));
    EXPECT_FALSE(canvas->renderer->orthoMode);
}

TEST_F(UIDrawGLTest, AFailingComponentEndsTheFrameCleanly) {
    testsupport::CaptureAppender capture;
    Handle<FailingComponent> broken(new FailingComponent());
    scene->hud->addComponent(broken);
    // The exception must not escape the frame, and render() still reports success.
    ASSERT_TRUE(canvas->render());
    // The failure is logged once per frame, which is why the count is 2 after the second render.
    EXPECT_EQ(1u, capture.count("draw(Renderer)"));
    EXPECT_FALSE(canvas->renderer->orthoMode);
    EXPECT_TRUE(eng::RenderContext::current()->rendererRecord->clipStack.empty());
    // Starts at 1 so that a query that writes nothing fails the test instead of passing it.
    GLint scissor = 1;
    eng::gl().getIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(0, scissor);
    // The next frame draws again.
    ASSERT_TRUE(canvas->render());
    EXPECT_EQ(2u, capture.count("draw(Renderer)"));
}

// A glyph white in its upper half and black in its lower half, at the
// origin, seen from a camera going round it (and over it): the white half
// stays above the black one on the screen.
TEST_F(UIDrawGLTest, ThreeDimensionalTextStaysUprightAsTheCameraOrbits) {
    const std::vector<unsigned char> page = testsupport::rgbaPng({"....", "....", "####", "####"});
    (*folder.files)["up_0.png"] = std::string(page.begin(), page.end());
    (*folder.files)["up.fnt"] = textfixtures::fntXml({{'A', 0, 0, 4, 4, 0, 0, 4}}, {"up_0.png"}, {},
                                                      "face=\"up\" size=\"4\"",
                                                      "lineHeight=\"4\" base=\"4\" scaleW=\"4\" scaleH=\"4\"");
    Handle<eng::BMFont> font(new eng::BMFont(folder.source("up.fnt")));
    scene->text = new eng::BMText("up", "A", font, eng::BMText::Center, eng::BMText::Left, true);
    // With a fixed size and no fading, the camera's distance changes neither the text's scale nor
    // its opacity.
    scene->text->autoScale = eng::BMText::Fixed;
    scene->text->autoFade = eng::BMText::NoFade;
    scene->text->setTextSize(2.0f); // two world units high
    eng::Camera& camera = *canvas->camera;
    for (int step = 0; step < 6; ++step) {
        // Steps 0 to 4 circle at eye level, from 0 to 4.4 radians; step 5 stands at 5.5 and is
        // also raised by 1 radian, about 57 degrees.
        const float around = step * 1.1f, over = step == 5 ? 1.0f : 0.0f;
        // The vector has length 1, so the camera stays 5 units from the origin and the same pixels
        // can be sampled in each step.
        camera.location = 5.0f * glm::vec3(std::sin(around) * std::cos(over), std::sin(over),
                                           std::cos(around) * std::cos(over));
        // The fixed up vector works because the camera is never straight above the text, where the
        // view direction would be parallel to it.
        camera.lookAt(glm::vec3(0.0f), glm::vec3(0, 1, 0));
        camera.update();
        // Blue tells the background from both halves of the glyph.
        eng::gl().clearColor(0, 0, 1, 1);
        ASSERT_TRUE(canvas->render());
        const std::vector<unsigned char> image = target->readPixels();
        // Rows 40 and 24 lie 8 pixels either side of the centre, so text turned upside down would
        // swap the two colours. Row 56 is beyond the glyph.
        EXPECT_EQ((std::vector<int>{255, 255, 255}), pixel(image, 32, 40)) << step;
        EXPECT_EQ((std::vector<int>{0, 0, 0}), pixel(image, 32, 24)) << step;
        EXPECT_EQ((std::vector<int>{0, 0, 255}), pixel(image, 32, 56)) << step;
    }
}

} // namespace uidrawgltest
