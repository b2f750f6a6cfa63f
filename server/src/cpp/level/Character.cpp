/*
 * Runs a player's character on the server: it checks what the client reports, moves the path, and
 * tells the other players through the character's view. Client input goes through authorise, which
 * yields an accepted point; applyMove, setPosition and placeAt hand that point to the path, and
 * the move state is then read back from the path for publishing. Nearly all other state lives in
 * plain members that describe gathers into one record, used for joining, for new subscribers and
 * for swaps, so a member has to be changed before describe is called. The life cycle is
 * construction, joinLevel, play, then removeFromLevel, which lets go of the view, the script and
 * the level.
 */
#include "level/Character.h"

#include "database/Player.h"
#include "level/CharacterBuilder.h"
#include "level/CharacterFacade.h"
#include "level/CharacterTraits.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/Logger>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace LevelServer {

const float Character::MAX_CLIENT_SPEED = 30.0f;

namespace {

eng::Logger characterLogger("com.corvane.server.level.Character", __FILE__);

// Characters come into a level through their builders only.
LuaAdapter<CharacterTraits> characterAdapter;


} // namespace

// The names that level scripts can call on a character. The array is handed on as a bare pointer
// without a length, so the closing nullptr has to stay last. Movement entry points for the client,
// such as applyMove and placeAt, are not listed here.
LuaInvocation* Character::luaMethods[] = {
    luaMethod("achievementCompleted", &Character::achievementCompleted),
    luaMethod("achievementFailed", &Character::achievementFailed),
    luaMethod("achievementUpdated", &Character::achievementUpdated),
    luaMethod("clearAchievements", &Character::clearAchievements),
    luaMethod("recordGoals", &Character::recordGoals),
    luaMethod("recordUnlocks", &Character::recordUnlocks),
    luaMethod("recordLevel", &Character::recordLevel),
    luaMethod("recordPowerupTutorial", &Character::recordPowerupTutorial),
    luaMethod("giveCurrency", &Character::giveCurrency),
    luaMethod("enableHardcore", &Character::enableHardcore),
    luaMethod("applyEnergyPowerup", &Character::applyEnergyPowerup),
    luaMethod("setAbilities", &Character::setAbilities),
    luaMethod("setStatus", &Character::setStatus),
    luaMethod("brainBoxMessage", &Character::brainBoxMessage),
    luaMethod("givePowerup", &Character::givePowerup),
    luaMethod("updateModeAbilityState", &Character::updateModeAbilityState),
    luaMethod("updateHealth", &Character::updateHealth),
    luaMethod("updateEnergy", &Character::updateEnergy),
    luaMethod("restore", &Character::restore),
    luaMethod("updatePlayerStats", &Character::updatePlayerStats),
    luaMethod("resurrect", &Character::resurrect),
    luaMethod("kill", &Character::kill),
    luaMethod("swap", &Character::swap),
    luaMethod("beginSwapExternal", &Character::beginSwapExternal),
    luaMethod("endSwapExternal", &Character::endSwapExternal),
    luaMethod("publishGoalState", &Character::publishGoalState),
    luaMethod("getName", &Character::getName),
    luaMethod("getUserId", &Character::getUserId),
    luaMethod("swapPending", &Character::swapPending),
    luaMethod("airlockPending", &Character::airlockPending),
    luaMethod("airlockCanceled", &Character::airlockCanceled),
    luaMethod("getLastKnownPosition", &Character::getLastKnownPosition),
    luaMethod("resetAbilityCooldown", &Character::resetAbilityCooldown),
    luaMethod("addLives", &Character::addLives),
    luaMethod("addCoins", &Character::addCoins),
    luaMethod("setResurrectable", &Character::setResurrectable),
    nullptr};

