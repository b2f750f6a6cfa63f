// The transform of a level element, read from its "spatial" child:
//
//     <spatial>
//       <translation x="1" y="0" z="2"/>
//       <rotation x="0" y="0.7071068" z="0" w="0.7071068"/>   (a quaternion, used as read)
//       <scale x="1" y="1" z="1"/>
//     </spatial>
//
// A point p maps to translation + rotate(rotation, scale * p). Missing values keep the identity's.
#ifndef LEVELSERVER_LEVELDATA_SPATIALTRANSFORM_H
#define LEVELSERVER_LEVELDATA_SPATIALTRANSFORM_H

#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

class TiXmlElement;

namespace eng {
class Node;
}

namespace LevelServer {

struct SpatialTransform {
    SpatialTransform() : translation(0.0f), rotation(1.0f, 0.0f, 0.0f, 0.0f), scale(1.0f) {}

    // Overwrites the components that the element's "translation", "rotation" and "scale"
    // children set, in document order (a later child wins for what it sets). A value is read
    // like "%lf": "2.5m" is 2.5, and one that does not start with a number leaves the component
    // as it was. Other children are skipped. A null element leaves the record as it is.
    void read(const TiXmlElement* spatial);

    // A new node of that name with this record as its local transform.
    eng::Handle<eng::Node> createNode(const std::string& name) const;

    // Scaled per axis, then rotated (the rotation as read, not normalised), then translated.
    glm::vec3 transformPoint(const glm::vec3& point) const;

    glm::vec3 translation;
    glm::quat rotation; // glm's order is (w, x, y, z)
    glm::vec3 scale;
};

// v + 2w(u x v) + 2u x (u x v) with u = (x, y, z) of q: the rotation of a vector by a quaternion,
// which is used as it stands (a quaternion that is not unit length also scales).
glm::vec3 rotateByQuaternion(const glm::quat& q, const glm::vec3& v);

} // namespace LevelServer

#endif
