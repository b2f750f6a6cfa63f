// The lobby of a running level, as the level and the level manager see it.
//
// A lobby gathers the players of one level instance: it launches the level, moves its members'
// level sessions along when the level is replaced at a checkpoint, and hands the members over to
// the next level's lobby when the level ends. The level keeps a handle of its lobby from the
// moment the lobby takes it over until the level is torn down.
//
// The level calls these on its task-queue thread.
#ifndef LEVELSERVER_LEVEL_LOBBY_H
#define LEVELSERVER_LEVEL_LOBBY_H

#include <GameServer/Session.h>

#include <eng/Handle>

#include <string>
#include <vector>

namespace LevelServer {

class Lobby : public virtual EngObject {
public:
    ~Lobby() override {}

    // The session callback bridge of every member, in member order.
    virtual std::vector<GameServer::SessionCallbackBridgePrx> getMemberBridges() = 0;
    // Records now as the start of the level and tells every member's bridge (startLevel).
    virtual void startLevel() = 0;
    // Withdraws the open invitations (removeLobbyInvite to each invited bridge), forgets the
    // reservations and removes the members with their level sessions.
    virtual void disband() = 0;
    // The lobby text given when the lobby was made.
    virtual std::string getLobbyText() const = 0;
};

} // namespace LevelServer

#endif
