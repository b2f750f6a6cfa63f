/*
 * Merges in three stages: the client's text is parsed and its members copied into an Offline, the
 * stored record's matching members are read into locals, and the locals are merged through
 * RecordBounds and written back with the setters. Both reads finish before the first setter runs,
 * so a member that fails to read leaves the stored record as it was. The one RecordBounds is used
 * throughout, so its counts cover the whole merge.
 */
#include "session/PlayerMerge.h"

#include "util/ClientInput.h"

#include <eng/Exception>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace SessionServer {

namespace {

// Everything the merge takes from the client's document, read before anything changes.
struct Offline {
    // Any getter here may throw on a member of the wrong kind; the constructor then fails as a
    // whole, so no partly read Offline reaches the merge.
    explicit Offline(const Database::Player& other)
        : achievements(other.getAchievements()), relics(other.getRelics()),
          completedLevels(other.getCompletedLevels()), unlocks(other.getUnlocks()),
          currencyCurrent(other.getCurrencyCurrent()), characters(other.getCharacters()), goals(other.getGoals()),
          monsterKills(other.getMonsterKills()), characterLogins(other.getCharacterLogins()),
          objectsUsed(other.getObjectsUsed()), levelCounts(other.getLevelCounts()),
          currencyTotal(other.getCurrencyTotal()), chestOpened(other.getChestOpened()),
          hardcore(other.isHardcore()) {}

    Database::StringList achievements, relics, completedLevels, unlocks;
    int32_t currencyCurrent;
    std::vector<Database::PlayerCharacter> characters;
    Database::StringListMap goals;
    Database::IntMap monsterKills, characterLogins, objectsUsed, levelCounts;
    int32_t currencyTotal, chestOpened;
    bool hardcore;
};

} // namespace

bool mergePlayerDocument(Database::Player& mine, const std::string& document, bool mergeAchievements,
                         RecordBounds& bounds) {
    // Declared outside the try so that the copies outlive both it and the parsed record, whose
    // handle is released when the block ends.
    std::unique_ptr<Offline> other;
    try {
        const Database::PlayerHandle record = new Database::Player(document);
        other.reset(new Offline(*record));
    } catch (const eng::ReadException&) {
        return false;
    } catch (const std::exception&) {
        // A member of a kind the record cannot read (the JSON library's conversion errors).
        return false;
    }
    // Read mine whole as well before the first change, so that a stored member of a bad kind
    // leaves the record as it was.
    Database::StringList achievements = mine.getAchievements();
    // These reads stand outside the try: an exception from the stored record goes to the caller
    // and is not turned into false, which speaks of the client's document only.
    Database::StringList completed = mine.getCompletedLevels();
    Database::StringList unlocks = mine.getUnlocks();
    std::vector<Database::PlayerCharacter> characters = mine.getCharacters();
    Database::StringListMap goals = mine.getGoals();
    Database::IntMap kills = mine.getMonsterKills();
    Database::IntMap logins = mine.getCharacterLogins();
    Database::IntMap used = mine.getObjectsUsed();
    Database::IntMap counts = mine.getLevelCounts();
    const int32_t most = std::numeric_limits<int32_t>::max();
    // The client's value is clamped before the comparison: with 120 stored, -5 becomes 0, is
    // counted as clamped and 120 stays, while 300 replaces it.
    const int32_t currencyTotal =
        std::max(mine.getCurrencyTotal(), bounds.clamp(other->currencyTotal, 0, most, "currencyTotal"));
    const int32_t chestOpened = std::max(mine.getChestOpened(), bounds.clamp(other->chestOpened, 0, most, "chestOpened"));
    // No maximum here, unlike the totals above: 40 from the client replaces a stored 90, and -3 is
    // stored as 0.
    const int32_t currencyCurrent = bounds.clamp(other->currencyCurrent, 0, most, "currencyCurrent");

    if (mergeAchievements) bounds.appendNames(achievements, other->achievements, LevelServer::MAX_FREE_ENTRIES);
    bounds.appendLevels(completed, other->completedLevels);
    bounds.appendUnlocks(unlocks, other->unlocks);
    bounds.mergeCharacters(characters, other->characters);
    bounds.mergeGoals(goals, other->goals);
    bounds.mergeCounts(kills, other->monsterKills);
    bounds.mergeCounts(logins, other->characterLogins);
    bounds.mergeCounts(used, other->objectsUsed);
    bounds.mergeCounts(counts, other->levelCounts);
    // Must follow appendUnlocks, because the slots are checked against the merged unlocks: a relic
    // unlocked offline would otherwise be emptied from its slot.
    const Database::StringList relics = bounds.relicSlots(other->relics, unlocks);

    if (mergeAchievements) mine.setAchievements(achievements);
    mine.setRelics(relics);
    mine.setCompletedLevels(completed);
    mine.setUnlocks(unlocks);
    mine.setCurrencyCurrent(currencyCurrent);
    mine.setCurrencyAwarded(0);
    mine.setCharacters(characters);
    mine.setGoals(goals);
    mine.setMonsterKills(kills);
    mine.setCharacterLogins(logins);
    mine.setObjectsUsed(used);
    mine.setLevelCounts(counts);
    mine.setCurrencyTotal(currencyTotal);
    mine.setChestOpened(chestOpened);
    if (other->hardcore) mine.setHardcore(true);
    return true;
}

} // namespace SessionServer
