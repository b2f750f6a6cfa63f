// A player's progress and rewards, recorded by the level scripts through the player's character:
// the player's record (whose accessors lock it and mark it for the periodic database write), the
// client's notices through the LevelCallback proxy, and the session service's lives and coins
// through the callback bridge of the player's level facade. Client and bridge calls are
// asynchronous and their results ignored; the record is written whatever becomes of them.
#include "level/Character.h"

#include "database/Player.h"
#include "level/CharacterFacade.h"
#include "listeners/Views.h"
#include "scripting/LevelI.h"
#include "server/LSInstance.h"
#include "scripting/ScriptedObject.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include <algorithm>

namespace LevelServer {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Appends the name unless the list has it; whether it did.
bool appendNew(std::vector<std::string>& list, const std::string& name) {
    if (contains(list, name))
        return false;
    list.push_back(name);
    return true;
}

// A consumable checked again sooner than this would find nothing new.
const IceUtil::Time SHORTEST_CONSUMABLE_DELAY = IceUtil::Time::milliSeconds(1);

} // namespace

// The client hears of the achievement on each call, even when the name is already stored or record
// is false; only a name new to the list causes a write, so a repeat does not mark the record as
// changed.
void Character::achievementCompleted(const std::string& name, int32_t a, int32_t b, bool record) {
    if (record) {
        std::vector<std::string> achievements = m_playerRecord->getAchievements();
        if (appendNew(achievements, name))
            m_playerRecord->setAchievements(achievements);
    }
    m_levelCallback->begin_achievementCompleted(name, a, b);
}

void Character::achievementFailed(const std::string& name) { m_levelCallback->begin_achievementFailed(name); }

void Character::achievementUpdated(const std::string& name, int32_t a, int32_t b) {
    m_levelCallback->begin_achievementUpdated(name, a, b);
}

// Puts the recorded progress back to its starting state, field by field, without telling the
// client. The awarded currency and the tutorialized powerups are left alone too, so a field added
// to the record later keeps its value here unless it gets its own line.
void Character::clearAchievements() {
    // Current currency, relics, characters and consumables stay: they were paid for.
    Database::Player& record = *m_playerRecord;
    record.setAchievements(Database::StringList());
    record.setGoals(Database::StringListMap());
    record.setMonsterKills(Database::IntMap());
    record.setCharacterLogins(Database::IntMap());
    record.setObjectsUsed(Database::IntMap());
    record.setLevelCounts(Database::IntMap());
    // From here the total no longer covers the current balance. With current 300 and total 500,
    // clearing leaves 300 and 0, and a following giveCurrency(50) makes them 350 and 50.
    record.setCurrencyTotal(0);
    record.setChestOpened(0);
    record.setUnlocks(Database::StringList());
    record.setCompletedLevels(Database::StringList());
    record.setHardcore(false);
}

// Goals are filed under the name of the level the character is in, so m_level must be set. If the
// level already holds [g1], recording [g1, g2] leaves [g1, g2], with the earlier order kept. The
// whole map is written back on each call, even when the merge added nothing.
void Character::recordGoals(const std::vector<std::string>& goals) {
    Database::StringListMap all = m_playerRecord->getGoals();
    const std::string level = m_level->getLevelName();
    Database::StringListMap::iterator entry = all.find(level);
    if (entry == all.end()) {
        all[level] = goals;
    } else {
        for (size_t i = 0; i < goals.size(); ++i)
            appendNew(entry->second, goals[i]);
    }
    m_playerRecord->setGoals(all);
}

