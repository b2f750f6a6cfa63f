// The platform's friends in the friends menu, through the client as the executable builds it: the
// local platform service's friend list reaches the main menu's friends frame when the main menu
// shows, and every persona change the service announces (a friend added, removed, renamed, gone
// offline or come online) reaches the same list through the client, in the menus and while a
// level holds the canvas (the main menu gone, the frame lent to the level's game menu).
#include "MenuClientFixture.h"

#include "client/PersonaRegistry.h"
#include "client/SteamWorks.h"
#include "panels/Friends.h"
#include "panels/FriendsList.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clientfriendstest {

using GameClient::FriendEntry;
using GameClient::FriendItem;

class ClientFriends : public clienttest::MenuClientFixture {
protected:
    ClientFriends() : MenuClientFixture(1, true) {}

    // The platform's own files, read when the service starts: Anna (online, in a lobby of the
    // field) and Ben (offline) are friends; Cleo has only asked to be one.
    void prepareClient() override {
        writeFriends("21\t3\t1\tAnna\n22\t3\t0\tBen\n23\t2\t1\tCleo\n");
        dir.write(folder() + "/platform/presence.txt", "21\tlocation\tlobby\n21\tlevel\tfield\n");
        platform.reloadFiles();
    }

    void writeFriends(const std::string& text) { dir.write(folder() + "/platform/friends.txt", text); }

    GameClient::FriendsList* list() {
        GameClient::FriendsFrame* frame = hub->getFriendsFrame();
        return frame ? frame->list : nullptr;
    }
    // "name:status" of the friends section's rows, in their order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        if (GameClient::FriendsList* friends = list())
            for (const FriendItem* row : friends->getFriends())
                out.push_back(row->getFriendInfo().personaName + ":" + std::to_string(row->getFriendInfo().status));
        return out;
    }
    static Gwen::Controls::MenuItem* itemOf(Gwen::Controls::Base* control, const std::string& text) {
        auto* item = dynamic_cast<Gwen::Controls::MenuItem*>(control);
        if (item && item->GetText() == text) return item;
        for (Gwen::Controls::Base* child : control->GetChildren())
            if (Gwen::Controls::MenuItem* found = itemOf(child, text)) return found;
        return nullptr;
    }
    // The files rewritten and announced: the next frames deliver the service's persona changes.
    bool announce(const std::string& friends, const std::vector<std::string>& expected) {
        writeFriends(friends);
        platform.reloadFiles();
        return runUntil([&] { return rows() == expected; }, 10);
    }
};

TEST_F(ClientFriends, ThePlatformsFriendsAndEveryPersonaChangeReachTheFriendsMenuThroughTheClient) {
    if (setUpStopped()) return;
    ASSERT_TRUE(client->getPlatformServices());
    // The client answers the platform services with the hub's own frame.
    ASSERT_TRUE(list());
    EXPECT_EQ(list(), client->getFriendsList());

    // The main menu asked for the list when it showed: the immediate friends only, Anna in the
    // lobby (state 3) before Ben offline (0).
    ASSERT_TRUE(runUntil([&] { return rows().size() == 2; }, 10)) << ::testing::PrintToString(rows());
    EXPECT_EQ((std::vector<std::string>{"Anna:3", "Ben:0"}), rows());
    EXPECT_EQ("field", list()->getFriends()[0]->getFriendInfo().level);
    EXPECT_EQ("Anna", client->getPersonaRegistry()->getName("s:21"));

    // Dora becomes a friend (she is online, not in this game: 5).
    ASSERT_TRUE(announce("21\t3\t1\tAnna\n22\t3\t0\tBen\n23\t2\t1\tCleo\n24\t3\t1\tDora\n",
                         {"Anna:3", "Dora:5", "Ben:0"}))
        << ::testing::PrintToString(rows());
    // Ben is no friend any more.
    ASSERT_TRUE(announce("21\t3\t1\tAnna\n23\t2\t1\tCleo\n24\t3\t1\tDora\n", {"Anna:3", "Dora:5"}))
        << ::testing::PrintToString(rows());

    // A level takes the canvas as its UI manager does: the main menu goes, the friends frame stays
    // for the level's game menu to dock, and the changes still reach it.
    Gwen::Controls::Base* gameMenu = new Gwen::Controls::Base(client->getWindow()->getCanvas());
    hub->setNotificationParent(gameMenu);
    ASSERT_FALSE(hub->getMainMenu());
    ASSERT_TRUE(list());
    EXPECT_EQ(list(), client->getFriendsList());
    // Anna renames herself, in the list and in the persona registry.
    ASSERT_TRUE(announce("21\t3\t1\tAnnie\n23\t2\t1\tCleo\n24\t3\t1\tDora\n", {"Annie:3", "Dora:5"}))
        << ::testing::PrintToString(rows());
    EXPECT_EQ("Annie", client->getPersonaRegistry()->getName("s:21"));
    // Dora goes offline.
    ASSERT_TRUE(announce("21\t3\t1\tAnnie\n23\t2\t1\tCleo\n24\t3\t0\tDora\n", {"Annie:3", "Dora:0"}))
        << ::testing::PrintToString(rows());
    // The level gives the canvas back: the next main menu holds the same frame and rows.
    hub->setNotificationParent(nullptr);
    ASSERT_TRUE(hub->getMainMenu());
    EXPECT_EQ((std::vector<std::string>{"Annie:3", "Dora:0"}), rows());
    delete gameMenu;

    // Dora comes back online.
    ASSERT_TRUE(announce("21\t3\t1\tAnnie\n23\t2\t1\tCleo\n24\t3\t1\tDora\n", {"Annie:3", "Dora:5"}))
        << ::testing::PrintToString(rows());
    // Cleo accepted: a friend too.
    ASSERT_TRUE(announce("21\t3\t1\tAnnie\n23\t3\t1\tCleo\n24\t3\t1\tDora\n", {"Annie:3", "Cleo:5", "Dora:5"}))
        << ::testing::PrintToString(rows());
}

