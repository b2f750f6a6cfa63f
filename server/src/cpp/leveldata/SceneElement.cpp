#include "leveldata/SceneElement.h"

#include "leveldata/LevelDataVisitor.h"
#include "leveldata/NoDeleteScope.h"
#include "leveldata/RootElement.h"
#include "leveldata/SpatialTransform.h"
#include "util/XmlUtility.h"

#include <eng/Node>

#include <tinyxml.h>

#include <cmath>

namespace LevelServer {

SceneElement::SceneElement() : m_parent(nullptr), m_id("root"), m_eid("root"), m_node(new eng::Node("World")) {}

SceneElement::SceneElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                           const TiXmlElement* element, const std::string& id)
    : m_levelName(levelName), m_parent(nullptr) {
    m_id = id.empty() ? XmlUtility::requireAttribute(element, "id") : id;
    m_eid = XmlUtility::requireAttribute(element, "eid");

    const TiXmlElement* spatial = element->FirstChildElement("spatial");
    if (spatial) {
        SpatialTransform transform;
        transform.read(spatial);
        m_node = transform.createNode(id);
    } else {
        m_node = new eng::Node();
    }

    // Registration is the last step: a missing attribute leaves nothing registered.
    RootElement& root = *parent;
    NoDeleteScope keep(*this);
    root.addChild(eng::Handle<SceneElement>(this));
}

SceneElement::~SceneElement() {
    // The root clears the link of every child before it lets go of them, so an element that
    // still has one is being destroyed because its own constructor failed after registering:
    // it takes itself out of the root. Its count drops to 0 there, which must not delete it.
    if (m_parent) {
        setNoDelete(true);
        m_parent->forgetChild(this);
    }
}

void SceneElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

float SceneElement::getHeading() const {
    const glm::vec3 axis = rotateByQuaternion(m_node->getWorldRotation(), glm::vec3(1.0f, 0.0f, 0.0f));
    const float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    if (!(length > 0.0f)) return 0.0f;
    return std::atan2(-axis.z / length, axis.x / length);
}

} // namespace LevelServer
