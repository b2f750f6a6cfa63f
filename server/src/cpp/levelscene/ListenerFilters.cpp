/*
 * Decides whether an entity node counts as inside for a listener. Kind and state are separate
 * questions: matchesKind looks at type codes alone, while accepts applies the distance, cone,
 * sight, polygon or line test. Most of this is stateless, but the line-of-sight filter carries a
 * pass counter and a set of nodes awaiting a recheck, so its answers depend on advanceThrottle
 * being called as passes go by. The adapters at the end describe the filter classes to Lua.
 */
#include "levelscene/ListenerFilters.h"

#include "level/Entity.h"
#include "levelscene/GroundAngles.h"
#include "levelscene/SceneNode.h"
#include "lua/LuaInvocation.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <algorithm>
#include <cmath>

namespace LevelServer {

namespace {

// The kind is one value, not a bit mask, although the codes are powers of two: a combined kind
// such as 3 is admitted by no type.
bool admits(int32_t type, uint8_t kind) {
    const uint8_t CHARACTER = 1, MONSTER = 2, SCENE_OBJECT = 4, PROP = 8;
    switch (type) {
    case -1:
    case SceneNode::TYPE_ANY:
        return kind == CHARACTER || kind == MONSTER || kind == SCENE_OBJECT || kind == PROP;
    case SceneNode::TYPE_BEING:
        return kind == CHARACTER || kind == MONSTER;
    case SceneNode::TYPE_CHARACTER:
        return kind == CHARACTER;
    case SceneNode::TYPE_MONSTER:
        return kind == MONSTER;
    case SceneNode::TYPE_SCENE_OBJECT:
        return kind == SCENE_OBJECT;
    case SceneNode::TYPE_PROP:
        return kind == PROP;
    default:
        return false;
    }
}

} // namespace

ListenerFilter::~ListenerFilter() {}

TypeFilter::TypeFilter(const std::vector<int32_t>& types) : m_types(types) {}

TypeFilter::~TypeFilter() {}

bool TypeFilter::matchesKind(uint8_t kind) const {
    for (int32_t type : m_types) {
        if (admits(type, kind)) return true;
    }
    return false;
}

// Neither this nor the overrides below test the kind, so callers have to ask matchesKind as well.
bool TypeFilter::accepts(const SceneNode&, EntityNode&, bool, bool) { return true; }

// Squaring drops the sign, so a range of -5 acts as 5. An angle of 90 gives a half angle of about
// 0.785. A NaN angle fails the comparison with 360 and so means no cone.
InRangeFilter::InRangeFilter(const std::vector<int32_t>& types, float range, float angle, bool excludeFlying)
    : TypeFilter(types), m_rangeSquared(range * range), m_hasCone(angle < 360.0f), m_excludeFlying(excludeFlying),
      m_halfAngle(wrapClosed(TWO_PI * angle / 360.0f * 0.5f)) {}

InRangeFilter::~InRangeFilter() {}

bool InRangeFilter::accepts(const SceneNode& owner, EntityNode& node, bool, bool) {
    if (m_excludeFlying && node.getEntity()->isFlying()) return false;
    if (!node.isAlive()) return false;
    // With range 5, a node offset by 3 in x and 4 in z is outside, since 25 is not above 25.
    // Written as a negated test so that a NaN distance is rejected too.
    if (!(m_rangeSquared > groundDistanceSquared(owner.getPosition(), node.getPosition()))) return false;
    if (!m_hasCone) return true;
    // A node on the owner's own spot takes the owner's heading as its bearing.
    const float bearing = headingAngle(owner.getPosition(), node.getPosition(), owner.getHeading());
    // The smaller way round the circle counts: heading 0.1 and bearing 6.2 differ by 6.1, or about
    // 0.18 across zero, which is inside a 90 degree cone. The smaller value cannot exceed pi, so a
    // half angle above pi admits any finite bearing.
    const float d = std::fabs(wrapHalfOpen(owner.getHeading()) - bearing);
    return m_halfAngle > std::min(d, TWO_PI - d);
}

InLosFilter::InLosFilter(const std::vector<int32_t>& types, float range, bool everyTick)
    : TypeFilter(types), m_rangeSquared(range * range), m_throttleCounter(0), m_everyTick(everyTick) {}

InLosFilter::~InLosFilter() {}

bool InLosFilter::accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) {
    if (node.isAlive()) {
        // Bigger targets are seen from further away.
        const float size = node.getEntity()->getSize();
        // The sum is of squares, so range 10 and size 2 reach about 10.2, not 12.
        if (m_rangeSquared + size * size > groundDistanceSquared(owner.getPosition(), node.getPosition())) {
            if (m_everyTick) return node.canSee(&owner);
            // The counter starts at 0, so sight is computed for known nodes too until the first
            // advance.
            if (!fullCheck && m_throttleCounter != 0) {
                // The previous verdict stands until the next recheck.
                m_pending.insert(&node);
                return wasInside;
            }
            // A fresh verdict settles the node, so it no longer waits for a recheck.
            m_pending.erase(&node);
            return node.canSee(&owner);
        }
    }
    // A dead or out-of-range node must not stay queued for a sight test.
    if (!m_everyTick) m_pending.erase(&node);
    return false;
}

