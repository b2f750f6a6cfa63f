/*
 * Keeps levels, characters and relics twice: vectors hold them in the order they were added, for
 * the lists handed out, and hash sets answer the yes-or-no questions. The add methods fill both
 * sides, so a change to one must be matched in the other. Levels are stored by bare name while
 * unlock lists carry the "level." prefix, and the look-ups translate between the two. Lists are
 * returned as copies.
 */
#include "session/Metadata.h"

#include <algorithm>
#include <unordered_set>

namespace SessionServer {

GameMetadata::GameMetadata() {}

GameMetadata::~GameMetadata() {}

void GameMetadata::addLevel(const std::string& name, const std::string& text, bool unlockedByDefault, bool listed) {
    LevelEntry level;
    level.name = name;
    level.text = text;
    level.unlockedByDefault = unlockedByDefault;
    level.listed = listed;
    m_levels.push_back(level);
    m_levelNames.insert(name);
}

void GameMetadata::addCharacter(const CharacterEntry& character) {
    m_characters.push_back(character);
    // An unavailable character stays in the vector but out of both id sets, so hasCharacter and
    // isStartingCharacter refuse it even when it is marked as starting.
    if (!character.available)
        return;
    m_characterIds.insert(character.id);
    if (character.starting)
        m_startingIds.insert(character.id);
}

void GameMetadata::addRelic(const std::string& id) {
    m_relics.push_back(id);
    m_relicIds.insert(id);
}

void GameMetadata::addCoinPack(const std::string& id, int32_t coins) { m_coinPacks.insert(std::make_pair(id, coins)); }

void GameMetadata::setUpgradeCosts(const std::vector<int32_t>& costs) { m_upgradeCosts = costs; }

std::vector<std::string> GameMetadata::getLevels(bool includeAll, const std::vector<std::string>& unlocks) const {
    // A record may list many unlocks: one pass over them, then one look-up per level.
    std::unordered_set<std::string> unlocked;
    if (!includeAll) {
        for (const std::string& id : unlocks)
            if (id.compare(0, 6, "level.") == 0)
                unlocked.insert(id);
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const LevelEntry& level = m_levels[i];
        if (!level.listed)
            continue;
        // With listed levels a (unlocked by default), b and c, the unlocks {"level.b"} give a and
        // b.
        if (includeAll || level.unlockedByDefault || unlocked.count("level." + level.name) != 0)
            names.push_back(level.name);
    }
    // std::string compares its characters as unsigned bytes: capitals first, a prefix first.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> GameMetadata::getStartingCharacters() const {
    std::vector<std::string> ids;
    for (size_t i = 0; i < m_characters.size(); ++i)
        if (m_characters[i].starting && m_characters[i].available)
            ids.push_back(m_characters[i].id);
    return ids;
}

std::vector<std::string> GameMetadata::getCharacters() const {
    std::vector<std::string> ids;
    for (size_t i = 0; i < m_characters.size(); ++i)
        if (m_characters[i].available)
            ids.push_back(m_characters[i].id);
    return ids;
}

bool GameMetadata::hasRelic(const std::string& id) const { return m_relicIds.count(id) != 0; }

bool GameMetadata::hasCharacter(const std::string& id) const { return m_characterIds.count(id) != 0; }

bool GameMetadata::isStartingCharacter(const std::string& id) const { return m_startingIds.count(id) != 0; }

bool GameMetadata::hasLevel(const std::string& id) const {
    if (m_levelNames.count(id) != 0)
        return true;
    // compare reads no more characters than id has, so a shorter id simply fails the test and
    // substr(6) runs only on ids of at least six characters.
    return id.compare(0, 6, "level.") == 0 && m_levelNames.count(id.substr(6)) != 0;
}

// Stricter than hasLevel: with level b recorded, "level.b" passes, but a bare "b" does not pass as
// a level.
bool GameMetadata::isUnlockable(const std::string& id) const {
    if (hasCharacter(id) || hasRelic(id))
        return true;
    return id.compare(0, 6, "level.") == 0 && m_levelNames.count(id.substr(6)) != 0;
}

} // namespace SessionServer
