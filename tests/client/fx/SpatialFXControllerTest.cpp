// The spatial FX controller: its node attached and faded in when deployed, faded out and detached
// when withdrawn, destroyed with the scene's next update, and the node's own keyframe FX going
// with the controller.
#include "FXFixtures.h"

#include "cgo/SpatialFXCGO.h"
#include "fx/ChildFXContext.h"
#include "fx/FXContext.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SpatialFXController.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include "support/CaptureAppender.h"

#include <eng/Mesh>
#include <eng/Node>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spatialfxtest {

using namespace GameClient;
using eng::Handle;
using fxtest::RecordingPtr;

// Files a recording controller for each build, so that a test sees what the node played.
class CountingFX : public FXCGO {
public:
    // Grows by one for each build, so its size is how often the node has played the event this FX
    // is filed under.
    std::vector<RecordingPtr> built;

protected:
    FXControllerPtr buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&, const AttachmentType&,
                              const FXContextPtr&) override {
        built.push_back(fxtest::makeController(levelScene, "played", WithdrawType::self()));
        return built.back();
    }
};

// The anchor and the node are separate spatials in one scene, and neither hangs under the other
// until a controller attaches them. The definition is shared by the whole test and is meant to be
// adjusted before make(), because the controller already takes the fade-out time from it while it
// is constructed.
class SpatialFXTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    SpatialFXTest()
        : anchor(new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Node("anchor")))),
          node(new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Node("fx")))), definition(new SpatialFXCGO) {
        definition->name = "fx.test";
        // An external type does not withdraw by itself, so the controller stays until a test
        // withdraws or destroys it, unless the test swaps the type or the attach is refused.
        definition->withdrawType = WithdrawType::external();
    }

    // Uses whatever node, anchor and definition the fixture holds at the time of the call, so a
    // test that replaces one of them has to do so first. The controller comes back undeployed.
    Handle<SpatialFXController> make(const AttachmentType& attachment = AttachmentType::DEFAULT) {
        return Handle<SpatialFXController>(
            new SpatialFXController("fx.test", node, anchor, attachment, definition, FXContextPtr(new FXContext(anchor))));
    }
    // Counts what the node plays for an event name.
    Handle<CountingFX> played(const std::string& event) {
        // Filed on the current node only: a counter made before the node is replaced hears nothing
        // from the new one.
        Handle<CountingFX> counter(new CountingFX);
        node->getKeyframeFXManager()->addKeyframeFX(event, counter);
        return counter;
    }
    // Asks the scene graph rather than the controller, so a test can tell the real parent apart
    // from the controller's own attached mark, which markAttached() can set without any attaching.
    bool underAnchor() const { return node->getSpatial()->getParent() == anchor->getNode().get(); }
    void frame(float dt) {
        // Only the manager is given dt, which is what runs fades and times to live down; the scene
        // is updated with zeros and then does its pending work, such as destroying a node that was
        // let go.
        manager().updateTime(dt);
        scene->update(0.0f, 0.0f);
    }

    Handle<SceneSpatial> anchor;
    Handle<SceneSpatial> node;
    Handle<SpatialFXCGO> definition;
};

TEST_F(SpatialFXTest, TheNodeTakesTheFXsContextLingerTimeAndTilePlacement) {
    anchor->hasTile = true;
    anchor->tileColumn = 3.0f;
    anchor->tileRow = 4.0f;
    definition->fadeOutTime = 0.75f;
    Handle<SpatialFXController> controller = make();
    EXPECT_EQ(definition, controller->getCGO());
    EXPECT_TRUE(eng::dynamicHandleCast<ChildFXContext>(node->getKeyframeFXManager()->getDefaultContext()));
    // The one fade-out time of 0.75 arrives in two places: as the node's lower limit for its
    // remaining time, and below as what the controller reports before it was ever deployed.
    EXPECT_FLOAT_EQ(0.75f, node->remainingTimeFloor);
    EXPECT_TRUE(node->hasTile);
    EXPECT_FLOAT_EQ(4.0f, node->tileRow);
    EXPECT_FLOAT_EQ(0.75f, controller->getRemainingTime());
    EXPECT_THROW(SpatialFXController("x", node, Handle<SceneSpatial>(), AttachmentType::DEFAULT, definition, FXContextPtr()),
                 eng::NullHandleException);
    EXPECT_THROW(SpatialFXController("x", node, anchor, AttachmentType::DEFAULT, SpatialFXCGOPtr(), FXContextPtr()),
                 eng::NullHandleException);
}

