/*
 * Keeps the transform, bound and culling state of one element of the scene tree. Setters change
 * the local transform and only set dirty flags; updateGeometricState later derives the world
 * transform from the parent and the bound from the children. Transform listeners are told whenever
 * the world transform is replaced. At draw time onDraw compares the world bound with the current
 * camera's frustum and stores the result, which children reuse. World values are therefore current
 * only after an update has run following a change.
 */
#include <eng/Spatial>
#include <eng/Camera>
#include <eng/Logger>
#include <eng/Node>

#include "SceneMath.h"

#include <vector>

static eng::Logger spatialLogger("com.corvane.eng.Spatial", __FILE__);

namespace eng {

using scene::rotateVector;

// Applies the child first, then the parent's scale, rotation and translation. With a parent at x =
// 10, scaled by 2 and not rotated, a child at x = 1 lands at 2 * 1 + 10 = 12. Scales multiply per
// axis.
EngTransform composeTransforms(const EngTransform& parent, const EngTransform& child) {
    EngTransform result;
    result.scale = child.scale * parent.scale;
    result.rotation = parent.rotation * child.rotation;
    result.translation = rotateVector(parent.rotation, parent.scale * child.translation) + parent.translation;
    return result;
}

// The first report, made when the listener is added; later ones go through notifyChanged. A
// non-identity offset is treated as a child of the reported transform.
void TransformListener::notify(const EngTransform& transform) {
    if (offset.isIdentity())
        transformInitialized(transform);
    else
        transformInitialized(composeTransforms(transform, offset));
}

void TransformListener::notifyChanged(const EngTransform& transform) {
    if (offset.isIdentity())
        transformUpdated(transform);
    else
        transformUpdated(composeTransforms(transform, offset));
}

void MeshVisitor::visit(Spatial* spatial) {
    if (Mesh* mesh = spatial->asMesh()) visitMesh(mesh);
}

// Both flags start set, so the first update computes the world transform and the bound.
Spatial::Spatial()
    : userData(nullptr), m_parent(nullptr), m_worldMatrixDirty(false), m_dirtyFlags(DirtyFlag::Transform | DirtyFlag::Bound),
      m_frustumIntersect(FrustumIntersect::Intersects) {}

Spatial::Spatial(const std::string& name)
    : userData(nullptr), m_name(name), m_parent(nullptr), m_worldMatrixDirty(false),
      m_dirtyFlags(DirtyFlag::Transform | DirtyFlag::Bound), m_frustumIntersect(FrustumIntersect::Intersects) {}

Spatial::~Spatial() {}

void Spatial::propagateDirtyDown(uint8_t flags) { m_dirtyFlags |= flags; }

// Sets the world transform directly and leaves the local one and the dirty flags alone, so the
// next updateWorldTransform replaces it.
void Spatial::setWorldTransform(const EngTransform& transform) {
    m_worldTransform = transform;
    m_worldMatrixDirty = true;
    notifyTransformListeners();
}

namespace {
// Restores the camera's plane state when a subtree has been drawn, so the
// planes this bound was inside of are tested again for its siblings.
class PlaneStateGuard {
public:
    explicit PlaneStateGuard(Camera& camera) : m_camera(camera), m_saved(camera.getPlaneState()) {}
    ~PlaneStateGuard() { m_camera.setPlaneState(m_saved); }

private:
    Camera& m_camera;
    uint32_t m_saved;
};
} // namespace

// Decides whether to draw, and records the culling result for children and
// effectiveFrustumIntersect. The Always and Never hints settle it without a camera; the other
// hints need a current camera.
void Spatial::onDraw(Renderer& renderer) {
    const CullHint cullHint = m_sceneHints.cullHint;
    if (cullHint == CullHint::Always) {
        m_frustumIntersect = FrustumIntersect::Outside;
        return;
    }
    if (cullHint == CullHint::Never) {
        m_frustumIntersect = FrustumIntersect::Intersects;
        draw(renderer);
        return;
    }
    const Handle<Camera> current = Camera::getCurrentCamera();
    Camera& camera = *current;
    // Declared after the camera handle, so it is destroyed first and the camera still exists when
    // the planes are restored.
    PlaneStateGuard guard(camera);
    // Ortho elements are drawn without a frustum test.
    if (m_sceneHints.renderBucketType == RenderBucketType::Ortho) {
        m_frustumIntersect = FrustumIntersect::Intersects;
    } else {
        // A child of a node found wholly inside inherits that and is not
        // tested again.
        m_frustumIntersect = (m_parent && m_parent->getWorldBound()) ? m_parent->getFrustumIntersect()
                                                                     : FrustumIntersect::Intersects;
        // Only the Dynamic hint leads to a test, and only if the parent was cut by the frustum or
        // has no bound. Other hints take over the parent's result.
        if (cullHint == CullHint::Dynamic && m_frustumIntersect == FrustumIntersect::Intersects)
            m_frustumIntersect = camera.contains(m_worldBound);
    }
    if (m_frustumIntersect != FrustumIntersect::Outside) draw(renderer);
}

// Works down for transforms and back up for bounds. A spatial with no flags still passes the call
// on, since its children may have flags of their own.
void Spatial::updateGeometricState(float time, bool initiator) {
    if (m_dirtyFlags == 0) {
        updateChildren(time);
        return;
    }
    // Must precede the children, which compose their transforms with this one.
    if (m_dirtyFlags & DirtyFlag::Transform) updateWorldTransform(false);
    updateChildren(time);
    // Tested after the children: their bounds feed this one.
    if (m_dirtyFlags & DirtyFlag::Bound) {
        updateWorldBound(false);
        // Ancestors are not part of an update begun at this spatial, so the initiator refreshes
        // their bounds itself.
        if (initiator) updateAncestorBounds();
    }
}

// Relies on the parent's world transform being up to date. The matrix is only marked stale here.
void Spatial::updateWorldTransform(bool) {
    if (m_parent)
        m_worldTransform = composeTransforms(m_parent->getWorldTransform(), m_localTransform);
    else
        m_worldTransform = m_localTransform;
    m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Transform);
    m_worldMatrixDirty = true;
    notifyTransformListeners();
}

