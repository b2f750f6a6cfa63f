// The definition of a level ("level." followed by the level id): the texts that name it.
#ifndef GAMECLIENT_CGO_LEVELCGO_H
#define GAMECLIENT_CGO_LEVELCGO_H

#include "cgo/CGO.h"

#include <string>

namespace GameClient {

class LevelCGO : public CGO {
public:
    std::string levelName;
    std::string levelSubName;
};
typedef eng::Handle<LevelCGO> LevelCGOPtr;

} // namespace GameClient

#endif
