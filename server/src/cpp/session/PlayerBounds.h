// What a player record may hold of what a client brings, and how a record is kept to it.
//
// A client can send the session a whole player document (the offline merge of initialize) and
// purchase results; whatever it names must fit what the game holds, or one player's record grows
// until its initialize answer passes Ice's message limit and the player can no longer log in.
// The bounds, all decided by the catalogue where one names the valid ids:
//   unlocks              available characters, relics and "level." + recorded level names
//   characters           available characters, one entry each; a skin is a storable name or empty
//   completed levels     recorded levels (by name or "level." + name)
//   goals                recorded levels, each with at most MAX_FREE_ENTRIES storable goal ids
//   relics               RELIC_SLOTS slots, each an unlocked relic or empty
//   selected characters  an available character the player owns, or a starting character
//   achievements, statistics names, consumables, character variables
//                        storable names (util/ClientInput.h), at most MAX_FREE_ENTRIES each
// Entries outside them are left out, counted, and the caller logs one Warn line. Every step is
// linear in what it reads: membership goes through hash sets, never a search per entry.
//
// Values have ranges as well: a hero's upgrades run 0 to MAX_STAT_LEVEL, and the statistics
// counts, coins (current and total) and opened chests are never negative. A value outside its
// range is held to it (clamped) and counted apart from the entries left out. The coins awarded
// have no range: spending lowers them below 0.
//
// Stored records keep their entries unless their text passes TRIM_RECORD_BYTES: only then, when
// it is loaded at login, is a record kept to the bounds in memory (and written back with the next
// write). Their values are held to their ranges at every login (keepValuesInRange): a flipped
// byte in a record file that still reads as JSON shows as a value out of its range.
#ifndef SESSIONSERVER_SESSION_PLAYERBOUNDS_H
#define SESSIONSERVER_SESSION_PLAYERBOUNDS_H

#include "database/Player.h"
#include "session/Metadata.h"

#include <cstddef>
#include <string>
#include <vector>

namespace SessionServer {

// A stored record whose text is longer than this is kept to the bounds when it is loaded. A
// record within the bounds of the sample content stays well below it, and an initialize answer
// (about twice the record) stays below 256 KiB.
const size_t TRIM_RECORD_BYTES = 96 * 1024;

// Adds to a player's lists what a client brings, within the bounds, and counts what it leaves out.
class RecordBounds {
public:
    explicit RecordBounds(const GameMetadata& catalogue) : m_catalogue(catalogue) {}
    RecordBounds(const RecordBounds&) = delete;
    RecordBounds& operator=(const RecordBounds&) = delete;

    // Entries left out so far, and the first of them (quoted), for the caller's log line.
    size_t dropped() const { return m_dropped; }
    const std::string& firstDropped() const { return m_firstDropped; }
    // Values held to their range so far, and the first of them ("healthUpgrade 7 of `x'").
    size_t clamped() const { return m_clamped; }
    const std::string& firstClamped() const { return m_firstClamped; }

    // `value` held to `low`..`high`; counted, as `what` and the value, when that changed it.
    int32_t clamp(int32_t value, int32_t low, int32_t high, const std::string& what);

    // Each appends to `mine` the entries of `theirs` that are within the bounds and that `mine`
    // lacks, in their order, each once; `mine` itself is not checked.
    void appendUnlocks(Database::StringList& mine, const Database::StringList& theirs);
    void appendLevels(Database::StringList& mine, const Database::StringList& theirs);
    // Storable names, while `mine` has fewer than `cap` entries.
    void appendNames(Database::StringList& mine, const Database::StringList& theirs, size_t cap);
    // Levels of `theirs` that `mine` lacks are added, and goal ids appended as by appendNames.
    void mergeGoals(Database::StringListMap& mine, const Database::StringListMap& theirs);
    // Counts keep the larger value (theirs held to 0 or more); a name `mine` lacks is added while
    // it has fewer than MAX_FREE_ENTRIES names.
    void mergeCounts(Database::IntMap& mine, const Database::IntMap& theirs);
    // A character `mine` has keeps the larger upgrades (its skin, variables and death stay); one it
    // lacks is appended with its skin and variables kept to the bounds. Their upgrades are held to
    // 0..MAX_STAT_LEVEL first.
    void mergeCharacters(std::vector<Database::PlayerCharacter>& mine,
                         const std::vector<Database::PlayerCharacter>& theirs);
    // The first RELIC_SLOTS slots of `theirs`, each kept when it names a relic in `unlocks`,
    // emptied otherwise.
    Database::StringList relicSlots(const Database::StringList& theirs, const Database::StringList& unlocks);
    // Storable consumable names, while there are fewer than MAX_FREE_ENTRIES.
    void keepConsumables(Database::TimeMap& mine, const Database::TimeMap& theirs);

    // Counts an entry left out by the caller.
    void drop(const std::string& entry);

private:
    Database::PlayerCharacter boundedCharacter(const Database::PlayerCharacter& theirs);

    const GameMetadata& m_catalogue;
    size_t m_dropped = 0;
    std::string m_firstDropped;
    size_t m_clamped = 0;
    std::string m_firstClamped;
};

// Holds every value of `player` that has a range to it (see above); `bounds` counts what changed.
// Members are stored only when a value in them changed. Linear in the record's characters and
// statistics.
void keepValuesInRange(Database::Player& player, RecordBounds& bounds);

// Keeps every list of `player` that a client can grow to the bounds, and cuts a user name
// longer than MAX_NAME_BYTES (at a character's start); entries are kept in their order, the first of each twice-named one.
// Members the record does not know stay as they are. Used on a stored record that passed
// TRIM_RECORD_BYTES; `bounds` counts what went.
void keepToBounds(Database::Player& player, RecordBounds& bounds);

// Keeps a record whose text passes TRIM_RECORD_BYTES to the bounds (keepToBounds). The text of
// the caller's Warn line when it did (the sizes and what was left out), empty otherwise.
std::string trimOversizedRecord(Database::Player& player, const GameMetadata& catalogue);

// Whether `id` may be the player's selected (or alternative) character: at most MAX_NAME_BYTES
// bytes, an available character of the catalogue, and one the player owns or a starting one.
bool isSelectable(const Database::Player& player, const GameMetadata& catalogue, const std::string& id);

// Replaces a selected or alternative character that isSelectable refuses (an old record, content
// that was removed, an id no client should have stored) by the first starting character that the
// other slot does not hold, and gives the player that character when it has none. One line per
// replacement ("selected `x' replaced by `y'") for the caller's Warn; nothing when both stand or
// the catalogue has no starting character.
std::vector<std::string> repairSelection(Database::Player& player, const GameMetadata& catalogue);

} // namespace SessionServer

#endif
