// The definition of a level ("cgo/level", ids "level." followed by the level's name): the ids of
// its goals, the texts of the level selector and the goal list, the message shown at its end, the
// narrator's portrait, and a narrative to play at its end.
#ifndef GAMECLIENT_CGO_LEVELCGO_H
#define GAMECLIENT_CGO_LEVELCGO_H

#include "cgo/CGO.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

struct LuaEnumTable;
class NarrativeCGO;

class LevelCGO : public CGO {
public:
    enum LevelPortrait : int32_t { GladRags = 0, Hubert = 1, Norman = 2, Ward = 3 };
    static const LuaEnumTable& portraits();

    ~LevelCGO() override;

    // "goals" (goal ids "1" to n), the five texts, "portrait" (absent: GladRags; a name other than
    // the four throws eng::IllegalArgumentException), "endNarrative" (a narrative definition by
    // name or embedded; one that cannot be had is logged and left empty).
    void read(LuaInputCapsule& capsule) override;

    std::vector<std::string> goals;
    std::string goalFooterText;
    std::string goalHeaderText;
    std::string levelName;
    std::string levelSubName;
    std::string conclusionMessage;
    // -1 until read.
    int32_t portrait = -1;
    eng::Handle<NarrativeCGO> endNarrative;
};
typedef eng::Handle<LevelCGO> LevelCGOPtr;

} // namespace GameClient

#endif
