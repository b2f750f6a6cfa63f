// The menu hub's news from the servers and the party actions, with the client as the executable
// builds it, logged in through the login screen with real SDL input against a scripted session
// server on 127.0.0.1 (the in-process server still starts with the content): what the client asks
// for is read from the scripted servants, and what the session and the lobby tell the client is
// sent through the callbacks the client handed over. The lobby's news and the end of a level are
// told to the hub from the main queue, as the servants do.
#include "client/LobbyInstance.h"
#include "cgo/LevelCGO.h"
#include "cgo/NarrativeCGO.h"
#include "panels/CharacterConfigurator.h"
#include "panels/EndGamePanel.h"
#include "panels/Friends.h"
#include "panels/InviteMenu.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuInterface.h"
#include "panels/NarrativePanel.h"
#include "panels/Notification.h"
#include "panels/PlayMenu.h"
#include "resource/ResourceManager.h"
#include "ui/ChatWindowModel.h"

#include "MenuClientFixture.h"
#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace clientmenuevents {

testsupport::InitialState initialState() {
    testsupport::InitialState state;
    state.profile.userName = "Tester";
    GameContract::CharacterDesc knight;
    knight.sgoId = "character.knight.01";
    state.heroes.push_back(knight);
    state.coins = 40;
    state.levels.levels = {"field"};
    // One relic the content knows and one it does not.
    state.unlockedRelics = {"relic.sample", "relic.unknown"};
    return state;
}

GameContract::GroupMember member(const std::string& id, const std::string& name, bool leader) {
    GameContract::GroupMember m;
    m.userId = id;
    m.userName = name;
    m.leader = leader;
    m.extra = "avatar.sample";
    return m;
}

GameContract::PlayerInfo lobbyPlayer(const std::string& id, const std::string& name) {
    GameContract::PlayerInfo player;
    player.userId = id;
    player.userName = name;
    player.characterId = "character.knight.01";
    return player;
}

class ClientMenuEvents : public clienttest::MenuClientFixture {
protected:
    ClientMenuEvents() : clienttest::MenuClientFixture(1, true) {}
    // What the scripted session's initialize answers.
    virtual testsupport::InitialState loginState() { return initialState(); }
    void prepareClient() override { scriptedServer.reset(new testsupport::ScriptedSession(loginState())); }
    void SetUp() override {
        MenuClientFixture::SetUp();
        if (setUpStopped()) return;
        ASSERT_TRUE(scripted().callback()) << "the client's callback never arrived; requests: "
                                         << ::testing::PrintToString(scripted().session->requests());
    }

