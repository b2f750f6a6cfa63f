/*
 * Updates and renders passes in list order, skipping disabled ones. A RenderPass first lets each
 * of its spatials draw, which can fill the render queue, and then draws the queue with the
 * renderer's drawingQueue flag set. The pass list must not change while one of these loops runs
 * over it, as that would invalidate the iterators.
 */
#include <eng/Pass>

#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/Scene>
#include <eng/Spatial>

#include <algorithm>

namespace eng {

Scene::~Scene() {}

Pass::Pass() : enabled(true) {}

Pass::~Pass() {}

void RenderPass::render(Renderer& renderer) {
    for (const Handle<Spatial>& spatial : spatials) spatial->onDraw(renderer);
    renderQueuedBuckets(renderer);
}

BasicPassManager::~BasicPassManager() {}

void BasicPassManager::renderPasses(Renderer& renderer) {
    for (const Handle<Pass>& handle : passes) {
        Pass& pass = *handle;
        if (pass.enabled) pass.render(renderer);
    }
}

void BasicPassManager::updatePasses(float time) {
    for (const Handle<Pass>& handle : passes) {
        Pass& pass = *handle;
        if (pass.enabled) pass.update(time);
    }
}

bool BasicPassManager::removePass(const Handle<Pass>& pass) {
    // Passes are matched by address, and just the first match is taken out, so a pass listed twice
    // stays in once.
    std::vector<Handle<Pass> >::iterator it =
        std::find_if(passes.begin(), passes.end(), [&](const Handle<Pass>& p) { return p.get() == pass.get(); });
    if (it == passes.end()) return false;
    passes.erase(it);
    return true;
}

void renderQueuedBuckets(Renderer& renderer) {
    RenderQueue& queue = *renderer.renderQueue;
    // Cleared also when a draw throws: a flag left set would make every later
    // mesh draw at once, unsorted.
    struct Drawing {
        Renderer& renderer;
        explicit Drawing(Renderer& r) : renderer(r) { renderer.drawingQueue = true; }
        ~Drawing() { renderer.drawingQueue = false; }
    } drawing(renderer);
    queue.renderBuckets(renderer);
}

} // namespace eng
