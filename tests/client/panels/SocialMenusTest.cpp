// The friends list, its rows and menus, the friends frame, the social page, the invitations with
// their dialog, and the JOIN page's list of running games, on the menus' headless canvas. The
// platform friends come from a started local platform service (presence "location", "level" and
// "connect" from its files); the hub is a test hub that records what the invitations ask of it.
#include "MenuFixture.h"

#include "client/PersonaRegistry.h"
#include "client/SteamWorks.h"
#include "panels/Friends.h"
#include "panels/FriendsList.h"
#include "panels/InviteMenu.h"
#include "panels/MenuPanel.h"
#include "panels/OnlineMenu.h"
#include "panels/PlayMenu.h"
#include "panels/SocialMenu.h"
#include "panels/SubTexPanel.h"
#include "platform/PlatformService.h"
#include "util/GameTask.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Controls/Text.h>

#include <eng/Clock>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace SocialMenusTest {

using namespace GameClient;

// Records what the invitations and the friends frame ask of the hub.
class TestHub : public MenuPanel {
public:
    // skin is inherited from MenuPanel and so is set in the body instead of the initializer list.
    TestHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    MainMenu* getMainMenu() override { return nullptr; }
    FriendsFrame* getFriendsFrame() override { return frame; }
    // Blocking and leaving are only noted down, so a test can check both that a request was made
    // and that none was.
    void blockPlayer(const std::string& playerId) override { blocks.push_back(playerId); }
    void leaveToMainMenu() override { ++leaves; }

    Gwen::Controls::Canvas* canvas;
    // Null until a test makes a friends frame and assigns it here.
    FriendsFrame* frame = nullptr;
    std::vector<std::string> blocks;
    int leaves = 0;
};

// The platform services' owner: offline or online play, nothing else.
class Host : public SteamWorksHost {
public:
    bool isOnline() const override { return online; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    // Passes the platform's friends on to the frame, as the last step of
    // SteamWorks::updateFriendList in the frame test. Tests that start the platform without a
    // frame leave it null, hence the check.
    void setFriends(const std::vector<FriendEntry>& entries) override {
        if (frame) frame->setFriends(entries);
    }
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return frame ? frame->list : nullptr; }
    bool online = true;
    FriendsFrame* frame = nullptr;
};

// A list whose online-play flag the test sets.
class TestList : public FriendsList {
public:
    TestList(MenuSkin* skin, Gwen::Controls::Base* parent) : FriendsList(skin, nullptr, parent) {}
    // Overrides the list's own answer, so a test can switch between online and offline play
    // between two menus.
    bool isOnlinePlay() const override { return online; }
    bool online = true;
};

// state is a FriendEntry constant or its bare number. In the tests below 2 reads "IN GAME", and 4
// is the state that the friends frame moves to the pending rows.
FriendInfo friendOf(const std::string& id, const std::string& name, int state, const std::string& level = "") {
    FriendInfo info;
    info.accountId = id;
    info.personaName = name;
    info.status = state;
    info.level = level;
    return info;
}

GameContract::PlayerIdentity player(const std::string& id, const std::string& name) {
    return GameContract::PlayerIdentity{id, name, "avatar.01"};
}

// Reads the labels and not the FriendInfo records, so it checks the text on show, including after
// a rename.
std::vector<std::string> namesOf(const std::vector<FriendItem*>& rows) {
    std::vector<std::string> names;
    for (const FriendItem* row : rows) names.push_back(row->getNameLabel()->GetText());
    return names;
}

// The colour override of the label's text (alpha 0: the style's colour).
Gwen::Color overrideOf(Gwen::Controls::Label* label) {
    for (Gwen::Controls::Base* child : label->GetChildren())
        if (auto* text = dynamic_cast<Gwen::ControlsInternal::Text*>(child)) return text->ColorOverride();
    // Returned when the label has no text child. Its alpha is not 0 and no test expects this
    // colour, so such a label fails both the colour checks and the "style's colour" checks.
    return Gwen::Color(1, 2, 3, 4);
}

// Walks the whole tree depth first and appends in child order, so entries come out in the order
// they stand in the menu, however deeply the menu nests them.
void collectItems(Gwen::Controls::Base* control, std::vector<std::string>& texts) {
    for (Gwen::Controls::Base* child : control->GetChildren()) {
        if (auto* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child)) texts.push_back(item->GetText());
        collectItems(child, texts);
    }
}

class SocialMenusTest : public menutest::MenuTest {
protected:
    // The size is fixed because the test of the menu's direction places its list against the right
    // and bottom edges of 1280 x 720.
    SocialMenusTest() {
        canvas->SetSize(1280, 720);
        hub = new TestHub(menuSkin.get(), canvas);
    }
    ~SocialMenusTest() override {
        // The controls go first: the lists leave the registry, which is a member of this fixture.
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        // SteamWorks was built on a reference to the service, so it goes before the service is
        // shut down. The hub handle is released last, after the controls that were given its raw
        // pointer.
        steam.reset();
        if (service) service->shutdown();
        hub = nullptr;
    }

    // The local platform service with the friends' files, and the client's platform services.
    void startPlatform(const std::string& friends, const std::string& presence) {
        // Both files are written before the service starts, since it reads its friends and
        // presence from them. Fields are separated by tabs, with one record per line.
        dir.write("platform/friends.txt", friends);
        dir.write("platform/presence.txt", presence);
        service.reset(new Platform::Service());
        Platform::Settings settings;
        settings.folder = dir.path();
        service->start(settings);
        // Only the program name, so the client sees no launch arguments.
        const char* argv[] = {"thornquill"};
        steam.reset(new SteamWorks(host, *service, 1, argv));
    }

