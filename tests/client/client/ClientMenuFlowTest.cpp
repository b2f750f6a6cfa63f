// The front end as the player goes through it, with the client as the executable builds it (its
// own menu hub) and real SDL input in its pump: the intro and the opening story give way to the
// login screen, SINGLE PLAYER logs in to the in-process server and the main menu follows; a
// message stays in front while the panels change; OPTIONS comes back to the main menu; LOGOUT,
// once confirmed, leaves the screen empty until the client's logout brings a new login screen.
#include "cgo/RelicCGO.h"
#include "panels/CharactersPage.h"
#include "panels/MenuInterface.h"
#include "panels/OptionsDialog.h"
#include "panels/PlayMenu.h"
#include "panels/RelicSheet.h"
#include "panels/RelicsPage.h"

#include "MenuClientFixture.h"
#include "support/CaptureAppender.h"
#include "support/RouterProcess.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace clientmenuflow {

// The test goes through the front end itself: SetUp stops at the client.
class ClientMenuFlow : public clienttest::MenuClientFixture {
protected:
    ClientMenuFlow() : clienttest::MenuClientFixture(1, false) {}
    bool logsInAtSetUp() const override { return false; }
    // A port known before the server listens on it: the test looks for the server started ahead.
    void prepareClient() override {
        port = testsupport::freeLoopbackPort();
        writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "localPort=" + std::to_string(port) + "\n");
    }
    int port = 0;

    // The position among the canvas's children (later is in front) of the child that holds the
    // control; -1 when it is not on the canvas.
    int depth(Gwen::Controls::Base* control) const {
        Gwen::Controls::Base* canvas = client->getWindow()->getCanvas();
        while (control && control->GetParent() != canvas) control = control->GetParent();
        const auto& children = canvas->GetChildren();
        const auto found = std::find(children.begin(), children.end(), control);
        return found == children.end() ? -1 : static_cast<int>(std::distance(children.begin(), found));
    }
};

