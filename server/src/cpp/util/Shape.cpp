/*
 * Implements circles, polygons and line segments for hit tests and random points, and exposes them
 * to Lua. Containment and crossing are decided in the x-z plane, so height plays no part in them.
 * Random points draw from the shared generator, so each call advances the sequence its other users
 * see. The traits near the end give each adapter a class name and method tables, and a factory
 * where scripts may construct the shape.
 */
#include "util/Shape.h"

#include "lua/LuaInvocation.h"
#include "util/Utils.h"

#include <eng/GraphicsTypes>
#include <eng/Random>

#include <glm/common.hpp>

#include <cmath>

#include <lua.hpp>

namespace LevelServer {

Circle::Circle(const glm::vec3& center, float radius)
    : m_center(center), m_radius(radius), m_radiusSquared(radius * radius) {}

glm::vec3 Circle::getRandomInternalPoint() const {
    // Separate statements fix which draw becomes the angle; C++ leaves the order of draws within
    // one argument list open.
    const float u1 = eng::randomUnitFloat(sharedRandom());
    const float u2 = eng::randomUnitFloat(sharedRandom());
    const float angle = u1 * 3.1415927f * 2.0f;
    // Distance is linear in the draw, so points gather towards the centre: the inner half of the
    // radius holds a quarter of the area but gets half of an even spread of draws.
    const float distance = m_radius * u2;
    return glm::vec3(m_center.x + std::sin(angle) * distance, m_center.y, m_center.z + std::cos(angle) * distance);
}

bool Circle::containsPoint(const glm::vec3& point) const {
    const float dx = m_center.x - point.x;
    const float dz = m_center.z - point.z;
    // The rim is outside: with radius 5, an offset of (3, 4) gives 25 > 25, which is false. A
    // circle of radius 0 contains nothing.
    return m_radiusSquared > dx * dx + dz * dz;
}

Polygon::Polygon(const std::vector<glm::vec3>& vertices)
    : m_vertices(vertices), m_vertexCount(static_cast<int32_t>(vertices.size())), m_boundsMin(0.0f),
      m_boundsMax(0.0f) {
    // front() needs a vertex; an empty polygon keeps both bounds, and so its centre, at the
    // origin.
    if (vertices.empty()) return;
    // Starting from a real vertex keeps the origin from stretching the box of a polygon that lies
    // away from it.
    m_boundsMin = m_boundsMax = vertices.front();
    for (const glm::vec3& v : vertices) {
        m_boundsMin = glm::min(m_boundsMin, v);
        m_boundsMax = glm::max(m_boundsMax, v);
    }
}

glm::vec3 Polygon::getRandomInternalPoint() const {
    const glm::vec3 extent = m_boundsMax - m_boundsMin;
    // Draws from the bounding box until a point falls inside. The limit ends the search for a
    // polygon with little or no area, which might otherwise never finish.
    for (int draw = 0; draw < MAX_RANDOM_DRAWS; ++draw) {
        const float ux = eng::randomUnitFloat(sharedRandom());
        const float uy = eng::randomUnitFloat(sharedRandom());
        const float uz = eng::randomUnitFloat(sharedRandom());
        const glm::vec3 point = m_boundsMin + extent * glm::vec3(ux, uy, uz);
        if (containsPoint(point)) return point;
    }
    // This is the middle of the box, which can lie outside a concave polygon.
    return getCenter();
}

glm::vec3 Polygon::getCenter() const {
    // Widening to double keeps the difference of two large floats of opposite sign from
    // overflowing.
    return glm::vec3(static_cast<float>(m_boundsMin.x + (static_cast<double>(m_boundsMax.x) - m_boundsMin.x) * 0.5),
                     static_cast<float>(m_boundsMin.y + (static_cast<double>(m_boundsMax.y) - m_boundsMin.y) * 0.5),
                     static_cast<float>(m_boundsMin.z + (static_cast<double>(m_boundsMax.z) - m_boundsMin.z) * 0.5));
}

bool Polygon::containsPoint(const glm::vec3& p) const {
    bool inside = false;
    const size_t n = m_vertices.size();
    // j trails i by one, and the first round takes the closing edge from the last vertex to the
    // first. With no vertices n - 1 wraps around, but the loop ends before j is used.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec3& vi = m_vertices[i];
        const glm::vec3& vj = m_vertices[j];
        // One end must lie strictly above p.z and the other not, so a vertex shared by two edges
        // is not counted twice on a pass through it. Level edges are skipped, which keeps the
        // division below from dividing by zero.
        if ((vj.z > p.z) != (vi.z > p.z)) {
            // In the square from (0, 0) to (4, 4), the point (1, 2) meets edges at x = 4 and x =
            // 0; only 4 > 1 flips the flag, so it is inside.
            const float x = (p.z - vi.z) * (vj.x - vi.x) / (vj.z - vi.z) + vi.x;
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

LineSegment::LineSegment(const glm::vec3& start, const glm::vec3& end) : m_start(start), m_end(end) {}

glm::vec3 LineSegment::getRandomInternalPoint() const {
    const float u = eng::randomUnitFloat(sharedRandom());
    // One draw for all three coordinates keeps the point on the segment; separate draws would
    // scatter it through the surrounding box.
    return m_start + (m_end - m_start) * u;
}

glm::vec3 LineSegment::getCenter() const {
    return glm::vec3(static_cast<float>(m_start.x + (static_cast<double>(m_end.x) - m_start.x) * 0.5),
                     static_cast<float>(m_start.y + (static_cast<double>(m_end.y) - m_start.y) * 0.5),
                     static_cast<float>(m_start.z + (static_cast<double>(m_end.z) - m_start.z) * 0.5));
}

bool LineSegment::containsPoint(const glm::vec3& p) const {
    const float dx = m_end.x - m_start.x;
    const float dz = m_end.z - m_start.z;
    const float qx = p.x - m_start.x;
    const float qz = p.z - m_start.z;
    // This is the segment's length times the point's distance from its line, so the tolerance
    // narrows with length: about 0.001 for length 1, 0.0001 for length 10.
    const float cross = dz * qx - dx * qz;
    // The dot product runs from 0 at the start to the squared length at the end. Both limits are
    // strict, so the end points, and any segment of zero length, contain nothing.
    const float dot = dx * qx + dz * qz;
    // The single-precision value just above 10^-6.
    return cross * cross < 1.0000001e-6f && 0.0f < dot && dot < dx * dx + dz * dz;
}

bool LineSegment::intersects(const glm::vec3& p, const glm::vec3& q) const {
    // A step without extent has no direction: d and a would be 0 below, and a point on the line
    // beyond the segment's ends would count as a hit.
    if (p.x == q.x && p.z == q.z) return containsPoint(glm::vec3(p.x, 0.0f, p.z));
    // With the segment start + t (end - start) and the step p + u (q - p): t = a / d, u = b / d.
    const float ex = m_end.x - m_start.x;
    const float ez = m_end.z - m_start.z;
    const float sx = q.x - p.x;
    const float sz = q.z - p.z;
    const float wx = m_start.x - p.x;
    const float wz = m_start.z - p.z;
    // For the segment (0, 0) to (4, 0) and the step (1, -1) to (1, 1), d = 8, a = 2 and b = 4, so
    // t = 0.25 and u = 0.5: they cross at (1, 0).
    const float d = ex * sz - ez * sx;
    const float a = sx * wz - sz * wx;
    const float b = ex * wz - ez * wx;
    if (d != 0.0f) {
        const float t = a / d;
        const float u = b / d;
        // Touching at an end counts here, unlike in containsPoint.
        return 0.0f <= t && t <= 1.0f && 0.0f <= u && u <= 1.0f;
    }
    // Parallel: only a step on the segment's own line counts, overlapping or not.
    return a == 0.0f && b == 0.0f;
}

namespace {

// The derived traits redeclare Class to hide this one. Those for circle and polygon change only
// the name and inherit this method table.
class ShapeTraits : public LuaEngineObjectTraits {
public:
    typedef Shape Class;
    const char* className() const override { return "Shape"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(Shape::luaMethods); }
};

class CircleTraits : public ShapeTraits {
public:
    typedef Circle Class;
    const char* className() const override { return "Circle"; }
};

class PolygonTraits : public ShapeTraits {
public:
    typedef Polygon Class;
    const char* className() const override { return "Polygon"; }
};

class LineSegmentTraits : public ShapeTraits {
public:
    typedef LineSegment Class;
    const char* className() const override { return "LineSegment"; }
    // The override replaces the inherited version, so it calls it first; otherwise segments would
    // lose the common shape methods.
    void getMethods(LuaMethodArrays& arrays) const override {
        ShapeTraits::getMethods(arrays);
        arrays.push_back(LineSegment::luaMethods);
    }
};

// Circle(center, radius).
eng::Handle<Circle> newCircle(LuaState& state) {
    const glm::vec3 center = state.get<glm::vec3>(1);
    const float radius = state.get<float>(2);
    return new Circle(center, radius);
}

// Polygon({point, ...}): entries 1 to the table's length, each a point.
eng::Handle<Polygon> newPolygon(LuaState& state) {
    std::vector<glm::vec3> vertices;
    state.get(1, vertices);
    return new Polygon(vertices);
}

LuaAdapter<ShapeTraits> shapeAdapter;
LuaAdapter<CircleTraits> circleAdapter(&newCircle);
LuaAdapter<PolygonTraits> polygonAdapter(&newPolygon);
LuaAdapter<LineSegmentTraits> lineSegmentAdapter;

} // namespace

// The closing null marks the end, since getMethods passes the array on without a length; new
// entries go before it.
LuaInvocation* Shape::luaMethods[] = {luaMethod("getRandomInternalPoint", &Shape::getRandomInternalPoint),
                                      luaMethod("getId", &Shape::getId),
                                      luaMethod("containsPoint", &Shape::containsPoint),
                                      luaMethod("pulse", &Shape::pulse), nullptr};

LuaInvocation* LineSegment::luaMethods[] = {luaMethod("getStartPoint", &LineSegment::getStartPoint),
                                            luaMethod("getEndPoint", &LineSegment::getEndPoint), nullptr};

} // namespace LevelServer
