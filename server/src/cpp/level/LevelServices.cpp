/*
 * Forwards the level manager's two requests: a level's build goes straight to LevelBuilder, and a
 * lobby's to makeLobbyI together with the facade factory held since construction, which the
 * lobby's parameters do not carry.
 */
#include "level/LevelServices.h"

#include "level/LevelBuilder.h"
#include "level/LobbyI.h"
#include "scripting/LevelI.h"

namespace LevelServer {

BuiltLevel LevelServices::buildLevel(const LevelBuildContext& context, const LevelInfo& info,
                                     const GameServer::LevelPrx& levelProxy, bool publicFlag, bool hardcore,
                                     const eng::Handle<LevelData>& levelData) {
    return LevelBuilder::buildLevel(context, info, levelProxy, publicFlag, hardcore, levelData);
}

eng::Handle<ManagedLobby> LevelServices::makeLobby(const LobbyParameters& parameters) {
    return makeLobbyI(parameters, m_facades);
}

} // namespace LevelServer
