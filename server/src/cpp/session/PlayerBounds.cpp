/*
 * Holds a player's record to what the catalogue knows and to limits on length, number and value.
 * RecordBounds moves entries from an incoming list (theirs) into a kept one (mine), leaves out
 * what fails, and counts the refusals and the clamped numbers, with the first of each kept for a
 * message. The functions after it apply this to a whole record: one rebuilds its lists from empty,
 * one only corrects numbers, and one does the rebuild when the record has grown too large. The
 * selected characters are repaired separately, against the catalogue's starting characters.
 */
#include "session/PlayerBounds.h"

#include "util/ClientInput.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

using LevelServer::MAX_FREE_ENTRIES;
using LevelServer::MAX_NAME_BYTES;
using LevelServer::MAX_STAT_LEVEL;
using LevelServer::RELIC_SLOTS;

namespace SessionServer {

namespace {

// A snapshot for membership tests without a scan per entry. It does not follow the list, so
// callers add each name they append to the set as well; otherwise a name repeated within one call
// would be appended twice.
std::unordered_set<std::string> asSet(const Database::StringList& list) {
    return std::unordered_set<std::string>(list.begin(), list.end());
}

} // namespace

// Keeps the text of the first refused entry only, however many follow. Nothing is removed here:
// the caller must leave the entry out itself.
void RecordBounds::drop(const std::string& entry) {
    if (m_dropped++ == 0)
        m_firstDropped = LevelServer::quoted(entry);
}

// Moves a value outside low..high to the nearer limit, both limits included: with 0 and 10, 14
// gives 10 and -3 gives 0. The count rises only when the value moved, because && skips the
// increment otherwise.
int32_t RecordBounds::clamp(int32_t value, int32_t low, int32_t high, const std::string& what) {
    const int32_t held = std::max(low, std::min(value, high));
    if (held != value && m_clamped++ == 0)
        m_firstClamped = what + " " + std::to_string(value);
    return held;
}

// Appends in the order of theirs; what mine already holds is neither checked nor removed. A repeat
// is skipped without counting as dropped. There is no cap, since the catalogue limits how many
// different ids can pass.
void RecordBounds::appendUnlocks(Database::StringList& mine, const Database::StringList& theirs) {
    std::unordered_set<std::string> held = asSet(mine);
    for (const std::string& id : theirs) {
        // The length first: a look-up hashes the whole text.
        if (id.size() > MAX_NAME_BYTES || !m_catalogue.isUnlockable(id)) {
            drop(id);
            continue;
        }
        if (held.insert(id).second)
            mine.push_back(id);
    }
}

// Works like appendUnlocks, but accepts both spellings hasLevel knows. Repeats are found by exact
// text, so "b" and "level.b" stay two entries.
void RecordBounds::appendLevels(Database::StringList& mine, const Database::StringList& theirs) {
    std::unordered_set<std::string> held = asSet(mine);
    for (const std::string& id : theirs) {
        if (id.size() > MAX_NAME_BYTES || !m_catalogue.hasLevel(id)) {
            drop(id);
            continue;
        }
        if (held.insert(id).second)
            mine.push_back(id);
    }
}

// These names are not checked against the catalogue, so their form and a cap on the length of mine
// bound them instead. With a cap of 3, mine {a, b} and theirs {b, c, d}, b is skipped, c is added
// and d is dropped.
void RecordBounds::appendNames(Database::StringList& mine, const Database::StringList& theirs, size_t cap) {
    std::unordered_set<std::string> held = asSet(mine);
    for (const std::string& name : theirs) {
        if (!LevelServer::isStorableName(name)) {
            drop(name);
            continue;
        }
        // Tested before the cap, so a name that a full list already holds is not reported as
        // dropped.
        if (held.count(name) != 0)
            continue;
        if (mine.size() >= cap) {
            drop(name);
            continue;
        }
        held.insert(name);
        mine.push_back(name);
    }
}

void RecordBounds::mergeGoals(Database::StringListMap& mine, const Database::StringListMap& theirs) {
    for (const auto& level : theirs) {
        if (level.first.size() > MAX_NAME_BYTES || !m_catalogue.hasLevel(level.first)) {
            drop(level.first);
            continue;
        }
        // The subscript creates the level's entry even when its list is empty or none of its names
        // pass, so a level without goals survives a rebuild. The cap applies to each level by
        // itself.
        appendNames(mine[level.first], level.second, MAX_FREE_ENTRIES);
    }
}

// A name both maps hold keeps the higher value: 7 against 4 stays 7. That branch needs neither the
// name check nor the cap, because the map does not grow.
void RecordBounds::mergeCounts(Database::IntMap& mine, const Database::IntMap& theirs) {
    for (const auto& entry : theirs) {
        const Database::IntMap::iterator found = mine.find(entry.first);
        if (found != mine.end()) {
            found->second = std::max(found->second, entry.second);
        } else if (LevelServer::isStorableName(entry.first) && mine.size() < MAX_FREE_ENTRIES) {
            // The upper limit is the type's own maximum, so only a negative count changes here: -5
            // is stored as 0.
            mine.insert(std::make_pair(
                entry.first, clamp(entry.second, 0, std::numeric_limits<int32_t>::max(), "count of `" + entry.first + "'")));
        } else {
            drop(entry.first);
        }
    }
}

// Prepares a character that is new to the record. Fields not handled below pass as they came, so
// the id must be checked beforehand, as mergeCharacters does.
Database::PlayerCharacter RecordBounds::boundedCharacter(const Database::PlayerCharacter& theirs) {
    Database::PlayerCharacter character = theirs;
    character.healthUpgrade = clamp(theirs.healthUpgrade, 0, MAX_STAT_LEVEL, "healthUpgrade of `" + theirs.sgoId + "'");
    character.attackUpgrade = clamp(theirs.attackUpgrade, 0, MAX_STAT_LEVEL, "attackUpgrade of `" + theirs.sgoId + "'");
    if (!character.skin.empty() && !LevelServer::isStorableName(character.skin)) {
        drop(character.skin);
        character.skin.clear();
    }
    // Emptied and refilled from theirs, so the cap counts only variables that passed. A refusal is
    // recorded under the variable's name even when its value was the reason.
    character.variables.clear();
    for (const auto& variable : theirs.variables) {
        if (!LevelServer::isStorableName(variable.first) || variable.second.size() > MAX_NAME_BYTES ||
            !LevelServer::isValidUtf8(variable.second) ||
            character.variables.size() >= MAX_FREE_ENTRIES) {
            drop(variable.first);
            continue;
        }
        character.variables.insert(variable);
    }
    return character;
}

// Characters match by sgoId. One already held only gains the higher of each upgrade, while its
// skin and variables stay; a new one is appended through boundedCharacter.
void RecordBounds::mergeCharacters(std::vector<Database::PlayerCharacter>& mine,
                                   const std::vector<Database::PlayerCharacter>& theirs) {
    // Holds positions rather than pointers, because push_back below can move the elements. If mine
    // has an id twice, insert keeps the first position.
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < mine.size(); ++i)
        index.insert(std::make_pair(mine[i].sgoId, i));
    for (const Database::PlayerCharacter& character : theirs) {
        if (character.sgoId.size() > MAX_NAME_BYTES || !m_catalogue.hasCharacter(character.sgoId)) {
            drop(character.sgoId);
            continue;
        }
        const auto found = index.find(character.sgoId);
        if (found != index.end()) {
            Database::PlayerCharacter& held = mine[found->second];
            held.healthUpgrade = std::max(held.healthUpgrade, clamp(character.healthUpgrade, 0, MAX_STAT_LEVEL,
                                                                    "healthUpgrade of `" + character.sgoId + "'"));
            held.attackUpgrade = std::max(held.attackUpgrade, clamp(character.attackUpgrade, 0, MAX_STAT_LEVEL,
                                                                    "attackUpgrade of `" + character.sgoId + "'"));
            continue;
        }
        // Must come before push_back, while size() is still the position the new element will get.
        // A repeat later in theirs then merges into it.
        index.insert(std::make_pair(character.sgoId, mine.size()));
        mine.push_back(boundedCharacter(character));
    }
}

