#include "panels/SimpleChatWindow.h"

#include "client/Client.h"
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "panels/Notification.h"

#include <eng/Format>
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger friendsLogger("com.corvane.client.panels.FriendsFrame", "..\\src\\cpp\\panels\\Friends.cpp");

const std::size_t CHAT_TITLE_NAME_LENGTH = 12;
const char* const FRIEND_NAME_COLOUR = "#87b921";
const char* const OWN_NAME_COLOUR = "#f2c94c";

} // namespace

namespace GameClient {

namespace {

std::string nameOf(FriendChatManager* manager, const std::string& playerId, bool shortName) {
    Client* client = manager ? manager->getClient() : nullptr;
    if (client && client->getPersonaRegistry())
        return shortName ? client->getPersonaRegistry()->getShortName(playerId)
                         : client->getPersonaRegistry()->getName(playerId);
    return playerId;
}

} // namespace

SimpleChatWindow::SimpleChatWindow(const std::string& friendAccount, const std::string& localPlayer,
                                   FriendChatManager* chatManager, FriendsFrame* frame, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "SimpleChatWindow"),
      friendId(friendAccount),
      localPlayerId(localPlayer),
      manager(chatManager),
      friendsFrame(frame) {
    std::string name = nameOf(manager, friendId, true);
    if (name.size() > CHAT_TITLE_NAME_LENGTH) name.resize(CHAT_TITLE_NAME_LENGTH);
    title = "CHAT - " + name;
    SetScale(UIResources::uiScale);
    SetSize(static_cast<int>(300 * UIResources::uiScale), static_cast<int>(200 * UIResources::uiScale));
    SetKeyboardInputEnabled(true);
}

SimpleChatWindow::~SimpleChatWindow() {
    if (manager) manager->forgetWindow(this);
}

void SimpleChatWindow::addMessage(const std::string& senderId, const std::string& text) {
    const char* colour = senderId == localPlayerId ? OWN_NAME_COLOUR : FRIEND_NAME_COLOUR;
    lines.push_back(eng::formatString("[c=%s]%s:[/c] [c=#ffffff]%s[/c]", colour,
                                escapeMarkup(nameOf(manager, senderId, false)).c_str(), escapeMarkup(text).c_str()));
}

void SimpleChatWindow::sendMessage(const std::string& text) {
    if (text.empty() || !manager || manager->isShutDown()) return;
    Client* client = manager->getClient();
    if (client && client->getSession()) client->getSession()->friendChat(friendId, text);
    addMessage(localPlayerId, text);
}

void SimpleChatWindow::OnClose() {
    if (manager) manager->closeWindow(friendId);
}

} // namespace GameClient
