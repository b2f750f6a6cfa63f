// The players of a level instance: entering, start positions and entrances, leaving,
// subscribing, and bringing dead characters back (automatic revival, resurrection by another
// player, the restore at a checkpoint).
#include "scripting/LevelI.h"

#include "database/DatabaseBatch.h"
#include "database/Player.h"
#include "level/Character.h"
#include "level/CharacterBuilder.h"
#include "level/LevelILog.h"
#include "level/Path.h"
#include "listeners/LevelTopic.h"
#include "listeners/PublisherUpdate.h"
#include "pathfinder/PathFinder.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/ClientInput.h"

#include <GameContract/Failure.h>

#include <eng/Format>
#include <eng/Logger>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace LevelServer {

namespace {

eng::Logger& levelPlayersLogger = levelILogger;

// Also the number of entrance groups: the loops below index m_entranceGroups from 0 to MAX_PLAYERS
// - 1.
const int MAX_PLAYERS = 4;
// Means "none found yet" in enter's search; it lies outside the valid indices 0 to 3.
const uint8_t NO_PLAYER_INDEX = 255;
// Tries at a random point near a living player before taking the player's own position.
const int RANDOM_TRIES = 5;

// Logs the message and throws it as the failure's reason. It never returns, so the checks in enter
// can rely on what they tested once they are passed.
[[noreturn]] void refuse(const std::string& userId, const std::string& message) {
    ENG_LOG_ERROR(levelPlayersLogger, "%s: %s", userId, message);
    GameContract::FailureException failure;
    failure.reason = message;
    throw failure;
}

// A draw of the shared generator in [0, 1).
double unitDraw() { return static_cast<double>(sharedRandom().nextInt()) / 4294967296.0; }

// A random point within 5 units of `around` on both ground axes (z drawn first).
glm::vec3 randomPointNear(const glm::vec3& around) {
    // A draw of 0 gives around.z - 5, and 0.5 gives around.z itself. The height is left at 0
    // because walkTowards takes it from the grid.
    const float z = static_cast<float>(unitDraw() * 10.0 - 5.0 + around.z);
    const float x = static_cast<float>(unitDraw() * 10.0 - 5.0 + around.x);
    return glm::vec3(x, 0.0f, z);
}

// The end of a straight grid walk for characters from `from` towards `to`: `to` with its cell's
// height when the line is clear, else the centre of the last free cell with its height.
glm::vec3 walkTowards(const PathFinder& grid, const glm::vec3& from, const glm::vec3& to) {
    // When the line is blocked, traceLine leaves the last free cell in `last`, which is then the
    // end of the walk.
    const PathFinder::Cell target = grid.cellOf(to);
    PathFinder::Cell last;
    if (grid.traceLine(PathFinder::CHARACTER, grid.cellOf(from), target, last, false))
        return glm::vec3(to.x, grid.getHeightAtCell(target), to.z);
    return grid.cellPoint(last);
}

// The record's entry of a selected character, its game-object id turned to the variant of the
// entry's attack upgrade (the last character replaced by the upgrade level + 1).
std::string upgradedSgoId(const Database::PlayerCharacter& entry) {
    // For example, "knight1" with attackUpgrade 2 becomes "knight3". Only one character is cut
    // off, and an empty id yields just the number.
    std::string id = entry.sgoId;
    if (!id.empty())
        id.erase(id.size() - 1);
    return id + std::to_string(entry.attackUpgrade + 1);
}

} // namespace

// Gives null for an empty handle, for a character without a script and for a script of another
// type, so callers test the result before using it.
CharacterScriptedObject* LevelI::characterScript(const eng::Handle<Character>& character) {
    return character ? dynamic_cast<CharacterScriptedObject*>(character->getScriptedObject()) : nullptr;
}

