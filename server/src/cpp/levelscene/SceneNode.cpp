/*
 * Gives scene nodes their placement, read once from the spatial at construction, and defaults for
 * height, sight and line crossing; EntityNode replaces the sight default with a line test through
 * its scene.
 */
#include "levelscene/SceneNode.h"

#include "level/Entity.h"
#include "levelscene/Scene.h"
#include "scripting/Scriptable.h"
#include "util/Shape.h"

#include <eng/Spatial>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace LevelServer {

namespace {

// Angle of the rotated x axis on the ground plane: a quarter turn about y takes the axis to (0, 0,
// -1), which gives pi/2. A vertical axis has no ground direction and gives 0.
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

bool SceneNode::crossedLine(const eng::Handle<LineSegment>&) { return false; }

bool SceneNode::canSee(const SceneNode*) const { return false; }

bool SceneNode::isAlive() const { return true; }

glm::vec3 SceneNode::getEyePoint() const {
    return glm::vec3(m_position.x, m_position.y + 0.9f * getHeight(), m_position.z);
}

EntityNode::EntityNode(Scene* scene, const std::string& id, const eng::Handle<eng::Spatial>& node)
    : SceneNode(scene, id, node), m_removed(false) {}

// The line runs toward this node as the target, so its own obstruction tree does not count.
bool EntityNode::canSee(const SceneNode* viewer) const {
    if (!viewer || !getScene()) return false;
    return !getScene()->isLineBlocked(viewer->getEyePoint(), *this);
}

} // namespace LevelServer
