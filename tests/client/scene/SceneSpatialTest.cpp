// Scene nodes on the fake scene: attachments in the world and under a node, transform listeners
// at an attachment's point, alpha fades, the once-only destroy and the deferred destroy.
#include "cgo/FXCGO.h"
#include "cgo/MaterialTypes.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SpatialFXController.h"
#include "fx/WithdrawType.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/controllers/AlphaController.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/Quad>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace {

using namespace GameClient;

// Records the world transforms it hears.
class Follower : public eng::TransformListener {
public:
    // First report and later updates land in one list, so its size counts the calls heard and
    // back() is the newest position.
    void transformInitialized(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    void transformUpdated(const eng::EngTransform& t) override { seen.push_back(t.translation); }
    // Only the translations are kept, in the order heard; rotation and scale are dropped.
    std::vector<glm::vec3> seen;
};

// An FX definition whose controllers record their deploys in the kit's log under the keyframe's
// name.
class RecordingFXCGO : public FXCGO {
public:
    // The log handle is shared with the kit, so deploys from several definitions end up in one
    // sequence whose order a test can check.
    RecordingFXCGO(const testsupport::EventLogPtr& log, const std::string& name) : log(log), name(name) {}

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>&,
                                        const AttachmentType&, const eng::Handle<FXContext>&) override {
        // Each build gives a new controller. Its withdraw type is external, so it does not end on
        // a timer of its own.
        return new testsupport::RecordingFXController(levelScene, name, WithdrawType::external(), log, true);
    }

private:
    testsupport::EventLogPtr log;
    std::string name;
};

// Rotation and scale keep the defaults of EngTransform, which act as identity: an attachment with
// a default offset gives back the parent's transform.
eng::EngTransform translation(const glm::vec3& t) {
    eng::EngTransform transform;
    transform.translation = t;
    return transform;
}

// Runs one parent transform through four attachments and compares position and scale. The last
// part checks the two calls that derive a changed attachment from a const one.
TEST(AttachmentTypeApply, TheOffsetFollowsTheParentOrOnlyItsPosition) {
    eng::EngTransform world;
    world.translation = glm::vec3(1.0f, 2.0f, 3.0f);
    // A quarter turn about Y takes +X to -Z. The offset (1, 0, 0) is first scaled by 2 to (2, 0,
    // 0), then turned to (0, 0, -2), and added to (1, 2, 3) gives the (1, 2, 1) of the third case.
    // With the no-rotation flag neither turn nor scale applies: (1, 0, 0) + (1, 2, 3) = (2, 2, 3),
    // at scale 1.
    world.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    world.scale = glm::vec3(2.0f);
    const eng::EngTransform offset = translation(glm::vec3(1.0f, 0.0f, 0.0f));
    const struct {
        const char* what;
        AttachmentType attachment;
        glm::vec3 translation;
        glm::vec3 scale;
    } cases[] = {
        {"identity: the parent", AttachmentType::localRoot(eng::EngTransform()), glm::vec3(1, 2, 3), glm::vec3(2)},
        {"identity, no rotation: keeps the scale", AttachmentType::localRoot(eng::EngTransform(), AttachmentType::Parent, true),
         glm::vec3(1, 2, 3), glm::vec3(2)},
        {"offset in the parent's frame", AttachmentType::localRoot(offset), glm::vec3(1, 2, 1), glm::vec3(2)},
        {"offset, no rotation: the parent's scale drops", AttachmentType::localRoot(offset, AttachmentType::Parent, true),
         glm::vec3(2, 2, 3), glm::vec3(1)},
    };
    for (const auto& c : cases) {
        const eng::EngTransform result = c.attachment.apply(world);
        // Compared with a tolerance because the sine and cosine of the quarter turn are rounded in
        // float, so components that should be zero may come out as tiny values.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.translation[i], result.translation[i], 1e-5f) << c.what;
            EXPECT_NEAR(c.scale[i], result.scale[i], 1e-5f) << c.what;
        }
    }
    // Every field is set to something other than a plain default attachment's, so a field lost on
    // the way to the world kind would show in the comparison.
    const AttachmentType local = AttachmentType::localNode(offset, "hand", AttachmentType::Source, true);
    AttachmentType expected = local;
    expected.kind = AttachmentType::World;
    EXPECT_EQ(expected, local.asWorld()) << "parent, point, name, flag and offset stay";
    // Only the offset's scale is replaced; the next check makes sure its translation survives.
    EXPECT_EQ(glm::vec3(3.0f), local.withScale(glm::vec3(3.0f)).offset.scale);
    EXPECT_EQ(offset.translation, local.withScale(glm::vec3(3.0f)).offset.translation);
}

