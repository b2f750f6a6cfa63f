// A player's presence in a level: a being tied to one player.
//
// Besides its body the character carries the player's links: the client's LevelCallback proxy
// (direct notices to that player), the player's level facade (through which it reaches the
// session's callback bridge), the level-server instance (whose platform kind selects a few
// rules) and the player's stored record. A player brings two characters into a level, the main
// and the alternate one; one is in play at a time and swap exchanges them, so the character
// keeps the state of both. It publishes its appearance as a LevelPlayerInfo record, applies the
// moves that its client reports, hands out combat positions to the monsters that close in on it
// (level/CombatSlots.h), and offers the level scripts the Lua class "Character"
// (level/CharacterTraits.h). Progress and rewards (achievements, goals, unlocks, currency, lives
// and coins, statistics, client notices, consumables) are in CharacterProgress.cpp.
//
// Movement is authoritative. A position that the client reports (applyMove, perform, placeAt)
// is taken only within reach of the server's own path position: at most (speed x time since the
// client's last accepted report + the instance's move tolerance) away, the speed being the
// larger of the character's speed and that of the move under way; a position farther off is
// pulled in to that distance. A position on a cell blocked for characters is replaced by the
// server's position. Reports that carry a value that is not finite (or a negative distance)
// are refused whole, and the client's speed is capped at 30.
//
// The character publishes nothing before joinLevel gives it its view, and nothing after
// removeFromLevel. Calls to the client and the bridge are asynchronous, their results ignored;
// an empty proxy raises Ice's null-handle exception at the call.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_CHARACTER_H
#define LEVELSERVER_LEVEL_CHARACTER_H

#include "level/Being.h"
#include "level/CombatSlots.h"

#include <GameContract/Level.h>

#include <eng/Clock>

#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Database {
class Player;
}

namespace LevelServer {

class CharacterBuilder;
class CharacterFacade;
class CharacterScriptedObject;
class CharacterView;
class GameTask;
class LevelTopic;
class SubscriberInitializer;

class Character : public Being {
public:
    // The most a client's reported speed counts for, in units per second.
    static const float MAX_CLIENT_SPEED;

    // Builds the being part, then replaces its path with one of movement kind 0 standing exactly
    // at the builder's position (a character may start inside an obstruction). On platform kind
    // 1 the builder's speed boost counts. CharacterBuilder::build makes characters.
    explicit Character(const CharacterBuilder& builder);
    ~Character() override;

    // Scriptable.
    // The character script's "initialize" with the character.
    void initialize() override;
    ScriptedObject* getScriptedObject() override;

