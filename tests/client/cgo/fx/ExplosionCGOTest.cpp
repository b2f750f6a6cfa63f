// Explosion and flicker FX: one flying piece per mesh of the exploding model, thrown up or at the
// camera as the draws say, withdrawn once out of view; a flicker pulsing its target's alpha by its
// form and leaving it opaque.
#include "cgo/fx/ExplosionCGO.h"
#include "cgo/fx/FlickerCGO.h"
#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/Box>
#include <eng/Camera>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/SceneHints>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace explosionfxtest {

using namespace GameClient;

// Gives the node `count` box meshes.
void addMeshes(const eng::Handle<SceneSpatial>& node, int count) {
    // Each box gets its own name, piece0, piece1 and so on, and hangs directly under the model's
    // node. A count of 0 would leave the model without meshes.
    for (int i = 0; i < count; ++i) {
        eng::Handle<eng::Box> box(new eng::Box("piece" + std::to_string(i), glm::vec3(0.0f), 0.2f, 0.2f, 0.2f));
        node->getNode()->attachChild(box);
    }
    // Brings the geometric state of the new boxes up to date by hand, because the tests build
    // their FX from the model before any frame has run.
    node->getSpatial()->updateGeometricState(0.0f, true);
}

// Keeps the children that are spatial FX, in the order the explosion lists them, and skips the
// rest. The tests hold on to the returned handles so that they can go on reading the pieces after
// the composite has ended.
std::vector<SpatialFXControllerPtr> piecesOf(const FXControllerPtr& explosion) {
    std::vector<SpatialFXControllerPtr> pieces;
    for (const FXControllerPtr& child : explosion->getChildren())
        if (const SpatialFXControllerPtr piece = eng::dynamicHandleCast<SpatialFXController>(child)) pieces.push_back(piece);
    return pieces;
}

// Reads the piece's own translation, relative to its parent. The tests compare it with world
// points, which works because a deployed piece hangs in the world and no longer under the model.
glm::vec3 positionOf(const SpatialFXControllerPtr& piece) { return piece->getNode()->getSpatial()->getTranslation(); }

// Follows the pieces through build, deploy and flight. The build alone creates them, and deploying
// the composite is what detaches the meshes and launches them.
TEST(ExplosionFX, EveryMeshOfTheModelBecomesAPieceThrownOffIt) {
    fxstage::FXStage stage;
    addMeshes(stage.monster, 3);
    // Without gravity every piece keeps going away from where it started.
    stage.define("fx.boom", "cgo/fx/explosion", "gravity = 0, probabilityOfCameraHit = 0");
    // The draws are not scripted here, so directions and speeds vary from run to run and the
    // checks below can only ask for a least distance.
    const FXControllerPtr fx = stage.build("fx.boom", stage.monster);
    ASSERT_TRUE(fx);
    EXPECT_EQ(WithdrawType::Self, fx->getWithdrawType()->kind);
    const std::vector<SpatialFXControllerPtr> pieces = piecesOf(fx);
    ASSERT_EQ(3u, pieces.size());
    for (const SpatialFXControllerPtr& piece : pieces) EXPECT_FALSE(piece->isDeployed()) << "deployed with the composite";

    ASSERT_TRUE(stage.deploy(fx));
    for (const SpatialFXControllerPtr& piece : pieces) {
        EXPECT_TRUE(piece->isAttached());
        // The parent tells who owns the mesh now. If it were still the monster's node, the piece
        // would move along with the monster and its translation would be relative to it.
        EXPECT_NE(stage.monster->getNode().get(), piece->getNode()->getSpatial()->getParent())
            << "the mesh leaves the model for the world";
    }
    stage.run(0.3f, 0.05f);
    for (const SpatialFXControllerPtr& piece : pieces) {
        EXPECT_TRUE(piece->isDeployed()) << "a piece flies on after the composite ended";
        // The monster stands at (4, 0, 0), so this measures how far the piece has come from the
        // model after 0.3 s.
        EXPECT_GT(glm::length(positionOf(piece) - glm::vec3(4.0f, 0.0f, 0.0f)), 0.5f);
    }

    // A model without meshes explodes into nothing.
    const FXControllerPtr empty = stage.build("fx.boom", stage.otherHero);
    // The build still gives a controller for a model without meshes. It is an empty composite, not
    // a null or a failure.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->getChildren().empty());
}

