// The in-level chat from end to end: the client as the executable builds it (its HUD on the real
// window, keys and text typed as SDL events into its pump) and a second player without a window,
// both in the sample level "field" of the in-process server. Lines typed into the client's chat
// reach the other player as chat lines and emotes; the other player's line shows in the client's
// chat in white; a slash line reaches the server's command handler, which relays it as chat for a
// player without the admin right and answers an administrator's unknown command with its reason.
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/LobbyInstance.h"
#include "client/GameWindowWin32.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "server/CollocatedServer.h"
#include "client/SteamWorks.h"
#include "ui/ChatWindow.h"
#include "ui/ChatWindowModel.h"
#include "ui/UIManager.h"

#include "ClientLevelFixture.h"

#include <Gwen/Controls/Label.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ClientLevelChatTest {

using namespace clientlevel;

class ClientLevelChat : public ClientLevel {
protected:
    // The player's stored record names it an administrator before it logs in; the server's own
    // rights test then decides what its slash lines do.
    void markPlayerAdmin() {
        GameContract::IPadVariables record;
        record.playerData = R"({"id": "p.chat", "userId": ")" + client->getPlatformServices()->getAccountId() +
                            R"(", "admin": true})";
        LevelServer::storeLocalPlayerRecord(record);
    }

    // Logs in, opens a public lobby of the field, lets the guest join it, launches, and waits until
    // both players' characters are in the level and the client's chat window exists.
    void enterFieldWithGuest() {
        ASSERT_NO_FATAL_FAILURE(logInLocally());
        session = client->getSession();
        guestClient.reset(new LocalClient(LevelServer::collocatedServerPort()));
        LocalClient& guest = *guestClient;
        ASSERT_NO_FATAL_FAILURE(openTheFieldToTheGuest(session, guest));
        ASSERT_NO_FATAL_FAILURE(launchBesideTheGuest(session, guest));
        level = session->getLevel();
        ASSERT_TRUE(runUntil(
            [&] {
                return characterOf(guest, session->getUserName(), player) && level->getLevelScene()->getMainCharacter() &&
                       level->uiManager && level->uiManager->getChatWindow();
            },
            20));
        chat = level->uiManager->getChatWindow();
        GameClient::GameWindowWin32* sdlWindow = dynamic_cast<GameClient::GameWindowWin32*>(client->getWindow().get());
        ASSERT_TRUE(sdlWindow);
        windowId = SDL_GetWindowID(sdlWindow->getSDLWindow());
        SDL_Event focus = SDL_Event();
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = windowId;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        push(focus);
        frames(2);
    }

    void push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) client->getWindow()->tick();
    }
    void key(SDL_Scancode code, Uint32 type) {
        pushKey(code, type);
        frames(2);
    }
    void pushKey(SDL_Scancode code, Uint32 type) {
        SDL_Event e = SDL_Event();
        e.type = type;
        e.key.windowID = windowId;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        push(e);
    }
    // As the player types it: Return opens the chat, each character is a key stroke with its text,
    // Return sends the line and closes the chat.
    void typeLine(const std::string& text) {
        key(SDL_SCANCODE_RETURN, SDL_KEYDOWN);
        key(SDL_SCANCODE_RETURN, SDL_KEYUP);
        ASSERT_TRUE(chat->isEntryOpen()) << "Return opens the chat";
        for (char c : text) {
            // The text event comes right behind its key press, in the same pump.
            pushKey(SDL_SCANCODE_APOSTROPHE, SDL_KEYDOWN);
            SDL_Event e = SDL_Event();
            e.type = SDL_TEXTINPUT;
            e.text.windowID = windowId;
            e.text.text[0] = c;
            push(e);
            frames(1);
            key(SDL_SCANCODE_APOSTROPHE, SDL_KEYUP);
        }
        ASSERT_EQ(text, chat->getTextField()->GetText());
        key(SDL_SCANCODE_RETURN, SDL_KEYDOWN);
        key(SDL_SCANCODE_RETURN, SDL_KEYUP);
        ASSERT_FALSE(chat->isEntryOpen()) << "Return sends the line";
    }
    // The client's chat model as "<type> <text>".
    std::vector<std::string> chatLines() const {
        std::vector<std::string> out;
        for (const GameClient::MessagePtr& message : session->getChatModel()->getMessages())
            out.push_back(std::to_string(message->type) + " " + message->text);
        return out;
    }
    bool chatHas(const std::string& line) const {
        const std::vector<std::string> lines = chatLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    void TearDown() override {
        // The guest leaves before the client stops its server.
        guestClient.reset();
        level = nullptr;
        session = nullptr;
        ClientLevel::TearDown();
    }

    std::unique_ptr<LocalClient> guestClient;
    GameClient::SessionPtr session;
    GameClient::LevelPtr level;
    GameContract::LevelPlayerInfo player;
    GameClient::ChatWindow* chat = nullptr;
    Uint32 windowId = 0;
};

