// One static model of the level: its visible model, its navigation and obstruction geometry, and a
// scene node when the model needs one (static FX, keyframe FX, or an animated model). The prop,
// munged prop and scene object builders derive from it.
#ifndef GAMECLIENT_SCENE_BUILDER_STATICMODELBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_STATICMODELBUILDER_H

#include "scene/builder/AbstractSceneNodeBuilder.h"

#include <string>

namespace GameClient {

class AbstractModelCGO;

class StaticModelBuilder : public AbstractSceneNodeBuilder {
public:
    StaticModelBuilder(ResourceManager* context, const std::string& id);

    // validate, the model, the tile's projection textures on its meshes, the nav and obstruction
    // nodes, the static-geometry settings, and the scene node (filed under the tile with inTile).
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    // BuilderFailure "couldn't get model `%s' for model `%s'" without a definition.
    void validate() override;
    // The static FX, then the definition by "goId" or from the inline "goConfig".
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // A scene node only when the model needs one; empty otherwise.
    virtual eng::Handle<SceneSpatial> createSceneSpatial(const eng::Handle<LevelScene>& levelScene);

    const eng::Handle<AbstractModelCGO>& getModel() const { return model; }

    std::string cgoId;
    std::string cgoConfig;
    bool mungedObstruction;
    bool inTile;

protected:
    // The render settings of static level geometry over the model's meshes (the prop builder's
    // build uses them too).
    static void applyStaticRenderSettings(const eng::Handle<eng::Spatial>& model);

    eng::Handle<AbstractModelCGO> model;
};
typedef eng::Handle<StaticModelBuilder> StaticModelBuilderPtr;

} // namespace GameClient

#endif
