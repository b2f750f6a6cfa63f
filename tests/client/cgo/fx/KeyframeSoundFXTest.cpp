// The keyframe foley and keyframe trigger FX: what a node's keyframes play and build, on beings
// whose animation controller comes from a small animated model, with the level's foley recorded.
#include "cgo/fx/KeyframeFoleyCGO.h"
#include "cgo/fx/KeyframeTriggerCGO.h"

#include "audio/al/FoleyConfigI.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/AbstractModelCGO.h"
#include "cgo/MaterialTypes.h"
#include "cgo/fx/AnimatedModelCGO.h"
#include "fx/SpatialFXController.h"
#include "util/SpatialUtil.h"
#include "fx/KeyframeListener.h"
#include "fx/SimpleTargetFXContext.h"
#include "scene/node/controllers/AnimationController.h"

#include "client/cgo/fx/SoundWorld.h"
#include "client/cgo/fx/support/KindTable.h"
#include "support/AnimationAssets.h"

#include <eng/Material>
#include <eng/Mesh>
#include <eng/SkinnedMesh>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyframesoundtest {

// Tests effects that react to animation keyframes, and adds the rows of the two kinds to the
// shared kind table during static initialisation. Most tests hand a keyframe straight to a being
// with forwardKeyframe, so no clip has to run; the walking test lets a real clip produce them.
// Sounds go to a recording that notes what was played and where, except in the sample test, which
// switches the level to the stage's own audio manager. Effects built by a trigger are noted in a
// static list, which the fixture's constructor empties before each test.
const fxstage::KindRows rows({
    fxstage::kindRow<GameClient::KeyframeFoleyCGO>("cgo/fx/keyframeFoley", "KeyframeFoleyCGO", GameClient::WithdrawType::Self, fxstage::KindRow::Controller),
    fxstage::kindRow<GameClient::KeyframeTriggerCGO>("cgo/fx/keyframeTrigger", "KeyframeTriggerCGO", GameClient::WithdrawType::Self,
                                                    fxstage::KindRow::Controller),
});

using GameClient::FXControllerPtr;
using GameClient::SceneSpatial;

// An FX kind that counts its builds by the node it was built for.
class CountedFXCGO : public GameClient::FXCGO {
public:
    // A function-local static is created on first use, so it does not depend on the initialisation
    // order of the other globals here. All instances share it, and it outlives a test.
    static std::vector<std::string>& builtFor() {
        static std::vector<std::string> nodes;
        return nodes;
    }

protected:
    // Notes the node's name first and then returns a controller that waits for an external
    // withdraw, so a built effect does not end by itself. A null node is noted as "(none)" instead
    // of being dereferenced.
    FXControllerPtr buildImpl(const eng::Handle<GameClient::LevelScene>& scene, const eng::Handle<SceneSpatial>& node,
                              const GameClient::AttachmentType&, const eng::Handle<GameClient::FXContext>&) override {
        builtFor().push_back(node ? node->getName() : "(none)");
        return FXControllerPtr(new testsupport::RecordingFXController(scene, name, GameClient::WithdrawType::external(),
                                                                      new testsupport::EventLog));
    }
};
// The key stays outside the "cgo/fx/" prefix because the kind table test demands that every
// registered key with that prefix is a known kind.
GameClient::CGOFactory<CountedFXCGO> countedFactory("test/fx/keyframeCounted");

class KeyframeSoundFXTest : public ::testing::Test {
protected:
    // Names left by an earlier test in the same process would otherwise count in the size checks
    // of this one.
    KeyframeSoundFXTest() { CountedFXCGO::builtFor().clear(); }

    // A being with an animation controller over a looping "move" clip with a "step" keyframe and
    // a "hit" clip played once.
    eng::Handle<GameClient::BeingNode> animatedBeing(const std::string& id, const glm::vec3& position) {
        // The rendering type comes first because the specifications build their variants from it
        // and the model is an instance of it.
        const eng::Handle<GameClient::AnimatedRenderingType> type =
            testsupport::animatedType(id, {testsupport::ClipSpec{"move", 1.0f, "Loop", {{"step", 0.5f}}},
                                           testsupport::ClipSpec{"hit", 0.5f, "Once", {}}});
        GameClient::AnimationControllerBuilder::SpecificationMap specifications;
        // The names must match the clips above. The map key and animationName are the same here,
        // so "move" selects the clip "move".
        for (const char* name : {"move", "hit"}) {
            GameClient::AnimationSpecificationPtr specification(new GameClient::AnimationSpecification);
            specification->animationName = name;
            specification->buildVariants(id + "/" + name, type);
            specifications[name] = specification;
        }
        // The same model instance becomes the being's spatial and the target of the controller
        // builder, so the controller animates what the being shows.
        const eng::Handle<eng::Spatial> model(type->createNodeInstance(true));
        eng::Handle<GameClient::BeingNode> being(new GameClient::BeingNode(
            stage.scene, model, id, id, eng::Handle<GameClient::EntityCGO>(),
            new GameClient::AnimationControllerBuilder(stage.scene->getAnimationEventManager(), model, type,
                                                       specifications)));
        stage.scene->addMonster(being);
        being->setPosition(position);
        stage.kit.step(0.01f);
        return being;
    }