// Checks come first and changes after, so a refused player leaves the level as it was. Then the
// player's older character is removed, a start position and index are chosen, and the new
// character is built and entered in m_players. On a destroyed level the call does nothing and
// `character` stays untouched.
void LevelI::enter(const eng::Handle<Database::Player>& player, const eng::Handle<CharacterFacade>& levelFacade,
                   const GameContract::LevelCallbackPrx& levelCallback, eng::Handle<Character>& character) {
    if (m_destroyed)
        return;
    const std::string userId = player->getUserId();
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: player %s entering level", m_id, userId);

    const std::string main = player->getLastCharacterId();
    const std::string alternate = player->getLastAlternativeCharacterId();
    // A missing scripting manager is refused here as well, which is why buildScriptable is called
    // further down without a test.
    if (!m_scriptingManager || !m_scriptingManager->hasCharacter(main) ||
        !m_scriptingManager->hasCharacter(alternate))
        refuse(userId, eng::formatString("Selected characters are not valid: %s/%s", quoted(main), quoted(alternate)));

    Database::PlayerCharacter mainEntry;
    Database::PlayerCharacter alternateEntry;
    bool mainFound = false;
    bool alternateFound = false;
    // Finds both characters in one pass, hence no early exit. If main and alternate are the same
    // id, one entry satisfies both.
    for (const Database::PlayerCharacter& entry : player->getCharacters()) {
        if (entry.sgoId == main) {
            mainEntry = entry;
            mainFound = true;
        }
        if (entry.sgoId == alternate) {
            alternateEntry = entry;
            alternateFound = true;
        }
    }
    if (!mainFound || !alternateFound)
        refuse(userId,
               eng::formatString("Selected characters are not both unlocked: %s/%s", quoted(main), quoted(alternate)));
    // Must follow the search above, which compares the ids as the player's record stores them,
    // before the upgrade digit is changed.
    mainEntry.sgoId = upgradedSgoId(mainEntry);
    alternateEntry.sgoId = upgradedSgoId(alternateEntry);

    const std::map<std::string, eng::Handle<Character> >::iterator old = m_players.find(userId);
    // Four places: a fifth player is refused before anything changes (a player who comes back
    // takes the place of its own older character).
    if (old == m_players.end() && m_players.size() >= static_cast<size_t>(MAX_PLAYERS)) {
        ENG_LOG_ERROR(levelPlayersLogger, "no player index found for joining player!, current number of players = %i",
                      static_cast<int>(m_players.size()));
        refuse(userId, "The level is full");
    }
    if (old != m_players.end()) {
        // Own handle, because the erase below invalidates `old` and may drop the map's reference
        // to the character.
        const eng::Handle<Character> previous = old->second;
        ENG_LOG_ERROR(levelPlayersLogger, "Deleting old character from level: %s", previous->getId());
        m_players.erase(old);
        previous->removeFromLevel(false, false);
        // The old character may take part in a resurrection on either side: this call ends the one
        // it performs, the next one the one it receives.
        abortResurrect(previous);
        cancelResurrectionsOf(previous);
    }

    // Called after the old character has left m_players, so that it cannot serve as the anchor for
    // the new position. It also sets m_startOrientation, which the builder reads below.
    const glm::vec3 position = getStartPosition(true);

    uint8_t playerIndex = NO_PLAYER_INDEX;
    // Takes the lowest free index: with 0 and 2 in use the newcomer gets 1. The size check above
    // leaves at most three other characters here, so one of the four indices is free.
    for (int candidate = 0; candidate < MAX_PLAYERS && playerIndex == NO_PLAYER_INDEX; ++candidate) {
        bool taken = false;
        for (const auto& entry : m_players)
            taken = taken || entry.second->getPlayerIndex() == candidate;
        if (!taken)
            playerIndex = static_cast<uint8_t>(candidate);
    }

    eng::Handle<CharacterBuilder> builder(new CharacterBuilder(m_levelServer, this, m_pathFinder, player, playerIndex,
                                                               mainEntry, alternateEntry, position,
                                                               m_startOrientation, levelFacade, levelCallback));
    m_scriptingManager->buildScriptable(builder);
    const eng::Handle<Character> made = builder->build();
    character = made;
    // The character joins m_players only after initialize() has returned, so code run by
    // initialize() does not find it among the players yet.
    made->initialize();
    m_players[userId] = made;
}

// Takes a random entrance from the next non-empty group in turn, or a place near the players when
// all groups are empty. `advance` moves the turn on and may use up the last group; without it the
// groups and the turn stay, but m_startOrientation is set either way.
glm::vec3 LevelI::getStartPosition(bool advance) {
    if (!m_monsterAiStarted) {
        // The first request for a position starts the monsters. The flag is set before the script
        // runs, so a nested request would not start them again.
        m_monsterAiStarted = true;
        if (m_levelScript)
            m_levelScript->startMonsterAi();
    }
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        // With m_nextEntranceGroup at 3 the order is 3, 0, 1, 2. Starting after the last used
        // group spreads successive players over the groups.
        const int g = (m_nextEntranceGroup + i) % MAX_PLAYERS;
        std::vector<eng::Handle<AccessPoint> >& group = m_entranceGroups[g];
        if (group.empty())
            continue;
        const eng::Handle<AccessPoint> entrance = group[sharedRandom().nextInt() % group.size()];
        if (advance)
            m_nextEntranceGroup = (g + 1) % MAX_PLAYERS;
        m_startOrientation = entrance->orientation;
        if (advance) {
            bool othersEmpty = true;
            for (int other = 0; other < MAX_PLAYERS; ++other)
                othersEmpty = othersEmpty && (other == g || m_entranceGroups[other].empty());
            // When this is the only group with entrances, it serves one player and is then
            // emptied, so later players start near those already in the level.
            if (othersEmpty)
                group.clear();
        }
        return entrance->position;
    }
    return startNearPlayers();
}