TEST_F(SpatialFXTest, WithoutFadeOutAnImmediateWithdrawDetachesAndDestroysAtOnce) {
    // Both counters have to be in place before deploy(), which plays the show event within the
    // call.
    Handle<CountingFX> shown = played(SceneSpatial::KEYFRAME_SHOW);
    Handle<CountingFX> withdrawn = played(SceneSpatial::KEYFRAME_WITHDRAW);
    Handle<SpatialFXController> controller = make();
    ASSERT_TRUE(controller->deploy());
    EXPECT_TRUE(controller->isAttached());
    EXPECT_TRUE(underAnchor());
    EXPECT_EQ(1u, shown->built.size());

    // With true the controller is to end as well; with false, as in the redeploy test, it only
    // withdraws and can be deployed again.
    controller->withdraw(true);
    EXPECT_TRUE(controller->isDestroyed()) << "within the withdraw";
    EXPECT_FALSE(controller->isAttached());
    EXPECT_FALSE(underAnchor());
    EXPECT_EQ(1u, withdrawn->built.size());
    EXPECT_FALSE(node->isDestroyed()) << "the node goes with the scene's next update";
    frame(0.016f);
    EXPECT_TRUE(node->isDestroyed());
}

TEST_F(SpatialFXTest, AFadeOutKeepsTheControllerUntilItHasRunOut) {
    definition->fadeOutTime = 0.5f;
    Handle<CountingFX> hidden = played(SceneSpatial::KEYFRAME_HIDE);
    Handle<SpatialFXController> controller = make();
    controller->deploy();
    controller->withdraw(true);
    EXPECT_FALSE(controller->isDestroyed());
    // Pending but not destroyed is the state during the fade: the end is settled and the time to
    // live counts down from the fade-out time.
    EXPECT_TRUE(controller->isDestroyPending());
    EXPECT_FLOAT_EQ(0.5f, controller->getTimeToLive());
    EXPECT_EQ(1u, hidden->built.size());
    EXPECT_TRUE(underAnchor()) << "still fading";

    // Two steps of 0.25 use up the 0.5 exactly, since these values have no rounding error in a
    // float; the first leaves 0.25, the second 0.
    frame(0.25f);
    EXPECT_FALSE(controller->isDestroyed());
    frame(0.25f);
    EXPECT_TRUE(controller->isDestroyed());
    EXPECT_FALSE(underAnchor());
    frame(0.016f);
    EXPECT_TRUE(node->isDestroyed());
}

TEST_F(SpatialFXTest, ADeployAfterAPlainWithdrawShowsTheNodeAgain) {
    // The fade-out time decides what a plain withdraw leaves behind. With 0.5 the node is still
    // attached and the next deploy must not attach it twice; with 0 it is detached at once and has
    // to be attached anew.
    struct Case {
        float fadeOutTime;
        bool stillAttached;
    } cases[] = {{0.5f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeOutTime);
        // Each pass needs a node without the last pass's parent and counters, and needs it before
        // played() and make() pick it up.
        node = new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Node("fx")));
        definition->fadeOutTime = c.fadeOutTime;
        Handle<CountingFX> shown = played(SceneSpatial::KEYFRAME_SHOW);
        Handle<SpatialFXController> controller = make();
        testsupport::CaptureAppender capture;
        // Warnings have to be switched on here, or the check below that none was logged would pass
        // without proving anything.
        testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
        controller->deploy();
        controller->withdraw(false);
        EXPECT_EQ(c.stillAttached, controller->isAttached());
        EXPECT_EQ(c.stillAttached, underAnchor());
        EXPECT_TRUE(controller->deploy());
        EXPECT_TRUE(controller->isAttached());
        EXPECT_TRUE(underAnchor());
        EXPECT_EQ(2u, shown->built.size());
        EXPECT_FALSE(capture.contains("already attached")) << "attached once";
        controller->destroy();
    }
}