// Works in two passes: first it finds the names that are really new and stores them, then it looks
// among just those for characters to hand over. A name stored earlier therefore never reaches the
// character pass again.
void Character::recordUnlocks(const std::vector<std::string>& unlocks) {
    Database::Player& record = *m_playerRecord;
    std::vector<std::string> stored = record.getUnlocks();
    std::vector<std::string> fresh;
    for (size_t i = 0; i < unlocks.size(); ++i) {
        // Checking fresh as well as stored catches a name given twice in one call: with stored [a]
        // and unlocks [a, b, b], fresh becomes [b].
        if (!contains(stored, unlocks[i]) && !contains(fresh, unlocks[i]))
            fresh.push_back(unlocks[i]);
    }
    if (fresh.empty())
        return;
    stored.insert(stored.end(), fresh.begin(), fresh.end());
    record.setUnlocks(stored);

    // An unlock named "character.<name>" gives the player that character.
    static const std::string CHARACTER_PREFIX = "character.";
    std::vector<Database::PlayerCharacter> entries;
    bool read = false;
    bool added = false;
    for (size_t i = 0; i < fresh.size(); ++i) {
        // The comparison covers at most the length of the prefix, and a name shorter than that
        // simply compares unequal, so no length check is needed first.
        if (fresh[i].compare(0, CHARACTER_PREFIX.size(), CHARACTER_PREFIX) != 0)
            continue;
        // The character list is fetched once, at the first character unlock, so calls without one
        // never read it.
        if (!read) {
            entries = record.getCharacters();
            read = true;
        }
        bool known = false;
        for (size_t j = 0; j < entries.size() && !known; ++j)
            known = entries[j].sgoId == fresh[i];
        // A new unlock can name a character the player already has, because clearAchievements
        // empties the unlocks but keeps the characters. Skipping it prevents a second entry with
        // the same id.
        if (known)
            continue;
        Database::PlayerCharacter entry;
        // The id is the full unlock name, prefix included; the search above compares in the same
        // form.
        entry.sgoId = fresh[i];
        entries.push_back(entry);
        added = true;
    }
    if (read && added)
        record.setCharacters(entries);
}

// Each level is listed once, in the order of first completion; completing it again writes nothing.
void Character::recordLevel(const std::string& name) {
    std::vector<std::string> levels = m_playerRecord->getCompletedLevels();
    if (appendNew(levels, name))
        m_playerRecord->setCompletedLevels(levels);
}

void Character::recordPowerupTutorial(const std::string& name) {
    std::vector<std::string> powerups = m_playerRecord->getTutorializedPowerups();
    if (appendNew(powerups, name))
        m_playerRecord->setTutorializedPowerups(powerups);
}

// Raises all three counters by the same amount and sends the client the new balance, not the
// amount. With current 40, total 100 and awarded 25, giving 10 stores 50, 110 and 35 and the
// client receives 50. Zero or negative amounts change nothing and send nothing, so this cannot be
// used to spend currency.
void Character::giveCurrency(int32_t amount, bool notify) {
    if (amount <= 0)
        return;
    Database::Player& record = *m_playerRecord;
    const int32_t current = record.getCurrencyCurrent();
    const int32_t total = record.getCurrencyTotal();
    const int32_t awarded = record.getCurrencyAwarded();
    if (notify)
        m_levelCallback->begin_updateCurrency(current + amount);
    record.setCurrencyCurrent(current + amount);
    record.setCurrencyTotal(total + amount);
    record.setCurrencyAwarded(awarded + amount);
}

void Character::enableHardcore() { m_playerRecord->setHardcore(true); }

// Replaces the stored tallies instead of adding to them, so the caller must pass complete counts:
// a key missing from a map is gone from the record afterwards. These are the same five fields that
// clearAchievements resets.
void Character::updatePlayerStats(const std::map<std::string, int>& kills, const std::map<std::string, int>& logins,
                                  const std::map<std::string, int>& used, const std::map<std::string, int>& levels,
                                  int32_t chests) {
    Database::Player& record = *m_playerRecord;
    record.setMonsterKills(kills);
    record.setCharacterLogins(logins);
    record.setObjectsUsed(used);
    record.setLevelCounts(levels);
    record.setChestOpened(chests);
}

// This method and those after it, down to resetAbilityCooldown, only pass their arguments to the
// client. They store nothing here or in the record, so a value such as health must already be kept
// elsewhere by the caller.
void Character::applyEnergyPowerup() { m_levelCallback->begin_applyEnergyPowerup(); }

void Character::brainBoxMessage(const std::string& text) { m_levelCallback->begin_message(text); }

void Character::givePowerup(const std::string& name) { m_levelCallback->begin_givePowerup(name); }

void Character::updateModeAbilityState(unsigned char ability, bool on) {
    m_levelCallback->begin_updateModeAbilityState(ability, on);
}

