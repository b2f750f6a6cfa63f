// Two players in one lobby: the client as the executable builds it, logged in to the in-process
// server through the login screen with real SDL input, and a second player (a session without a
// window that the server admits with a secret of its own). The second opens a public game of the
// sample field and the player joins it from the JOIN page: each sees the other, the second's hero
// swap shows in the player's team panel and a chat line typed by the player reaches the second
// with the player as its sender. Then the second plays the field to its end while the player
// waits in the lobby; both are moved on into the next field's lobby, where the player's "Next
// Level" starts its countdown: both count down to 0 on the test's clock, which the window and the
// server share, and at 0 the player, still in the lobby, goes into the level through the hub.
#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "client/uires/TouchTextBox.h"
#include "client/SteamWorks.h"
#include "panels/CharacterConfigurator.h"
#include "panels/ConfirmDialog.h"
#include "panels/EndGamePanel.h"
#include "panels/LoadingPanel.h"
#include "panels/LobbyMenu.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuInterface.h"
#include "panels/OnlineMenu.h"
#include "panels/PlayMenu.h"
#include "panels/SubTexPanel.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "ui/ChatWindowModel.h"
#include "util/Utils.h"

#include "client/server/LocalClient.h"
#include "support/MachineLacks.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "MenuClientFixture.h"

#include <eng/Clock>
#include <eng/Logger>

#include <Gwen/Controls/Label.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace clientlobby {

using clienttest::ClientFixture;
using clienttest::haveDisplay;
using localclient::LocalClient;

const char* const GUEST = "s:7";

const std::string& guestSecret() {
    static const std::string value = SessionServer::LocalLogin::newSecret();
    return value;
}

// The monotonic clock, moved on by the test in steps: time goes on as usual between the steps, so
// that everything else keeps its pace.
class SteppedClock : public eng::Clock {
public:
    IceUtil::Time now() const override { return m_base->now() + IceUtil::Time::microSeconds(m_offset.load()); }
    void step(const IceUtil::Time& by) { m_offset += by.toMicroSeconds(); }

private:
    const eng::Handle<eng::Clock> m_base = eng::monotonicClock();
    std::atomic<int64_t> m_offset{0};
};

// What the lobby's countdown showed when it ran down (the panel goes with the lobby screen).
struct CountdownEnd : Gwen::Event::Handler {
    void onFinished(Gwen::Controls::Base* control) {
        const auto* panel = static_cast<GameClient::CountdownPanel*>(control);
        ++count;
        text = panel->getLabel()->GetText();
        running = panel->running;
    }
    int count = 0;
    std::string text;
    bool running = true;
};

// Counts the chat lines that the chat frame reports as another player's, by sender.
struct PlayerLines : Gwen::Event::Handler {
    void onLine(const Gwen::Event::Information& info) { senders.push_back(info.String); }
    std::vector<std::string> senders;
};

class ClientLobby : public clienttest::MenuClientFixture {
protected:
    ClientLobby() : clienttest::MenuClientFixture(1, false) {}
    // The guest may log in beside the player; both servers' clocks are the test's.
    void prepareClient() override {
        services.guestLogins.push_back(std::make_pair(std::string(GUEST), guestSecret()));
        clock = new SteppedClock();
        services.clock = clock;
        services.serverClock = clock;
    }
    void SetUp() override {
        MenuClientFixture::SetUp();
        if (!setUpStopped()) ticks(3);
    }
    void TearDown() override {
        guest.reset();
        MenuClientFixture::TearDown();
    }

