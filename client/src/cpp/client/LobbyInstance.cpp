/*
 * Turns player requests into asynchronous Ice calls, each answered in a matching reply method
 * except for setLevel, which asks for no answer. replyTo ties such a method to the session and
 * this lobby, and the method's end_ call then collects the results or throws the call's failure.
 * Replies that carry data pass it to the menus through the client, so the menus show what the
 * server answered and not what was asked for. destroyReply comes last in a lobby's life, since it
 * makes the session leave it.
 */
#include "client/LobbyInstance.h"

#include "client/ClientConstants.h"
#include "client/SessionInstance.h"
#include "network/NetworkReply.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger lobbyInstanceLogger(LoggerNames::LobbyInstance, __FILE__);

// The callback of a new reply of the lobby, posted to the main thread.
Ice::CallbackPtr replyTo(Session* session, Lobby* lobby, NetworkReplyImpl<Lobby>::Handler handler) {
    const NetworkReplyPtr reply = new NetworkReplyImpl<Lobby>(session, lobby, handler);
    return reply->getCallback();
}

} // namespace

// Both pointers are kept without being counted, so the client and the session must outlive the
// lobby.
Lobby::Lobby(SessionClient* client, Session* session, const GameContract::LobbyPrx& lobbyProxy)
    : client(client), session(session), lobbyProxy(lobbyProxy), launchRequested(false) {}

Lobby::~Lobby() {}

void Lobby::invite(const std::string& playerId) { lobbyProxy->begin_invite(playerId, replyTo(session, this, &Lobby::inviteReply)); }

// Only the server's refusal is handled here, with its reason shown to the player; other failures
// leave the method.
void Lobby::inviteReply(const Ice::AsyncResultPtr& result) {
    try {
        lobbyProxy->end_invite(result);
    } catch (const GameContract::InvitationFailedException& ex) {
        client->menuMessage("Invitation error", ex.reason, std::string(), nullptr);
    }
}

void Lobby::selectCharacter(const std::string& heroId) {
    lobbyProxy->begin_selectCharacter(heroId, replyTo(session, this, &Lobby::selectCharacterReply));
}

// There is no result to use, but end_ must still be called: it is what throws if the request
// failed.
void Lobby::selectCharacterReply(const Ice::AsyncResultPtr& result) { lobbyProxy->end_selectCharacter(result); }

void Lobby::selectAlternateCharacter(const std::string& heroId) {
    lobbyProxy->begin_selectAlternateCharacter(heroId, replyTo(session, this, &Lobby::selectAlternateCharacterReply));
}

void Lobby::selectAlternateCharacterReply(const Ice::AsyncResultPtr& result) {
    lobbyProxy->end_selectAlternateCharacter(result);
}

void Lobby::swapCharacters() { lobbyProxy->begin_swapCharacters(replyTo(session, this, &Lobby::swapCharactersReply)); }

void Lobby::swapCharactersReply(const Ice::AsyncResultPtr& result) { lobbyProxy->end_swapCharacters(result); }

void Lobby::setRelics(const Ice::StringSeq& relics) {
    lobbyProxy->begin_setRelics(relics, replyTo(session, this, &Lobby::setRelicsReply));
}

// The server's list comes back in stored and replaces the one in the menu's model. On a refusal
// the method returns first, as stored is still empty and would wipe the model's relics.
void Lobby::setRelicsReply(const Ice::AsyncResultPtr& result) {
    Ice::StringSeq stored;
    try {
        lobbyProxy->end_setRelics(stored, result);
    } catch (const GameContract::FailureException&) {
        return;
    }
    client->getMenu()->getCharacterConfigModel()->setRelics(stored);
}

void Lobby::setReady() { lobbyProxy->begin_setReady(replyTo(session, this, &Lobby::setReadyReply)); }

void Lobby::setReadyReply(const Ice::AsyncResultPtr& result) { lobbyProxy->end_setReady(result); }

void Lobby::launch() {
    // Set before sending, so that a launch notice handled ahead of the reply already finds the
    // mark.
    launchRequested = true;
    lobbyProxy->begin_launch(replyTo(session, this, &Lobby::launchReply));
}

void Lobby::launchReply(const Ice::AsyncResultPtr& result) {
    try {
        lobbyProxy->end_launch(result);
    } catch (const IceUtil::Exception& ex) {
        // The session goes on; the launch stays requested until a launch notice consumes it.
        ENG_LOG_WARN(lobbyInstanceLogger, "Exception launching level:\n%s", ex);
    }
}

void Lobby::destroy() { lobbyProxy->begin_destroy(replyTo(session, this, &Lobby::destroyReply)); }

void Lobby::destroyReply(const Ice::AsyncResultPtr& result) {
    try {
        // This handler must stay ahead of the IceUtil::Exception one, a base class that would
        // otherwise take this case too and log it as a warning.
        lobbyProxy->end_destroy(result);
    } catch (const Ice::ObjectNotExistException&) {
        // The lobby ended at the server before the request: the player who quit a level ended
        // their level session, and the lobby with it. What the request wanted is done.
        ENG_LOG_DEBUG(lobbyInstanceLogger, "the lobby was gone already");
    } catch (const IceUtil::Exception& ex) {
        // The client leaves the lobby locally all the same.
        ENG_LOG_WARN(lobbyInstanceLogger, "Exception destroying lobby:\n%s", ex);
    }
    const eng::Handle<MenuPanel> menu = client->getMenu();
    // The flag is tested before it is set below: if it was false, the play menu is left alone, and
    // either way it ends up true.
    if (menu->isGroupFlag()) {
        if (PlayMenu* play = menu->getPlayMenu()) play->setInGroup(false);
    }
    menu->setGroupFlag(true);
    if (MainMenu* main = menu->getMainMenu()) {
        main->showHome(false);
        menu->setCurrentPanel(main);
    }
    // Must stay last: the session drops its counted reference to this lobby here, so no member may
    // be used afterwards.
    session->leaveLobby();
}

void Lobby::message(const std::string& text) { lobbyProxy->begin_message(text, replyTo(session, this, &Lobby::messageReply)); }

void Lobby::messageReply(const Ice::AsyncResultPtr& result) { lobbyProxy->end_message(result); }

void Lobby::upgradeStat(const std::string& heroId, const std::string& stat, int levels, int price) {
    lobbyProxy->begin_upgradeStat(heroId, stat, levels, price, replyTo(session, this, &Lobby::upgradeStatReply));
}

// The reply names the hero and stat itself, so nothing about the request has to be remembered and
// several upgrades may be under way at once. After a refusal the menu keeps its level and coins.
void Lobby::upgradeStatReply(const Ice::AsyncResultPtr& result) {
    std::string heroId;
    std::string stat;
    Ice::Int level = 0;
    Ice::Int coins = 0;
    try {
        lobbyProxy->end_upgradeStat(heroId, stat, level, coins, result);
    } catch (const GameContract::FailureException&) {
        return;
    }
    client->getMenu()->upgradeStat(heroId, stat, level, coins);
}

// Without a callback, nothing here learns whether the server accepted the level.
void Lobby::setLevel(int level) { lobbyProxy->begin_setLevel(level); }

} // namespace GameClient
