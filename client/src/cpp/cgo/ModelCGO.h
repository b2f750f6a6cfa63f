// Static models of a level ("cgo/model/model"): the rendering type to show, up to three
// obstruction models and the bound settings of its skinned meshes; and navigable models
// ("cgo/model/navigable"), which add the navigation-mesh model the static-model builder places too.
#ifndef GAMECLIENT_CGO_MODELCGO_H
#define GAMECLIENT_CGO_MODELCGO_H

#include "cgo/AbstractModelCGO.h"

#include <GameContract/Asset.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class ModelCGO : public AbstractModelCGO {
public:
    ModelCGO();
    ~ModelCGO() override;

    // The model keys, then "renderingType" ({ name, type }), "obstructionMesh",
    // "dynamicObstructionMesh", "alternateObstructionMesh", "autoUpdate", "boundsUpdate" (Vert
    // when absent), "boundsScale", "boundsPadding".
    void read(LuaInputCapsule& capsule) override;
    // The rendering type, with the bound settings applied to its model, then the obstruction
    // models. Without a rendering type: a Warn "%s: cannot load rendering type `%s'" and no
    // obstruction is requested.
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    eng::Handle<RenderingType> getRenderingType() const override { return renderingType; }

    const GameContract::AssetId& getRenderingTypeId() const { return renderingTypeId; }
    const std::string& getObstructionMesh() const { return obstructionMesh; }
    const std::string& getDynamicObstructionMesh() const { return dynamicObstructionMesh; }
    const std::string& getAlternateObstructionMesh() const { return alternateObstructionMesh; }
    bool getAutoUpdate() const { return autoUpdate; }
    const glm::vec3& getBoundsScale() const { return boundsScale; }
    const glm::vec3& getBoundsPadding() const { return boundsPadding; }
    BoundsUpdate getBoundsUpdate() const { return boundsUpdate; }
    const eng::Handle<RenderingType>& getObstruction() const { return obstruction; }
    const eng::Handle<RenderingType>& getDynamicObstruction() const { return dynamicObstruction; }
    const eng::Handle<RenderingType>& getAlternateObstruction() const { return alternateObstruction; }

protected:
    GameContract::AssetId renderingTypeId;
    std::string obstructionMesh;
    std::string dynamicObstructionMesh;
    std::string alternateObstructionMesh;
    bool autoUpdate;
    glm::vec3 boundsScale;
    glm::vec3 boundsPadding;
    BoundsUpdate boundsUpdate;
    eng::Handle<RenderingType> renderingType;
    eng::Handle<RenderingType> obstruction;
    eng::Handle<RenderingType> dynamicObstruction;
    eng::Handle<RenderingType> alternateObstruction;
};
typedef eng::Handle<ModelCGO> ModelCGOPtr;

class NavigableModelCGO : public ModelCGO {
public:
    NavigableModelCGO();
    ~NavigableModelCGO() override;

    // The model's keys, then "navMesh".
    void read(LuaInputCapsule& capsule) override;
    // The model's dependencies, then the navigation mesh (also when the rendering type failed).
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    virtual const eng::Handle<RenderingType>& getNavMesh() const { return navMeshType; }

    const std::string& getNavMeshName() const { return navMesh; }

protected:
    std::string navMesh;
    eng::Handle<RenderingType> navMeshType;
};
typedef eng::Handle<NavigableModelCGO> NavigableModelCGOPtr;

} // namespace GameClient

#endif
