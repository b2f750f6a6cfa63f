// Areas and lines of a level on the ground plane. Containment and crossing work on x and z; y
// only travels along in points. Random points come from sharedRandom(), each draw being the
// generator's next 32-bit value times 2^-32 in single precision.
//
// Level descriptions supply polygons (trip zones) and line segments (trip wires); scripts build
// circles and polygons. Listener filters admit entities inside a polygon or across a line, beings
// teleport to random points of a shape, and monsters keep a shape as their home area. A shape's
// geometry never changes after construction; only its id is given later, by the level.
//
// Lua classes "Shape" (getRandomInternalPoint, getId, containsPoint, pulse), "Circle" and
// "Polygon" (the Shape methods; Circle(point, radius) and Polygon({points}) construct) and
// "LineSegment" (the Shape methods, getStartPoint, getEndPoint). Shape and LineSegment cannot be
// constructed from scripts.
#ifndef LEVELSERVER_UTIL_SHAPE_H
#define LEVELSERVER_UTIL_SHAPE_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace LevelServer {

class LuaInvocation;

class Shape : public virtual EngObject {
public:
    virtual glm::vec3 getRandomInternalPoint() const = 0;
    virtual glm::vec3 getCenter() const = 0;
    virtual bool containsPoint(const glm::vec3& point) const = 0;
    // Does nothing, in every shape.
    virtual void pulse() {}

    // Empty when made; the level names the shapes that scripts add.
    const std::string& getId() const { return m_id; }
    void setId(const std::string& id) { m_id = id; }

    static LuaInvocation* luaMethods[];

private:
    std::string m_id;
};

class Circle : public Shape {
public:
    Circle(const glm::vec3& center, float radius);

    // Angle u1 * 2pi and distance u2 * radius from the centre, u1 drawn first; the distance is
    // not square-rooted, so the points crowd towards the centre. y is the centre's.
    glm::vec3 getRandomInternalPoint() const override;
    glm::vec3 getCenter() const override { return m_center; }
    // radius^2 > dx^2 + dz^2: a point on the rim is outside.
    bool containsPoint(const glm::vec3& point) const override;

    float getRadius() const { return m_radius; }

private:
    glm::vec3 m_center;
    float m_radius;
    float m_radiusSquared;
};

// An area bounded by its vertices in order, the outline closing from the last back to the first;
// made from a level description's trip zones and by scripts.
class Polygon : public Shape {
public:
    // The bounds start at the first vertex; with no vertices they stay at (0, 0, 0).
    explicit Polygon(const std::vector<glm::vec3>& vertices);

    // Uniform draws (x, then y, then z) in the bounds until one is inside. A polygon without
    // interior (fewer than three vertices, or all on one line) has no such point: after
    // MAX_RANDOM_DRAWS draws the bounds' centre is returned.
    glm::vec3 getRandomInternalPoint() const override;
    // The bounds' centre.
    glm::vec3 getCenter() const override;
    // Even-odd crossings on (x, z); never true without vertices.
    bool containsPoint(const glm::vec3& point) const override;

    const std::vector<glm::vec3>& getVertices() const { return m_vertices; }
    int32_t getVertexCount() const { return m_vertexCount; }
    const glm::vec3& getBoundsMin() const { return m_boundsMin; }
    const glm::vec3& getBoundsMax() const { return m_boundsMax; }

    static const int MAX_RANDOM_DRAWS = 1000;

private:
    std::vector<glm::vec3> m_vertices;
    int32_t m_vertexCount;
    glm::vec3 m_boundsMin;
    glm::vec3 m_boundsMax;
};

// A line between two points; made from a level description's trip wires and by scripts.
class LineSegment : public Shape {
public:
    LineSegment(const glm::vec3& start, const glm::vec3& end);

    // start + (end - start) * u for one draw u.
    glm::vec3 getRandomInternalPoint() const override;
    // The midpoint.
    glm::vec3 getCenter() const override;
    // On the line within 1e-3 and strictly between the end points, on (x, z).
    bool containsPoint(const glm::vec3& point) const override;

    const glm::vec3& getStartPoint() const { return m_start; }
    const glm::vec3& getEndPoint() const { return m_end; }

    // Whether a step from p to q crosses the segment, on (x, z). Both ends of either count: a
    // step that ends on the segment crosses it. A step of zero length crosses only where
    // containsPoint holds (strictly between the end points). A step along the segment's own line
    // crosses it even where the two do not overlap, and parallel lines apart never cross.
    bool intersects(const glm::vec3& p, const glm::vec3& q) const;

    static LuaInvocation* luaMethods[];

private:
    glm::vec3 m_start;
    glm::vec3 m_end;
};

} // namespace LevelServer

#endif
