// Merging a player document that a client kept offline into the stored player record.
//
// Progress only grows: lists gain the entries they lack, counts and upgrades keep the larger
// value, the hardcore mark is never cleared. The client's relics and current coins replace the
// stored ones, and the coins awarded on the stored record start again from 0. What the document
// adds is kept to the bounds of session/PlayerBounds.h: ids the catalogue does not hold, names
// that no record may keep, relic slots beyond the game's and entries beyond a list's room are left
// out, and values outside their range (upgrades, counts, coins) are held to it.
#ifndef SESSIONSERVER_SESSION_PLAYERMERGE_H
#define SESSIONSERVER_SESSION_PLAYERMERGE_H

#include "database/Player.h"
#include "session/PlayerBounds.h"

#include <string>

namespace SessionServer {

// Merges `document` (a player record's JSON text from a client) into `mine`. A document that is
// no player record, or holds a member of a kind that cannot be read, is refused whole: false,
// and `mine` is unchanged. Achievements are merged only with `mergeAchievements`. `bounds` counts
// the entries it left out. Linear in the sizes of both records.
bool mergePlayerDocument(Database::Player& mine, const std::string& document, bool mergeAchievements,
                         RecordBounds& bounds);

} // namespace SessionServer

#endif
