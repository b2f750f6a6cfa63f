// What the scene answers about space, and its listener operations and filter factories.
//
// The area and wedge queries test the cheap conditions first (identity, targetable, squared
// distances) and cast rays for the line of sight only after sorting, candidate by candidate,
// until enough are found.
#include "levelscene/Scene.h"

#include "level/Entity.h"
#include "level/Monster.h"
#include "levelscene/GroundAngles.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/ListenerManager.h"
#include "util/Shape.h"

#include <eng/Exception>

#include <algorithm>
#include <cmath>
#include <utility>

namespace LevelServer {

namespace {

// Below this squared distance an entity stands on the query point and has no bearing.
const double COINCIDENT = 2.220446049250313e-16; // 2^-52

// The queries gather entities kind by kind in this order. Because the later sort is stable, the
// order also settles ties: a character and a monster at the same distance come out character
// first.
const uint8_t KINDS[] = {Scene::KIND_CHARACTER, Scene::KIND_MONSTER, Scene::KIND_SCENE_OBJECT, Scene::KIND_PROP};

// Height counts here, unlike in the ground distance that the area query compares and sorts by.
float distanceSquared(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The sort key and its entity. The key is a squared ground distance in the area query and a plain
// distance in the wedge query, which is fine because keys are compared only within one query.
typedef std::pair<float, eng::Handle<Entity> > Candidate;

void sortByKey(std::vector<Candidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.first < b.first; });
}

} // namespace

// Turns a mask of KIND bits into the node type codes that listener filters test against. Other
// bits are ignored, and a mask with none of the four gives an empty list.
std::vector<int32_t> Scene::entityTypesFromMask(int16_t mask) {
    std::vector<int32_t> types;
    if (mask & KIND_CHARACTER) types.push_back(SceneNode::TYPE_CHARACTER);
    if (mask & KIND_MONSTER) types.push_back(SceneNode::TYPE_MONSTER);
    if (mask & KIND_SCENE_OBJECT) types.push_back(SceneNode::TYPE_SCENE_OBJECT);
    if (mask & KIND_PROP) types.push_back(SceneNode::TYPE_PROP);
    return types;
}

// Sorted candidates, walked for the line of sight and the limit; shared by the area and wedge
// queries.
static std::vector<eng::Handle<Entity> > takeCandidates(const Scene& scene, std::vector<Candidate>& candidates,
                                                       const glm::vec3& point, int maxCount, bool lineOfSight) {
    // Nearest first, so that the limit keeps the nearest entities. With a limit of 2 and five
    // candidates of which the nearest is blocked, the second and third are returned and the last
    // two cost no ray.
    sortByKey(candidates);
    std::vector<eng::Handle<Entity> > result;
    for (const Candidate& candidate : candidates) {
        if (lineOfSight) {
            // An entity whose node is no longer found by id is dropped here, but only when line of
            // sight is asked for; otherwise the node is not looked up.
            const SceneNode* node = scene.findNode(candidate.second->getId());
            if (!node || scene.isLineBlocked(point, *node)) continue;
        }
        result.push_back(candidate.second);
        // -1, 0 and other non-positive counts are never reached: no limit.
        if (static_cast<int>(result.size()) == maxCount) break;
    }
    return result;
}