    // The second player opens a public game of the field; the player finds it on the JOIN page and
    // clicks its "Join".
    void meetInTheSecondsGame() {
        guest.reset(new LocalClient(LevelServer::collocatedServerPort()));
        try {
            guest->login(GUEST, guestSecret());
            guest->initialize("Bo");
            GameContract::LobbyFactoryPrx factory;
            Ice::ByteSeq token;
            guest->session->joinLevel("field", true, false, std::string(), factory, token);
            guest->redeem(factory, token);
        } catch (const GameContract::FailureException& ex) {
            FAIL() << "the second player's game: " << ex.reason;
        }
        ASSERT_TRUE(guest->events->waitForPrefix("lobby "));

        // Local play keeps the JOIN tab hidden; the page is the one the tab would show.
        GameClient::MainMenu* menu = hub->getMainMenu();
        menu->showJoin();
        GameClient::LevelsList* list = menu->getLevelsList();
        ASSERT_TRUE(list);
        ASSERT_TRUE(runUntil([&] { return list->getItems().size() == 1; }, 20)) << "the game never listed";
        click(list->getItems()[0]->getJoinButton());
        ASSERT_TRUE(runUntil([&] { return lobbyShown() && client->getSession()->getLobby(); }, 20))
            << "the lobby screen never showed";
    }

    GameClient::LobbyMenu* lobbyMenu() const { return hub->getLobbyMenu(); }
    bool lobbyShown() const { return lobbyMenu() && lobbyMenu()->IsVisible(); }
    GameClient::ChatFrame* chatFrame() const { return hub->getMainMenu()->getChatFrame(); }
    GameClient::TeamPlayerPanel* teamPanel(int i) const { return lobbyMenu()->getTeamFrame()->getTeamPanel(i); }
    GameClient::CountdownPanel* countdown() const { return lobbyMenu()->getTeamFrame()->getCountdown(); }
    std::string ownId() const { return client->getUserName(); }