// Picks a walkable point around a living player, trying a few random ones before settling for that
// player's own position. Sets m_startOrientation on each path, as getStartPosition does.
glm::vec3 LevelI::startNearPlayers() {
    if (m_players.empty()) {
        m_startOrientation = 0.0f;
        return glm::vec3(0.0f);
    }
    eng::Handle<Character> anchor;
    // There is no break, so the last living player in user id order becomes the anchor. If all are
    // dead, the first player is used.
    for (const auto& entry : m_players)
        if (!entry.second->isDead())
            anchor = entry.second;
    if (!anchor)
        anchor = m_players.begin()->second;
    const glm::vec3 a = anchor->getPosition();
    // A random direction from 0 up to a full turn in radians: a draw of 0.25 gives a quarter turn,
    // about 1.57.
    m_startOrientation = static_cast<float>(unitDraw() * M_PI * 2.0);
    if (!m_pathFinder)
        return a;
    const PathFinder& grid = *m_pathFinder;
    for (int attempt = 0; attempt < RANDOM_TRIES; ++attempt) {
        glm::vec3 p = walkTowards(grid, a, randomPointNear(a));
        // One unit back towards the anchor, away from what stopped the walk. Closer than a unit
        // the step would overshoot the anchor (or divide by nothing): p stays.
        const glm::vec3 back = p - a;
        const float length = glm::length(back);
        if (length >= 1.0f)
            p -= back / length;
        // Tested after the step back, since that step can move the point into a different cell.
        if (!grid.isCellBlocked(grid.cellOf(p), PathFinder::CHARACTER))
            return p;
    }
    return a;
}

void LevelI::leave(const eng::Handle<Database::Player>& player, bool flag) {
    if (m_destroyed)
        return;
    const std::map<std::string, eng::Handle<Character> >::iterator found = m_players.find(player->getUserId());
    if (found == m_players.end())
        return;
    // Keeps the character alive after the erase, for the clean-up and the start point below.
    const eng::Handle<Character> character = found->second;
    m_players.erase(found);
    // Only a level with no entrance left gets the extra one, put in group 0. As the sole group it
    // is used up by the next arrival, after which players start near each other again.
    bool noEntrance = true;
    for (const std::vector<eng::Handle<AccessPoint> >& group : m_entranceGroups)
        noEntrance = noEntrance && group.empty();
    // The next player to come starts where the last one left.
    if (m_players.empty() && noEntrance)
        m_entranceGroups[0].push_back(new AccessPoint("", character->getPosition(), character->getOrientation()));
    character->removeFromLevel(true, flag);
    // Both roles are cleared: the resurrection this character was performing, and the one another
    // player was performing on it.
    abortResurrect(character);
    cancelResurrectionsOf(character);
    if (m_levelServer && m_levelServer->getDatabaseBatch())
        m_levelServer->getDatabaseBatch()->remove(std::vector<eng::Handle<Database::Object> >(1, player), nullptr);
}

void LevelI::subscribe(const GameContract::LevelObserverPrx& proxy, eng::Handle<LevelObserver>& observer) {
    observer = topic().subscribe(proxy);
}

// Searches by the character's id, which is not the map's key: m_players is keyed by user id.
// Returns an empty handle when nobody matches.
eng::Handle<Character> LevelI::findPlayerByName(const std::string& id) const {
    for (const auto& entry : m_players)
        if (entry.second->getId() == id)
            return entry.second;
    return nullptr;
}

// The map is keyed by reviver, so looking up a target means walking through it. startResurrect
// turns down a target that already has a record, so there is one match at most.
std::map<eng::Handle<Character>, LevelI::Resurrection>::iterator
LevelI::findResurrectionOf(const eng::Handle<Character>& target) {
    for (auto i = m_resurrections.begin(); i != m_resurrections.end(); ++i)
        if (i->second.target == target)
            return i;
    return m_resurrections.end();
}