std::vector<eng::Handle<Entity> > Scene::beingsInArea(int16_t mask, const eng::Handle<Entity>& source,
                                                      const glm::vec3& point, float range, float facing, int angle,
                                                      int maxCount, bool lineOfSight) const {
    // Half the opening, in radians, since the test below measures the deviation to either side of
    // the facing: an angle of 90 gives about 0.785.
    const float halfAngle = wrapClosed(static_cast<float>(angle) * TWO_PI / 360.0f * 0.5f);
    // Bearings lie in [0, 2pi]; a facing outside that turn (a heading of -pi/2 from atan2, say)
    // would make 2pi - diff negative and let bearings far off the facing through.
    facing = wrapClosed(facing);
    const float rangeSquared = range * range;
    std::vector<Candidate> candidates;
    for (uint8_t kind : KINDS) {
        if (!(mask & kind)) continue;
        const EntitiesByKind::const_iterator list = m_entitiesByKind.find(kind);
        if (list == m_entitiesByKind.end()) continue;
        for (const eng::Handle<EntityNode>& node : list->second) {
            const eng::Handle<Entity> entity = node->getEntity();
            // A scene object's node is filed before its object is built.
            if (!entity) continue;
            // The source is read for each candidate that has an entity, so callers must pass one
            // even when nothing needs excluding.
            if (entity->getId() == source->getId()) continue;
            if (!entity->isTargetable()) continue;
            const glm::vec3& position = node->getPosition();
            // A full turn needs no bearing test. Below that, an entity standing on the point keeps
            // the facing as its bearing and so deviates by 0.
            if (angle < 360) {
                float bearing = facing;
                if (std::fabs(static_cast<double>(distanceSquared(point, position))) >= COINCIDENT) {
                    // Bearing 0 points along +z and a quarter turn along +x. This is not the
                    // convention of SceneNode's heading, which measures from the x axis, so the
                    // two must not be mixed.
                    bearing = std::atan2(position.x - point.x, position.z - point.z);
                    if (bearing < 0.0f) bearing += TWO_PI;
                }
                const float diff = std::fabs(facing - bearing);
                // Takes the shorter way round the circle. Facing 0.1 and bearing 6.2 differ by
                // 6.1, but across the zero mark only by about 0.18, which a 90 degree opening
                // accepts.
                if (std::min(diff, TWO_PI - diff) > halfAngle) continue;
            }
            const float groundSquared = groundDistanceSquared(position, point);
            const float radius = entity->getSize();
            // The entity's size widens the range as a sum of squares: range 4 and size 3 accept
            // ground distances below 5, not 7.
            if (groundSquared < radius * radius + rangeSquared) candidates.push_back(Candidate(groundSquared, entity));
        }
    }
    return takeCandidates(*this, candidates, point, maxCount, lineOfSight);
}

// Works in two passes: a circle of the given length around the point thins out the entities, then
// a four-sided outline on the ground decides. Sorting, sight and the limit are left to
// takeCandidates.
std::vector<eng::Handle<Entity> > Scene::beingsInWedge(int16_t mask, const eng::Handle<Entity>& source,
                                                       const glm::vec3& point, float length, float heading,
                                                       float startWidth, float endWidth, int maxCount,
                                                       bool lineOfSight) const {
    std::vector<eng::Handle<Entity> > kept;
    const float lengthSquared = length * length;
    for (uint8_t kind : KINDS) {
        if (!(mask & kind)) continue;
        const EntitiesByKind::const_iterator list = m_entitiesByKind.find(kind);
        if (list == m_entitiesByKind.end()) continue;
        for (const eng::Handle<EntityNode>& node : list->second) {
            const eng::Handle<Entity> entity = node->getEntity();
            if (!entity) continue;
            if (entity->getId() == source->getId()) continue;
            if (!entity->isTargetable()) continue;
            const float radius = entity->getSize();
            // Size matters only in this pass. The outline test below looks at the entity's
            // position alone, so a large entity standing just outside an edge is not found.
            if (groundDistanceSquared(entity->getPosition(), point) < radius * radius + lengthSquared)
                kept.push_back(entity);
        }
    }
    if (kept.empty()) return kept;

    // After the broad phase, which used the given length: only what it kept can be found.
    if (length == 0.0f) length = source->getSize() + 0.5f;

    // The wedge runs along (s, c) in (x, z), the same convention as the bearings of beingsInArea,
    // and its sides lie along (c, -s). Heading 0 from the origin with length 10 and widths 2 and 4
    // gives the corners (-1, 0), (-2, 10), (2, 10) and (1, 0).
    const float s = std::sin(heading);
    const float c = std::cos(heading);
    const float a = startWidth * 0.5f;
    const float b = endWidth * 0.5f;
    // Corners on the ground plane as (x, z).
    const float cx[4] = {point.x - c * a, point.x + s * length - c * b, point.x + s * length + c * b, point.x + c * a};
    const float cz[4] = {point.z + s * a, point.z + c * length + s * b, point.z + c * length - s * b, point.z - s * a};

    std::vector<Candidate> candidates;
    for (const eng::Handle<Entity>& entity : kept) {
        const glm::vec3 p = entity->getPosition();
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const int j = (i + 1) % 4;
            // The sign tells on which side of the edge the entity stands, and it relies on the
            // corner order above; reversing that order would turn inside into outside. For the
            // example corners, (0, 5) gives -15 at the first edge and passes, while (3, 5) gives
            // 15 at the third and fails. A point on an edge gives 0 and counts as inside.
            const float cross = (cx[j] - cx[i]) * (p.z - cz[i]) - (cz[j] - cz[i]) * (p.x - cx[i]);
            if (cross > 0.0f) inside = false;
        }
        // Height takes part in this order, though it played no role in the outline test.
        if (inside) candidates.push_back(Candidate(std::sqrt(distanceSquared(p, point)), entity));
    }
    return takeCandidates(*this, candidates, point, maxCount, lineOfSight);
}

