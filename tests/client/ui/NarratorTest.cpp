// The narrator on the HUD of a running level: announcements queued one after the other as the
// announcer FX hands them over (deployed by the narrator, shown while deployed, moving the queue
// on when withdrawn), the portrait's and glow's fades, the fallback pictures, the layout in the
// bottom right corner at the UI scale, and the teardown. GL window under a display (skipped
// without one).
#include "client/ui/support/HudHarness.h"

#include "fx/WithdrawType.h"
#include "ui/ClientHud.h"
#include "ui/Narrator.h"
#include "ui/TextureAtlas.h"

#include <eng/SubTex>
#include <eng/UILabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace narratortest {

using GameClient::FXControllerPtr;
using GameClient::Narrator;

// What the announcer FX does with the narrator, without its voice line: shows its picture and
// text when deployed and moves the queue on when withdrawn (the test withdraws it where the line
// would end).
class Announcement : public GameClient::FXController {
public:
    Announcement(const eng::Handle<GameClient::LevelScene>& scene, const std::string& image, const std::string& text)
        : FXController(scene, "fx.announce." + image, GameClient::WithdrawType::external()), scene(scene),
          image(image), text(text) {}
    void deployCallback() override { narrator().show(image, text); }
    void withdrawCallback() override {
        if (scene->uiManager && !narrator().isStopping()) narrator().next();
    }

private:
    Narrator& narrator() { return *scene->uiManager->getNarrator(); }
    eng::Handle<GameClient::LevelScene> scene;
    std::string image;
    std::string text;
};

class NarratorTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeUi();
        hidePlayerHud();
        narrator = ui->getNarrator();
    }
    void TearDown() override {
        narrator = nullptr;
        HudTest::TearDown();
    }

    FXControllerPtr announce(const std::string& image, const std::string& text) {
        FXControllerPtr announcement(new Announcement(kit->scene, image, text));
        narrator->enqueue(announcement);
        return announcement;
    }
    // Steps of a quarter second, which add up exactly.
    void run(float seconds, float dt = 0.25f) {
        for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f); ++i) frame(dt);
    }
    // The HUD root drawn over black; the pixel at (x, y) from the top left.
    std::vector<int> picture(int x, int y) {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
        return pixelAt(x, y);
    }
    float portrait() const { return narrator->getPortraitPanel()->opacity; }
    float glow() const { return narrator->getGlowPanel()->opacity; }
    float text() const { return narrator->getTextLabel()->opacity; }

    eng::Handle<Narrator> narrator;
};

TEST_F(NarratorTest, AnAnnouncementFadesInHoldsAndFadesOutWhenTheQueueRunsEmpty) {
    EXPECT_EQ(static_cast<eng::Node*>(ui->getHud().get()), narrator->getParent());
    EXPECT_FALSE(narrator->visible);
    const FXControllerPtr first = announce("warden", "The gate holds.");
    EXPECT_TRUE(first->isDeployed()) << "the first is deployed at once";
    EXPECT_EQ("The gate holds.", narrator->getTextLabel()->getText());
    EXPECT_FLOAT_EQ(1.0f, text());

    frame(0.25f);
    EXPECT_TRUE(narrator->visible);
    EXPECT_FLOAT_EQ(1.0f, portrait()) << "the portrait over 0.25 s";
    EXPECT_FLOAT_EQ(0.0f, glow());
    run(0.5f);
    EXPECT_FLOAT_EQ(0.5f, glow()) << "then the glow over 1 s";
    run(0.5f);
    EXPECT_FLOAT_EQ(1.0f, glow());
    run(2.25f);
    EXPECT_FLOAT_EQ(1.0f, glow()) << "held 2 s";
    run(1.0f);
    EXPECT_FLOAT_EQ(0.5f, glow()) << "then fading over 2 s";
    run(1.0f);
    EXPECT_FLOAT_EQ(0.0f, glow());
    run(3.0f);
    EXPECT_FLOAT_EQ(1.0f, portrait()) << "portrait and text stay while the announcement lasts";
    EXPECT_FLOAT_EQ(1.0f, text());

    first->withdraw(true);
    EXPECT_FALSE(narrator->isActive());
    run(1.0f);
    EXPECT_FLOAT_EQ(0.5f, portrait()) << "portrait and text fade together over 2 s";
    EXPECT_FLOAT_EQ(0.5f, text());
    EXPECT_TRUE(narrator->visible);
    run(1.0f);
    EXPECT_FLOAT_EQ(0.0f, portrait());
    EXPECT_FALSE(narrator->visible);
}

TEST_F(NarratorTest, ThePortraitIsDrawnInTheBottomRightCornerWhileItShows) {
    const FXControllerPtr line = announce("warden", "The gate holds.");
    run(0.5f);
    // The 48-pixel portrait, 20 pixels in from the narrator's right edge, on the inset's bottom.
    const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
    const int x = inset.x + inset.width - 20 - 24;
    const int y = SIDE - 1 - (inset.y + 24);
    const std::vector<int> shown = picture(x, y);
    EXPECT_GT(shown[0] + shown[1] + shown[2], 60);
    line->withdraw(true);
    // The glow, which was still coming in, goes first (2 s), then the portrait (2 s).
    run(4.25f);
    EXPECT_FALSE(narrator->visible);
    const std::vector<int> gone = picture(x, y);
    EXPECT_LT(gone[0] + gone[1] + gone[2], 10);
}

