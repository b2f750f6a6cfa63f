#include "session/Metadata.h"

#include <algorithm>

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
}

void GameMetadata::addCharacter(const CharacterEntry& character) { m_characters.push_back(character); }

void GameMetadata::addRelic(const std::string& id) { m_relics.push_back(id); }

void GameMetadata::addCoinPack(const std::string& id, int32_t coins) { m_coinPacks.insert(std::make_pair(id, coins)); }

void GameMetadata::setUpgradeCosts(const std::vector<int32_t>& costs) { m_upgradeCosts = costs; }

std::vector<std::string> GameMetadata::getLevels(bool includeAll, const std::vector<std::string>& unlocks) const {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const LevelEntry& level = m_levels[i];
        if (!level.listed)
            continue;
        if (includeAll || level.unlockedByDefault ||
            std::find(unlocks.begin(), unlocks.end(), "level." + level.name) != unlocks.end())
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

bool GameMetadata::hasRelic(const std::string& id) const {
    return std::find(m_relics.begin(), m_relics.end(), id) != m_relics.end();
}

} // namespace SessionServer
