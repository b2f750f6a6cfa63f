/*
 * Turns a monster's switched-on behaviours into one force per tick. updatePursuit runs first and
 * settles the approach point and the arrival flag; calculate then copies the owner's position,
 * heading, velocity and acceleration limit into members that the behaviour methods read, sums
 * their forces and lets avoidObstructions turn the sum. The goal, the arrival and back-off flags,
 * the wander angle and the held turning side carry over from tick to tick. Random numbers come
 * from a shared source, so adding, dropping or reordering a draw changes what later draws return.
 */
#include "level/SteeringBehavior.h"

#include "util/Shape.h"
#include "util/Utils.h"

#include <eng/EngMath>
#include <eng/GraphicsTypes>
#include <eng/Random>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace LevelServer {

namespace {

const float FEELER_ANGLE = 0.28274336f; // 16.2 degrees
const float SEPARATION_EPSILON = 2.220446e-16f;
const float ARRIVAL_DISTANCE = 0.25f;
// Compared with squared distances, so a point counts as reached within about 1.73 units.
const float WAY_POINT_REACHED_SQUARED = 3.0f;
const float WAY_POINT_JITTER = 0.6f;
// Cosine between the two headings: at or below -0.95 they are at least about 162 degrees apart.
const float HEAD_ON = -0.95f;
const float PENETRATION_THRESHOLD = 0.25f;
const IceUtil::Time TURN_HOLD_TIME = IceUtil::Time::seconds(6);


float distanceSquared(const glm::vec3& a, const glm::vec3& b) { return glm::dot(a - b, a - b); }

// Rotation about the vertical axis.
glm::vec3 rotateY(const glm::vec3& v, float angle) {
    // A positive quarter turn takes (0, 0, 1) to (1, 0, 0); y is kept.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return glm::vec3(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}


} // namespace

// The owner is dereferenced in the initialiser list, so it must not be null. All weights start at
// zero, so even separation, which is on, yields no force until setWeights is called.
SteeringBehavior::SteeringBehavior(const eng::Handle<SteeringOwner>& owner, const eng::Handle<eng::Clock>& clock)
    : m_owner(owner), m_pathFinder(owner->getPathfinder()), m_ownerId(owner->getEntityId()),
      m_entityType(owner->getEntityType()), m_steeringForce(0.0f), m_seekPoint(0.0f), m_turnSign(1.0f),
      m_feelerLength(3.0f), m_wanderJitterFactor(0.5f), m_wanderRadius(1.5f), m_wanderDistance(5.0f),
      m_wanderTarget(0.0f), m_returningHome(false), m_insideHome(false), m_goal(0.0f), m_hasGoal(false),
      m_dodgeAmplitude(0.0f), m_dodgeFrequency(0.0f), m_dodgePhase(sharedUnitDraw() * eng::PI * 2.0f),
      m_separationRange(owner->getRadius()), m_weightSeparation(0.0f), m_weightWander(0.0f), m_weightSeek(0.0f),
      m_weightArrive(0.0f), m_weightPursuit(0.0f), m_weightFlee(0.0f), m_flags(SEPARATION), m_position(0.0f),
      m_heading(0.0f), m_velocity(0.0f), m_wanderAngle(0.0f), m_maxPursuitRange(0.0f), m_minPursuitRange(0.0f),
      m_midPursuitRange(0.0f), m_backingOff(false), m_maxForce(0.0f), m_arrived(false), m_approachPoint(0.0f),
      m_approachValid(false), m_separationForce(0.0f), m_clock(clock) {
    for (glm::vec3& feeler : m_feelers)
        feeler = glm::vec3(0.0f);
    // The hold counts as run out from the start, so the first blocked centre feeler at any later
    // time chooses a side.
    m_nextTurnChange = m_clock->now();
}

SteeringBehavior::~SteeringBehavior() {}

void SteeringBehavior::setPursuitRanges(float minRange, float maxRange) {
    m_minPursuitRange = minRange;
    m_maxPursuitRange = maxRange;
    // Backing off starts below minRange and ends beyond this middle, which keeps the monster from
    // flipping between the two at one distance. Ranges 4 and 10 give 7.
    m_midPursuitRange = maxRange > minRange && minRange > 0.0f ? minRange + (maxRange - minRange) * 0.5f : 0.0f;
}

void SteeringBehavior::setDodge(float amplitude, float frequency) {
    m_dodgeAmplitude = amplitude;
    m_dodgeFrequency = frequency;
}

void SteeringBehavior::setWeights(float separation, float wander, float seek, float arrive, float pursuit,
                                  float flee) {
    m_weightSeparation = separation;
    m_weightWander = wander;
    m_weightSeek = seek;
    m_weightArrive = arrive;
    m_weightPursuit = pursuit;
    m_weightFlee = flee;
}

void SteeringBehavior::setTarget(const eng::Handle<SteeringEntity>& target) {
    // Setting the same target again keeps the arrival and back-off state, so this may be called
    // every tick.
    if (target != m_target) {
        m_arrived = false;
        m_backingOff = false;
    }
    m_target = target;
}

void SteeringBehavior::pursuitOn(const eng::Handle<SteeringEntity>& target) {
    m_flags |= PURSUIT;
    // Only the arrival flag is reset here; unlike in setTarget, a back-off in progress goes on.
    if (target != m_target)
        m_arrived = false;
    m_target = target;
}

void SteeringBehavior::fleeOn(const eng::Handle<SteeringEntity>& target) {
    m_flags |= FLEE;
    setTarget(target);
}

void SteeringBehavior::seekOn(const glm::vec3& point) {
    m_seekPoint = point;
    m_flags |= SEEK;
}

// Each call draws a new angle, so calling it again while wandering breaks the smooth drift of the
// direction.
void SteeringBehavior::wanderOn() {
    m_flags |= WANDER;
    randomizeWanderAngle();
}

void SteeringBehavior::randomizeWanderAngle() { m_wanderAngle = sharedUnitDraw() * eng::PI * 2.0f; }

void SteeringBehavior::setHomePath(const std::vector<glm::vec3>& points) {
    m_homePath = points;
    // An empty path leaves the present goal as it is.
    if (!m_homePath.empty()) {
        m_goal = m_homePath.front();
        m_hasGoal = true;
    }
}

void SteeringBehavior::setHome(const eng::Handle<Shape>& home) {
    m_home = home;
    if (home) {
        // This can run between ticks, so the position is read afresh instead of using the copy
        // from the last calculate.
        m_position = m_owner->getPosition();
        m_insideHome = home->containsPoint(m_position);
        if (m_insideHome && !m_homePath.empty()) {
            m_goal = m_position;
            m_hasGoal = true;
        } else if (!m_insideHome) {
            // Only the goal is prepared here; wander raises m_returningHome once it finds the
            // monster outside.
            m_goal = home->getRandomInternalPoint();
            m_hasGoal = true;
        }
    } else {
        // wander asks m_home for a point while this flag is set, so it must not stay set without a
        // home. The path goes too, so a new one has to be set after this call.
        m_returningHome = false;
        m_insideHome = false;
        m_homePath.clear();
        m_hasGoal = false;
    }
}

// The slot is released first because that call still needs m_owner. A second call finds no target
// and does nothing more.
void SteeringBehavior::dispose() {
    if (m_target)
        m_target->releaseCombatSlot(m_owner);
    m_target = nullptr;
    m_owner = nullptr;
    m_pathFinder = nullptr;
    m_home = nullptr;
}

glm::vec3 SteeringBehavior::calculate() {
    m_steeringForce = glm::vec3(0.0f);
    m_position = m_owner->getPosition();
    m_heading = m_owner->getHeading();
    m_velocity = m_owner->getVelocity();
    m_maxForce = m_owner->getMaxAcceleration();
    // Leaving here also skips the neighbour query and the random draws of the behaviours.
    if (m_maxForce == 0.0f)
        return m_steeringForce;

    std::vector<eng::Handle<SteeringEntity> > neighbours;
    if (isOn(SEPARATION))
        m_owner->getNeighbourQuery()->findNeighbours(*m_owner, m_position,
                                                     2.0f * m_owner->getRadius() + m_separationRange, neighbours);
    if (m_home) {
        m_insideHome = m_home->containsPoint(m_position);
        // While the monster is inside with no path and no search nodes, the goal follows it. Once
        // it strays out, the goal is therefore its last position inside, and wander heads back
        // there.
        if (m_insideHome && m_homePath.empty() && m_searchNodes.empty()) {
            m_goal = m_position;
            m_hasGoal = true;
        }
    }
    // Avoidance comes after the sum because its feelers point along the total force. It only turns
    // or shortens that force, so the acceleration limit still holds.
    m_steeringForce = sumForces(neighbours);
    m_steeringForce = avoidObstructions(m_steeringForce);
    return m_steeringForce;
}

// Returns false once the budget is used up, which tells sumForces to stop. With a limit of 10 and
// a total of length 7, an addition of length 5 is cut to 3 in its own direction. The budget is
// measured on the length of the total, so a force opposing it frees some budget again.
bool SteeringBehavior::accumulateForce(glm::vec3& total, const glm::vec3& add) const {
    const float remaining = m_maxForce - glm::length(total);
    if (remaining <= 0.0f)
        return false;
    if (remaining > glm::length(add)) {
        total += add;
        return true;
    }
    total += eng::normalizeSafe(add) * remaining;
    return false;
}

// Each behaviour is computed only when it is offered, so a full budget also spares the later
// behaviours' random draws.
glm::vec3 SteeringBehavior::sumForces(const std::vector<eng::Handle<SteeringEntity> >& neighbours) {
    glm::vec3 total(0.0f);
    if (isOn(SEPARATION) && !accumulateForce(total, separation(neighbours, m_weightSeparation)))
        return total;
    if (isOn(SEEK) && !accumulateForce(total, seek(m_seekPoint, m_weightSeek)))
        return total;
    if (isOn(WANDER) && !accumulateForce(total, wander(m_weightWander)))
        return total;
    // Pursuit is offered last, so nothing depends on whether it used up the budget.
    if (isOn(PURSUIT) && m_target)
        accumulateForce(total, pursuit(m_weightPursuit));
    return total;
}

// The strength does not depend on the distance; nothing here slows the monster near the point.
glm::vec3 SteeringBehavior::seek(const glm::vec3& point, float weight) const {
    return eng::normalizeSafe(point - m_position) * m_maxForce * weight;
}

// Steers towards the velocity that leads straight away at full speed, so sideways motion is
// cancelled too. With a top speed of 4, away being +x and a velocity of (0, 0, 4), the force
// points along (4, 0, -4).
glm::vec3 SteeringBehavior::flee(const glm::vec3& point, float weight) const {
    const glm::vec3 desired = eng::normalizeSafe(m_position - point) * m_owner->getMaxSpeed();
    return eng::normalizeSafe(desired - m_velocity) * m_maxForce * weight;
}

glm::vec3 SteeringBehavior::arrive(const glm::vec3& point, float weight) const {
    const glm::vec3 toPoint = point - m_position;
    const float d = glm::length(toPoint);
    const glm::vec3 direction = d > 0.0f ? toPoint / d : glm::vec3(0.0f);
    // The distance covered in two ticks at top speed: 5 units per second and ticks of 0.1 seconds
    // give 1 unit. The branch below needs slowing > d >= 0, so it never divides by zero.
    const float slowing = m_owner->getMaxSpeed() * 2.0f * m_owner->getLastTickLength();
    if (slowing > d) {
        if (m_arrived)
            return glm::vec3(0.0f);
        return direction * (weight * 0.5f * m_maxForce * (slowing - d) / slowing);
    }
    return direction * m_maxForce * weight;
}

glm::vec3 SteeringBehavior::separation(const std::vector<eng::Handle<SteeringEntity> >& neighbours, float weight) {
    m_separationForce = glm::vec3(0.0f);
    // A monster that has arrived holds its place, and one on its way home is not pushed off its
    // route.
    if ((isOn(PURSUIT) && m_arrived) || (isOn(WANDER) && m_returningHome))
        return m_separationForce;
    const float budget = m_maxForce * weight;
    const float ownerRadius = m_owner->getRadius();
    // Gaps run from edge to edge: the distance between centres less both radii, negative when the
    // two overlap.
    float targetGap = -1.0f;
    if (isOn(PURSUIT))
        targetGap = glm::length(m_target->getPosition() - m_position) - ownerRadius - m_target->getRadius();
    const SteeringEntity* self = m_owner.get();
    for (const eng::Handle<SteeringEntity>& neighbour : neighbours) {
        // The target is left out because its push would work against the pursuit.
        if (!neighbour || neighbour.get() == self || neighbour.get() == m_target.get())
            continue;
        const glm::vec3 toNeighbour = neighbour->getPosition() - m_position;
        const float gap = glm::length(toNeighbour) - ownerRadius - neighbour->getRadius();
        // Written as a negation so that a gap that is not a number is skipped as well.
        if (!(gap < m_separationRange))
            continue;
        // During pursuit only neighbours nearer than the target push: with a target gap of 2, a
        // neighbour at 3 is ignored.
        if (isOn(PURSUIT) && !(gap < targetGap))
            continue;
        glm::vec3 direction = toNeighbour;
        if (std::fabs(gap) < SEPARATION_EPSILON) {
            // Touching exactly: no way apart to prefer, so pick one.
            const float u1 = sharedUnitDraw();
            // Two statements fix the order of the draws; C++ does not specify the order in which
            // function arguments are evaluated.
            const float u2 = sharedUnitDraw();
            direction = glm::vec3(u2, 0.0f, u1);
        }
        // A monster without a radius has no range to scale by: overlapping neighbours push fully.
        const float closeness = m_separationRange > 0.0f ? 1.0f - gap / m_separationRange : 1.0f;
        // Closeness is 0 at the edge of the range, 1 at touch and above 1 on overlap: with range
        // 1, a gap of 0.25 gives 0.75 and one of -0.5 gives 1.5. The minus sign points the push
        // away from the neighbour.
        m_separationForce += direction * -(closeness * budget);
    }
    // Several neighbours together may not push harder than the weighted share of the maximum
    // force.
    if (glm::length(m_separationForce) > budget)
        m_separationForce = eng::normalizeSafe(m_separationForce) * budget;
    return m_separationForce;
}

// Tries its cases in order: arrived, no approach point, too close, too far from a moving target,
// and otherwise in range. It relies on updatePursuit having refreshed m_arrived and
// m_approachPoint this tick.
glm::vec3 SteeringBehavior::pursuit(float weight) {
    if (m_arrived)
        return glm::vec3(0.0f);
    // With no point to go to, the monster roams, using the pursuit weight and wander's goals and
    // draws.
    if (!m_approachValid)
        return wander(weight);
    const glm::vec3 targetPosition = m_target->getPosition();
    const glm::vec3 toTarget = targetPosition - m_position;
    const float d = glm::length(toTarget);
    const float relativeHeading = glm::dot(m_heading, m_target->getHeading());

    if (m_backingOff && d > m_midPursuitRange) {
        m_owner->stop(true);
        m_backingOff = false;
    }
    // With ranges 4 and 10 the monster starts to flee at 3.9 and keeps fleeing at 5, until the
    // check above ends it beyond 7.
    if (m_backingOff || d < m_minPursuitRange) {
        const glm::vec3 result = flee(targetPosition, weight);
        if (!m_backingOff && m_minPursuitRange > d)
            m_backingOff = true;
        return result;
    }
    if (d > m_maxPursuitRange && d > m_owner->getRadius() + m_target->getRadius() && m_target->isMoving()) {
        glm::vec3 aim = targetPosition;
        // A target ahead that comes head-on is met where it is; any other is led.
        if (glm::dot(m_heading, toTarget) < 0.0f || relativeHeading > HEAD_ON) {
            // The lead time is the distance over the sum of both speeds, at most one second: 3
            // units at 4 + 2 gives half a second of the target's motion. If both speeds are zero,
            // the aim stays on the target.
            const float speeds = m_owner->getMaxSpeed() + m_target->getCurrentSpeed();
            if (speeds > 0.0f)
                aim = targetPosition + m_target->getVelocity() * std::min(d / speeds, 1.0f);
        }
        return seek(aim, weight);
    }
    // No force is added while a moving target is neither too close nor far enough to chase; the
    // approach point is used only once it stands still.
    if (m_target->isMoving())
        return glm::vec3(0.0f);
    return arrive(m_approachPoint, weight);
}

bool SteeringBehavior::updatePursuit(glm::vec3& out) {
    if (!isOn(PURSUIT))
        return false;
    if (!m_target) {
        // separation reads m_target whenever the pursuit bit is set, so the bit must be cleared
        // before calculate runs without a target.
        pursuitOff();
        return false;
    }
    // calculate has not run yet this tick, so its copy of the position is still the old one.
    m_position = m_owner->getPosition();
    const glm::vec3 targetPosition = m_target->getPosition();
    glm::vec3 point(0.0f);
    if (m_target->getApproachPosition(m_owner, m_minPursuitRange, point)) {
        if (m_minPursuitRange > 0.0f) {
            // Weave from side to side across the line to the target.
            const glm::vec3 dir = eng::normalizeSafe(targetPosition - m_position);
            // The sideways vector is level and at right angles to dir: for dir (0, 0, 1) it is (1,
            // 0, 0). An amplitude of 2 and a sway of 0.5 move the point 1 unit along it.
            const float sway = eng::fastSin(m_owner->getElapsedTime() * m_dodgeFrequency + m_dodgePhase);
            point += glm::vec3(dir.z, 0.0f, -dir.x) * m_dodgeAmplitude * sway;
        }
        m_approachPoint = point;
        m_approachValid = true;
    } else {
        m_approachValid = false;
    }
    const float d = glm::length(targetPosition - m_position);
    if (m_approachValid) {
        // Only a monster with a minimum range of exactly 0 can arrive at an approach point, and
        // only while the target stands still.
        if (m_minPursuitRange == 0.0f && !m_target->isMoving() &&
            glm::length(m_approachPoint - m_position) < ARRIVAL_DISTANCE) {
            out = m_approachPoint;
            m_arrived = true;
            return true;
        }
        // Once the target moves or the point shifts away, the flag falls and pursuit yields force
        // again.
        if (m_minPursuitRange == 0.0f)
            m_arrived = false;
        return false;
    }
    // Without an approach point, arrival is judged by the distance to the target itself, and the
    // caller still gets false. At exactly ARRIVAL_DISTANCE the flag keeps its value.
    if (!m_arrived && d < ARRIVAL_DISTANCE)
        m_arrived = true;
    else if (m_arrived && d > ARRIVAL_DISTANCE)
        m_arrived = false;
    return false;
}

// Needs a non-empty home path. The level offset is below about 0.85 units, well within the 1.73 at
// which wander counts the way point as reached, and the height is then taken from the path finder.
glm::vec3 SteeringBehavior::jitteredWayPoint() const {
    const float u1 = sharedUnitDraw();
    const float u2 = sharedUnitDraw();
    glm::vec3 p = m_homePath.front() + glm::vec3(WAY_POINT_JITTER * u2, 0.0f, WAY_POINT_JITTER * u1);
    p.y = m_pathFinder->getHeightAtPosition(p);
    return p;
}

glm::vec3 SteeringBehavior::wander(float weight) {
    // Drops at most one way point per tick. Clearing the goal matters after the last one: the
    // return then picks a random point in the home.
    if (!m_homePath.empty() && distanceSquared(m_position, m_homePath.front()) < WAY_POINT_REACHED_SQUARED) {
        m_homePath.erase(m_homePath.begin());
        m_hasGoal = false;
    }
    // Search nodes take precedence over returning home.
    if (!m_searchNodes.empty()) {
        // Patrol: the next node once the last one is reached.
        if (distanceSquared(m_position, m_goal) < WAY_POINT_REACHED_SQUARED)
            m_hasGoal = false;
        if (!m_hasGoal) {
            // The draw may repeat the node just reached; the next tick then finds it reached and
            // draws again.
            m_goal = m_searchNodes[(sharedRandom().nextInt() >> 1) % m_searchNodes.size()];
            m_hasGoal = true;
        }
    } else {
        if (m_returningHome) {
            if (m_insideHome) {
                m_returningHome = false;
            } else if (!m_homePath.empty()) {
                // The point is drawn anew on each tick of the return, so the aim shifts a little
                // around the way point.
                m_goal = jitteredWayPoint();
                m_hasGoal = true;
            } else if (!m_hasGoal) {
                m_goal = m_home->getRandomInternalPoint();
                m_hasGoal = true;
            }
        }
        if (!m_returningHome && m_home && !m_insideHome) {
            m_returningHome = true;
            // Without a path the goal is left alone, so the monster heads for the one that
            // calculate or setHome stored.
            if (!m_homePath.empty()) {
                m_goal = jitteredWayPoint();
                m_hasGoal = true;
            }
        }
    }
    // Free roaming aims at a point on a circle ahead of the monster. With radius 1.5 at distance
    // 5, the aim strays at most about 17 degrees from the heading.
    if (!m_returningHome && m_searchNodes.empty()) {
        const float jitter = m_owner->getLastTickLength() * m_wanderJitterFactor;
        const float u1 = sharedUnitDraw();
        const float u2 = sharedUnitDraw();
        // The difference of two draws is centred on zero, so the angle drifts to neither side. A
        // tick of 0.1 seconds changes it by less than 0.05 radians.
        m_wanderAngle += (u1 - u2) * jitter;
        m_wanderTarget =
            glm::vec3(std::cos(m_wanderAngle) * m_wanderRadius, 0.0f, std::sin(m_wanderAngle) * m_wanderRadius);
        return eng::normalizeSafe(m_wanderTarget + m_heading * m_wanderDistance) * m_maxForce * weight;
    }
    return eng::normalizeSafe(m_goal - m_position) * m_maxForce * weight;
}

// Returns how much of the feeler lies beyond the hit: a hit 2 units away on a feeler of 3 gives 1.
// The lift must be a named local so that it lasts through the query.
float SteeringBehavior::probe(const glm::vec3& feeler, const PathFinder::SceneObjectObstruction* lifted) {
    LiftedObstruction lift(*m_pathFinder, lifted);
    const glm::vec3 hit = m_pathFinder->nearestObstruction(m_ownerId, m_entityType, m_position, feeler);
    return m_feelerLength - glm::length(hit - m_position);
}

glm::vec3 SteeringBehavior::avoidObstructions(const glm::vec3& force) {
    const glm::vec3 reach = eng::normalizeSafe(force) * m_feelerLength;
    m_feelers[0] = m_position + reach;
    m_feelers[1] = m_position + rotateY(reach, FEELER_ANGLE);
    m_feelers[2] = m_position + rotateY(reach, -FEELER_ANGLE);
    // A zero force has no direction to bend and stays zero.
    if (force == glm::vec3(0.0f))
        return force;

    // Feelers pass through the pursued scene object or prop: the monster means to reach it.
    eng::Handle<PathFinder::SceneObjectObstruction> lifted;
    if (m_target && m_target->isObstructionEntity())
        lifted = m_pathFinder->findObstruction(m_target->getEntityId());
    const float plus = probe(m_feelers[1], lifted.get());
    const float minus = probe(m_feelers[2], lifted.get());
    const float centre = probe(m_feelers[0], lifted.get());

    // All three are blocked right at the monster's own position, so the force is turned back.
    if (centre == m_feelerLength && plus == m_feelerLength && minus == m_feelerLength)
        return rotateY(force, eng::PI);

    glm::vec3 f = force;
    // Each side feeler turns the force away from its own side, by up to 90 degrees: a depth of 1.5
    // out of 3 gives 45. Equal depths on both sides cancel out.
    if (plus > PENETRATION_THRESHOLD)
        f = rotateY(f, -(plus / m_feelerLength) * eng::HALF_PI);
    if (minus > PENETRATION_THRESHOLD)
        f = rotateY(f, (minus / m_feelerLength) * eng::HALF_PI);
    if (centre > PENETRATION_THRESHOLD) {
        // The free share of the centre feeler. A depth of 2.25 gives 0.25, hence a full quarter
        // turn at half force; a depth of 0.75 gives 0.75, hence a turn of 22.5 degrees at three
        // quarters of the force.
        const float k = 1.0f - centre / m_feelerLength;
        // The way round is kept for a while, so that the monster does not dither in front of a wall.
        const IceUtil::Time now = m_clock->now();
        if (now > m_nextTurnChange) {
            // Turns towards the side whose feeler is less blocked; a tie gives the negative side.
            m_turnSign = minus > plus ? 1.0f : -1.0f;
            m_nextTurnChange = now + TURN_HOLD_TIME;
        }
        if (k < 0.5f)
            f = rotateY(f, m_turnSign * eng::HALF_PI) * 0.5f;
        else
            f = rotateY(f, (1.0f - k) * m_turnSign * eng::HALF_PI) * k;
    }
    return f;
}

} // namespace LevelServer
