// The definition class of playable characters ("cgo/character").
#ifndef GAMECLIENT_CGO_CHARACTERCGO_H
#define GAMECLIENT_CGO_CHARACTERCGO_H

#include "cgo/CGO.h"

namespace GameClient {

class CharacterCGO : public CGO {};
typedef eng::Handle<CharacterCGO> CharacterCGOPtr;

} // namespace GameClient

#endif
