#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger lobbyMenuLogger("com.corvane.client.panels.LobbyMenu", "..\\src\\cpp\\panels\\LobbyMenu.cpp");

} // namespace

#include "panels/LobbyMenu.h"

#include "client/Client.h"
#include "client/LobbyInstance.h"
#include "client/SessionInstance.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenu.h"

#include <algorithm>

namespace GameClient {

LobbyMenu::LobbyMenu(Gwen::Controls::Base* playPanel, ChatFrame* chat, FriendsFrame* friends, Client* owner,
                     MenuPanel* menuHub)
    : Base(playPanel, "LobbyMenu"), client(owner), hub(menuHub), chatFrame(chat), friendsFrame(friends) {}

void LobbyMenu::initialize(const GameContract::LobbyInfo& lobby) {
    info = lobby;
    countdownRunning = lobby.hasTimer && lobby.timer > 0;
}

void LobbyMenu::addPlayer(const GameContract::PlayerInfo& player) {
    auto found = std::find_if(info.players.begin(), info.players.end(),
                              [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (found != info.players.end()) *found = player;
    else info.players.push_back(player);
}

void LobbyMenu::updatePlayer(const GameContract::PlayerInfo& player) {
    auto found = std::find_if(info.players.begin(), info.players.end(),
                              [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (found != info.players.end()) *found = player;
}

void LobbyMenu::removePlayer(const std::string& id) {
    info.players.erase(std::remove_if(info.players.begin(), info.players.end(),
                                      [&](const GameContract::PlayerInfo& p) { return p.userId == id; }),
                       info.players.end());
}

void LobbyMenu::addChatMessage(const std::string& senderId, const std::string& text) {
    chatLines.emplace_back(senderId, text);
}

std::string LobbyMenu::getLevelAssetId() const { return info.level.empty() ? std::string() : "level." + info.level; }

std::string LobbyMenu::getLevelTitle() const {
    return hub ? hub->getLevelDisplayName(info.level) : info.level;
}

void LobbyMenu::clearChat() {
    chatLines.clear();
    if (chatFrame) chatFrame->clear();
}

void LobbyMenu::hideConfigurators() {}

void LobbyMenu::OnChatEntered(const Gwen::Event::Information& info) {
    const SessionPtr session = client ? client->getSession() : SessionPtr();
    if (session && session->getLobby() && !info.String.empty()) session->getLobby()->message(info.String);
}

} // namespace GameClient
