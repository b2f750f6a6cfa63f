/*
 * Gathers what a player character needs when its player enters a level and hands it to a
 * Character. The constructor passes identity, position and clock to BeingBuilder, copies the
 * player's record into members and settles which entry is main. requestScript then asks for the
 * main entry's script, onScriptLoaded stores the resulting object, and build() refuses to go on
 * without it. In between, the script uses the luaMethods table to read the copies and set values
 * such as scale and abilities. The status, the consumables and the tutorial-coins mark are read
 * from the shared record at the time of the call.
 */
#include "level/CharacterBuilder.h"

#include "level/Character.h"
#include "level/CharacterFacade.h"
#include "level/CharacterTraits.h"
#include "lua/LuaInvocation.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include <utility>

namespace LevelServer {

namespace {

LuaAdapter<CharacterBuilderTraits> characterBuilderAdapter;

// The highest index of a player of a level; 255 says that no place was free.
const unsigned MAX_PLAYER_INDEX = 3;

// The character's id, once the player is known to have a place: a player without one is
// refused before the level spends an id or the record is read.
std::string characterId(const eng::Handle<LevelI>& level, uint8_t playerIndex) {
    // The index is unsigned, so one comparison covers the range: 3 passes, while 4 and the "no
    // place" value 255 are refused. Throwing ahead of generateId() means a refused player uses up
    // no id.
    if (playerIndex > MAX_PLAYER_INDEX)
        throw GameContract::FailureException("There is no place left for another player in this level");
    return level->generateId();
}

// The player enters as the main character unless that one is dead.
const std::string& enteringSgoId(const Database::PlayerCharacter& main, const Database::PlayerCharacter& alternate) {
    // The result refers into the caller's entry instead of copying it, so it must be used while
    // that entry still exists.
    return main.dead ? alternate.sgoId : main.sgoId;
}

// Moves are timed by the clock of the queue on which the level runs.
eng::Handle<eng::Clock> levelClock(const eng::Handle<LevelI>& level) {
    const eng::Handle<GameTaskQueue> queue = level->getTaskQueue();
    // A level without a queue yields an empty clock handle here, not a failure.
    return queue ? queue->clock() : eng::Handle<eng::Clock>();
}

// An empty server handle counts as "not this platform", so callers may use m_levelServer without a
// further check once this returns true.
bool isPlatformKind1(const eng::Handle<LSInstance>& levelServer) {
    return levelServer && levelServer->getPlatformKind() == LSInstance::PLATFORM_IOS;
}

} // namespace

// Names the script can use, in two forms: LuaInvocationSetT ties a name directly to a field the
// script fills in, and luaMethod ties one to a getter. The array carries no count, so the nullptr
// has to stay last and new entries go before it.
LuaInvocation* CharacterBuilder::luaMethods[] = {
    new LuaInvocationSetT<CharacterBuilder, int32_t>("alternateTotalHealth", &CharacterBuilder::m_alternateTotalHealth),
    new LuaInvocationSetT<CharacterBuilder, float>("alternateScale", &CharacterBuilder::m_alternateScale),
    new LuaInvocationSetT<CharacterBuilder, std::vector<std::string> >("abilities", &CharacterBuilder::m_abilities),
    new LuaInvocationSetT<CharacterBuilder, float>("speedBoost", &CharacterBuilder::m_speedBoost),
    luaMethod("getAlternateCharacter", &CharacterBuilder::getAlternateCharacter),
    luaMethod("getStatus", &CharacterBuilder::getStatus),
    luaMethod("getCompletedAchievements", &CharacterBuilder::getCompletedAchievements),
    luaMethod("getCompletedGoals", &CharacterBuilder::getCompletedGoals),
    luaMethod("getCompletedLevels", &CharacterBuilder::getCompletedLevels),
    luaMethod("getUnlocks", &CharacterBuilder::getUnlocks),
    luaMethod("getPreviouslyTutorializedPowerups", &CharacterBuilder::getPreviouslyTutorializedPowerups),
    luaMethod("getMonsterKillCounts", &CharacterBuilder::getMonsterKillCounts),
    luaMethod("getCharacterLoginCounts", &CharacterBuilder::getCharacterLoginCounts),
    luaMethod("getObjectUsedCounts", &CharacterBuilder::getObjectUsedCounts),
    luaMethod("getLevelCounts", &CharacterBuilder::getLevelCounts),
    luaMethod("getGoldCollected", &CharacterBuilder::getGoldCollected),
    luaMethod("getChestsOpened", &CharacterBuilder::getChestsOpened),
    luaMethod("getRelics", &CharacterBuilder::getRelics),
    luaMethod("getHealthUpgradeLevel", &CharacterBuilder::getHealthUpgradeLevel),
    luaMethod("getAttackUpgradeLevel", &CharacterBuilder::getAttackUpgradeLevel),
    luaMethod("getConsumables", &CharacterBuilder::getConsumables),
    luaMethod("getTutorialCoinsAwarded", &CharacterBuilder::getTutorialCoinsAwarded),
    nullptr};

// The base class is initialised first, from the parameters and not from the members. A refusal in
// characterId therefore leaves before m_playerRecord is set or read, and the sgoId is chosen from
// the entries as they were passed in, ahead of any exchange in the body.
CharacterBuilder::CharacterBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                                   const eng::Handle<PathFinder>& pathFinder,
                                   const eng::Handle<Database::Player>& playerRecord, uint8_t playerIndex,
                                   const Database::PlayerCharacter& mainEntry,
                                   const Database::PlayerCharacter& alternateEntry, const glm::vec3& position,
                                   float orientation, const eng::Handle<CharacterFacade>& levelFacade,
                                   const GameContract::LevelCallbackPrx& levelCallback)
    : BeingBuilder(levelServer, level, pathFinder, characterId(level, playerIndex), std::string(),
                   enteringSgoId(mainEntry, alternateEntry), position, orientation, std::string(),
                   PathFinder::CHARACTER, levelClock(level)),
      m_playerRecord(playerRecord), m_playerIndex(playerIndex), m_mainEntry(mainEntry),
      m_alternateEntry(alternateEntry), m_levelFacade(levelFacade), m_levelCallback(levelCallback),
      m_alternateTotalHealth(0), m_alternateScale(0.0f), m_goldCollected(0), m_chestsOpened(0), m_speedBoost(0.0f) {
    // These are snapshots: a later change to the record does not show in the members filled here.
    // The record handle must not be empty.
    const Database::Player& record = *m_playerRecord;
    m_relics = record.getRelics();
    m_monsterKillCounts = record.getMonsterKills();
    m_characterLoginCounts = record.getCharacterLogins();
    m_objectUsedCounts = record.getObjectsUsed();
    m_levelCounts = record.getLevelCounts();
    m_goldCollected = record.getCurrencyTotal();
    m_chestsOpened = record.getChestOpened();
    const Database::StringListMap goals = record.getGoals();
    // Goals are kept per level name, and only this level's list is taken. A level without an entry
    // leaves m_completedGoals empty.
    const Database::StringListMap::const_iterator levelGoals = goals.find(level->getLevelName());
    if (levelGoals != goals.end())
        m_completedGoals = levelGoals->second;
    m_unlocks = record.getUnlocks();
    m_achievements = record.getAchievements();
    m_completedLevels = record.getCompletedLevels();
    m_variables = record.getVariables();
    m_tutorializedPowerups = record.getTutorializedPowerups();

    // On platform kind 1 dead characters stay dead: a player whose main character died enters
    // with the living alternate as main.
    if (isPlatformKind1(m_levelServer) && m_mainEntry.dead && !m_alternateEntry.dead) {
        // With main A dead and alternate B alive, m_mainEntry becomes B and m_alternateEntry A.
        // The base class already received B's sgoId, so both now agree.
        std::swap(m_mainEntry, m_alternateEntry);
        Database::Player& stored = *m_playerRecord;
        // The old id has to be saved before it is overwritten: last "a" and alternative "b" end as
        // last "b" and alternative "a".
        const std::string last = stored.getLastCharacterId();
        stored.setLastCharacterId(stored.getLastAlternativeCharacterId());
        stored.setLastAlternativeCharacterId(last);
    }
    // Elsewhere death does not outlast a level.
    if (!record.isIos()) {
        // Only the builder's copies are cleared; the record is not touched. This must follow the
        // exchange above, which depends on the dead marks.
        m_mainEntry.dead = false;
        m_alternateEntry.dead = false;
    }
}

