/*
 * Implements the shared behaviour of moving entities and of the builder that carries their
 * starting values. A builder is filled first, partly by scripts through its Lua table, and the
 * Being constructor then copies its numbers, settles the starting position and creates the path.
 * From there, questions about movement go to the path, except that an immobile being answers its
 * position from m_storedPosition. Visible changes go out through m_view when there is one. Speed
 * factors are only collected when set; updateSpeed turns them into the effective speed later.
 */
#include "level/Being.h"

#include "level/BeingTraits.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "listeners/Views.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "server/LSInstance.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <cmath>

namespace LevelServer {

namespace {

eng::Logger beingLogger("com.corvane.server.level.Being", __FILE__);

// How far around its builder position a being that may not stand there is placed.
const float PLACEMENT_RADIUS = 5.0f;
// How much a knock-back may overshoot its distance before its target is replaced.
const double KNOCKBACK_TOLERANCE = 0.25;
const int TELEPORT_TRIES = 5;

// Beings and their builders come from the level data and the level's spawns only.
LuaAdapter<BeingTraits> beingAdapter;
LuaAdapter<BeingBuilderTraits> beingBuilderAdapter;

// Gives the builder a usable clock in every case, so the path it is later passed to does not
// receive an empty handle from here.
eng::Handle<eng::Clock> clockOrMonotonic(const eng::Handle<eng::Clock>& clock) {
    return clock ? clock : eng::monotonicClock();
}

} // namespace

// The entries decide what a script may do with each field: "sgoId", "range", "position" and
// "orientation" can only be read, "scale" can be read and set, and the other fields can only be
// set. The closing nullptr marks the end of the table and must stay last.
LuaInvocation* BeingBuilder::luaMethods[] = {
    new LuaInvocationGetT<BeingBuilder, float>("scale", &BeingBuilder::m_scale),
    new LuaInvocationGetT<BeingBuilder, std::string>("sgoId", &BeingBuilder::m_sgoId),
    new LuaInvocationGetT<BeingBuilder, float>("range", &BeingBuilder::m_range),
    new LuaInvocationGetT<BeingBuilder, glm::vec3>("position", &BeingBuilder::m_position),
    new LuaInvocationGetT<BeingBuilder, float>("orientation", &BeingBuilder::m_orientation),
    new LuaInvocationSetT<BeingBuilder, float>("speed", &BeingBuilder::m_speed),
    new LuaInvocationSetT<BeingBuilder, bool>("flying", &BeingBuilder::m_flying),
    new LuaInvocationSetT<BeingBuilder, float>("height", &BeingBuilder::m_height),
    new LuaInvocationSetT<BeingBuilder, float>("size", &BeingBuilder::m_size),
    new LuaInvocationSetT<BeingBuilder, float>("scale", &BeingBuilder::m_scale),
    new LuaInvocationSetT<BeingBuilder, bool>("immobile", &BeingBuilder::m_immobile),
    new LuaInvocationSetT<BeingBuilder, bool>("useExactPosition", &BeingBuilder::m_useExactPosition),
    new LuaInvocationSetT<BeingBuilder, bool>("lockOrientation", &BeingBuilder::m_lockOrientation),
    luaMethod("setStat", &BeingBuilder::setStat),
    nullptr};

LuaInvocation* Being::luaMethods[] = {
    luaMethod("addSpeedModifier", &Being::addSpeedModifier),
    luaMethod("removeSpeedModifier", &Being::removeSpeedModifier),
    luaMethod("setFlying", &Being::setFlying),
    luaMethod("setOrientation", &Being::setOrientation),
    luaMethod("getOrientation", &Being::getOrientation),
    luaMethod("actionPerformed", &Being::actionPerformed),
    luaMethod("abilityUpdated", &Being::abilityUpdated),
    luaMethod("abilityEnded", &Being::abilityEnded),
    luaMethod("stop", &Being::stop),
    luaMethod("getKnockbackPosition", &Being::getKnockbackPosition),
    luaMethod("knockBack", &Being::knockBack),
    luaMethod("getPullInPosition", &Being::getPullInPosition),
    luaMethod("pullIn", &Being::pullIn),
    luaMethod("pushBack", &Being::pushBack),
    luaMethod("teleport", &Being::teleport),
    luaMethod("getPathfinder", &Being::getPathfinder),
    luaMethod("getHeading", &Being::getHeading),
    nullptr};

BeingBuilder::BeingBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                           const eng::Handle<PathFinder>& pathFinder, const std::string& id, const std::string& eid,
                           const std::string& sgoId, const glm::vec3& position, float orientation,
                           const std::string& extra, int32_t movementKind, const eng::Handle<eng::Clock>& clock)
    : EntityBuilder(level), m_levelServer(levelServer), m_pathFinder(pathFinder), m_position(position),
      m_orientation(orientation), m_sgoId(sgoId), m_extra(extra), m_scale(1.0f), m_movementKind(movementKind),
      m_immobile(false), m_useExactPosition(false), m_lockOrientation(false), m_speed(0.0f), m_height(0.0f),
      m_size(0.0f), m_range(0.0f), m_flying(false), m_clock(clockOrMonotonic(clock)) {
    // These three members belong to the base builder, so they are assigned in the body; a
    // constructor's initialiser list can name only its own class's members and its bases.
    m_id = id;
    m_eid = eid;
    m_totalHealth = 1;
}