void Spatial::acceptVisitor(Visitor& visitor, bool) { visitor.visit(this); }

void Spatial::setTranslation(const glm::vec3& translation) {
    m_localTransform.translation = translation;
    markDirty(DirtyEvent::TransformChanged);
}

void Spatial::setRotation(const glm::quat& rotation) {
    m_localTransform.rotation = rotation;
    markDirty(DirtyEvent::TransformChanged);
}

void Spatial::setScale(const glm::vec3& scale) {
    m_localTransform.scale = scale;
    markDirty(DirtyEvent::TransformChanged);
}

void Spatial::setTransform(const EngTransform& transform) {
    m_localTransform = transform;
    markDirty(DirtyEvent::TransformChanged);
}

// A changed transform or a new parent affects this spatial's transform and bound, but only the
// bounds of its ancestors. For Detached, m_parent must still point to the old parent, or that
// parent's bound is not marked.
void Spatial::markDirty(DirtyEvent event) {
    switch (event) {
    case DirtyEvent::TransformChanged:
    case DirtyEvent::Attached:
        propagateDirtyDown(DirtyFlag::Transform | DirtyFlag::Bound);
        if (m_parent) m_parent->propagateDirtyUp(DirtyFlag::Bound);
        break;
    case DirtyEvent::BoundChanged:
        propagateDirtyUp(DirtyFlag::Bound);
        break;
    case DirtyEvent::Detached:
        if (m_parent) m_parent->propagateDirtyUp(DirtyFlag::Bound);
        break;
    }
}

void Spatial::propagateDirtyUp(uint8_t flags) {
    for (Spatial* s = this; s; s = s->m_parent) s->m_dirtyFlags |= flags;
}

// Goes from the nearest ancestor to the root, so each bound is rebuilt from already refreshed ones
// below it.
void Spatial::updateAncestorBounds() {
    for (Spatial* s = m_parent; s; s = s->m_parent) s->updateWorldBound(false);
}

bool Spatial::removeFromParent() {
    if (!m_parent) return false;
    // Keeps this spatial alive while the parent lets go of it.
    Handle<Spatial> self(this);
    m_parent->detachChild(self);
    return true;
}

// The spatial does not count as its own ancestor, and a null node gives false.
bool Spatial::hasAncestor(const Node* node) const {
    for (const Spatial* s = m_parent; s; s = s->m_parent) {
        if (s == node) return true;
    }
    return false;
}

void Spatial::addTransformListener(const Handle<TransformListener>& listener) {
    // A null entry would fail every later world-transform update.
    if (!listener) throwNullHandleException(43);
    // Adding the same listener twice stores it once, but it is notified again. It receives the
    // world transform as last computed, even if a change is still waiting for an update.
    m_transformListeners.insert(listener);
    listener->notify(m_worldTransform);
}

bool Spatial::removeTransformListener(const Handle<TransformListener>& listener) {
    return m_transformListeners.erase(listener) == 1;
}

void Spatial::notifyTransformListeners() {
    if (m_transformListeners.empty()) return;
    // A listener may remove itself (or another) while it is told, which would
    // pull the set out from under the walk: walk a copy, whose handles also
    // keep each listener alive until its call has returned.
    const std::vector<Handle<TransformListener> > listeners(m_transformListeners.begin(), m_transformListeners.end());
    // A listener removed during this walk is still called in this round, because the copy holds
    // it.
    for (const Handle<TransformListener>& listener : listeners) listener->notifyChanged(m_worldTransform);
}

// Only the local transform is copied; the target computes its own world transform at its next
// update. Parent, listeners and userData are not carried over.
void Spatial::copySpatialState(Spatial& target) const {
    if (&target != this) target.m_name = m_name;
    target.getSceneHints()->copyFrom(*getSceneHints());
    target.m_localTransform = m_localTransform;
    target.markDirty(DirtyEvent::TransformChanged);
}

// When an ancestor is Outside, its draw is skipped, so this spatial may still hold a result from
// an earlier frame. Asking the ancestors first corrects that.
FrustumIntersect Spatial::effectiveFrustumIntersect() const {
    if (m_parent && m_frustumIntersect != FrustumIntersect::Outside &&
        m_parent->effectiveFrustumIntersect() == FrustumIntersect::Outside)
        return FrustumIntersect::Outside;
    return m_frustumIntersect;
}

} // namespace eng