// Replaces the random draws with a script, so that the exact path of a single piece can be
// computed, first for a free throw and then for a throw at the camera.
TEST(ExplosionFX, APieceThrownStraightUpOrAtTheCameraFollowsItsDraws) {
    fxstage::FXStage stage;
    addMeshes(stage.monster, 1);

    // Straight up: no camera hit (0.9), any azimuth, no angle off the normal, speed and gravity
    // factors of 1.
    stage.define("fx.up", "cgo/fx/explosion", "speed = 4, gravity = 0, maxAngleFromNormal = 0, probabilityOfCameraHit = 0.1");
    const FXControllerPtr up = stage.build("fx.up", stage.monster);
    // The draws are used up in this order when the piece is launched, so the script is set after
    // the build and right before the deploy. The third draw, 0.7, has no effect because it scales
    // a largest angle of 0.
    stage.script({0.9, 0.3, 0.7, 0.5, 0.5});
    ASSERT_TRUE(stage.deploy(up));
    const SpatialFXControllerPtr rising = piecesOf(up).at(0);
    stage.run(0.5f, 0.05f);
    const glm::vec3 at = positionOf(rising);
    EXPECT_NEAR(4.0f, at.x, 0.02f);
    // With speed 4 and no gravity, 0.5 s adds 4 * 0.5 = 2 to the starting lift of 0.2, so y should
    // be 2.2. x stays at the monster's 4 and z at 0.
    EXPECT_NEAR(0.2f + 4.0f * 0.5f, at.y, 0.05f) << "0.2 above the start, then straight up";
    EXPECT_NEAR(0.0f, at.z, 0.02f);

    // At the camera: gravity -2 curves it up a little; it arrives in about 0.2 s.
    addMeshes(stage.otherHero, 1);
    stage.define("fx.camera", "cgo/fx/explosion", "probabilityOfCameraHit = 1");
    const FXControllerPtr camera = stage.build("fx.camera", stage.otherHero);
    // A throw at the camera is scripted with three draws, where the free throw above needed five.
    stage.script({0.5, 0.5, 0.5});
    ASSERT_TRUE(stage.deploy(camera));
    const SpatialFXControllerPtr thrown = piecesOf(camera).at(0);
    // Taken after the deploy and before the first frame, so it is the point of launch in the world
    // from which the distance to the lens is measured.
    const glm::vec3 start = positionOf(thrown);
    const glm::vec3 lens = stage.kit.camera->location;
    const float distance = glm::length(lens - start);
    stage.run(0.1f, 0.05f);
    EXPECT_NEAR(distance * 0.5f, glm::length(lens - positionOf(thrown)), 1.0f) << "half way after 0.1 s";
    stage.run(0.1f, 0.05f);
    const glm::vec3 arrived = positionOf(thrown);
    // The parabolic sine and cosine aim it within a few percent of the distance.
    EXPECT_LT(glm::length(arrived - lens), 0.1f * distance) << "from " << start.x << "," << start.y << "," << start.z;
    EXPECT_GT(arrived.y, lens.y) << "gravity -2 lifts it";
}

// Of two identical pieces only one is hidden, so the other shows that the withdrawal comes from
// not being drawn and not from the age of the piece.
TEST(ExplosionFX, APieceOutOfViewIsWithdrawn) {
    fxstage::FXStage stage;
    addMeshes(stage.monster, 2);
    stage.define("fx.boom", "cgo/fx/explosion", "gravity = 0, probabilityOfCameraHit = 0");
    const FXControllerPtr fx = stage.build("fx.boom", stage.monster);
    ASSERT_TRUE(stage.deploy(fx));
    const std::vector<SpatialFXControllerPtr> pieces = piecesOf(fx);
    ASSERT_EQ(2u, pieces.size());
    // One frame passes with both pieces visible before the first is hidden.
    stage.frame();
    // This hint keeps the piece from being drawn wherever it is, which stands for leaving the view
    // without having to fly it out of the picture.
    pieces[0]->getNode()->getSpatial()->getSceneHints()->cullHint = eng::CullHint::Always;
    stage.frame();
    EXPECT_TRUE(pieces[0]->isWithdrawn()) << "never drawn: withdrawn";
    EXPECT_FALSE(pieces[1]->isWithdrawn()) << "still in view: flies on, with no end of its own";
    // Another 2 s, in 20 frames, show that no hidden time limit ends a visible piece.
    stage.run(2.0f, 0.1f);
    EXPECT_FALSE(pieces[1]->isWithdrawn());
}

// The opacity the flicker gave its target's mesh.
float opacity(const eng::Handle<SceneSpatial>& target) {
    // Looks at the first child only, so the target must have been given its box by addMeshes
    // before; front() on an empty list is undefined.
    return target->getNode()->getChildren().front()->asMesh()->getOpacity();
}

// How often the target's opacity changed during `seconds` of frames of `dt`.
int changes(fxstage::FXStage& stage, const eng::Handle<SceneSpatial>& target, float seconds, float dt,
            std::vector<float>* seen = nullptr) {
    int count = 0;
    float last = opacity(target);
    // Rounds instead of cutting off, since a quotient such as 1.0 / 0.01 may come out just below
    // 100 in floating point and would then lose a frame.
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) {
        stage.frame(dt);
        const float now = opacity(target);
        // The comparison is exact on purpose: a form that holds its alpha gives the same value
        // frame after frame. The first frame is compared with the opacity from before the call, so
        // a change made there counts too.
        if (now != last) ++count;
        if (seen) seen->push_back(now);
        last = now;
    }
    return count;
}

