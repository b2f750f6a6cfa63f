#include "levelscene/SceneNode.h"

#include <eng/Spatial>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace LevelServer {

namespace {

float groundHeading(const glm::quat& rotation) {
    const glm::vec3 axis = rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
    if (!(length > 0.0f)) return 0.0f;
    return std::atan2(-axis.z / length, axis.x / length);
}

} // namespace

SceneNode::SceneNode(Scene* scene, const std::string& id, const eng::Handle<eng::Spatial>& node)
    : m_scene(scene), m_id(id), m_position(0.0f), m_heading(0.0f) {
    if (node) {
        m_position = node->getWorldTranslation();
        m_heading = groundHeading(node->getWorldRotation());
    }
}

SceneNode::~SceneNode() {}

float SceneNode::getHeight() const { return 1.0f; }

bool SceneNode::isAlive() const { return true; }

EntityNode::EntityNode(Scene* scene, const std::string& id, const eng::Handle<eng::Spatial>& node)
    : SceneNode(scene, id, node), m_removed(false) {}

} // namespace LevelServer
