/*
 * Moves, places and publishes the monsters of a level and exposes them to Lua. Each update asks
 * the steering for a pursuit point, then either leaves early (direct move, steering off, arrival,
 * settled, no speed) or turns the steering's force into a velocity, which the path walks and the
 * view announces. Scripts mostly flip switches in the steering or store timings that a later
 * update reads. Path, steering and view are separate parts, so a change of position usually needs
 * two steps: alter the path, then publish. After destroy the steering and the views are gone, so
 * methods that use the steering need a live monster.
 */
#include "level/Monster.h"

#include "level/BeingTraits.h"
#include "level/MonsterBuilder.h"
#include "level/Path.h"
#include "level/SteeringBehavior.h"
#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <GameContract/Packing.h>

#include <eng/GraphicsTypes>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace LevelServer {

namespace {

// Far below the spacing of floats at ordinary coordinates (about 1.2e-7 near 1.0), so a comparison
// against it amounts to a test for equality.
const float COINCIDENCE = 2.220446049250313e-16f; // 2^-52
// How far one steered move reaches when the monster pursues nothing.
const float STEP_DISTANCE = 5.0f;
// How far around a blocked fallback point a forced placement looks for a free cell.
const int FREE_CELL_RINGS = 4;
// The longest wander pause that can be scheduled; a script's absurd numbers stop here.
const double LONGEST_PAUSE_SECONDS = 1e9;
// A pursuer of a standing target that has come no nearer its approach point by this distance (or
// a quarter of what it could walk meanwhile, when that is less) for this long is only being
// jostled by its neighbours: it settles.
const float SETTLE_PROGRESS = 0.25f;
const float SETTLE_SECONDS = 1.0f;

// Adds the monster's own Lua methods after those of its base, so a script can call both on a
// monster.
class MonsterTraits : public BeingTraits {
public:
    typedef Monster Class;
    const char* className() const override { return "Monster"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        BeingTraits::getMethods(arrays);
        arrays.push_back(Monster::luaMethods);
    }
};

// Same arrangement for the builder: the base builder's methods first, then the monster builder's.
class MonsterBuilderTraits : public BeingBuilderTraits {
public:
    typedef MonsterBuilder Class;
    const char* className() const override { return "MonsterBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        BeingBuilderTraits::getMethods(arrays);
        arrays.push_back(MonsterBuilder::luaMethods);
    }
};

// Monsters are made by the level's spawns and the level description only.
LuaAdapter<MonsterTraits> monsterAdapter;
LuaAdapter<MonsterBuilderTraits> monsterBuilderAdapter;

// A Monster method that takes a list of points: a Lua table whose entries 1 to its length are
// read as points (three array entries, or the fields "x", "y" and "z").
class PointListInvocation : public LuaInvocation {
public:
    // The home path and the search nodes are both set through this signature, so one class serves
    // both Lua names.
    typedef void (Monster::*Method)(const std::vector<glm::vec3>&);

    PointListInvocation(const char* name, Method method) : m_name(name), m_method(method) {}

    const char* name() const override { return m_name; }

    // Reads the table from argument 1 and hands the points to the bound method; the returned 0
    // means that the script gets no results.
    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        Monster* monster = self<Monster>(ref);
        std::vector<glm::vec3> points;
        state.get(1, points);
        (monster->*m_method)(points);
        return 0;
    }

private:
    const char* m_name;
    Method m_method;
};

// The scene's monsters as the steering's neighbours (separation): the targetable monsters other
// than the asker whose node lies within reach of the point, nearest first.
class SceneMonsters : public NeighbourQuery {
public:
    explicit SceneMonsters(const eng::Handle<Scene>& scene) : m_scene(scene) {}

    void findNeighbours(const SteeringEntity& asker, const glm::vec3& position, float range,
                        std::vector<eng::Handle<SteeringEntity> >& out) override {
        // Emptied before the checks, so that without a scene, or for an asker that is no entity,
        // the caller gets an empty list and not the one from its last query.
        out.clear();
        const Entity* entity = dynamic_cast<const Entity*>(&asker);
        if (!m_scene || !entity)
            return;
        // The scene takes a handle to a mutable entity while the steering passes a const one,
        // hence the cast.
        for (Monster* monster : m_scene->nearbyMonsters(eng::Handle<Entity>(const_cast<Entity*>(entity)), position, range))
            out.push_back(eng::Handle<SteeringEntity>(monster));
    }

private:
    eng::Handle<Scene> m_scene;
};

// An entity that is no being (a prop, a scene object) as a steering target: it stands where it
// is, hands out the combat position it answers, and its obstruction is lifted while the
// pursuer's feelers probe towards it.
class EntitySteeringTarget : public SteeringEntity {
public:
    explicit EntitySteeringTarget(const eng::Handle<Entity>& entity) : m_entity(entity) {}

