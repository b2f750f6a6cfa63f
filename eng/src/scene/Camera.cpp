/*
 * Turns a camera's position, axes, frustum and viewport into matrices, six culling planes and
 * renderer state. Changes raise two kinds of marks: dirty flags, which make a matrix be rebuilt
 * when it is next read, and updateFlags, which tell apply what to send to the renderer. The side
 * planes are built from the frustum coefficients, so the coefficients must be refreshed first.
 * Code that changes fields directly must call update before it relies on the planes or matrices.
 */
#include <eng/Camera>
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Renderer>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <ostream>

static eng::Logger cameraLogger("com.corvane.eng.Camera", __FILE__);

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

Camera::Camera(int width, int height)
    : location(0.0f),
      left(1.0f, 0.0f, 0.0f),
      up(0.0f, 1.0f, 0.0f),
      direction(0.0f, 0.0f, 1.0f),
      depthRangeNear(0.0f),
      depthRangeFar(1.0f),
      frustumNear(1.0f),
      frustumFar(2.0f),
      frustumLeft(-0.5f),
      frustumRight(0.5f),
      frustumTop(0.5f),
      frustumBottom(-0.5f),
      fovY(QUIET_NAN),
      coeffLeft{0.0f, 0.0f},
      coeffRight{0.0f, 0.0f},
      coeffBottom{0.0f, 0.0f},
      coeffTop{0.0f, 0.0f},
      planeCount(6),
      viewportLeft(0.0f),
      viewportRight(1.0f),
      viewportTop(1.0f),
      viewportBottom(0.0f),
      projectionMode(Perspective),
      viewDirty(true),
      projectionDirty(true),
      viewProjectionDirty(true),
      inverseViewProjectionDirty(true),
      updateFlags(DepthRangeChanged | ProjectionChanged | ViewportChanged | ViewChanged),
      m_view(1.0f),
      m_projection(1.0f),
      m_viewProjection(1.0f),
      m_inverseViewProjection(1.0f),
      m_planeState(0),
      m_width(width),
      m_height(height) {
    // The planes must exist before updateWorldPlanes, which writes into them by index and creates
    // none itself.
    worldPlanes.reserve(MAX_WORLD_PLANES);
    for (int i = 0; i < MAX_WORLD_PLANES; ++i) worldPlanes.push_back(Handle<Plane>(new Plane()));
    updateFrustumCoefficients();
    updateFlags |= DepthRangeChanged | ViewportChanged;
    updateWorldPlanes();
}

// Reads location, so that must be set first. An unchanged direction returns early and leaves the
// axes and planes as they were, even if worldUp differs.
void Camera::lookAt(const glm::vec3& position, const glm::vec3& worldUp) {
    const glm::vec3 d = normalizeSafe(position - location);
    if (d == direction) return;
    direction = d;
    up = normalizeSafe(worldUp);
    if (up == glm::vec3(0.0f)) up = glm::vec3(0.0f, 1.0f, 0.0f);
    left = normalizeSafe(glm::cross(up, direction));
    // The cross product vanishes when up is parallel to the direction, so a perpendicular is built
    // from the direction's own components. Looking along (0, 1, 0) with the same up gives left (0,
    // 0, -1), and the line below then makes up (-1, 0, 0).
    if (left == glm::vec3(0.0f)) {
        left = direction.x != 0.0f ? glm::vec3(direction.y, -direction.x, 0.0f)
                                   : glm::vec3(0.0f, direction.z, -direction.y);
    }
    // Recomputed from the other two axes, because worldUp need not be perpendicular to the
    // direction.
    up = normalizeSafe(glm::cross(direction, left));
    updateWorldPlanes();
}

// A NaN or infinite aspect, such as a width divided by a zero height, leaves the old frustum in
// place. The world planes are not rebuilt here; update does that.
void Camera::setFrustumPerspective(float fovYDegrees, float aspect, float near, float far) {
    if (std::isnan(aspect) || std::isinf(aspect)) return;
    fovY = fovYDegrees;
    // Half the height of the near plane: 90 degrees with near 1 gives h = 1, and aspect 2 then
    // gives w = 2, so the frustum runs from -2 to 2 and from -1 to 1.
    const float h = std::tan(fovYDegrees * PI / 180.0f * 0.5f) * near;
    const float w = h * aspect;
    frustumNear = near;
    frustumFar = far;
    frustumLeft = -w;
    frustumRight = w;
    frustumTop = h;
    frustumBottom = -h;
    updateFrustumCoefficients();
}