// The fixture is constructed anew for each test, so scene, grid and event log start fresh and no
// test sees nodes or log entries of another.
class SceneSpatialTest : public ::testing::Test {
protected:
    // A being whose model has a "hand" node one unit up.
    eng::Handle<BeingNode> beingWithHand() {
        eng::Handle<eng::Node> model(new eng::Node("monster.wolf"));
        eng::Handle<eng::Node> hand(new eng::Node("hand"));
        // Relative to the model: with the wolf at (4, 0, 0) below, the hand's world position is
        // (4, 1, 0), the base of the positions expected in the attachment tests.
        hand->setTranslation(glm::vec3(0.0f, 1.0f, 0.0f));
        model->attachChild(hand);
        eng::Handle<MonsterNode> wolf(new MonsterNode(kit.scene, model, "Wolf", "Wolf"));
        wolf->setPosition(glm::vec3(4.0f, 0.0f, 0.0f));
        kit.scene->addMonster(wolf);
        // Works out the world transforms now, so a test can attach at the hand or read its
        // position before the first kit.step().
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        return wolf;
    }

    testsupport::SceneKit kit;
};

// Goes through attach, detach and a refused attach with the same child, so the refusal starts from
// a child that has no parent.
TEST_F(SceneSpatialTest, ALocalAttachmentHangsTheChildUnderTheNamedNodeAndDetachTakesItOut) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<SceneSpatial> fx = kit.makeNode("fx");
    // The offset is in the hand's frame, which is neither turned nor scaled here: (4, 1, 0) + (0,
    // 0, 1) = (4, 1, 1).
    const AttachmentType atHand = AttachmentType::localNode(translation(glm::vec3(0, 0, 1)), "hand");
    ASSERT_TRUE(wolf->attach(atHand, fx, eng::Handle<SpatialFXController>()));
    EXPECT_TRUE(fx->isAttachedToScene());
    EXPECT_EQ("hand", fx->getSpatial()->getParent()->getName());
    // No step runs between attaching and this read, so the child's world position has to be
    // current as soon as attach returns.
    EXPECT_EQ(glm::vec3(4.0f, 1.0f, 1.0f), fx->getWorldPosition());

    // Detaching takes the same attachment as attaching did, since the attachment says where the
    // child was hung.
    ASSERT_TRUE(wolf->detach(atHand, fx, eng::Handle<SpatialFXController>()));
    EXPECT_FALSE(fx->isAttachedToScene());
    EXPECT_EQ(nullptr, fx->getSpatial()->getParent());

    // Capture and log level must both be in place before the failing attach, or its warning would
    // go unheard.
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    // The model has no "tail" node. The attach answers false instead of falling back to the root.
    EXPECT_FALSE(wolf->attach(AttachmentType::localNode(eng::EngTransform(), "tail"), fx,
                              eng::Handle<SpatialFXController>()));
    EXPECT_TRUE(capture.contains("name: hand")) << "the node's names are listed";
}