    // Entity and Being.
    // The path's position now; a character is never immobile.
    glm::vec3 getPosition() const override;
    // Where its player last reported it (applyMove, setPosition, placeAt, resurrect).
    glm::vec3 getLastKnownPosition() const override;
    // 0 while a move is under way, else the path's speed.
    float getCurrentSpeed() const override;
    // The path's current move has not reached its end time.
    bool isMoving() const override;
    bool isTargetable() const override { return isAlive(); }
    bool claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) override;
    void releaseCombatSlot(const eng::Handle<Monster>& monster) override;
    using Being::releaseCombatSlot;
    // An empty text: a character is known by its record's entries, not by one game object.
    std::string getSgoId() const override;
    bool isAlive() const override { return !m_dead; }
    // Reads and clears both the path's teleported flag and the character's teleporting mark;
    // true when either was set.
    bool consumeTeleported() override;
    // As a being's, then the combat slots are reset around the new position.
    void knockBack(const glm::vec3& target) override;
    void pullIn(const glm::vec3& target) override;
    // Marks the character as teleporting (until teleportCompleted), then as a being's.
    bool teleport(const eng::Handle<Shape>& shape, float time, bool flag) override;
    // As a being's; a moving character's combat slots are reset.
    void updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt) override;
    // SAMoved from the path's move state, to the other players.
    void publishMove() override;
    // Re-checks the move against obstructions; publishes a changed move.
    void clipMove() override;
    // Turns towards the target (at rest and unlocked only); when it turned and `publish` is set,
    // SASetOrientation with the new orientation, the position and the flag.
    void setOrientation(const glm::vec3& target, bool flag, bool publish) override;

    // Character's own.
    // Publishes the character (SAAddCharacter to the players already there), activates it in
    // the level's scripting manager and gives the being its view. Once only: a character that
    // has a view is left as it is.
    virtual void joinLevel(LevelTopic& topic);
    // Adds the character's record to a new subscriber's snapshot.
    virtual void describeTo(SubscriberInitializer& snapshot);
    virtual bool isDead() const { return m_dead; }
    virtual bool wasResurrected() const { return m_wasResurrected; }
    virtual bool isAlternateDead() const { return m_alternateHealth <= 0; }
    // SADashed for DASH, else SAMoved carrying the type, from the path's move state, to every
    // player but this one.
    virtual void publishMoveState(GameContract::MovementType type);
    // An ability the client performs: unless `keepPosition`, the character is first placed where
    // the client says it acts (within reach, as for moves; nothing published); then the script's
    // "performAbility" runs. A trail of three or more points (the points the ability passed
    // through) is kept for the character's scene node's line tests.
    virtual void perform(unsigned char abilityIndex, const std::string& variation,
                         const GameContract::HitInfoSeq& targets, const glm::vec3& position,
                         const std::vector<glm::vec3>& trail, bool keepPosition);
    // The client's "stop here": the character is placed at the position (within reach), which
    // replaces any move under way; when the place changed, the combat slots are reset and the
    // stop is published. Answers whether the place changed.
    virtual bool placeAt(const glm::vec3& position);

    // A move or dash that the client reports: from `position` (within reach), `distance` units
    // along `heading` (radians) at `speed` (capped at 30), clipped at obstructions. `movementType`
    // is the client's (DASH publishes SADashed), `trainId` the scene object the character rides
    // ("" for none), which becomes the path's label and travels as the ride object id. Nothing
    // happens while a camera pan locks movement.
    void applyMove(const glm::vec3& position, float distance, GameContract::MovementType movementType,
                   const std::string& trainId, float heading, float speed);
    // Notes where the client says the character is and starts a zero-length move there unless
    // the path already stands there. Publishes nothing.
    void setPosition(const glm::vec3& position);
    // Leaves the level: the script's "deactivate", then (with a view) SARemoveCharacter when
    // `publish` is set, carrying `flag`; the view leaves the topic. The level, script and
    // combat claims are let go.
    void removeFromLevel(bool publish, bool flag);
    // SAEmote with the emote's name.
    void emote(const std::string& name);
    // The client has shown the teleport: moves are taken again.
    void teleportCompleted() { m_teleporting = false; }
    bool isTeleporting() const { return m_teleporting; }
    // Set while a level camera pan runs: applyMove does nothing.
    void setMovementLocked(bool locked) { m_movementLocked = locked; }
    bool isMovementLocked() const { return m_movementLocked; }
    // The facade clears it when the client has shown a resurrection.
    void setWasResurrected(bool resurrected) { m_wasResurrected = resurrected; }
    void setDead(bool dead) { m_dead = dead; }

    // Hands over the points of the character's latest trail of three or more points and keeps
    // none; its scene node tests them against lines once per pass.
    std::vector<glm::vec3> takeLastTrail();

    // Swaps.
    // Exchanges the main and the alternate character (with a view only): the record's last
    // character ids, the health numbers (the alternate's become current), the path's speed;
    // publishes SASwapCharacter.
    void swap(bool mainActive, int32_t totalHealth, float speed);
    // Shows another game object in the character's place until endSwapExternal.
    void beginSwapExternal(const std::string& sgoId, float scale);
    void endSwapExternal();
    // Full health; with `includeAlternate` the alternate's too, except that on platform kind 1
    // a dead alternate stays dead. Publishes nothing.
    void restore(bool includeAlternate);
    // Placed at the position and shown coming back (SAResurrectCharacter); the level ends the
    // resurrection aimed at it. Health and the dead mark change when the client has shown it.
    void resurrect(const glm::vec3& position, int32_t health, const GameContract::EntityEffectPtr& effect);
    // Dead; the level ends the resurrection it was giving.
    void kill();
    // SAStatus, and the record's status (a missing view is the null-handle failure).
    void setStatus(const std::string& status);
    void setResurrectable(bool resurrectable);
    // Shown with the next character record.
    void setAbilities(const std::vector<std::string>& abilities) { m_abilities = abilities; }
    // The record's user name and user id.
    std::string getName() const;
    std::string getUserId() const;

    // Progress, rewards and client notices (CharacterProgress.cpp).
    void achievementCompleted(const std::string& name, int32_t a, int32_t b, bool record);
    void achievementFailed(const std::string& name);
    void achievementUpdated(const std::string& name, int32_t a, int32_t b);
    void clearAchievements();
    void recordGoals(const std::vector<std::string>& goals);
    void recordUnlocks(const std::vector<std::string>& unlocks);
    void recordLevel(const std::string& name);
    void recordPowerupTutorial(const std::string& name);
    void giveCurrency(int32_t amount, bool notify);
    void enableHardcore();
    void applyEnergyPowerup();
    void brainBoxMessage(const std::string& text);
    void givePowerup(const std::string& name);
    void updateModeAbilityState(unsigned char ability, bool on);
    void updateHealth(int32_t value, const std::string& text);
    void updateEnergy(int32_t value, const std::string& text);
    void updatePlayerStats(const std::map<std::string, int>& kills, const std::map<std::string, int>& logins,
                           const std::map<std::string, int>& used, const std::map<std::string, int>& levels,
                           int32_t chests);
    void publishGoalState(const GameContract::GoalInfoSeq& goals);
    void swapPending(const std::string& sgoId);
    void airlockPending(int32_t value);
    void airlockCanceled();
    void resetAbilityCooldown(unsigned char ability);
    // The session bridge adjusts the lives (any count is passed on), then, when `notify`, the
    // client is told.
    void addLives(int32_t count, bool notify);
    void addCoins(int32_t count, bool notify);
    // The script's "usePowerup", its answer sent to the client.
    void usePowerup();
    // Platform kind 1: drops the record's consumables whose time has passed (wall clock), tells
    // the script and the players of each, and schedules the next check on the level's queue for
    // when the next one runs out. The builder starts it once the character is built; a task
    // pending then holds the character until it runs or removeFromLevel cancels it.
    void expireConsumables();

    // State read by the level, the facade and the tests.
    const eng::Handle<Database::Player>& getPlayerRecord() const { return m_playerRecord; }
    const GameContract::LevelCallbackPrx& getLevelCallback() const { return m_levelCallback; }
    const eng::Handle<CharacterFacade>& getLevelFacade() const { return m_levelFacade; }
    uint8_t getPlayerIndex() const { return m_playerIndex; }
    const eng::Handle<CharacterView>& getCharacterView() const { return m_characterView; }
    const std::string& getStatus() const { return m_status; }
    bool isMainActive() const { return m_mainActive; }
    bool isResurrectable() const { return m_resurrectable; }
    const std::vector<std::string>& getRelics() const { return m_relics; }
    const std::vector<std::string>& getAbilities() const { return m_abilities; }
    int32_t getAlternateHealth() const { return m_alternateHealth; }
    int32_t getAlternateTotalHealth() const { return m_alternateTotalHealth; }
    float getSpeedBoost() const { return m_speedBoost; }
    const std::string& getMainSgoId() const { return m_mainSgoId; }
    const std::string& getAlternateSgoId() const { return m_alternateSgoId; }
    const CombatSlots& getCombatSlots() const { return m_combatSlots; }
    // The character's record as the players see it.
    GameContract::LevelPlayerInfo describe() const;
    // Whether the level server is of platform kind 1, whose rules differ (see the top of this file).
    bool isPlatformKind1() const;

    static LuaInvocation* luaMethods[];

