// A monster: a being that the level's scripts place, spawn and steer.
//
// Its script decides what it wants and switches steering behaviours on and off through the Lua
// class "Monster": wander, seek a point, pursue or flee an entity, keep apart from other
// monsters, go home, or make a direct move to a point. Once per update pass of the scene (about
// every 250 ms) the monster turns the steering force into a velocity, moves its path one
// straight step along it (at most 5 units, or the pursuit distance), picks the movement type the
// players are shown and publishes the move through its view:
//
//   - every steered move while a player's character stands within publishDistance (5 by
//     default) of the monster;
//   - otherwise only when a publication is pending: after a stop, at the first move, and on the
//     pass after each pass that found no player near, so a monster far from every player
//     publishes on every second pass.
//
// Life: built by MonsterBuilder with steering disabled and only separation on; initialize runs
// its script's "initialize"; spawn gives it a view (the players see it, the scene updates it);
// despawn announces the removal with an animation and destroys it; destroy (once) cancels its
// wander pause, gives back its victim's combat position, leaves the level topic and the scene
// and drops its script. The monster and its steering hold each other until destroy: a monster
// that is never destroyed is never freed.
//
// A wandering monster alternates wander periods with pauses drawn around pauseTime, re-aiming its
// wander every turn interval; a pause ends through a task on the level's task queue. Random draws
// come from sharedRandom().
//
// A pursuing monster whose standing target it cannot reach (its point is taken, its neighbours keep
// pushing it back) settles: once it has come no nearer its approach point for two seconds, it
// stops, publishes the stop once and steers no more until its target moves or its approach point
// changes. Without that, a crowd around a standing player jostles forever and
// every push is a published move.
//
// The monster logs nothing. Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_MONSTER_H
#define LEVELSERVER_LEVEL_MONSTER_H

#include "level/Being.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace LevelServer {

class GameTask;
class GameTaskQueue;
class LevelTopic;
class LuaInvocation;
class MonsterBuilder;
class MonsterScriptedObject;
class MonsterView;
class Shape;
class SteeringBehavior;
class SubscriberInitializer;

class Monster : public Being, public SteeringOwner {
public:
    explicit Monster(const MonsterBuilder& builder);
    ~Monster() override;

    // Scriptable: the script's "initialize" with the monster.
    void initialize() override;
    ScriptedObject* getScriptedObject() override;

