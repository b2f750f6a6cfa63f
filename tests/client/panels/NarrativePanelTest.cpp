// The narrative panel headless on the recording renderer, its page sounds streamed from the sound
// tool's Ogg files through OpenAL Soft's null driver, one manual clock for its frames: pages in
// page-number order, a page's time on screen, skipping by key release or by CONTINUE only, the end
// with every sound stopped, and a narrative without usable pages.
#include "MenuFixture.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioUtil.h"
#include "audio/Sound.h"
#include "cgo/NarrativeCGO.h"
#include "panels/NarrativePanel.h"
#include "resource/ResourceLocation.h"
#include "util/Configuration.h"

#include "support/TempDir.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <string>

namespace NarrativePanelTest {

using GameClient::NarrativePanel;

struct FinishRecorder : public Gwen::Event::Handler {
    void finished() { ++count; }
    int count = 0;
};

class NarrativePanelTest : public menutest::MenuTest {
protected:
    NarrativePanelTest()
        : home("LOCALAPPDATA", dir.path()),
          drivers("ALSOFT_DRIVERS", "null"),
          sounds(new eng::DirectoryResourceLocator(std::string(THQ_SAMPLE_CONTENT_DIR) + "/sound")),
          music(new eng::DirectoryResourceLocator(std::string(THQ_SAMPLE_CONTENT_DIR) + "/music")) {
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Music.kind, music);
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        // Its entries are named relative to the content folder ("sound/...").
        eng::Handle<GameClient::AudioMetaDB> metaDB(new GameClient::AudioMetaDB(THQ_SAMPLE_CONTENT_DIR));
        metaDB->load(eng::Handle<eng::ResourceSource>(
            new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/audio.xml")));
        audio = GameClient::createAudioManager(metaDB, new GameClient::Configuration(Ice::createProperties()));
        for (const char* page : {"narrative.gameIntro.01.png", "narrative.gameIntro.02.png", "narrative.gameIntro.03.png"})
            renderer.textures[page] = Gwen::Point(64, 64);
        panel = new NarrativePanel(menuSkin.get(), nullptr, canvas);
        panel->audioManager = audio;
        panel->onFinished.AddVoid(&recorder, &FinishRecorder::finished);
    }
    ~NarrativePanelTest() override {
        delete panel;
        audio->shutdown();
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Music.kind, music);
    }

