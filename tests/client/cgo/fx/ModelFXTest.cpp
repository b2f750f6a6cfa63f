// Model and animation FX, simple model and rage-full FX: for whom they build, the animation an
// animated model plays when it first enters the scene, a worn model on a being that cannot wear
// it, the random points a particle child's mesh emitter gets, and rage's one second on beings.
#include "cgo/Animation.h"
#include "cgo/fx/AnimatedModelCGO.h"
#include "cgo/fx/AnimationCGO.h"
#include "cgo/fx/SimpleModelCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <gtest/gtest.h>

#include <string>

namespace modelfxtest {

using namespace GameClient;

// Checks which nodes model and animation FX accept and what their controllers and nodes hold once
// built. A test defines FX as script text on a stage, loads or builds them by id, then deploys and
// runs frames where timing matters. Loading makes the shared parts, such as a prototype node, an
// animation or random points; building makes a controller for one parent, or gives null when that
// parent is refused. The cast here opens a controller up to reach its node, and gives null for a
// controller of another kind, so callers use it on spatial FX.
SpatialFXControllerPtr spatial(const FXControllerPtr& fx) { return eng::dynamicHandleCast<SpatialFXController>(fx); }

TEST(AnimationFX, ADeadBeingPlaysOnlyWhatPlaysOnTheDead) {
    fxstage::FXStage stage;
    // The capital letter and the named play mode are there to be converted: loading stores "cheer"
    // and the number 2.
    stage.define("fx.cheer", "cgo/fx/animation", "animationName = \"Cheer\", duration = 0.5, playMode = \"Queue\"");
    stage.define("fx.fall", "cgo/fx/animation", "animationName = \"fall\", playOnDead = true");
    const eng::Handle<AnimationCGO> cheer = stage.load<AnimationCGO>("fx.cheer");
    ASSERT_TRUE(cheer);
    EXPECT_EQ("cheer", cheer->animationName) << "kept lower-case";
    EXPECT_EQ(2, cheer->playMode);
    ASSERT_TRUE(cheer->animation) << "made once while loading";

    const FXControllerPtr alive = stage.build("fx.cheer", stage.monster);
    ASSERT_TRUE(alive);
    const eng::Handle<AnimationFXController> played = eng::dynamicHandleCast<AnimationFXController>(alive);
    ASSERT_TRUE(played);
    // The play mode and duration must travel from the definition to the controller, because the
    // controller is what runs.
    EXPECT_EQ(2, played->playMode);
    EXPECT_FLOAT_EQ(0.5f, played->getDuration());

    // The monster is killed with no animation and no context. The assertion after it makes sure
    // that the refusal below comes from death and not from a broken setup.
    stage.monster->createDeathController(eng::Handle<Animation>(), eng::Handle<FXContext>(), 0.0f);
    ASSERT_FALSE(stage.monster->isAlive());
    EXPECT_FALSE(stage.build("fx.cheer", stage.monster)) << "not on the dead";
    EXPECT_TRUE(stage.build("fx.fall", stage.monster)) << "unless it plays on the dead";
    EXPECT_TRUE(stage.build("fx.cheer", stage.prop)) << "a node that is no being is never dead";

    // An unknown mode makes the whole load fail with a logged message; there is no fallback to a
    // default mode.
    stage.define("fx.bad", "cgo/fx/animation", "playMode = \"Loop\"");
    EXPECT_FALSE(stage.load("fx.bad"));
    EXPECT_TRUE(stage.log.contains("unknown enumeration value Loop"));
}

TEST(AnimatedModelFX, AModelWithoutAnimationPlaysIdleWhenFirstAttached) {
    fxstage::FXStage stage;
    // No animation is named here, which is the case under test: the definition has to supply
    // "idle" by itself.
    stage.define("fx.wolf", "cgo/fx/animatedModel", "renderingTypeName = \"wolf\", doubleSided = true");
    const eng::Handle<AnimatedModelCGO> definition = stage.load<AnimatedModelCGO>("fx.wolf");
    ASSERT_TRUE(definition);
    ASSERT_TRUE(definition->renderingType);
    EXPECT_EQ("FXAnimatedModelNode fx.wolf", definition->prototype->getName());

    const FXControllerPtr fx = stage.build(definition, stage.monster);
    ASSERT_TRUE(fx);
    const eng::Handle<SceneSpatial> node = spatial(fx)->getNode();
    ASSERT_TRUE(node->getAnimationController()) << "the copy has its own animation controller";
    // The idle animation is not started by the build. It is stored as a keyframe FX under the
    // create key, to be fired when the node enters the scene.
    const KeyframeFXTable& keyframes = node->getKeyframeFXManager()->getKeyframeFX();
    ASSERT_EQ(1u, keyframes.count(SceneSpatial::KEYFRAME_CREATE));
    // The iterator is used without a check of its own, so the count asserted just before is what
    // guards it. That holds as long as KEYFRAME_CREATE is the key "create".
    const eng::Handle<AnimationCGO> create = eng::dynamicHandleCast<AnimationCGO>(keyframes.find("create")->second);
    ASSERT_TRUE(create);
    EXPECT_EQ("idle", create->animationName);

    // Deploying attaches the node, and one frame then lets the create keyframe start its
    // controller. Looking for "idle" before this would find nothing to test.
    ASSERT_TRUE(stage.deploy(fx));
    stage.frame();
    bool idle = false;
    // The manager may run several controllers, so one animation named "idle" among them is enough
    // and the others are passed over.
    for (const FXControllerPtr& controller : node->getKeyframeFXManager()->getControllers())
        if (const eng::Handle<AnimationFXController> animation = eng::dynamicHandleCast<AnimationFXController>(controller))
            idle = idle || animation->getAnimationName() == "idle";
    EXPECT_TRUE(idle) << "\"idle\" plays once the node is in the scene";

    // A second build has its own node and animation.
    const FXControllerPtr second = stage.build(definition, stage.monster);
    // The prototype is shared by the builds, so handing it out directly would give both
    // controllers the same node and let one disturb the other.
    EXPECT_NE(node, spatial(second)->getNode());
}

TEST(SimpleModelFX, AWornModelOnAPropWarnsAndShowsUnworn) {
    fxstage::FXStage stage;
    stage.define("fx.hat", "cgo/fx/simpleModel", "modelCGO = \"model.coin\", worn = true, expansionFactor = 0.5");
    const eng::Handle<SimpleModelCGO> definition = stage.load<SimpleModelCGO>("fx.hat");
    ASSERT_TRUE(definition);
    EXPECT_EQ("FXSimpleModelNode fx.hat", definition->prototype->getName());
    // The prop has no animated body to wear the hat. The build still succeeds, logs one warning
    // and falls back to the unworn form, which is seen in the flag bit 8.
    const FXControllerPtr fx = stage.build(definition, stage.prop);
    ASSERT_TRUE(fx);
    EXPECT_EQ(1u, stage.log.count("but the parent is not animated"));
    EXPECT_EQ(8, spatial(fx)->getNode()->fxFlags & 8) << "an unworn model";
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_TRUE(spatial(fx)->isAttached());

    // Without a modelCGO the rendering type is enough to make the model, and the node carries the
    // prefix and the id as its name.
    stage.define("fx.bare", "cgo/fx/simpleModel", "renderingTypeName = \"coin\"");
    const FXControllerPtr bare = stage.build("fx.bare", stage.prop);
    ASSERT_TRUE(bare) << "a rendering type alone";
    EXPECT_EQ("FXSimpleModelNode fx.bare", spatial(bare)->getNode()->getSpatial()->getName()) << "no renaming";
}

TEST(SimpleModelFX, RandomPointsForAParticleChildComeFromTheSharedFXGenerator) {
    fxstage::FXStage stage;
    // The emitter asks for a mesh called "nowhere", which the model does not have, so the points
    // have to land on the first mesh instead.
    const std::string child =
        "{ script = \"cgo/fx/particlenode\", parameters = { cgo = { script = \"cgo/fx/particle\", parameters = {"
        " layers = { [1] = { config = { script = \"cgo/particleConfig\", parameters = {"
        " emitter = { Mesh = { meshName = \"nowhere\" } } } } } } } } } }";
    stage.define("fx.points", "cgo/fx/simpleModel",
                 "modelCGO = \"model.coin\", randomPointCount = 5, children = { [1] = { cgo = " + child +
                     ", name = \"show\" } }");
    // The draws are scripted before the load, since the points are made while loading. 64 values
    // leave plenty of room for five points.
    stage.script(std::vector<double>(64, 0.5));
    const eng::Handle<SimpleModelCGO> definition = stage.load<SimpleModelCGO>("fx.points");
    ASSERT_TRUE(definition);
    eng::Mesh* mesh = nullptr;
    struct FirstMesh : eng::MeshVisitor {
        eng::Mesh** out;
        // Keeps the first mesh visited and ignores later ones. The pointer behind out must start
        // as null, or no mesh would be taken.
        void visitMesh(eng::Mesh* m) override {
            if (!*out) *out = m;
        }
    } first;
    first.out = &mesh;
    definition->prototype->acceptVisitor(first, true);
    ASSERT_TRUE(mesh && mesh->getMeshData());
    EXPECT_EQ(5u, mesh->getMeshData()->getRandomPoints().size()) << "on the first mesh, the named one being missing";
    // Drawn while loading, perhaps on the loader's thread: from the FX's thread-safe generator,
    // never the particles' own.
    EXPECT_GT(stage.scriptedDraws(), 0);
}

TEST(RageFullFX, OnlyBeingsRageAndForOneSecond) {
    fxstage::FXStage stage;
    stage.define("fx.rage", "cgo/fx/rageFull", "");
    // The refusal is a null controller, and the same definition builds for the monster right
    // after, so the parent alone decides.
    EXPECT_FALSE(stage.build("fx.rage", stage.prop)) << "a prop is no being";
    const FXControllerPtr fx = stage.build("fx.rage", stage.monster);
    ASSERT_TRUE(fx);
    EXPECT_EQ("FXNode fx.rage", spatial(fx)->getNode()->getSpatial()->getName()) << "the node keeps its own name";
    fx->setHintMustAutowithdraw();
    ASSERT_TRUE(stage.deploy(fx));
    // Nine frames of 0.1 s stop at 0.9 s, and two more reach 1.1 s. Staying a frame away from 1.0
    // on both sides keeps rounding of the sums from deciding the result.
    stage.run(0.9f, 0.1f);
    EXPECT_FALSE(fx->isWithdrawn());
    stage.run(0.2f, 0.1f);
    EXPECT_TRUE(fx->isWithdrawn() || fx->isDestroyed()) << "ended after 1.0 s";

    // A withdrawType given in the script replaces the one second default, so such a rage lasts
    // until it is ended from outside.
    stage.define("fx.rage.long", "cgo/fx/rageFull", "withdrawType = { external = { } }");
    EXPECT_EQ(WithdrawType::External, stage.load("fx.rage.long")->withdrawType->kind);
}

} // namespace modelfxtest