    std::vector<std::string> chatLines() const {
        std::vector<std::string> lines;
        for (Gwen::Controls::Label* label : chatFrame()->getHistory()->getLines()) lines.push_back(label->GetText());
        return lines;
    }
    bool chatHas(const std::string& text) const {
        for (const std::string& l : chatLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // As main does: the engine's asset reader on a communicator of its own (the server builds the
    // levels with it).
    testsupport::AssetReaderScope assetReader;
    eng::Handle<SteppedClock> clock;
    std::unique_ptr<LocalClient> guest;
};

TEST_F(ClientLobby, EachSeesTheOtherTheSecondsSwapShowsAndAChatLineReachesTheSecondFromThePlayer) {
    if (HasFatalFailure()) return;
    meetInTheSecondsGame();
    if (HasFatalFailure()) return;

    // Each sees the other: the second in the player's first team panel, the player arriving at the
    // second.
    ASSERT_TRUE(runUntil([&] { return teamPanel(0)->getPlayerId() == GUEST; }, 10))
        << "the second player never showed in a team panel";
    EXPECT_TRUE(guest->events->waitForPrefix("add " + ownId()));
    // Local play is not online: the free slots say so.
    for (int i : {1, 2}) {
        EXPECT_TRUE(teamPanel(i)->isEmptySlot()) << i;
        EXPECT_EQ("Offline", teamPanel(i)->getNameLabel()->GetText()) << i;
    }

    // The second picks the squire as its alternate, then swaps: the player's panel follows.
    guest->lobby->selectAlternateCharacter("character.squire.01");
    ASSERT_TRUE(runUntil([&] { return teamPanel(0)->getAlternatePortrait()->getCharacter() == "character.squire.01"; },
                         10))
        << "the alternate never showed";
    const std::string main = teamPanel(0)->getMainPortrait()->getCharacter();
    EXPECT_EQ("character.knight.01", main);
    guest->lobby->swapCharacters();
    ASSERT_TRUE(runUntil([&] { return teamPanel(0)->getMainPortrait()->getCharacter() == "character.squire.01"; }, 10))
        << "the swap never showed";
    EXPECT_EQ(main, teamPanel(0)->getAlternatePortrait()->getCharacter());

    // The player types a line: the second hears it from the player; the player's own chat shows it
    // without a sender, while the second's reply comes with its own.
    PlayerLines fromPlayers;
    chatFrame()->onPlayerLine.AddInfoNoData(&fromPlayers, &PlayerLines::onLine);
    // Local play keeps the chat disabled, as it has nobody to talk to; an online login enables it.
    chatFrame()->SetDisabled(false);
    click(chatFrame()->getInput()->getEntry());
    typeText("ready when you are");
    EXPECT_EQ("ready when you are", chatFrame()->getInput()->getEntry()->GetText());
    pressKey(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(guest->events->waitForPrefix("chat " + ownId() + ": ready when you are"))
        << ::testing::PrintToString(guest->events->all());
    ASSERT_TRUE(runUntil([&] { return chatHas("ready when you are"); }, 10)) << "the own line never came back";
    EXPECT_TRUE(fromPlayers.senders.empty()) << fromPlayers.senders[0];
    guest->lobby->message("go");
    ASSERT_TRUE(runUntil([&] { return !fromPlayers.senders.empty(); }, 10)) << "the second's line never came";
    EXPECT_EQ(std::vector<std::string>{GUEST}, fromPlayers.senders);
    EXPECT_TRUE(chatHas("go"));
}

TEST_F(ClientLobby, AfterTheFieldBothCountDownInTheNextLobbyAndAtZeroThePlayerGoesIn) {
    if (HasFatalFailure()) return;
    meetInTheSecondsGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([&] { return teamPanel(0)->getPlayerId() == GUEST; }, 10));
    testsupport::ScopedLogLevel lobbyLog("com.corvane.server.lobby", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;

    // The second plays the field and drives the wolf out with three strikes while the player
    // waits in the lobby.
    const auto firstLobby = client->getSession()->getLobby();
    guest->lobby->launch();
    ASSERT_TRUE(guest->events->waitForPrefix("launched"));
    const GameContract::LevelFacadePrx facade = guest->facade();
    facade->subscribe();
    facade->activate();
    facade->enterLevel();
    std::string wolfId;
    GameContract::Vector at;
    ASSERT_TRUE(runUntil(
        [&] {
            // Whatever was there before the second came in arrives with its level's init, the
            // rest through the stream.
            GameContract::MonsterInfoSeq monsters;
            GameContract::LevelPlayerInfoSeq players;
            {
                std::lock_guard<std::mutex> lock(guest->events->mutex);
                monsters = guest->events->monsters;
                players = guest->events->players;
            }
            const localclient::Stream stream = localclient::decode(*guest);
            for (const GameContract::SAAddMonster& m : stream.monsters) monsters.push_back(m.info);
            for (const GameContract::SAAddCharacter& c : stream.characters) players.push_back(c.info);
            for (const GameContract::LevelPlayerInfo& p : players)
                if (p.playerId == GUEST && !monsters.empty()) {
                    wolfId = monsters[0].id;
                    at = p.state.position;
                    return true;
                }
            return false;
        },
        20))
        << "the second never saw the wolf";
    // The first lobby's countdown runs out on the test's clock, a second at a time, both players
    // pinging their sessions on the way as their clients would: only then does the field open, and
    // count the strikes.
    const Glacier2::SessionPrx playerSession = client->getSessionHelper()->session();
    for (int second = 1; second <= 62; ++second) {
        if (second % 10 == 1) {
            guest->session->ice_ping();
            playerSession->ice_ping();
        }
        clock->step(IceUtil::Time::seconds(1));
        ticks(2);
    }
    ASSERT_TRUE(runUntil([&] { return localclient::decode(*guest).unlocks > 0; }, 20)) << "the field never opened";
    GameContract::HitInfo hit;
    hit.id = wolfId;
    for (int strike = 0; strike < 3; ++strike)
        facade->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), at, GameContract::VectorSeq(1, at), false);

    // Both hear the end and are named the next field's lobby; the player's results offer "Next
    // Level" once that lobby is joined.
    ASSERT_TRUE(guest->events->waitForPrefix("moveToLobby ")) << "no next lobby";
    const std::string next = guest->events->find("moveToLobby ").substr(12);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    guest->session->joinLobby(next, factory, token);
    guest->redeem(factory, token);
    ASSERT_TRUE(guest->events->waitForPrefix("lobby " + next));
    GameClient::EndGamePanel* results = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            results = hub->getEndGamePanel();
            const auto lobby = client->getSession()->getLobby();
            return results && results->getLobbyId() == next && lobby && lobby != firstLobby &&
                   !results->getPopup().getRightButton()->IsDisabled();
        },
        30))
        << "the player never joined the next lobby";
    EXPECT_TRUE(guest->events->waitForPrefix("add " + ownId())) << "the second never saw the player arrive";
    EXPECT_EQ("", guest->events->find("initTimer")) << "a countdown before anyone was ready";

    // "Next Level": the server starts the lobby's countdown and tells both.
    const IceUtil::Time pressed = clock->now();
    click(results->getPopup().getRightButton());
    ASSERT_TRUE(guest->events->waitForPrefix("initTimer ")) << "the server never started the countdown";
    EXPECT_EQ("initTimer 60", guest->events->find("initTimer "));
    ASSERT_TRUE(runUntil([&] { return lobbyShown() && countdown()->running; }, 10)) << "no countdown at the player";
    const IceUtil::Time seen = clock->now();
    EXPECT_EQ(60, countdown()->getShownSeconds());
    EXPECT_EQ("60", countdown()->getLabel()->GetText());

    // The test's clock moves a second at a time: the player's countdown follows it down to 0, and
    // the server's ends with it, opening the level only then. Both players ping their sessions as
    // their clients would on this clock (the player's own keep-alive runs on real time), so that
    // the lobby keeps their places while the clock runs: a place not pinged within the refresh
    // timeout of 60 s is dropped by the lobby's next maintenance pass, and on a loaded machine
    // that pass could come before the countdown's end. At 0 the game starts: the player, still
    // looking at the lobby, goes in as "Enter Level" takes it, and the lobby screen goes with the
    // main menu once the level is entered.
    CountdownEnd end;
    countdown()->onFinished.AddControl(&end, &CountdownEnd::onFinished);
    int shown = countdown()->getShownSeconds();
    for (int second = 1; second <= 60 && lobbyMenu(); ++second) {
        clock->step(IceUtil::Time::seconds(1));
        if (second % 10 == 0) {
            guest->session->ice_ping();
            playerSession->ice_ping();
        }
        ticks(2);
        if (!lobbyMenu()) break;
        const int now = countdown()->getShownSeconds();
        EXPECT_LE(now, shown) << "the countdown went up at second " << second;
        shown = now;
        if (second == 30) {
            // The clock also runs on between the steps, the more so on a loaded machine: the
            // countdown started between the press and the moment it was seen running.
            const double sincePressed = static_cast<double>((clock->now() - pressed).toMilliSeconds()) / 1000.0;
            const double sinceSeen = static_cast<double>((clock->now() - seen).toMilliSeconds()) / 1000.0;
            EXPECT_GE(shown, static_cast<int>(std::ceil(60.0 - sincePressed)) - 1) << sincePressed;
            EXPECT_LE(shown, static_cast<int>(std::ceil(60.0 - sinceSeen)) + 1) << sinceSeen;
        }
        // The server's countdown started after the press: its minute cannot have passed yet.
        if (clock->now() - pressed < IceUtil::Time::seconds(59)) {
            EXPECT_FALSE(capture.contains(next + ": level unlocked")) << "the server ended early, at second " << second;
        }
    }
    EXPECT_FALSE(capture.contains(next + ": timeout/error")) << "a player's place was dropped while the clock ran";
    ASSERT_TRUE(runUntil([&] { return end.count > 0; }, 5)) << "the countdown never ended";
    EXPECT_EQ(1, end.count);
    EXPECT_EQ("0", end.text) << "it ends on 0";
    EXPECT_FALSE(end.running);
    EXPECT_NEAR(0.0f, client->getSession()->getLobbyTimer(), 0.001f);
    EXPECT_TRUE(localclient::eventually([&] { return capture.contains(next + ": level unlocked"); }))
        << "the server's countdown never ended";
    EXPECT_EQ(1u, capture.count(next + ": countdown started"));

    // Through the hub: the loading panel with the level's name, and the lobby's launch, whose
    // answer brings the level.
    ASSERT_TRUE(runUntil([&] { return hub->getCurrentPanel() == hub->getLoadingPanel(); }, 10))
        << "the lobby stayed at 0";
    EXPECT_TRUE(hub->getLoadingPanel()->IsVisible());
    EXPECT_TRUE(localclient::eventually([&] { return capture.contains(next + ": launch for"); }));
    ASSERT_TRUE(runUntil([&] { return bool(client->getSession()->getLevel()); }, 20)) << "the level never came";
    EXPECT_EQ("field", client->getSession()->getLevel()->levelId);
}