    glm::vec3 getPosition() const override { return m_entity->getPosition(); }
    glm::vec3 getHeading() const override { return m_entity->getHeading(); }
    glm::vec3 getVelocity() const override { return m_entity->getVelocity(); }
    float getCurrentSpeed() const override { return m_entity->getCurrentSpeed(); }
    bool isMoving() const override { return m_entity->isMoving(); }
    float getRadius() const override { return m_entity->getSize(); }
    const std::string& getEntityId() const override { return m_entity->getId(); }
    bool isObstructionEntity() const override { return true; }
    // Entities hand their combat positions to monsters, so the steering's owner is cast back to
    // one; the entity's answer and the point in `out` are passed on unchanged.
    bool getApproachPosition(const eng::Handle<SteeringOwner>& approacher, float range, glm::vec3& out) override {
        return m_entity->claimCombatSlot(eng::Handle<Monster>(dynamic_cast<Monster*>(approacher.get())), range, out);
    }
    void releaseCombatSlot(const eng::Handle<SteeringOwner>& being) override {
        m_entity->releaseCombatSlot(eng::Handle<Monster>(dynamic_cast<Monster*>(being.get())));
    }

    const eng::Handle<Entity>& getEntity() const { return m_entity; }

private:
    eng::Handle<Entity> m_entity;
};

// The steering's view of an entity: beings are steering entities themselves; other entities get
// a target of their own, the same one again while the steering already follows that entity (so
// that pursuing the same entity again keeps its arrival).
eng::Handle<SteeringEntity> steeringTargetFor(const eng::Handle<Entity>& entity,
                                              const eng::Handle<SteeringEntity>& current) {
    // No entity gives a null target, which the callers pass to the steering as it is.
    if (!entity)
        return eng::Handle<SteeringEntity>();
    if (SteeringEntity* steered = dynamic_cast<SteeringEntity*>(entity.get()))
        return eng::Handle<SteeringEntity>(steered);
    // The cast gives null both when there is no current target and when that target is a being; in
    // either case a new wrapper is made below.
    const EntitySteeringTarget* wrapped = dynamic_cast<const EntitySteeringTarget*>(current.get());
    if (wrapped && wrapped->getEntity() == entity)
        return current;
    return eng::Handle<SteeringEntity>(new EntitySteeringTarget(entity));
}

// Distance on the ground plane; height is ignored. Between (0, 5, 0) and (3, 0, 4) it is 5.
float horizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Compares all three axes, height included, unlike horizontalDistance; it serves to tell whether
// something has moved since it was last looked at.
bool samePoint(const glm::vec3& a, const glm::vec3& b) {
    return std::fabs(a.x - b.x) < COINCIDENCE && std::fabs(a.y - b.y) < COINCIDENCE &&
           std::fabs(a.z - b.z) < COINCIDENCE;
}

} // namespace

// The strings are the names scripts call, so changing one breaks the scripts that use it. New
// entries go before the closing nullptr. startDirectMove is bound to a variant of its own because
// a script names the movement type with a word.
LuaInvocation* Monster::luaMethods[] = {
    luaMethod("disableSteering", &Monster::disableSteering),
    luaMethod("emote", &Monster::emote),
    luaMethod("enableSteering", &Monster::enableSteering),
    luaMethod("isSteeringEnabled", &Monster::isSteeringEnabled),
    luaMethod("forcePosition", &Monster::forcePosition),
    luaMethod("setHome", &Monster::setHome),
    luaMethod("startWander", &Monster::startWander),
    luaMethod("stopWander", &Monster::stopWander),
    luaMethod("startPursue", &Monster::startPursue),
    luaMethod("stopPursue", &Monster::stopPursue),
    luaMethod("clearHome", &Monster::clearHome),
    luaMethod("clearVictim", &Monster::clearVictim),
    luaMethod("startSeek", &Monster::startSeek),
    luaMethod("startSeparation", &Monster::startSeparation),
    luaMethod("stopSeparation", &Monster::stopSeparation),
    new PointListInvocation("setPathToHome", &Monster::setPathToHome),
    new PointListInvocation("setSearchNodes", &Monster::setSearchNodes),
    luaMethod("stopSeek", &Monster::stopSeek),
    luaMethod("startDirectMove", &Monster::luaStartDirectMove),
    luaMethod("stopDirectMove", &Monster::stopDirectMove),
    luaMethod("setStartOrientation", &Monster::setStartOrientation),
    luaMethod("setVulnerable", &Monster::setVulnerable),
    luaMethod("setAlignmentToEvil", &Monster::setAlignmentToEvil),
    luaMethod("setAggroTarget", &Monster::setAggroTarget),
    luaMethod("pulse", &Monster::pulse),
    luaMethod("showHealthBar", &Monster::showHealthBar),
    nullptr};

