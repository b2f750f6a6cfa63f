// What a player character is built from: the player's links, the two character entries the
// player brings (main and alternate), the entrance point, and copies of the player's record that
// the character script reads while it configures the builder through the Lua class
// "CharacterBuilder" (speed, size, health, abilities and so on).
//
// The level makes the builder when a player enters, has the scripting manager load the script
// of the main entry's character ("character", its sgoId; requestScript), then builds the
// character. The record copies only feed the script: nothing here is written back, except the
// corrections of platform kind 1, where a player whose main character is dead and whose
// alternate lives enters with the two exchanged (the record's last character ids too).
//
// Refusals (GameContract::FailureException): a player index outside 0..3 (no free place) when the
// builder is made, before the record is read; a character whose script did not load when it is
// built. Every number a script never sets starts at 0, every flag at false.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_CHARACTERBUILDER_H
#define LEVELSERVER_LEVEL_CHARACTERBUILDER_H

#include "database/Player.h"
#include "level/Being.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LevelServer {

class Character;
class CharacterFacade;
class CharacterScriptedObject;

class CharacterBuilder : public BeingBuilder {
public:
    // The id comes from the level's generateId (an empty level handle is the null-handle
    // failure); the sgoId is the alternate entry's when the main entry is marked dead, else the
    // main entry's. The moves are timed by the level's task-queue clock when the level has a
    // queue. GameContract::FailureException for a player index above 3.
    CharacterBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                     const eng::Handle<PathFinder>& pathFinder, const eng::Handle<Database::Player>& playerRecord,
                     uint8_t playerIndex, const Database::PlayerCharacter& mainEntry,
                     const Database::PlayerCharacter& alternateEntry, const glm::vec3& position, float orientation,
                     const eng::Handle<CharacterFacade>& levelFacade,
                     const GameContract::LevelCallbackPrx& levelCallback);
    ~CharacterBuilder() override;

    // ScriptableBuilder.
    // Keeps the script's object in a new CharacterScriptedObject.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for character '<id>': <message>" at Error on the character
    // logger and throws ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;
    // The definition of kind "character" named after the main entry's sgoId, no variant.
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;

    // The character; GameContract::FailureException when its script did not load.
    eng::Handle<Character> build();

    const eng::Handle<Database::Player>& getPlayerRecord() const { return m_playerRecord; }
    uint8_t getPlayerIndex() const { return m_playerIndex; }
    const Database::PlayerCharacter& getMainEntry() const { return m_mainEntry; }
    const Database::PlayerCharacter& getAlternateEntry() const { return m_alternateEntry; }
    const std::vector<std::string>& getRelics() const { return m_relics; }
    const eng::Handle<CharacterFacade>& getLevelFacade() const { return m_levelFacade; }
    const GameContract::LevelCallbackPrx& getLevelCallback() const { return m_levelCallback; }
    const eng::Handle<CharacterScriptedObject>& getScriptedObject() const { return m_scriptedObject; }

    int32_t getAlternateTotalHealth() const { return m_alternateTotalHealth; }
    void setAlternateTotalHealth(int32_t health) { m_alternateTotalHealth = health; }
    float getAlternateScale() const { return m_alternateScale; }
    void setAlternateScale(float scale) { m_alternateScale = scale; }
    const std::vector<std::string>& getAbilities() const { return m_abilities; }
    void setAbilities(const std::vector<std::string>& abilities) { m_abilities = abilities; }
    float getSpeedBoost() const { return m_speedBoost; }
    void setSpeedBoost(float boost) { m_speedBoost = boost; }

    // What the script reads.
    std::string getAlternateCharacter() const { return m_alternateEntry.sgoId; }
    // The record's variables entry "status", read now ("" when absent).
    std::string getStatus() const;
    const std::vector<std::string>& getCompletedAchievements() const { return m_achievements; }
    const std::vector<std::string>& getCompletedGoals() const { return m_completedGoals; }
    const std::vector<std::string>& getCompletedLevels() const { return m_completedLevels; }
    const std::vector<std::string>& getUnlocks() const { return m_unlocks; }
    const std::vector<std::string>& getPreviouslyTutorializedPowerups() const { return m_tutorializedPowerups; }
    const std::map<std::string, int>& getMonsterKillCounts() const { return m_monsterKillCounts; }
    const std::map<std::string, int>& getCharacterLoginCounts() const { return m_characterLoginCounts; }
    const std::map<std::string, int>& getObjectUsedCounts() const { return m_objectUsedCounts; }
    const std::map<std::string, int>& getLevelCounts() const { return m_levelCounts; }
    int32_t getGoldCollected() const { return m_goldCollected; }
    int32_t getChestsOpened() const { return m_chestsOpened; }
    // Of the main entry when `main`, else of the alternate entry.
    int32_t getHealthUpgradeLevel(bool main) const;
    int32_t getAttackUpgradeLevel(bool main) const;
    // Platform kind 1 only (else empty, the record unread): the record's consumables that have
    // not expired (wall clock), by name; expired ones are dropped from the record.
    std::vector<std::string> getConsumables();
    // The record's tutorial-coins mark, read now.
    bool getTutorialCoinsAwarded() const;

    static LuaInvocation* luaMethods[];

private:
    eng::Handle<Database::Player> m_playerRecord;
    uint8_t m_playerIndex;
    Database::PlayerCharacter m_mainEntry;
    Database::PlayerCharacter m_alternateEntry;
    std::vector<std::string> m_relics;
    eng::Handle<CharacterFacade> m_levelFacade;
    GameContract::LevelCallbackPrx m_levelCallback;
    int32_t m_alternateTotalHealth;
    float m_alternateScale;
    eng::Handle<CharacterScriptedObject> m_scriptedObject;
    std::vector<std::string> m_completedGoals;
    std::vector<std::string> m_unlocks;
    std::vector<std::string> m_achievements;
    std::vector<std::string> m_completedLevels;
    std::vector<std::string> m_tutorializedPowerups;
    std::map<std::string, std::string> m_variables;
    std::vector<std::string> m_abilities;
    std::map<std::string, int> m_monsterKillCounts;
    std::map<std::string, int> m_characterLoginCounts;
    std::map<std::string, int> m_objectUsedCounts;
    std::map<std::string, int> m_levelCounts;
    int32_t m_goldCollected;
    int32_t m_chestsOpened;
    float m_speedBoost;
};

} // namespace LevelServer

#endif