// Position matters, so a refused relic leaves an empty slot instead of shifting the ones behind
// it: with b not unlocked and slots enough, {a, b, c} becomes {a, "", c}. Relics are compared with
// the unlocks alone, not with the catalogue.
Database::StringList RecordBounds::relicSlots(const Database::StringList& theirs, const Database::StringList& unlocks) {
    const std::unordered_set<std::string> unlocked = asSet(unlocks);
    Database::StringList slots;
    for (const std::string& relic : theirs) {
        if (slots.size() == RELIC_SLOTS) {
            drop(relic);
            continue;
        }
        if (relic.empty() || (relic.size() <= MAX_NAME_BYTES && unlocked.count(relic) != 0)) {
            slots.push_back(relic);
        } else {
            drop(relic);
            slots.push_back(std::string());
        }
    }
    return slots;
}

// The incoming time replaces the held one even if it is earlier, unlike the counts, where the
// higher wins. The cap stops only new names, so a full map still takes updates.
void RecordBounds::keepConsumables(Database::TimeMap& mine, const Database::TimeMap& theirs) {
    for (const auto& entry : theirs) {
        if (!LevelServer::isStorableName(entry.first) || (mine.count(entry.first) == 0 && mine.size() >= MAX_FREE_ENTRIES)) {
            drop(entry.first);
            continue;
        }
        mine[entry.first] = entry.second;
    }
}