TEST_F(SceneSpatialTest, AWorldAttachmentPlacesTheChildOnceOnTheGrid) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<SceneSpatial> fx = kit.makeNode("fx");
    // The hand is at (4, 1, 0), so the offset puts the child at (4, 3, 0).
    const AttachmentType above = AttachmentType::worldNode(translation(glm::vec3(0, 2, 0)), "hand",
                                                           AttachmentType::Parent, false);
    ASSERT_TRUE(wolf->attach(above, fx, eng::Handle<SpatialFXController>()));
    // The child hangs under the grid's node for world FX and not under the wolf, which is why
    // later moves of the wolf cannot carry it along.
    EXPECT_EQ(kit.grid->getWorldFXNode().get(), fx->getSpatial()->getParent());
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(4.0f, 3.0f, 0.0f), fx->getWorldPosition());
    // Moving the wolf by 4 would bring a child of the hand to x = 8; the world child has to stay
    // at x = 4.
    wolf->setPosition(glm::vec3(8.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(4.0f, 3.0f, 0.0f), fx->getWorldPosition()) << "a world attachment does not follow";
    // The wolf can detach the child although it is not the child's parent.
    ASSERT_TRUE(wolf->detach(above, fx, eng::Handle<SpatialFXController>()));
    EXPECT_FALSE(fx->isAttachedToScene());
}

// Position by position: wolf at x = 4 plus offset 1 gives 5, wolf at x = 6 gives 7, and y stays at
// the hand's height of 1.
TEST_F(SceneSpatialTest, AListenerFollowsTheAttachmentsPointWithItsOffset) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<Follower> follower(new Follower);
    const AttachmentType atHand = AttachmentType::localNode(translation(glm::vec3(1, 0, 0)), "hand");
    // The listener is called during this very call, so it knows the point without waiting for a
    // step. The attachment's place is a node of the wolf, so no FX context is needed.
    atHand.addTransformListener(wolf, eng::Handle<FXContext>(), follower);
    ASSERT_EQ(1u, follower->seen.size()) << "told at once";
    EXPECT_EQ(glm::vec3(5.0f, 1.0f, 0.0f), follower->seen.back());
    wolf->setPosition(glm::vec3(6.0f, 0.0f, 0.0f));
    // The new position reaches the listener through the scene's update, hence the step between
    // moving and checking.
    kit.step(0.1f);
    EXPECT_EQ(glm::vec3(7.0f, 1.0f, 0.0f), follower->seen.back());
    // Removal names the same attachment, node, context and listener as the registration.
    atHand.removeTransformListener(wolf, eng::Handle<FXContext>(), follower);
    // Taken after the removal, so that only calls from the following move and step could raise the
    // count.
    const size_t heard = follower->seen.size();
    wolf->setPosition(glm::vec3(0.0f, 0.0f, 0.0f));
    kit.step(0.1f);
    EXPECT_EQ(heard, follower->seen.size());
}

// The arguments of setAlpha are the duration in seconds, the starting alpha and the final alpha.
// One node goes through a fade out, a fade in and a fade under a fixed cull hint, each starting
// from the state the one before left.
TEST_F(SceneSpatialTest, AFadeOutEndsHiddenAndAFadeInShowsTheNodeFirst) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    wolf->setAlpha(0.5f, 1.0f, 0.0f);
    ASSERT_TRUE(wolf->getAlphaController());
    EXPECT_NEAR(0.5f, wolf->getRemainingTime(), 1e-5f);
    // Half of the 0.5 seconds: alpha has gone from 1 to 0.5, and the node must still be drawn.
    kit.step(0.25f);
    EXPECT_NEAR(0.5f, wolf->getAlphaController()->currentAlpha, 1e-5f);
    EXPECT_EQ(eng::CullHint::Dynamic, wolf->getSpatial()->getSceneHints()->cullHint);
    // Added in the middle of the fade, yet before the step that ends it; the keyframe FX is looked
    // for when the node becomes hidden.
    wolf->getKeyframeFXManager()->addKeyframeFX("hidden", new RecordingFXCGO(kit.events, "hidden"));
    // 0.25 + 0.3 = 0.55 seconds passes the end of the fade. The remaining time then reads exactly
    // -1, the mark of a finished fade, and not the overshoot of -0.05.
    kit.step(0.3f);
    EXPECT_EQ(-1.0f, wolf->getAlphaController()->remaining);
    EXPECT_EQ(eng::CullHint::Always, wolf->getSpatial()->getSceneHints()->cullHint);
    EXPECT_NE(std::string::npos, kit.events->joined().find("hidden:deploy")) << "\"hidden\" fired at the end";

    wolf->setAlpha(0.5f, 0.01f, 1.0f);
    // Checked before any step: the node has to be drawable from the start of the fade in, or the
    // rising alpha would not be seen.
    EXPECT_EQ(eng::CullHint::Dynamic, wolf->getSpatial()->getSceneHints()->cullHint);
    // The step equals the duration, so the fade ends in it. Alpha must be exactly 1, and the
    // controller takes itself off the updates once it has nothing left to do.
    kit.step(0.5f);
    EXPECT_EQ(1.0f, wolf->getAlphaController()->currentAlpha);
    EXPECT_FALSE(wolf->getAlphaController()->isRegistered());

    // A hint of Never was set from outside and belongs to whoever set it; a fade changes only the
    // hints it manages itself.
    wolf->getSpatial()->getSceneHints()->cullHint = eng::CullHint::Never;
    wolf->setAlpha(0.0f, 1.0f, 0.5f);
    EXPECT_EQ(eng::CullHint::Never, wolf->getSpatial()->getSceneHints()->cullHint) << "never changed by a fade";
}

