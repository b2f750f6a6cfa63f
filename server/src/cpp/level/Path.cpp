/*
 * Turns requests to walk, jump, pull, push or turn into one start point, end point, start time and
 * end time. After construction startMove alone writes those four, so each operation reads the
 * position, usually has the path finder clip its target, and hands the result over there, with a
 * placement as the case where both points are equal. The end time is fixed from m_speed at that
 * moment, so a new speed must be stored before the move starts. Facing and velocity are kept apart
 * from the move, and operations that don't mention them leave them as they were.
 */
#include "level/Path.h"

#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LevelServer {

const IceUtil::Time Path::RETARGET_HOLD_TIME = IceUtil::Time::milliSeconds(250);

namespace {

// Far below float spacing at ordinary sizes: the floats next to 1.0 are about 6e-8 away or more,
// so there only equal coordinates coincide.
const float PATH_COINCIDENCE = 2.220446049250313e-16f; // 2^-52

// No move lasts longer than this; it keeps the end time far from the range of IceUtil::Time.
const double LONGEST_MOVE_SECONDS = 1e9;

bool coincide(const glm::vec3& a, const glm::vec3& b) {
    return std::fabs(a.x - b.x) < PATH_COINCIDENCE && std::fabs(a.z - b.z) < PATH_COINCIDENCE;
}


// A random horizontal unit vector, (u2 - 0.5, 0, u1 - 0.5) normalised with u1 drawn first.
glm::vec3 randomHorizontalDirection() {
    // Two statements fix the order of the draws, which C++ leaves open for constructor arguments.
    const float u1 = eng::randomUnitFloat(sharedRandom());
    const float u2 = eng::randomUnitFloat(sharedRandom());
    const glm::vec3 v(u2 - 0.5f, 0.0f, u1 - 0.5f);
    // Two draws of exactly 0.5 give a zero vector, which normalize would turn into NaN, so +z
    // stands in.
    return v.x == 0.0f && v.z == 0.0f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(v);
}

// trunc(distance * 4) in single precision, held to the range of an int.
int32_t ringsFor(float distance) {
    // A distance of 1.6 gives 6.4 and so 6 rings; negative distances and NaN end up as 0.
    const float r4 = distance * 4.0f;
    // The literal rounds to 2^31 as a float, so whatever passes this test fits the cast below.
    if (r4 >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    return r4 >= 1.0f ? static_cast<int32_t>(r4) : 0;
}

} // namespace

Path::Path(const std::string& id, PathFinder::EntityType entityType, const eng::Handle<PathFinder>& pathFinder,
           const glm::vec3& start, float orientation, float speed, bool lockOrientation,
           const eng::Handle<eng::Clock>& clock)
    : m_id(id), m_start(start), m_end(start), m_pathFinder(pathFinder), m_speed(speed),
      m_facing(std::sin(orientation), 0.0f, std::cos(orientation)), m_velocity(0.0f), m_entityType(entityType),
      m_teleported(false), m_orientation(orientation), m_lockOrientation(lockOrientation), m_clock(clock) {
    // Equal times mean at rest, because isMoving compares with a strict less-than.
    m_startTime = m_endTime = now();
}

bool Path::isMoving() const { return now() < m_endTime; }

// Both tests are needed: a path still moving towards the point has the same end but is not there
// yet.
bool Path::atRestAt(const glm::vec3& point) const { return !isMoving() && coincide(m_end, point); }

glm::vec3 Path::getPosition() const {
    const IceUtil::Time t = now();
    if (t >= m_endTime)
        return m_end;
    const double elapsed = (t - m_startTime).toSecondsDouble();
    const float length = glm::length(m_end - m_start);
    // From x = 0 to 10 at speed 5 the end time is 2 s after the start; at 1 s f is 0.5 and x is 5.
    // If the speed is raised to 20 meanwhile, f would be 2 and is held at 1.
    double f = elapsed * m_speed / length;
    // The speed may have changed since the move began; the being still stops at the end.
    if (!(f > 0.0))
        f = 0.0;
    else if (f > 1.0)
        f = 1.0;
    glm::vec3 p;
    p.x = static_cast<float>(m_start.x + (static_cast<double>(m_end.x) - m_start.x) * f);
    p.z = static_cast<float>(m_start.z + (static_cast<double>(m_end.z) - m_start.z) * f);
    p.y = 0.0f;
    p.y = m_pathFinder->getHeightAtCell(m_pathFinder->cellOf(p));
    return p;
}

void Path::startMove(const glm::vec3& from, const glm::vec3& to) {
    m_start = from;
    m_end = to;
    m_startTime = now();
    // Set before the early returns, so each of them leaves a path at rest at `to`.
    m_endTime = m_startTime;
    if (coincide(from, to))
        return;
    // A speed of 0 or less cannot cover the distance: the move is a placement.
    const float seconds = glm::length(to - from) / m_speed;
    // Written as a negation so that a NaN speed is refused too. With speed 4, a distance of 10
    // ends 2.5 s after the start.
    if (!(m_speed > 0.0f) || !std::isfinite(seconds))
        return;
    m_endTime = m_startTime + IceUtil::Time::secondsDouble(std::min<double>(seconds, LONGEST_MOVE_SECONDS));
}

bool Path::retarget(const glm::vec3& from, const glm::vec3& to) {
    if (atRestAt(to))
        return false;
    startMove(from, to);
    return true;
}

bool Path::stop() {
    if (!isMoving())
        return false;
    const glm::vec3 p = getPosition();
    // The clock is read anew each time, so the move can run out after the first check; the path
    // then already rests at its end and needs no placement.
    if (now() >= m_endTime && coincide(m_end, p))
        return true;
    placeAt(p);
    return true;
}

bool Path::placeIfFree(const glm::vec3& point, bool teleported) {
    // On a blocked cell neither the move nor the teleported flag changes.
    if (m_pathFinder->isCellBlocked(m_pathFinder->cellOf(point), m_entityType))
        return false;
    placeAt(point);
    m_teleported = teleported;
    return true;
}

bool Path::jumpTo(const glm::vec3& point) {
    if (!isFinite(point))
        return false;
    if (!isMoving() && coincide(getPosition(), point))
        return false;
    m_velocity = glm::vec3(0.0f);
    // Catches a move that reached this point by itself after the check above; the answer stays
    // true because the velocity was cleared.
    if (atRestAt(point))
        return true;
    placeAt(point);
    return true;
}

std::vector<glm::vec3> Path::teleport(const glm::vec3& point) {
    // Read first, since placeAt overwrites the move it is computed from. A point that is not
    // finite moves nothing and gives this position twice.
    const glm::vec3 before = getPosition();
    if (!isFinite(point))
        return std::vector<glm::vec3>{before, before};
    placeAt(point);
    return std::vector<glm::vec3>{before, point};
}

glm::vec3 Path::approach(const glm::vec3& target) {
    const glm::vec3 p = getPosition();
    if (!isFinite(target))
        return p;
    const float d = glm::length(target - p);
    // Also keeps a zero distance out of the division below.
    if (d < 1.5f)
        return p;
    // With the target at x = 0 and the being at x = 4, factor is 0.375 and the aim is x = 1.5.
    const double factor = 1.5 / d;
    const glm::vec3 aim(static_cast<float>(target.x + (p.x - target.x) * factor),
                        static_cast<float>(target.y + (p.y - target.y) * factor),
                        static_cast<float>(target.z + (p.z - target.z) * factor));
    // The query starts at the target and runs out towards the being, not the other way round.
    const glm::vec3 r = m_pathFinder->nearestObstruction(m_id, m_entityType, target, aim);
    if (!atRestAt(r))
        placeAt(r);
    return r;
}

bool Path::moveInDirection(const glm::vec3& velocity, float distance) {
    if (!isFinite(velocity) || !std::isfinite(distance))
        return false;
    if (isMoving()) {
        // With the same velocity, 400 ms left keeps the move, while 200 ms left stops it and
        // starts a fresh one from the current position.
        if (coincide(m_velocity, velocity) && m_endTime - now() > RETARGET_HOLD_TIME)
            return false;
        stop();
    }
    glm::vec3 p = getPosition();
    if (m_entityType != PathFinder::CHARACTER && m_pathFinder->isBlocked(p, m_entityType))
        p = m_pathFinder->nearestUnobstructedRandom(m_entityType, p, 2.0f);

    const float speed = glm::length(velocity);
    // Velocity (3, 0, 4) gives speed 5 and direction (0.6, 0, 0.8). A zero velocity stays zero
    // instead of becoming NaN, so the aim is then p itself.
    const glm::vec3 n = glm::dot(velocity, velocity) > 0.0f ? velocity / speed : velocity;
    const glm::vec3 aim = p + n * distance;
    // Characters' moves are clipped by the character before they get here.
    const glm::vec3 target =
        m_entityType == PathFinder::CHARACTER ? aim : m_pathFinder->nearestObstruction(m_id, m_entityType, p, aim);
    // Stored before the tests below, so a move blocked on the spot still changes velocity and
    // speed, though not the facing.
    m_velocity = velocity;
    m_speed = speed;
    if (coincide(target, p))
        return false;
    if (speed > 0.0f)
        m_facing = n;
    // The path rests by now, so this holds only if p was shifted off a blocked position above and
    // the target falls back on the old end.
    if (atRestAt(target))
        return true;
    startMove(p, target);
    return true;
}

bool Path::clipToObstructions() {
    // Works on copies, so the path keeps its move when clipSegment returns false. At rest the
    // segment is the single point m_end.
    glm::vec3 start = isMoving() ? getPosition() : m_end;
    glm::vec3 end = m_end;
    if (!m_pathFinder->clipSegment(m_entityType, start, end))
        return false;
    // Restarting from the current position at m_speed also gives the shortened move a new end
    // time.
    if (!atRestAt(end))
        startMove(start, end);
    // A path without horizontal length keeps its old facing, as there is no direction to
    // normalise.
    if (!coincide(m_start, m_end)) {
        const glm::vec3 d(m_end.x - m_start.x, 0.0f, m_end.z - m_start.z);
        m_facing = glm::normalize(d);
    }
    return true;
}

bool Path::faceTowards(const glm::vec3& point) {
    if (m_lockOrientation || isMoving() || !isFinite(point))
        return false;
    const glm::vec3 position = getPosition();
    if (coincide(point, position))
        return false;
    // Height differences enter the facing as well; the published heading uses only x and z.
    m_facing = glm::normalize(point - position);
    return true;
}

Path::MoveState Path::getMoveState() const {
    MoveState state;
    state.position = getPosition();
    // The inverse of the constructor's sine and cosine: facing +z is 0 and facing +x is pi/2.
    state.heading = std::atan2(m_facing.x, m_facing.z);
    if (isMoving()) {
        state.speed = m_speed;
        const float dx = m_end.x - state.position.x;
        const float dz = m_end.z - state.position.z;
        state.remainingDistance = std::sqrt(dx * dx + dz * dz);
    } else {
        state.speed = 0.0f;
        state.remainingDistance = 0.0f;
    }
    state.label = m_label;
    return state;
}

glm::vec3 Path::getKnockbackPosition(const glm::vec3& source, float distance, float angle) const {
    glm::vec3 p = getPosition();
    if (!isFinite(source) || !std::isfinite(distance) || !std::isfinite(angle))
        return p;
    glm::vec3 dir = coincide(p, source) ? randomHorizontalDirection() : glm::normalize(p - source);
    if (angle != 0.0f) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // An angle of pi/2 turns +z (0, 0, 1) into +x (1, 0, 0).
        dir = glm::vec3(dir.x * c + dir.z * s, dir.y, dir.z * c - dir.x * s);
    }
    // Measured from the real position, before a blocked start is swapped for a free cell's point,
    // so the swap does not shift the aim.
    const glm::vec3 aim = p + dir * distance;
    const PathFinder::Cell cell = m_pathFinder->cellOf(p);
    if (m_pathFinder->isCellBlocked(cell, m_entityType))
        p = m_pathFinder->cellPoint(m_pathFinder->findNearestFreeCell(m_entityType, cell, ringsFor(distance)));
    return m_pathFinder->nearestObstruction(m_id, m_entityType, p, aim);
}