// Applies no targetable, sight or count test and excludes no source. Results are unsorted: they
// follow the order of KINDS and, within a kind, the order of the scene's list.
std::vector<eng::Handle<Entity> > Scene::beingsInPolygon(int16_t mask, const eng::Handle<Polygon>& polygon) const {
    std::vector<eng::Handle<Entity> > result;
    for (uint8_t kind : KINDS) {
        if (!(mask & kind)) continue;
        const EntitiesByKind::const_iterator list = m_entitiesByKind.find(kind);
        if (list == m_entitiesByKind.end()) continue;
        for (const eng::Handle<EntityNode>& node : list->second) {
            const eng::Handle<Entity> entity = node->getEntity();
            if (!entity) continue;
            // Tests the entity's last known position, not the node's position as beingsInArea
            // does.
            if (polygon->containsPoint(entity->getLastKnownPosition())) result.push_back(entity);
        }
    }
    return result;
}

// A negative range means unlimited, leaving only the line of sight to decide. An entity without a
// node in this scene is out of range whatever the range.
bool Scene::isInRangeOfEntity(const eng::Handle<Entity>& a, const eng::Handle<Entity>& b, float range) const {
    const SceneNode* nodeA = findNode(a->getId());
    const SceneNode* nodeB = findNode(b->getId());
    if (!nodeA || !nodeB) return false;
    if (range >= 0.0f) {
        // Range is measured between the edges of the two entities, with half a unit of slack:
        // sizes 1 and 0.5 with range 2 reach 4, and the distance, height included, must be
        // strictly less.
        const float reach = a->getSize() + b->getSize() + 0.5f + range;
        // The negated comparison also rejects a distance that is not a number.
        if (!(reach * reach > distanceSquared(nodeA->getPosition(), nodeB->getPosition()))) return false;
    }
    return hasLineOfSight(nodeA, nodeB);
}

bool Scene::isInRangeOfPosition(const glm::vec3& point, const eng::Handle<Entity>& entity, float range) const {
    const SceneNode* node = findNode(entity->getId());
    if (!node) return false;
    if (range >= 0.0f) {
        // The point has no size of its own, so only the entity's is added: size 1 with range 2
        // reaches 3.5.
        const float reach = entity->getSize() + 0.5f + range;
        if (!(reach * reach > distanceSquared(point, node->getPosition()))) return false;
    }
    return !isLineBlocked(point, *node);
}