// Two kinds of FX meet a destroyed node here: one that ends only when told to, and one that ends
// after a second. Nobody would be left to end the first.
TEST_F(SceneSpatialTest, DestroyRunsOnceLeavesTheSceneAndThenTakesOnlySelfEndingFX) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<testsupport::RecordingFXController> lasting(new testsupport::RecordingFXController(
        kit.scene, "lasting", WithdrawType::external(), kit.events));
    const eng::Handle<testsupport::RecordingFXController> timed(new testsupport::RecordingFXController(
        kit.scene, "timed", WithdrawType::createTime(1.0f), kit.events));
    // Deployed before it is handed over, so that the later withdrawal is that of a running FX.
    ASSERT_TRUE(lasting->deploy());
    EXPECT_TRUE(wolf->addFXController(lasting, lasting->getWithdrawType()));

    // The qualified name bypasses virtual dispatch, so an override in the monster's class does not
    // run.
    wolf->SceneSpatial::destroyLater();  // the queue itself, not a monster's death
    EXPECT_FALSE(wolf->isDestroyed());
    // The queue is worked off by the scene's step; until then the node stays whole, so code still
    // using it in the same frame finds it intact.
    kit.step(0.1f);
    EXPECT_TRUE(wolf->isDestroyed());
    EXPECT_FALSE(wolf->isAttachedToScene());
    EXPECT_TRUE(lasting->isWithdrawn()) << "the node's FX end with it";
    EXPECT_FALSE(wolf->isAlive());
    EXPECT_FALSE(wolf->addFXController(timed, timed->getWithdrawType())) << "a dead being refuses every FX";

    const eng::Handle<SceneSpatial> plain = kit.makeNode("plain");
    plain->destroy();
    // The second call has to pass without effect, because a node can be destroyed from more than
    // one place.
    plain->destroy();
    // A destroyed node that is not a being still takes an FX that ends by itself, but refuses one
    // that would wait for the node to end it.
    EXPECT_FALSE(plain->addFXController(lasting, lasting->getWithdrawType()));
    EXPECT_TRUE(plain->addFXController(timed, timed->getWithdrawType()));
}

TEST_F(SceneSpatialTest, TheKitsBeingsAreFiledAndFoundByKind) {
    const eng::Handle<CharacterNode> squire = kit.addCharacter("character.squire.01", glm::vec3(1, 0, 0));
    const eng::Handle<MonsterNode> wolf = kit.addMonster("monster.wolf", glm::vec3(2, 0, 0));
    EXPECT_EQ(squire.get(), kit.scene->findBeing("character.squire.01"));
    EXPECT_EQ(wolf.get(), kit.scene->findEntity("monster.wolf"));
    // Lookups by kind do not cross over: the id exists, but as a monster, so the character lookup
    // gives null.
    EXPECT_EQ(nullptr, kit.scene->findCharacter("monster.wolf"));
    // The kit's scene has its main character from the start; the squire added above is an ordinary
    // one beside it.
    EXPECT_TRUE(kit.scene->getMainCharacter()->isMainCharacter());
    EXPECT_TRUE(squire->isCharacter());
    EXPECT_FALSE(squire->isMainCharacter());
    EXPECT_EQ(glm::vec3(2, 0, 0), wolf->getWorldPosition());
    // Removal does two things, taking the monster out of the lookup and out of the scene graph.
    // The local handle still reaches the node for the second check.
    kit.scene->removeMonster(wolf);
    EXPECT_EQ(nullptr, kit.scene->findMonster("monster.wolf"));
    EXPECT_FALSE(wolf->isAttachedToScene());
}

