// The loggers of scene classes whose implementation spans several files: each class logs under one
// name, whichever of its files the line comes from (a second logger of the same name would not
// follow the level configured for it).
#ifndef GAMECLIENT_SCENE_SCENELOGGERS_H
#define GAMECLIENT_SCENE_SCENELOGGERS_H

#include <eng/Logger>

namespace GameClient {

extern eng::Logger entityNodeLogger;  // EntityNode.cpp, EntityAbility.cpp
extern eng::Logger beingNodeLogger;   // BeingNode.cpp, BeingDeath.cpp
extern eng::Logger gridNodeLogger;    // GridNode.cpp, Tile.cpp
extern eng::Logger gridBuilderLogger; // GridBuilder.cpp, TileBuilder.cpp

} // namespace GameClient

#endif
