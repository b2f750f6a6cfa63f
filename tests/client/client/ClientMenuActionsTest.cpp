// The players' actions of the menu hub with the client as the executable builds it, logged in to
// the in-process server through the login screen with real SDL input: a friend's message opens
// its chat window, removing the friend from that window asks first and then opens the platform's
// overlay, from the friends frame it opens the overlay at once; Escape in local play leaves the
// friend chat overlay shut; empty ids open nothing, and an empty unblock or mute id warns; a
// hero's details on HEROES show its stats with its primary attack before any level was played.
#include "panels/CharacterConfigurator.h"
#include "panels/CharactersPage.h"
#include "panels/MainMenu.h"
#include "panels/MenuInterface.h"
#include "panels/Notification.h"
#include "panels/SimpleChatWindow.h"
#include "util/Configuration.h"

#include "MenuClientFixture.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clientmenuactions {

class ClientMenuActions : public clienttest::MenuClientFixture {
protected:
    ClientMenuActions() : clienttest::MenuClientFixture(1, false) {}

    std::vector<std::string> overlayDialogs() const {
        std::vector<std::string> dialogs;
        for (const Platform::OverlayRequest& request : platform.overlayRequests())
            dialogs.push_back(request.dialog + " " + std::to_string(request.user));
        return dialogs;
    }
};

TEST_F(ClientMenuActions, RemovingAFriendFromAChatWindowAsksFirstAndFromTheFriendsFrameAtOnce) {
    if (HasFatalFailure()) return;
    GameClient::FriendChatManager* chats = hub->getFriendChatManager();
    ASSERT_TRUE(chats);
    // The session's callback, as the client's servant posts it.
    hub->friendChat("s:1234", "hello there");
    ASSERT_EQ(1u, chats->getWindows().size());
    GameClient::SimpleChatWindow* window = chats->getWindows().at("s:1234");
    const float scale = window->GetScale();
    EXPECT_EQ(static_cast<int>(50 * scale), window->X());
    EXPECT_EQ(static_cast<int>(75 * scale), window->Y());
    EXPECT_EQ(1, hub->getNotificationManager()->getCount()) << "the overlay is hidden: a notification offers it";

    window->onRemoveFriend.CallWithInfo(window, playerAction("s:1234"));
    ticks(1);
    GameClient::ConfirmDialog* ask = question("REMOVE FRIEND");
    ASSERT_TRUE(ask) << "a chat window asks before the friend goes";
    EXPECT_TRUE(overlayDialogs().empty());
    click(ask->okButton);
    EXPECT_EQ(std::vector<std::string>{"friendremove 1234"}, overlayDialogs());

    // The friends frame's remove is its own confirmation: the overlay opens at once.
    hub->OnRemoveFriendConfirmed(playerAction("s:77"));
    EXPECT_EQ((std::vector<std::string>{"friendremove 1234", "friendremove 77"}), overlayDialogs());
    // Empty ids open nothing.
    hub->OnAddFriend(playerAction(""));
    hub->OnRemoveFriendConfirmed(playerAction(""));
    EXPECT_EQ(2u, overlayDialogs().size());
    // Unblock, mute and unmute warn about an empty id with the same words.
    testsupport::CaptureAppender capture;
    hub->OnUnblock(playerAction(""));
    hub->OnMute(playerAction(""));
    hub->OnUnmute(playerAction(""));
    EXPECT_EQ(3u, capture.count("Empty unblock id."));
}

TEST_F(ClientMenuActions, EscapeInLocalPlayLeavesTheFriendChatOverlayShut) {
    if (HasFatalFailure()) return;
    GameClient::FriendChatManager* chats = hub->getFriendChatManager();
    ASSERT_TRUE(chats);
    hub->friendChat("s:1234", "hello");
    hub->getMainMenu()->Focus();
    pressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(chats->isOverlayShown());
}

TEST_F(ClientMenuActions, ASelectedLevelIsStoredWithoutItsPrefixAsTheLastLevel) {
    if (HasFatalFailure()) return;
    const struct {
        const char* selected;
        const char* stored;
    } cases[] = {{"level.field", "field"}, {"field", "field"}, {"levelfield", "levelfield"}, {"level.", ""}};
    for (const auto& c : cases) {
        hub->selectLevel(c.selected);
        EXPECT_EQ(c.stored, client->getConfiguration()->getLastLevel()) << c.selected;
    }
}

TEST_F(ClientMenuActions, AHerosDetailsShowItsStatsWithItsPrimaryAttackBeforeAnyLevel) {
    if (HasFatalFailure()) return;
    testsupport::CaptureAppender capture;
    GameClient::MainMenu* menu = hub->getMainMenu();
    ASSERT_TRUE(menu);
    click(menu->getTabBar()->heroesTab);
    GameClient::CharactersPage* heroes = menu->getCharactersPage();
    ASSERT_TRUE(heroes);
    ASSERT_TRUE(heroes->getIcons().count("character.knight.01"));
    click(heroes->getIcons().at("character.knight.01"));
    ticks(2);
    GameClient::CharacterPageDetails* details = heroes->getDetails();
    ASSERT_TRUE(details);
    ASSERT_TRUE(details->IsVisible());
    // The sample knight: 120 health, speed 6.5, 24 damage per slash of 0.8 s at half speed while
    // it strikes, a fifth of the damage taken away.
    const struct {
        GameClient::CharacterStatsPanel::BaseStat* row;
        const char* shown;
    } rows[] = {{details->stats->health, "120"},     {details->stats->energy, "10"},
                {details->stats->moveSpeed, "6.5"},  {details->stats->combatSpeed, "3.2"},
                {details->stats->dps, "30"},         {details->stats->defense, "20"}};
    for (const auto& r : rows) EXPECT_EQ(r.shown, r.row->valueLabel->GetText()) << r.row->nameLabel->GetText();
    EXPECT_FALSE(capture.contains("Failed to get attack CGO"));
}

} // namespace clientmenuactions