TEST_F(SceneSpatialTest, DestroyWithdrawsTheKeyframeFXBeforeDestroyFiresAndATeardownFiresNothing) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    // The keyframe is called "destroy" but its FX logs as "onDestroy", so the search below cannot
    // match anything other than this FX.
    wolf->getKeyframeFXManager()->addKeyframeFX("destroy", new RecordingFXCGO(kit.events, "onDestroy"));
    const eng::Handle<testsupport::RecordingFXController> lasting(new testsupport::RecordingFXController(
        kit.scene, "lasting", WithdrawType::external(), kit.events, true));
    ASSERT_TRUE(lasting->deploy());
    ASSERT_TRUE(wolf->addFXController(lasting, lasting->getWithdrawType()));
    // Drops the entry of the deploy above, so that position 0 of the log is the first thing
    // destroy() itself causes.
    kit.events->clear();
    wolf->destroy();
    const std::string order = kit.events->joined();
    ASSERT_NE(std::string::npos, order.find("onDestroy:deploy")) << order;
    // Position 0 proves both that the withdrawal was logged and that nothing came before it, the
    // "destroy" FX included.
    EXPECT_EQ(0u, order.find("lasting:withdraw")) << order;

    // A node of a scene that is being torn down ends without its "destroy" FX.
    const eng::Handle<BeingNode> other = kit.addMonster("monster.other", glm::vec3(1, 0, 0));
    // The log name "late" is used nowhere else, so a single match would mean the FX fired during
    // the teardown.
    other->getKeyframeFXManager()->addKeyframeFX("destroy", new RecordingFXCGO(kit.events, "late"));
    kit.events->clear();
    kit.scene->destroy();
    EXPECT_TRUE(other->isDestroyed());
    EXPECT_EQ(std::string::npos, kit.events->joined().find("late:")) << kit.events->joined();
}

// Whether the material's define is switched on (hasDefine answers whether its type declares it).
bool defineOn(const eng::Material& material, const eng::Handle<eng::MaterialDefineName>& name) {
    // The index is negative when the material's type does not declare the define. That counts as
    // off and must be tested before the bytes are read.
    const int32_t index = material.getType()->defineType->indexOf(name);
    // Only the switch bit of the define's byte is tested; other bits may be set without the define
    // being on.
    return index >= 0 && (material.defines.bytes[static_cast<size_t>(index)] & eng::MaterialDefineList::SWITCH) != 0;
}

// A quad whose material has the highlight and grayscale uniforms and defines.
eng::Handle<eng::Mesh> highlightableMesh(const std::string& name) {
    namespace names = MaterialNames;
    // Type and material are made anew on each call, so two meshes from here share no uniform
    // values and no defines.
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    type->addUniform(names::highlightColor());
    type->addUniform(names::highlightPulse());
    type->addUniform(names::grayScale());
    type->defineType->addDefine(names::HIGHLIGHT(), false);
    type->defineType->addDefine(names::GRAYSCALE(), false);
    eng::Handle<eng::Mesh> mesh(new eng::Quad(name, 1.0f, 1.0f, eng::QuadOrientation::XY, false));
    mesh->setMaterial(new eng::Material(type), true);
    return mesh;
}