// LEAVE with another player in the lobby asks first; Yes ends the player's place at the server (the
// second player sees the player go) and brings the main menu back.
TEST_F(ClientLobby, LeavingWithAnotherPlayerAsksAndYesGoesBackToTheMainMenu) {
    if (HasFatalFailure()) return;
    meetInTheSecondsGame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([&] { return teamPanel(0)->getPlayerId() == GUEST; }, 10));

    click(lobbyMenu()->getTeamFrame()->getLeaveButton());
    GameClient::ConfirmDialog* ask = question("LEAVE LOBBY?");
    ASSERT_TRUE(ask) << "no question with another player in the lobby";
    click(ask->okButton);
    ASSERT_TRUE(runUntil([&] { return !client->getSession()->getLobby() && mainMenuCurrent() && !lobbyShown(); }, 20))
        << "the main menu never came back";
    EXPECT_TRUE(guest->events->waitForPrefix("remove " + ownId())) << ::testing::PrintToString(guest->events->all());
    EXPECT_TRUE(runUntil([&] { return !hub->getBusyDialog() || !hub->getBusyDialog()->IsVisible(); }, 10))
        << "the busy dialog stayed";
    EXPECT_TRUE(hub->getMainMenu()->getPlayPanel()->IsVisible());
    EXPECT_TRUE(client->getSession()) << "leaving the lobby keeps the session";
}

