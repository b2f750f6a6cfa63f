/*
 * Builds a ribbon effect from Lua fields: the definition reads its settings, makes an empty world
 * node and hands both to a controller. On deploy the controller creates a fresh mesh under that
 * node, enters it in the level scene and subscribes it to the followed point's transform. On
 * fade-out or detach one shared teardown undoes those steps and drops the mesh. The attached flag
 * and the mesh handle together tell whether a ribbon is up, and both entry and teardown test them,
 * so repeated calls do nothing.
 */
#include "cgo/fx/TrailCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/TrailMesh.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/RenderSettings>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger trailCGOLogger("com.corvane.client.cgo.fx.TrailCGO", __FILE__);

CGOFactory<TrailCGO> trailFactory("cgo/fx/trail");

// The trail mesh's fixed settings: 60 samples, at least 0.05 apart.
const int32_t TRAIL_POINT_COUNT = 60;
const float TRAIL_SPACING = 0.05f;

// The return value is dropped, so the field holds whatever getVec3 leaves in it.
void readTrailVector(LuaInputCapsule& capsule, const char* key, glm::vec3& out) { capsule.getState().getVec3(key, out); }

// Ties each Lua key to a member of the definition. The table is built on the first call and then
// shared by each later read. The two colours and the direction need their own reader; the other
// fields use the table's default one.
const FXFieldTable<TrailCGO>& trailFields() {
    static const FXFieldTable<TrailCGO> table = FXFieldTable<TrailCGO>()
                                                    .add("superSample", &TrailCGO::superSample)
                                                    .add("tile", &TrailCGO::tile)
                                                    .add("blendTo", &TrailCGO::blendTo)
                                                    .add("blendFrom", &TrailCGO::blendFrom)
                                                    .add("headWidth", &TrailCGO::headWidth)
                                                    .add("tailWidth", &TrailCGO::tailWidth)
                                                    .add("length", &TrailCGO::length)
                                                    .add("headColor", &TrailCGO::headColor, readFXColour)
                                                    .add("tailColor", &TrailCGO::tailColor, readFXColour)
                                                    .add("alongDirection", &TrailCGO::alongDirection, readTrailVector);
    return table;
}

// The ribbon never hangs below the followed node: it lives in world space and hears the followed
// point's transform. So the controller marks itself attached when it shows the ribbon and takes it
// down itself; the attachment never attaches or detaches the node.
class TrailController : public FXNodeController {
public:
    // The base is given a new SceneSpatial around the world node as the node it controls, while
    // the parent is only the thing being followed. The base is initialised before the members, so
    // the name has to come from the constructor's argument.
    TrailController(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& trailNode,
                    const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                    const TrailCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, eng::Handle<SceneSpatial>(new SceneSpatial(levelScene, trailNode)),
                           parent, attachment, definition, context),
          levelScene(levelScene), trailNode(trailNode), definition(definition) {}

protected:
    // A second deploy while the ribbon is up returns here, before another mesh could replace the
    // one the teardown has to remove.
    bool attachAndShowImpl() override {
        if (m_attached) return true;
        // The tail's width and colour go in before the head's, the reverse of the order in the
        // field table; both pairs share a type, so a swap would compile unnoticed.
        mesh = new TrailMesh("FXTrail", TRAIL_POINT_COUNT, definition->tile, definition->superSample,
                             definition->tileScale(), definition->blendFrom, definition->blendTo,
                             definition->tailWidth, 0.0f, definition->headWidth, false, false, definition->tailColor,
                             definition->headColor, definition->length, definition->alongDirection,
                             levelScene->getCamera(), TRAIL_SPACING);
        trailNode->attachChild(mesh);
        definition->initializeSpatial2(mesh);
        levelScene->addFX(m_node);
        // The mesh is both a child of the node and a controller on it, so takeDown has to remove
        // it in both roles.
        m_node->addController(mesh);
        // This has to come before the listener is added: if that call throws, the flag is already
        // set and takeDown can still clear the ribbon away.
        markAttached();
        m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        // An attachment that names no node throws here; the deploy logs it, and the ribbon then
        // stands in the world following nothing until the withdraw takes it down.
        m_attachment.addTransformListener(*this, mesh);
        return true;
    }

    void fadeOutSpatial() override {
        if (!m_attached) return;
        // The base's fade-out may already have reached detachImpl; the takeDown that follows then
        // finds the flag cleared and does nothing.
        SpatialFXController::fadeOutSpatial();
        takeDown();
    }

    // A destroy without withdraw (or the base's fade-out) comes here: the same teardown.
    void detachImpl(bool) override { takeDown(); }

private:
    // Undoes attachAndShowImpl and may be called more than once, since the guard needs both the
    // flag and the mesh.
    void takeDown() {
        if (!m_attached || !mesh) return;
        m_node->removeController(mesh);
        m_node->getSpatial()->removeFromParent();
        m_node->detachedFromScene();
        try {
            m_attachment.removeTransformListener(*this, mesh);
        } catch (const eng::NullHandleException&) {
            // Nothing was registered: the deploy failed on the same missing node.
        }
        trailNode->detachChild(mesh);
        // Dropping the handle makes the next deploy build a new mesh, so no samples of the old
        // path carry over.
        mesh = TrailMeshPtr();
        markDetached();
    }

    eng::Handle<LevelScene> levelScene;
    eng::Handle<eng::Node> trailNode;
    TrailCGOPtr definition;
    TrailMeshPtr mesh;
};

} // namespace

// Set in the constructor, before any read, so that a depth style in the definition can still
// replace it.
TrailCGO::TrailCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void TrailCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    trailFields().read(capsule, *this);
}

// The head 0.6 and tail 0.1 give 1 / 0.6, about 1.67; the default widths of 0.5 give 2. The test
// also keeps a division by zero out.
float TrailCGO::tileScale() const {
    const float widest = std::max(headWidth, tailWidth);
    return widest > 0.0f ? 1.0f / widest : 1.0f;
}

eng::Handle<FXController> TrailCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                             const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                             const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<eng::Node> trailNode(new eng::Node("FXNode " + name));
    // The node gets its settings once, here; the mesh does not exist yet and gets the same call at
    // each deploy.
    initializeSpatial2(trailNode);
    return eng::Handle<FXController>(
        new TrailController(levelScene, trailNode, node, attachment, TrailCGOPtr(this), context));
}

// A ribbon is a flat strip, so with back faces culled it would vanish whenever its other side
// turned to the camera.
void TrailCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
    settings.alphaMode = 4;
}

} // namespace GameClient