// Affects the viewport and the screen-to-world mapping. The frustum keeps its aspect until it is
// set again.
void Camera::resize(int width, int height) {
    m_width = width;
    m_height = height;
    updateFlags |= ViewportChanged;
}

// Rebuilds the derived state after fields were changed directly and raises all four updateFlags,
// two of them through the helpers, so the next apply sends everything.
void Camera::update() {
    updateFlags |= DepthRangeChanged;
    updateFrustumCoefficients();
    updateFlags |= ViewportChanged;
    updateWorldPlanes();
}

namespace {

// (n / sqrt(e² + n²), -e / sqrt(e² + n²)), with the signs of both parts
// given, as the four side planes of a perspective frustum need them.
void perspectiveCoefficients(float n, float e, float sign, float out[2]) {
    const float length = std::sqrt(e * e + n * n);
    out[0] = sign * n / length;
    out[1] = -sign * e / length;
}

} // namespace

// Each pair weighs a side axis and the viewing direction in a plane normal. In perspective, near 1
// and left -0.5 give a length of 1.118 and the pair (0.894, 0.447). In parallel mode the second
// part is 0, because the side planes do not tilt.
void Camera::updateFrustumCoefficients() {
    const float n = frustumNear;
    if (projectionMode == Perspective) {
        perspectiveCoefficients(n, frustumLeft, 1.0f, coeffLeft);
        perspectiveCoefficients(n, frustumRight, -1.0f, coeffRight);
        perspectiveCoefficients(n, frustumBottom, 1.0f, coeffBottom);
        perspectiveCoefficients(n, frustumTop, -1.0f, coeffTop);
    } else if (projectionMode == Parallel) {
        // Swapped bounds flip the signs, so the normals still point into the volume.
        // updateWorldPlanes makes the same comparison for its constants, and the two must stay in
        // step.
        const bool rightOfLeft = frustumRight > frustumLeft;
        coeffLeft[0] = rightOfLeft ? -1.0f : 1.0f;
        coeffRight[0] = rightOfLeft ? 1.0f : -1.0f;
        const bool bottomAboveTop = frustumBottom > frustumTop;
        coeffBottom[0] = bottomAboveTop ? -1.0f : 1.0f;
        coeffTop[0] = bottomAboveTop ? 1.0f : -1.0f;
        coeffLeft[1] = coeffRight[1] = coeffBottom[1] = coeffTop[1] = 0.0f;
    }
    updateFlags |= ProjectionChanged;
    projectionDirty = true;
    viewProjectionDirty = true;
    inverseViewProjectionDirty = true;
}

// A point p lies on the inner side where dot(normal, p) is at least the constant; contains depends
// on this orientation. Indices 0 to 3 are the sides, 4 is far and 5 is near.
void Camera::updateWorldPlanes() {
    const float d = glm::dot(direction, location);
    Plane& leftPlane = *worldPlanes[0];
    Plane& rightPlane = *worldPlanes[1];
    Plane& bottomPlane = *worldPlanes[2];
    Plane& topPlane = *worldPlanes[3];
    leftPlane.normal = left * coeffLeft[0] + direction * coeffLeft[1];
    rightPlane.normal = left * coeffRight[0] + direction * coeffRight[1];
    bottomPlane.normal = up * coeffBottom[0] + direction * coeffBottom[1];
    topPlane.normal = up * coeffTop[0] + direction * coeffTop[1];
    // This puts the four planes through the camera's location, which is final for perspective.
    // Parallel mode then moves each one out to its frustum bound.
    for (Plane* p : {&leftPlane, &rightPlane, &bottomPlane, &topPlane}) p->constant = glm::dot(p->normal, location);
    if (projectionMode == Parallel) {
        if (frustumRight > frustumLeft) {
            leftPlane.constant += frustumLeft;
            rightPlane.constant -= frustumRight;
        } else {
            leftPlane.constant -= frustumLeft;
            rightPlane.constant += frustumRight;
        }
        if (frustumBottom > frustumTop) {
            topPlane.constant += frustumTop;
            bottomPlane.constant -= frustumBottom;
        } else {
            topPlane.constant -= frustumTop;
            bottomPlane.constant += frustumBottom;
        }
    }
    worldPlanes[4]->normal = -direction;
    // Distances are measured along the direction from the origin, hence the d. At z = 5 looking
    // along +z with near 1 and far 2, the constants are 6 for near and -7 for far, which keeps z
    // between 6 and 7.
    worldPlanes[4]->constant = -(frustumFar + d);
    worldPlanes[5]->normal = direction;
    worldPlanes[5]->constant = frustumNear + d;
    updateFlags |= ViewChanged;
    viewDirty = true;
    viewProjectionDirty = true;
    inverseViewProjectionDirty = true;
}

