// The "SOCIAL" frame of the front end: the friends list and an "Add Friend" button in its header.
// One frame serves the whole main menu, which moves it between the play and lobby screens. It
// forwards the list's menu events to the menu hub, splits the platform's friend list between the
// friends and pending sections, and answers a friend's name and a default avatar for a player.
// Main thread only.
#ifndef GAMECLIENT_PANELS_FRIENDS_H
#define GAMECLIENT_PANELS_FRIENDS_H

#include "panels/FriendsList.h"
#include "panels/MenuInterface.h"

#include <Gwen/Events.h>

#include <string>
#include <vector>

namespace GameClient {

class ChatFrame;
class Client;
class IconButton;
class MenuPanel;

class FriendsFrame : public DefaultFrame {
public:
    FriendsFrame(MenuPanel* hub, Client* client, Gwen::Controls::Base* parent);
    ~FriendsFrame() override;

    // The platform's whole friend list: PENDING records to the pending section, the rest to the
    // friends section, each in the given order.
    void setFriends(const std::vector<FriendInfo>& friends);
    // "Unknown" for a player who is not a listed friend.
    std::string getFriendName(const std::string& accountId) const;
    std::string pickDefaultAvatar(const std::string& accountId) const;
    // The same as pickDefaultAvatar.
    std::string getDefaultAvatar(const std::string& accountId) const { return pickDefaultAvatar(accountId); }

    void SetDisabled(bool disabled) override;
    // Opens the platform overlay's "Friends" page.
    void OnAddFriend();
    // The chat history changed its bounds: the list takes its height.
    void OnChatHistoryResized(Gwen::Controls::Base* history);

    void setChatFrame(ChatFrame* frame) { chatFrame = frame; }
    ChatFrame* getChatFrame() const { return chatFrame; }
    IconButton* getAddFriendButton() const { return addFriendButton; }
    Gwen::Controls::Base* getListFrame() const { return listFrame; }

    Gwen::Event::HandlerList onRemoveFriend;
    Gwen::Event::HandlerList onInvitePlayer;
    Gwen::Event::HandlerList onJoinPlayer;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onSendMessage;
    Gwen::Event::HandlerList onShowProfile;

    // Other panels ask it whether a player is a friend or blocked.
    FriendsList* list;

private:
    void OnListRemoveFriend(const Gwen::Event::Information& info);
    void OnListInvitePlayer(const Gwen::Event::Information& info);
    void OnListJoinPlayer(const Gwen::Event::Information& info);
    void OnListUnblockPlayer(const Gwen::Event::Information& info);
    void OnListSendMessage(const Gwen::Event::Information& info);
    void OnListShowProfile(const Gwen::Event::Information& info);

    Client* client;
    Gwen::Controls::Base* listFrame;
    ChatFrame* chatFrame;
    IconButton* addFriendButton;
};

} // namespace GameClient

#endif
