// The ground and screen-text FX drawn for real in the FX stage (Xvfb, Mesa llvmpipe) and checked
// at a tolerance: a ground quad on the ground with its picture, a screen message at its anchor's
// screen point; the HUD hidden while a comic page shows; and where a randomised screen overlay
// stands, from scripted draws.
#include "cgo/fx/ComicOverlayCGO.h"
#include "cgo/fx/ScreenMessageCGO.h"
#include "cgo/fx/ScreenOverlayCGO.h"
#include "client/LevelInstance.h"
#include "fx/FormattedMessageFXContext.h"
#include "fx/SpatialFXController.h"
#include "ui/UIManager.h"

#include "client/cgo/fx/support/FXStage.h"
#include "support/PngSupport.h"

#include <eng/Node>
#include <eng/Spatial>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace screenpicturetest {

using namespace GameClient;

class PictureTest : public fxstage::FXStageGLTest {
protected:
    // A stage drawing pictures of that size, with the HUD's screen and viewport the same, so that
    // the screen FX lay out for it.
    void restage(int width, int height) {
        stage.reset();
        fxstage::FXStage::Options options;
        options.realGL = true;
        options.width = width;
        options.height = height;
        stage.reset(new fxstage::FXStage(options));
        UIManager& ui = *stage->scene->uiManager;
        ui.screenWidth = width;
        ui.screenHeight = height;
        ui.hudViewport = UIManager::Rect{0, 0, width, height};
    }

    // The box round the pixels that are not background (black); empty when there are none.
    struct Box {
        int left = INT_MAX, bottom = INT_MAX, right = -1, top = -1;
        bool empty() const { return right < 0; }
    };
    static Box litBox(const fxstage::Picture& picture) {
        Box box;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (picture.near(x, y, 0, 0, 0, 16)) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y);
                box.top = std::max(box.top, y);
            }
        }
        return box;
    }
};

// A quad of 3 × 3 lying flat ("XZ") under the hero shows its solid yellow picture wherever the
// ground within it is seen, and nothing beyond.
TEST_F(PictureTest, AGroundQuadLiesOnTheGroundShowingItsPicture) {
    if (!stage) return;
    stage->define("fx.ground", "cgo/fx/quad",
                  "scaleX = 3, scaleZ = 3, orient = \"XZ\", fadeInTime = 0, attachmentTypeOverride = { kind = \"Local\" },"
                  " material = { script = \"cgo/material/fx\", parameters = {"
                  " baseTexture = { baseName = \"fx.wedge.marker.01\" }, blendStyle = \"None\", isLit = false,"
                  " otherSettings = { cullMode = \"None\" } } }");
    const FXControllerPtr fx = stage->build("fx.ground", stage->hero);
    ASSERT_TRUE(fx);
    ASSERT_TRUE(stage->deploy(fx));
    stage->run(0.2f);
    const fxstage::Picture picture = stage->render();
    for (const glm::vec3& ground : {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(-1.0f, 0.0f, -1.0f),
                                    glm::vec3(1.0f, 0.0f, -1.0f), glm::vec3(-1.0f, 0.0f, 1.0f)}) {
        const glm::vec2 at = stage->screenPoint(ground);
        EXPECT_TRUE(picture.near(static_cast<int>(at.x), static_cast<int>(at.y), 0xf0, 0xc0, 0x40, 32))
            << "the picture at (" << ground.x << ", 0, " << ground.z << ")";
    }
    for (const glm::vec3& beyond : {glm::vec3(4.5f, 0.0f, 0.0f), glm::vec3(-4.5f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 4.5f),
                                    glm::vec3(0.0f, 0.0f, -4.5f)}) {
        const glm::vec2 at = stage->screenPoint(beyond);
        EXPECT_TRUE(picture.near(static_cast<int>(at.x), static_cast<int>(at.y), 0, 0, 0, 16))
            << "the background at (" << beyond.x << ", 0, " << beyond.z << ")";
    }
}