// The first index of a glm matrix is the column. In any other projection mode the stored matrix is
// kept and just marked as current.
void Camera::updateProjectionMatrix() {
    const float n = frustumNear, f = frustumFar;
    const float l = frustumLeft, r = frustumRight, t = frustumTop, b = frustumBottom;
    if (projectionMode == Perspective) {
        glm::mat4 m(1.0f);
        m[0][0] = 2.0f * n / (r - l);
        m[1][1] = 2.0f * n / (t - b);
        m[2][0] = (r + l) / (r - l);
        m[2][1] = (t + b) / (t - b);
        // Maps the near distance to depth -1 and the far one to 1. With near 1 and far 3 the two
        // terms are -2 and -3: view z -1 gives -1 / 1, and view z -3 gives 3 / 3.
        m[2][2] = -(f + n) / (f - n);
        m[2][3] = -1.0f;
        m[3][2] = -2.0f * f * n / (f - n);
        m[3][3] = 0.0f;
        m_projection = m;
    } else if (projectionMode == Parallel) {
        // (b - t): top maps to -1 and bottom to +1 in y.
        glm::mat4 m(1.0f);
        m[0][0] = 2.0f / (r - l);
        m[1][1] = 2.0f / (b - t);
        m[2][2] = -2.0f / (f - n);
        m[3][0] = -(r + l) / (r - l);
        m[3][1] = -(t + b) / (b - t);
        m[3][2] = -(f + n) / (f - n);
        m[3][3] = 1.0f;
        m_projection = m;
    }
    projectionDirty = false;
}

// The rows are right, up and backward, so a point one unit ahead of the camera lands at (0, 0,
// -1). viewDirty is left alone; each caller clears it.
void Camera::updateViewMatrix() {
    glm::mat4 rotation(1.0f);
    for (int c = 0; c < 3; ++c) {
        rotation[c][0] = -left[c];
        rotation[c][1] = up[c];
        rotation[c][2] = -direction[c];
    }
    glm::mat4 translation(1.0f);
    translation[3] = glm::vec4(-location, 1.0f);
    m_view = rotation * translation;
}

// The view and projection are refreshed before the product. The inverse has its own flag and is
// computed only in getWorldCoordinates.
void Camera::updateViewProjectionMatrix() {
    if (!viewProjectionDirty) return;
    if (viewDirty) {
        updateViewMatrix();
        viewDirty = false;
    }
    if (projectionDirty) updateProjectionMatrix();
    m_viewProjection = m_projection * m_view;
    viewProjectionDirty = false;
}

const glm::mat4& Camera::getViewMatrix() {
    if (viewDirty) {
        updateViewMatrix();
        viewDirty = false;
    }
    return m_view;
}

// Clearing projectionDirty protects the given matrix from being rebuilt on the next read. It lasts
// until the frustum coefficients are updated again in perspective or parallel mode. The culling
// planes do not follow it.
void Camera::setProjectionMatrix(const glm::mat4& projection) {
    m_projection = projection;
    projectionDirty = false;
    viewProjectionDirty = true;
    inverseViewProjectionDirty = true;
    updateFlags |= ProjectionChanged;
}

const glm::mat4& Camera::getProjectionMatrix() {
    if (projectionDirty) updateProjectionMatrix();
    return m_projection;
}

const glm::mat4& Camera::getViewProjectionMatrix() {
    updateViewProjectionMatrix();
    return m_viewProjection;
}