// The player's own hero choices, through the lobby's hero chooser as the player clicks it: a new
// alternate is sent as such, and choosing the alternate for the main slot swaps the two; the
// server's answer comes back into the player's own panel and reaches the second player.
TEST_F(ClientLobby, ChoosingTheAlternateForTheMainSlotSwapsTheHeroesAtTheServer) {
    if (HasFatalFailure()) return;
    meetInTheSecondsGame();
    if (HasFatalFailure()) return;
    GameClient::MainPlayerPanel* own = lobbyMenu()->getTeamFrame()->getMainPanel();
    GameClient::CharacterConfigurator* chooser = lobbyMenu()->getCharacterChooser();
    const std::string knight = "character.knight.01", squire = "character.squire.01";
    ASSERT_TRUE(runUntil(
        [&] {
            const std::set<std::string>& heroes = hub->getCharacterConfigModel()->getCharacters();
            return heroes.count(knight) && heroes.count(squire) && own->getMainBox()->getCharacter() == knight;
        },
        10))
        << "the player's heroes never arrived";

    // Entering, the player's session chat heard of both players, the player included.
    std::vector<std::string> entered;
    for (const GameClient::MessagePtr& message : client->getSession()->getChatModel()->getMessages())
        if (message->text.find("has entered the lobby") != std::string::npos) {
            entered.push_back(message->text);
            EXPECT_EQ(GameClient::MessageType::Yellow, message->type) << message->text;
        }
    ASSERT_EQ(2u, entered.size()) << ::testing::PrintToString(entered);
    EXPECT_EQ(1, std::count(entered.begin(), entered.end(), "Bo has entered the lobby"))
        << ::testing::PrintToString(entered);

    // A hero box's CHANGE HERO opens the chooser; the player picks a hero and confirms.
    const auto choose = [&](GameClient::MainCharacterDataPanel* box, const std::string& hero) {
        click(box->getChangeButton());
        ASSERT_TRUE(runUntil([&] { return chooser->IsVisible(); }, 5)) << "the chooser never opened";
        GameClient::CharacterButton* button = nullptr;
        std::string offered;
        for (GameClient::CharacterButton* b : chooser->bar->getList()->getButtons()) {
            if (b->getCharacter() == hero) button = b;
            offered += b->getCharacter() + " ";
        }
        ASSERT_TRUE(button) << hero << " is not offered: " << offered;
        click(button);
        ASSERT_TRUE(runUntil([&] { return chooser->getSelectedCharacter() == hero; }, 5))
            << "the click never chose " << hero;
        click(chooser->okButton);
        ASSERT_TRUE(runUntil([&] { return !chooser->IsVisible(); }, 5)) << "the chooser never closed";
    };

    if (own->getAlternateBox()->getCharacter() != squire) {
        choose(own->getAlternateBox(), squire);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(runUntil([&] { return own->getAlternateBox()->getCharacter() == squire; }, 10))
            << "the new alternate never came back";
    }
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(guest->events->mutex);
        before = guest->events->changes.size();
    }

    // The alternate chosen for the main slot: one swap, no selection of its own.
    choose(own->getMainBox(), squire);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([&] { return own->getMainBox()->getCharacter() == squire; }, 10)) << "the swap never came back";
    EXPECT_EQ(knight, own->getAlternateBox()->getCharacter());
    EXPECT_EQ(squire, lobbyMenu()->getOwnRecord().characterId);
    ASSERT_TRUE(guest->events->waitFor([&] { return guest->events->changes.size() > before; }, 10000));
    {
        std::lock_guard<std::mutex> lock(guest->events->mutex);
        const GameContract::PlayerInfo& seen = guest->events->changes[before];
        EXPECT_EQ(ownId(), seen.userId);
        EXPECT_EQ(squire, seen.characterId);
        EXPECT_EQ(knight, seen.alternateCharacterId);
    }

    // The main hero chosen again for its own slot sends nothing.
    choose(own->getMainBox(), squire);
    if (HasFatalFailure()) return;
    ticks(10);
    std::lock_guard<std::mutex> lock(guest->events->mutex);
    EXPECT_EQ(before + 1, guest->events->changes.size());
}