// A friend row's menu, as the player opens it on Anna (in a lobby): each entry reaches the
// platform's overlay through the friends frame and the menu hub.
TEST_F(ClientFriends, AFriendRowsMenuOpensTheOverlayPageOfEachEntry) {
    if (setUpStopped()) return;
    ASSERT_TRUE(runUntil([&] { return rows().size() == 2; }, 10)) << ::testing::PrintToString(rows());
    FriendItem* anna = list()->getFriends()[0];
    ASSERT_EQ("s:21", anna->getFriendInfo().accountId);
    const struct {
        const char* entry;
        const char* overlay;
    } cases[] = {{"PROFILE", "steamid"}, {"SEND MESSAGE", "chat"}, {"REMOVE FRIEND", "friendremove"}};
    auto pick = [&](FriendItem* row, const auto& c) {
        SCOPED_TRACE(c.entry);
        const size_t before = platform.overlayRequests().size();
        row->OnMenuArrowPressed();
        ticks(2);
        Gwen::Controls::Menu* menu = findVisible<Gwen::Controls::Menu>(client->getWindow()->getCanvas());
        ASSERT_TRUE(menu);
        Gwen::Controls::MenuItem* item = itemOf(menu, c.entry);
        ASSERT_TRUE(item) << "the friend menu offers it";
        click(item);
        ticks(2);
        const std::vector<Platform::OverlayRequest> requests = platform.overlayRequests();
        ASSERT_EQ(before + 1, requests.size()) << "the entry opens one overlay page";
        EXPECT_EQ(c.overlay, requests.back().dialog);
        EXPECT_EQ(21u, requests.back().user);
        if (Gwen::Controls::Menu* open = findVisible<Gwen::Controls::Menu>(client->getWindow()->getCanvas()))
            open->DelayedDelete();
        ticks(2);
    };
    for (const auto& c : cases) pick(anna, c);

    // A level came and went: the main menu is a new one, the frame and its connections the same
    // (neither lost nor doubled).
    Gwen::Controls::Base* levelUi = new Gwen::Controls::Base(client->getWindow()->getCanvas());
    hub->setNotificationParent(levelUi);
    ticks(2);
    hub->setNotificationParent(nullptr);
    levelUi->DelayedDelete();
    ticks(2);
    ASSERT_TRUE(hub->getMainMenu());
    ASSERT_FALSE(list()->getFriends().empty());
    pick(list()->getFriends()[0], cases[1]);
}

// A friend's join request through the platform reaches the menu hub through the client: in local
// play the player cannot join anyone, so the session ends and the login screen, which finds the
// join pending, chooses multiplayer by itself. Here that login is refused (the run tree has no
// authority): the join is given up, and the login screen stays with the error instead of trying
// the same login again.
TEST_F(ClientFriends, AFriendsJoinRequestInLocalPlayLogsOutAndTheLoginTakesItOnline) {
    if (setUpStopped()) return;
    ASSERT_FALSE(client->isOnline());
    platform.simulateJoinRequest(21, "-join=21");
    ASSERT_TRUE(runUntil([&] { return !client->getSession(); }, 10)) << "the session stayed";
    ASSERT_TRUE(runUntil([&] { return message().find("No online server is set up") != std::string::npos; }, 10))
        << "no online login followed: " << message();
    EXPECT_EQ(0u, message().find("ERROR|")) << message();
    EXPECT_EQ("", client->getPlatformServices()->getPendingJoin());
    ticks(5);
    EXPECT_TRUE(loginCurrent());
    EXPECT_FALSE(client->getSessionHelper());
}

} // namespace clientfriendstest