// An alternate that the builder marks dead starts with 0 health but keeps its total, so a dead
// alternate with a total of 60 is held as 0 of 60. The path is created in the body because it
// needs m_clock, which falls back to the monotonic clock when the builder brings none.
Character::Character(const CharacterBuilder& builder)
    : Being(builder), m_levelCallback(builder.getLevelCallback()), m_levelFacade(builder.getLevelFacade()),
      m_levelServer(builder.getLevelServer()), m_playerRecord(builder.getPlayerRecord()),
      m_playerIndex(builder.getPlayerIndex()), m_scriptedObject(builder.getScriptedObject()),
      m_status(builder.getStatus()), m_mainActive(true), m_dead(false), m_movementLocked(false),
      m_lastKnownPosition(builder.getPosition()), m_relics(builder.getRelics()), m_abilities(builder.getAbilities()),
      m_mainSkin(builder.getMainEntry().skin), m_alternateScale(builder.getAlternateScale()),
      m_alternateSkin(builder.getAlternateEntry().skin),
      m_alternateHealth(builder.getAlternateEntry().dead ? 0 : builder.getAlternateTotalHealth()),
      m_alternateTotalHealth(builder.getAlternateTotalHealth()), m_externalSwapScale(0.0f), m_teleporting(false),
      m_mainSgoId(builder.getMainEntry().sgoId), m_alternateSgoId(builder.getAlternateEntry().sgoId),
      m_wasResurrected(false), m_resurrectable(true), m_speedBoost(0.0f), m_movementType(GameContract::WALK),
      m_clock(builder.getClock() ? builder.getClock() : eng::monotonicClock()) {
    // The level placed the player at an entrance: the character stands exactly there, even
    // inside an obstruction, rather than at the free point that a being would look for.
    m_path = new Path(builder.getId(), PathFinder::CHARACTER, builder.getPathFinder(), builder.getPosition(),
                      builder.getOrientation(), builder.getSpeed(), builder.getLockOrientation(), m_clock);
    // The first client report is measured from this moment. Left at the default time, the elapsed
    // time in authorise would be the clock's whole reading, and the first report could reach
    // almost anywhere.
    m_lastReportTime = now();
    if (isPlatformKind1() && builder.getSpeedBoost() > 0.0f)
        m_speedBoost = builder.getSpeedBoost();
}

// The handles to the player's record, script and level server stay empty here. isPlatformKind1
// therefore answers false and authorise uses the default tolerance, while describe, getName and
// getUserId need a record. With an alternate health of 0, isAlternateDead is true.
Character::Character(const EntityBuilder& builder)
    : Being(builder), m_playerIndex(0), m_mainActive(true), m_dead(false), m_movementLocked(false),
      m_lastKnownPosition(0.0f), m_alternateScale(0.0f), m_alternateHealth(0), m_alternateTotalHealth(0),
      m_externalSwapScale(0.0f), m_teleporting(false), m_wasResurrected(false), m_resurrectable(true),
      m_speedBoost(0.0f), m_movementType(GameContract::WALK), m_clock(eng::monotonicClock()) {}

Character::~Character() {}

// Here rather than with the builder: characters and their builders log on one characterLogger.
void CharacterBuilder::onScriptError(const std::string& message) {
    // The exception carries only the message, so the character's id is recorded by this log line.
    ENG_LOG_ERROR(characterLogger, "couldn't load script for character '%s': %s", m_id, message);
    throw ScriptableBuilderException(__FILE__, __LINE__, message);
}

// A character without a level server counts as being on another platform kind, so callers need no
// check of their own.
bool Character::isPlatformKind1() const {
    return m_levelServer && m_levelServer->getPlatformKind() == LSInstance::PLATFORM_IOS;
}

// Needs the script object, so it has to run before removeFromLevel drops it.
void Character::initialize() { m_scriptedObject->initialize(this); }

// The caller gets a plain pointer that the character's handle keeps alive; it is null once
// removeFromLevel has run.
ScriptedObject* Character::getScriptedObject() { return m_scriptedObject.get(); }

glm::vec3 Character::getPosition() const { return m_path->getPosition(); }

glm::vec3 Character::getLastKnownPosition() const { return m_lastKnownPosition; }

float Character::getCurrentSpeed() const { return isMoving() ? 0.0f : m_path->getSpeed(); }

bool Character::isMoving() const { return m_path->isMoving(); }

// The slots work with the character's own path finder, entity type and clock. releaseCombatSlot
// passes the same clock, so the times of claims and releases can be compared.
bool Character::claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) {
    return m_combatSlots.claim(*this, *m_path->getPathFinder(), m_path->getEntityType(), monster, range, now(),
                               position);
}

void Character::releaseCombatSlot(const eng::Handle<Monster>& monster) { m_combatSlots.release(monster, now()); }

std::string Character::getSgoId() const { return std::string(); }

bool Character::consumeTeleported() {
    // Both marks are read into locals before they are combined. Writing the base call and the
    // member directly into one || expression could skip the second and leave it set for the next
    // caller.
    const bool placed = Being::consumeTeleported();
    const bool teleporting = m_teleporting;
    m_teleporting = false;
    return placed || teleporting;
}