    // Must be declared before the recording, whose initialiser calls into it; members are
    // initialised in the order of their declaration.
    soundfx::SoundStage stage;
    eng::Handle<soundfx::RecordingAudio> recording = stage.recordSounds();
};

TEST_F(KeyframeSoundFXTest, EachKeyframePlaysOneOfItsSoundsAtRandomWhereTheNodeIsThen) {
    // Five sounds are named, three for "step" and one each for "land" and "fall". The one for
    // "fall" does not exist, and the definition has to load without it.
    stage.define("fx.test", "cgo/fx/keyframeFoley",
                 "keyframes = {"
                 "  [1] = { foley = { source = { \"foley.knight.step.01.ogg\", \"foley.knight.step.02.ogg\","
                 "                                \"foley.knight.step.03.ogg\" } }, keyframe = \"step\" },"
                 "  [2] = { cgo = { source = { \"foley.hit.01.ogg\" }, maxDistance = 30 }, name = \"land\" },"
                 "  [3] = { foley = { source = { \"no.such.foley.ogg\" } }, keyframe = \"fall\" } }");
    eng::Handle<GameClient::KeyframeFoleyCGO> steps = stage.load<GameClient::KeyframeFoleyCGO>("fx.test");
    ASSERT_TRUE(steps);
    std::vector<eng::Handle<GameClient::FoleyConfig> > configs;
    for (const auto& entry : steps->getKeyframes())
        configs.insert(configs.end(), entry.second.configs.begin(), entry.second.configs.end());
    ASSERT_EQ(4u, configs.size()) << "the missing sound is left out";
    // The recording reports a sound by its index in this list, so the order matters. "fall" sorts
    // first but adds nothing, "land" takes index 0, and the three steps take 1 to 3.
    recording->known = configs; // "fall" none, "land" 0, "step" 1 to 3, in key order
    EXPECT_FLOAT_EQ(30.0f, eng::dynamicHandleCast<GameClient::OpenAL::FoleyConfigI>(configs[0])->getMaxDistance())
        << "a \"name\"/\"cgo\" entry reads like a \"keyframe\"/\"foley\" one";

    eng::Handle<GameClient::BeingNode> wolf = animatedBeing("wolf", glm::vec3(2, 0, 3));
    // A fixed seed makes the 3000 draws the same on every run, so the lower bounds below cannot
    // fail by chance now and then.
    stage.seed(40131);
    FXControllerPtr fx = stage.build(steps, wolf);
    ASSERT_TRUE(fx);
    fx->deploy();
    for (int i = 0; i < 3000; ++i) {
        wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
        // Ends the sound before the next keyframe, so no draw meets one that is still playing and
        // the count of plays stays equal to the count of keyframes.
        recording->endAll();
    }
    const std::vector<std::string> plays = recording->log->plays();
    ASSERT_EQ(3000u, plays.size());
    // An even choice among three gives about 1000 plays each out of 3000. The bound of 800 leaves
    // room for chance but catches a sound that is favoured or left out.
    for (const char* sound : {"1", "2", "3"})
        EXPECT_GE(std::count(plays.begin(), plays.end(), sound), 800) << "sound " << sound;
    for (const auto& foley : recording->made)
        for (const glm::vec3& at : foley->playedAt) ASSERT_EQ(glm::vec3(2, 0, 3), at) << "at the node";

    // Drops the 3000 earlier events so that the next checks see new ones alone. "jump" has no
    // entry at all, while "fall" has one whose list of sounds ended up empty; both must stay
    // silent.
    recording->log->events.clear();
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "jump");
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "fall");
    EXPECT_TRUE(recording->log->events.empty()) << "keyframes without sounds play nothing";
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "land");
    EXPECT_EQ((std::vector<std::string>{"0"}), recording->log->plays());

    fx->withdraw(true);
    recording->endAll();
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "land");
    // The one play is that of "land" before the withdrawal; the second "land" must add nothing.
    EXPECT_EQ(1u, recording->log->plays().size()) << "a withdrawn FX no longer listens";
}

