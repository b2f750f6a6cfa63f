// The one logger of the lobby and its members' level sessions ("com.corvane.server.lobby.LobbyI").
#ifndef LEVELSERVER_LEVEL_LOBBYLOG_H
#define LEVELSERVER_LEVEL_LOBBYLOG_H

#include <eng/Logger>

namespace LevelServer {

extern eng::Logger lobbyLogger;

} // namespace LevelServer

#endif
