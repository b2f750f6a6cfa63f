/*
 * Reads a level element's translation, rotation and scale, then applies them either to an engine
 * node or directly to a point. Reading writes into the record's present values, so a fresh record
 * supplies the identity for whatever the XML omits. Node creation and point mapping use the same
 * three fields.
 */
#include "leveldata/SpatialTransform.h"

#include <eng/Node>

#include <glm/geometric.hpp>

#include <tinyxml.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace LevelServer {

namespace {

// The attribute read like "%lf" into a float; the component stays when the attribute is missing
// or does not start with a number. Doubles beyond the float range become infinities explicitly,
// since converting them to float is undefined.
void readComponent(const TiXmlElement* element, const char* name, float& component) {
    const char* text = element->Attribute(name);
    if (!text) return;
    double value = 0.0;
    if (std::sscanf(text, "%lf", &value) != 1) return;
    // For example "1e39" exceeds the float maximum of about 3.4e38 and becomes infinity. A NaN
    // fails both comparisons and reaches the cast, which keeps it NaN.
    if (value > FLT_MAX)
        component = INFINITY;
    else if (value < -FLT_MAX)
        component = -INFINITY;
    else
        component = static_cast<float>(value);
}

} // namespace

void SpatialTransform::read(const TiXmlElement* spatial) {
    if (!spatial) return;
    for (const TiXmlElement* child = spatial->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string& tag = child->ValueStr();
        if (tag == "translation") {
            readComponent(child, "x", translation.x);
            readComponent(child, "y", translation.y);
            readComponent(child, "z", translation.z);
        } else if (tag == "rotation") {
            // Components left out keep their old value: on a fresh record, a rotation giving only
            // y as 1 keeps w at 1, a quaternion of squared length 2.
            readComponent(child, "x", rotation.x);
            readComponent(child, "y", rotation.y);
            readComponent(child, "z", rotation.z);
            readComponent(child, "w", rotation.w);
        } else if (tag == "scale") {
            readComponent(child, "x", scale.x);
            readComponent(child, "y", scale.y);
            readComponent(child, "z", scale.z);
        }
    }
}

eng::Handle<eng::Node> SpatialTransform::createNode(const std::string& name) const {
    eng::Handle<eng::Node> node(new eng::Node(name));
    node->setTranslation(translation);
    node->setRotation(rotation);
    node->setScale(scale);
    return node;
}

glm::vec3 SpatialTransform::transformPoint(const glm::vec3& point) const {
    // With scale 2 and translation (1, 0, 0), point (1, 0, 0) maps to (3, 0, 0): the translation
    // itself is not scaled.
    return translation + rotateByQuaternion(rotation, scale * point);
}

glm::vec3 rotateByQuaternion(const glm::quat& q, const glm::vec3& v) {
    // A quarter turn about y, with y and w both 0.7071, takes (1, 0, 0) to (0, 0, -1).
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 uv = glm::cross(u, v);
    return v + 2.0f * q.w * uv + 2.0f * glm::cross(u, uv);
}

} // namespace LevelServer