void Character::knockBack(const glm::vec3& target) {
    Being::knockBack(target);
    resetCombatSlots();
}

void Character::pullIn(const glm::vec3& target) {
    Being::pullIn(target);
    resetCombatSlots();
}

bool Character::teleport(const eng::Handle<Shape>& shape, float time, bool flag) {
    // Set before the base call, so whatever that call sets off already finds the character
    // teleporting.
    m_teleporting = true;
    return Being::teleport(shape, time, flag);
}

void Character::updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt) {
    Being::updateSpeed(batch, dt);
    // The ring is rebuilt around where the character stops.
    if (isMoving())
        resetCombatSlots();
}

void Character::publishMove() {
    // A move under way keeps the type its client gave it; a stop or a placement is a walk. Only
    // the client's own dash shows as a dash.
    const GameContract::MovementType type =
        isMoving() && m_movementType != GameContract::DASH ? m_movementType : GameContract::WALK;
    publishMoveState(type);
}

void Character::clipMove() {
    if (m_path->clipToObstructions())
        publishMove();
}

void Character::setOrientation(const glm::vec3& target, bool flag, bool publish) {
    // faceTowards stands first in the condition so that the path turns even when nothing is to be
    // published or there is no view yet. Moving it behind the other tests would lose those turns.
    if (m_path->faceTowards(target) && publish && m_characterView)
        m_characterView->setOrientation(publishedOrientation(), m_path->getPosition(), flag);
}

void Character::publishMoveState(GameContract::MovementType type) {
    if (m_characterView)
        m_characterView->moved(type);
}

void Character::joinLevel(LevelTopic& topic) {
    if (m_characterView)
        return;
    // The view is made before the script is activated, so script code that runs during activation
    // can already use calls that need a view, such as setStatus. The level must have been set by
    // then, since activation goes through it.
    m_characterView = topic.createCharacterView(this, describe());
    m_level->getScriptingManager()->activate(m_level, this);
    setView(m_characterView);
}

void Character::describeTo(SubscriberInitializer& snapshot) { snapshot.characters.push_back(describe()); }

GameContract::LevelPlayerInfo Character::describe() const {
    GameContract::LevelPlayerInfo info = GameContract::LevelPlayerInfo();
    info.playerId = m_playerRecord->getUserId();
    info.byteValue = m_playerIndex;
    info.characterId = getId();
    info.playerName = m_playerRecord->getUserName();

    GameContract::CharacterState& state = info.state;
    // A non-empty external id is the sign that another object is being shown, and it takes
    // precedence over both characters. The skin stays empty in that case. This is why
    // endSwapExternal only clears the id and can leave the old scale behind.
    if (!m_externalSwapSgoId.empty()) {
        state.sgoId = m_externalSwapSgoId;
        state.scale = m_externalSwapScale;
    } else if (m_mainActive) {
        state.sgoId = m_mainSgoId;
        state.scale = getScale();
        state.skin = m_mainSkin;
    } else {
        state.sgoId = m_alternateSgoId;
        state.scale = m_alternateScale;
        state.skin = m_alternateSkin;
    }
    // These numbers belong to whichever character is in play, because swap exchanges them with the
    // alternate's; no choice by m_mainActive is needed here.
    state.maxHealth = m_totalHealth;
    state.health = m_currentHealth;
    state.dead = m_dead;
    // The move state is fetched once, so position, heading, speed and ridden object all describe
    // the same moment of the move.
    const Path::MoveState move = m_path->getMoveState();
    state.position = GameContract::packPosition(move.position);
    state.heading = GameContract::packAngle(move.heading);
    state.speed = GameContract::packRate(move.speed);
    state.yaw = GameContract::packAngle(publishedOrientation());
    state.rideObjectId = move.label;
    state.abilities = m_abilities;
    state.speedBoost = m_speedBoost;

    info.intValue = m_alternateTotalHealth;
    info.flagA = m_alternateHealth == 0;
    info.flagB = m_resurrectable;
    info.text = m_status;
    info.names = m_relics;
    if (isPlatformKind1()) {
        const Database::TimeMap consumables = m_playerRecord->getConsumables();
        // Consumables run out by the wall clock, not by m_clock, which times movement. An entry
        // whose time equals the current time is still listed; only earlier ones are skipped.
        const IceUtil::Time today = m_levelServer->getWallClock()->now();
        for (Database::TimeMap::const_iterator it = consumables.begin(); it != consumables.end(); ++it) {
            if (it->second < today)
                continue;
            GameContract::TimedName entry;
            entry.name = it->first;
            entry.time = it->second.toMilliSeconds();
            info.timedNames.push_back(entry);
        }
    }
    return info;
}