bool Scene::verifyLineOfSight(const eng::Handle<Entity>& a, const eng::Handle<Entity>& b) const {
    const SceneNode* to = findNode(b->getId());
    const SceneNode* from = findNode(a->getId());
    if (!from || !to) return false;
    return hasLineOfSight(from, to);
}

// An unknown id gives the origin, which cannot be told apart from a node that stands there.
glm::vec3 Scene::getPosition(const std::string& id) const {
    const SceneNode* node = findNode(id);
    return node ? node->getPosition() : glm::vec3(0.0f);
}

std::vector<Monster*> Scene::nearbyMonsters(const eng::Handle<Entity>& being, const glm::vec3& point,
                                            float range) const {
    // The being's size and the slack are added before squaring, the monster's size after it. A
    // being of size 1 with range 3 reaches 4.5, squared 20.25; a monster of size 2 raises the
    // bound to 24.25.
    const float reach = being->getSize() + range + 0.5f;
    const float reachSquared = reach * reach;
    std::vector<std::pair<float, Monster*> > candidates;
    const EntitiesByKind::const_iterator list = m_entitiesByKind.find(KIND_MONSTER);
    if (list != m_entitiesByKind.end()) {
        for (const eng::Handle<EntityNode>& node : list->second) {
            const eng::Handle<Entity> entity = node->getEntity();
            // The cast of an empty handle's null pointer gives null, so a node without an entity
            // is skipped by the same check as one that is no Monster.
            Monster* monster = dynamic_cast<Monster*>(entity.get());
            if (!monster || monster == being.get() || !monster->isTargetable()) continue;
            const float groundSquared = groundDistanceSquared(point, node->getPosition());
            const float radius = monster->getSize();
            if (groundSquared < radius * radius + reachSquared) candidates.push_back(std::make_pair(groundSquared, monster));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::pair<float, Monster*>& x, const std::pair<float, Monster*>& y) {
                         return x.first < y.first;
                     });
    // The result holds plain pointers, nearest first, that keep no monster alive; callers must not
    // hold them beyond the monsters' lifetime.
    std::vector<Monster*> monsters;
    monsters.reserve(candidates.size());
    for (const std::pair<float, Monster*>& candidate : candidates) monsters.push_back(candidate.second);
    return monsters;
}

// The id is checked before the filter, so an unknown id returns -1 even when the filter is empty.
int32_t Scene::addListener(const std::string& id, const eng::Handle<ListenerFilter>& filter, int16_t events) {
    if (!m_nodesByName.count(id)) return -1;
    // A listener without a filter would fail every listener pass of the level from now on.
    if (!filter) throw eng::IllegalArgumentException(__FILE__, __LINE__, "a listener needs a filter");
    // Only the low eight bits of the events are kept: 0x0103 registers as 0x03.
    return m_listenerManager->addListener(id, filter, static_cast<uint8_t>(events & 0xff));
}

void Scene::removeListeners(const std::vector<int32_t>& ids) { m_listenerManager->removeListeners(ids); }

void Scene::removeAllListeners(const std::string& id) { m_listenerManager->removeAllListeners(id); }

// This and the three factories below only build a filter and register nothing; it takes effect for
// a node once it is given to addListener.
eng::Handle<ListenerFilter> Scene::inRangeFilter(const std::vector<int32_t>& types, float range, float angle,
                                                 bool flag) const {
    return new InRangeFilter(types, range, angle, flag);
}

eng::Handle<ListenerFilter> Scene::inLosFilter(const std::vector<int32_t>& types, float range, bool flag) const {
    return new InLosFilter(types, range, flag);
}

eng::Handle<ListenerFilter> Scene::inPolygonFilter(const std::vector<int32_t>& types,
                                                   const eng::Handle<Polygon>& polygon) const {
    return new InPolygonFilter(polygon, types);
}

eng::Handle<ListenerFilter> Scene::crossedLineFilter(const std::vector<int32_t>& types,
                                                     const eng::Handle<LineSegment>& line) const {
    return new CrossedLineFilter(line, types);
}

} // namespace LevelServer
