/*
 * Keeps the current camera on the render context and tests bounding volumes against a camera's
 * world planes. The constructor fills every plane slot, so contains can index any slot below its
 * clamped count. One test speeds up the next: m_planeState marks planes already passed, and each
 * volume remembers the plane that last rejected it.
 */
#include <eng/Camera>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/RenderContext>

static eng::Logger logger("com.corvane.eng.Camera", __FILE__);

namespace eng {

// The current camera lives in the current render context; without a context
// there is none, and setting one has nowhere to go.
Handle<Camera> Camera::getCurrentCamera() {
    const Handle<RenderContext>& context = RenderContext::current();
    return context ? context->currentCamera : Handle<Camera>();
}

void Camera::setCurrentCamera(const Handle<Camera>& camera) {
    const Handle<RenderContext>& context = RenderContext::current();
    if (context) context->currentCamera = camera;
}

Camera::Camera(int width, int height) : planeCount(6), m_planeState(0), m_width(width), m_height(height) {
    worldPlanes.reserve(MAX_WORLD_PLANES);
    for (int i = 0; i < MAX_WORLD_PLANES; ++i) worldPlanes.push_back(Handle<Plane>(new Plane()));
}

FrustumIntersect Camera::contains(const Handle<BoundingVolume>& bound) {
    if (!bound) return FrustumIntersect::Inside;
    FrustumIntersect result = FrustumIntersect::Inside;
    const int count = planeCount < MAX_WORLD_PLANES ? planeCount : MAX_WORLD_PLANES;
    const int first = bound->checkPlane;
    // With count 6 and checkPlane 2 the order is 2, 5, 4, 3, 1, 0; a checkPlane of -1 is skipped,
    // leaving 5 down to 0.
    for (int i = count; i >= 0; --i) {
        if (i == first) continue; // tried first, at i == count
        const int plane = i == count ? first : i;
        if (plane < 0 || plane >= count) continue;
        const uint32_t bit = 1u << plane;
        if (m_planeState & bit) continue;
        const int side = bound->whichSide(worldPlanes[plane]);
        switch (side) {
        case Plane::Negative:
            bound->checkPlane = plane;
            return FrustumIntersect::Outside;
        case Plane::Positive:
            // The set bit makes later calls skip this plane, which is right only for volumes
            // enclosed by this one; contains itself never clears it.
            m_planeState |= bit;
            break;
        case Plane::Straddling:
            result = FrustumIntersect::Intersects;
            break;
        default:
            throw IllegalArgumentException(__FILE__, __LINE__, formatString("unknown enumeration value: %d", side));
        }
    }
    return result;
}

} // namespace eng