void Character::updateHealth(int32_t value, const std::string& text) { m_levelCallback->begin_updateHealth(value, text); }

void Character::updateEnergy(int32_t value, const std::string& text) { m_levelCallback->begin_updateEnergy(value, text); }

void Character::publishGoalState(const GameContract::GoalInfoSeq& goals) { m_levelCallback->begin_goalState(goals); }

void Character::swapPending(const std::string& sgoId) { m_levelCallback->begin_swapPending(sgoId); }

void Character::airlockPending(int32_t value) { m_levelCallback->begin_airlockPending(value); }

void Character::airlockCanceled() { m_levelCallback->begin_airlockCanceled(); }

void Character::resetAbilityCooldown(unsigned char ability) { m_levelCallback->begin_resetAbilityCooldown(ability); }

// Lives go to the session service and are not written to the player's record here. The client is
// sent the change, not a new balance as in giveCurrency, and the count is passed on whatever its
// sign.
void Character::addLives(int32_t count, bool notify) {
    m_levelFacade->getSessionBridge()->adjustLives(count);
    if (notify)
        m_levelCallback->begin_addLives(count);
}

void Character::addCoins(int32_t count, bool notify) {
    m_levelFacade->getSessionBridge()->addCoins(count);
    if (notify)
        m_levelCallback->begin_addCoins(count);
}

// The scripted object decides whether the powerup is used, and the client gets its answer in both
// cases, so a refusal is reported too.
void Character::usePowerup() {
    const bool used = m_scriptedObject->usePowerup();
    m_levelCallback->begin_usePowerupResponse(used);
}

// Drops the consumables whose time has passed and schedules one task for the earliest of the rest.
// That task comes back through consumablesDue, so the checks repeat until nothing is left.
void Character::expireConsumables() {
    Database::Player& record = *m_playerRecord;
    Database::TimeMap consumables = record.getConsumables();
    const IceUtil::Time today = m_levelServer->getWallClock()->now();
    std::vector<std::string> expired;
    IceUtil::Time next;
    bool remaining = false;
    for (Database::TimeMap::iterator it = consumables.begin(); it != consumables.end();) {
        // An entry expiring exactly now is kept and gives a wait of zero, which the minimum delay
        // below raises. At 1000 ms, entries for 900, 1000 and 5000 lose the first, and the next
        // check is asked for in 1 ms.
        if (it->second < today) {
            expired.push_back(it->first);
            // The iterator steps on before the erase, since erasing a map entry invalidates the
            // iterator that points to it.
            consumables.erase(it++);
            continue;
        }
        // The first entry kept must set the wait unconditionally: next starts at zero, and no
        // positive wait would ever be smaller.
        if (!remaining || it->second - today < next)
            next = it->second - today;
        remaining = true;
        ++it;
    }
    if (!expired.empty()) {
        record.setConsumables(consumables);
        // Expired while the player was away: there is no view yet to tell the players, and the
        // snapshot the view will send lists only the consumables left.
        for (size_t i = 0; i < expired.size(); ++i) {
            if (m_scriptedObject)
                m_scriptedObject->removeConsumable(expired[i]);
            if (m_characterView)
                m_characterView->removeConsumable(expired[i]);
        }
    }
    // With nothing left to expire the chain of checks ends, and a later call has to start it
    // again.
    if (!remaining)
        return;
    // Without a level or a queue the expired entries are still removed, but no further check is
    // scheduled.
    const eng::Handle<GameTaskQueue> queue = m_level ? m_level->getTaskQueue() : eng::Handle<GameTaskQueue>();
    if (!queue)
        return;
    m_consumableTask = makeGameTask(this, &Character::consumablesDue);
    queue->schedule(m_consumableTask, std::max(next, SHORTEST_CONSUMABLE_DELAY));
}

void Character::consumablesDue(bool cancelled) {
    // The handle is cleared before the next check because expireConsumables may store a new task
    // in it; clearing it afterwards would drop that one. A cancelled task ends the chain and
    // leaves the record as it is.
    m_consumableTask = nullptr;
    if (!cancelled)
        expireConsumables();
}

} // namespace LevelServer
