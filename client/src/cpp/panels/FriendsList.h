// The friends menu's list, as far as the platform services reach it: single friends added,
// changed, removed and looked up by account id. The menus implement it.
#ifndef GAMECLIENT_PANELS_FRIENDSLIST_H
#define GAMECLIENT_PANELS_FRIENDSLIST_H

#include "client/SteamWorks.h"

#include <string>

namespace GameClient {

class FriendsList {
public:
    virtual ~FriendsList() {}
    virtual void addFriend(const FriendEntry& entry) = 0;
    // Replaces the listed entry with the same account id.
    virtual void updateFriend(const FriendEntry& entry) = 0;
    virtual void removeFriend(const std::string& accountId) = 0;
    // Copies the listed entry into `entry`; false when the friend is not listed.
    virtual bool findFriend(const std::string& accountId, FriendEntry& entry) = 0;
};

} // namespace GameClient

#endif
