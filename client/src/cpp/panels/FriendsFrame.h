// The friends menu's frame, as far as the platform services reach it: they hand it the whole
// list of platform friends. The menus implement it.
#ifndef GAMECLIENT_PANELS_FRIENDSFRAME_H
#define GAMECLIENT_PANELS_FRIENDSFRAME_H

#include "client/SteamWorks.h"

#include <vector>

namespace GameClient {

class FriendsFrame {
public:
    virtual ~FriendsFrame() {}
    // Replaces the menu's friends with these entries, in this order.
    virtual void setFriends(const std::vector<FriendEntry>& friends) = 0;
};

} // namespace GameClient

#endif