TEST_F(SpatialFXTest, TheNodesKeyframeFXFollowTheController) {
    // With a fade-out the node stays in the scene after a plain withdraw (leaving it would end
    // its FX at once).
    definition->fadeOutTime = 0.5f;
    // Being external, this controller does not end by itself, so its changes of state below come
    // from the calls on the spatial controller.
    RecordingPtr attached = fxtest::makeController(scene, "node fx", WithdrawType::external());
    node->getKeyframeFXManager()->addController(attached, attached->getWithdrawType());
    Handle<SpatialFXController> controller = make();
    controller->deploy();
    EXPECT_TRUE(attached->isDeployed());
    controller->deploy();
    EXPECT_EQ(1, attached->count("reset")) << "a second deploy deploys them again";
    controller->withdraw(false);
    EXPECT_FALSE(attached->isDeployed());
    EXPECT_FALSE(attached->isDestroyed()) << "a plain withdraw keeps them";
    controller->deploy();
    // No frame follows, so the node's FX are destroyed inside the withdraw and do not wait for the
    // 0.5 of fade-out.
    controller->withdraw(true);
    EXPECT_TRUE(attached->isDestroyed());
}

TEST_F(SpatialFXTest, ARefusedAttachEndsTheControllerAfterOneFrame) {
    // A lone mesh carries no attachments.
    anchor = new SceneSpatial(scene, Handle<eng::Spatial>(new eng::Mesh("mesh")));
    Handle<SpatialFXController> controller = make();
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    // True does not mean attached: deploy() reports success even when the anchor refuses the node,
    // and the controller then lives on until the manager's next update.
    EXPECT_TRUE(controller->deploy());
    EXPECT_TRUE(capture.contains("cannot attach `"));
    EXPECT_FALSE(controller->isAttached());
    EXPECT_FALSE(controller->isDestroyed());
    frame(0.016f);
    EXPECT_TRUE(controller->isDestroyed());
}

TEST_F(SpatialFXTest, OnlyTheKeyframeOfAKeyframeWithdrawTypeEndsTheFX) {
    WithdrawTypePtr atEnd(new WithdrawType(WithdrawType::Keyframe));
    atEnd->keyframe = "end";
    definition->withdrawType = atEnd;
    Handle<CountingFX> other = played("other");
    Handle<SpatialFXController> controller = make();
    controller->deploy();
    controller->playKeyframe("other");
    EXPECT_EQ(1u, other->built.size());
    // A time to live below zero means that no end has been set. The unrelated keyframe is still
    // played on the node but leaves this value alone, while the matching one sets it to 0 and the
    // next frame ends the controller.
    EXPECT_LT(controller->getTimeToLive(), 0.0f);
    controller->playKeyframe("end");
    EXPECT_FLOAT_EQ(0.0f, controller->getTimeToLive());
    frame(0.016f);
    EXPECT_TRUE(controller->isDestroyed());
}

TEST_F(SpatialFXTest, NotificationsOutOfOrderAreLoggedAndSetAsTold) {
    Handle<SpatialFXController> controller = make();
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane", eng::LEVEL_WARN);
    // Nothing is deployed here and the marks are called by hand. A fresh controller is not
    // attached, so this call is out of order; the first markAttached() is in order and the second
    // is not.
    controller->markDetached();
    EXPECT_TRUE(capture.contains("detached but not attached `"));
    controller->markAttached();
    controller->markAttached();
    EXPECT_TRUE(capture.contains("attached but already attached `"));
    EXPECT_TRUE(controller->isAttached());
}

} // namespace spatialfxtest
