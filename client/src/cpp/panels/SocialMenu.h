// The SOCIAL tab's page: the shared chat frame (left, 60 %) and friends frame (right) side by
// side, each only while it is the page's child (the main menu lends them to the play and lobby
// screens). Main thread only.
#ifndef GAMECLIENT_PANELS_SOCIALMENU_H
#define GAMECLIENT_PANELS_SOCIALMENU_H

#include <Gwen/Controls/Base.h>

namespace GameClient {

class ChatFrame;
class FriendsFrame;

class SocialMenu : public Gwen::Controls::Base {
public:
    SocialMenu(ChatFrame* chatFrame, FriendsFrame* friendsFrame, Gwen::Controls::Base* parent);

    // Shown, it applies the UI scale to itself and everything inside.
    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    ChatFrame* getChatFrame() const { return chatFrame; }
    FriendsFrame* getFriendsFrame() const { return friendsFrame; }

private:
    ChatFrame* chatFrame;
    FriendsFrame* friendsFrame;
};

} // namespace GameClient

#endif
