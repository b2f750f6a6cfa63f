// Areas of a level on the ground plane. Containment works on x and z; y only travels along in
// points. Random points come from sharedRandom(), each draw being the generator's next 32-bit
// value times 2^-32 in single precision.
//
// The path finder samples random free points of a shape, and monsters keep a shape as their home
// area. Shapes never change after construction.
#ifndef LEVELSERVER_UTIL_SHAPE_H
#define LEVELSERVER_UTIL_SHAPE_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>

namespace LevelServer {

class Shape : public virtual EngObject {
public:
    virtual glm::vec3 getRandomInternalPoint() const = 0;
    virtual glm::vec3 getCenter() const = 0;
    virtual bool containsPoint(const glm::vec3& point) const = 0;

    // Empty when made; the level names the shapes that scripts add.
    const std::string& getId() const { return m_id; }
    void setId(const std::string& id) { m_id = id; }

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

} // namespace LevelServer

#endif