// Two nodes have separate roles: the context's source is the one listened to, and the node passed
// to build is the one the new effect is built for. Using a wolf and a bear shows which is which.
TEST_F(KeyframeSoundFXTest, ATriggerBuildsItsFXAtTheKeyframesOfTheContextsSource) {
    stage.define("fx.test.spawned", "test/fx/keyframeCounted", "");
    stage.define("fx.test", "cgo/fx/keyframeTrigger",
                 "keyframes = { [1] = { cgo = \"fx.test.spawned\", name = \"step\" } }");
    eng::Handle<GameClient::KeyframeTriggerCGO> trigger = stage.load<GameClient::KeyframeTriggerCGO>("fx.test");
    ASSERT_TRUE(trigger);
    eng::Handle<GameClient::BeingNode> wolf = animatedBeing("wolf", glm::vec3(4, 0, 0));
    eng::Handle<GameClient::BeingNode> bear = animatedBeing("bear", glm::vec3(-4, 0, 0));

    // Attached to the bear, about what the wolf does.
    FXControllerPtr fx = stage.build(trigger, bear, GameClient::AttachmentType::NONE, stage.context(wolf, bear));
    ASSERT_TRUE(fx);
    fx->deploy();
    bear->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
    EXPECT_TRUE(CountedFXCGO::builtFor().empty()) << "the node it is attached to is not the one it hears";
    // "jump" is not among the trigger's keyframes, so of these two calls "step" alone may build
    // something, and the list ends up with exactly one name.
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "jump");
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
    EXPECT_EQ((std::vector<std::string>{"bear"}), CountedFXCGO::builtFor()) << "built for the node it is attached to";

    fx->destroy();
    wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
    EXPECT_EQ(1u, CountedFXCGO::builtFor().size()) << "a destroyed trigger no longer hears";

    // A node that plays no animations reports no keyframes: the trigger deploys and ends quietly.
    const eng::Handle<GameClient::BeingNode>& statue = stage.monster;
    // The statue is both node and source, so the missing animations are the one thing that keeps
    // the trigger from hearing anything.
    FXControllerPtr deaf = stage.build(trigger, statue, GameClient::AttachmentType::NONE, stage.context(statue, statue));
    ASSERT_TRUE(deaf);
    EXPECT_TRUE(deaf->deploy());
    statue->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
    deaf->destroy();
    // Still the single build made for the bear.
    EXPECT_EQ(1u, CountedFXCGO::builtFor().size());
}

// The samples: a hit (its animation, the foley of a blow and the sparks) and the knight's steps,
// built and played on the real manager without a warning.
TEST_F(KeyframeSoundFXTest, TheHitAndStepSamplesPlayWithoutAWord) {
    // Replaces the recording set up by the fixture, so that any complaint from real sound loading
    // and playing reaches the log checked at the end.
    stage.kit.level->audioManager = stage.audio;
    eng::Handle<GameClient::BeingNode> wolf = animatedBeing("wolf", glm::vec3(2, 0, 0));
    for (const char* id : {"fx.beingHit.01", "fx.knight.steps.01"}) {
        SCOPED_TRACE(id);
        FXControllerPtr fx = stage.build(id, wolf, GameClient::AttachmentType::NONE, stage.context(stage.hero, wolf));
        ASSERT_TRUE(fx);
        EXPECT_TRUE(stage.deploy(fx));
        wolf->forwardKeyframe(GameClient::KeyframeListener::AnimationEvent, "move", "step");
        // Thirty frames of 1/30 s make one second, long enough for the 0.5 s "hit" clip to run out
        // while the effect is alive.
        stage.frames(1.0f / 30.0f, 30);
        fx->destroy();
    }
    // Two more frames after the last destroy let late messages arrive before the log is read.
    stage.frames(1.0f / 30.0f, 2);
    // Without a real GL the texture manager notes every picture it is asked to watch.
    std::vector<std::string> lines;
    for (const std::string& line : stage.log.messages())
        if (line.find("Loading uncompressed image") == std::string::npos) lines.push_back(line);
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
    // offending lines.
    EXPECT_EQ(std::vector<std::string>(), lines);
}