// The countdown shows the session's seconds rounded up, on every frame of the window, and ends
// at 0; a second start while it runs changes nothing but the seconds, and one after it ended runs
// again.
TEST_F(ClientLobby, TheCountdownShowsTheSessionsSecondsRoundedUpAndEndsAtZero) {
    if (HasFatalFailure()) return;
    const GameClient::SessionPtr session = client->getSession();
    ASSERT_TRUE(session);
    GameClient::CountdownPanel* panel = countdown();
    const struct {
        float seconds;
        int shown;
        bool running;
    } steps[] = {{30.0f, 30, true}, {0.4f, 1, true}, {0.0f, 0, false}};
    session->setLobbyTimer(59.2f);
    lobbyMenu()->startCountdown();
    EXPECT_EQ("60", panel->getLabel()->GetText());
    lobbyMenu()->startCountdown();
    EXPECT_EQ(60, panel->getShownSeconds());
    EXPECT_TRUE(panel->running);
    // Each frame follows the session's seconds, which the session lowers by the frame's time.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.seconds);
        session->setLobbyTimer(step.seconds);
        ticks(2);
        EXPECT_EQ(step.shown, panel->getShownSeconds());
        EXPECT_EQ(std::to_string(step.shown), panel->getLabel()->GetText());
        EXPECT_EQ(step.running, panel->running);
    }
    // Ended, it stays at 0 whatever the session says later, until it is started again.
    session->setLobbyTimer(12.9f);
    ticks(2);
    EXPECT_EQ("0", panel->getLabel()->GetText());
    lobbyMenu()->startCountdown();
    EXPECT_EQ("13", panel->getLabel()->GetText());
    session->setLobbyTimer(5.9f);
    ticks(2);
    EXPECT_EQ("6", panel->getLabel()->GetText());
    EXPECT_TRUE(panel->running);
}

