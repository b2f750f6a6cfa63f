/*
 * Builds a ground decal in two stages. Loading turns the two scale fields into a quad mesh kept as
 * the prototype, so read must run before loadDependencies. A build then takes a spatial from
 * initializeSpatial, wraps it in a scene node and hands it to a DecalFXController with a slightly
 * raised attachment. The controller works at show time: it attaches the node, fades it in and, if
 * the material allows it, applies the tile projection.
 */
#include "cgo/fx/DecalCGO.h"

#include "cgo/fx/TileProjection.h"
#include "fx/FXContext.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/BoundingBox>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/Technique>

namespace GameClient {

namespace {

eng::Logger decalCGOLogger("com.corvane.client.cgo.fx.DecalCGO", __FILE__);

CGOFactory<DecalCGO> decalFactory("cgo/fx/decal");

// Static decals (level decoration) draw before the dynamic FX of their bucket.
class LowerSortHint : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        const eng::Handle<eng::Material>& material = mesh->getMaterial();
        // Edits the render settings in place: a hint of 5 becomes -9995. A mesh with no material
        // or no current technique has no settings to change and is passed over.
        if (material && material->currentTechnique) material->currentTechnique->renderSettings->sortHint -= 10000;
    }
};

// The first mesh a visit reaches, children before their parent.
class FirstMesh : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        if (!first) first = mesh;
    }
    // Stays null when the visit reaches no mesh; setupSpatial tests for that.
    eng::Mesh* first = nullptr;
};

} // namespace

DecalCGO::DecalCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void DecalCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readFloat("scaleX", scaleX, scaleX);
    capsule.readFloat("scaleZ", scaleZ, scaleZ);
}

void DecalCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    eng::Handle<eng::Mesh> mesh(new eng::Mesh("FXDecalQuad"));
    mesh->setMeshData(bucket->requestQuad(scaleX, scaleZ, static_cast<int32_t>(eng::QuadOrientation::XZ), 0));
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    // The box starts empty and is fitted to the mesh data, so both must be set before this call.
    mesh->updateModelBound();
    prototype = mesh;
}

eng::Handle<FXController> DecalCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                              const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                              const eng::Handle<FXContext>& context) {
    // A controller registers with the level's manager as it is made: no parent, no controller.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    eng::Handle<SceneSpatial> decalNode(new SceneSpatial(levelScene, spatial));
    if (context && context->isStatic()) {
        LowerSortHint lower;
        spatial->acceptVisitor(lower, true);
    }
    // Just above the ground, so that the decal does not fight with it for depth.
    eng::EngTransform offset = attachment.offset;
    // The attachment is const, so the lift goes into a copy of its offset: a y of 0.5 becomes
    // 0.501.
    offset.translation.y += 0.001f;
    return eng::Handle<FXController>(new DecalFXController(material, decalNode, node, attachment.withOffset(offset),
                                                           DecalCGOPtr(this), context));
}

void DecalCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
    FirstMesh visit;
    spatial->acceptVisitor(visit, false);
    // The fallback, which also holds when no mesh, material or technique is found.
    int order = 2;
    if (visit.first && visit.first->getMaterial() && visit.first->getMaterial()->currentTechnique) {
        const eng::RenderSettings& rs = *visit.first->getMaterial()->currentTechnique->renderSettings;
        // Values -1 and 0 count as no order named, and the destination factor then decides. A hint
        // of 3 gives 3; a hint of 0 gives 6 with factor One and stays at 2 with another factor.
        const int named = static_cast<int>(rs.blendOrderHint);
        if (named != -1 && named != 0)
            order = named;
        else if (rs.destinationRGB == eng::BlendDestinationFactor::One)
            order = 6;
    }
    settings.alphaMode = order;
}

DecalFXController::DecalFXController(const MaterialCGOPtr& material, const eng::Handle<SceneSpatial>& node,
                                     const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                                     const DecalCGOPtr& definition, const eng::Handle<FXContext>& context)
    : FXNodeController(definition->name, node, parent, attachment, definition, context), material(material) {}

bool DecalFXController::attachAndShowImpl() {
    // A node that is already attached goes straight to the show steps.
    if (!m_attached) {
        const eng::Handle<SpatialFXController> self(this);
        if (!m_attachment.attach(m_anchor, m_node, m_context, self)) {
            ENG_LOG_WARN(decalCGOLogger, "cannot attach `%s'", this);
            return false;
        }
    }
    if (!m_definition) return true;
    m_node->setAlpha(m_definition->fadeInTime, 0.01f, 1.0f);
    m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
    // A missing material, or one that ignores projection, still counts as a successful show.
    if (!material || material->ignoresProjection()) return true;
    // Follows the attach because the tile is picked by where the node lies.
    applyTileProjection(m_node, material);
    return true;
}

} // namespace GameClient