bool InLosFilter::advanceThrottle() {
    if (m_everyTick) return false;
    // Successive calls give 1, 2, 3, 0, so the fourth answers true. Calling more than once per
    // pass would shorten the interval between rechecks.
    m_throttleCounter = static_cast<int16_t>((m_throttleCounter + 1) % 4);
    return m_throttleCounter == 0;
}

InLosFilter::NodeSet InLosFilter::takePending() {
    NodeSet taken;
    // Swapping empties the member set before the caller walks the result, so accepts can insert
    // and erase pending nodes during that walk without disturbing the iteration.
    taken.swap(m_pending);
    return taken;
}

InPolygonFilter::InPolygonFilter(const eng::Handle<Polygon>& polygon, const std::vector<int32_t>& types)
    : TypeFilter(types), m_polygon(polygon) {}

InPolygonFilter::~InPolygonFilter() {}

bool InPolygonFilter::accepts(const SceneNode&, EntityNode& node, bool, bool) {
    if (!node.isAlive()) return false;
    // Uses the entity's last known position, whereas the range and sight filters measure from the
    // node's position.
    return m_polygon->containsPoint(node.getEntity()->getLastKnownPosition());
}

CrossedLineFilter::CrossedLineFilter(const eng::Handle<LineSegment>& line, const std::vector<int32_t>& types)
    : TypeFilter(types), m_line(line) {}

CrossedLineFilter::~CrossedLineFilter() {}

bool CrossedLineFilter::accepts(const SceneNode&, EntityNode& node, bool, bool) {
    // An empty line fails here for every node, not only for those that step.
    (void)*m_line;
    // For a character this call takes its trail, so a second line tested in the same pass sees
    // only the last step.
    return node.crossedLine(m_line);
}

namespace {

class ListenerFilterTraits : public LuaEngineObjectTraits {
public:
    typedef ListenerFilter Class;
    const char* className() const override { return "ListenerFilter"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(ListenerFilter::luaMethods); }
};

// The traits derive from one another as the filters do and inherit getMethods, so the derived ones
// hand over the same method table.
class TypeFilterTraits : public ListenerFilterTraits {
public:
    typedef TypeFilter Class;
    const char* className() const override { return "TypeFilter"; }
};

class CrossedLineFilterTraits : public TypeFilterTraits {
public:
    typedef CrossedLineFilter Class;
    const char* className() const override { return "CrossedLineFilter"; }
};

class InLosFilterTraits : public TypeFilterTraits {
public:
    typedef InLosFilter Class;
    const char* className() const override { return "InLosFilter"; }
};

class InPolygonFilterTraits : public TypeFilterTraits {
public:
    typedef InPolygonFilter Class;
    const char* className() const override { return "InPolygonFilter"; }
};

class InRangeFilterTraits : public TypeFilterTraits {
public:
    typedef InRangeFilter Class;
    const char* className() const override { return "InRangeFilter"; }
};

LuaAdapter<ListenerFilterTraits> listenerFilterAdapter;
LuaAdapter<TypeFilterTraits> typeFilterAdapter;
LuaAdapter<CrossedLineFilterTraits> crossedLineFilterAdapter;
LuaAdapter<InLosFilterTraits> inLosFilterAdapter;
LuaAdapter<InPolygonFilterTraits> inPolygonFilterAdapter;
LuaAdapter<InRangeFilterTraits> inRangeFilterAdapter;

} // namespace

// The single null entry means no methods. It is a constant initialiser, so the table is set before
// any dynamic initialisation, even though it stands below the adapters.
LuaInvocation* ListenerFilter::luaMethods[] = {nullptr};

} // namespace LevelServer