// The player's own record, stored before the first login as an earlier game left it: experience
// to spend and a dead alternate hero. The upgrade dialog's health +2 is charged by the server at
// the catalogue's price, and REVIVE spends a life at the server.
class ClientLobbyWithRecord : public ClientLobby {
protected:
    static constexpr int EXPERIENCE = 1000;
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        {
            // The platform service keeps the player's id in the per-user folder: the client's
            // own start reads the same one.
            Platform::Service identity;
            Platform::Settings settings;
            settings.folder = dir.path() + "/" + folder();
            identity.start(settings);
            playerId = GameClient::SteamWorks::formatAccountId(identity.getUserId());
            identity.shutdown();
        }
        GameContract::IPadVariables variables;
        variables.playerData = R"({"id": "p-seeded", "userId": ")" + playerId + R"(", "userName": "Ada",
            "initialized": true, "unlocks": ["character.knight.01", "character.squire.01"],
            "characters": [{"sgoId": "character.knight.01"}, {"sgoId": "character.squire.01", "dead": true}],
            "lastCharacterId": "character.knight.01", "lastAlternativeCharacterId": "character.squire.01",
            "currencyCurrent": )" + std::to_string(EXPERIENCE) + "}";
        LevelServer::storeLocalPlayerRecord(variables);
        ClientLobby::SetUp();
    }
    // The visible question on the canvas or in its modal cover.
    GameClient::ConfirmDialog* question(Gwen::Controls::Base* parent) const {
        for (Gwen::Controls::Base* child : parent->GetChildren()) {
            if (auto* found = dynamic_cast<GameClient::ConfirmDialog*>(child))
                if (found->IsVisible()) return found;
            if (GameClient::ConfirmDialog* inner = question(child)) return inner;
        }
        return nullptr;
    }
    std::string playerId;
};