void LevelI::revive(const eng::Handle<Character>& character) {
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: Reviving", character->getUserId());
    const auto record = findResurrectionOf(character);
    // Any resurrection in progress on this character is ended first; otherwise endResurrect could
    // later resurrect it a second time. The key is copied into a new handle because abortResurrect
    // erases the map entry and still uses its argument afterwards.
    if (record != m_resurrections.end())
        abortResurrect(eng::Handle<Character>(record->first));
    if (CharacterScriptedObject* script = characterScript(character))
        script->resurrect(character->getId(), getRevivePosition(character), "automatic");
}

// Opens a resurrection, which then ends through endResurrect or abortResurrect. The target must be
// a dead player of this level who has not been resurrected before and whom nobody else is
// resurrecting. The reviver's client is told the outcome in both cases.
void LevelI::startResurrect(const eng::Handle<Character>& reviver, const std::string& targetId) {
    // A reviver has one resurrection at a time. The earlier one is dropped even if the new target
    // is then turned down.
    if (m_resurrections.count(reviver))
        abortResurrect(reviver);
    const eng::Handle<Character> target = findPlayerByName(targetId);
    bool accepted = false;
    if (target && target->isDead() && !target->wasResurrected() && findResurrectionOf(target) == m_resurrections.end()) {
        Resurrection record;
        record.target = target;
        // The id is kept in the record because it is what removes the effect again when the
        // resurrection ends.
        record.effectId = generateId();
        m_resurrections[reviver] = record;
        GameContract::EntityEffectPtr effect = new GameContract::EntityEffect();
        effect->id = record.effectId;
        effect->source = target->getId();
        effect->cgo = "\"entityfx.resurrecting\"";
        addEntityEffects(target->getId(), GameContract::EntityEffectSeq(1, effect));
        // The reviver is rooted while the resurrection lasts; abortResurrect and endResurrect both
        // release it.
        if (CharacterScriptedObject* script = characterScript(reviver))
            script->setRooted(true);
        accepted = true;
    }
    const GameContract::LevelCallbackPrx& callback = reviver->getLevelCallback();
    if (!callback)
        throw IceUtil::NullHandleException(__FILE__, __LINE__);
    callback->begin_resurrect(targetId, accepted);
}

// Does nothing for a character who is not resurrecting anyone, so callers need not check.
// `reviver` is used after the erase, so it must not refer to the map's own key.
void LevelI::abortResurrect(const eng::Handle<Character>& reviver) {
    const auto found = m_resurrections.find(reviver);
    if (found == m_resurrections.end())
        return;
    // Copied out before the erase destroys the record.
    const std::string effectId = found->second.effectId;
    m_resurrections.erase(found);
    removeEffects(std::vector<std::string>(1, effectId), true);
    if (CharacterScriptedObject* script = characterScript(reviver))
        script->setRooted(false);
}

void LevelI::endResurrect(const eng::Handle<Character>& reviver) {
    const auto found = m_resurrections.find(reviver);
    if (found == m_resurrections.end())
        return;
    // A copy, since the target and the effect id are needed after the record is gone. Erasing it
    // before the scripts run means they no longer find this resurrection in the map.
    const Resurrection record = found->second;
    m_resurrections.erase(found);
    removeEffects(std::vector<std::string>(1, record.effectId), true);
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: Resurrecting", record.target->getUserId());
    if (CharacterScriptedObject* script = characterScript(record.target))
        script->resurrect(reviver->getId(), getRevivePosition(record.target), "interaction");
    if (CharacterScriptedObject* script = characterScript(reviver))
        script->setRooted(false);
}

void LevelI::cancelResurrectionsOf(const eng::Handle<Character>& target) {
    const auto found = findResurrectionOf(target);
    if (found != m_resurrections.end())
        abortResurrect(eng::Handle<Character>(found->first));
}