    TestList* makeList(int x, int y, int w, int h) {
        // The canvas is the parent and owns the list; the destructor above deletes it with the
        // other children.
        TestList* list = new TestList(menuSkin.get(), canvas);
        list->SetBounds(x, y, w, h);
        return list;
    }

    // The menus open on the canvas.
    std::vector<Gwen::Controls::Menu*> openMenus() {
        // Returns a copy, so callers may close the menus while they walk the result. A menu that
        // is hidden but still a child of the canvas does not count as open.
        std::vector<Gwen::Controls::Menu*> menus;
        for (Gwen::Controls::Base* child : canvas->GetChildren())
            if (auto* menu = Gwen::gwen_cast<Gwen::Controls::Menu>(child))
                if (menu->IsVisible()) menus.push_back(menu);
        return menus;
    }
    void closeMenus() {
        for (Gwen::Controls::Menu* menu : openMenus()) menu->Close();
        frame();
    }
    // A click on the row's arrow; the entries of the menu it opens.
    std::vector<std::string> menuOf(FriendListItem* row) {
        // The frame lays out the row first; without it the arrow's position could be that of an
        // earlier layout and the click would miss.
        frame();
        const Gwen::Point at = row->getMenuArrow()->LocalPosToCanvas(
            Gwen::Point(row->getMenuArrow()->Width() / 2, row->getMenuArrow()->Height() / 2));
        click(at.x, at.y);
        frame();
        std::vector<std::string> texts;
        // The texts are copied out before the menus are closed, and closing them keeps one call's
        // entries out of the next.
        for (Gwen::Controls::Menu* menu : openMenus()) collectItems(menu, texts);
        closeMenus();
        return texts;
    }

    PersonaRegistry registry;
    eng::Handle<TestHub> hub;
    testsupport::TempDir dir;
    Host host;
    std::unique_ptr<Platform::Service> service;
    std::unique_ptr<SteamWorks> steam;
};

// --- the friends list ---

TEST_F(SocialMenusTest, FriendsSortByStateThenNameAndSectionsStackWithGapsBeforeTheFriends) {
    // Scale 2 makes the gap before the friends 10 pixels, so a gap that ignored the scale would be
    // noticed below.
    UIResources::uiScale = 2.0f;
    TestList* list = makeList(0, 0, 400, 700);
    UIResources::applyScaleRecursive(list, true, 2.0f);
    frame();
    // Every section is still empty, and an empty section hides its header.
    for (int section = 0; section < 5; ++section) EXPECT_TRUE(list->getHeader(section)->IsHidden()) << section;

    list->setFriends({friendOf("s:1", "bob", FriendEntry::IN_LOBBY), friendOf("s:2", "Al", FriendEntry::OFFLINE),
                      friendOf("s:3", "zed", FriendEntry::IN_GAME), friendOf("s:4", "amy", FriendEntry::NOT_IN_GAME)});
    // State outranks name: by name alone the order would be Al, amy, bob, zed, exactly the
    // reverse.
    EXPECT_EQ((std::vector<std::string>{"zed", "bob", "amy", "Al"}), namesOf(list->getFriends()));
    // Same state: lower-case name, then account id.
    list->setFriends({friendOf("s:9", "Kim", 5), friendOf("s:8", "kim", 5), friendOf("s:7", "jo", 5)});
    // Compares ids because the names differ only in case. "jo" comes before both spellings of Kim,
    // which a comparison that respected case would not give, and the tie between them falls to s:8
    // before s:9.
    std::vector<std::string> ids;
    for (const FriendItem* row : list->getFriends()) ids.push_back(row->getFriendInfo().accountId);
    EXPECT_EQ((std::vector<std::string>{"s:7", "s:8", "s:9"}), ids);

    list->addGameInvite(new JoinLobbyInvitation(player("s:20", "Ann"), "Ann", "avatar.01", "Field", "lobby.1"));
    list->addFriendRequest(new FriendRequestInvitation(player("s:21", "Ben"), "Ben", ""));
    frame();
    Gwen::Controls::Label* requests = list->getHeader(FriendsList::FRIEND_REQUESTS);
    Gwen::Controls::Label* friends = list->getHeader(FriendsList::FRIENDS);
    ASSERT_TRUE(requests->IsVisible());
    // Game invites are the first section shown, so their header sits at the very top.
    EXPECT_EQ(0, list->getHeader(FriendsList::GAME_INVITES)->Y());
    EXPECT_EQ(list->getGameInvites().back()->Bottom(), requests->Y()) << "no gap before the friend requests";
    EXPECT_EQ(list->getFriendRequests().back()->Bottom() + 10, friends->Y()) << "5 x scale before the friends";
    // Nothing is pending, so that header stays hidden although other sections are now filled.
    EXPECT_TRUE(list->getHeader(FriendsList::PENDING)->IsHidden());
}

