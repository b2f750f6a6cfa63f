/*
 * Ties a canvas to a render context, a renderer and a perspective camera, and draws frames of a
 * scene through them. setCanvas must come before render, which uses the renderer without testing
 * it; the scene must be set by then too. A later setCanvas keeps the camera and refits its
 * frustum, while a changed display mode replaces the context and the renderer.
 */
#include <eng/CanvasRenderer>

#include <eng/Camera>
#include <eng/ContextCapabilities>
#include <eng/Debugger>
#include <eng/EngMath>
#include <eng/Pass>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/Scene>

#include <cmath>

namespace eng {

namespace {


// The frustum of a vertical field of view (degrees) at the camera's near
// plane, as wide as the aspect asks.
void fitFrustum(Camera& camera, float fovY, float aspect) {
    camera.fovY = fovY;
    // Half the height at the near plane: 45 degrees with near at 1 gives about 0.414, and an
    // aspect of 2 then puts the right edge at about 0.828.
    camera.frustumTop = std::tan(fovY * DEGREES_TO_RADIANS * 0.5f) * camera.frustumNear;
    camera.frustumRight = camera.frustumTop * aspect;
    camera.frustumLeft = -camera.frustumRight;
    camera.frustumBottom = -camera.frustumTop;
    camera.updateFrustumCoefficients();
}

void setDefaultFrustum(Camera& camera, float aspect) {
    camera.frustumNear = 1.0f;
    camera.frustumFar = 1000.0f;
    fitFrustum(camera, 45.0f, aspect);
}

} // namespace

CanvasRenderer::CanvasRenderer() : width(0), height(0), displayFlag(false), clearFlags(CLEAR_COLOR | CLEAR_DEPTH) {}

CanvasRenderer::~CanvasRenderer() {}

void CanvasRenderer::setCanvas(const Canvas& canvas) {
    if (!renderer || canvas.displayMode != displayFlag) {
        // A new GL context starts with nothing known: fresh records.
        context = new RenderContext(this, Handle<ContextCapabilities>(new ContextCapabilities));
        RenderContext::setCurrent(context);
        renderer = new Renderer;
    }
    // Divided as floats, so a height of 0 yields infinity, or NaN if the width is 0 too; the
    // frustum is then left as it is.
    const float aspect = static_cast<float>(canvas.width) / static_cast<float>(canvas.height);
    const bool aspectFinite = !std::isnan(aspect) && !std::isinf(aspect);
    if (!camera) {
        camera = new Camera(canvas.width, canvas.height);
        if (aspectFinite) setDefaultFrustum(*camera, aspect);
        camera->projectionMode = Camera::Perspective;
        camera->updateFrustumCoefficients();
        camera->location = glm::vec3(0.0f, 0.0f, 10.0f);
        camera->left = glm::vec3(-1.0f, 0.0f, 0.0f);
        camera->up = glm::vec3(0.0f, 1.0f, 0.0f);
        camera->direction = glm::vec3(0.0f, 0.0f, -1.0f);
    } else {
        if (aspectFinite) {
            // A camera made for a canvas without height has no field of view yet.
            if (std::isnan(camera->fovY)) setDefaultFrustum(*camera, aspect);
            else fitFrustum(*camera, camera->fovY, aspect);
        }
        camera->resize(canvas.width, canvas.height);
        camera->update();
    }
    camera->updateWorldPlanes();
    width = canvas.width;
    height = canvas.height;
    displayFlag = canvas.displayMode;
}

bool CanvasRenderer::render() {
    if (camera) {
        if (Camera::getCurrentCamera().get() != camera.get()) {
            camera->updateFrustumCoefficients();
            camera->updateWorldPlanes();
        }
        camera->apply(*renderer);
    }
    Renderer& r = *renderer;
    Renderer::clear(clearFlags);
    const bool result = scene->render(r);
    if (debugger) debugger->render(r);
    // Drawn after the scene and the debugger, so anything either of them has queued still appears
    // in this frame.
    renderQueuedBuckets(r);
    return result;
}

// The first call also turns on the debugger's drawing, since render tests the same handle.
const Handle<Debugger>& CanvasRenderer::getDebugger() {
    if (!debugger) debugger = new Debugger;
    return debugger;
}

} // namespace eng