// Steering starts disabled, so update moves nothing by steering until enableSteering is called.
// m_publishPending starts true so that the first move is published wherever the players are.
Monster::Monster(const MonsterBuilder& builder)
    : Being(builder), m_destroyed(false), m_vulnerable(builder.isVulnerable()), m_taskQueue(builder.getTaskQueue()),
      m_steeringEnabled(false), m_directMoving(false), m_elapsedTime(0.0f),
      m_maxAcceleration(builder.getMaxAcceleration()), m_publishPending(true),
      m_parentSpawn(builder.getParentSpawn()), m_parentBeing(builder.getParentBeing()),
      m_spawnAnimation(builder.getSpawnAnimation()), m_spawnDuration(builder.getSpawnDuration()),
      m_alignmentIsEvil(builder.isAlignmentEvil()), m_publishDistance(builder.getPublishDistance()),
      m_scriptedObject(builder.getScriptedObject()), m_directMoveType(GameContract::WALK), m_lastDeltaTime(0.0f),
      m_turnTimer(0.0f), m_turnVariance(0.0f), m_turnInterval(0.0f), m_turnDuration(0.0f), m_wanderTimer(0.0f),
      m_wanderTime(0.0f), m_wanderDuration(0.0f), m_wanderVariance(0.0f), m_pauseTime(0.0f), m_pauseVariance(0.0f),
      m_velocity(0.0f), m_lastOwnPosition(0.0f), m_lastVictimPosition(0.0f), m_pursuitDistance(0.0f),
      m_settled(false), m_settleTimer(0.0f), m_settleBest(0.0f), m_settledVictim(0.0f), m_settledApproach(0.0f) {
    // The steering and the monster hold each other until destroy.
    m_steering = new SteeringBehavior(eng::Handle<SteeringOwner>(this), builder.getClock());
    m_steering->setPursuitRanges(builder.getMinPursuitRange(), builder.getMaxPursuitRange());
    m_steering->setDodge(builder.getDodgeAmplitude(), builder.getDodgeFrequency());
    m_steering->setWeights(builder.getWeightSeparation(), builder.getWeightWander(), builder.getWeightSeek(),
                           builder.getWeightArrive(), builder.getWeightPursuit(), builder.getWeightFlee());
}

// Leaves the steering, the scripted object and the task queue null. Methods that use them without
// a check, such as update and initialize, are not for a monster made this way; destroy tests the
// steering and the resume task first and copes.
Monster::Monster(const EntityBuilder& builder)
    : Being(builder), m_destroyed(false), m_vulnerable(false), m_steeringEnabled(false), m_directMoving(false),
      m_elapsedTime(0.0f), m_maxAcceleration(0.0f), m_publishPending(true), m_spawnDuration(0.0f),
      m_alignmentIsEvil(true), m_publishDistance(5.0f), m_directMoveType(GameContract::WALK), m_lastDeltaTime(0.0f),
      m_turnTimer(0.0f), m_turnVariance(0.0f), m_turnInterval(0.0f), m_turnDuration(0.0f), m_wanderTimer(0.0f),
      m_wanderTime(0.0f), m_wanderDuration(0.0f), m_wanderVariance(0.0f), m_pauseTime(0.0f), m_pauseVariance(0.0f),
      m_velocity(0.0f), m_lastOwnPosition(0.0f), m_lastVictimPosition(0.0f), m_pursuitDistance(0.0f),
      m_settled(false), m_settleTimer(0.0f), m_settleBest(0.0f), m_settledVictim(0.0f), m_settledApproach(0.0f) {}

Monster::~Monster() {}

// Needs the scripted object, so it has to run before destroy, which lets go of it.
void Monster::initialize() { m_scriptedObject->initialize(eng::Handle<Scriptable>(this)); }

ScriptedObject* Monster::getScriptedObject() { return m_scriptedObject.get(); }

// The speed of the steered velocity. A direct move drives the path and leaves m_velocity alone, so
// its speed does not show here.
float Monster::getCurrentSpeed() const { return glm::length(m_velocity); }

glm::vec3 Monster::getVelocity() const { return m_velocity; }

bool Monster::isTargetable() const { return m_vulnerable; }

// Places the asker on the line from this monster towards it, so that `range` remains between the
// two bodies. With this monster at the origin, size 1, and an asker at (10, 0, 0), size 0.5, a
// range of 2 gives 0.5 + 1 + 2 = 3.5, the point (3.5, 0, 0). Nothing is recorded here, and the
// claim is granted to every asker.
bool Monster::claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) {
    const Monster& asker = *monster;
    const glm::vec3 own = getPosition();
    position = own + directionOrFacing(asker.getPosition() - own) * (asker.getSize() + getSize() + range);
    return true;
}

