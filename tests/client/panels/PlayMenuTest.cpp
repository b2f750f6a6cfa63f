// The party frame's slots on the menus' headless canvas, with a started local platform service and
// the client's platform services over it (an online login's voice chat where a test needs one):
// the voice indicator as the player's recorded voice reaches the voice chat, the player menu under
// or above its arrow, and the portrait taken from the platform's cached avatar.
#include "MenuFixture.h"

#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "panels/PlayMenu.h"
#include "platform/PlatformService.h"
#include "ui/TextureAtlas.h"

#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <eng/SubTex>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PlayMenuTest {

using namespace GameClient;

// The platform services' owner in online play, nothing else.
class OnlineHost : public SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

GameContract::GroupMember member(const std::string& id, bool leader) {
    GameContract::GroupMember m;
    m.userId = id;
    m.userName = id;
    m.leader = leader;
    return m;
}

void collectItems(Gwen::Controls::Base* control, std::vector<std::string>& texts) {
    for (Gwen::Controls::Base* child : control->GetChildren()) {
        if (auto* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child)) texts.push_back(item->GetText());
        collectItems(child, texts);
    }
}

class PartySlotsTest : public menutest::MenuTest {
protected:
    PartySlotsTest() { canvas->SetSize(1280, 720); }
    ~PartySlotsTest() override {
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        steam.reset();
        if (service) service->shutdown();
    }

    // The platform of the player with that user id, whose avatar the folder may hold.
    void startPlatform(const std::string& userId) {
        dir.write("tqv.properties", "platform.userId=" + userId + "\nplatform.personaName=Me\n");
        service.reset(new Platform::Service());
        Platform::Settings settings;
        settings.folder = dir.path();
        service->start(settings);
        const char* argv[] = {"thornquill"};
        steam.reset(new SteamWorks(host, *service, 1, argv));
        for (int i = 0; i < 10 && steam->getStatsState() != SteamWorks::STATS_LOADED; ++i) service->runCallbacks();
    }
    // The microphone hears a moment of voice and the voice chat's frame step sends it.
    void speak(VOIP* voice, float frameTime) {
        const std::vector<unsigned char> pcm(440, 7);
        service->feedVoice(pcm.data(), pcm.size());
        voice->update(frameTime);
    }
    PartyFrame* makeParty() {
        PartyFrame* party = new PartyFrame(menuSkin.get(), nullptr, nullptr, canvas);
        party->SetBounds(0, 0, 800, 600);
        frame();
        return party;
    }
    // The indicator's image index after each frame step of 0.125 s; -1 while it is dark.
    static std::vector<int> indicatorSteps(PartyFrame* party, PartyPlayerFrame* slot, int steps) {
        std::vector<int> seen;
        for (int i = 0; i < steps; ++i) {
            party->updateVoiceIndicators(0.125f);
            seen.push_back(slot->getVoiceIndicator()->IsHidden() ? -1 : slot->getVoiceImageIndex());
        }
        return seen;
    }
    std::vector<Gwen::Controls::Menu*> openMenus() const {
        std::vector<Gwen::Controls::Menu*> menus;
        for (Gwen::Controls::Base* child : canvas->GetChildren())
            if (auto* menu = Gwen::gwen_cast<Gwen::Controls::Menu>(child))
                if (menu->IsVisible()) menus.push_back(menu);
        return menus;
    }

    testsupport::TempDir dir;
    OnlineHost host;
    std::unique_ptr<Platform::Service> service;
    std::unique_ptr<SteamWorks> steam;
};

TEST_F(PartySlotsTest, NewVoiceLightsTheSlotCyclingFourImagesASecondAndGoesDarkHalfASecondAfter) {
    startPlatform("4242");
    steam->beginLogin();
    VOIP* voice = steam->getVoice();
    ASSERT_TRUE(voice);
    voice->setRecording(true);
    PartyFrame* party = makeParty();
    const std::string own = steam->getAccountId();
    party->setMembers({member(own, true), member("s:55", false)}, own);
    PartyPlayerFrame* slot = party->getSlot(0);
    ASSERT_TRUE(slot->isOwnSlot());

    EXPECT_EQ(std::vector<int>(2, -1), indicatorSteps(party, slot, 2)) << "no voice yet";
    speak(voice, 0.25f);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2, -1}), indicatorSteps(party, slot, 5));
    EXPECT_TRUE(party->getSlot(1)->getVoiceIndicator()->IsHidden()) << "the other member said nothing";

    // Nothing newer: it stays dark; new voice starts the cycle again from the first image, and
    // voice during the cycle keeps it going without a restart.
    EXPECT_EQ(std::vector<int>(2, -1), indicatorSteps(party, slot, 2));
    speak(voice, 0.1f);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), indicatorSteps(party, slot, 3));
    speak(voice, 0.1f);
    EXPECT_EQ((std::vector<int>{2, 2, 3, 3, -1}), indicatorSteps(party, slot, 5));
    voice->setRecording(false);
}

