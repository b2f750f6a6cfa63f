// The session server's catalogue of the game's content: levels, characters, relics, coin packs
// and upgrade costs, as the game's script engine describes them in the server game-object
// scripts. The session-server instance fills it once while it is built; afterwards it is only
// read, from any thread, without a lock.
//
// Ids are asset ids ("character.x", "relic.x", "coins.x"), except levels, which are recorded
// by name without their "level." prefix; a player's unlock list holds full asset ids, so a
// level is unlocked for a player when "level." + its name is in the list.
#ifndef SESSIONSERVER_SESSION_METADATA_H
#define SESSIONSERVER_SESSION_METADATA_H

#include <eng/Handle>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace SessionServer {

struct LevelEntry {
    std::string name; // the asset id without "level."
    std::string text; // the first value the engine gave for the level
    bool unlockedByDefault = false;
    bool listed = false;
};

struct CharacterEntry {
    std::string id;        // the asset id
    bool starting = false; // given to every new player
    bool available = false;
};

class GameMetadata : public virtual EngObject {
public:
    GameMetadata();
    ~GameMetadata() override;
    GameMetadata(const GameMetadata&) = delete;
    GameMetadata& operator=(const GameMetadata&) = delete;

    // Filling: appended in the order given.
    void addLevel(const std::string& name, const std::string& text, bool unlockedByDefault, bool listed);
    void addCharacter(const CharacterEntry& character);
    void addRelic(const std::string& id);
    // A coin pack already present keeps its earlier value.
    void addCoinPack(const std::string& id, int32_t coins);
    void setUpgradeCosts(const std::vector<int32_t>& costs);

    // The names of the listed levels that are unlocked for a player with these unlocks:
    // every listed level with `includeAll`, otherwise those unlocked by default or whose
    // "level." + name is in `unlocks` (exact comparison). Sorted by bytes, not in catalogue
    // order. Linear in the unlocks and the levels.
    std::vector<std::string> getLevels(bool includeAll, const std::vector<std::string>& unlocks) const;
    // Ids of the available characters that every new player gets, in catalogue order.
    std::vector<std::string> getStartingCharacters() const;
    // Ids of the available characters, in catalogue order.
    std::vector<std::string> getCharacters() const;
    std::vector<std::string> getRelics() const { return m_relics; }
    bool hasRelic(const std::string& id) const;

    // Look-ups in constant time, for checking what a client sends.
    // An available character.
    bool hasCharacter(const std::string& id) const;
    // An available character that every new player gets.
    bool isStartingCharacter(const std::string& id) const;
    // A recorded level, by its name or by "level." + its name (records name levels both ways).
    bool hasLevel(const std::string& id) const;
    // What a player's "unlocks" may hold: an available character, a relic, or "level." + the name
    // of a recorded level.
    bool isUnlockable(const std::string& id) const;
    std::vector<int32_t> getUpgradeCosts() const { return m_upgradeCosts; }
    // Coin-pack id -> coins, ordered by id.
    std::map<std::string, int32_t> getCoinPacks() const { return m_coinPacks; }

private:
    std::vector<LevelEntry> m_levels;
    std::vector<std::string> m_relics;
    std::vector<int32_t> m_upgradeCosts;
    std::map<std::string, int32_t> m_coinPacks;
    std::vector<CharacterEntry> m_characters;
    std::unordered_set<std::string> m_relicIds;
    std::unordered_set<std::string> m_levelNames;
    std::unordered_set<std::string> m_characterIds;
    std::unordered_set<std::string> m_startingIds;
};

typedef eng::Handle<GameMetadata> GameMetadataHandle;

} // namespace SessionServer

#endif