// A plain cast: the numbers of the movement kinds have to stay in step with
// PathFinder::EntityType.
PathFinder::EntityType Monster::getEntityType() const { return static_cast<PathFinder::EntityType>(m_movementKind); }

eng::Handle<PathFinder> Monster::getPathfinder() const { return Being::getPathfinder(); }

// Makes a new query on each call, with the scene the monster's view has at that moment. Before
// spawn and after destroy there is no view, and the query finds nobody.
eng::Handle<NeighbourQuery> Monster::getNeighbourQuery() const {
    return eng::Handle<NeighbourQuery>(new SceneMonsters(m_monsterView ? m_monsterView->getScene() : eng::Handle<Scene>()));
}

// Both parts are needed: clearVictim takes the target away without switching the behaviour off
// here, and update and settle dereference the target once this is true.
bool Monster::isPursuing() const { return m_steering->isOn(SteeringBehavior::PURSUIT) && m_steering->getTarget(); }

// Spreads a time evenly around its base by the given fraction: base 4 and variance 0.25 give 3 to
// 5, with 4 at r = 0.5. A variance above 1 can give a negative time; update treats a turn or
// wander time of 0 or less as switched off and cuts a pause to 0.
float Monster::variedTime(float base, float variance) {
    const float r = eng::randomUnitFloat(sharedRandom());
    return variance * (2.0f * r - 1.0f) * base + base;
}

// Publishes only if the path was moving, so stopping a standing monster again sends nothing.
// Callers pass false when they publish an orientation themselves or have nothing to tell. The flag
// set here makes the next move after a stop go out at once. Returns whether the path was moving.
bool Monster::stop(bool notify) {
    const bool moving = m_path->stop();
    if (moving && notify)
        publishMove();
    m_velocity = glm::vec3(0.0f);
    m_publishPending = true;
    return moving;
}

// Routes the base class's speed hook into the whole movement update. For that reason update has to
// call Being::updateSpeed by its qualified name; an unqualified call would come back here without
// end.
void Monster::updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt) { update(batch, dt); }