// A damage number over the monster: the text stands on the monster's screen point (its anchor,
// the ground under it, with no offset and no drift yet), centred on it.
TEST_F(PictureTest, AScreenMessageStandsAtItsAnchorsScreenPoint) {
    if (!stage) return;
    restage(128, 128);
    stage->define("fx.number", "cgo/fx/screenMessage", "text = \"%d\"");
    const FXControllerPtr fx = stage->build("fx.number", stage->monster, AttachmentType::NONE,
                                            eng::Handle<FXContext>(new FormattedMessageFXContext(88, 0)));
    ASSERT_TRUE(fx);
    ASSERT_TRUE(stage->deploy(fx));
    stage->frame(0.0f);
    const Box box = litBox(stage->render());
    ASSERT_FALSE(box.empty()) << "the text is drawn";
    const glm::vec2 anchor = stage->screenPoint(stage->monster->getSpatial()->getWorldTranslation());
    EXPECT_NEAR(anchor.x, 0.5f * static_cast<float>(box.left + box.right), 3.0f) << "centred on it";
    EXPECT_NEAR(anchor.y, static_cast<float>(box.bottom), 3.0f) << "standing on it";
    EXPECT_GT(box.right - box.left, 8) << "two digits wide";
    EXPECT_GT(box.top - box.bottom, 6) << "a line of text high";
}

