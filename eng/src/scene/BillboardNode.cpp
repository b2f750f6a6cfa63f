/*
 * Turns a node towards the current camera each time it is drawn. The new orientation is worked out
 * on a copy of the world transform, written back in one step, and then pushed down to the children
 * before the base class draws them. The alignment mode decides whether the whole frame is replaced
 * or just a turn about one local axis is added. Optionally the children are also spun to follow
 * the node's movement between draws.
 */
#include <eng/BillboardNode>

#include <eng/Camera>
#include <eng/EngMath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Compared with squared lengths as well as with the plain camera offset.
const float EPSILON = 2.220446e-16f;

// The arguments are the directions that local X, Y and Z take after the rotation.
glm::quat rotationOfColumns(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) {
    return Quaternion::fromRotationMatrix(glm::mat3(x, y, z));
}

} // namespace

BillboardNode::BillboardNode()
    : alignment(ScreenAligned), alignToMotion(false), cameraOffset(0.0f), previousLocation(0.0f) {}

BillboardNode::BillboardNode(const std::string& name) : BillboardNode() { setName(name); }

void BillboardNode::draw(Renderer& renderer) {
    rotateBillboard();
    Node::draw(renderer);
}

void BillboardNode::rotateBillboard() {
    const Handle<Camera> camera = Camera::getCurrentCamera();
    const Camera& cam = *camera;
    updateWorldTransform(false);
    EngTransform world = m_worldTransform;

    // Movement is measured from the preceding call, and from the origin on the first one.
    const glm::vec3 motion = world.translation - previousLocation;
    previousLocation = world.translation;
    // A node that has not moved has no direction to follow, so its children keep their last spin.
    if (alignToMotion && glm::dot(motion, motion) > EPSILON) {
        const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
        const glm::vec3 h = normalizeSafe(cam.direction - yAxis * glm::dot(cam.direction, yAxis));
        const glm::vec3 m = glm::normalize(motion);
        // Rounding can push the dot product just past 1, where acos would return NaN.
        float angle = std::acos(std::max(-1.0f, std::min(1.0f, glm::dot(h, m))));
        // acos gives no sign, so the cross product supplies it. With the camera looking along -Z
        // and motion along +X the angle becomes -90 degrees, which turns a child's Y axis to +X.
        if (glm::dot(glm::cross(m, h), yAxis) > 0.0f) angle = -angle;
        const float c = fastCos(angle);
        const float s = fastSin(angle);
        const glm::quat spin = rotationOfColumns(glm::vec3(c, s, 0.0f), glm::vec3(-s, c, 0.0f), glm::vec3(0, 0, 1));
        // This overwrites the child's own local rotation.
        for (const Handle<Spatial>& child : m_children) child->setRotation(spin);
    }

    const glm::mat3 r = glm::mat3_cast(world.rotation);
    switch (alignment) {
    case ScreenAligned:
        // Copies the camera's axes, so the result does not depend on where the node stands on the
        // screen.
        world.rotation = rotationOfColumns(-cam.left, cam.up, -cam.direction);
        if (std::fabs(cameraOffset) > EPSILON) {
            world.translation += cameraOffset * normalizeSafe(cam.location - world.translation);
        }
        break;
    case CameraAligned: {
        // The facing frame is built in world space and replaces the world
        // rotation: Z at the camera, X horizontal.
        const glm::vec3 v = cam.location - world.translation;
        // With the camera straight above or below there is no horizontal direction to normalize,
        // and the old rotation is kept.
        if (v.x * v.x + v.z * v.z < EPSILON) break;
        const glm::vec3 vn = glm::normalize(v);
        const glm::vec2 horizontal = glm::normalize(glm::vec2(v.x, v.z));
        const float hx = horizontal.x, hz = horizontal.y;
        // The length of the horizontal part of vn, which makes the Y column perpendicular to Z.
        // For v = (0, 3, 4), c is 0.8 and Y is (0, 0.8, -0.6).
        const float c = vn.x * hx + vn.z * hz;
        world.rotation = rotationOfColumns(glm::vec3(hz, 0.0f, -hx), glm::vec3(-vn.y * hx, c, -vn.y * hz), vn);
        break;
    }
    case AxialY: {
        // The camera in the billboard's own frame; the turn about local Y
        // brings local Z towards it.
        const glm::vec3 v = glm::transpose(r) * (cam.location - world.translation);
        // A camera on the turning axis gives no angle, so the rotation stays as it was.
        if (v.x * v.x + v.z * v.z < EPSILON) break;
        const glm::vec2 d = glm::normalize(glm::vec2(v.x, v.z)); // (sin, cos) of the turn
        const glm::mat3 turn(glm::vec3(d.y, 0.0f, -d.x), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(d.x, 0.0f, d.y));
        // The turn is on the right because it is expressed in local axes; r then carries it to
        // world space.
        world.rotation = Quaternion::fromRotationMatrix(r * turn);
        break;
    }
    case AxialZ: {
        // The turn about local Z brings local Y towards the camera.
        const glm::vec3 v = glm::transpose(r) * (cam.location - world.translation);
        if (v.x * v.x + v.y * v.y < EPSILON) break;
        const glm::vec2 d = glm::normalize(glm::vec2(v.x, v.y));
        const glm::mat3 turn(glm::vec3(d.y, -d.x, 0.0f), glm::vec3(d.x, d.y, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        world.rotation = Quaternion::fromRotationMatrix(r * turn);
        break;
    }
    }
    setWorldTransform(world);

    if (!m_children.empty()) {
        // The children's world transforms depend on the one just set, and drawing follows at once,
        // so they are refreshed here.
        propagateDirtyDown(DirtyFlag::Transform);
        for (const Handle<Spatial>& child : m_children) child->updateGeometricState(0.0f, true);
    }
}

Handle<Spatial> BillboardNode::makeCopy(bool shareGeometry, bool shareMaterial) {
    Handle<BillboardNode> copy(new BillboardNode());
    copy->alignment = alignment;
    copy->cameraOffset = cameraOffset;
    copy->setName(getName());
    copy->alignToMotion = alignToMotion;
    copySpatialState(*copy);
    for (const Handle<Spatial>& child : m_children) copy->attachChild(child->makeCopy(shareGeometry, shareMaterial));
    // Runs after the children are attached so that the bound can take them in.
    copy->updateWorldBound(true);
    return copy;
}

} // namespace eng