// Prefers the place where the character was last known to be, as long as a living player can be
// reached from there in a straight line. Otherwise it looks for a free point around the nearest
// living player, so that the revived character is not cut off from the group.
glm::vec3 LevelI::getRevivePosition(const eng::Handle<Character>& character) {
    const std::string userId = character->getUserId();
    const glm::vec3 d = character->getLastKnownPosition();
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: Getting revive position, current position = %s", userId, d);
    if (m_players.empty())
        return d;
    eng::Handle<Character> nearest;
    float nearestSquared = std::numeric_limits<float>::max();
    for (const auto& entry : m_players) {
        if (entry.second->isDead())
            continue;
        const glm::vec3 offset = entry.second->getPosition() - d;
        // Height is ignored, and squares are enough for comparing. With the dead character at (0,
        // 0), a player at (3, 4) gives 25 and one at (6, 0) gives 36, so the first is nearer.
        const float squared = offset.x * offset.x + offset.z * offset.z;
        // The first living player is taken whatever the distance; on a tie the earlier one in user
        // id order stays.
        if (!nearest || squared < nearestSquared) {
            nearest = entry.second;
            nearestSquared = squared;
        }
    }
    if (!nearest) {
        ENG_LOG_OUTPUT(levelPlayersLogger, "%s: no one else alive, revive in place %s", userId, d);
        return d;
    }
    const glm::vec3 l = nearest->getPosition();
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: checking position near %s at %s", userId, nearest->getUserId(), l);
    if (!m_pathFinder)
        return d;
    const PathFinder& grid = *m_pathFinder;
    PathFinder::Cell last;
    // Only the line to the nearest player is checked. If it is clear, the character gets up where
    // it fell.
    if (grid.traceLine(PathFinder::CHARACTER, grid.cellOf(d), grid.cellOf(l), last, false)) {
        ENG_LOG_OUTPUT(levelPlayersLogger, "%s: clear path, returning current pos %s", userId, d);
        return d;
    }
    for (int attempt = 0; attempt < RANDOM_TRIES; ++attempt) {
        // The walk starts at the living player, so the point it ends at lies on a line that player
        // could walk.
        glm::vec3 candidate = walkTowards(grid, l, randomPointNear(l));
        const PathFinder::Cell cell = grid.cellOf(candidate);
        if (!grid.isCellBlocked(cell, PathFinder::CHARACTER)) {
            candidate.y = grid.getHeightAtCell(cell);
            ENG_LOG_OUTPUT(levelPlayersLogger, "%s: returning pos near alive guy %s", userId, candidate);
            return candidate;
        }
    }
    ENG_LOG_OUTPUT(levelPlayersLogger, "%s: random pos failed, returning alive guy position %s", userId, l);
    return l;
}

// Callers number the groups 1 to 4 while the array runs from 0 to 3. A bad group or an empty
// handle is logged and dropped; an entrance of another checkpoint is skipped without a message.
void LevelI::registerEntrance(int group, const eng::Handle<AccessPoint>& entrance) {
    if (group < 1 || group > MAX_PLAYERS || !entrance) {
        ENG_LOG_WARN(levelPlayersLogger, "%s: registerEntrance: no entrance group %d", m_id, group);
        return;
    }
    if (entrance->checkpoint == m_checkpoint)
        m_entranceGroups[group - 1].push_back(entrance);
}

void LevelI::deregisterEntrance(int group, const std::string& id) {
    if (group < 1 || group > MAX_PLAYERS) {
        ENG_LOG_WARN(levelPlayersLogger, "%s: deregisterEntrance: no entrance group %d", m_id, group);
        return;
    }
    std::vector<eng::Handle<AccessPoint> >& entrances = m_entranceGroups[group - 1];
    // Removes the first entrance with this id and returns at once, as the erase invalidates the
    // iterator. An unknown id changes nothing.
    for (auto i = entrances.begin(); i != entrances.end(); ++i) {
        if ((*i)->id == id) {
            entrances.erase(i);
            return;
        }
    }
}

// Brings the dead back, except on the iOS platform, then restores each character, living or dead,
// and publishes one full-restore action for the whole level at the end.
void LevelI::restoreCharacters() {
    const bool kind1 = m_levelServer && m_levelServer->getPlatformKind() == LSInstance::PLATFORM_IOS;
    // Works on a copy, so m_players may change while scripts and characters are being called
    // without upsetting the loop.
    const std::map<std::string, eng::Handle<Character> > players = m_players;
    for (const auto& entry : players) {
        const eng::Handle<Character>& character = entry.second;
        if (character->isDead() && !kind1) {
            if (CharacterScriptedObject* script = characterScript(character))
                script->resurrect("", getRevivePosition(character), "checkpoint");
        }
        character->restore(true);
    }
    GameContract::SAFullRestore action;
    action.includingSwapped = true;
    topic().publish(makePublisherUpdate(action));
}

} // namespace LevelServer
