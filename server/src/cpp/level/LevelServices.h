// The level manager's services as the server runs them: levels made by the level builder from
// their level data, and lobbies (level/LobbyI.h) whose members' facades come from the given
// factory.
#ifndef LEVELSERVER_LEVEL_LEVELSERVICES_H
#define LEVELSERVER_LEVEL_LEVELSERVICES_H

#include "level/LevelManagerI.h"
#include "level/LevelSessionI.h"

namespace LevelServer {

class LevelServices : public LevelManagerServices {
public:
    explicit LevelServices(const eng::Handle<SessionFacadeFactory>& facades) : m_facades(facades) {}

    BuiltLevel buildLevel(const LevelBuildContext& context, const LevelInfo& info,
                          const GameServer::LevelPrx& levelProxy, bool publicFlag, bool hardcore,
                          const eng::Handle<LevelData>& levelData) override;
    eng::Handle<ManagedLobby> makeLobby(const LobbyParameters& parameters) override;

private:
    eng::Handle<SessionFacadeFactory> m_facades;
};

} // namespace LevelServer

#endif
