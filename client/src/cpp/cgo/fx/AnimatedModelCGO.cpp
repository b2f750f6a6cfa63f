/*
 * Puts an animated model into the scene and starts its animation. The model comes from one of two
 * sources, and a model definition wins over a rendering type. For a rendering type the order
 * matters: read gives its name, loadDependencies requests it, finishLoading makes the prototype,
 * and only then can buildImpl make nodes. Both sources meet in buildImpl, which wraps the spatial
 * and its animation controller builder in a new SceneSpatial and answers an FXNodeController for
 * it.
 */
#include "cgo/fx/AnimatedModelCGO.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/FXNodeController.h"
#include "cgo/fx/AnimationCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/KeyframeFXManager.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/RenderSettings>

namespace GameClient {

namespace {

CGOFactory<AnimatedModelCGO> animatedModelCGOFactory("cgo/fx/animatedModel");

// Declared ahead because read uses the table, while its definition stands at the end of the file.
const FXFieldTable<AnimatedModelCGO>& animatedModelFields();

} // namespace

AnimatedModelCGO::AnimatedModelCGO() : animation(new Animation("idle")) {}

void AnimatedModelCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    animatedModelFields().read(capsule, *this);
}

void AnimatedModelCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    // With a model definition there is nothing to request here. Without a bucket renderingType
    // stays as it was, and if that is empty finishLoading throws.
    if (model || !bucket) return;
    const eng::Handle<AnimatedRenderingType> animated = bucket->requestAnimatedRenderingType(renderingTypeName);
    // Stored before the null check, so a failed request also clears an earlier type and
    // finishLoading reports the missing resource.
    renderingType = animated;
    if (!animated) return;
    // Named after the definition, so that two FX over one model keep their variants apart.
    for (const AnimationSpecificationMap::value_type& entry : animations)
        if (entry.second) entry.second->buildVariants(name + "/" + entry.first, animated);
    SetBoundsUpdateVisitor visitor(true, glm::vec3(1.0f), glm::vec3(0.0f), BoundsUpdateBones);
    applyBoundsUpdate(animated.get(), visitor);
}

void AnimatedModelCGO::finishLoading(GameWindow* window) {
    FXNodeCGO::finishLoading(window);
    if (model) return;
    if (!renderingType)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
    // Made once for each finishLoading, after loadDependencies has supplied the type; the name
    // only labels the node with its definition.
    prototype = renderingType->createInstance();
    prototype->setName("FXAnimatedModelNode " + name);
}

void AnimatedModelCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(doubleSided ? eng::CullMode::None : eng::CullMode::Back);
}

// Throws on a missing scene, node or resource instead of answering an empty controller, so callers
// must be ready for exceptions.
eng::Handle<FXController> AnimatedModelCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node,
                                                      const AttachmentType& attachment,
                                                      const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<eng::Spatial> spatial;
    eng::Handle<AnimationControllerBuilder> builder;
    // The model definition supplies both the spatial and a matching controller builder; the other
    // branch has to put the builder together from the rendering type and the animations map.
    if (model) {
        spatial = initializeSpatial2(model->createModel());
        builder = model->createDefaultAnimationController(levelScene->getAnimationEventManager(), spatial);
    } else {
        // The definition finished loading without its model: nothing can be shown.
        if (!renderingType)
            throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
        spatial = initializeSpatial();
        builder = new AnimationControllerBuilder(levelScene->getAnimationEventManager(), spatial,
                                                 eng::dynamicHandleCast<AnimatedRenderingType>(renderingType),
                                                 animations);
        builder->startFlag = 1;
    }
    // Covers both branches: neither source may go on without a spatial.
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    // Each build makes its own node. The "create" FX is added below if the animation has a name or
    // keyframe FX: one with an empty name but with FX still counts, one with neither adds nothing.
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial, eng::Handle<AbstractModelCGO>(), builder));
    // A node plays its "create" FX when it is first attached: the animation starts then.
    if (animation && (!animation->name.empty() || !animation->fxs.empty()) && fxNode->getKeyframeFXManager())
        fxNode->getKeyframeFXManager()->addKeyframeFX(SceneSpatial::KEYFRAME_CREATE,
                                                      FXCGOPtr(new AnimationCGO(animation)));
    // The controller gets a handle made from this, so the definition must itself be owned by
    // handles and not live on the stack.
    return eng::Handle<FXController>(
        new FXNodeController(name, fxNode, node, attachment, FXNodeCGOPtr(this), context));
}

namespace {

// The table is built on the first call and shared by every later read. The lambdas serve the
// fields that are more than a plain member.
const FXFieldTable<AnimatedModelCGO>& animatedModelFields() {
    static const FXFieldTable<AnimatedModelCGO> table =
        FXFieldTable<AnimatedModelCGO>()
            .add("renderingTypeName", &AnimatedModelCGO::renderingTypeName)
            .add([](LuaInputCapsule& capsule, AnimatedModelCGO& d) {
                // The key is looked up first, so that a definition without "animation" keeps the
                // "idle" one from the constructor.
                if (capsule.getState().find("animation")) capsule.readNested("animation", d.animation);
            })
            .add("doubleSided", &AnimatedModelCGO::doubleSided)
            .add([](LuaInputCapsule& capsule, AnimatedModelCGO& d) {
                capsule.readCGO("model", d.model, capsule.getState().getPath());
            });
    return table;
}

} // namespace

} // namespace GameClient