// Turns a reported point into one the server accepts, leaving `accepted` untouched when it answers
// false. With speed 6, 0.5 seconds since the last report and a tolerance of 1, the reach is 6 x
// 0.5 + 1 = 4. If the server has the character at x 0, z 0 and the client claims x 6, z 8, the
// distance is 10, the factor 4 / 10 = 0.4, and the accepted point is x 2.4, z 3.2.
bool Character::authorise(const glm::vec3& reported, glm::vec3& accepted) {
    if (!isFinite(reported))
        return false;
    const glm::vec3 server = m_path->getPosition();
    const PathFinder& pathFinder = *m_path->getPathFinder();
    const IceUtil::Time t = now();
    // A clock reading earlier than the last report counts as no time passed, which leaves just the
    // tolerance as reach.
    const double elapsed = std::max(0.0, (t - m_lastReportTime).toSecondsDouble());
    // A move under way may be faster than the character's own speed, and the client must be able
    // to keep up with it. At rest the path's speed is left out.
    const float moveSpeed = m_path->isMoving() ? m_path->getSpeed() : 0.0f;
    const float speed = std::max(getSpeed(), moveSpeed);
    const float tolerance = m_levelServer ? m_levelServer->getMoveTolerance() : LSInstance::DEFAULT_MOVE_TOLERANCE;
    const double reach = std::max(0.0, static_cast<double>(speed) * elapsed) + std::max(0.0f, tolerance);

    glm::vec3 p = reported;
    // Only the horizontal distance counts; the reported height has no influence on whether the
    // point is within reach.
    const double dx = static_cast<double>(reported.x) - server.x;
    const double dz = static_cast<double>(reported.z) - server.z;
    const double distance = std::sqrt(dx * dx + dz * dz);
    // The reach is at least 0, so the distance is above 0 in this branch and the division below
    // has a non-zero divisor.
    if (distance > reach) {
        // Out of reach: the client is pulled back onto the line towards where it claims to be.
        const double f = reach / distance;
        p.x = static_cast<float>(server.x + dx * f);
        p.z = static_cast<float>(server.z + dz * f);
    }
    // Tested after the pull-in, so the cell examined is the one the character would really stand
    // on. The fallback is the server's position as it is, height included.
    if (pathFinder.isBlocked(p, PathFinder::CHARACTER)) {
        p = server;
    } else {
        // The ground decides the height, not the client.
        p.y = pathFinder.getHeightAtPosition(p);
    }
    accepted = p;
    // Only an accepted report moves the time on, and a pulled-in or blocked one counts as
    // accepted. A report that is not finite uses up none of the time the next one can draw on.
    m_lastReportTime = t;
    return true;
}

// Works in order: refuse bad numbers, settle the start point, clip the end, then restart the path
// from the start. For heading 0, speed 5 and distance 10, the velocity is (0, 0, 5) and the target
// lies 10 units along z from the start; an obstruction that ends the way after 4 units makes the
// move 4 long.
void Character::applyMove(const glm::vec3& position, float distance, GameContract::MovementType movementType,
                          const std::string& trainId, float heading, float speed) {
    if (m_movementLocked)
        return;
    // Checked before authorise, so a refused report changes neither the position nor the report
    // time. The comparisons further down would let a NaN through.
    if (!std::isfinite(distance) || distance < 0.0f || !std::isfinite(heading) || !std::isfinite(speed)) {
        ENG_LOG_DEBUG(characterLogger, "%s: move refused, distance %f heading %f speed %f", getId(),
                      static_cast<double>(distance), static_cast<double>(heading), static_cast<double>(speed));
        return;
    }
    glm::vec3 start;
    if (!authorise(position, start)) {
        ENG_LOG_DEBUG(characterLogger, "%s: move refused, position not finite", getId());
        return;
    }
    // A reported 45 becomes 30 and a reported -3 becomes 0.
    const float clientSpeed = std::min(std::max(speed, 0.0f), MAX_CLIENT_SPEED);

    Path& path = *m_path;
    // The label has to be in place before the move is published, because describe and the
    // published move take the ridden object from the path.
    path.setLabel(trainId);
    m_lastKnownPosition = start;
    m_movementType = movementType;

    // Heading 0 points along positive z and a quarter turn of pi/2 along positive x, hence the
    // sine for x and the cosine for z.
    const glm::vec3 velocity(std::sin(heading) * clientSpeed, 0.0f, std::cos(heading) * clientSpeed);
    const float length = glm::length(velocity);
    // At speed 0 there is no direction to normalise; the zero vector is kept, which makes the
    // target equal to the start.
    const glm::vec3 direction = length > 0.0f ? velocity / length : velocity;
    const glm::vec3 target = start + direction * distance;
    const glm::vec3 end = path.getPathFinder()->nearestObstruction(getId(), PathFinder::CHARACTER, start, target);

    // Puts the path at the accepted start first, so the move begins there and not at the point the
    // previous move had reached.
    path.retarget(start, start);
    if (path.moveInDirection(velocity, glm::length(end - start)))
        publishMoveState(movementType);
}