// A comic page of 1024 x 512 (its own size, no "basis") is drawn 1280 x 640 in the middle of a
// 1280 x 720 and of a 1280 x 1024 viewport, whole and the right way round (a quarter of each
// colour), on black; the HUD is hidden meanwhile.
TEST_F(PictureTest, AComicPageIsDrawnFittedToTheViewportOnBlack) {
    if (!stage) return;
    // Quarters: red top left, green top right, blue bottom left, white bottom right.
    std::vector<std::string> rows(512);
    for (int row = 0; row < 512; ++row)
        rows[row] = row < 256 ? std::string(512, 'R') + std::string(512, 'G') : std::string(512, 'B') + std::string(512, '.');
    const std::vector<unsigned char> png = testsupport::rgbaPng(rows);
    const std::string page(png.begin(), png.end());
    const struct Case {
        int width, height;
    } cases[] = {{1280, 720}, {1280, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        restage(c.width, c.height);
        stage->kit.level->resourceManager = stage->bucket->getManager();
        stage->writeFile("texture/comic.page.01.png", page);
        stage->define("fx.comic", "cgo/fx/comicOverlay", "textureName = \"comic.page.01.png\", fadeInTime = 0");
        const FXControllerPtr fx = stage->build("fx.comic", stage->hero);
        ASSERT_TRUE(fx);
        ASSERT_TRUE(stage->deploy(fx));
        stage->run(0.2f);
        EXPECT_FALSE(stage->scene->uiManager->hudVisible);
        const fxstage::Picture picture = stage->render();
        const Box box = litBox(picture);
        const int bottom = (c.height - 640) / 2;
        EXPECT_NEAR(0, box.left, 1);
        EXPECT_NEAR(1279, box.right, 1);
        EXPECT_NEAR(bottom, box.bottom, 1);
        EXPECT_NEAR(bottom + 639, box.top, 1);
        // Each quarter its colour up to the page's edges, where nothing of the opposite edge shows
        // (the picture is filtered: the seams between quarters blend over a few pixels).
        const struct Quarter {
            int left, bottom, r, g, b;
        } quarters[] = {{0, 320, 0xff, 0, 0}, {640, 320, 0, 0xff, 0}, {0, 0, 0, 0, 0xff}, {640, 0, 0xff, 0xff, 0xff}};
        for (const Quarter& q : quarters) {
            int other = 0;
            for (int y = bottom + q.bottom + (q.bottom ? 4 : 0); y < bottom + q.bottom + (q.bottom ? 320 : 316); ++y)
                for (int x = q.left + (q.left ? 4 : 0); x < q.left + (q.left ? 640 : 636); ++x)
                    if (!picture.near(x, y, q.r, q.g, q.b, 16)) ++other;
            EXPECT_EQ(0, other) << "the quarter at (" << q.left << ", " << q.bottom << ")";
        }
        fx->withdraw(true);
        stage->frame();
        EXPECT_TRUE(stage->scene->uiManager->hudVisible);
    }
}

// A comic page lies on its black background, drawn before it whatever the meshes' addresses, in
// front of the other screen FX (its sort hint, 100); it hides the HUD while it shows and shows it
// again once it has gone.
TEST(ComicOverlayPage, ItsBackgroundIsDrawnFirstAndTheHudIsHiddenWhileItShows) {
    fxstage::FXStage stage;
    // The comic loads its picture through the level's resource manager.
    stage.kit.level->resourceManager = stage.bucket->getManager();
    stage.define("fx.comic", "cgo/fx/comicOverlay",
                 "textureName = \"prompts/fx.encounter.survive.1024.png\", fadeInTime = 0, fadeOutTime = 0");
    const FXControllerPtr fx = stage.build("fx.comic", stage.hero);
    ASSERT_TRUE(fx);
    const eng::Handle<eng::Spatial>& page = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial();
    std::map<std::string, int32_t> orthoOrder;
    for (const eng::Handle<eng::Spatial>& mesh : eng::dynamicHandleCast<eng::Node>(page)->getChildren())
        orthoOrder[mesh->getName()] = mesh->getSceneHints()->orthoOrder;
    ASSERT_EQ(2u, orthoOrder.size());
    EXPECT_EQ(100, orthoOrder["Comic"]);
    EXPECT_EQ(99, orthoOrder["background"]);

    const UIManager& ui = *stage.scene->uiManager;
    EXPECT_TRUE(ui.hudVisible);
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_FALSE(ui.hudVisible) << "hidden while the page shows";
    stage.run(0.2f);
    EXPECT_FALSE(ui.hudVisible);
    fx->withdraw(true);
    stage.frame();
    EXPECT_TRUE(ui.hudVisible) << "shown again";
}

// "centerRandomize": three draws put the centre at (W r1, H r2) of the level's screen and scale
// both axes alike by "scaleRandomOffset" × (2 r3 − 1) + 1.
TEST(ScreenOverlayDraws, ARandomCentreAndSizeComeFromThreeDraws) {
    fxstage::FXStage stage;
    stage.kit.level->screenRect = Level::ScreenRect{0, 0, 1000, 500};
    stage.define("fx.spot", "cgo/fx/screenOverlay", "centerRandomize = true, scaleRandomOffset = { 0.2, 0.4 }");
    struct Case {
        double r1, r2, r3;
        glm::vec3 centre;
        glm::vec3 scale;
    } cases[] = {
        {0.25, 0.5, 0.75, glm::vec3(250.0f, 250.0f, 0.0f), glm::vec3(1.1f, 1.2f, 1.0f)},
        {0.0, 0.0, 0.0, glm::vec3(0.0f), glm::vec3(0.8f, 0.6f, 1.0f)},
        {0.5, 0.1, 0.5, glm::vec3(500.0f, 50.0f, 0.0f), glm::vec3(1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r1);
        const int before = stage.scriptedDraws();
        stage.script({c.r1, c.r2, c.r3});
        const FXControllerPtr fx = stage.build("fx.spot", stage.hero);
        ASSERT_TRUE(fx);
        EXPECT_EQ(before + 3, stage.scriptedDraws());
        const eng::Handle<eng::Spatial>& quad = eng::dynamicHandleCast<SpatialFXController>(fx)->getNode()->getSpatial();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(c.centre[axis], quad->getTranslation()[axis], 1e-3f) << "axis " << axis;
            EXPECT_NEAR(c.scale[axis], quad->getScale()[axis], 1e-5f) << "axis " << axis;
        }
        fx->destroy();
    }
}

} // namespace screenpicturetest
