// The scrolling list inside the friends frame, in five titled sections: GAME INVITES, FRIEND
// REQUESTS, FRIENDS, PENDING FRIEND REQUESTS and BLOCKED PLAYERS. Each row has an avatar, a name,
// a status, a detail line and a menu arrow whose menu fits the row (accept or reject, profile,
// message, invite, join, remove, unblock). Fed by the platform friends code (whole lists merged
// into the rows in place, single changes), by the menu hub (invitations, friend requests and the
// blocked list from the session) and by the player-name registry (renames). Other panels ask it
// whether a player is a friend or blocked. Removed rows leave their section at once and are
// destroyed at the end of the frame. Main thread only.
#ifndef GAMECLIENT_PANELS_FRIENDSLIST_H
#define GAMECLIENT_PANELS_FRIENDSLIST_H

#include "client/PersonaRegistry.h"
#include "client/SteamWorks.h"
#include "panels/InviteMenu.h"
#include "panels/TouchScrollControl.h"

#include <Gwen/Events.h>

#include <eng/Handle>
#include <eng/Texture>

#include <GameContract/Session.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Label;
class Menu;
} // namespace Controls
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class Client;
class FramedTexturedRect;
class FriendsList;
class IconButton;
class MenuSkin;

// The record of one platform friend.
typedef FriendEntry FriendInfo;

// A row of the list: avatar, name, status, detail and the menu arrow.
class FriendListItem : public Gwen::Controls::Base {
public:
    FriendListItem(MenuSkin* skin, FriendsList* list, const std::string& name);

    void setText(const std::string& text);
    void setStatus(const std::string& text);
    // An empty handle hides the avatar.
    void setAvatar(const eng::Handle<eng::SubTex>& texture);
    void OnMenuArrowPressed();

    void RenderUnder(Gwen::Skin::Base* skin) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;
    // Adds the row's menu entries.
    virtual void buildMenu(Gwen::Controls::Menu* menu) {}

    FramedTexturedRect* getAvatarIcon() const { return avatarIcon; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getStatusLabel() const { return statusLabel; }
    Gwen::Controls::Label* getDetailLabel() const { return detailLabel; }
    IconButton* getMenuArrow() const { return menuArrow; }
    FriendsList* getList() const { return list; }

protected:
    // Raises one of the list's events with the account id as its text.
    void raise(Gwen::Event::HandlerList& event, const std::string& accountId);

    MenuSkin* skin;
    FriendsList* list;
    FramedTexturedRect* avatarIcon;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* statusLabel;
    Gwen::Controls::Label* detailLabel;
    IconButton* menuArrow;
};

// A game invitation or a friend request: ACCEPT, REJECT.
class InviteItem : public FriendListItem {
public:
    InviteItem(const InvitationPtr& invitation, MenuSkin* skin, FriendsList* list);

    void setInvitation(const InvitationPtr& invitation);
    void buildMenu(Gwen::Controls::Menu* menu) override;
    void OnAccept();
    void OnReject();

    const InvitationPtr& getInvitation() const { return invitation; }
    const std::string& getSortKey() const { return sortKey; }

private:
    InvitationPtr invitation;
    std::string sortKey;
};

// A platform friend or a pending friend.
class FriendItem : public FriendListItem {
public:
    FriendItem(const FriendInfo& info, MenuSkin* skin, FriendsList* list);

    void setFriendInfo(const FriendInfo& info);
    void setName(const std::string& name);
    void buildMenu(Gwen::Controls::Menu* menu) override;
    void OnShowProfile();
    void OnSendMessage();
    void OnInvitePlayer();
    void OnJoinPlayer();
    void OnRemoveFriend();

    const FriendInfo& getFriendInfo() const { return info; }
    const std::string& getSortKey() const { return sortKey; }
    int getSortRank() const { return sortRank; }

private:
    FriendInfo info;
    std::string sortKey;
    int sortRank;
    // Whether a record has been shown, and the platform's avatar shown (empty: the atlas's).
    bool applied = false;
    eng::Handle<eng::TextureKey> platformAvatar;
};

// A blocked player: UNBLOCK PLAYER.
class BlockedItem : public FriendListItem {
public:
    BlockedItem(const std::string& accountId, const std::string& name, MenuSkin* skin, FriendsList* list);

    void buildMenu(Gwen::Controls::Menu* menu) override;
    void OnUnblock();

    const std::string& getAccountId() const { return accountId; }
    const std::string& getName() const { return name; }
    const std::string& getSortKey() const { return sortKey; }

private:
    std::string accountId;
    std::string name;
    std::string sortKey;
};

class FriendsList : public TouchScrollControl {
public:
    FriendsList(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);
    ~FriendsList() override;