CharacterBuilder::~CharacterBuilder() {}

// Filling m_scriptedObject is what allows build() to succeed.
void CharacterBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new CharacterScriptedObject(script);
}

void CharacterBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    // After an exchange m_mainEntry holds the former alternate, so it is that character's script
    // that gets loaded.
    loader->loadSGO("character", m_mainEntry.sgoId, std::string(), this);
}

eng::Handle<Character> CharacterBuilder::build() {
    // A character without its script could neither act nor be told anything.
    if (!m_scriptedObject)
        throw GameContract::FailureException("The character '" + m_mainEntry.sgoId + "' could not be loaded");
    // The character is constructed from this builder, so whatever the script is to configure must
    // be set by now. Each call makes a new Character.
    const eng::Handle<Character> character(new Character(*this));
    // Consumables that ran out while the player was away go now; the rest are watched.
    if (character->isPlatformKind1())
        character->expireConsumables();
    return character;
}

// Searches the record's current variables, not the copy in m_variables, so a status changed since
// the builder was made is seen.
std::string CharacterBuilder::getStatus() const {
    const Database::StringMap variables = m_playerRecord->getVariables();
    const Database::StringMap::const_iterator status = variables.find("status");
    return status == variables.end() ? std::string() : status->second;
}

// "Main" means the entry that is main after the constructor's exchange, which may be the one
// passed in as alternate.
int32_t CharacterBuilder::getHealthUpgradeLevel(bool main) const {
    return main ? m_mainEntry.healthUpgrade : m_alternateEntry.healthUpgrade;
}