// Runs two flickers one after the other on the same mesh, so the second also shows that the first
// has let go of it.
TEST(FlickerFX, StepTogglesAtTwiceItsSpeedAndLinearPicksEachPeriod) {
    fxstage::FXStage stage;
    addMeshes(stage.monster, 1);
    stage.define("fx.step", "cgo/fx/flicker", "form = \"Step\", speed = 2, minAlpha = 0.2, maxAlpha = 0.8");
    const FXControllerPtr step = stage.build("fx.step", stage.monster);
    ASSERT_TRUE(step);
    EXPECT_EQ(WithdrawType::External, step->getWithdrawType()->kind);
    ASSERT_TRUE(stage.deploy(step));
    // This short frame takes the opacity from 1 to 0.8 before the counting starts. Without it that
    // first change would be counted as a fifth toggle.
    stage.frame(0.01f);
    EXPECT_FLOAT_EQ(0.8f, opacity(stage.monster)) << "the first half of each step is the highest alpha";
    std::vector<float> seen;
    // At speed 2 a cycle lasts 0.5 s and toggles every 0.25 s. The count runs from 0.01 s to 1.01
    // s and so takes in the toggles at 0.25, 0.5, 0.75 and 1.0 s.
    EXPECT_EQ(4, changes(stage, stage.monster, 1.0f, 0.01f, &seen)) << "four toggles a second";
    // Step has no values in between: each frame shows either the lowest or the highest alpha.
    for (float alpha : seen) EXPECT_TRUE(std::fabs(alpha - 0.2f) < 1e-6f || std::fabs(alpha - 0.8f) < 1e-6f) << alpha;

    step->withdraw(false);
    EXPECT_FLOAT_EQ(1.0f, opacity(stage.monster)) << "opaque again once withdrawn";
    EXPECT_EQ(0, changes(stage, stage.monster, 0.5f, 0.05f)) << "and left so";

    stage.define("fx.linear", "cgo/fx/flicker", "period = 0.25");
    const FXControllerPtr linear = stage.build("fx.linear", stage.monster);
    // The four draws differ from each other and from the opaque 1.0 at the start, so every pick
    // shows up as a change: 1.0 to 0.1, then 0.4, 0.7 and 0.95.
    stage.script({0.1, 0.4, 0.7, 0.95});
    ASSERT_TRUE(stage.deploy(linear));
    std::vector<float> picks;
    EXPECT_EQ(4, changes(stage, stage.monster, 1.0f, 0.05f, &picks)) << "a new alpha four times a second";
    EXPECT_FLOAT_EQ(0.95f, picks.back()) << "min 0 + (max 1 - min 0) * the draw";
    linear->withdraw(false);
    EXPECT_FLOAT_EQ(1.0f, opacity(stage.monster));
}

TEST(FlickerFX, ThePeriodicFormsFollowTheirWaves) {
    // Each case names a wave, a moment in its cycle and the share of the alpha range expected
    // there. Sawtooth gives 0.5 at both quarters because it rises and then falls again. SinSquared
    // at 0.5 is the square of the sine's middle value, 0.5 * 0.5 = 0.25.
    struct Case {
        const char* form;
        float phase; // speed 1, so the time
        float weight;
    } cases[] = {
        {"Sawtooth", 0.25f, 0.5f}, {"Sawtooth", 0.75f, 0.5f}, {"Sin", 0.25f, 1.0f},
        {"Sin", 0.75f, 0.0f},      {"SinSquared", 0.5f, 0.25f}, {"Step", 0.6f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " at " + std::to_string(c.phase));
        // A new stage for each case starts the flicker's time at zero and leaves no opacity over
        // from the case before.
        fxstage::FXStage stage;
        addMeshes(stage.monster, 1);
        stage.define("fx.wave", "cgo/fx/flicker", std::string("form = \"") + c.form + "\", minAlpha = 0.5, maxAlpha = 1");
        const FXControllerPtr fx = stage.build("fx.wave", stage.monster);
        ASSERT_TRUE(stage.deploy(fx));
        // A single frame as long as the phase brings the wave straight to the moment to be
        // checked.
        stage.frame(c.phase);
        // The weight is mapped onto the range 0.5 to 1. For SinSquared that is 0.5 + 0.5 * 0.25 =
        // 0.625, and a weight of 0 gives the lowest alpha, 0.5.
        EXPECT_NEAR(0.5f + 0.5f * c.weight, opacity(stage.monster), 1e-4f);
    }
}

} // namespace explosionfxtest
