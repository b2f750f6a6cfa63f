// The client's servant of the lobby's observer interface: the lobby's initial state, its start
// countdown, members joining, changing and leaving, chat lines and the launch of the level. It
// keeps the display names, the voice peers and the platform's "connect" presence (friends may
// join while the lobby has room) up to date and hands the rest to the menus. The client registers
// it as "v" once its session is initialised. Main thread: the client's dispatcher runs every call
// there.
#ifndef GAMECLIENT_CONTRACT_LOBBYOBSERVERI_H
#define GAMECLIENT_CONTRACT_LOBBYOBSERVERI_H

#include <eng/Handle>

#include <GameContract/Lobby.h>

#include <string>

namespace GameClient {

class MenuPanel;
class Session;
class SessionClient;

class LobbyObserverI : public GameContract::LobbyObserver {
public:
    // All three outlive the servant; the menu may be empty until the menus exist.
    LobbyObserverI(SessionClient* client, Session* session, const eng::Handle<MenuPanel>& menu);
    ~LobbyObserverI() override;

    void initialize(const GameContract::LobbyInfo& info, const Ice::Current& current) override;
    // The seconds until the launch become the session's start countdown, shown by the lobby menu.
    void initTimer(Ice::Int seconds, const Ice::Current& current) override;
    void add(const GameContract::PlayerInfo& player, const Ice::Current& current) override;
    void infoChanged(const GameContract::PlayerInfo& player, const Ice::Current& current) override;
    void remove(const std::string& userId, const Ice::Current& current) override;
    // The session enters the launched level.
    void launched(const GameContract::LevelFacadePrx& facade, const Ice::Current& current) override;
    void message(const std::string& senderId, const std::string& text, const Ice::Current& current) override;
    // Nothing.
    void voip(const std::string& senderId, const Ice::ByteSeq& data, const Ice::Current& current) override;
    void destroyed(const Ice::Current& current) override;

private:
    SessionClient* const client;
    Session* const session;
    eng::Handle<MenuPanel> menu;
};
typedef IceInternal::Handle<LobbyObserverI> LobbyObserverIPtr;

} // namespace GameClient

#endif
