// Filters decide which entity nodes a listener (levelscene/ListenerManager.h) counts as inside:
// entities of certain types, further limited by distance and view cone around the listener's
// owner, by line of sight from the owner, by a polygon, or by having crossed a line since the
// previous pass. Scripts get them from the scene's factories and hand them to addListener; a
// filter may serve several listeners.
//
// Type codes and the entity kinds they admit (kinds: 1 character, 2 monster, 4 scene object,
// 8 prop):
//
//     -1, 0   any entity     1, 2, 4, 8
//     1       any being      1, 2
//     2       character      1
//     3       monster        2
//     4       scene object   4
//     6       prop           8
//     others  (5, script, among them) none
//
// Ranges are compared squared and strictly, on x and z only. Angles are in degrees at
// construction; 2pi is the float 6.2831855.
//
// Lua classes "ListenerFilter", "TypeFilter", "CrossedLineFilter", "InLosFilter",
// "InPolygonFilter" and "InRangeFilter": opaque values without methods, which scripts cannot
// construct themselves.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVELSCENE_LISTENERFILTERS_H
#define LEVELSERVER_LEVELSCENE_LISTENERFILTERS_H

#include <eng/Handle>

#include <cstdint>
#include <set>
#include <vector>

namespace LevelServer {

class EntityNode;
class LineSegment;
class LuaInvocation;
class Polygon;
class SceneNode;

class ListenerFilter : public virtual EngObject {
public:
    ~ListenerFilter() override;

    // Whether nodes of the entity kind can pass at all.
    virtual bool matchesKind(uint8_t kind) const = 0;
    // Whether `node` passes now, as seen from the listener's `owner`. `wasInside` is the node's
    // verdict at its previous test, `fullCheck` whether the node is new to the listener.
    virtual bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) = 0;

    static LuaInvocation* luaMethods[];
};

// Admits the nodes of the kinds its type codes name, wherever they are.
class TypeFilter : public ListenerFilter {
public:
    explicit TypeFilter(const std::vector<int32_t>& types);
    ~TypeFilter() override;

    // The first type code admitting the kind decides; an empty list admits nothing.
    bool matchesKind(uint8_t kind) const override;
    bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) override;

    const std::vector<int32_t>& getTypes() const { return m_types; }

private:
    std::vector<int32_t> m_types;
};

// Living nodes closer than the range, optionally within a view cone around the owner's heading
// and optionally only those that do not fly.
class InRangeFilter : public TypeFilter {
public:
    // An angle of 360 or more has no cone. The half angle (angle / 2, in radians) is brought into
    // [0, 2pi] by whole turns, so a negative angle opens the cone: -90 gives 7pi/4.
    InRangeFilter(const std::vector<int32_t>& types, float range, float angle, bool excludeFlying);
    ~InRangeFilter() override;

    bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) override;

    float getRangeSquared() const { return m_rangeSquared; }
    bool hasCone() const { return m_hasCone; }
    float getHalfAngle() const { return m_halfAngle; }

private:
    float m_rangeSquared;
    bool m_hasCone;
    bool m_excludeFlying;
    float m_halfAngle;
};

// Living nodes within the range (widened by the node's size: range^2 + size^2) that the owner
// can see. Rays are costly, so unless everyTick is set a node's line of sight is computed only
// when the node is new to the listener, or at one pass in four: in between, a node in range
// keeps its previous verdict and waits in the pending set for the pass whose counter comes back
// to 0. Range and alive state are tested every time, so a node leaving the range leaves at once.
//
// The counter and the pending set belong to the filter, whichever listener uses it. The
// pending set holds node pointers without references: the listener manager forgets a node here
// when the scene removes it (ListenerManager::forgetNode), and empties it when no listener uses
// the filter any more.
class InLosFilter : public TypeFilter {
public:
    typedef std::set<EntityNode*> NodeSet;

    InLosFilter(const std::vector<int32_t>& types, float range, bool everyTick);
    ~InLosFilter() override;

    bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) override;

    // Unless everyTick: counts the pass modulo 4 and answers true when the counter came back
    // to 0, a pass that rechecks the pending nodes. With everyTick: false, and nothing changes.
    bool advanceThrottle();
    void forgetPending(EntityNode* node) { m_pending.erase(node); }
    // Hands over the pending nodes and leaves none.
    NodeSet takePending();
    void clearPending() { m_pending.clear(); }

    bool isEveryTick() const { return m_everyTick; }
    float getRangeSquared() const { return m_rangeSquared; }
    int16_t getThrottleCounter() const { return m_throttleCounter; }
    const NodeSet& getPending() const { return m_pending; }

private:
    float m_rangeSquared;
    int16_t m_throttleCounter;
    bool m_everyTick;
    NodeSet m_pending;
};

// Living nodes whose entity's last known position lies inside the polygon.
class InPolygonFilter : public TypeFilter {
public:
    // The polygon may be empty; asking the filter then is the null-handle failure.
    InPolygonFilter(const eng::Handle<Polygon>& polygon, const std::vector<int32_t>& types);
    ~InPolygonFilter() override;

    bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) override;

    const eng::Handle<Polygon>& getPolygon() const { return m_polygon; }

private:
    eng::Handle<Polygon> m_polygon;
};

// Nodes whose last step crossed the line: a being enters at the pass in which it crossed and,
// its next step no longer crossing, leaves at the following one. Only beings step; there is no
// alive test.
class CrossedLineFilter : public TypeFilter {
public:
    // The line may be empty; asking the filter then is the null-handle failure.
    CrossedLineFilter(const eng::Handle<LineSegment>& line, const std::vector<int32_t>& types);
    ~CrossedLineFilter() override;

    bool accepts(const SceneNode& owner, EntityNode& node, bool wasInside, bool fullCheck) override;

    const eng::Handle<LineSegment>& getLine() const { return m_line; }

private:
    eng::Handle<LineSegment> m_line;
};

} // namespace LevelServer

#endif
