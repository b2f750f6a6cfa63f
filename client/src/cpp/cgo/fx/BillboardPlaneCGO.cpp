/*
 * Builds a camera-facing quad once, as the prototype of the node FX, and leaves the rest to the
 * base class. The fields must be read before loadDependencies runs, because size, offset and
 * alignment are copied into the billboard and its mesh there; changing a field afterwards does not
 * alter the prototype.
 */
#include "cgo/fx/BillboardPlaneCGO.h"

#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "util/SpatialUtil.h"

#include <eng/BillboardNode>
#include <eng/BoundingBox>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Quad>

namespace GameClient {

namespace {

eng::Logger billboardPlaneCGOLogger("com.corvane.client.cgo.fx.BillboardPlaneCGO", __FILE__);

CGOFactory<BillboardPlaneCGO> billboardFactory("cgo/fx/billboardplane");

} // namespace

BillboardPlaneCGO::BillboardPlaneCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Transparent); }

void BillboardPlaneCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readFloat("scale", scale, scale);
    capsule.readFloat("offset", offset, offset);
    capsule.readBool("orientToVelocity", orientToVelocity);
}

void BillboardPlaneCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    eng::Handle<eng::BillboardNode> billboard(new eng::BillboardNode("FXBillboard " + name));
    billboard->cameraOffset = offset;
    billboard->alignToMotion = orientToVelocity;
    eng::Handle<eng::Mesh> mesh(new eng::Mesh("FXBillboardQuad"));
    // Scale serves as both width and height, so the quad is square.
    const eng::Handle<eng::MeshData> quad =
        bucket->requestQuad(scale, scale, static_cast<int32_t>(eng::QuadOrientation::XY), 0);
    if (!quad) throw eng::NullHandleException(__FILE__, __LINE__);
    mesh->setMeshData(quad);
    // The empty box must be set after the mesh data and before the update, which fits it to the
    // quad's vertices.
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->updateModelBound();
    billboard->attachChild(mesh);
    prototype = billboard;
}

void BillboardPlaneCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.alphaMode = 5;
}

} // namespace GameClient