int32_t CharacterBuilder::getAttackUpgradeLevel(bool main) const {
    return main ? m_mainEntry.attackUpgrade : m_alternateEntry.attackUpgrade;
}

// Lists the names still valid and prunes the rest in the same pass, so a call from the script can
// change the player's record.
std::vector<std::string> CharacterBuilder::getConsumables() {
    std::vector<std::string> names;
    if (!isPlatformKind1(m_levelServer))
        return names;
    Database::TimeMap consumables = m_playerRecord->getConsumables();
    // One clock reading serves the whole loop, so all entries are judged against the same moment.
    const IceUtil::Time now = m_levelServer->getWallClock()->now();
    bool expired = false;
    for (Database::TimeMap::iterator it = consumables.begin(); it != consumables.end();) {
        // The comparison is strict: with now at 100, an entry ending at 90 is dropped and one
        // ending at exactly 100 is kept.
        if (it->second < now) {
            // The iterator moves on before the erase takes effect, because erasing invalidates the
            // iterator of the removed entry.
            consumables.erase(it++);
            expired = true;
        } else {
            names.push_back(it->first);
            ++it;
        }
    }
    // The loop worked on a local map, so removals reach the record only through this call, which
    // is skipped when nothing expired.
    if (expired)
        m_playerRecord->setConsumables(consumables);
    return names;
}

bool CharacterBuilder::getTutorialCoinsAwarded() const { return m_playerRecord->getTutorialCoinsAwarded(); }

} // namespace LevelServer
