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

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace NarrativePanelTest {

using GameClient::NarrativePanel;

// Derives from the toolkit's handler class so that its member function can be attached to the
// panel's event. It counts instead of setting a flag, so a second firing is noticed.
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
        // The locators are registered with static calls and so outlive the fixture unless removed.
        // The handles are kept as members because the destructor needs the same ones to take them
        // out again.
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Music.kind, music);
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        // Its entries are named relative to the content folder ("sound/...").
        eng::Handle<GameClient::AudioMetaDB> metaDB(new GameClient::AudioMetaDB(THQ_SAMPLE_CONTENT_DIR));
        // The metadata is loaded before the audio manager is created from it.
        metaDB->load(eng::Handle<eng::ResourceSource>(
            new eng::FileResourceSource(std::string(THQ_SAMPLE_CONTENT_DIR) + "/audio.xml")));
        audio = GameClient::createAudioManager(metaDB, new GameClient::Configuration(Ice::createProperties()));
        // The renderer knows just these three pictures, under names with ".png", while page()
        // names its image without the extension. Any other page number therefore has no picture,
        // which the last test relies on.
        for (const char* page : {"narrative.gameIntro.01.png", "narrative.gameIntro.02.png", "narrative.gameIntro.03.png"})
            renderer.textures[page] = Gwen::Point(64, 64);
        panel = new NarrativePanel(menuSkin.get(), nullptr, canvas);
        // Must be set before play(), after which the tests expect each page to have its sound and
        // duration.
        panel->audioManager = audio;
        panel->onFinished.AddVoid(&recorder, &FinishRecorder::finished);
    }
    ~NarrativePanelTest() override {
        // The panel goes first, while the audio manager, the recorder and the canvas it was built
        // on still exist; the locators go last, after the audio has shut down.
        delete panel;
        audio->shutdown();
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Sound.kind, sounds);
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Music.kind, music);
    }

    // Meant for single digits, as the image name puts a fixed "0" before the number. One fade time
    // serves both directions.
    static GameClient::NarrativePage page(int number, const std::string& sound, float fade) {
        GameClient::NarrativePage p;
        p.pageNumber = number;
        p.sound.name = sound;
        p.image = "narrative.gameIntro.0" + std::to_string(number);
        p.fadeIn = fade;
        p.fadeOut = fade;
        return p;
    }
    // The game's introduction as the content has it: pages numbered 3, 1, 2.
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
    // The clock moves before the frame runs, so that frame already sees the quarter second as
    // elapsed.
    void tick() {
        advance(0.25);
        frame();
    }
    // Frames until the page index differs from `index`; the seconds that took.
    float timeOnPage(int index) {
        // The 60-second cap, 240 ticks, keeps a page that never ends from hanging the test. The
        // result is a multiple of 0.25, and 0 if the panel is already on another page.
        float seconds = 0.0f;
        while (panel->getPageIndex() == index && seconds < 60.0f) {
            tick();
            seconds += 0.25f;
        }
        return seconds;
    }

    // Declared before `home`, because members are initialised in this order and `home` takes its
    // path from here.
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
    // 0.5 s in, as long as its sound, 0.5 s out, then the next page.
    const float first = timeOnPage(0);
    // The tick made above is not in `first`, and the time is counted in quarter seconds, hence a
    // tolerance of two ticks.
    EXPECT_NEAR(0.5f + pages[0].duration + 0.5f, first, 0.5f);
    EXPECT_EQ(1, panel->getPageIndex());
    EXPECT_FALSE(pages[0].picture->IsVisible());
    timeOnPage(1);
    timeOnPage(2);
    // onFinished fires during a frame, so one more is run before the count is read.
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
    // The tick already made is added back: one second in, five of sound and one out should give
    // about 7.
    const float seconds = 0.25f + timeOnPage(0);
    EXPECT_NEAR(7.0f, seconds, 0.6f);
}

// The story's lines as the title tool writes them on its pages ("01 <line>"), with their words.
std::vector<int> storyLineWords() {
    // If the file can't be opened, the loop doesn't run and the result is empty; the caller's
    // check for three lines catches that.
    std::ifstream in(THQ_STORY_LINES);
    std::vector<int> words;
    for (std::string line; std::getline(in, line);) {
        // The length check also protects the substr(3) below, which throws when the start lies
        // beyond the end of the line.
        if (line.size() < 4 || line[0] == '#') continue;
        // Dropping the first three characters keeps the page number out of the count: "01 Once
        // upon a time" gives 4 words.
        std::istringstream text(line.substr(3));
        int count = 0;
        for (std::string word; text >> word;) ++count;
        words.push_back(count);
    }
    return words;
}