BeingBuilder::~BeingBuilder() {}

void BeingBuilder::onScriptError(const std::string& message) {
    ENG_LOG_ERROR(beingLogger, "couldn't load script for being '%s': %s", m_id, message);
    throw ScriptableBuilderException(__FILE__, __LINE__, message);
}

// insert leaves an existing entry alone, which is what keeps the first value: setting "a" to "1"
// and then to "2" leaves "1". Assigning through operator[] would overwrite it.
void BeingBuilder::setStat(const std::string& name, const std::string& value) { m_stats.insert(std::make_pair(name, value)); }

// The effective speed starts as the base speed, so getSpeed already gives a sensible answer before
// the first updateSpeed. An immobile being, or one that asks for its exact position, keeps the
// builder's position unchanged, height included.
Being::Being(const BeingBuilder& builder)
    : Entity(builder), m_sgoId(builder.getSgoId()), m_height(builder.getHeight()), m_size(builder.getSize()),
      m_scale(builder.getScale()), m_baseSpeed(builder.getSpeed()), m_effectiveSpeed(builder.getSpeed()),
      m_flying(builder.isFlying()), m_storedPosition(builder.getPosition()), m_movementKind(builder.getMovementKind()),
      m_level(builder.getLevel()), m_immobile(builder.isImmobile()) {
    const PathFinder::EntityType kind = static_cast<PathFinder::EntityType>(m_movementKind);
    if (!m_immobile && !builder.getUseExactPosition()) {
        // A mobile being stands on the ground, on a cell it may stand on, near where the level
        // put it.
        const PathFinder& pathFinder = *builder.getPathFinder();
        const glm::vec3& p = builder.getPosition();
        // The builder's y is replaced by the grid's height at that point, so a position given
        // above or below the ground is still searched from ground level.
        const glm::vec3 ground(p.x, pathFinder.getHeightAtPosition(p), p.z);
        m_storedPosition = pathFinder.nearestUnobstructedRandom(kind, ground, PLACEMENT_RADIUS);
    }
    // The path is made last because it starts from m_storedPosition, which the block above may
    // just have changed.
    m_path = new Path(builder.getId(), kind, builder.getPathFinder(), m_storedPosition, builder.getOrientation(),
                      builder.getSpeed(), builder.getLockOrientation(), builder.getClock());
}

// Leaves m_path, m_level and m_view empty. The methods that go straight to the path need one set
// first; directionOrFacing copes without it.
Being::Being(const EntityBuilder& builder)
    : Entity(builder), m_height(0.0f), m_size(0.0f), m_scale(1.0f), m_baseSpeed(0.0f), m_effectiveSpeed(0.0f),
      m_flying(false), m_storedPosition(0.0f), m_movementKind(0), m_immobile(false) {}

Being::~Being() {}

void Being::setView(const eng::Handle<BeingView>& view) { m_view = view; }

void Being::setLevel(const eng::Handle<LevelI>& level) { m_level = level; }

glm::vec3 Being::getHeading() const { return m_path->getFacing(); }

float Being::getOrientation() const { return publishedOrientation(); }

float Being::publishedOrientation() const {
    const Path& path = *m_path;
    if (path.getLockOrientation())
        return path.getOrientation();
    const glm::vec3& facing = path.getFacing();
    // With x as the first argument the angle is measured from the +z axis towards +x: a facing of
    // (0, 0, 1) gives 0 and (1, 0, 0) gives about 1.57.
    const float angle = std::atan2(facing.x, facing.z);
    return std::isnan(angle) ? 0.0f : angle;
}

