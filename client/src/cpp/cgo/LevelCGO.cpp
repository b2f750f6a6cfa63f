/*
 * Reads a level's definition from its Lua table in one pass: goal ids and texts, then the portrait
 * by name, last the closing narrative with a context string for its failure log.
 */
#include "cgo/LevelCGO.h"

#include "cgo/NarrativeCGO.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger levelCGOLogger("com.corvane.client.cgo.LevelCGO", __FILE__);

CGOFactory<LevelCGO> levelCGOFactory("cgo/level");

// Names and values pair up by position, and the count in portraits() must match both arrays.
const char* const portraitNames[] = {"GladRags", "Hubert", "Norman", "Ward"};
const int portraitValues[] = {0, 1, 2, 3};

} // namespace

const LuaEnumTable& LevelCGO::portraits() {
    static const LuaEnumTable table{portraitNames, portraitValues, 4};
    return table;
}

// Defined here, where NarrativeCGO is complete; the header only declares it.
LevelCGO::~LevelCGO() {}

void LevelCGO::read(LuaInputCapsule& capsule) {
    capsule.readStringList("goals", goals);
    capsule.readString("levelName", levelName);
    capsule.readString("levelSubName", levelSubName);
    capsule.readString("goalFooterText", goalFooterText);
    capsule.readString("goalHeaderText", goalHeaderText);
    capsule.readString("conclusionMessage", conclusionMessage);
    // Set first, so an absent key ends as 0, not -1.
    portrait = GladRags;
    capsule.readEnum("portrait", portrait, portraits());

    // The failure log names what was asked for: the narrative's id, or where it was embedded.
    std::string context;
    if (!capsule.getState().getString("endNarrative", context)) context = capsule.getState().getPath() + ".endNarrative";
    capsule.readCGO("endNarrative", endNarrative, context);
}

} // namespace GameClient