TEST_F(NarrativePanelTest, EachPageOfTheStoryStaysLongEnoughToReadItsLine) {
    // Nobody reads a line faster than at 120 words a minute while also looking at the picture.
    const std::vector<int> words = storyLineWords();
    ASSERT_EQ(3u, words.size()) << THQ_STORY_LINES;
    play(gameIntro());
    tick();
    for (int index = 0; index < 3; ++index) {
        // At that speed a word takes half a second, so a line of 12 words needs 6 seconds on
        // screen.
        const float readingTime = words[static_cast<size_t>(index)] * 60.0f / 120.0f;
        const float shown = timeOnPage(index);
        EXPECT_GE(shown, readingTime) << "page " << index + 1 << " with " << words[static_cast<size_t>(index)]
                                      << " words";
        if (index < 2) { EXPECT_EQ(index + 1, panel->getPageIndex()); }
    }
}

TEST_F(NarrativePanelTest, AKeyReleaseSkipsAPageAndOnTheLastPageEndsWithEverySoundStopped) {
    play(gameIntro());
    tick();
    timeOnPage(0);
    tick();
    ASSERT_EQ(1, panel->getPageIndex());
    // A copy, not a reference: the panel's own list is empty by the end, and the sounds must still
    // be reachable after the last skip.
    const std::vector<NarrativePanel::Page> pages = panel->getPages();
    // A press alone does nothing; its release starts page three, fading in from transparent.
    canvas->InputKey(Gwen::Key::Return, true);
    EXPECT_EQ(1, panel->getPageIndex());
    canvas->InputKey(Gwen::Key::Return, false);
    EXPECT_EQ(2, panel->getPageIndex());
    // The skip stops the sound within the key event itself, before any frame runs.
    EXPECT_FALSE(pages[1].sound->isPlaying());
    tick();
    EXPECT_TRUE(pages[2].picture->IsVisible());
    // One tick is 0.25 s into a 0.5 s fade, so the picture can't be opaque yet.
    EXPECT_LT(pages[2].picture->GetDrawColor().a, 255);

    canvas->InputKey(Gwen::Key::Return, true);
    canvas->InputKey(Gwen::Key::Return, false);
    EXPECT_EQ(NarrativePanel::DONE, panel->getState());
    for (const NarrativePanel::Page& p : pages) EXPECT_FALSE(p.sound->isPlaying());
    // Skipping the last page only changes the state; the event waits for the next frame, which
    // also finds the pages cleared.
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
    // The first tick left the page halfway through its 0.5 s fade; these two bring it to 0.75 s,
    // past the end of it.
    tick();
    tick();
    EXPECT_TRUE(panel->getContinueButton()->IsVisible()) << "once the first page has faded in";
    canvas->InputKey(Gwen::Key::Return, true);
    canvas->InputKey(Gwen::Key::Return, false);
    // The click goes straight to the panel with both press and release, so neither half may turn
    // the page in this mode.
    panel->OnMouseClickLeft(5, 5, true);
    panel->OnMouseClickLeft(5, 5, false);
    EXPECT_EQ(0, panel->getPageIndex());
    panel->getContinueButton()->OnPress();
    EXPECT_EQ(1, panel->getPageIndex());
}

TEST_F(NarrativePanelTest, ANarrativeWithoutUsablePagesFinishesOnTheFirstStepWithWarnings) {
    eng::Handle<GameClient::NarrativeCGO> story(new GameClient::NarrativeCGO());
    // Each page lacks one thing: this one its sound, the next its picture. Either gap is enough
    // for the panel to drop the page.
    story->pages.push_back(page(1, "no.such.sound.ogg", 0.5f));
    story->pages.push_back(page(9, "narrative.gameIntro.01.ogg", 0.5f)); // no picture 09
    play(story);
    EXPECT_TRUE(panel->getPages().empty());
    EXPECT_EQ(0, recorder.count);
    tick();
    EXPECT_EQ(1, recorder.count);
    // A second step shows that an empty narrative reports its end once and not on every frame.
    tick();
    EXPECT_EQ(1, recorder.count);
}

} // namespace NarrativePanelTest
