// The client's servant of the session's callback interface: what happens to the player outside a
// running level (invitations, moves into lobbies, the end of a level with its results, the party,
// friends, a forced log-out and the synchronisation of the player's record). Most calls register
// the sender's display name and hand the event to the menus; a few act on the session, the level,
// the voice peers and the local player record. The session registers it as "s". Main thread: the
// client's dispatcher runs every call there.
#ifndef GAMECLIENT_CONTRACT_SESSIONCALLBACKI_H
#define GAMECLIENT_CONTRACT_SESSIONCALLBACKI_H

#include <eng/Handle>

#include <GameContract/Session.h>

#include <string>

namespace GameClient {

class MenuPanel;
class Session;

class SessionCallbackI : public GameContract::SessionCallback {
public:
    // The session outlives the servant; the menu may be empty until the menus exist.
    SessionCallbackI(Session* session, const eng::Handle<MenuPanel>& menu);
    ~SessionCallbackI() override;

    void lobbyInvite(const GameContract::PlayerIdentity& inviter, const std::string& levelId,
                     const std::string& lobbyId, const Ice::Current& current) override;
    void removeLobbyInvite(const std::string& lobbyId, const Ice::Current& current) override;
    // Ends a running level first.
    void moveToLobby(const std::string& lobbyId, const Ice::Current& current) override;
    // The token is a secret: it goes to the session and nowhere else.
    void joinLobbyByToken(const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& token,
                          const Ice::Current& current) override;
    void joinLobbyById(const std::string& lobbyId, const Ice::Current& current) override;
    // Applies the local player's final goal states, shows the results and ends the level; back in
    // the menus. Null goal records are skipped with a Warn.
    void endLevel(const std::string& nextLevel, const GameContract::LevelStatsPtr& stats,
                  const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                  const Ice::Current& current) override;
    void loggedOut(const Ice::Current& current) override;
    void groupInvite(const GameContract::PlayerIdentity& inviter, const std::string& groupId,
                     const Ice::Current& current) override;
    void removeGroupInvite(const std::string& groupId, const Ice::Current& current) override;
    void groupInit(const GameContract::GroupInfo& info, const Ice::Current& current) override;
    void groupMessage(const std::string& senderId, const std::string& text, const Ice::Current& current) override;
    void groupAdd(const GameContract::GroupMember& member, const Ice::Current& current) override;
    void groupRemove(const std::string& userId, const Ice::Current& current) override;
    void groupDestroyed(const Ice::Current& current) override;
    void groupEnterLobby(const std::string& lobbyId, const Ice::Current& current) override;
    // The three party settings follow the leader's; the leader's own menu is left alone.
    void groupSelectLevel(const std::string& levelId, const Ice::Current& current) override;
    void groupSetPublic(bool isPublic, const Ice::Current& current) override;
    void groupSetHardcore(bool hardcore, const Ice::Current& current) override;
    void groupVoip(const std::string& senderId, const Ice::ByteSeq& data, const Ice::Current& current) override;
    void friendRequest(const GameContract::PlayerIdentity& requester, const Ice::Current& current) override;
    void friendAdded(const GameContract::PlayerIdentity& newFriend, const Ice::Current& current) override;
    // Shows the text of GameContract::ServerNoticeChannel in the menus' message box (while a level
    // has the screen, in the level's chat at once and in the box when the menus are back); ignores
    // every other channel.
    void globalChat(const std::string& channel, const std::string& senderName, const std::string& text,
                    const Ice::Current& current) override;
    void friendChat(const std::string& senderId, const std::string& senderName, const std::string& text,
                    const Ice::Current& current) override;
    // Online only: the record returned by the server is kept for later local play, unless the
    // login left the local record as it is (LocalRecordSync). In local play the in-process server
    // owns the records.
    void synchronize(const GameContract::IPadVariables& variables, const Ice::Current& current) override;

private:
    void registerName(const std::string& id, const std::string& name);

    Session* const session;
    eng::Handle<MenuPanel> menu;
};
typedef IceInternal::Handle<SessionCallbackI> SessionCallbackIPtr;

} // namespace GameClient

#endif