// For a mobile being the stored position is only where its path began, so calling
// setStoredPosition later does not change what this answers.
glm::vec3 Being::getPosition() const { return m_immobile ? m_storedPosition : m_path->getPosition(); }

float Being::getCurrentSpeed() const { return m_path->getSpeed(); }

glm::vec3 Being::getVelocity() const { return m_path->getVelocity(); }

bool Being::isMoving() const { return getCurrentSpeed() > 0.0f; }

void Being::publishHealth() {
    if (m_view)
        m_view->setHealth(m_totalHealth, m_currentHealth);
}

void Being::publishCurrentHealth(const std::string& reason) {
    if (m_view)
        m_view->setCurrentHealth(m_currentHealth, reason);
}

void Being::abilityUpdated(unsigned char ability, const glm::vec3& target, const GameContract::ActionResultSeq& results) {
    // The turn happens with or without a view, unlike in actionPerformed, which returns before
    // turning when there is no view.
    m_path->faceTowards(target);
    if (m_view)
        m_view->abilityUpdated(m_path->getPosition(), ability, target, results);
}

void Being::abilityEnded(unsigned char ability) {
    if (m_view)
        m_view->abilityEnded(ability);
}

void Being::actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& name, bool flag,
                            const std::string& text, const GameContract::ActionResultSeq& results) {
    if (!m_view)
        return;
    m_path->faceTowards(target);
    m_view->actionPerformed(m_path->getPosition(), ability, target, name, flag, text, results);
}

// Setting a name again replaces its factor rather than stacking it: "a" at 0.5 set twice still
// halves the speed once. The stop for a zero factor is made here because the effective speed does
// not drop until the next updateSpeed, and a move under way would otherwise go on until then.
void Being::addSpeedModifier(const std::string& name, float factor) {
    if (factor == 0.0f)
        stop(true);
    m_speedModifiers[name] = factor;
}

// An unknown name is ignored. Removing a zero factor does not resume the move it ended; it only
// lets the next updateSpeed give a speed above 0 again.
void Being::removeSpeedModifier(const std::string& name) { m_speedModifiers.erase(name); }

void Being::updateSpeed(const eng::Handle<LuaBatchRequest>&, float) {
    // Factors multiply, in name order, never add: two slows of 0.5 leave a quarter.
    float speed = m_baseSpeed;
    // Starting from the base speed on each pass makes removed factors disappear without having to
    // be divided out, which would be impossible for a factor of 0. With a base of 4 and factors
    // 0.5 and 1.5 the result is 3.
    for (std::map<std::string, float>::const_iterator it = m_speedModifiers.begin(); it != m_speedModifiers.end(); ++it)
        speed *= it->second;
    m_effectiveSpeed = speed;
}

void Being::setStoredPosition(const glm::vec3& position) { m_storedPosition = position; }

float Being::getHeight() const { return m_height; }

eng::Handle<LevelI> Being::getLevel() const { return m_level; }

float Being::getBaseSpeed() const { return m_baseSpeed; }

float Being::getSpeed() const { return m_effectiveSpeed; }

eng::Handle<PathFinder> Being::getPathfinder() const { return m_path->getPathFinder(); }

float Being::getScale() const { return m_scale; }

std::string Being::getSgoId() const { return m_sgoId; }

bool Being::isAlive() const { return true; }

// Reads the flag before clearing it, so one jump is reported to one caller; a second caller would
// get false until the next jump.
bool Being::consumeTeleported() {
    Path& path = *m_path;
    const bool teleported = path.isTeleported();
    path.setTeleported(false);
    return teleported;
}

glm::vec3 Being::directionOrFacing(const glm::vec3& v) const {
    // A vector with a NaN component fails this comparison and falls through to the facing. One
    // with an infinite component passes it but normalises to NaN, which the finite check below
    // turns away.
    if (glm::dot(v, v) > 0.0f) {
        const glm::vec3 n = glm::normalize(v);
        if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))
            return n;
    }
    // Coincident points have no direction between them: the being's facing stands in, so that
    // the result is still a point at the wanted distance rather than a division by zero.
    const glm::vec3 facing = m_path ? m_path->getFacing() : glm::vec3(0.0f);
    if (glm::dot(facing, facing) > 0.0f)
        return glm::normalize(facing);
    // The angle covers a full turn, and its sine and cosine give a vector of length 1 with no
    // vertical part, using the same axes as publishedOrientation.
    const float angle = eng::randomUnitFloat(sharedRandom()) * 6.2831855f;
    return glm::vec3(std::sin(angle), 0.0f, std::cos(angle));
}