TEST_F(NarratorTest, ASecondAnnouncementWaitsAndAppearsWithoutANewFadeIn) {
    const FXControllerPtr first = announce("warden", "First.");
    const FXControllerPtr second = announce("nosuch", "Second.");
    EXPECT_FALSE(second->isDeployed()) << "it waits for the first";
    EXPECT_EQ(2u, narrator->getQueue().size());
    run(6.0f);
    EXPECT_FLOAT_EQ(1.0f, portrait());
    EXPECT_FLOAT_EQ(0.0f, glow()) << "the first's glow has come and gone";

    first->withdraw(true);
    EXPECT_TRUE(second->isDeployed());
    EXPECT_TRUE(narrator->isActive());
    EXPECT_EQ("Second.", narrator->getTextLabel()->getText());
    run(1.0f);
    EXPECT_FLOAT_EQ(1.0f, portrait()) << "at full opacity at once";
    EXPECT_FLOAT_EQ(0.0f, glow()) << "the glow does not come back";
    EXPECT_EQ(64, narrator->getPortraitPanel()->width) << "the fallback portrait";
}

TEST_F(NarratorTest, PicturesComeFromTheAtlasWithTheFallbackPair) {
    const struct {
        const char* image;
        int portrait;
        int glow;
    } cases[] = {{"warden", 48, 96}, {"nosuch", 64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        narrator->show(c.image, "line");
        EXPECT_EQ(c.portrait, narrator->getPortraitPanel()->width);
        EXPECT_EQ(c.portrait, narrator->getPortraitPanel()->height);
        EXPECT_EQ(c.glow, narrator->getGlowPanel()->width);
    }
    EXPECT_EQ(TextureAtlas::getTexture(Narrator::FALLBACK_IMAGE)->width, 64);
}

TEST_F(NarratorTest, ItSitsInTheBottomRightCornerWithTheTextCentredAbove) {
    narrator->show("warden", "The gate holds.");
    const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
    const int32_t w = 350;
    EXPECT_EQ(w, narrator->getLabelWidth());
    EXPECT_EQ(w, narrator->width) << "the label is wider than the portrait";
    EXPECT_EQ(inset.x + inset.width - w, narrator->getX());
    EXPECT_EQ(inset.y, narrator->getY());
    EXPECT_EQ(w - 48 - 20, narrator->getPortraitPanel()->getX()) << "20 pixels from the right edge";
    EXPECT_EQ(0, narrator->getPortraitPanel()->getY());
    EXPECT_EQ(w - 48 - 20 - 24, narrator->getGlowPanel()->getX()) << "centred on the portrait";
    EXPECT_EQ(-24, narrator->getGlowPanel()->getY());
    EXPECT_EQ(0, narrator->getTextLabel()->getX());
    EXPECT_EQ(48, narrator->getTextLabel()->getY()) << "above the portrait";
    EXPECT_EQ(48 + narrator->getTextLabel()->height, narrator->height);
}

TEST_F(NarratorTest, AtUIScaleOneAndAHalfTheTextIs525WideAtSize24) {
    // The UI manager keeps scale 1; a frame of another scale as a later one may give it.
    const_cast<GameClient::UIManager::ScreenFrame&>(ui->getScreenFrame()).scale = 1.5f;
    narrator->show("warden", "The gate holds.");
    EXPECT_EQ(525, narrator->getTextLabel()->width);
    EXPECT_EQ(24, narrator->getTextLabel()->fontStyle.size);
    EXPECT_EQ(72, narrator->getPortraitPanel()->width);
    EXPECT_EQ(144, narrator->getGlowPanel()->height);
}

TEST_F(NarratorTest, NextOnAnEmptyQueueDoesNothingAndTheTeardownEndsEverything) {
    narrator->next();
    EXPECT_FALSE(narrator->isActive());
    EXPECT_TRUE(narrator->getQueue().empty());

    announce("warden", "One.");
    const FXControllerPtr waiting = announce("warden", "Two.");
    EXPECT_EQ(1u, ui->updaters.count(GameClient::RemovableUpdaterPtr(narrator.get())));
    destroyUi();
    EXPECT_TRUE(narrator->isStopping());
    EXPECT_TRUE(narrator->getQueue().empty());
    EXPECT_TRUE(waiting->isDestroyed()) << "queued announcements are destroyed";

    const FXControllerPtr late(new Announcement(kit->scene, "warden", "Late."));
    narrator->enqueue(late);
    EXPECT_FALSE(late->isDeployed()) << "ignored after the teardown";
    EXPECT_TRUE(narrator->getQueue().empty());
}

} // namespace narratortest