// Tests a bound against the planes and stops at the first one it lies wholly outside. A null bound
// counts as inside. Planes already marked in m_planeState are skipped, and marks are added here
// but never removed, so a caller must restore the state before testing a bound that the marked
// planes do not cover.
FrustumIntersect Camera::contains(const Handle<BoundingVolume>& bound) {
    if (!bound) return FrustumIntersect::Inside;
    FrustumIntersect result = FrustumIntersect::Inside;
    const int count = planeCount < MAX_WORLD_PLANES ? planeCount : MAX_WORLD_PLANES;
    const int first = bound->checkPlane;
    // Starts with the plane that last rejected this bound, as it is likely to do so again. With
    // six planes and checkPlane 2 the order is 2, 5, 4, 3, 1, 0. An out-of-range checkPlane skips
    // that first try, and all planes are still visited.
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
            // Wholly inside this plane, so anything contained in the bound need not be tested
            // against it. A straddled plane stays unmarked for that reason.
            m_planeState |= bit;
            break;
        case Plane::Straddling:
            result = FrustumIntersect::Intersects;
            break;
        default:
            throw IllegalArgumentException(__FILE__, __LINE__, unknownEnumerationValue(side));
        }
    }
    return result;
}

// Takes pixels with y counted upwards, and a depth from 0 at the near plane to 1 at the far plane.
glm::vec3 Camera::getWorldCoordinates(const glm::vec2& s, float zDepth) {
    if (inverseViewProjectionDirty) {
        updateViewProjectionMatrix();
        m_inverseViewProjection = glm::inverse(m_viewProjection);
        inverseViewProjectionDirty = false;
    }
    // Pixels become a fraction of the viewport and then -1 to 1: x 600 in a full viewport 800 wide
    // gives 0.75, then 0.5.
    const float x = (s.x / static_cast<float>(m_width) - viewportLeft) / (viewportRight - viewportLeft) * 2.0f - 1.0f;
    const float y =
        (s.y / static_cast<float>(m_height) - viewportBottom) / (viewportTop - viewportBottom) * 2.0f - 1.0f;
    const glm::vec4 p = m_inverseViewProjection * glm::vec4(x, y, zDepth * 2.0f - 1.0f, 1.0f);
    return glm::vec3(p) / p.w;
}

Ray Camera::getPickRay(const glm::vec2& screenPosition) {
    const glm::vec3 p0 = getWorldCoordinates(screenPosition, 0.0f);
    // Any deeper point under the same pixel would do, since only the direction from p0 matters.
    const glm::vec3 p1 = getWorldCoordinates(screenPosition, 0.3f);
    return Ray(p0, glm::normalize(p1 - p0));
}

// The result is in normalized device coordinates, -1 to 1 for points in view, not the pixels that
// getWorldCoordinates takes.
glm::vec3 Camera::project(const glm::vec3& worldPoint) {
    updateViewProjectionMatrix();
    const glm::vec4 p = m_viewProjection * glm::vec4(worldPoint, 1.0f);
    return glm::vec3(p) / p.w;
}

// Needs a current render context. Only what updateFlags names is sent, so a second call without
// changes sends nothing; calling update first forces a full send.
void Camera::apply(Renderer& renderer) {
    RenderContext& context = *RenderContext::current();
    if (context.currentCamera.get() != this) context.currentCamera = Handle<Camera>(this);
    if (updateFlags & DepthRangeChanged) context.rendererRecord->setDepthRange(depthRangeNear, depthRangeFar);
    if (updateFlags & ProjectionChanged) {
        if (projectionDirty) updateProjectionMatrix();
        renderer.projection = m_projection;
        renderer.viewProjection = renderer.projection * renderer.modelView;
    }
    if (updateFlags & ViewportChanged) {
        Renderer::setViewport(static_cast<int>(viewportLeft * m_width), static_cast<int>(viewportBottom * m_height),
                              static_cast<int>((viewportRight - viewportLeft) * m_width),
                              static_cast<int>((viewportTop - viewportBottom) * m_height));
    }
    if (updateFlags & ViewChanged) {
        if (viewDirty) {
            updateViewMatrix();
            viewDirty = false;
        }
        renderer.modelView = m_view;
        // Repeated after the projection step because that product may have used the previous
        // modelView.
        renderer.viewProjection = renderer.projection * renderer.modelView;
    }
    updateFlags = 0;
}

void Camera::print(std::ostream& os) const {
    os << "Camera: loc - " << location << " dir - " << direction << " up - " << up << " left - " << left;
}

} // namespace eng