// The order of the exits is the order of precedence: direct move, disabled or immobile, arrival,
// settling, no speed, and only then steering.
void Monster::update(const eng::Handle<LuaBatchRequest>& batch, float dt) {
    m_lastDeltaTime = dt;
    m_elapsedTime += dt;

    SteeringBehavior& steering = *m_steering;
    glm::vec3 pursuitPoint(0.0f);
    // Asked before any of the exits, so the pursuit state and m_pursuitDistance stay current
    // during a direct move or while steering is off.
    const bool arrived = steering.updatePursuit(pursuitPoint);
    const bool pursuing = isPursuing();
    if (pursuing) {
        const glm::vec3 own = getPosition();
        // Measured to the approach point when there is one, since that is where the monster is to
        // stand; it later limits how far one steered move reaches.
        m_pursuitDistance = steering.hasApproachPoint() ? horizontalDistance(steering.getApproachPoint(), own)
                                                        : horizontalDistance(steering.getTarget()->getPosition(), own);
    }

    if (m_directMoving) {
        if (!m_path->isMoving()) {
            // Cleared before the script is told, so that directMoveFinished may start the next
            // direct move; cleared afterwards, it would wipe out the new move's flag.
            m_directMoving = false;
            if (m_scriptedObject)
                m_scriptedObject->directMoveFinished();
        }
        return;
    }

    // A monster without a level is not held back by the level's movement switch.
    if (!m_steeringEnabled || m_immobile || (m_level && !m_level->isMonsterMovementEnabled()))
        return;

    if (arrived) {
        if (pursuing) {
            stop(false);
            // Both ends are the same point, so the path has no way left to walk. The stop before
            // it was silent because the orientation below is what the players are told.
            m_path->retarget(pursuitPoint, pursuitPoint);
            const glm::vec3 own = getPosition();
            const glm::vec3 victimAt = steering.getTarget()->getPosition();
            // With the victim nearer than the monster's own size the facing is left as it is.
            if (horizontalDistance(own, victimAt) > getSize()) {
                // Turning is only news for the players when either of them moved since.
                const bool changed = !(samePoint(own, m_lastOwnPosition) && samePoint(victimAt, m_lastVictimPosition));
                setOrientation(victimAt, true, changed);
            }
            // Remembered even when the monster did not turn, so that the next update on arrival
            // compares with this one.
            m_lastOwnPosition = own;
            m_lastVictimPosition = victimAt;
        } else {
            // The path is set to its end point before stop, so that a publish from stop already
            // finds the monster at its destination.
            m_path->retarget(pursuitPoint, pursuitPoint);
            stop(true);
        }
        return;
    }

    // Only a pursuer can be settled: for any other monster the comma expression clears the flag
    // and yields false, and the update goes on.
    if (pursuing ? settle(dt) : (m_settled = false, false))
        return;

    Being::updateSpeed(batch, dt);
    float speedNow = glm::length(m_velocity);
    const float maxSpeed = getSpeed();
    if (maxSpeed == 0.0f) {
        // stop zeroes the velocity, so a monster held at speed 0 goes through this once and then
        // just returns.
        if (speedNow > 0.0f)
            stop(true);
        return;
    }

    if (steering.isOn(SteeringBehavior::WANDER)) {
        m_turnTimer += dt;
        // A duration of 0 or less means the wander direction is not changed by time; the wander
        // time below follows the same rule.
        if (m_turnDuration > 0.0f && m_turnTimer >= m_turnDuration) {
            steering.randomizeWanderAngle();
            m_turnTimer = 0.0f;
            m_turnDuration = variedTime(m_turnInterval, m_turnVariance);
        }
        m_wanderTimer += dt;
        // The timer runs on while the monster returns home, but the pause waits: it begins with
        // the first update after the return is over.
        if (m_wanderDuration > 0.0f && m_wanderTimer >= m_wanderDuration && !steering.isReturningHome()) {
            // Switches off the behaviour alone, not through stopWander: the "wander" speed
            // modifier and the timings must survive the pause for resumeWander.
            steering.wanderOff();
            double pause = variedTime(m_pauseTime, m_pauseVariance);
            // Written as a negation so that NaN is caught as well as a negative pause; a plain
            // `pause <= 0` would let NaN through to the scheduler.
            if (!(pause > 0.0))
                pause = 0.0;
            pause = std::min(pause, LONGEST_PAUSE_SECONDS);
            // A pause still scheduled from an earlier wander would end this one early.
            if (m_resumeTask)
                m_taskQueue->cancel(m_resumeTask);
            m_resumeTask = makeGameTask(this, &Monster::resumeWander);
            m_taskQueue->schedule(m_resumeTask, IceUtil::Time::secondsDouble(pause));
        }
    }

    // Damping, then the force. At dt = 0.1 the velocity keeps 0.8 of itself, and a constant force
    // of 6 levels off at speed 3, where loss and gain are equal. The lower bound matters from dt =
    // 0.5 on: without it a long frame would reverse the velocity.
    const float k = std::max(0.0f, 1.0f - 2.0f * dt);
    m_velocity *= k;
    m_velocity += steering.calculate() * dt;
    speedNow = glm::length(m_velocity);

    // Below 5% of the top speed the monster stands. As stop zeroes the velocity, a standing
    // monster starts only when a single step reaches that limit: with top speed 4 and dt = 0.1 the
    // force must be at least 2 to give 0.2.
    if (static_cast<double>(maxSpeed) * 0.05 > static_cast<double>(speedNow)) {
        if (pursuing) {
            // Stops silently and publishes the turn towards the target instead.
            stop(false);
            setOrientation(steering.getTarget()->getPosition(), true, true);
        } else {
            stop(true);
        }
        return;
    }
    if (speedNow > maxSpeed) {
        // Scales the vector, so the direction is kept, and corrects speedNow with it because the
        // choice of walking or running below uses it.
        m_velocity = m_velocity / speedNow * maxSpeed;
        speedNow = maxSpeed;
    }
    if (!m_view)
        return;

    // A pursuer's move is no longer than the way to its goal, so it does not aim past it.
    const float distance = pursuing ? m_pursuitDistance : STEP_DISTANCE;
    if (!m_path->moveInDirection(m_velocity, distance))
        return;

    // Measured against the base speed, not the current top speed: with base 4 a monster runs from
    // 2 up, so one slowed to a top speed of 1.6 walks. Backing off takes precedence over both.
    GameContract::MovementType movement = GameContract::WALK;
    if (steering.isBackingOff())
        movement = GameContract::BACKUP;
    else if (static_cast<double>(m_baseSpeed) * 0.5 <= static_cast<double>(speedNow))
        movement = GameContract::RUN;

    // The path has already moved at this point; only the message is saved. With nobody near, a
    // published move clears the flag, the next one sets it and returns, and the one after is
    // published again. A monster without a level counts as having nobody near.
    if (!m_publishPending && !(m_level && m_level->isAnyPlayerWithin(m_publishDistance, getPosition()))) {
        // Nobody near sees it: publish every second move only.
        m_publishPending = true;
        return;
    }
    m_view->moved(movement);
    m_publishPending = false;
}