protected:
    // The slots ask the character for directions (its facing where positions coincide).
    friend class CombatSlots;

    // A character without player links, script or builder numbers, for classes that answer
    // where they are themselves (test stand-ins).
    explicit Character(const EntityBuilder& builder);

    // Drops every combat claim, when any is outstanding.
    void resetCombatSlots() { m_combatSlots.reset(); }
    // The client's position taken within reach of the server's (see above); false when it is
    // not finite.
    bool authorise(const glm::vec3& reported, glm::vec3& accepted);
    void consumablesDue(bool cancelled);

    IceUtil::Time now() const { return m_clock->now(); }

    GameContract::LevelCallbackPrx m_levelCallback;
    eng::Handle<CharacterFacade> m_levelFacade;
    eng::Handle<LSInstance> m_levelServer;
    eng::Handle<Database::Player> m_playerRecord;
    uint8_t m_playerIndex;
    eng::Handle<CharacterScriptedObject> m_scriptedObject;
    std::string m_status;
    bool m_mainActive;
    bool m_dead;
    bool m_movementLocked;
    glm::vec3 m_lastKnownPosition;
    std::vector<std::string> m_relics;
    std::vector<std::string> m_abilities;
    std::string m_mainSkin;
    float m_alternateScale;
    std::string m_alternateSkin;
    int32_t m_alternateHealth;
    int32_t m_alternateTotalHealth;
    CombatSlots m_combatSlots;
    eng::Handle<CharacterView> m_characterView;
    std::string m_externalSwapSgoId;
    float m_externalSwapScale;
    // Set by teleport, cleared by teleportCompleted (and read and cleared by consumeTeleported).
    bool m_teleporting;
    std::string m_mainSgoId;
    std::string m_alternateSgoId;
    bool m_wasResurrected;
    eng::Handle<GameTask> m_consumableTask;
    bool m_resurrectable;
    float m_speedBoost;
    std::vector<glm::vec3> m_lastTrail;
    // The type of the client's last move, carried by the moves published while it runs.
    GameContract::MovementType m_movementType;
    // When the client's last report was accepted (server clock).
    IceUtil::Time m_lastReportTime;
    eng::Handle<eng::Clock> m_clock;
};

} // namespace LevelServer

#endif