TEST_F(SocialMenusTest, MergesKeepTheRowsThatStayAndANewFriendDropsTheirRequestWithoutAsking) {
    TestList* list = makeList(0, 0, 400, 700);
    list->setFriends({friendOf("s:1", "a", 5), friendOf("s:2", "b", 5)});
    // Kept to compare addresses after the merge: a row rebuilt for the same friend would be a
    // different control and lose whatever state it had.
    FriendItem* b = list->getFriends()[1];
    list->addFriendRequest(new FriendRequestInvitation(player("s:3", "c"), "c", ""));
    list->addGameInvite(new JoinGroupInvitation(player("s:5", "e"), "e", "", "group.5"));
    list->setBlocked({player("s:6", "f")});
    list->setPending({friendOf("s:7", "g", 4)});
    ASSERT_EQ(1u, list->getFriendRequests().size());

    registry.setName("s:3", "c");
    // The messages checked below are logged at debug level. The scoped level lets them through to
    // the appender and ends with the test.
    testsupport::ScopedLogLevel debug("com.corvane.client.panels.FriendsFrame", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    // One call covers four cases: s:1 is missing and goes, s:2 stays with a new state, s:3 is new
    // and has an open request, and the second record for s:2 is ignored.
    list->setFriends({friendOf("s:2", "b", 2, "field"), friendOf("s:3", "c", 5), friendOf("s:2", "b twice", 0)});
    ASSERT_EQ(2u, list->getFriends().size());
    // b was in row 1 and is now in row 0, because state 2 sorts before the 5 of c.
    EXPECT_EQ(b, list->getFriends()[0]) << "b stays in its row, first record wins, now IN GAME";
    EXPECT_EQ("IN GAME", b->getStatusLabel()->GetText());
    EXPECT_TRUE(list->getFriendRequests().empty());
    EXPECT_TRUE(capture.contains("Auto-accepting friend request from c (playerId=s:3)"));
    EXPECT_TRUE(capture.contains("Expiring friend invite: id="));
    // Dropping the request this way must not pass for a rejection that blocks the sender.
    EXPECT_EQ(0u, hub->blocks.size());

    // An empty friends list clears the friends only; invites, blocked and pending players come
    // from other calls and stay.
    list->setFriends({});
    EXPECT_TRUE(list->getFriends().empty());
    EXPECT_FALSE(list->isFriend("s:2"));
    EXPECT_EQ(1u, list->getGameInvites().size());
    EXPECT_EQ(1u, list->getBlocked().size());
    EXPECT_EQ(1u, list->getPending().size());
    // Someone pending is not yet a friend; they count only when the caller asks for it with the
    // second argument.
    EXPECT_FALSE(list->isFriend("s:7"));
    EXPECT_TRUE(list->isFriend("s:7", true));
    EXPECT_TRUE(list->isBlocked("s:6"));
    // Account ids are compared with their letter case, unlike the names used for sorting.
    EXPECT_FALSE(list->isBlocked("S:6"));
}

TEST_F(SocialMenusTest, InvitationRowsKeepOneRowPerSenderAndFollowTheSessionsLists) {
    TestList* list = makeList(0, 0, 400, 700);
    InvitationPtr first = new JoinLobbyInvitation(player("s:1", "Ann"), "Ann", "avatar.01", "Field", "lobby.1");
    InvitationPtr second = new JoinGroupInvitation(player("s:1", "Ann"), "Ann", "avatar.01", "group.1");
    // Ids are handed out one after another as invitations are created, so the id used below, 100
    // higher, belongs to no invitation of this test.
    EXPECT_EQ(first->getId() + 1, second->getId());
    EXPECT_TRUE(list->addGameInvite(first));
    // False means that no row was added. The sender's existing row takes over the newer
    // invitation, so answering it answers the group invitation and not the lobby one.
    EXPECT_FALSE(list->addGameInvite(second));
    ASSERT_EQ(1u, list->getGameInvites().size());
    EXPECT_EQ(second, list->getGameInvites()[0]->getInvitation());
    EXPECT_EQ("[c=#ffffff]INVITE FROM[/c] [c=#87b921]ANN[/c]", list->getGameInvites()[0]->getNameLabel()->GetText());
    // An unknown id is ignored and leaves the rows alone.
    list->removeInvitation(second->getId() + 100);
    EXPECT_EQ(1u, list->getGameInvites().size());
    list->removeInvitation(second->getId());
    EXPECT_TRUE(list->getGameInvites().empty());

    std::vector<InvitationPtr> created;
    // created receives only the invitations made by this call. The second s:2 adds neither a row
    // nor an invitation, so three players give two.
    list->setFriendRequests({player("s:2", "x"), player("s:3", "y"), player("s:2", "x")}, created);
    EXPECT_EQ(2u, created.size());
    EXPECT_EQ(2u, list->getFriendRequests().size());
    // Emptied so that the next count stands for the second call alone: s:2 is gone, s:3 keeps its
    // row and only s:4 is new.
    created.clear();
    list->setFriendRequests({player("s:3", "y"), player("s:4", "z")}, created);
    ASSERT_EQ(1u, created.size());
    EXPECT_EQ("s:4", created[0]->getSenderId());
    ASSERT_EQ(2u, list->getFriendRequests().size());

    list->setBlocked({player("s:5", "Bo"), player("s:5", "Bo"), player("s:6", "al")});
    ASSERT_EQ(2u, list->getBlocked().size());
    // Blocked players are sorted without regard to case as well: "al" precedes "Bo", although a
    // capital B sorts before a small a by character code.
    EXPECT_EQ("al", list->getBlocked()[0]->getName());
}

TEST_F(SocialMenusTest, ARenameMovesTheFriendsRowAndLeavesTheBlockedRowsName) {
    TestList* list = makeList(0, 0, 400, 700);
    registry.setName("s:1", "Ann");
    registry.setName("s:2", "Bea");
    list->setFriends({friendOf("s:1", "Ann", 5), friendOf("s:2", "Bea", 5)});
    list->setBlocked({player("s:2", "Bea")});
    // No new friends list is set: the rename in the registry alone must reach the row, change its
    // label and sort it again, here from first to last.
    registry.rename("s:1", "Zoe");
    EXPECT_EQ((std::vector<std::string>{"Bea", "Zoe"}), namesOf(list->getFriends()));
    EXPECT_EQ("Bea", list->getBlocked()[0]->getNameLabel()->GetText());
    // s:2 is both a friend and blocked. The friend's row takes the new name, while the blocked row
    // keeps the one it was given.
    registry.rename("s:2", "Amy");
    EXPECT_EQ((std::vector<std::string>{"Amy", "Zoe"}), namesOf(list->getFriends()));
    EXPECT_EQ("Bea", list->getBlocked()[0]->getNameLabel()->GetText());
    EXPECT_EQ("Amy", list->getFriendName("s:2"));
}

TEST_F(SocialMenusTest, TheDefaultAvatarIsOneOfTheAtlasAvatarsAndStable) {
    TestList* list = makeList(0, 0, 400, 700);
    // The pick is made from these names, so an atlas without avatars would leave the rest of the
    // test nothing to check.
    ASSERT_FALSE(list->getAvatarNames().empty());
    registry.setName("s:42", "Anna");
    // Asked twice for the same account, the list must give the same sprite, or a player's picture
    // would change between two looks.
    const std::string avatar = list->pickDefaultAvatar("s:42");
    EXPECT_EQ(0u, avatar.find("avatar."));
    EXPECT_EQ(avatar, list->pickDefaultAvatar("s:42"));
    // Over many accounts more than one sprite is picked.
    std::set<std::string> picked;
    // The test asks for more than one distinct sprite and not for a number, so it holds as avatars
    // are added to the atlas, as long as there are at least two.
    for (int i = 0; i < 50; ++i) picked.insert(list->pickDefaultAvatar("s:" + std::to_string(i)));
    EXPECT_GT(picked.size(), 1u);
}

// --- rows ---

TEST_F(SocialMenusTest, AFriendsMenuOffersWhatTheirStateAllows) {
    // Only account 31 has a "connect" presence, which is what separates s:31 from s:30 in the
    // cases. The rows themselves are set by the test, so the platform's friends file stays empty.
    startPlatform("", "31\tconnect\t-join=31\n");
    struct Case {
        int state;
        bool online;
        bool inParty;
        const char* id;
        std::vector<std::string> entries;
    };
    const std::string P = "PROFILE", M = "SEND MESSAGE", I = "INVITE PLAYER TO GAME", J = "JOIN PLAYER",
                      R = "REMOVE FRIEND";
    // State 0 allows neither messages nor games. States 1 and 2 can be invited, but joining needs
    // state 2 or 3 and a connect text: s:31 in state 2 offers JOIN PLAYER, s:30 does not. In the
    // last two rows a party member loses both game entries, and a client in offline play cannot
    // invite but can still join.
    const Case cases[] = {
        {0, true, false, "s:30", {P, R}},
        {5, true, false, "s:30", {P, M, R}},
        {1, true, false, "s:31", {P, M, I, R}},
        {2, true, false, "s:31", {P, M, I, J, R}},
        {2, true, false, "s:30", {P, M, I, R}},
        {3, true, true, "s:31", {P, M, R}},
        {3, false, false, "s:31", {P, M, J, R}},
    };
    TestList* list = makeList(100, 100, 400, 400);
    for (const Case& c : cases) {
        list->online = c.online;
        // Set in both directions, so that the party of one case does not reach into the next.
        list->partyMembers = c.inParty ? std::vector<std::string>{c.id} : std::vector<std::string>{};
        list->setFriends({friendOf(c.id, "Friend", c.state, "field")});
        EXPECT_EQ(c.entries, menuOf(list->getFriends()[0])) << "state " << c.state << " " << c.id;
    }
}

TEST_F(SocialMenusTest, RowsShowStateColoursAvatarAndDetail) {
    TestList* list = makeList(0, 0, 400, 700);
    list->setFriends({friendOf("s:1", "Ann", FriendEntry::IN_GAME, "nowhere"), friendOf("s:2", "Bo", 5)});
    list->setPending({friendOf("s:3", "Cy", 4)});
    frame();
    FriendItem* inGame = list->getFriends()[0];
    EXPECT_EQ("nowhere", inGame->getDetailLabel()->GetText()) << "a level without definition shows its id";
    EXPECT_EQ("", list->getFriends()[1]->getDetailLabel()->GetText());
    FriendItem* waiting = list->getPending()[0];
    EXPECT_EQ("PENDING", waiting->getStatusLabel()->GetText());
    // A pending row has no menu, so its arrow is hidden, while the avatar is still shown.
    EXPECT_FALSE(waiting->getMenuArrow()->IsVisible());
    EXPECT_TRUE(waiting->getAvatarIcon()->IsVisible());
    const Gwen::Color grey(0x6e, 0x6e, 0x6e, 255);
    const Gwen::Color yellow(0xff, 0xd8, 0x00, 255);
    // A pending row is grey in state and name alike; an in-game row colours its state only.
    EXPECT_EQ(grey, overrideOf(waiting->getStatusLabel()));
    EXPECT_EQ(grey, overrideOf(waiting->getNameLabel()));
    EXPECT_EQ(yellow, overrideOf(inGame->getStatusLabel()));
    EXPECT_EQ(0, overrideOf(inGame->getNameLabel()).a) << "the style's colour";
    // The row's height follows its two labels plus 4 pixels, so a change of font moves both sides
    // of the check.
    EXPECT_EQ(inGame->getNameLabel()->Height() + inGame->getStatusLabel()->Height() + 4, inGame->Height());
    // A touch released on the row opens its menu; one going down does not.
    inGame->OnTouch(0, 5, 5, true);
    frame();
    EXPECT_TRUE(openMenus().empty());
    inGame->OnTouch(0, 5, 5, false);
    frame();
    EXPECT_EQ(1u, openMenus().size());
}

TEST_F(SocialMenusTest, ARowsMenuOpensUpwardsNearTheBottomAndEndsAtTheRightEdge) {
    // The row fills the corner from (1080, 680) to (1280, 720), where a menu has no room below the
    // arrow or to the right of the canvas.
    TestList* list = makeList(1280 - 200, 720 - 40, 200, 40);
    list->setFriends({friendOf("s:1", "Someone", 5)});
    FriendItem* row = list->getFriends()[0];
    frame();
    IconButton* arrow = row->getMenuArrow();
    // Taken before the click, because the menu's lower edge is measured against where the arrow
    // stood when it was pressed.
    const Gwen::Point top = arrow->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point centre = arrow->LocalPosToCanvas(Gwen::Point(arrow->Width() / 2, arrow->Height() / 2));
    click(centre.x, centre.y);
    frame();
    ASSERT_EQ(1u, openMenus().size());
    Gwen::Controls::Menu* menu = openMenus()[0];
    EXPECT_EQ(top.y, menu->Bottom()) << "above the arrow";
    EXPECT_LE(menu->Right(), 1280);
}

TEST_F(SocialMenusTest, ThePointerOverARowsNameHighlightsTheRowButNotOverItsAvatar) {
    TestList* list = makeList(0, 0, 400, 300);
    list->setFriends({friendOf("s:1", "Ann", 5)});
    frame();
    FriendItem* row = list->getFriends()[0];
    ASSERT_TRUE(row->getAvatarIcon()->IsVisible());
    // The highlight is recognised by its drawing: these are the texture coordinates of the 6 x 6
    // corner piece of the success frame.
    const std::vector<float> corner = spriteUV("frame.goal.description.success", 0, 0, 6, 6);
    // Draws a frame first, so that the last pointer move takes effect, then looks for a textured
    // primitive with the same four coordinates. The tolerance absorbs rounding in the floats.
    const auto highlighted = [&] {
        frame();
        for (const gwentest::Primitive& p : textured()) {
            const std::vector<float> uv = uvOf(p);
            bool same = true;
            for (int i = 0; i < 4; ++i) same = same && std::abs(uv[i] - corner[i]) < 1e-4f;
            if (same) return true;
        }
        return false;
    };
    // Checked before the pointer moves, so the later hit cannot come from a frame that is drawn
    // all the time.
    EXPECT_FALSE(highlighted());
    const Gwen::Point name = row->getNameLabel()->LocalPosToCanvas(Gwen::Point(2, 2));
    moveTo(name.x, name.y);
    EXPECT_TRUE(highlighted());
    const Gwen::Point avatar = row->getAvatarIcon()->LocalPosToCanvas(Gwen::Point(2, 2));
    // The avatar lies inside the row, so being within the row's bounds is not enough for the
    // highlight.
    moveTo(avatar.x, avatar.y);
    EXPECT_FALSE(highlighted());
}

// --- frame and page ---

TEST_F(SocialMenusTest, ThePlatformsFriendsSplitIntoFriendsAndPendingAndTheFrameGreysWhenDisabled) {
    FriendsFrame* frameControl = new FriendsFrame(hub.get(), nullptr, canvas);
    // Both the platform's host and the hub need the frame: the host hands it the friends, and the
    // hub returns it to whoever asks.
    host.frame = frameControl;
    hub->frame = frameControl;
    // State 4 goes to the pending rows and the others to the friends, where c in state 5 sorts
    // before a in state 0.
    frameControl->setFriends({friendOf("s:1", "a", 0), friendOf("s:2", "b", 4), friendOf("s:3", "c", 5),
                              friendOf("s:4", "d", 4)});
    EXPECT_EQ((std::vector<std::string>{"c", "a"}), namesOf(frameControl->list->getFriends()));
    EXPECT_EQ((std::vector<std::string>{"b", "d"}), namesOf(frameControl->list->getPending()));
    // The name lookup covers friends only, so a pending account is "Unknown" although its row
    // shows a name.
    EXPECT_EQ("Unknown", frameControl->getFriendName("s:2"));
    EXPECT_EQ("a", frameControl->getFriendName("s:1"));
    // One empty list from the platform clears both sections, because the frame fills both from the
    // same records.
    frameControl->setFriends({});
    EXPECT_TRUE(frameControl->list->getFriends().empty());
    EXPECT_TRUE(frameControl->list->getPending().empty());

    // Disabling has to reach the list and the button as well as grey the title. Enabling removes
    // the override (alpha 0), so the title falls back to the style's colour and not to a
    // remembered one.
    frameControl->SetDisabled(true);
    EXPECT_EQ(Gwen::Color(110, 110, 110, 255), overrideOf(frameControl->titleLabel));
    EXPECT_TRUE(frameControl->list->IsDisabled());
    EXPECT_TRUE(frameControl->getAddFriendButton()->IsDisabled());
    frameControl->SetDisabled(false);
    EXPECT_EQ(0, overrideOf(frameControl->titleLabel).a);

    // The platform's own list reaches the frame, and "Add Friend" opens its friends page.
    startPlatform("21\t3\t1\tAnna\n22\t3\t0\tBen\n", "21\tlocation\tlobby\n21\tlevel\tfield\n");
    // The friends travel from the service's files through SteamWorks and the host into the frame.
    // Anna's presence puts her in a lobby, Ben has none.
    steam->updateFriendList();
    EXPECT_EQ((std::vector<std::string>{"Anna", "Ben"}), namesOf(frameControl->list->getFriends()));
    EXPECT_EQ("IN LOBBY", frameControl->list->getFriends()[0]->getStatusLabel()->GetText());
    frameControl->OnAddFriend();
    const std::vector<Platform::OverlayRequest> overlays = service->overlayRequests();
    ASSERT_EQ(1u, overlays.size());
    EXPECT_EQ("Friends", overlays[0].dialog);
}

TEST_F(SocialMenusTest, TheSocialPagePlacesOnlyTheFramesItHolds) {
    struct Case {
        float scale;
        Gwen::Margin friendsMargin;
        Gwen::Rect chat, friends;
    };
    // The width of 1000 is split 600 to 400. In the second case the friends' left and top edges
    // move in by 10, while the right and bottom edges stay at 1000 and 500, which leaves 390 x
    // 490.
    const Case cases[] = {
        {1.0f, Gwen::Margin(0, 0, 0, 0), Gwen::Rect(0, 0, 600, 500), Gwen::Rect(600, 0, 400, 500)},
        {2.0f, Gwen::Margin(5, 0, 5, 0), Gwen::Rect(0, 0, 600, 500), Gwen::Rect(610, 10, 390, 490)},
    };
    for (const Case& c : cases) {
        FriendsFrame* friends = new FriendsFrame(hub.get(), nullptr, canvas);
        ChatFrame* chat = new ChatFrame(friends, menuSkin.get(), canvas, "ChatFrame");
        SocialMenu* page = new SocialMenu(chat, friends, canvas);
        page->SetScale(c.scale);
        page->SetBounds(0, 0, 1000, 500);
        // The page places a frame only while it is the frame's parent; having received the
        // pointers in its constructor does not count.
        friends->SetParent(page);
        chat->SetParent(page);
        chat->SetMargin(Gwen::Margin(0, 0, 0, 0));
        friends->SetMargin(c.friendsMargin);
        page->Layout(page->GetSkin());
        EXPECT_EQ(c.chat, chat->GetBounds()) << c.scale;
        EXPECT_EQ(c.friends, friends->GetBounds()) << c.scale;
        // A frame lent elsewhere stays where it is.
        friends->SetParent(canvas);
        // Bounds that no layout of the page would produce, so any attempt to place the frame shows
        // up.
        friends->SetBounds(1, 2, 3, 4);
        page->Layout(page->GetSkin());
        EXPECT_EQ(Gwen::Rect(1, 2, 3, 4), friends->GetBounds());
        // The chat is still a child and goes with the page. The friends frame is a child of the
        // canvas by now and needs its own delete.
        delete page;
        delete friends;
    }
    // Shown, the page takes the UI scale into everything inside.
    FriendsFrame* friends = new FriendsFrame(hub.get(), nullptr, canvas);
    // No chat frame: the page must work with only one of its two frames.
    SocialMenu* page = new SocialMenu(nullptr, friends, canvas);
    friends->SetParent(page);
    // Hidden first, so that the call to Show is a real change; the new scale is set in between and
    // must be picked up at that moment.
    page->Hide();
    UIResources::uiScale = 1.5f;
    page->Show();
    EXPECT_FLOAT_EQ(1.5f, friends->list->GetScale());
    // The scale is shared by all the UI code and not held by the page, so the test puts it back.
    UIResources::uiScale = 1.0f;
}

// --- invitations and the dialog ---

TEST_F(SocialMenusTest, InvitationsCarryTheirTextsWithNamesEscaped) {
    const InvitationPtr lobby = new JoinLobbyInvitation(player("s:1", "a[c=#f00]"), "a[c=#f00]", "avatar.01",
                                                        "Field", "lobby.1");
    EXPECT_EQ("Player Invitation", lobby->getTitle());
    // The question shows the name as it is. The heading is drawn with colour markup, so there the
    // brackets are escaped, or the name could recolour the line, and the text is in capitals.
    EXPECT_EQ("a[c=#f00] has invited you to play level \"Field\". Do you accept?", lobby->getQuestion());
    EXPECT_EQ("[c=#ffffff]INVITE FROM[/c] [c=#87b921]A\\[C=#F00\\][/c]", lobby->getHeading());
    EXPECT_EQ("Field", lobby->getDetail());
    EXPECT_TRUE(lobby->canBlockSender());
    const InvitationPtr request = new FriendRequestInvitation(player("s:2", "Bo"), "Bo", "avatar.02");
    EXPECT_EQ("[c=#87b921]BO[/c] [c=#ffffff]SENT YOU A FRIEND REQUEST[/c] ", request->getNotificationText());
    EXPECT_EQ("Friend Request", request->getTitle());
    const InvitationPtr rejoin = new RejoinLevelInvitation("Field", "lobby.9");
    EXPECT_EQ("Rejoin Invitation", rejoin->getTitle());
    // A rejoin has no sender, which leaves nobody to show an avatar for or to block.
    EXPECT_EQ("", rejoin->getSenderId());
    EXPECT_EQ("", rejoin->getAvatarName());
    EXPECT_FALSE(rejoin->canBlockSender());
    // The request in between took one id: lobby n, request n + 1, rejoin n + 2.
    EXPECT_EQ(lobby->getId() + 2, rejoin->getId());
}

TEST_F(SocialMenusTest, TheDialogAsksOneAtATimeAndBlocksOnlyWhenTicked) {
    startPlatform("", "");
    FriendsFrame* friends = new FriendsFrame(hub.get(), nullptr, canvas);
    hub->frame = friends;
    // Makes s:9 a friend before the dialog asks, because the dialog offers its block box only for
    // senders who are not friends.
    friends->list->setFriends({friendOf("s:9", "Pal", 5)});
    InviteDialog* dialog = new InviteDialog(menuSkin.get(), hub.get(), canvas);
    std::vector<int> handled;
    struct Recorder : Gwen::Event::Handler {
        std::vector<int>* out;
        // The event carries the id of the answered invitation in its Integer field, so the list
        // records which ones were answered and in what order.
        void on(const Gwen::Event::Information& info) { out->push_back(info.Integer); }
    } recorder;
    recorder.out = &handled;
    dialog->onInvitationHandled.AddInfoNoData(&recorder, &Recorder::on);

    const InvitationPtr lobby = new JoinLobbyInvitation(player("s:1", "Ann"), "Ann", "", "Field", "lobby.1");
    const InvitationPtr fromFriend = new JoinGroupInvitation(player("s:9", "Pal"), "Pal", "", "group.9");
    const InvitationPtr offer = new JoinPlayerInvitation("Field", "lobby.2");
    // All three are queued before the first frame. The dialog shows them in the order added, and
    // the next one appears only after the current one is answered.
    dialog->addInvitation(lobby);
    dialog->addInvitation(fromFriend);
    dialog->addInvitation(offer);
    frame();
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_EQ(lobby->getQuestion(), dialog->messageLabel->GetText());
    EXPECT_TRUE(dialog->checkBox->IsVisible());

    // Escape leaves an open invitation open.
    canvas->InputKey(Gwen::Key::Escape, true);
    canvas->InputKey(Gwen::Key::Escape, false);
    frame();
    EXPECT_TRUE(dialog->IsVisible());

    // Ticked, "Yes" is disabled and "No" blocks the sender.
    dialog->checkBox->OnPress();
    // Accepting and blocking exclude each other, so ticking the box leaves "No" as the way to
    // answer.
    EXPECT_TRUE(dialog->okButton->IsDisabled());
    // Declining does two things here: the hub is asked to block the sender, and the handled event
    // is raised with the invitation's id.
    dialog->OnCancel();
    EXPECT_EQ((std::vector<std::string>{"s:1"}), hub->blocks);
    EXPECT_EQ((std::vector<int>{lobby->getId()}), handled);

    // The friend's invitation: no box, and the tick of the last one is gone.
    frame();
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_EQ(fromFriend->getQuestion(), dialog->messageLabel->GetText());
    EXPECT_FALSE(dialog->checkBox->IsVisible());
    // The box is hidden now, so a tick left over from the last question would block this sender
    // without the player seeing it.
    EXPECT_FALSE(dialog->checkBox->GetToggleState());
    EXPECT_FALSE(dialog->okButton->IsDisabled());
    dialog->OnCancel();
    EXPECT_EQ(1u, hub->blocks.size()) << "a friend's group invitation declined blocks nobody";

    // The join offer: hidden and disabled box; "Yes" takes the lobby as the pending join.
    frame();
    EXPECT_EQ(offer->getQuestion(), dialog->messageLabel->GetText());
    EXPECT_FALSE(dialog->checkBox->IsVisible());
    EXPECT_TRUE(dialog->checkBox->IsDisabled());
    dialog->OnOk();
    frame();
    EXPECT_FALSE(dialog->IsVisible()) << "nothing left to ask";
    // The two earlier invitations were declined, so the single leave belongs to the accepted
    // offer.
    EXPECT_EQ(1, hub->leaves);
    EXPECT_EQ((std::vector<int>{lobby->getId(), fromFriend->getId(), offer->getId()}), handled);

    // The answered invitation also leaves the friends list.
    friends->list->addGameInvite(lobby);
    dialog->onInvitationHandled.AddInfoNoData(friends->list, &FriendsList::OnInvitationAnswered);
    dialog->addInvitation(lobby);
    dialog->OnOk();
    EXPECT_TRUE(friends->list->getGameInvites().empty());
    dialog->DelayedDelete();
}

TEST_F(SocialMenusTest, AnInviteRowsAcceptAndRejectAnswerTheInvitation) {
    TestList* list = makeList(0, 0, 400, 700);
    const InvitationPtr request = new FriendRequestInvitation(player("s:2", "Bo"), "Bo", "");
    list->addFriendRequest(request);
    // Opening the menu and closing it again answers nothing; the request must still be there for
    // the next step.
    EXPECT_EQ((std::vector<std::string>{"ACCEPT", "REJECT"}), menuOf(list->getFriendRequests()[0]));
    list->getFriendRequests()[0]->OnReject();
    EXPECT_TRUE(list->getFriendRequests().empty());
    EXPECT_TRUE(hub->blocks.empty()) << "reject never blocks";
}

// --- the JOIN page ---

GameContract::ActiveLevel game(const std::string& lobby, const std::string& level, bool hardcore, int seconds,
                               const std::vector<std::string>& players = {}) {
    // Each player's id is made from the name, so tests need to pass names only.
    GameContract::ActiveLevel g;
    g.levelName = level;
    g.hardcore = hardcore;
    g.lobbyId = lobby;
    g.elapsedSeconds = seconds;
    for (const std::string& name : players) g.players.push_back(GameContract::PlayerName{"s:" + name, name});
    return g;
}

TEST(LevelItemTime, ReadsMinutesAndHours) {
    // Below an hour the minutes are not padded; from 3600 seconds on an hour is put in front and
    // the minutes take two digits. 3725 is 1 hour, 2 minutes and 5 seconds, hence "1:02:05".
    const std::pair<int, const char*> cases[] = {{5, "0:05"},      {75, "1:15"},       {3600, "1:00:00"},
                                                 {3725, "1:02:05"}, {59, "0:59"},      {0, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(c.second, LevelItem::formatElapsed(c.first)) << c.first;
}

TEST_F(SocialMenusTest, TheJoinListUpdatesInPlaceInItsOrderAndJoinRaisesOneEvent) {
    OnlineMenu* online = new OnlineMenu(menuSkin.get(), nullptr, nullptr, canvas);
    online->SetBounds(0, 0, 1200, 700);
    LevelsList* list = online->getLevelsList();
    list->updateLevels({game("L3", "field", false, 40, {"b", "a"}), game("L1", "field", false, 30),
                        game("L2", "field", true, 30), game("L4", "abbey", false, 500)});
    std::vector<std::string> order;
    for (const LevelItem* item : list->getItems()) order.push_back(item->getLevel().lobbyId);
    // "abbey" comes first despite its 500 seconds, as the name decides first. Among the "field"
    // games 30 seconds precede 40, and at equal times hardcore L2 goes before L1.
    EXPECT_EQ((std::vector<std::string>{"L4", "L2", "L1", "L3"}), order) << "name, time, hardcore first";
    LevelItem* withPlayers = list->getItems()[3];
    // The players were given as b, a; the label sorts them.
    EXPECT_EQ("[c=#87b921]PLAYING:[/c] a, b", withPlayers->getInfoLabel()->GetText());
    EXPECT_EQ("", list->getItems()[2]->getInfoLabel()->GetText());
    EXPECT_EQ("HARDCORE", list->getItems()[1]->getStatusLabel()->GetText());
    EXPECT_EQ("0:40", withPlayers->getTimeLabel()->GetText());
    EXPECT_EQ("field", withPlayers->getTextLabel()->GetText()) << "no definition: the id";

    // One game gone, one new: the others keep their controls.
    LevelItem* kept = withPlayers;
    // L4 is gone, L5 is new and the other three come with later times. Games are matched by lobby
    // id, so a changed time or player list updates the row and does not replace it.
    list->updateLevels({game("L3", "field", false, 45, {"a", "b[c]"}), game("L1", "field", false, 31),
                        game("L2", "field", true, 31), game("L5", "aaa", false, 1)});
    ASSERT_EQ(4u, list->getItems().size());
    EXPECT_EQ("L5", list->getItems()[0]->getLevel().lobbyId);
    // The same control as before. Keeping it matters to a player who is about to press its button
    // while the list refreshes.
    EXPECT_EQ(kept, list->getItems()[3]);
    EXPECT_EQ("0:45", kept->getTimeLabel()->GetText());
    EXPECT_EQ("[c=#87b921]PLAYING:[/c] a, b\\[c\\]", kept->getInfoLabel()->GetText()) << "names escaped";

    std::vector<std::string> joins;
    struct Recorder : Gwen::Event::Handler {
        std::vector<std::string>* out;
        // The event's String is the lobby id of the game to join.
        void on(const Gwen::Event::Information& info) { out->push_back(info.String); }
    } recorder;
    recorder.out = &joins;
    online->onJoin.AddInfoNoData(&recorder, &Recorder::on);
    // Lays out the updated rows, so that the button's position is current when the click is aimed.
    frame();
    SpecialButton* join = kept->getJoinButton();
    const Gwen::Point at = join->LocalPosToCanvas(Gwen::Point(join->Width() / 2, join->Height() / 2));
    click(at.x, at.y);
    // The whole vector is compared: one click must raise exactly one event.
    EXPECT_EQ((std::vector<std::string>{"L3"}), joins);

    list->updateLevels({});
    EXPECT_TRUE(list->getItems().empty());
}

// The refresh task on a queue of the test's clock: one task, every 30 s, replaced by a new start.
class CountingLevels : public LevelsList {
public:
    CountingLevels(MenuSkin* skin, Gwen::Controls::Base* parent) : LevelsList(skin, nullptr, nullptr, parent) {}
    struct Count : GameTask {
        explicit Count(int* runs) : runs(runs) {}
        // A cancelled task is also told so through run, and that call must not count as a refresh.
        void run(bool cancelled) override {
            if (!cancelled) ++*runs;
        }
        int* runs;
    };
    // The task keeps a pointer into the list, so the list has to outlive the queue's tasks. Below,
    // the queue is destroyed while the canvas still holds the list.
    GameTaskPtr createRefreshTask() override { return new Count(&runs); }
    int runs = 0;
};

TEST_F(SocialMenusTest, StartingTheRefreshTwiceKeepsOneTaskRunningEveryPeriod) {
    eng::Handle<eng::ManualClock> queueClock = new eng::ManualClock();
    eng::Handle<GameTaskQueue> queue = new GameTaskQueue(queueClock);
    CountingLevels* list = new CountingLevels(menuSkin.get(), canvas);
    // Set before the first start, so that the refresh is scheduled on the queue driven by the
    // test's clock.
    list->refreshQueue = queue;
    list->startRefresh(30.0f);
    list->startRefresh(30.0f);
    // The clock moves only here, and run then carries out what has become due, so no real time
    // passes.
    const auto advanceQueue = [&](double seconds) {
        queueClock->advance(IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6)));
        queue->run();
    };
    advanceQueue(29.9);
    // The first run comes after a full period and not at the start.
    EXPECT_EQ(0, list->runs);
    advanceQueue(0.1);
    EXPECT_EQ(1, list->runs) << "one task, not two";
    advanceQueue(30.0);
    EXPECT_EQ(2, list->runs);
    list->cancelRefresh();
    // Three more periods without a run show that the cancelled task does not schedule itself
    // again.
    advanceQueue(90.0);
    EXPECT_EQ(2, list->runs);
    queue->destroy();
}

} // namespace SocialMenusTest