// Call only while pursuing, since the target is dereferenced. True means that the monster stands
// and update must end. It stays settled until the target moves or the approach point changes.
bool Monster::settle(float dt) {
    const SteeringBehavior& steering = *m_steering;
    const eng::Handle<SteeringEntity>& target = steering.getTarget();
    const glm::vec3 victimAt = target->getPosition();
    const glm::vec3 approach = steering.hasApproachPoint() ? steering.getApproachPoint() : victimAt;
    // A moving target makes this false whatever the points say, so a monster does not settle while
    // its target walks.
    const bool sameGoal = !target->isMoving() && samePoint(victimAt, m_settledVictim) &&
                          samePoint(approach, m_settledApproach);
    if (m_settled) {
        if (sameGoal)
            return true;
        // Only a changed goal leads here, so the test below starts a new window in the same call.
        m_settled = false;
    }
    // Distance still to go. With the step below, speed 0.4 asks for 0.1 of progress, and from
    // speed 1 up the full 0.25 applies.
    const float distance = horizontalDistance(getPosition(), approach);
    // A slow monster needs a smaller step to count as getting nearer.
    const float progress = std::min(SETTLE_PROGRESS, 0.25f * getSpeed() * SETTLE_SECONDS);
    if (!sameGoal || distance < m_settleBest - progress) {
        // A new goal, or progress towards it: a new window.
        m_settledVictim = victimAt;
        m_settledApproach = approach;
        // Replaced only when a window begins, so slow creeping adds up: with a best of 10 and a
        // step of 0.25, 9.8 lets the timer run on and 9.7 starts anew.
        m_settleBest = distance;
        m_settleTimer = 0.0f;
        return false;
    }
    m_settleTimer += dt;
    if (m_settleTimer < SETTLE_SECONDS)
        return false;
    // From the next update on the flag answers at once while the goal stays the same, so the stop
    // and the turn below are published once.
    m_settled = true;
    stop(true);
    setOrientation(victimAt, true, true);
    return true;
}

// Sent for stops and clipped moves, hence WALK whatever the pace was.
void Monster::publishMove() {
    if (m_view)
        m_view->moved(GameContract::WALK);
}

// Direct moves are left unclipped, as are immobile monsters; otherwise the players hear of it only
// when the path reports a change.
void Monster::clipMove() {
    if (m_directMoving || m_immobile)
        return;
    if (m_path->clipToObstructions())
        publishMove();
}

// Turns the path even when publish is false; the view is told only if faceTowards also returns
// true. Without a view the monster does not turn at all.
void Monster::setOrientation(const glm::vec3& point, bool flag, bool publish) {
    if (!m_view)
        return;
    if (m_path->faceTowards(point) && publish)
        m_view->setOrientation(publishedOrientation(), m_path->getPosition(), flag);
}

void Monster::spawn(LevelTopic& topic, const std::string& animation, float time) {
    if (m_monsterView) {
        // Spawned twice: the earlier view goes quietly, so that the monster is listed once.
        const eng::Handle<MonsterView> earlier = m_monsterView;
        earlier->setAnnounceOnRemoval(false);
        earlier->detach();
    }
    // One view held under two handles: m_monsterView for the messages only monsters have, m_view
    // for those of any being. destroy clears both.
    m_monsterView = topic.createMonsterView(eng::Handle<Monster>(this), makeInfo(), animation, time);
    setView(m_monsterView);
}

// The view's despawn is the farewell the players get, so destroy is told not to announce the
// removal as well.
void Monster::despawn(const std::string& animation, float time) {
    if (m_monsterView)
        m_monsterView->despawn(animation, time);
    destroy(false);
}

// May be called more than once; later calls return at the guard. publishRemoval decides whether
// detaching the view announces the removal.
void Monster::destroy(bool publishRemoval) {
    if (m_destroyed)
        return;
    // Letting go of the steering, the view and the node may release the last other holder.
    const eng::Handle<Monster> self(this);
    // Set before anything is let go, so that a call coming back in while the parts are torn down
    // ends at the guard.
    m_destroyed = true;
    if (m_resumeTask) {
        // A resume left pending would reach for the steering, which is about to go.
        m_taskQueue->cancel(m_resumeTask);
        m_resumeTask = nullptr;
    }
    if (m_steering) {
        // Breaks the ring in which steering and monster hold each other; dropping the monster's
        // handle alone would leave the steering's hold in place.
        m_steering->dispose();
        m_steering = nullptr;
    }
    if (m_view) {
        // A handle of its own keeps the view alive through detach and setView. The announcement
        // has to be chosen before detach.
        const eng::Handle<BeingView> view = m_view;
        view->setAnnounceOnRemoval(publishRemoval);
        view->detach();
        setView(eng::Handle<BeingView>());
    }
    m_monsterView = nullptr;
    m_scriptedObject = nullptr;
    setLevel(eng::Handle<LevelI>());
}

void Monster::describeTo(SubscriberInitializer& initializer) { initializer.monsters.push_back(makeInfo()); }

