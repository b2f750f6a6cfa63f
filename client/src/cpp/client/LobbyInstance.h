// The client's side of the lobby its session has joined: the lobby's proxy on the lobby server
// (reached directly, not through the router) and the player's requests there. The lobby's own
// news (members, countdown, launch) reaches the client's lobby observer, not this object.
//
// Each request sends begin_<operation> with a reply of this lobby posted to the main thread.
// Unlike the session's requests, sending catches nothing: an error while sending reaches the
// caller (the menus). A reply without its own failure handling passes an Ice failure to the
// session's networkError, which ends the session.
//
// The session makes the lobby when the lobby factory has answered and drops it when the lobby's
// destroy request has completed; it holds the only counted reference. Main thread only.
#ifndef GAMECLIENT_CLIENT_LOBBYINSTANCE_H
#define GAMECLIENT_CLIENT_LOBBYINSTANCE_H

#include <eng/Handle>

#include <GameContract/Lobby.h>
#include <Ice/AsyncResult.h>

#include <string>

namespace GameClient {

class Session;
class SessionClient;

class Lobby : public virtual EngObject {
public:
    Lobby(SessionClient* client, Session* session, const GameContract::LobbyPrx& lobbyProxy);
    ~Lobby() override;

    void invite(const std::string& playerId);
    void selectCharacter(const std::string& heroId);
    void selectAlternateCharacter(const std::string& heroId);
    void swapCharacters();
    void setRelics(const Ice::StringSeq& relics);
    void setReady();
    // Marks the launch as this client's own: only then does the lobby's launch notice make a level.
    void launch();
    void destroy();
    void message(const std::string& text);
    void upgradeStat(const std::string& heroId, const std::string& stat, int levels, int price);
    // Sent without a reply.
    void setLevel(int level);

    void inviteReply(const Ice::AsyncResultPtr& result);
    void selectCharacterReply(const Ice::AsyncResultPtr& result);
    void selectAlternateCharacterReply(const Ice::AsyncResultPtr& result);
    void swapCharactersReply(const Ice::AsyncResultPtr& result);
    void setRelicsReply(const Ice::AsyncResultPtr& result);
    void setReadyReply(const Ice::AsyncResultPtr& result);
    void launchReply(const Ice::AsyncResultPtr& result);
    // Whatever the outcome: the menus go home and the session drops the lobby.
    void destroyReply(const Ice::AsyncResultPtr& result);
    void messageReply(const Ice::AsyncResultPtr& result);
    void upgradeStatReply(const Ice::AsyncResultPtr& result);

    const GameContract::LobbyPrx& getLobbyProxy() const { return lobbyProxy; }
    bool isLaunchRequested() const { return launchRequested; }
    void setLaunchRequested(bool value) { launchRequested = value; }

private:
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    SessionClient* const client;
    Session* const session;
    GameContract::LobbyPrx lobbyProxy;
    bool launchRequested;
};
typedef eng::Handle<Lobby> LobbyPtr;

} // namespace GameClient

#endif
