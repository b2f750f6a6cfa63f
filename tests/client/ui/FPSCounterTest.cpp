// The frame-rate label: counted over about a second, shown with two decimals in the bottom-right
// corner of the HUD viewport, silent while hidden. Text is laid out with the font tool's DejaVu
// render under the chat family.
#include "ui/FPSCounter.h"

#include "ui/UIManager.h"

#include <eng/FontProvider>
#include <eng/RenderedText>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/TextTypes>

#include <gtest/gtest.h>

namespace FPSCounterTest {

class FPSCounterTest : public ::testing::Test {
protected:
    FPSCounterTest() : fonts(new eng::DirectoryResourceLocator(THQ_SAMPLE_FONT_DIR)), ui(new GameClient::UIManager()) {
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("chat", 16, false, false), "dejavusans-16");
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        ui->hudViewport = GameClient::UIManager::Rect{20, 10, 600, 400};
        counter = new GameClient::FPSCounter(ui.get());
    }
    ~FPSCounterTest() override {
        counter = nullptr;
        eng::TextFactory::releaseSharedInstance();
        eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
    }

    eng::Handle<eng::ResourceLocator> fonts;
    eng::Handle<GameClient::UIManager> ui;
    eng::Handle<GameClient::FPSCounter> counter;
};

TEST_F(FPSCounterTest, TheRateIsShownOnceASecondInTheBottomRightCorner) {
    EXPECT_EQ("chat", counter->fontStyle.name);
    EXPECT_EQ(16, counter->fontStyle.size);
    EXPECT_EQ("FPS", counter->getText());
    const float steps[] = {0.5f, 0.5f, 0.5f, 0.5f, 2.5f};
    const char* shown[] = {"FPS", "2.00", "2.00", "2.00", "0.40"};
    for (int i = 0; i < 5; ++i) {
        counter->update(steps[i]);
        EXPECT_EQ(shown[i], counter->getText()) << "update " << i;
    }
    EXPECT_GT(counter->width, 0);
    EXPECT_EQ(counter->minimumWidth, counter->width);
    EXPECT_EQ(20 + 600 - counter->getOuterWidth(), counter->getX());
    EXPECT_EQ(10, counter->getY());
}

TEST_F(FPSCounterTest, HiddenItNeitherCountsNorShows) {
    counter->update(0.5f);
    counter->setVisible(false);
    for (int i = 0; i < 10; ++i) counter->update(1.0f);
    EXPECT_EQ("FPS", counter->getText());
    counter->setVisible(true);
    // The half second counted before it was hidden still counts: 2 frames in 1.5 s.
    counter->update(1.0f);
    EXPECT_EQ("1.33", counter->getText());
}

} // namespace FPSCounterTest
