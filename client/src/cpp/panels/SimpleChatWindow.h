// A private chat with one friend, as the friend chat manager keeps it: a window titled "CHAT -
// <short name>" holding the conversation's lines, with the friend actions the player may start
// from it. Typed lines go to the friend through the session while the manager is live.
#ifndef GAMECLIENT_PANELS_SIMPLECHATWINDOW_H
#define GAMECLIENT_PANELS_SIMPLECHATWINDOW_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <string>
#include <vector>

namespace GameClient {

class FriendChatManager;
class FriendsFrame;

class SimpleChatWindow : public Gwen::Controls::Base {
public:
    SimpleChatWindow(const std::string& friendId, const std::string& localPlayerId, FriendChatManager* manager,
                     FriendsFrame* friendsFrame, Gwen::Controls::Base* parent);
    ~SimpleChatWindow() override;
    // The manager has gone: the window no longer reaches it.
    void detachManager() { manager = nullptr; }

    // "[c=<colour>]<name>:[/c] [c=#ffffff]<text>[/c]", the name and text escaped.
    void addMessage(const std::string& senderId, const std::string& text);
    // The player's line: sent to the friend and kept in the history as the local player's.
    void sendMessage(const std::string& text);
    // The close button: the manager forgets and deletes the window.
    void OnClose();

    const std::string& getFriendId() const { return friendId; }
    const std::string& getTitle() const { return title; }
    const std::vector<std::string>& getLines() const { return lines; }

    // The friend actions, each fired with the friend's id as the event text.
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onRemoveFriend;
    Gwen::Event::HandlerList onInvite;
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onBlock;
    Gwen::Event::HandlerList onUnblock;
    Gwen::Event::HandlerList onProfile;

private:
    std::string friendId;
    std::string localPlayerId;
    FriendChatManager* manager;
    FriendsFrame* friendsFrame;
    std::string title;
    std::vector<std::string> lines;
};

} // namespace GameClient

#endif