TEST_F(ClientLevelChat, LinesTypedIntoTheChatReachTheOtherPlayerAndItsLineShowsInWhite) {
    ASSERT_NO_FATAL_FAILURE(enterFieldWithGuest());
    LocalClient& guest = *guestClient;
    const std::string self = session->getUserName();

    // A chat line goes to every player of the lobby as this player's line.
    ASSERT_NO_FATAL_FAILURE(typeLine("hello"));
    EXPECT_TRUE(guest.events->waitForPrefix("chat " + self + ": hello"))
        << ::testing::PrintToString(guest.events->all());

    // A line that begins with "?" is an emote of the player's character.
    ASSERT_NO_FATAL_FAILURE(typeLine("?waves"));
    std::vector<GameContract::SAEmote> emotes;
    ASSERT_TRUE(runUntil(
        [&] {
            emotes = localclient::decode(guest).emotes;
            return !emotes.empty();
        },
        10))
        << "no emote reached the other player";
    ASSERT_EQ(1u, emotes.size());
    EXPECT_EQ(player.characterId, emotes[0].id);
    EXPECT_EQ("waves", emotes[0].name);

    // The other player's line shows in this player's chat in white, under its display name.
    guest.facade()->say("hi");
    GameClient::FeedMessage* shown = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            for (GameClient::FeedMessage* line : chat->getVisibleLines())
                if (line->getLabel()->GetText() == "Bo: hi") shown = line;
            return shown != nullptr;
        },
        10))
        << ::testing::PrintToString(chatLines());
    EXPECT_TRUE(chatHas("2 Bo: hi")) << ::testing::PrintToString(chatLines());
    const Gwen::Color colour = shown->getLabel()->GetTextControl()->TextColor();
    EXPECT_EQ(255, colour.r);
    EXPECT_EQ(255, colour.g);
    EXPECT_EQ(255, colour.b);
    EXPECT_FALSE(shown->getLabel()->IsHidden());

    // Without debug commands "/ghost" is no local command: it goes to the server, whose command
    // handler relays it as chat for a player without the admin right.
    ASSERT_FALSE(chat->getCommands().count("ghost"));
    ASSERT_NO_FATAL_FAILURE(typeLine("/ghost"));
    EXPECT_TRUE(guest.events->waitForPrefix("chat " + self + ": /ghost"))
        << ::testing::PrintToString(guest.events->all());
    EXPECT_FALSE(level->getLevelScene()->ghostMode);
}

TEST_F(ClientLevelChat, AnAdministratorsUnknownSlashCommandComesBackAsTheServersReasonInGrey) {
    markPlayerAdmin();
    ASSERT_NO_FATAL_FAILURE(enterFieldWithGuest());
    ASSERT_NO_FATAL_FAILURE(typeLine("/nosuch"));
    ASSERT_TRUE(runUntil([&] { return chatHas("1 unknown command `nosuch'"); }, 10))
        << ::testing::PrintToString(chatLines());
    GameClient::FeedMessage* shown = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            for (GameClient::FeedMessage* line : chat->getVisibleLines())
                if (line->getLabel()->GetText() == "unknown command `nosuch'") shown = line;
            return shown != nullptr;
        },
        10));
    const Gwen::Color colour = shown->getLabel()->GetTextControl()->TextColor();
    EXPECT_EQ(110, colour.r);
    EXPECT_EQ(110, colour.g);
    EXPECT_EQ(110, colour.b);
    // An administrator's slash line is a command, not chat: the other player hears nothing of it.
    EXPECT_TRUE(guestClient->events->find("chat " + session->getUserName() + ": /nosuch").empty());
}

// The player alone in the field, and another player who joins the lobby meanwhile and leaves it
// again: the menus are gone while the level runs, and the level's chat tells of each, once.
TEST_F(ClientLevelChat, AnotherPlayerWhoJoinsOrLeavesTheLobbyDuringTheLevelIsAnnouncedInItsChat) {
    ASSERT_NO_FATAL_FAILURE(logInLocally());
    session = client->getSession();
    session->joinLevel("field", true, false, std::string());
    ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 30))
        << loginMenus.messages;
    session->getLobby()->launch();
    ASSERT_NO_FATAL_FAILURE(pressStart(session));
    level = session->getLevel();
    ASSERT_TRUE(runUntil([&] { return level->uiManager && level->uiManager->getChatWindow(); }, 30));
    chat = level->uiManager->getChatWindow();
    ASSERT_EQ(nullptr, client->getMenu()->getLobbyMenu()) << "the lobby screen is there during the level";

    auto shown = [&](const std::string& text) {
        return runUntil(
            [&] {
                for (GameClient::FeedMessage* line : chat->getVisibleLines())
                    if (line->getLabel()->GetText() == text) return true;
                return false;
            },
            30);
    };
    auto told = [&](const std::string& line) {
        const std::vector<std::string> lines = chatLines();
        return std::count(lines.begin(), lines.end(), line);
    };
    guestClient.reset(new LocalClient(LevelServer::collocatedServerPort()));
    ASSERT_NO_FATAL_FAILURE(joinAsGuest(*guestClient));
    EXPECT_TRUE(shown("Bo has entered the lobby")) << ::testing::PrintToString(chatLines());
    EXPECT_EQ(1, told("4 Bo has entered the lobby")) << ::testing::PrintToString(chatLines());

    guestClient->lobby->destroy();
    EXPECT_TRUE(shown("Bo has left the lobby")) << ::testing::PrintToString(chatLines());
    EXPECT_EQ(1, told("4 Bo has left the lobby")) << ::testing::PrintToString(chatLines());
    EXPECT_EQ(1, told("4 Bo has entered the lobby"));
}

} // namespace ClientLevelChatTest