// Only calculates; a script passes the result to knockBack to move the being. A distance of 0
// answers the present position without asking the path.
glm::vec3 Being::getKnockbackPosition(const glm::vec3& source, float distance, float angle) {
    const glm::vec3 p = getPosition();
    if (distance == 0.0f)
        return p;
    const glm::vec3 q = m_path->getKnockbackPosition(source, distance, angle);
    const double d = glm::length(p - q);
    // For a distance of 5, a result 5.2 away is kept, while one 5.3 away is replaced by a point
    // exactly 5 from the being. The length is three-dimensional, so a difference in height counts
    // towards it.
    if (d > static_cast<double>(distance) + KNOCKBACK_TOLERANCE) {
        // The grid walk found a way that overshoots (around the start cell's obstruction): keep
        // the knock-back to its distance along the line from the source.
        ENG_LOG_WARN(beingLogger, "Calculated a knockback distance of %f, desired maximum knockback distance %f", d,
                     static_cast<double>(distance));
        // The direction is taken from the source to the point the path found, not to the being, so
        // the requested angle still influences it. If those two points coincide, the being's
        // facing is used.
        return p + directionOrFacing(q - source) * distance;
    }
    return q;
}

glm::vec3 Being::getPullInPosition(const glm::vec3& target, float distance) {
    return m_path->getPullInPosition(target, distance);
}

// The move under way is ended even for an immobile being; only the change of place is skipped.
void Being::knockBack(const glm::vec3& target) {
    stop(false);
    if (!m_immobile)
        m_path->teleport(target);
}

void Being::pullIn(const glm::vec3& target) {
    if (!m_immobile)
        m_path->approach(target);
}

glm::vec3 Being::pushBack(const glm::vec3& source, float distance) {
    // The path must move first, since publishMove publishes the path's current move and would
    // otherwise send the old one.
    const glm::vec3 position = m_path->pushBack(source, distance);
    publishMove();
    return position;
}

// Reaches getSpeed only at the next updateSpeed, which multiplies the new base by the factors
// still held.
void Being::setBaseSpeed(float speed) { m_baseSpeed = speed; }

void Being::setFlying(bool flying) { m_flying = flying; }

// Publishes only when a move was really ended, so stopping a resting being sends nothing to the
// players.
bool Being::stop(bool notify) {
    const bool moving = m_path->stop();
    if (moving && notify)
        publishMove();
    return moving;
}

bool Being::teleport(const eng::Handle<Shape>& shape, float time, bool flag) {
    // Dereferencing the shape before stop means an empty handle fails while the being's move is
    // still untouched.
    const Shape& area = *shape;
    stop(false);
    Path& path = *m_path;
    const PathFinder& pathFinder = *path.getPathFinder();
    for (int i = 0; i < TELEPORT_TRIES; ++i) {
        glm::vec3 point = area.getRandomInternalPoint();
        // The random point's own height is dropped for the ground height, and this has to come
        // before the blocked test so that the tested point is the one used.
        point.y = pathFinder.getHeightAtPosition(point);
        if (pathFinder.isBlocked(point, path.getEntityType()))
            continue;
        // A move from the point to itself places the being there with no distance to travel. The
        // flag set next is what consumeTeleported later reports.
        path.startMove(point, point);
        path.setTeleported(true);
        if (m_view)
            m_view->teleport(time, point, flag);
        return true;
    }
    // The being stays where stop left it. That stop was silent, so a caller that gets false has
    // had no update published from here.
    return false;
}

int32_t Being::getMovementKind() const { return m_movementKind; }

bool Being::getApproachPosition(const eng::Handle<SteeringOwner>& approacher, float range, glm::vec3& out) {
    // An approacher that is not a Monster becomes an empty handle here, and claimCombatSlot
    // receives that.
    return claimCombatSlot(eng::Handle<Monster>(dynamic_cast<Monster*>(approacher.get())), range, out);
}

void Being::releaseCombatSlot(const eng::Handle<SteeringOwner>& being) {
    // The explicit Monster handle selects the overload brought in from Entity. Passing the
    // argument on unchanged would call this same method again without end.
    releaseCombatSlot(eng::Handle<Monster>(dynamic_cast<Monster*>(being.get())));
}

} // namespace LevelServer