TEST_F(ClientMenuFlow, IntroStoryLoginMainMenuOptionsAndLogout) {
    ASSERT_TRUE(hub);
    ASSERT_TRUE(hub->getIntroMenu()) << "the client starts on the intro";
    focusWindow();

    // A key ends the intro once the preload is done; the opening story then skips a page on each
    // key until the login screen shows.
    bool sawStory = false;
    ASSERT_TRUE(runUntil(
        [&] {
            if (loginCurrent()) return true;
            if (hub->getNarrativePanel() && hub->getCurrentPanel() == hub->getNarrativePanel()) sawStory = true;
            pressKey(SDL_SCANCODE_SPACE);
            return false;
        },
        60))
        << "the login screen never showed";
    EXPECT_TRUE(sawStory) << "the opening story comes between the intro and the login screen";
    EXPECT_FALSE(hub->getIntroMenu());
    EXPECT_FALSE(hub->getNarrativePanel());
    GameClient::LoginDialog* firstLogin = hub->getLoginDialog();

    // The in-process server starts while the login screen shows, so that the press finds it
    // running.
    EXPECT_TRUE(runUntil([this] { return client->isServerAhead() && clienttest::loopbackPortOpen(port); }, 20));

    // SINGLE PLAYER: the busy text while the local login runs.
    click(firstLogin->buttonBox->singlePlayerButton);
    EXPECT_FALSE(client->isServerAhead()) << "the press took the server";
    GameClient::BusyDialog* busy = hub->getBusyDialog();
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->IsVisible());
    EXPECT_EQ("LOGGING IN - PLEASE WAIT", busy->messageLabel->GetText());
    EXPECT_FALSE(mainMenuCurrent());

    // A message shown meanwhile stays in front when the main menu replaces the login screen.
    hub->showMessage("Notice", "Stays on top", "", nullptr);
    GameClient::MessageDialog* message = hub->getMessageDialog();
    ASSERT_TRUE(message->IsVisible());
    ASSERT_TRUE(runUntil([&] { return mainMenuCurrent(); }, 30)) << "the main menu never showed";
    ASSERT_TRUE(client->getSession());
    EXPECT_TRUE(hub->isInitialized());
    EXPECT_FALSE(busy->IsVisible());
    EXPECT_TRUE(message->IsVisible());
    EXPECT_GT(depth(message), depth(hub->getMainMenu())) << "the message stays in front of the new panel";
    click(message->okButton);
    EXPECT_FALSE(message->IsVisible());

    GameClient::MainMenu* menu = hub->getMainMenu();
    GameClient::MainMenuTabBar* bar = menu->getTabBar();
    EXPECT_TRUE(bar->createTab->GetToggleState());
    EXPECT_EQ(bar->createTab, bar->getSelectedTab());
    EXPECT_TRUE(menu->getPlayPanel()->IsVisible());
    for (Gwen::Controls::Base* page : {menu->getOnlinePanel(), menu->getHeroesPanel(), menu->getRelicsPanel(),
                                       menu->getStorePanel(), menu->getSocialPanel()})
        EXPECT_TRUE(page->IsHidden());
    EXPECT_TRUE(bar->joinTab->IsHidden()) << "no joinable games in local play";
    EXPECT_TRUE(menu->getChatFrame()->IsDisabled());
    EXPECT_TRUE(menu->getFriendsFrame()->IsDisabled());

    // RELICS: the sample relics in their collections, filled at login from the preloaded relics.
    click(bar->relicsTab);
    EXPECT_TRUE(menu->getRelicsPanel()->IsVisible());
    GameClient::RelicsPage* relics = menu->getRelicsPage();
    ASSERT_TRUE(relics);
    std::vector<std::string> mall;
    for (const GameClient::IconRelicSheet::Entry& e : relics->getEntries()[0].collection->getSheet()->getEntries())
        mall.push_back(e.name);
    EXPECT_EQ((std::vector<std::string>{"Crumpled Coupon", "Lantern of the Stalls", "Traveller's Charm",
                                        "Unknown Relic"}),
              mall);
    EXPECT_EQ("Ashen Crown", relics->getEntries()[3].collection->getSheet()->getEntries()[0].name);
    ASSERT_TRUE(relics->getEntries()[0].bonus->getRelic());
    EXPECT_EQ("Patron's Seal", relics->getEntries()[0].bonus->getRelic()->name);
    EXPECT_GT(relics->getEntries()[3].collection->X(), relics->getEntries()[0].collection->X());

    // HEROES: a tile per hero of the game; the account's own heroes known, the others not.
    click(bar->heroesTab);
    EXPECT_TRUE(menu->getHeroesPanel()->IsVisible());
    GameClient::CharactersPage* heroes = menu->getCharactersPage();
    ASSERT_TRUE(heroes);
    const GameClient::CharacterConfigModel* model = hub->getCharacterConfigModel();
    ASSERT_FALSE(model->getCharacters().empty());
    for (const std::string& owned : model->getCharacters()) {
        ASSERT_TRUE(heroes->getIcons().count(owned)) << owned;
        EXPECT_TRUE(heroes->getIcons().at(owned)->isKnown()) << owned;
    }
    for (const auto& tile : heroes->getIcons())
        EXPECT_EQ(model->getCharacters().count(tile.first) == 1, tile.second->isKnown()) << tile.first;

    click(bar->optionsButton);
    GameClient::OptionsDialog* options = hub->getOptionsDialog();
    ASSERT_TRUE(options);
    EXPECT_EQ(options, hub->getCurrentPanel());
    EXPECT_FALSE(menu->IsVisible());

    click(options->cancelButton);
    ticks(2);
    EXPECT_TRUE(mainMenuCurrent()) << "OPTIONS returns to the main menu with a session";
    EXPECT_FALSE(hub->getOptionsDialog());

    // LOGOUT asks; Yes leaves no panel until the client's logout shows a new login screen.
    // What the screen holds right after the hub took the confirmed logout.
    struct AfterLogout : Gwen::Event::Handler {
        void seen() {
            ++count;
            panel = hub->getCurrentPanel();
            login = hub->getLoginDialog();
        }
        GameClient::MenuPanel* hub = nullptr;
        int count = 0;
        Gwen::Controls::Base* panel = nullptr;
        GameClient::LoginDialog* login = nullptr;
    } after;
    after.hub = hub.get();
    menu->onLogout.AddVoid(&after, &AfterLogout::seen);
    click(bar->logoutButton);
    GameClient::ConfirmDialog* ask = question("CONFIRM LOGOUT");
    ASSERT_TRUE(ask) << "the logout question";
    EXPECT_EQ("Are you sure you want to logout?", ask->messageLabel->GetText());
    click(ask->okButton);
    EXPECT_EQ(1, after.count);
    EXPECT_EQ(nullptr, after.panel) << "no panel until the logout shows the login screen";
    EXPECT_EQ(nullptr, after.login);
    EXPECT_FALSE(menu->IsVisible());
    ASSERT_TRUE(runUntil([this] { return !client->getSession() && loginCurrent(); }, 20))
        << "the logout never brought the login screen back";
    EXPECT_FALSE(LevelServer::isCollocatedServerRunning());
}

// SINGLE PLAYER while another program holds the port of local play: the error box over the login
// screen, as the program's own hub shows it; once the port is free, the next press logs in. The
// login screen starts the server ahead again while the port is still held: the press must not
// report that start's failure but start the server itself (it used to, and the player had to
// press twice).
TEST_F(ClientMenuFlow, ALocalServerThatCannotStartShowsTheErrorOverTheLoginAndTheNextPressLogsIn) {
    const int holder = clienttest::holdPort(port);
    ASSERT_GE(holder, 0) << "port " << port << " is taken already";
    reachLoginScreen();
    if (HasFatalFailure()) return;
    click(hub->getLoginDialog()->buttonBox->singlePlayerButton);
    ASSERT_TRUE(runUntil([this] { return !message().empty(); }, 20)) << "no message";
    EXPECT_EQ("ERROR|The local server cannot start: its port " + std::to_string(port) +
                  " is in use.\nIs another copy of the game running?",
              message());
    EXPECT_TRUE(loginCurrent()) << "the login screen stays behind the message";
    EXPECT_FALSE(client->getSession());

    click(hub->getMessageDialog()->okButton);
    EXPECT_EQ("", message());
    // The server started ahead for the login screen has failed before the port is free.
    ticks(2);
    runUntil([] { return false; }, 1);
    ::close(holder);
    ASSERT_TRUE(loginCurrent());
    click(hub->getLoginDialog()->buttonBox->singlePlayerButton);
    ASSERT_TRUE(runUntil([this] { return mainMenuCurrent(); }, 30)) << "the second press never logged in: " << message();
    EXPECT_EQ(port, LevelServer::collocatedServerPort());
}

