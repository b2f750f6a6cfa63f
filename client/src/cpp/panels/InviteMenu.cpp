#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger inviteMenuLogger("com.corvane.client.panels.InviteMenu", "..\\src\\cpp\\panels\\InviteMenu.cpp");

} // namespace

#include "panels/InviteMenu.h"

#include "panels/Notification.h"
#include "util/Utils.h"

#include <eng/Format>

namespace GameClient {

std::string JoinLobbyInvitation::getNotificationText() const {
    return eng::formatString("[c=#87b921]%s[/c] [c=#ffffff]INVITED YOU TO A GAME[/c] ",
                             escapeMarkup(toUpper(senderShortName)));
}

} // namespace GameClient
