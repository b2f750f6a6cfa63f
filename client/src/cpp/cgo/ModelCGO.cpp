/*
 * Reads static and navigable model definitions from Lua and fetches the resources they name from a
 * loader bucket. The work has two stages: read stores names and settings, and loadDependencies
 * turns the names into handles, so read has to come first. At both stages the navigable kind runs
 * the plain model's step before adding its navigation mesh.
 */
#include "cgo/ModelCGO.h"

#include "lua/LuaInputCapsule.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger modelCGOLogger("com.corvane.client.cgo.ModelCGO", __FILE__);

CGOFactory<ModelCGO> modelFactory("cgo/model/model");
CGOFactory<NavigableModelCGO> navigableFactory("cgo/model/navigable");

} // namespace

ModelCGO::ModelCGO()
    : autoUpdate(false), boundsScale(1.0f), boundsPadding(0.0f), boundsUpdate(BoundsUpdateNone) {
    // Gives the id a defined type for as long as read has not filled it in.
    renderingTypeId.type = GameContract::UNKNOWN;
}

ModelCGO::~ModelCGO() {}

void ModelCGO::read(LuaInputCapsule& capsule) {
    AbstractModelCGO::read(capsule);
    LuaState& state = capsule.getState();
    state.getAssetId("renderingType", renderingTypeId);
    capsule.readString("obstructionMesh", obstructionMesh);
    capsule.readString("dynamicObstructionMesh", dynamicObstructionMesh);
    capsule.readString("alternateObstructionMesh", alternateObstructionMesh);
    capsule.readBool("autoUpdate", autoUpdate);
    // The default is set before the optional key is read, as for the two vectors below, so an
    // absent key leaves it in place. A definition that was never read holds BoundsUpdateNone
    // instead.
    boundsUpdate = BoundsUpdateVert;
    readBoundsUpdate(capsule, boundsUpdate);
    boundsScale = glm::vec3(1.0f);
    state.getVec3("boundsScale", boundsScale);
    boundsPadding = glm::vec3(0.0f);
    state.getVec3("boundsPadding", boundsPadding);
}

void ModelCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    AbstractModelCGO::loadDependencies(bucket);
    renderingType = bucket->requestRenderingType(renderingTypeId.name, static_cast<int32_t>(renderingTypeId.type));
    if (!renderingType) {
        ENG_LOG_WARN(modelCGOLogger, "%s: cannot load rendering type `%s'", name, renderingTypeId.name);
        return;
    }
    // Written into the shared model, so every instance cloned from it carries the settings.
    SetBoundsUpdateVisitor visitor(autoUpdate, boundsScale, boundsPadding, boundsUpdate);
    applyBoundsUpdate(renderingType.get(), visitor);

    // An empty name means the definition has no such model, and nothing is requested for it; each
    // of the three is independent of the others.
    if (!obstructionMesh.empty()) obstruction = bucket->requestObstruction(obstructionMesh);
    if (!dynamicObstructionMesh.empty()) dynamicObstruction = bucket->requestObstruction(dynamicObstructionMesh);
    if (!alternateObstructionMesh.empty()) alternateObstruction = bucket->requestObstruction(alternateObstructionMesh);
}

NavigableModelCGO::NavigableModelCGO() {}
NavigableModelCGO::~NavigableModelCGO() {}

void NavigableModelCGO::read(LuaInputCapsule& capsule) {
    ModelCGO::read(capsule);
    capsule.readString("navMesh", navMesh);
}

void NavigableModelCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    ModelCGO::loadDependencies(bucket);
    if (!navMesh.empty()) navMeshType = bucket->requestNavMesh(navMesh);
}

} // namespace GameClient
