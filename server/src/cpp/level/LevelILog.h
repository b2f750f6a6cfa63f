// The one logger of the level instance, shared by the files that make up LevelI
// ("com.corvane.server.level.LevelI").
#ifndef LEVELSERVER_LEVEL_LEVELILOG_H
#define LEVELSERVER_LEVEL_LEVELILOG_H

#include <eng/Logger>

namespace LevelServer {

extern eng::Logger levelILogger;

} // namespace LevelServer

#endif