// Asks for the monster's own entity type, so the same cell may be blocked for one kind of monster
// and free for another.
bool Monster::isPositionBlocked(const glm::vec3& point) const {
    const PathFinder& pathFinder = *m_path->getPathFinder();
    return pathFinder.isCellBlocked(pathFinder.cellOf(point), m_path->getEntityType());
}

// Goes to the view alone, as does showHealthBar: the monster stores nothing, so a call before
// spawn has no effect.
void Monster::setAggroTarget(const std::string& targetId, bool flag) {
    if (m_monsterView)
        m_monsterView->setAggroTarget(targetId, flag);
}

void Monster::showHealthBar(bool show) {
    if (m_monsterView)
        m_monsterView->showHealthBar(show);
}

// The new value is stored even when it is not published; makeInfo then carries it to whoever is
// sent the monster later.
void Monster::setVulnerable(bool vulnerable, bool publish) {
    if (vulnerable == m_vulnerable)
        return;
    m_vulnerable = vulnerable;
    if (publish && m_monsterView)
        m_monsterView->setVulnerable(vulnerable);
}

// An unchanged value returns early, so the players hear only of real changes.
void Monster::setAlignmentToEvil(bool evil) {
    if (evil == m_alignmentIsEvil)
        return;
    m_alignmentIsEvil = evil;
    if (m_monsterView)
        m_monsterView->setAlignment(evil);
}

// Leaves the pursuit behaviour as it is; without a target isPursuing is false and update treats
// the monster as one that pursues nothing.
void Monster::clearVictim() { m_steering->setTarget(eng::Handle<SteeringEntity>()); }

void Monster::clearHome() { m_steering->setHome(eng::Handle<Shape>()); }

// The stop is needed because update returns early from now on and would no longer end a move under
// way.
void Monster::disableSteering() {
    m_steeringEnabled = false;
    stop(true);
}

void Monster::emote(const std::string& name) {
    if (!m_view)
        return;
    // Sent ahead of the emote so that the players have the monster's current place and facing when
    // it plays.
    m_view->setOrientation(publishedOrientation(), getPosition(), true);
    m_view->emote(name);
}

// Tries the exact position first. If it is refused, the monster goes as far from the fallback
// towards the position as the obstructions allow. `publish` is consulted for immobile monsters
// only.
void Monster::forcePosition(const glm::vec3& position, const glm::vec3& fallback, bool publish) {
    Path& path = *m_path;
    // An immobile monster is put down without a test for blocked cells: stored position and path
    // must both be set, and the players get a teleport.
    if (m_immobile) {
        setStoredPosition(position);
        path.retarget(position, position);
        if (publish && m_view)
            m_view->teleport(0.0f, position, false);
        return;
    }
    // A forced placement is a jump for the monster's node: its step crosses no line.
    if (path.placeIfFree(position, true))
        return;
    const PathFinder& pathFinder = *path.getPathFinder();
    glm::vec3 start = fallback;
    const PathFinder::Cell cell = pathFinder.cellOf(start);
    // The search needs a free starting cell, so a blocked fallback is first moved to a free cell
    // nearby.
    if (pathFinder.isCellBlocked(cell, PathFinder::MONSTER))
        start = pathFinder.cellPoint(pathFinder.findNearestFreeCell(PathFinder::MONSTER, cell, FREE_CELL_RINGS));
    const glm::vec3 target = pathFinder.nearestObstruction(getId(), PathFinder::MONSTER, start, position);
    path.placeIfFree(target, true);
}

void Monster::setHome(const eng::Handle<Shape>& home) { m_steering->setHome(home); }

// The path takes the angle in any case; only an immobile monster's facing is published at once.
void Monster::setStartOrientation(float angle) {
    m_path->setOrientation(angle);
    if (m_view && m_immobile)
        m_view->setOrientation(publishedOrientation(), getPosition(), true);
}

void Monster::setPathToHome(const std::vector<glm::vec3>& points) { m_steering->setHomePath(points); }

void Monster::setSearchNodes(const std::vector<glm::vec3>& points) { m_steering->setSearchNodes(points); }

// Takes over from steering: while the flag is set, update does nothing but wait for the path to
// stop and then tells the script.
void Monster::startDirectMove(const glm::vec3& destination, float speed, GameContract::MovementType type) {
    m_directMoving = true;
    m_directMoveType = type;
    Path& path = *m_path;
    // The speed the players receive, so that their monster and the server's arrive together.
    path.setSpeed(GameContract::unpackRate(GameContract::packRate(speed)));
    const glm::vec3& end = path.getEnd();
    // A monster already standing at the destination starts no move; the path is then at rest, and
    // the next update reports the direct move as finished. Height is not compared.
    if (path.isMoving() || std::fabs(end.x - destination.x) >= COINCIDENCE ||
        std::fabs(end.z - destination.z) >= COINCIDENCE)
        path.startMove(getPosition(), destination);
    const glm::vec3& from = path.getStart();
    const glm::vec3& to = path.getEnd();
    // Without a distance there is no direction: normalizing a zero vector would give NaN as the
    // facing.
    if (std::fabs(from.x - to.x) >= COINCIDENCE || std::fabs(from.z - to.z) >= COINCIDENCE)
        path.setFacing(glm::normalize(glm::vec3(to.x - from.x, 0.0f, to.z - from.z)));
    if (m_view && m_monsterView)
        m_monsterView->movedDirect(type);
}