    // Whole lists: rows that stay keep their controls; friends new to the list drop their
    // friend-request rows (they are friends already).
    void setFriends(const std::vector<FriendInfo>& friends);
    void setPending(const std::vector<FriendInfo>& pending);
    // Single changes of the platform friends code.
    virtual void addFriend(const FriendInfo& info);
    virtual void updateFriend(const FriendInfo& info);
    virtual void removeFriend(const std::string& accountId);
    // A copy of the listed friend's record; false (record untouched) when not a friend.
    virtual bool getFriendInfo(const std::string& accountId, FriendInfo& info);
    // Empty for a player who is not a listed friend.
    std::string getFriendName(const std::string& accountId) const;
    bool isFriend(const std::string& accountId, bool includePending = false) const;
    bool isBlocked(const std::string& accountId) const;

    // A row per sender: a second invitation of one sender replaces the first in its row. True when
    // a new row was made.
    bool addGameInvite(const InvitationPtr& invitation);
    bool addFriendRequest(const InvitationPtr& invitation);
    // The friend-request rows become the given senders; `created` gets the invitations of the
    // senders that had no row yet.
    void setFriendRequests(const GameContract::PlayerIdentitySeq& senders, std::vector<InvitationPtr>& created);
    void setBlocked(const GameContract::PlayerIdentitySeq& players);
    void removeInvitation(int invitationId);
    // The invite dialog's answered event (the integer is the invitation's id).
    void OnInvitationAnswered(const Gwen::Event::Information& info);

    // "<name>, <sub-name>" of the level's definition, or the id itself without one.
    std::string describeLevel(const std::string& levelId) const;
    // One of the atlas's "avatar." sprites, always the same for one account and name; empty
    // without any.
    std::string pickDefaultAvatar(const std::string& accountId) const;
    void onPersonaNameChanged(const std::string& accountId, const std::string& shortName, const std::string& name);

    void Layout(Gwen::Skin::Base* skin) override;

    MenuSkin* getMenuSkin() const { return skin; }
    Client* getClient() const { return client; }
    PersonaRegistry* getRegistry() const;
    // The client's online-play flag: only then may a friend be invited to a game.
    virtual bool isOnlinePlay() const;
    // The headers in section order: game invites, friend requests, friends, pending, blocked.
    Gwen::Controls::Label* getHeader(int section) const { return headers[section]; }
    const std::vector<InviteItem*>& getGameInvites() const { return gameInvites; }
    const std::vector<InviteItem*>& getFriendRequests() const { return friendRequests; }
    const std::vector<FriendItem*>& getFriends() const { return friends; }
    const std::vector<FriendItem*>& getPending() const { return pending; }
    const std::vector<BlockedItem*>& getBlocked() const { return blocked; }
    const std::vector<std::string>& getAvatarNames() const { return avatarNames; }

    Gwen::Event::HandlerList onRemoveFriend;
    Gwen::Event::HandlerList onInvitePlayer;
    Gwen::Event::HandlerList onJoinPlayer;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onSendMessage;
    Gwen::Event::HandlerList onShowProfile;

    // The current party's (or lobby's) account ids; the play menu writes them.
    std::vector<std::string> partyMembers;
    void setLobbyMembers(const std::vector<std::string>& ids) { partyMembers = ids; }

    enum Section { GAME_INVITES = 0, FRIEND_REQUESTS = 1, FRIENDS = 2, PENDING = 3, BLOCKED = 4 };

protected:
    // The platform test's recording list: no skin, client or parent.
    FriendsList();

private:
    void mergeFriends(std::vector<FriendItem*>& section, std::map<std::string, FriendItem*>& map,
                      const std::vector<FriendInfo>& records, bool autoAccept);
    bool addInvite(std::vector<InviteItem*>& section, const InvitationPtr& invitation);
    void sortFriends(std::vector<FriendItem*>& section);
    void sortInvites(std::vector<InviteItem*>& section);
    void sortBlocked();
    void layoutSections();

    MenuSkin* skin;
    Client* client;
    Gwen::Controls::Label* headers[5];
    std::vector<InviteItem*> gameInvites;
    std::vector<InviteItem*> friendRequests;
    std::vector<FriendItem*> friends;
    std::map<std::string, FriendItem*> friendMap;
    std::vector<FriendItem*> pending;
    std::map<std::string, FriendItem*> pendingMap;
    std::vector<BlockedItem*> blocked;
    std::vector<std::string> avatarNames;
    std::unique_ptr<PersonaNameChange<FriendsList> > renameListener;
    PersonaRegistry* registeredWith;
};

} // namespace GameClient

#endif