void Character::setPosition(const glm::vec3& position) {
    glm::vec3 accepted;
    if (!authorise(position, accepted))
        return;
    m_lastKnownPosition = accepted;
    m_path->retarget(accepted, accepted);
}

bool Character::placeAt(const glm::vec3& position) {
    glm::vec3 accepted;
    if (!authorise(position, accepted))
        return false;
    // Recorded even if jumpTo then finds the character already standing there; in that case the
    // claims are kept and nothing is sent.
    m_lastKnownPosition = accepted;
    if (!m_path->jumpTo(accepted))
        return false;
    resetCombatSlots();
    publishMove();
    return true;
}

void Character::perform(unsigned char abilityIndex, const std::string& variation,
                        const GameContract::HitInfoSeq& targets, const glm::vec3& position,
                        const std::vector<glm::vec3>& trail, bool keepPosition) {
    // A single bad trail point refuses the whole ability, before the character is placed or the
    // script has run.
    if (!isFinite(position) || std::find_if(trail.begin(), trail.end(), [](const glm::vec3& p) {
                                 return !isFinite(p);
                             }) != trail.end()) {
        ENG_LOG_DEBUG(characterLogger, "%s: ability %d refused, a position is not finite", getId(),
                      static_cast<int>(abilityIndex));
        return;
    }
    // setPosition passes through authorise and so restarts the report time. A move reported
    // immediately after an ability has little more than the tolerance as its reach.
    if (!keepPosition)
        setPosition(position);
    // Runs after the placement, so a script that asks for the character's position gets the new
    // one.
    m_scriptedObject->performAbility(abilityIndex, variation, targets, position, trail);
    // A shorter trail does not erase a stored one: a trail of 2 points after one of 5 leaves the 5
    // points waiting for takeLastTrail.
    if (trail.size() >= 3)
        m_lastTrail = trail;
}

// Takes the character apart in a fixed order, with the level let go last because the task queue is
// reached through it. Each part is tested first, so a second call finds nothing left to cancel,
// deactivate or detach.
void Character::removeFromLevel(bool publish, bool flag) {
    if (m_consumableTask) {
        // The member is emptied before the cancel, so anything the cancel sets off finds no task
        // pending.
        const eng::Handle<GameTask> task = m_consumableTask;
        m_consumableTask = nullptr;
        if (m_level && m_level->getTaskQueue())
            m_level->getTaskQueue()->cancel(task);
    }
    if (m_scriptedObject) {
        // The script is deactivated while the view is still attached, so what it does on the way
        // out can still be published.
        m_scriptedObject->deactivate();
        m_scriptedObject = nullptr;
    }
    if (m_characterView) {
        // The local handle keeps the view alive after both the member and the being have let go of
        // it. The two removal settings must be made before detach, which ends the view's part in
        // the topic.
        const eng::Handle<CharacterView> view = m_characterView;
        m_characterView = nullptr;
        setView(nullptr);
        view->setAnnounceOnRemoval(publish);
        view->setRemovalFlag(flag);
        view->detach();
    }
    // Claims hold the monsters that hold this character.
    m_combatSlots.reset();
    setLevel(nullptr);
}

void Character::emote(const std::string& name) {
    if (m_characterView)
        m_characterView->emote(name);
}

