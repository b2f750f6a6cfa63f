/*
 * Draws a ribbon along a path that is supplied from outside. The definition builds a trail mesh
 * and a controller, and the controller must be given its path before it is shown. Showing puts the
 * node into the scene, lays the mesh points along the path and starts a watcher, which has the
 * path refreshed during updates and the ribbon laid again when an end has moved. Withdrawal and
 * destruction both end in takeDown, after which the trail cannot be shown again.
 */
#include "cgo/fx/ParametricTrailCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AbstractSpatialController.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/RenderSettings>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger parametricTrailLogger("com.corvane.client.cgo.fx.ParametricTrailCGO", __FILE__);

CGOFactory<ParametricTrailCGO> parametricTrailFactory("cgo/fx/parametricTrail");

const FXFieldTable<ParametricTrailCGO>& parametricTrailFields() {
    static const FXFieldTable<ParametricTrailCGO> table =
        FXFieldTable<ParametricTrailCGO>()
            .add("tile", &ParametricTrailCGO::tile)
            .add("blendTo", &ParametricTrailCGO::blendTo)
            .add("blendFrom", &ParametricTrailCGO::blendFrom)
            .add("textureFactor", &ParametricTrailCGO::textureFactor)
            .add("headWidth", &ParametricTrailCGO::headWidth)
            .add("tailWidth", &ParametricTrailCGO::tailWidth)
            .add("tailWidthAdjustment", &ParametricTrailCGO::tailWidthAdjustment)
            .add("flipV", &ParametricTrailCGO::flipV)
            .add("flipU", &ParametricTrailCGO::flipU)
            .add("headColor", &ParametricTrailCGO::headColor, readFXColour)
            .add("tailColor", &ParametricTrailCGO::tailColor, readFXColour);
    return table;
}

} // namespace

// Rebuilds the ribbon in the frame an end of the path has moved.
class ParametricTrailUpdater : public AbstractSpatialController {
public:
    ParametricTrailUpdater(SceneSpatial* node, ParametricTrailController* controller)
        : AbstractSpatialController(node), controller(controller) {}

    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override {
        if (!checkRegistered(elapsed, spatial)) return;
        const ParametricFunctionUpdaterPtr& path = controller->getUpdater();
        if (!path) throw eng::NullHandleException(__FILE__, __LINE__);
        // Refreshing the path stores the new ends and tells whether they moved far enough, so a
        // ribbon between resting ends is not laid again.
        if (path->update()) controller->rebuildTrail();
    }

private:
    // A plain pointer, because the controller holds this watcher by handle and a handle back would
    // form a cycle. takeDown stops the watcher before letting go of it.
    ParametricTrailController* controller;
};

// ---------------------------------------------------------------------------------------------

ParametricTrailCGO::ParametricTrailCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void ParametricTrailCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    parametricTrailFields().read(capsule, *this);
}

// A positive factor wins over the widths: 4 gives 0.25. Otherwise the wider end decides, so widths
// of 0.5 and 2 give 0.5. When neither is positive the scale is 1, which avoids dividing by zero.
float ParametricTrailCGO::textureScale() const {
    if (textureFactor > 0.0f) return 1.0f / textureFactor;
    const float widest = std::max(headWidth, tailWidth);
    return widest > 0.0f ? 1.0f / widest : 1.0f;
}

eng::Handle<FXController> ParametricTrailCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                       const eng::Handle<SceneSpatial>& node,
                                                       const AttachmentType& attachment,
                                                       const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    // Lifetime 1 with times from 0 to 1: the width and colour run from the path's start to its end.
    TrailMeshPtr mesh(new TrailMesh("ParametricTrail", POINT_COUNT, tile, false, textureScale(), blendFrom, blendTo,
                                    tailWidth, tailWidthAdjustment, headWidth, flipU, flipV, tailColor, headColor,
                                    1.0f, glm::vec3(0.0f), levelScene->getCamera(), 0.0f));
    const eng::Handle<eng::Spatial> spatial = initializeSpatial2(mesh);
    // The mesh is passed beside the spatial made from it because the controller works on its trail
    // points directly and also adds it to the node as a controller.
    return eng::Handle<FXController>(new ParametricTrailController(levelScene, spatial, mesh, node, attachment,
                                                                   ParametricTrailCGOPtr(this), context));
}

void ParametricTrailCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    // With culling off the ribbon is drawn from both sides, whichever way its faces turn along the
    // path.
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
    settings.alphaMode = 6;
}