    GameClient::PlayMenu* playMenu() { return hub->getPlayMenu(); }
    GameClient::MainMenuTabBar* tabs() { return hub->getMainMenu()->getTabBar(); }
    // The texts of the notifications made so far, in order.
    std::vector<std::string> notifications() {
        std::vector<std::string> texts;
        for (GameClient::NotificationPopup* popup : hub->getNotificationManager()->getQueue())
            texts.push_back(popup->getTextLabel()->GetText());
        return texts;
    }
    bool anyNotificationHas(const std::string& text) {
        for (const std::string& line : notifications())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// A login that finds a level to go back into.
class ClientMenuRejoin : public ClientMenuEvents {
protected:
    testsupport::InitialState loginState() override {
        testsupport::InitialState state = initialState();
        state.rejoinable.level = "field";
        state.rejoinable.lobby = "lobby-7";
        return state;
    }
};

TEST_F(ClientMenuRejoin, TheFirstMainMenuTakesTheContentsTablesDropsUnknownRelicsAndOffersTheRejoinOnce) {
    EXPECT_EQ((std::set<std::string>{"relic.sample"}), hub->getUnlockedRelics());
    EXPECT_FALSE(hub->getCharacterConfigModel()->upgradeCosts.empty()) << "config.upgrades reached the model";
    EXPECT_EQ(1u, hub->getHeroCatalogue().count("character.knight.01"));
    EXPECT_EQ(1u, hub->getMainMenu()->getLobbyScreen()->getUnlockedRelics().count("relic.sample"));
    EXPECT_TRUE(hub->getMainMenu()->getTabBar()->createTab->GetToggleState());

    // The rejoin waits in the invite dialog, named by the level's display name.
    GameClient::InviteDialog* invites = hub->getInviteDialog();
    ASSERT_TRUE(invites);
    ASSERT_EQ(1u, invites->getQueue().size());
    const auto* rejoin = dynamic_cast<GameClient::RejoinLevelInvitation*>(invites->getQueue().front().get());
    ASSERT_TRUE(rejoin);
    EXPECT_EQ("lobby-7", rejoin->lobbyId);
    EXPECT_TRUE(hub->isRejoinOffered());

    hub->showMainMenu();
    EXPECT_EQ(1u, invites->getQueue().size()) << "offered once";
}

TEST_F(ClientMenuEvents, PartyNewsOffTheCreateTabIsAnnouncedAndPulsesCreate) {
    const GameContract::SessionCallbackPrx callback = scripted().callback();
    const std::string self = client->getSession()->getUserName();
    GameContract::GroupInfo group;
    group.level = "field";
    group.members = {member(self, "Tester", true)};
    callback->groupInit(group);
    ASSERT_TRUE(runUntil([this] { return playMenu()->isInGroup(); }, 5));

    // On CREATE the party changes quietly.
    callback->groupAdd(member("s:501", "Ann", false));
    ASSERT_TRUE(runUntil([this] { return playMenu()->getMembers().size() == 2; }, 5));
    EXPECT_FALSE(anyNotificationHas("HAS JOINED YOUR PARTY"));
    EXPECT_FALSE(tabs()->createTab->isPulsing());

    click(tabs()->heroesTab);
    ASSERT_TRUE(tabs()->heroesTab->GetToggleState());
    callback->groupAdd(member("s:502", "Bob", false));
    ASSERT_TRUE(runUntil([this] { return playMenu()->getMembers().size() == 3; }, 5));
    EXPECT_TRUE(anyNotificationHas("HAS JOINED YOUR PARTY"));
    EXPECT_TRUE(tabs()->createTab->isPulsing());

    const int before = hub->getNotificationManager()->getCount();
    callback->groupRemove("s:502");
    ASSERT_TRUE(runUntil([this] { return playMenu()->getMembers().size() == 2; }, 5));
    EXPECT_EQ(before + 1, hub->getNotificationManager()->getCount());
    EXPECT_TRUE(anyNotificationHas("HAS LEFT YOUR PARTY"));
}

TEST_F(ClientMenuEvents, PlayAndInvitesReachTheServerAsTheRequestsOfTheScreenShown) {
    GameClient::PlayMenu* play = playMenu();
    ASSERT_TRUE(play && play->IsVisible());
    GameClient::PartyFrame* party = play->getPartyFrame();
    ASSERT_TRUE(party && party->publicButton);
    GameClient::ChatFrame* chat = hub->getMainMenu()->getChatFrame();

    // Alone on the play screen: a party on the selected level with the friend as its first guest.
    chat->onInvite.CallWithInfo(chat, playerAction("s:501"));
    ASSERT_TRUE(runUntil([this] { return scripted().session->count("groupCreate") == 1; }, 5));
    std::string level, invitee, reserved;
    bool isPublic = true, hardcore = true;
    ASSERT_TRUE(scripted().session->read("groupCreate", level, isPublic, hardcore, invitee, reserved));
    EXPECT_EQ(play->getSelectedLevel(), level);
    EXPECT_EQ(!party->publicButton->GetToggleState(), isPublic);
    EXPECT_EQ("s:501", invitee);

    // In a party: an invitation into it, with the player's name.
    const std::string self = client->getSession()->getUserName();
    GameContract::GroupInfo group;
    group.level = "field";
    group.members = {member(self, "Tester", true)};
    scripted().callback()->groupInit(group);
    ASSERT_TRUE(runUntil([&] { return play->isInGroup(); }, 5));
    chat->onInvite.CallWithInfo(chat, playerAction("s:502"));
    ASSERT_TRUE(runUntil([this] { return scripted().session->count("groupInvite") == 1; }, 5));
    std::string inviteeId, inviteeName;
    ASSERT_TRUE(scripted().session->read("groupInvite", inviteeId, inviteeName));
    EXPECT_EQ("s:502", inviteeId);

    // Play: joinLevel with public the negation of the toggle; the lobby screen follows.
    hub->getMainMenu()->onPlay.Call(hub->getMainMenu());
    ASSERT_TRUE(runUntil([this] { return scripted().session->count("joinLevel") == 1; }, 5));
    std::string joinedLevel, unused;
    ASSERT_TRUE(scripted().session->read("joinLevel", joinedLevel, isPublic, hardcore, unused));
    EXPECT_EQ(play->getSelectedLevel(), joinedLevel);
    EXPECT_EQ(!party->publicButton->GetToggleState(), isPublic);
    ASSERT_TRUE(runUntil([this] { return client->getSession()->getLobby() && scripted().observer(); }, 10));
    GameContract::LobbyInfo info;
    info.id = "lobby-1";
    info.level = "field";
    info.players = {lobbyPlayer(self, "Tester")};
    scripted().observer()->initialize(info);
    GameClient::LobbyMenu* lobby = hub->getMainMenu()->getLobbyScreen();
    ASSERT_TRUE(runUntil([&] { return lobby->IsVisible() && mainMenuCurrent(); }, 10)) << "the lobby content follows";
    EXPECT_FALSE(play->IsVisible());

    // From the lobby screen the lobby invites.
    chat->onInvite.CallWithInfo(chat, playerAction("s:503"));
    ASSERT_TRUE(runUntil([this] { return scripted().lobby->count("invite") == 1; }, 5));
    std::string lobbyInvitee;
    ASSERT_TRUE(scripted().lobby->read("invite", lobbyInvitee));
    EXPECT_EQ("s:503", lobbyInvitee);
}

TEST_F(ClientMenuEvents, TheLobbyListKeepsItsOrderAndWarnsOnlyOfWhatItDoesNotHold) {
    testsupport::CaptureAppender warnings;
    const std::string self = client->getSession()->getUserName();
    GameContract::LobbyInfo info;
    info.id = "lobby-1";
    info.level = "field";
    hub->lobbyInitialize(info, false);
    const struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> players;
        const char* warning;
    } steps[] = {
        {"add to an empty list", [&] { hub->lobbyAdd(lobbyPlayer("s:1", "One")); }, {"One"}, nullptr},
        {"add", [&] { hub->lobbyAdd(lobbyPlayer("s:2", "Two")); }, {"One", "Two"}, nullptr},
        {"add", [&] { hub->lobbyAdd(lobbyPlayer("s:3", "Three")); }, {"One", "Two", "Three"}, nullptr},
        {"re-add in place", [&] { hub->lobbyAdd(lobbyPlayer("s:1", "Uno")); }, {"Uno", "Two", "Three"},
         "Add: Player s:1 re-added to lobby"},
        {"remove keeps the order", [&] { hub->lobbyRemove("s:2"); }, {"Uno", "Three"}, nullptr},
        {"remove an unknown id", [&] { hub->lobbyRemove("s:9"); }, {"Uno", "Three"},
         "Remove: Player s:9 not found in lobby"},
        {"change an unknown id", [&] { hub->lobbyInfoChanged(lobbyPlayer("s:8", "Eight")); }, {"Uno", "Three"},
         "Update: Player s:8 not found in lobby"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        warnings.clear();
        step.run();
        std::vector<std::string> names;
        for (const GameContract::PlayerInfo& player : hub->getLobbyInfo().players) names.push_back(player.userName);
        EXPECT_EQ(step.players, names);
        std::vector<std::string> shown;
        for (const GameContract::PlayerInfo& player : hub->getMainMenu()->getLobbyScreen()->getLobbyInfo().players)
            shown.push_back(player.userName);
        EXPECT_EQ(step.players, shown) << "the lobby screen follows";
        if (step.warning) EXPECT_TRUE(warnings.contains(step.warning));
        else EXPECT_FALSE(warnings.contains("lobby"));
    }
    EXPECT_EQ((std::vector<std::string>{"s:1", "s:3"}), hub->getFriendsFrame()->list->partyMembers)
        << "the friends list knows the lobby's players";
}

// A level's UI takes the canvas and the main menu goes; when the level has gone the main menu is
// made again and shows the stored lobby, which was announced in the chat when it was entered and
// is not announced again.
TEST_F(ClientMenuEvents, TheMenusMadeAgainAfterALevelShowTheLobbyWithoutAnnouncingItAgain) {
    const std::string self = client->getSession()->getUserName();
    GameContract::LobbyInfo info;
    info.id = "lobby-1";
    info.level = "field";
    info.players = {lobbyPlayer(self, "Tester"), lobbyPlayer("s:7", "Bo")};
    const auto entries = [&] {
        int count = 0;
        for (const GameClient::MessagePtr& message : client->getSession()->getChatModel()->getMessages())
            if (message->text.find("has entered the lobby") != std::string::npos) ++count;
        return count;
    };
    hub->lobbyInitialize(info, false);
    EXPECT_EQ(2, entries()) << "one line for each player in the lobby entered";

    hub->setNotificationParent(hub->getCanvas());
    ASSERT_EQ(nullptr, hub->getMainMenu());
    hub->setNotificationParent(nullptr);
    ASSERT_TRUE(hub->getMainMenu());
    EXPECT_EQ(2u, hub->getMainMenu()->getLobbyScreen()->getLobbyInfo().players.size()) << "the lobby is shown again";
    EXPECT_EQ(2, entries()) << "nobody entered the lobby again";
}

// With the lobby screen up, another player's arrival and departure are each told once in the chat
// (the hub tells them, the screen shows them); a repeated add is no arrival, and the player's own
// departure is no news.
TEST_F(ClientMenuEvents, WithTheLobbyScreenUpAnArrivalAndADepartureAreToldOnce) {
    const std::string self = client->getSession()->getUserName();
    GameContract::LobbyInfo info;
    info.id = "lobby-1";
    info.level = "field";
    info.players = {lobbyPlayer(self, "Tester")};
    hub->lobbyInitialize(info, false);
    ASSERT_TRUE(hub->getLobbyMenu());
    const auto lines = [&](const std::string& text) {
        int count = 0;
        for (const GameClient::MessagePtr& message : client->getSession()->getChatModel()->getMessages())
            if (message->text.find(text) != std::string::npos) ++count;
        return count;
    };
    hub->lobbyAdd(lobbyPlayer("s:7", "Bo"));
    hub->lobbyAdd(lobbyPlayer("s:7", "Bo"));
    EXPECT_EQ(2, lines("has entered the lobby")) << "the player's entry, then the second player's";
    hub->lobbyRemove("s:7");
    hub->lobbyRemove(self);
    EXPECT_EQ(1, lines("has left the lobby"));
}

TEST_F(ClientMenuEvents, TheEndOfALevelShowsItsClosingStoryBeforeTheResults) {
    eng::Handle<GameClient::LevelCGO> level = new GameClient::LevelCGO();
    level->levelName = "The Field";
    level->endNarrative = client->getResourceManager()->getCGO<GameClient::NarrativeCGO>("narrative.gameIntro");
    ASSERT_TRUE(level->endNarrative);
    GameContract::LevelStatsPtr stats = new GameContract::LevelStats();
    hub->endLevel(level, stats, GameContract::RewardInfoSeq(), {}, "field", 12);

    GameClient::EndGamePanel* results = hub->getEndGamePanel();
    ASSERT_TRUE(results);
    GameClient::NarrativePanel* story = hub->getNarrativePanel();
    ASSERT_TRUE(story);
    EXPECT_EQ(story, hub->getCurrentPanel());
    EXPECT_TRUE(story->useContinueButton) << "marked as a closing story";
    EXPECT_EQ(12, results->getResults().startingXp);
    EXPECT_EQ(level.get(), results->getPopup().getLevel().get());
    hub->moveToLobby("lobby-2");
    EXPECT_EQ("lobby-2", results->getLobbyId());

    // The player presses CONTINUE through the story's pages; the results follow and stay.
    ASSERT_TRUE(runUntil(
        [&] {
            if (hub->getCurrentPanel() == results) return true;
            GameClient::NarrativePanel* shown = hub->getNarrativePanel();
            if (shown && shown->getContinueButton() && shown->getContinueButton()->IsVisible())
                click(shown->getContinueButton());
            return false;
        },
        60));
    ticks(2);
    EXPECT_EQ(results, hub->getEndGamePanel());
    EXPECT_FALSE(hub->getNarrativePanel());
    EXPECT_TRUE(results->IsVisible());

    // Anything else in its place ends it.
    hub->setCurrentPanel(hub->getMainMenu());
    EXPECT_FALSE(hub->getEndGamePanel());
}

} // namespace clientmenuevents

namespace clientmenuevents {

// As the level's interface does when a level starts and when it ends.
TEST_F(ClientMenuEvents, ALevelTakesTheMainMenuAwayAndItsEndMakesItAgainAroundTheSameFriendsFrame) {
    GameClient::FriendsFrame* friends = hub->getFriendsFrame();
    ASSERT_TRUE(friends);
    Gwen::Controls::Base* levelInterface = new Gwen::Controls::Base(client->getWindow()->getCanvas(), "LevelUI");
    hub->setNotificationParent(levelInterface);
    EXPECT_FALSE(hub->getMainMenu());
    EXPECT_FALSE(hub->getPlayMenu());
    EXPECT_EQ(levelInterface->GetCanvas(), hub->getNotificationManager()->getParent());
    ticks(2);

    // What arrives meanwhile is kept for the next main menu.
    GameContract::CompletedGoals goals;
    goals["field"] = {"goal.field.wolf"};
    hub->setCompletedGoals(goals);

    hub->setNotificationParent(nullptr);
    GameClient::MainMenu* again = hub->getMainMenu();
    ASSERT_TRUE(again);
    EXPECT_EQ(friends, hub->getFriendsFrame()) << "the friends frame outlives the level";
    EXPECT_EQ(friends->GetParent(), again->getPlayMenu()) << "and sits in the play screen again";
    hub->setCurrentPanel(again);
    ticks(2);
    EXPECT_TRUE(again->IsVisible());
    levelInterface->DelayedDelete();
}

} // namespace clientmenuevents