// Repeats in the lists vanish without being counted, so the record can change although nothing was
// reported as dropped.
void keepToBounds(Database::Player& player, RecordBounds& bounds) {
    const std::string name = player.getUserName();
    // An overlong name is shortened rather than removed, yet it counts as one dropped entry.
    if (name.size() > MAX_NAME_BYTES) {
        bounds.drop(name);
        player.setUserName(LevelServer::cutUtf8(name, MAX_NAME_BYTES));
    }

    // Each list is built anew from what it held, through the same checks as a client's entries,
    // and stored only when that changed it (an absent member stays absent).
    const auto keep = [](const auto& before, const auto& after, const auto& store) {
        if (!(before == after))
            store(after);
    };
    using Database::StringList;
    using Database::StringListMap;

    const StringList unlocks = player.getUnlocks();
    StringList keptUnlocks;
    bounds.appendUnlocks(keptUnlocks, unlocks);
    keep(unlocks, keptUnlocks, [&](const StringList& v) { player.setUnlocks(v); });
    const StringList restoreUnlocks = player.getRestoreUnlocks();
    StringList keptRestoreUnlocks;
    bounds.appendUnlocks(keptRestoreUnlocks, restoreUnlocks);
    keep(restoreUnlocks, keptRestoreUnlocks, [&](const StringList& v) { player.setRestoreUnlocks(v); });

    const std::vector<Database::PlayerCharacter> characters = player.getCharacters();
    std::vector<Database::PlayerCharacter> keptCharacters;
    // Starting from empty, a character recorded twice collapses into its first place with the
    // higher of each upgrade: health 2, attack 5 and health 4, attack 1 give 4 and 5, if the limit
    // allows them.
    bounds.mergeCharacters(keptCharacters, characters);
    keep(characters, keptCharacters, [&](const std::vector<Database::PlayerCharacter>& v) { player.setCharacters(v); });
    const StringList relics = player.getRelics();
    // Needs keptUnlocks, so the unlocks must be filtered first: an id just left out of them also
    // loses its relic slot.
    keep(relics, bounds.relicSlots(relics, keptUnlocks), [&](const StringList& v) { player.setRelics(v); });

    const StringList levels = player.getCompletedLevels();
    StringList keptLevels;
    bounds.appendLevels(keptLevels, levels);
    keep(levels, keptLevels, [&](const StringList& v) { player.setCompletedLevels(v); });
    const StringList restoreLevels = player.getRestoreCompletedLevels();
    StringList keptRestoreLevels;
    bounds.appendLevels(keptRestoreLevels, restoreLevels);
    keep(restoreLevels, keptRestoreLevels, [&](const StringList& v) { player.setRestoreCompletedLevels(v); });

    const StringListMap goals = player.getGoals();
    StringListMap keptGoals;
    bounds.mergeGoals(keptGoals, goals);
    keep(goals, keptGoals, [&](const StringListMap& v) { player.setGoals(v); });
    const StringListMap restoreGoals = player.getRestoreGoals();
    StringListMap keptRestoreGoals;
    bounds.mergeGoals(keptRestoreGoals, restoreGoals);
    keep(restoreGoals, keptRestoreGoals, [&](const StringListMap& v) { player.setRestoreGoals(v); });

    const StringList achievements = player.getAchievements();
    StringList keptAchievements;
    bounds.appendNames(keptAchievements, achievements, MAX_FREE_ENTRIES);
    keep(achievements, keptAchievements, [&](const StringList& v) { player.setAchievements(v); });
    const StringList powerups = player.getTutorializedPowerups();
    StringList keptPowerups;
    bounds.appendNames(keptPowerups, powerups, MAX_FREE_ENTRIES);
    keep(powerups, keptPowerups, [&](const StringList& v) { player.setTutorializedPowerups(v); });

    const Database::IntMap kills = player.getMonsterKills(), logins = player.getCharacterLogins(),
                           used = player.getObjectsUsed(), counts = player.getLevelCounts();
    // The maps start empty, so when one holds more than MAX_FREE_ENTRIES names, those that come
    // first in its iteration order and pass are the ones kept.
    Database::IntMap keptKills, keptLogins, keptUsed, keptCounts;
    bounds.mergeCounts(keptKills, kills);
    bounds.mergeCounts(keptLogins, logins);
    bounds.mergeCounts(keptUsed, used);
    bounds.mergeCounts(keptCounts, counts);
    keep(kills, keptKills, [&](const Database::IntMap& v) { player.setMonsterKills(v); });
    keep(logins, keptLogins, [&](const Database::IntMap& v) { player.setCharacterLogins(v); });
    keep(used, keptUsed, [&](const Database::IntMap& v) { player.setObjectsUsed(v); });
    keep(counts, keptCounts, [&](const Database::IntMap& v) { player.setLevelCounts(v); });

    const Database::TimeMap consumables = player.getConsumables();
    Database::TimeMap keptConsumables;
    bounds.keepConsumables(keptConsumables, consumables);
    keep(consumables, keptConsumables, [&](const Database::TimeMap& v) { player.setConsumables(v); });
}

