// Tables of names with the wall-clock time at which each expires (a player's consumables),
// and their travelling form: (name, whole seconds still to run) pairs.
//
// Every conversion reads the wall time once, from the clock it is given (wallClock() unless
// a test passes an eng::ManualClock pinned to a date).
#ifndef LEVELSERVER_UTIL_EXPIRYTABLE_H
#define LEVELSERVER_UTIL_EXPIRYTABLE_H

#include <util/Utils.h>

#include <GameContract/Session.h>
#include <IceUtil/Time.h>

#include <map>
#include <string>
#include <vector>

namespace LevelServer {

typedef std::map<std::string, IceUtil::Time> ExpiryMap;

// Moves the names of the entries whose time is strictly before now, in key order, to the end
// of `expired` and erases them from the table. True when `expired` is not empty afterwards.
bool removeExpired(ExpiryMap& table, std::vector<std::string>& expired,
                   const eng::Handle<eng::Clock>& wall = wallClock());

// One pair for every entry still to come (strictly after now), in key order, with the whole
// seconds from now to its time, truncated. Entries due now or earlier are left out.
GameContract::ConsumableTimeSeq listUnexpired(const ExpiryMap& table,
                                              const eng::Handle<eng::Clock>& wall = wallClock());

// now + seconds for every pair; a name given twice keeps its first time.
ExpiryMap toExpiryMap(const GameContract::ConsumableTimeSeq& pairs,
                      const eng::Handle<eng::Clock>& wall = wallClock());

} // namespace LevelServer

#endif
