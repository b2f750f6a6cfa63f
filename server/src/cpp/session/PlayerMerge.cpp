#include "session/PlayerMerge.h"

#include <eng/Exception>

#include <algorithm>
#include <exception>
#include <vector>

namespace SessionServer {

namespace {

// Appends the entries of `other` that `mine` lacks, in their order.
void appendMissing(Database::StringList& mine, const Database::StringList& other) {
    for (Database::StringList::const_iterator it = other.begin(); it != other.end(); ++it) {
        if (std::find(mine.begin(), mine.end(), *it) == mine.end()) mine.push_back(*it);
    }
}

void keepLarger(Database::IntMap& mine, const Database::IntMap& other) {
    for (Database::IntMap::const_iterator it = other.begin(); it != other.end(); ++it) {
        Database::IntMap::iterator found = mine.find(it->first);
        if (found == mine.end())
            mine.insert(*it);
        else
            found->second = std::max(found->second, it->second);
    }
}

// Everything the merge takes from the client's document, read before anything changes.
struct Offline {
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

bool mergePlayerDocument(Database::Player& mine, const std::string& document, bool mergeAchievements) {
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
    Database::StringList completed = mine.getCompletedLevels();
    Database::StringList unlocks = mine.getUnlocks();
    std::vector<Database::PlayerCharacter> characters = mine.getCharacters();
    Database::StringListMap goals = mine.getGoals();
    Database::IntMap kills = mine.getMonsterKills();
    Database::IntMap logins = mine.getCharacterLogins();
    Database::IntMap used = mine.getObjectsUsed();
    Database::IntMap counts = mine.getLevelCounts();
    const int32_t currencyTotal = std::max(mine.getCurrencyTotal(), other->currencyTotal);
    const int32_t chestOpened = std::max(mine.getChestOpened(), other->chestOpened);

    appendMissing(achievements, other->achievements);
    appendMissing(completed, other->completedLevels);
    appendMissing(unlocks, other->unlocks);
    for (size_t i = 0; i < other->characters.size(); ++i) {
        const Database::PlayerCharacter& theirs = other->characters[i];
        bool found = false;
        for (size_t j = 0; j < characters.size() && !found; ++j) {
            if (characters[j].sgoId != theirs.sgoId) continue;
            characters[j].healthUpgrade = std::max(characters[j].healthUpgrade, theirs.healthUpgrade);
            characters[j].attackUpgrade = std::max(characters[j].attackUpgrade, theirs.attackUpgrade);
            found = true;
        }
        if (!found) characters.push_back(theirs);
    }
    for (Database::StringListMap::const_iterator it = other->goals.begin(); it != other->goals.end(); ++it)
        appendMissing(goals[it->first], it->second);
    keepLarger(kills, other->monsterKills);
    keepLarger(logins, other->characterLogins);
    keepLarger(used, other->objectsUsed);
    keepLarger(counts, other->levelCounts);

    if (mergeAchievements) mine.setAchievements(achievements);
    mine.setRelics(other->relics);
    mine.setCompletedLevels(completed);
    mine.setUnlocks(unlocks);
    mine.setCurrencyCurrent(other->currencyCurrent);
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
