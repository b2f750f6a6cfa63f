/*
 * Reads and writes mesh colours through the material's current technique, and collects the meshes
 * below a spatial. The colour lives in the material's settings, so meshes that share a material
 * change colour together.
 */
#include "cgo/fx/MeshColour.h"

#include "util/SpatialUtil.h"

#include <eng/Material>
#include <eng/RenderSettings>
#include <eng/Technique>

namespace GameClient {

namespace {

// Null as soon as one link from material to render settings is missing; both colour functions rely
// on this.
eng::RenderSettings* settingsOf(const eng::Mesh& mesh) {
    const eng::Handle<eng::Material>& material = mesh.getMaterial();
    if (!material || !material->currentTechnique || !material->currentTechnique->renderSettings) return nullptr;
    return material->currentTechnique->renderSettings.get();
}

} // namespace

bool getMeshColour(const eng::Mesh& mesh, eng::ColorRGBA& out) {
    const eng::RenderSettings* settings = settingsOf(mesh);
    if (!settings) return false;
    out = settings->diffuse;
    return true;
}

void setMeshColour(eng::Mesh& mesh, const eng::ColorRGBA& colour) {
    eng::RenderSettings* settings = settingsOf(mesh);
    if (settings) settings->diffuse = colour;
}

std::vector<eng::Handle<eng::Mesh> > gatherMeshes(const eng::Handle<eng::Spatial>& spatial) {
    SpatialUtil::GatherMeshes meshes;
    // A null spatial gives an empty list.
    if (spatial) spatial->acceptVisitor(meshes, true);
    return meshes.meshes;
}

} // namespace GameClient