// The milder counterpart of keepToBounds: numbers move into range, but no entry is removed and the
// catalogue is not asked. A setter is called only when one of its values moved.
void keepValuesInRange(Database::Player& player, RecordBounds& bounds) {
    const int32_t most = std::numeric_limits<int32_t>::max();
    std::vector<Database::PlayerCharacter> characters = player.getCharacters();
    bool changed = false;
    for (Database::PlayerCharacter& character : characters) {
        // Quoted because the ids have not been compared with the catalogue on this path.
        const std::string of = " of `" + LevelServer::quoted(character.sgoId) + "'";
        const int32_t health = bounds.clamp(character.healthUpgrade, 0, MAX_STAT_LEVEL, "healthUpgrade" + of);
        const int32_t attack = bounds.clamp(character.attackUpgrade, 0, MAX_STAT_LEVEL, "attackUpgrade" + of);
        changed = changed || health != character.healthUpgrade || attack != character.attackUpgrade;
        character.healthUpgrade = health;
        character.attackUpgrade = attack;
    }
    if (changed)
        player.setCharacters(characters);

    // Getter and setter come as member pointers so that one loop serves all four maps. The loop
    // edits a copy, which the setter must write back. A monsterKills entry of -3 becomes 0.
    const auto counts = [&](const char* name, Database::IntMap (Database::Player::*get)() const,
                            void (Database::Player::*set)(const Database::IntMap&)) {
        Database::IntMap map = (player.*get)();
        bool mended = false;
        for (auto& entry : map) {
            const int32_t held = bounds.clamp(entry.second, 0, most,
                                              std::string(name) + " `" + LevelServer::quoted(entry.first) + "'");
            mended = mended || held != entry.second;
            entry.second = held;
        }
        if (mended)
            (player.*set)(map);
    };
    counts("monsterKills", &Database::Player::getMonsterKills, &Database::Player::setMonsterKills);
    counts("characterLogins", &Database::Player::getCharacterLogins, &Database::Player::setCharacterLogins);
    counts("objectsUsed", &Database::Player::getObjectsUsed, &Database::Player::setObjectsUsed);
    counts("levelCounts", &Database::Player::getLevelCounts, &Database::Player::setLevelCounts);

    const auto single = [&](const char* name, int32_t (Database::Player::*get)() const,
                            void (Database::Player::*set)(int32_t)) {
        const int32_t value = (player.*get)();
        const int32_t held = bounds.clamp(value, 0, most, name);
        if (held != value)
            (player.*set)(held);
    };
    single("currencyCurrent", &Database::Player::getCurrencyCurrent, &Database::Player::setCurrencyCurrent);
    single("currencyTotal", &Database::Player::getCurrencyTotal, &Database::Player::setCurrencyTotal);
    single("chestOpened", &Database::Player::getChestOpened, &Database::Player::setChestOpened);
}