std::vector<glm::vec3> Character::takeLastTrail() {
    std::vector<glm::vec3> trail;
    // Swapping with an empty vector hands over the points without copying and leaves the member
    // empty, so each trail is delivered once.
    trail.swap(m_lastTrail);
    return trail;
}

// With 80 of 100 in play and 50 of 60 in reserve, swap(false, 60, speed) leaves 50 of 60 in play
// and 80 of 100 in reserve. The caller supplies the new total and which character is now active;
// neither is worked out here.
void Character::swap(bool mainActive, int32_t totalHealth, float speed) {
    if (!m_characterView)
        return;
    Database::Player& record = *m_playerRecord;
    // The record's ids change places together with the health, so its last character id keeps
    // naming the one in play. kill and resurrect rely on that to find the entry to mark.
    const std::string last = record.getLastCharacterId();
    record.setLastCharacterId(record.getLastAlternativeCharacterId());
    record.setLastAlternativeCharacterId(last);
    m_mainActive = mainActive;
    // The outgoing total has to be saved before the next line overwrites it.
    m_alternateTotalHealth = m_totalHealth;
    m_totalHealth = totalHealth;
    std::swap(m_currentHealth, m_alternateHealth);
    // Derived from the exchanged health: an alternate with 0 health comes into play dead, and
    // leaving a dead character for a living one clears the mark.
    m_dead = m_currentHealth == 0;
    m_path->setSpeed(speed);
    // Comes last, so the record sent already holds the new appearance, health and speed.
    m_characterView->swap(describe(), false);
}

void Character::beginSwapExternal(const std::string& sgoId, float scale) {
    if (!m_characterView)
        return;
    m_externalSwapSgoId = sgoId;
    m_externalSwapScale = scale;
    m_characterView->swap(describe(), true);
}

void Character::endSwapExternal() {
    if (!m_characterView)
        return;
    m_externalSwapSgoId.clear();
    m_characterView->swap(describe(), false);
}

void Character::restore(bool includeAlternate) {
    // On platform kind 1 a character that died stays dead until it is bought back.
    if (includeAlternate && !(isPlatformKind1() && m_alternateHealth == 0))
        m_alternateHealth = m_alternateTotalHealth;
    // The dead mark is not touched, so full health alone does not bring a character back to life.
    m_currentHealth = m_totalHealth;
}

// The position is used as given, without the reach test for client reports, since the call comes
// from the server's side. The character must have a view. The path is moved before the view
// announces the return, so both agree on the place.
void Character::resurrect(const glm::vec3& position, int32_t health, const GameContract::EntityEffectPtr& effect) {
    m_path->jumpTo(position);
    m_lastKnownPosition = position;
    m_wasResurrected = true;
    CharacterView& view = *m_characterView;
    view.resurrect(position, health, effect);
    m_level->cancelResurrectionsOf(this);
    if (isPlatformKind1()) {
        Database::Player& record = *m_playerRecord;
        // The entries are edited in a local vector and take effect through setCharacters. Every
        // entry with the matching id is changed, and none if the id is not found.
        std::vector<Database::PlayerCharacter> entries = record.getCharacters();
        const std::string last = record.getLastCharacterId();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].sgoId == last)
                entries[i].dead = false;
        }
        record.setCharacters(entries);
    }
}

// Marks the stored entry of the character in play as dead where the platform rule applies; the
// dead mark in the level is set in every case. The health number is left as it was.
void Character::kill() {
    if (isPlatformKind1() && m_playerRecord->isIos()) {
        Database::Player& record = *m_playerRecord;
        std::vector<Database::PlayerCharacter> entries = record.getCharacters();
        const std::string last = record.getLastCharacterId();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].sgoId == last)
                entries[i].dead = true;
        }
        record.setCharacters(entries);
    }
    // Set before the level is called, so the level already sees the character as dead while it
    // ends the resurrection.
    m_dead = true;
    m_level->abortResurrect(this);
}

void Character::setStatus(const std::string& status) {
    CharacterView& view = *m_characterView;
    view.setStatus(status);
    m_status = status;
    m_playerRecord->setStatus(status);
}

void Character::setResurrectable(bool resurrectable) {
    // Kept even without a view, so a value set before joining still reaches the players through
    // describe.
    m_resurrectable = resurrectable;
    if (m_characterView)
        m_characterView->setResurrectable(resurrectable);
}

std::string Character::getName() const { return m_playerRecord->getUserName(); }

std::string Character::getUserId() const { return m_playerRecord->getUserId(); }

} // namespace LevelServer