void Monster::luaStartDirectMove(const glm::vec3& destination, float speed, const std::string& movement) {
    startDirectMove(destination, speed, static_cast<GameContract::MovementType>(parseMovementType(movement)));
}

// Clears the flag itself, so update does not see the move end and the script gets no
// directMoveFinished for it.
void Monster::stopDirectMove() {
    stop(true);
    m_directMoving = false;
}

// Flight and pursuit share the steering's one target, so its current target is offered for reuse
// here too.
void Monster::startFlee(const eng::Handle<Entity>& entity) {
    m_steering->fleeOn(steeringTargetFor(entity, m_steering->getTarget()));
}

void Monster::startPursue(const eng::Handle<Entity>& entity) {
    m_steering->pursuitOn(steeringTargetFor(entity, m_steering->getTarget()));
}

void Monster::startSeek(const glm::vec3& point) { m_steering->seekOn(point); }

void Monster::startSeparation() { m_steering->separationOn(); }

// Takes effect through update: the varied durations decide when the monster turns and when it
// pauses. Wander time 10 with variance 0.2 gives stretches of 8 to 12 seconds, drawn anew after
// each pause.
void Monster::startWander(float speedFactor, float turnInterval, float turnVariance, float wanderTime,
                          float wanderVariance, float pauseTime, float pauseVariance) {
    m_turnTimer = 0.0f;
    m_turnVariance = turnVariance;
    m_turnInterval = turnInterval;
    m_wanderTimer = 0.0f;
    m_turnDuration = variedTime(turnInterval, turnVariance);
    m_wanderTime = wanderTime;
    m_wanderVariance = wanderVariance;
    m_pauseTime = pauseTime;
    m_pauseVariance = pauseVariance;
    m_wanderDuration = variedTime(wanderTime, wanderVariance);
    // stopWander removes the modifier under this same name, so the two strings must match.
    addSpeedModifier("wander", speedFactor);
    m_steering->wanderOn();
}

void Monster::stopFlee() { m_steering->fleeOff(); }

void Monster::stopPursue() { m_steering->pursuitOff(); }

void Monster::stopSeek() { m_steering->seekOff(); }

void Monster::stopSeparation() { m_steering->separationOff(); }

void Monster::stopWander() {
    // Without the cancel, a pause under way would end by switching the wandering on again.
    if (m_resumeTask) {
        m_taskQueue->cancel(m_resumeTask);
        m_resumeTask = nullptr;
    }
    removeSpeedModifier("wander");
    m_steering->wanderOff();
}

// Runs when a pause ends. A null task means stopWander or destroy came first, and then nothing may
// be switched on.
void Monster::resumeWander(bool cancelled) {
    if (cancelled || !m_resumeTask)
        return;
    // Forgotten first, so that the next pause does not cancel a task that has already run.
    m_resumeTask = nullptr;
    m_wanderTimer = 0.0f;
    m_wanderDuration = variedTime(m_wanderTime, m_wanderVariance);
    m_steering->wanderOn();
}

// Builds the monster's full description for spawn and for new subscribers. Position, heading,
// speed and remaining distance come from one path state, so they fit together.
GameContract::MonsterInfo Monster::makeInfo() const {
    const Path::MoveState state = m_path->getMoveState();
    GameContract::MonsterInfo info = GameContract::MonsterInfo();
    info.id = getId();
    info.label = m_parentBeing;
    info.otherLabel = m_sgoId;
    info.floatValue = m_scale;
    info.position = GameContract::packPosition(state.position);
    info.direction = GameContract::packAngle(state.heading);
    info.speed = GameContract::packRate(state.speed);
    // Packed in the same way as the speed, so the receiver has to unpack it as a rate.
    info.maxDistance = GameContract::packRate(state.remainingDistance);
    info.orientation = GameContract::packAngle(publishedOrientation());
    // Monsters ride nothing: the label stays empty.
    info.rideObjectId = state.label;
    info.flagA = m_vulnerable;
    info.flagB = m_alignmentIsEvil;
    info.maxHealth = m_totalHealth;
    info.health = m_currentHealth;
    return info;
}

} // namespace LevelServer
