// Invitations as the notifications show them: the text of the popup and the inviting player's
// avatar. The invite dialog, which presents and answers them, comes with the multiplayer menus.
#ifndef GAMECLIENT_PANELS_INVITEMENU_H
#define GAMECLIENT_PANELS_INVITEMENU_H

#include <eng/Handle>

#include <string>

namespace GameClient {

class Invitation : public virtual EngObject {
public:
    // The popup's text, in colour markup.
    virtual std::string getNotificationText() const = 0;
    // The atlas name of the inviting player's avatar (empty: none).
    virtual std::string getAvatarName() const = 0;
};
typedef eng::Handle<Invitation> InvitationPtr;

// An invitation to a player's game (a lobby of a level).
class JoinLobbyInvitation : public Invitation {
public:
    JoinLobbyInvitation(const std::string& senderId, const std::string& senderShortName,
                        const std::string& senderAvatar, const std::string& levelName, const std::string& lobbyId)
        : senderId(senderId), senderShortName(senderShortName), senderAvatar(senderAvatar), levelName(levelName),
          lobbyId(lobbyId) {}

    // "<SENDER> INVITED YOU TO A GAME " with the sender's short name in upper case, escaped.
    std::string getNotificationText() const override;
    std::string getAvatarName() const override { return senderAvatar; }

    std::string senderId;
    std::string senderShortName;
    std::string senderAvatar;
    std::string levelName;
    std::string lobbyId;
};

} // namespace GameClient

#endif