TEST_F(SceneSpatialTest, TheNewestHighlightWinsAndGrayscaleSwitchesEveryMesh) {
    namespace names = MaterialNames;
    eng::Handle<eng::Node> model(new eng::Node("crate"));
    const eng::Handle<eng::Mesh> body = highlightableMesh("body");
    model->attachChild(body);
    // This mesh is built exactly like the body and differs only in its name, so the name is what
    // leaves it out of the list.
    model->attachChild(highlightableMesh("nameTag"));
    const eng::Handle<SceneSpatial> crate(new SceneSpatial(kit.scene, model));
    EXPECT_EQ(std::vector<std::string>{"body"}, crate->getMeshNames()) << "the name tag is not the model's";
    // Bound once to the material the body has now; the checks below therefore need highlights and
    // grayscale to change that material in place.
    eng::Material& material = *body->getMaterial();
    const auto colour = [&material]() {
        glm::vec4 value(0.0f);
        material.getUniform(names::highlightColor())->getFloats(&value[0]);
        return value;
    };

    const glm::vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // Each push gives back an id, and popping goes by this id, so highlights can end in another
    // order than they began.
    const int32_t older = crate->pushHighlight(red, glm::vec3(1.0f));
    const int32_t newer = crate->pushHighlight(blue, glm::vec3(1.0f));
    EXPECT_TRUE(defineOn(material, names::HIGHLIGHT()));
    EXPECT_EQ(blue, colour());
    crate->popHighlight(older);
    EXPECT_EQ(blue, colour()) << "popping the older keeps the newer";
    EXPECT_TRUE(crate->isHighlighted());
    crate->popHighlight(newer);
    EXPECT_FALSE(defineOn(material, names::HIGHLIGHT())) << "no highlight left";
    crate->pushHighlight(red, glm::vec3(1.0f));
    // The inner push runs first and its id is popped at once, leaving only red. The id 99 in the
    // next line matches no highlight and must not disturb it.
    crate->popHighlight(crate->pushHighlight(blue, glm::vec3(1.0f)));
    crate->popHighlight(99);
    EXPECT_EQ(red, colour()) << "popping the newest brings the one below back";

    // Define and uniform go together: switched on with a value of 1, switched off with 0.
    crate->setGrayscale(true);
    EXPECT_TRUE(defineOn(material, names::GRAYSCALE()));
    EXPECT_EQ(1.0f, material.getUniform(names::grayScale())->getFloat());
    crate->setGrayscale(false);
    EXPECT_FALSE(defineOn(material, names::GRAYSCALE()));
    EXPECT_EQ(0.0f, material.getUniform(names::grayScale())->getFloat());
}

// Before the swap the wolf carries three things: the "hand" node of its first model, an attached
// child and a running FX. The FX ends, the other two stay.
TEST_F(SceneSpatialTest, ANewModelsMeshesAreCollectedAndWhatHangsUnderTheNodeStays) {
    const eng::Handle<BeingNode> wolf = beingWithHand();
    const eng::Handle<SceneSpatial> fx = kit.makeNode("fx");
    ASSERT_TRUE(wolf->attach(AttachmentType::localRoot(eng::EngTransform()), fx, eng::Handle<SpatialFXController>()));
    const eng::Handle<testsupport::RecordingFXController> lasting(new testsupport::RecordingFXController(
        kit.scene, "lasting", WithdrawType::external(), kit.events, true));
    ASSERT_TRUE(lasting->deploy());
    ASSERT_TRUE(wolf->addFXController(lasting, lasting->getWithdrawType()));

    eng::Handle<eng::Node> model(new eng::Node("monster.wolf.02"));
    model->attachChild(highlightableMesh("fur"));
    // The definition and the animation builder are null handles, so this swap brings only the new
    // node and its mesh.
    wolf->replaceModel(eng::Handle<AbstractModelCGO>(), model, eng::Handle<AnimationControllerBuilder>());
    EXPECT_TRUE(lasting->isWithdrawn()) << "the keyframe FX end";
    EXPECT_EQ(std::vector<std::string>{"fur"}, wolf->getMeshNames());
    EXPECT_EQ(wolf->getNode().get(), fx->getSpatial()->getParent()) << "what was attached stays";
    EXPECT_TRUE(wolf->getNode()->findChild("hand")) << "set aside while the new model's meshes were collected";
    // The new mesh points back to its being through userData, so whoever holds the mesh can get to
    // the wolf.
    EXPECT_EQ(wolf.get(), wolf->getNode()->findChild("fur")->userData);
}

} // namespace