// OPTIONS from the main menu through the program's own hub and window: a box the player ticks and
// OK are kept in the settings file, and the main menu comes back. (The dialog's own tests record
// on a test hub and a window without a platform.)
class ClientOptions : public clienttest::MenuClientFixture {
protected:
    ClientOptions() : clienttest::MenuClientFixture(1, false) {}
};

TEST_F(ClientOptions, ABoxTickedOnTheVideoPageAndOkIsSavedAndTheMainMenuComesBack) {
    click(hub->getMainMenu()->getTabBar()->optionsButton);
    GameClient::OptionsDialog* options = hub->getOptionsDialog();
    ASSERT_TRUE(options);
    ASSERT_FALSE(options->videoPage->IsHidden()) << "the dialog opens on Video";
    const Ice::PropertiesPtr properties = client->getConfiguration()->getProperties();
    ASSERT_EQ(0, properties->getPropertyAsIntWithDefault("bloom", 0));
    click(options->videoPage->bloomBox);
    click(options->okButton);
    ticks(2);
    EXPECT_TRUE(mainMenuCurrent()) << "OK returns to the main menu";
    EXPECT_EQ(1, properties->getPropertyAsIntWithDefault("bloom", 0));
    EXPECT_NE(std::string::npos, settings().find("\nbloom=1\n")) << settings();
}

// The Error and Fatal lines of a capture.
std::vector<std::string> errorLines(const testsupport::CaptureAppender& capture) {
    std::vector<std::string> errors;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level == eng::LEVEL_ERROR || line.level == eng::LEVEL_FATAL) errors.push_back(line.message);
    return errors;
}

// The server gone under a logged-in player: the request of the player's next click fails, and the
// program's own hub shows the networking error over the login screen. (The session's tests fail a
// request of scripted servants and record the end on a test hub.)
class ClientServerGone : public clienttest::MenuClientFixture {
protected:
    ClientServerGone() : clienttest::MenuClientFixture(1, false) {}
};

TEST_F(ClientServerGone, StartGameAfterTheServerStoppedShowsTheNetworkErrorOverTheLoginScreen) {
    GameClient::PlayMenu* play = dynamic_cast<GameClient::PlayMenu*>(hub->getMainMenu()->getPlayMenu());
    ASSERT_TRUE(play);
    ASSERT_TRUE(runUntil([&] { return play->IsVisible(); }, 10));
    testsupport::CaptureAppender capture;
    LevelServer::stopCollocatedServer();
    click(play->getPartyFrame()->getStartButton());
    ASSERT_TRUE(runUntil([this] { return !message().empty(); }, 30)) << "no message";
    EXPECT_EQ("DISCONNECTED|You experienced a networking error.", message());
    EXPECT_TRUE(runUntil([this] { return !client->getSession() && loginCurrent(); }, 30))
        << "the login screen never came back";
    // The loss is one Error line, with what the player is told.
    const std::vector<std::string> errors = errorLines(capture);
    ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(errors);
    EXPECT_EQ("Connection to the server was lost: You experienced a networking error.", errors[0]);
}

// A session idle for longer than "idleTimeout" ends; a player clicking about the menus is not idle.
class ClientIdle : public clienttest::MenuClientFixture {
protected:
    ClientIdle() : clienttest::MenuClientFixture(1, false) {}
    void prepareClient() override { writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "idleTimeout=2\n"); }
};

TEST_F(ClientIdle, ClicksInTheMenusKeepTheSessionAliveAndStillnessEndsIt) {
    const std::string inactive = "You were inactive for too long.\nPlease reconnect to continue playing.";
    // Twice the limit, a click every half second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        clickAt(2, 2); // the canvas's empty top-left corner
        runUntil([] { return false; }, 0.5);
    }
    EXPECT_TRUE(client->getSession()) << "clicks in the menus count as activity";
    EXPECT_EQ(std::string::npos, message().find(inactive));

    testsupport::CaptureAppender capture;
    ASSERT_TRUE(runUntil([&] { return message().find(inactive) != std::string::npos; }, 10))
        << "a still player's session never ended";
    EXPECT_TRUE(runUntil([this] { return !client->getSession(); }, 10));
    const std::vector<std::string> errors = errorLines(capture);
    ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(errors);
    EXPECT_EQ("Connection to the server was lost: You were inactive for too long. Please reconnect to continue "
              "playing.",
              errors[0]);
}

} // namespace clientmenuflow