// ---------------------------------------------------------------------------------------------

ParametricTrailController::ParametricTrailController(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<eng::Spatial>& spatial,
                                                     const TrailMeshPtr& mesh, const eng::Handle<SceneSpatial>& parent,
                                                     const AttachmentType& attachment,
                                                     const ParametricTrailCGOPtr& definition,
                                                     const eng::Handle<FXContext>& context)
    : FXNodeController(definition->name, eng::Handle<SceneSpatial>(new SceneSpatial(levelScene, spatial)), parent,
                       attachment, definition, context),
      levelScene(levelScene), mesh(mesh), takenDown(false) {}

ParametricTrailController::~ParametricTrailController() {}

// The checks come before anything touches the scene, so a refusal or a missing path leaves nothing
// to undo. A set watcher doubles as the mark that the trail is showing, and takeDown relies on it.
bool ParametricTrailController::attachAndShowImpl() {
    // The node was queued for destruction by the withdraw: a trail is shown once.
    if (takenDown || m_node->isDestroyed()) return false;
    // A repeated call while showing succeeds without adding the node or the mesh a second time.
    if (watcher) return true;
    // Without a path there is nothing to lay the ribbon along: fail before the node enters the scene.
    if (!path) throw eng::NullHandleException(__FILE__, __LINE__);
    m_node->getSpatial()->updateWorldBound(true);
    levelScene->addFX(m_node);
    m_node->addController(mesh);
    // The points are laid before the watcher starts, since the watcher rebuilds only after a move
    // and would leave a ribbon between resting ends without its shape.
    rebuildTrail();
    watcher = new ParametricTrailUpdater(m_node.get(), this);
    watcher->start();
    m_node->setAlpha(m_definition->fadeInTime, 0.01f, 1.0f);
    m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
    return true;
}

// Walks the mesh's linked points from the head, giving each the position and direction at its t.
// The existing points are overwritten, so this can be repeated as often as the path changes.
void ParametricTrailController::rebuildTrail() {
    if (!path) throw eng::NullHandleException(__FILE__, __LINE__);
    const int32_t n = mesh->getPointCount();
    // Spreads the points evenly over the parameter: 5 points give a step of 0.25 and t = 1, 0.75,
    // 0.5, 0.25, 0. A single point stays at t = 1, and the test keeps n - 1 from being a zero
    // divisor.
    const float step = n > 1 ? 1.0f / static_cast<float>(n - 1) : 0.0f;
    float t = 1.0f;
    // The head is the path's end; older points run back towards its start.
    TrailMesh::TrailPoint* point = mesh->getHead();
    // The loop is bounded by the count and not by the end of the list, so the mesh must link at
    // least that many points from its head.
    for (int32_t i = 0; i < n; ++i) {
        point->position = path->getPosition(t);
        point->direction = path->getDirection(t);
        point->up = glm::vec3(0.0f);
        point->time = t;
        t -= step;
        point = point->next;
    }
    // Matches the time of the head point. With a lifetime of 1 a point's age is 1 - t, from 0 at
    // the path's end to 1 at its start.
    mesh->now = 1.0f;
    mesh->externallyDriven = true;
    mesh->rebuild();
    // Comes after the rebuild because the bound has to cover the new shape.
    mesh->updateModelBound();
}

// The ribbon is taken down at once, with no fade-out period here.
void ParametricTrailController::fadeOutSpatial() { takeDown(); }

// May be called more than once, as withdrawal and destruction both lead here. The first part
// undoes what showing set up and is skipped for a trail that was not shown; the second queues the
// node for destruction once in either case.
void ParametricTrailController::takeDown() {
    if (watcher) {
        // The watcher stops first, so it does not rebuild the ribbon while the node is being
        // removed.
        watcher->stop();
        watcher = eng::Handle<ParametricTrailUpdater>();
        m_node->removeController(mesh);
        m_node->getSpatial()->removeFromParent();
        m_node->detachedFromScene();
    }
    if (!takenDown) {
        // Set before the call below, so that if destruction leads back here the node is not queued
        // twice.
        takenDown = true;
        m_node->destroyLater();
    }
}

// Covers a controller that is destroyed without having been withdrawn; after a withdrawal it finds
// nothing left to do.
void ParametricTrailController::destroyCallback() { takeDown(); }

} // namespace GameClient
