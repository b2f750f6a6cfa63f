// One scene object of the level description (a door, a lever, a crate, a train): the visible
// model, the obstruction node with the model's fixed collision mesh, and the scene object node
// that the server's state updates drive. The tiles load and build scene object builders in a pass
// of their own, after the rest of the tile (isSceneObjectBuilder).
#ifndef GAMECLIENT_SCENE_BUILDER_SCENEOBJECTBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_SCENEOBJECTBUILDER_H

#include "scene/builder/StaticModelBuilder.h"

#include <string>

namespace GameClient {

class RenderingType;
class SceneObjectCGO;

class SceneObjectBuilder : public StaticModelBuilder {
public:
    // `scriptName` names the scene object definition of the element's "script" child.
    SceneObjectBuilder(ResourceManager* context, const std::string& id, const std::string& scriptName);

    // The model, the tile's projection textures on its meshes, the obstruction node of the
    // model's obstruction mesh, the meshes hidden for an invisible definition, and always the
    // scene object node, filed by the cell of its position in the level's grid when in a tile.
    // A missing tile builder throws eng::NullHandleException.
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    // The model's check, then BuilderFailure "couldn't find CGO `%s' for scene object `%s'".
    void validate() override;
    // The model's resources, the scene object definition, and the rendering types the node
    // makes its own instances of (the model's client-side arrays are kept for them).
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // A train goes to the level scene's trains and nothing of it under the parent; anything else
    // as every builder.
    void attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                        const eng::Handle<LevelScene>& levelScene) override;
    eng::Handle<SceneSpatial> createSceneSpatial(const eng::Handle<LevelScene>& levelScene) override;

    // The definition named scriptName through the builder's context; empty without one or when
    // it is of another class.
    eng::Handle<SceneObjectCGO> getSceneObjectCGO() const;

    const std::string& getScriptName() const { return scriptName; }
    const eng::Handle<RenderingType>& getDynamicObstructionType() const { return dynamicObstructionType; }
    const eng::Handle<RenderingType>& getAlternateObstructionType() const { return alternateObstructionType; }
    const eng::Handle<RenderingType>& getNavMeshType() const { return navMeshType; }

private:
    std::string scriptName;
    eng::Handle<RenderingType> dynamicObstructionType;
    eng::Handle<RenderingType> alternateObstructionType;
    eng::Handle<RenderingType> navMeshType;
};
typedef eng::Handle<SceneObjectBuilder> SceneObjectBuilderPtr;

// Whether the builder is a scene object builder (its dynamic type), which the tiles load and
// build apart from the rest.
bool isSceneObjectBuilder(const AbstractSceneNodeBuilder& builder);

} // namespace GameClient

#endif
