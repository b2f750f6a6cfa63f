/*
 * Carries the lobby's callbacks into the client's session, the lobby menu, the voice peers and the
 * platform's party list, with members identified by user id. `initialize` fills these from the
 * whole lobby; `add` and `remove` then adjust them one member at a time. The party list is
 * replaced as a whole, so both build a new one from what the platform holds. Session, menu, voice
 * and platform are each tested for null, so a missing one does not stop the rest. `launched` hands
 * the level's facade to the session.
 */
#include "contract/LobbyObserverI.h"

#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SessionClient.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"

#include <vector>

namespace GameClient {

namespace {

void registerLobbyName(SessionClient* client, const std::string& id, const std::string& name) {
    if (client && client->getPersonaRegistry()) client->getPersonaRegistry()->setName(id, name);
}

// Looked up again on each call and null without a platform, so callers test the result.
VOIP* lobbyVoice() {
    SteamWorks* platform = SteamWorks::instance();
    return platform ? platform->getVoice() : nullptr;
}

} // namespace

LobbyObserverI::LobbyObserverI(SessionClient* client, Session* session, const eng::Handle<MenuPanel>& menu)
    : client(client), session(session), menu(menu) {}

LobbyObserverI::~LobbyObserverI() {}

void LobbyObserverI::initialize(const GameContract::LobbyInfo& info, const Ice::Current&) {
    if (session) session->setLobbyLevel(info.level);
    // Names are registered before the menu is given the same players.
    for (const GameContract::PlayerInfo& player : info.players) registerLobbyName(client, player.userId, player.userName);
    if (menu) menu->lobbyInitialize(info, false);
    const std::string localId = session ? session->getUserName() : std::string();
    if (VOIP* voice = lobbyVoice()) {
        // The local player is no voice peer but stays in the party list below: with a local "a"
        // and another player "b", voice gets "b" and the party both.
        for (const GameContract::PlayerInfo& player : info.players)
            if (player.userId != localId) voice->addPeer(player.userId);
    }
    if (SteamWorks* platform = SteamWorks::instance()) {
        std::vector<std::string> ids;
        for (const GameContract::PlayerInfo& player : info.players) ids.push_back(player.userId);
        platform->setPartyMembers(ids);
    }
}

void LobbyObserverI::initTimer(Ice::Int seconds, const Ice::Current&) {
    // The session holds the seconds and lowers them every frame; the lobby's countdown panel
    // only shows them.
    if (session) session->setLobbyTimer(static_cast<float>(seconds));
    if (LobbyMenu* lobby = menu ? menu->getLobbyMenu() : nullptr) lobby->startCountdown();
}

void LobbyObserverI::add(const GameContract::PlayerInfo& player, const Ice::Current&) {
    registerLobbyName(client, player.userId, player.userName);
    if (menu) menu->lobbyAdd(player);
    if (VOIP* voice = lobbyVoice()) voice->addPeer(player.userId);
    if (SteamWorks* platform = SteamWorks::instance()) {
        std::vector<std::string> ids(platform->getPartyMembers().begin(), platform->getPartyMembers().end());
        ids.push_back(player.userId);
        platform->setPartyMembers(ids);
    }
}

void LobbyObserverI::infoChanged(const GameContract::PlayerInfo& player, const Ice::Current&) {
    if (menu) menu->lobbyInfoChanged(player);
}

void LobbyObserverI::remove(const std::string& userId, const Ice::Current&) {
    if (menu) menu->lobbyRemove(userId);
    if (VOIP* voice = lobbyVoice()) voice->removePeer(userId);
    if (SteamWorks* platform = SteamWorks::instance()) {
        std::vector<std::string> ids;
        // Drops every entry equal to the id; an id that is not in the list leaves it as it was.
        for (const std::string& id : platform->getPartyMembers())
            if (id != userId) ids.push_back(id);
        platform->setPartyMembers(ids);
    }
}

void LobbyObserverI::launched(const GameContract::LevelFacadePrx& facade, const Ice::Current&) {
    if (session) session->enterLevel(facade);
}

void LobbyObserverI::message(const std::string& senderId, const std::string& text, const Ice::Current&) {
    if (menu) menu->lobbyMessage(senderId, text);
}

// Voice data arriving through the lobby is ignored.
void LobbyObserverI::voip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) {}

void LobbyObserverI::destroyed(const Ice::Current&) {}

} // namespace GameClient