TEST_F(ClientLobbyWithRecord, HealthPlusTwoIsChargedAtTheCataloguesPriceAndReviveSpendsALife) {
    if (HasFatalFailure()) return;
    ASSERT_EQ(playerId, ownId());
    meetInTheSecondsGame();
    if (HasFatalFailure()) return;
    GameClient::MainPlayerPanel* own = lobbyMenu()->getTeamFrame()->getMainPanel();
    GameClient::CharacterConfigModel* model = hub->getCharacterConfigModel();
    const std::string knight = "character.knight.01", squire = "character.squire.01";
    ASSERT_TRUE(runUntil(
        [&] {
            return own->getMainBox()->getCharacter() == knight && own->getAlternateBox()->getCharacter() == squire &&
                   own->getAlternateBox()->getReviveButton()->IsVisible();
        },
        10))
        << "the player's heroes never arrived, the squire dead: " << own->getMainBox()->getCharacter() << " / "
        << own->getAlternateBox()->getCharacter() << ", revive shown " << own->getAlternateBox()->getReviveButton()->IsVisible()
        << ", " << own->getMoneyLabel()->GetText();
    EXPECT_EQ("XP 1,000", own->getMoneyLabel()->GetText());
    EXPECT_TRUE(own->getAlternateBox()->getReviveButton()->isPulsing());
    EXPECT_TRUE(own->getAlternateBox()->getUpgradeButton()->IsDisabled());
    EXPECT_FALSE(own->getMainBox()->getReviveButton()->IsVisible());

    // UPGRADE, health + twice, OK: one request, charged at the catalogue's price for levels 1 and 2.
    ASSERT_GE(model->upgradeCosts.size(), 2u);
    const int price = model->upgradeCosts[0] + model->upgradeCosts[1];
    ASSERT_LE(price, EXPERIENCE);
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(guest->events->mutex);
        before = guest->events->changes.size();
    }
    click(own->getMainBox()->getUpgradeButton());
    GameClient::UpgradeConfigurator* dialog = lobbyMenu()->getUpgradeDialog();
    ASSERT_TRUE(runUntil([&] { return dialog && dialog->IsVisible(); }, 5)) << "the upgrade dialog never opened";
    for (int level : {1, 2}) {
        // A second apart, so that the toolkit takes no double click.
        clock->step(IceUtil::Time::seconds(1));
        ticks(2);
        click(dialog->healthPlus);
        ASSERT_TRUE(runUntil([&] { return dialog->healthLevel == level; }, 5)) << "health + never reached " << level;
    }
    click(dialog->okButton);
    ASSERT_TRUE(runUntil([&] { return own->getMainBox()->getHealthGroup()->getLevel() == 2; }, 10))
        << "the upgrade never came back";
    int attack = -1, health = -1;
    ASSERT_TRUE(model->getUpgrades(knight, attack, health));
    EXPECT_EQ(2, health);
    EXPECT_EQ(0, attack);
    // The reply names the balance the server left.
    EXPECT_TRUE(runUntil([&] { return model->getExperience() != EXPERIENCE; }, 10)) << "the balance never changed";
    EXPECT_EQ(EXPERIENCE - price, model->getExperience());
    EXPECT_EQ(GameClient::formatNumber(EXPERIENCE - price, "XP "), own->getMoneyLabel()->GetText());
    // The server's record went up once: the second player hears the player's health at 2.
    ASSERT_TRUE(guest->events->waitFor([&] { return guest->events->changes.size() > before; }, 10000));
    ticks(10);
    {
        std::lock_guard<std::mutex> lock(guest->events->mutex);
        EXPECT_EQ(before + 1, guest->events->changes.size());
        const GameContract::PlayerInfo& seen = guest->events->changes.back();
        EXPECT_EQ(ownId(), seen.userId);
        EXPECT_EQ(2, seen.healthUpgrade);
        EXPECT_EQ(0, seen.attackUpgrade);
    }

    // REVIVE on the dead squire: the login told the client the server account's three lives; the
    // hub asks, Yes spends one of them at the server and the squire comes back alive.
    EXPECT_EQ(3, client->getLives());
    const int lives = client->getLives();
    click(own->getAlternateBox()->getReviveButton());
    GameClient::ConfirmDialog* ask = nullptr;
    ASSERT_TRUE(runUntil([&] { return (ask = question(hub->getCanvas())) != nullptr; }, 5)) << "no question";
    EXPECT_EQ("REVIVE HERO?", ask->titleLabel->GetText());
    click(ask->okButton);
    ASSERT_TRUE(runUntil([&] { return client->getLives() != lives; }, 10)) << "the revival never came back";
    ASSERT_TRUE(runUntil([&] { return !own->getAlternateBox()->getReviveButton()->IsVisible(); }, 10))
        << "the squire never came back";
    EXPECT_EQ(2, client->getLives());
    EXPECT_FALSE(own->getAlternateBox()->getUpgradeButton()->IsDisabled());
    EXPECT_TRUE(own->getAlternateBox()->getButton()->GetToggleState());
}

} // namespace clientlobby