glm::vec3 Path::getPullInPosition(const glm::vec3& target, float distance) const {
    glm::vec3 p = getPosition();
    if (!isFinite(target) || !std::isfinite(distance))
        return p;
    // Done before the direction is taken, so here the being's side of the target is judged from
    // the shifted point.
    if (m_entityType == PathFinder::CHARACTER && m_pathFinder->isBlocked(p, m_entityType))
        p = m_pathFinder->nearestUnobstructedInDirection(m_entityType, p, target);
    // A being that stands on the target has no side of its own: it is given a random one.
    const glm::vec3 dir = coincide(p, target) ? randomHorizontalDirection() : glm::normalize(p - target);
    // With the target at x = 0, the being at x = 10 and distance 3, the aim is x = 3; a distance
    // of 12 would aim past the being, at x = 12.
    const glm::vec3 aim = target + dir * distance;
    return m_pathFinder->nearestObstruction(m_id, m_entityType, p, aim);
}

glm::vec3 Path::pushBack(const glm::vec3& source, float distance) {
    const glm::vec3 p = getPosition();
    if (!isFinite(source) || !std::isfinite(distance))
        return p;
    glm::vec3 aim;
    if (coincide(p, source)) {
        // No line runs from the source through the being: push it along a random one.
        aim = p + randomHorizontalDirection() * distance;
    } else {
        const float d = glm::length(p - source);
        // With d = 4 and distance 2 the offset from the source grows by 6/4. The coinciding case
        // is split off above, so d is not 0 here.
        aim = source + (p - source) * ((d + distance) / d);
    }
    const glm::vec3 r = m_pathFinder->nearestObstruction(m_id, m_entityType, p, aim);
    if (!atRestAt(r))
        placeAt(r);
    return r;
}

} // namespace LevelServer