TEST_F(PartySlotsTest, AnotherPlayersMenuOpensUnderItsArrowOrUpwardsAtTheBottomAndEndsAtTheRightEdge) {
    PartyPlayerFrame* slot = new PartyPlayerFrame(nullptr, nullptr, canvas);
    slot->setPlayer("s:55", "avatar.01", false);
    const int width = 300;
    const int height = 80;
    enum Expect { BELOW, ABOVE, PUSHED_LEFT };
    const struct {
        int x, y;
        Expect expect;
        const char* where;
    } cases[] = {{100, 100, BELOW, "room below"},
                 {100, -1, ABOVE, "with the arrow just above the canvas's bottom"},
                 {-1, 100, PUSHED_LEFT, "with the arrow at the canvas's right edge"}};
    for (const auto& c : cases) {
        // -1: the slot placed so that its arrow ends at the canvas's right edge, or 5 pixels
        // above its bottom, where the menu has no room below the arrow.
        const int x = c.x >= 0 ? c.x : 1280 - slot->getMenuArrow()->Right();
        const int y = c.y >= 0 ? c.y : 720 - 5 - slot->getMenuArrow()->Bottom();
        slot->SetBounds(x, y, width, height);
        frame();
        IconButton* arrow = slot->getMenuArrow();
        ASSERT_TRUE(arrow->IsVisible()) << c.where;
        const Gwen::Point arrowAt = arrow->LocalPosToCanvas(Gwen::Point(0, 0));
        click(arrowAt.x + arrow->Width() / 2, arrowAt.y + arrow->Height() / 2);
        frame();
        const std::vector<Gwen::Controls::Menu*> menus = openMenus();
        ASSERT_EQ(1u, menus.size()) << c.where;
        Gwen::Controls::Menu* menu = menus[0];
        std::vector<std::string> items;
        collectItems(menu, items);
        EXPECT_EQ((std::vector<std::string>{"PROFILE", "MUTE PLAYER"}), items) << "no friends frame: " << c.where;
        switch (c.expect) {
        case BELOW:
            EXPECT_EQ(arrowAt.y + arrow->Height(), menu->Y()) << c.where;
            EXPECT_EQ(arrowAt.x, menu->X()) << c.where;
            break;
        case ABOVE:
            ASSERT_GT(arrowAt.y + arrow->Height() + menu->Height(), 720) << "the case must leave no room below";
            EXPECT_EQ(arrowAt.y, menu->Bottom()) << c.where;
            EXPECT_EQ(arrowAt.x, menu->X()) << c.where;
            break;
        case PUSHED_LEFT:
            ASSERT_GT(arrowAt.x + menu->Width(), 1280) << "the case must reach past the edge";
            EXPECT_EQ(1280, menu->Right()) << c.where;
            EXPECT_EQ(arrowAt.y + arrow->Height(), menu->Y()) << c.where;
            break;
        }
        menu->Close();
        frame();
    }
}

TEST_F(PartySlotsTest, APortraitIsThePlatformsCachedAvatarOfThePlayerElseTheUnknownPicture) {
    const std::vector<unsigned char> png = testsupport::rgbaPng({"#B", ".."});
    dir.write("platform/avatars/4242.png", std::string(png.begin(), png.end()));
    startPlatform("4242");
    const eng::Handle<eng::TextureKey> cached = steam->getAvatar("s:4242");
    ASSERT_TRUE(cached) << "the platform keeps the player's avatar";
    PartyPlayerFrame* slot = new PartyPlayerFrame(nullptr, nullptr, canvas);
    FramedTexturedRect* icon = slot->getPortrait()->getIconLayer();

    slot->setPlayer("s:4242", "avatar.03", true);
    ASSERT_TRUE(icon->getPicture());
    EXPECT_EQ(cached, icon->getPicture()->texture) << "the cached avatar, not an atlas picture";
    EXPECT_TRUE(slot->getPortrait()->IsVisible());
    EXPECT_TRUE(icon->IsVisible());

    // A player the platform has no avatar of: the atlas's "unknown", found at once (the account id
    // is no picture's name to ask the atlas for first).
    testsupport::CaptureAppender capture;
    slot->setPlayer("s:77", "avatar.03", false);
    EXPECT_EQ(std::vector<std::string>(), capture.messages());
    const eng::Handle<eng::SubTex> unknown = TextureAtlas::getTexture("unknown", "");
    ASSERT_TRUE(unknown);
    ASSERT_TRUE(icon->getPicture());
    EXPECT_EQ(unknown->texture, icon->getPicture()->texture);
    EXPECT_EQ((std::vector<int>{unknown->x, unknown->y, unknown->width, unknown->height}),
              (std::vector<int>{icon->getPicture()->x, icon->getPicture()->y, icon->getPicture()->width,
                                icon->getPicture()->height}));

    // Back to the player, then an empty slot: no portrait at all.
    slot->setPlayer("s:4242", "avatar.03", true);
    EXPECT_EQ(cached, icon->getPicture()->texture);
    slot->setPlayer("", "Offline", false);
    EXPECT_FALSE(slot->getPortrait()->IsVisible());
}

} // namespace PlayMenuTest