    // Entity and being.
    // The length of the velocity (so isMoving answers whether it is not zero).
    float getCurrentSpeed() const override;
    glm::vec3 getVelocity() const override;
    // Whether it is vulnerable.
    bool isTargetable() const override;
    // Beside the monster on the asker's side: own position + the direction towards the asker
    // (the facing when both stand on one point) x (the asker's size + own size + range); true.
    bool claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) override;
    // Ends the path's move (publishing it with `notify` when one was under way), clears the
    // velocity and marks a publication pending.
    bool stop(bool notify) override;
    // The per-pass step (update).
    void updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt) override;
    // SAMonsterMoved with WALK, with a view.
    void publishMove() override;
    // Unless moving directly or immobile: when the grid clipped the move, publishMove.
    void clipMove() override;
    // With a view only: turns towards the point; SASetOrientation when it turned and `publish`.
    void setOrientation(const glm::vec3& point, bool flag, bool publish) override;

    // SteeringOwner.
    float getMaxSpeed() const override { return getSpeed(); }
    float getMaxAcceleration() const override { return m_maxAcceleration; }
    float getLastTickLength() const override { return m_lastDeltaTime; }
    float getElapsedTime() const override { return m_elapsedTime; }
    PathFinder::EntityType getEntityType() const override;
    eng::Handle<PathFinder> getPathfinder() const override;
    // The monsters of the scene the monster's view is in; none before spawn.
    eng::Handle<NeighbourQuery> getNeighbourQuery() const override;

    // One update pass, `dt` seconds after the previous one; the monster's scene node runs it
    // (through updateSpeed). Errors from the steering or the path end the pass and pass on.
    void update(const eng::Handle<LuaBatchRequest>& batch, float dt);

    // Builds the MonsterInfo and has the topic make the monster's view with it, the animation
    // and the time (SAAddMonster; the scene gets the monster's node). A view from an earlier
    // spawn leaves the level first, without a removal message.
    virtual void spawn(LevelTopic& topic, const std::string& animation, float time);
    // SARemoveMonster with the animation and time when spawned, then destroy(false).
    virtual void despawn(const std::string& animation, float time);
    // Once; a second call does nothing. With a view, `publishRemoval` decides whether the view
    // announces the removal (SARemoveMonster with no animation) as it leaves.
    virtual void destroy(bool publishRemoval);
    bool isDestroyed() const { return m_destroyed; }
    // Appends the monster's MonsterInfo to a new subscriber's snapshot.
    virtual void describeTo(SubscriberInitializer& initializer);
    // Whether the point's cell is blocked for the monster's movement kind.
    bool isPositionBlocked(const glm::vec3& point) const;
    void setAggroTarget(const std::string& targetId, bool flag);
    void showHealthBar(bool show);
    // No change when equal; SASetVulnerable when `publish` and spawned.
    void setVulnerable(bool vulnerable, bool publish);
    // No change when equal; SASetAlignment when spawned.
    void setAlignmentToEvil(bool evil);
    void clearVictim();
    void clearHome();
    // Switches steering off and stops, publishing the stop.
    void disableSteering();
    void enableSteering() { m_steeringEnabled = true; }
    bool isSteeringEnabled() const { return m_steeringEnabled; }
    // With a view: SASetOrientation as the monster stands, then SAEmote.
    void emote(const std::string& name);
    // Immobile: the stored position moves there (SATeleport when `publish`). Mobile: placed
    // there when its cell is free, else as far towards it as the grid lets it walk from
    // `fallback` (or from the nearest free cell around the fallback); nothing is published.
    void forcePosition(const glm::vec3& position, const glm::vec3& fallback, bool publish);
    const std::string& getParentBeing() const { return m_parentBeing; }
    float getLastDeltaTime() const { return m_lastDeltaTime; }
    void setHome(const eng::Handle<Shape>& home);
    // The locked heading takes the angle (the lock itself is untouched); an immobile spawned
    // monster shows it at once.
    void setStartOrientation(float angle);
    void setPathToHome(const std::vector<glm::vec3>& points);
    void setSearchNodes(const std::vector<glm::vec3>& points);
    // A straight move to the destination at `speed` (quantised as the players receive it), no
    // steering meanwhile; the script's "directMoveFinished" runs at the first pass after its end.
    void startDirectMove(const glm::vec3& destination, float speed, GameContract::MovementType type);
    void stopDirectMove();
    bool isDirectMoving() const { return m_directMoving; }
    // Sets the flee bit and makes the entity the steering's target.
    void startFlee(const eng::Handle<Entity>& entity);
    // Pursues the entity (the steering's victim).
    void startPursue(const eng::Handle<Entity>& entity);
    void startSeek(const glm::vec3& point);
    void startSeparation();
    // Starts wandering with the "wander" speed factor; see Monster.cpp for the timers.
    void startWander(float speedFactor, float turnInterval, float turnVariance, float wanderTime, float wanderVariance,
                     float pauseTime, float pauseVariance);
    void stopFlee();
    void stopPursue();
    void stopSeek();
    void stopSeparation();
    // Cancels a pause, removes the "wander" factor and stops wandering.
    void stopWander();
    // Ends a wander pause: run by the pause's task.
    void resumeWander(bool cancelled);
    void pulse() {}

    // The record that describes the monster to the players.
    GameContract::MonsterInfo makeInfo() const;

    const eng::Handle<SteeringBehavior>& getSteering() const { return m_steering; }
    const eng::Handle<MonsterView>& getMonsterView() const { return m_monsterView; }
    bool isVulnerable() const { return m_vulnerable; }
    bool isAlignmentEvil() const { return m_alignmentIsEvil; }
    float getPublishDistance() const { return m_publishDistance; }
    bool isPublishPending() const { return m_publishPending; }
    const std::string& getParentSpawn() const { return m_parentSpawn; }
    const std::string& getSpawnAnimation() const { return m_spawnAnimation; }
    float getSpawnDuration() const { return m_spawnDuration; }
    const eng::Handle<GameTask>& getResumeTask() const { return m_resumeTask; }

    static LuaInvocation* luaMethods[];

protected:
    // A monster without steering, task queue or script, for classes that answer where they are
    // themselves (test stand-ins).
    explicit Monster(const EntityBuilder& builder);

private:
    bool isPursuing() const;
    // Tracks the settle window of a pursuer; true when it is settled and this pass steers nothing.
    bool settle(float dt);
    // base x (1 + variance x (2r - 1)), r a fresh draw.
    static float variedTime(float base, float variance);
    void luaStartDirectMove(const glm::vec3& destination, float speed, const std::string& movement);

    bool m_destroyed;
    bool m_vulnerable;
    eng::Handle<GameTaskQueue> m_taskQueue;
    eng::Handle<SteeringBehavior> m_steering;
    bool m_steeringEnabled;
    bool m_directMoving;
    float m_elapsedTime;
    float m_maxAcceleration;
    bool m_publishPending;
    std::string m_parentSpawn;
    std::string m_parentBeing;
    std::string m_spawnAnimation;
    float m_spawnDuration;
    bool m_alignmentIsEvil;
    float m_publishDistance;
    eng::Handle<MonsterScriptedObject> m_scriptedObject;
    eng::Handle<MonsterView> m_monsterView;
    GameContract::MovementType m_directMoveType;
    float m_lastDeltaTime;
    float m_turnTimer;
    float m_turnVariance;
    float m_turnInterval;
    float m_turnDuration;
    float m_wanderTimer;
    float m_wanderTime;
    float m_wanderDuration;
    float m_wanderVariance;
    float m_pauseTime;
    float m_pauseVariance;
    eng::Handle<GameTask> m_resumeTask;
    glm::vec3 m_velocity;
    glm::vec3 m_lastOwnPosition;
    glm::vec3 m_lastVictimPosition;
    // How far this pass's move may go while pursuing: to the pursuit point, or to the victim.
    float m_pursuitDistance;
    // Settling of a crowded pursuer: the victim position and approach point of its current
    // window, how long the window has lasted and the nearest it came to the point in it.
    bool m_settled;
    float m_settleTimer;
    float m_settleBest;
    glm::vec3 m_settledVictim;
    glm::vec3 m_settledApproach;
};

} // namespace LevelServer

#endif