// The animated-model path through a model definition: the knight's own figure and material from
// "character.knight.01", walking through its "move" clip, whose two "step" keyframes a second
// reach the node, where the knight's sample steps FX plays one of its sounds at each.
TEST_F(KeyframeSoundFXTest, TheKnightsStepsPlayAtTheStepsOfItsWalk) {
    stage.define("fx.knight.walk", "cgo/fx/animatedModel", "model = \"character.knight.01\", animation = { name = \"move\" }");
    const eng::Handle<GameClient::AnimatedModelCGO> walk = stage.load<GameClient::AnimatedModelCGO>("fx.knight.walk");
    ASSERT_TRUE(walk);
    ASSERT_TRUE(walk->model);
    EXPECT_FALSE(walk->renderingType) << "no rendering type of its own";

    const FXControllerPtr knight = stage.build(walk, stage.monster);
    ASSERT_TRUE(knight);
    // The figure has a node of its own, separate from the monster it was built for. The keyframes
    // of the walk arrive at this node, so the steps effect below is built on it.
    const eng::Handle<SceneSpatial> node = eng::dynamicHandleCast<GameClient::SpatialFXController>(knight)->getNode();
    ASSERT_TRUE(node->getAnimationController()) << "the model definition's animation controller";
    GameClient::SpatialUtil::GatherMeshes meshes;
    node->getSpatial()->acceptVisitor(meshes, true);
    ASSERT_FALSE(meshes.meshes.empty());
    for (const eng::Handle<eng::Mesh>& mesh : meshes.meshes) {
        SCOPED_TRACE(mesh->getName());
        ASSERT_TRUE(mesh->getMaterial()) << "the model definition's material";
        ASSERT_TRUE(dynamic_cast<eng::SkinnedMesh*>(mesh.get()));
        const eng::Material& material = *mesh->getMaterial();
        // The material type maps a define's name to its position, and a negative result means that
        // it has no such define. That has to be ruled out before the value is cast to an unsigned
        // index.
        const int32_t skinned = material.getType()->defineType->indexOf(GameClient::MaterialNames::SKINNED());
        ASSERT_GE(skinned, 0);
        // Having the define is not enough; its SWITCH bit must be set in this material for the
        // skinned variant to be chosen.
        EXPECT_TRUE(material.defines.bytes[static_cast<size_t>(skinned)] & eng::MaterialDefineList::SWITCH);
    }
    ASSERT_TRUE(stage.deploy(knight));

    const eng::Handle<GameClient::KeyframeFoleyCGO> steps = stage.load<GameClient::KeyframeFoleyCGO>("fx.knight.steps.01");
    ASSERT_TRUE(steps);
    const FXControllerPtr stepping = stage.build(steps, node);
    ASSERT_TRUE(stage.deploy(stepping));
    // Four seconds of walking: a step every half second, each sound ending at once, so that none
    // is still playing when it is drawn again.
    std::vector<int> stepFrames;
    // 120 frames of 1/30 s are 4 s. At two steps a second that gives 8 steps, or 7 when one falls
    // just outside the window.
    for (int frame = 0; frame < 120; ++frame) {
        // Comparing the number of plays before and after a single frame ties a step to the frame
        // that caused it.
        const size_t before = recording->log->plays().size();
        stage.frames(1.0f / 30.0f, 1);
        recording->endAll();
        if (recording->log->plays().size() != before) stepFrames.push_back(frame);
    }
    ASSERT_GE(stepFrames.size(), 7u);
    EXPECT_LE(stepFrames.size(), 8u);
    EXPECT_LT(stepFrames.front(), 18) << "the first within the first 0.6 s";
    for (size_t i = 1; i < stepFrames.size(); ++i) {
        // Half a second is 15 frames. One frame of slack on either side covers a keyframe that
        // falls close to a frame boundary.
        EXPECT_GE(stepFrames[i] - stepFrames[i - 1], 14) << i;
        EXPECT_LE(stepFrames[i] - stepFrames[i - 1], 16) << i;
    }
    for (const auto& foley : recording->made)
        for (const glm::vec3& at : foley->playedAt) EXPECT_NEAR(4.0f, at.x, 1e-3f) << "where the knight walks";
    // The listener goes before the figure whose node it listens to.
    stepping->destroy();
    knight->destroy();
}

} // namespace keyframesoundtest