// Returns a text for the caller to report, or an empty one when the record was left alone. The
// size is that of the JSON form, and a record of exactly TRIM_RECORD_BYTES is not touched.
std::string trimOversizedRecord(Database::Player& player, const GameMetadata& catalogue) {
    const size_t before = player.toJSON().size();
    if (before <= TRIM_RECORD_BYTES)
        return std::string();
    RecordBounds bounds(catalogue);
    keepToBounds(player, bounds);
    // The record is serialized again for the size left, which is reported but not compared with
    // the limit a second time.
    return "the record of " + std::to_string(before) + " bytes was kept to what the game holds: " +
           std::to_string(bounds.dropped()) + " entries left out (first: `" + bounds.firstDropped() + "'), " +
           std::to_string(player.toJSON().size()) + " bytes left";
}

namespace {

bool owns(const std::vector<Database::PlayerCharacter>& characters, const std::string& id) {
    for (const Database::PlayerCharacter& character : characters)
        if (character.sgoId == id)
            return true;
    return false;
}

} // namespace

// The catalogue must offer the character in either case. A starting one then passes without being
// in the record; another must be owned.
bool isSelectable(const Database::Player& player, const GameMetadata& catalogue, const std::string& id) {
    if (id.size() > MAX_NAME_BYTES || !catalogue.hasCharacter(id))
        return false;
    return catalogue.isStartingCharacter(id) || owns(player.getCharacters(), id);
}

// Returns one text for each slot replaced. With starting characters {a, b} and neither slot
// selectable, main becomes a and the alternative b; if the alternative already stands as a, main
// becomes b.
std::vector<std::string> repairSelection(Database::Player& player, const GameMetadata& catalogue) {
    std::vector<std::string> replaced;
    const std::vector<std::string> starting = catalogue.getStartingCharacters();
    // Without starting characters there is nothing to choose from, and pick relies on a non-empty
    // list for front().
    if (starting.empty())
        return replaced;
    std::string main = player.getLastCharacterId();
    std::string alternative = player.getLastAlternativeCharacterId();
    const bool mainStands = isSelectable(player, catalogue, main);
    const bool alternativeStands = isSelectable(player, catalogue, alternative);
    if (mainStands && alternativeStands)
        return replaced;

    // The first starting character the other slot does not hold, as a new player gets them.
    const auto pick = [&starting](const std::string& other) {
        for (const std::string& id : starting)
            if (id != other)
                return id;
        return starting.front();
    };
    if (!mainStands) {
        // An alternative that is about to be replaced itself does not restrict the choice.
        const std::string chosen = pick(alternativeStands ? alternative : std::string());
        replaced.push_back("selected `" + LevelServer::quoted(main) + "' replaced by `" + chosen + "'");
        main = chosen;
        player.setLastCharacterId(main);
    }
    if (!alternativeStands) {
        // Main is settled by now, kept or replaced, so the slots differ whenever there is a
        // starting character other than main. With just one, and main holding it, both get the
        // same.
        const std::string chosen = pick(main);
        replaced.push_back("alternative `" + LevelServer::quoted(alternative) + "' replaced by `" + chosen + "'");
        alternative = chosen;
        player.setLastAlternativeCharacterId(alternative);
    }
    // A level enters only characters the record holds.
    std::vector<Database::PlayerCharacter> characters = player.getCharacters();
    bool added = false;
    // If both slots hold the same id, the second round finds what the first one added, because
    // owns searches the local list. An added character has only its id set.
    for (const std::string& id : {main, alternative}) {
        if (owns(characters, id))
            continue;
        Database::PlayerCharacter character;
        character.sgoId = id;
        characters.push_back(character);
        added = true;
    }
    if (added)
        player.setCharacters(characters);
    return replaced;
}

} // namespace SessionServer
