/*
 * Turns one model definition of the level into nodes. loadResources puts the definition into
 * `model`, fetched by id or made from inline text; build then creates the visible node from it,
 * adds navigation and obstruction nodes where the definition has such geometry, and makes a scene
 * node only if something on the model needs one. loadResources has to run before build, because
 * build starts with validate, which throws BuilderFailure while `model` is empty.
 */
#include "scene/builder/StaticModelBuilder.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/ModelCGO.h"
#include "fx/AnimationFXController.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/DefinitionText.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger staticModelBuilderLogger("com.corvane.client.scene.builder.StaticModelBuilder", __FILE__);

} // namespace

StaticModelBuilder::StaticModelBuilder(ResourceManager* context, const std::string& id)
    : AbstractSceneNodeBuilder(context, id), mungedObstruction(false), inTile(false) {}

void StaticModelBuilder::validate() {
    if (!model)
        throw BuilderFailure(__FILE__, __LINE__,
                             eng::formatString("couldn't get model `%s' for model `%s'", cgoConfig, id));
}

void StaticModelBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    AbstractSceneNodeBuilder::loadResources(bucket);
    // The id wins when both are set; the inline text is read only if `cgoId` is empty. With
    // neither, this only warns, and the missing definition stops the builder later, in validate.
    if (!cgoId.empty()) {
        if (!bucket) throw eng::NullHandleException(__FILE__, __LINE__);
        model = bucket->loadCGO<AbstractModelCGO>(cgoId);
    } else if (!cgoConfig.empty()) {
        model = eng::dynamicHandleCast<AbstractModelCGO>(createDefinitionFromText(bucket, id, cgoConfig));
    } else {
        ENG_LOG_WARN(staticModelBuilderLogger, "CGO config or ID are not configured");
    }
    cgoConfig.clear();
}

void StaticModelBuilder::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) {
    validate();
    setNode(model->createModel());
    // `tileBuilder` may be empty; the model then gets no projection textures and, further down, no
    // tile position.
    if (tileBuilder) model->applyBuiltinTextures(node, tileBuilder->getTextures());
    if (NavigableModelCGO* navigable = dynamic_cast<NavigableModelCGO*>(model.get())) {
        if (const eng::Handle<RenderingType>& navMesh = navigable->getNavMesh()) {
            const eng::Handle<eng::Spatial> instance = navMesh->createInstance();
            if (!instance || !instance->asNode()) throw eng::NullHandleException(__FILE__, __LINE__);
            // The navigation instance is separate from the visible node, so it needs the builder's
            // name and transform set on it here.
            navNode = eng::Handle<eng::Node>(instance->asNode());
            navNode->setName(id);
            navNode->setTransform(transform);
        }
    }
    if (ModelCGO* modelCGO = dynamic_cast<ModelCGO*>(model.get())) {
        // A model with only a dynamic obstruction still gets an obstruction node, but an empty
        // one: only the static shape is attached below.
        if (mungedObstruction && (modelCGO->getObstruction() || modelCGO->getDynamicObstruction())) {
            obstructionNode = new eng::Node(id);
            if (modelCGO->getObstruction()) obstructionNode->attachChild(modelCGO->getObstruction()->createInstance());
        }
    }
    applyStaticRenderSettings(node);
    sceneSpatial = createSceneSpatial(levelScene);
    // The tile key is (column, row): a builder in tile (3, 7) gives its scene node column 3 and
    // row 7.
    if (inTile && sceneSpatial && tileBuilder) {
        sceneSpatial->hasTile = true;
        sceneSpatial->tileColumn = tileBuilder->getKey().first;
        sceneSpatial->tileRow = tileBuilder->getKey().second;
    }
    model->prepareRenderingType();
}

void StaticModelBuilder::applyStaticRenderSettings(const eng::Handle<eng::Spatial>& model) {
    SpatialUtil::AdjustSettings settings;
    settings.staticGeometry = true;
    settings.apply(model.get());
}

eng::Handle<SceneSpatial> StaticModelBuilder::createSceneSpatial(const eng::Handle<LevelScene>& levelScene) {
    const bool animated = dynamic_cast<AnimatedRenderingType*>(model->getRenderingType().get()) != nullptr;
    // A plain model without FX or animation stops here, so its callers must accept an empty scene
    // node; `levelScene` is required only past this point.
    if (staticFX.empty() && model->getFxs().empty() && model->getStateFxs().empty() && !animated)
        return eng::Handle<SceneSpatial>();
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<SceneSpatial> created(
        new SceneSpatial(levelScene, node, model,
                         model->createDefaultAnimationController(levelScene->getAnimationEventManager(), node)));
    const std::string animation = getDefaultAnimation();
    // The definition may yield no animation controller, and the default animation may be unnamed;
    // either way nothing is played.
    if (created->getAnimationController() && !animation.empty())
        created->getAnimationController()->playAnimation(animation);
    return created;
}

} // namespace GameClient