    static GameClient::NarrativePage page(int number, const std::string& sound, float fade) {
        GameClient::NarrativePage p;
        p.pageNumber = number;
        p.sound.name = sound;
        p.image = "narrative.gameIntro.0" + std::to_string(number);
        p.fadeIn = fade;
        p.fadeOut = fade;
        return p;
    }
    // The game's introduction as the content has it: pages numbered 3, 1, 2, a second each.
    static eng::Handle<GameClient::NarrativeCGO> gameIntro() {
        eng::Handle<GameClient::NarrativeCGO> story(new GameClient::NarrativeCGO());
        for (int number : {3, 1, 2})
            story->pages.push_back(page(number, "narrative.gameIntro.0" + std::to_string(number) + ".ogg", 0.5f));
        return story;
    }
    void play(const eng::Handle<GameClient::NarrativeCGO>& story) {
        panel->load(story);
        panel->start();
        panel->Show();
    }
    void tick() {
        advance(0.25);
        frame();
    }
    // Frames until the page index differs from `index`; the seconds that took.
    float timeOnPage(int index) {
        float seconds = 0.0f;
        while (panel->getPageIndex() == index && seconds < 60.0f) {
            tick();
            seconds += 0.25f;
        }
        return seconds;
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv home;
    testsupport::ScopedEnv drivers;
    eng::Handle<eng::ResourceLocator> sounds;
    eng::Handle<eng::ResourceLocator> music;
    eng::Handle<GameClient::AudioManager> audio;
    NarrativePanel* panel;
    FinishRecorder recorder;
};

TEST_F(NarrativePanelTest, PagesPlayInPageNumberOrderEachWhileItsSoundLasts) {
    play(gameIntro());
    const std::vector<NarrativePanel::Page>& pages = panel->getPages();
    ASSERT_EQ(3u, pages.size());
    EXPECT_EQ(1, pages[0].pageNumber);
    EXPECT_EQ(2, pages[1].pageNumber);
    EXPECT_EQ(3, pages[2].pageNumber);
    tick();
    EXPECT_TRUE(pages[0].picture->IsVisible());
    EXPECT_TRUE(pages[0].sound->isPlaying()) << "the sound starts with the fade-in";
    // 0.5 s in, a second of sound, 0.5 s out, then the next page.
    const float first = timeOnPage(0);
    EXPECT_NEAR(2.0f, first, 0.5f);
    EXPECT_EQ(1, panel->getPageIndex());
    EXPECT_FALSE(pages[0].picture->IsVisible());
    timeOnPage(1);
    timeOnPage(2);
    tick();
    EXPECT_EQ(1, recorder.count);
}

TEST_F(NarrativePanelTest, APageWithOneSecondFadesAndAFiveSecondSoundStaysAboutSevenSeconds) {
    eng::Handle<GameClient::NarrativeCGO> story(new GameClient::NarrativeCGO());
    story->pages.push_back(page(1, "test.narration.5s.ogg", 1.0f));
    play(story);
    ASSERT_EQ(1u, panel->getPages().size());
    EXPECT_NEAR(5.0f, panel->getPages()[0].duration, 0.05f);
    tick();
    const float seconds = 0.25f + timeOnPage(0);
    EXPECT_NEAR(7.0f, seconds, 0.6f);
}

TEST_F(NarrativePanelTest, AKeyReleaseSkipsAPageAndOnTheLastPageEndsWithEverySoundStopped) {
    play(gameIntro());
    tick();
    timeOnPage(0);
    tick();
    ASSERT_EQ(1, panel->getPageIndex());
    const std::vector<NarrativePanel::Page> pages = panel->getPages();
    // A press alone does nothing; its release starts page three, fading in from transparent.
    canvas->InputKey(Gwen::Key::Return, true);
    EXPECT_EQ(1, panel->getPageIndex());
    canvas->InputKey(Gwen::Key::Return, false);
    EXPECT_EQ(2, panel->getPageIndex());
    EXPECT_FALSE(pages[1].sound->isPlaying());
    tick();
    EXPECT_TRUE(pages[2].picture->IsVisible());
    EXPECT_LT(pages[2].picture->GetDrawColor().a, 255);

    canvas->InputKey(Gwen::Key::Return, true);
    canvas->InputKey(Gwen::Key::Return, false);
    EXPECT_EQ(NarrativePanel::DONE, panel->getState());
    for (const NarrativePanel::Page& p : pages) EXPECT_FALSE(p.sound->isPlaying());
    EXPECT_EQ(0, recorder.count);
    tick();
    EXPECT_EQ(1, recorder.count);
    EXPECT_TRUE(panel->getPages().empty());
}

TEST_F(NarrativePanelTest, WithTheContinueButtonOnlyContinueSkips) {
    panel->useContinueButton = true;
    play(gameIntro());
    tick();
    EXPECT_FALSE(panel->getContinueButton()->IsVisible());
    tick();
    tick();
    EXPECT_TRUE(panel->getContinueButton()->IsVisible()) << "once the first page has faded in";
    canvas->InputKey(Gwen::Key::Return, true);
    canvas->InputKey(Gwen::Key::Return, false);
    panel->OnMouseClickLeft(5, 5, true);
    panel->OnMouseClickLeft(5, 5, false);
    EXPECT_EQ(0, panel->getPageIndex());
    panel->getContinueButton()->OnPress();
    EXPECT_EQ(1, panel->getPageIndex());
}

TEST_F(NarrativePanelTest, ANarrativeWithoutUsablePagesFinishesOnTheFirstStepWithWarnings) {
    eng::Handle<GameClient::NarrativeCGO> story(new GameClient::NarrativeCGO());
    story->pages.push_back(page(1, "no.such.sound.ogg", 0.5f));
    story->pages.push_back(page(9, "narrative.gameIntro.01.ogg", 0.5f)); // no picture 09
    play(story);
    EXPECT_TRUE(panel->getPages().empty());
    EXPECT_EQ(0, recorder.count);
    tick();
    EXPECT_EQ(1, recorder.count);
    tick();
    EXPECT_EQ(1, recorder.count);
}

} // namespace NarrativePanelTest
