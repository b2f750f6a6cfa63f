// The one logger of a level facade and its chat commands ("com.corvane.server.level.LevelFacade").
#ifndef LEVELSERVER_LEVEL_LEVELFACADELOG_H
#define LEVELSERVER_LEVEL_LEVELFACADELOG_H

#include <eng/Logger>

namespace LevelServer {

extern eng::Logger facadeLogger;

} // namespace LevelServer

#endif
