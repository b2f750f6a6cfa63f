// The FX on the local player's view and hearing: camera shakes that fade with the distance from
// the hero and add up, the camera warp's sway with its fades and the projection put back, and the
// audio distortion moving the real OpenAL listener round the hero and handing it back.
#include "cgo/fx/AudioDistortCGO.h"
#include "cgo/fx/CameraShakeCGO.h"
#include "cgo/fx/CameraWarpCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/CameraControl.h"
#include "client/LevelInstance.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <eng/Camera>

#include <AL/al.h>
#include <glm/geometric.hpp>

#include <gtest/gtest.h>

namespace cameralistenerfxtest {

using namespace GameClient;
using eng::Handle;

const fxstage::KindRows rows({
    fxstage::kindRow<CameraShakeCGO>("cgo/fx/cameraShake", "CameraShakeCGO", WithdrawType::Self, fxstage::KindRow::Controller),
    fxstage::kindRow<CameraWarpCGO>("cgo/fx/cameraWarp", "CameraWarpCGO", WithdrawType::External, fxstage::KindRow::Nothing),
    fxstage::kindRow<AudioDistortCGO>("cgo/fx/audioDistort", "AudioDistortCGO", WithdrawType::External, fxstage::KindRow::Nothing),
});

const float DT = 1.0f / 60.0f;
const float HALF_PI = 1.5707964f;

class CameraListenerFXTest : public ::testing::Test {
protected:
    CameraListenerFXTest() : camera(new CameraControl) { stage.kit.level->cameraControl = camera; }

    // A plain node `distance` in front of the hero (who stands at the origin).
    Handle<SceneSpatial> spotAt(float distance) {
        Handle<SceneSpatial> spot = stage.kit.makeNode("spot");
        spot->getSpatial()->setTranslation(glm::vec3(0.0f, 0.0f, distance));
        spot->getSpatial()->updateWorldTransform(true);
        return spot;
    }

    fxstage::FXStage stage;
    Handle<CameraControl> camera;
};

TEST_F(CameraListenerFXTest, AShakeFadesWithTheDistanceFromTheHeroAndShakesAddUp) {
    stage.define("fx.shake", "cgo/fx/cameraShake", "magnitude = 0.1");
    const Handle<CameraShakeCGO> shake = stage.load<CameraShakeCGO>("fx.shake");
    ASSERT_TRUE(shake);
    // The default falloff: full up to 10, none beyond 20.
    const struct {
        std::vector<float> distances;
        float strength;
    } cases[] = {{{5.0f}, 1.0f}, {{15.0f}, 0.5f}, {{25.0f}, 0.0f}, {{5.0f, 15.0f}, 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.distances));
        std::vector<FXControllerPtr> shakes;
        for (float d : c.distances) {
            shakes.push_back(stage.build(shake, spotAt(d)));
            ASSERT_TRUE(stage.deploy(shakes.back()));
        }
        camera->takeShakeOffset();
        stage.frame(DT);
        const glm::vec3 offset = camera->takeShakeOffset();
        EXPECT_NEAR(0.1f * fastSin(62.831856f * DT) * c.strength, offset.y, 1e-6f);
        EXPECT_EQ(0.0f, offset.x);
        for (const FXControllerPtr& fx : shakes) fx->destroy();
    }
    // A definition that ends by itself lasts its "duration".
    const FXControllerPtr timed = stage.build(shake, spotAt(1.0f));
    stage.deploy(timed);
    EXPECT_EQ(WithdrawType::Time, timed->getWithdrawType()->kind);
    stage.run(0.09f, DT);
    EXPECT_TRUE(timed->isDeployed());
    stage.run(0.03f, DT);
    EXPECT_FALSE(timed->isDeployed());
}

TEST_F(CameraListenerFXTest, AWarpSwaysFadesOutAfterItsWithdrawAndPutsTheProjectionBack) {
    stage.define("fx.warp", "cgo/fx/cameraWarp", "");
    const Handle<CameraWarpCGO> warp = stage.load<CameraWarpCGO>("fx.warp");
    ASSERT_TRUE(warp);
    EXPECT_FALSE(stage.build(warp, stage.monster)) << "only the local player's own view";
    EXPECT_THROW(warp->build(stage.scene, Handle<SceneSpatial>()), BuilderFailure);

    eng::Camera& view = *stage.scene->getCamera();
    const glm::mat4 plain = view.getProjectionMatrix();
    const FXControllerPtr fx = stage.build(warp, stage.hero);
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_EQ(1, camera->warpCount);

    float t = 0.0f;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            stage.frame(DT);
            t += DT;
        }
    };
    // Fading in: the weight is the time.
    frames(30);
    EXPECT_NEAR(0.45f * t * fastSin(1.17f * t + HALF_PI), view.getProjectionMatrix()[0][1], 1e-4f);
    EXPECT_NEAR(0.07f * t * fastSin(1.37f * t), view.getProjectionMatrix()[2][1], 1e-4f);
    EXPECT_EQ(plain[0][0], view.getProjectionMatrix()[0][0]) << "only the shear and off-centre elements sway";
    EXPECT_TRUE(view.updateFlags & eng::Camera::ProjectionChanged);

    // Withdrawn at 0.5 s: it ends at 1.5 s, fading out over its last second.
    fx->withdraw(false);
    frames(42);
    const float weight = 1.5f - t;
    EXPECT_NEAR(0.25f * weight * fastSin(0.47f * t), view.getProjectionMatrix()[1][0], 1e-4f);
    EXPECT_FALSE(fx->isDestroyed());
    frames(19);
    EXPECT_TRUE(fx->isDestroyed());
    EXPECT_EQ(0, camera->warpCount);
    const glm::mat4 restored = view.getProjectionMatrix();
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) EXPECT_FLOAT_EQ(plain[column][row], restored[column][row]);

    // An immediate withdraw ends it at once, with the projection back.
    const FXControllerPtr second = stage.build(warp, stage.hero);
    stage.deploy(second);
    frames(10);
    second->withdraw(true);
    EXPECT_TRUE(second->isDestroyed());
    EXPECT_EQ(0, camera->warpCount);
    EXPECT_FLOAT_EQ(plain[2][0], view.getProjectionMatrix()[2][0]);
}

TEST(AudioDistortFX, TheListenerCirclesTheHeroUntilTheWithdrawHandsItBack) {
    fxstage::FXStage::Options options;
    options.audio = true;
    fxstage::FXStage stage(options);
    ASSERT_TRUE(stage.audio);
    stage.define("fx.distort", "cgo/fx/audioDistort", "");
    const FXCGOPtr distort = stage.load("fx.distort");
    ASSERT_TRUE(distort);
    EXPECT_EQ(WithdrawType::External, distort->withdrawType->kind);

    // Only aimed at the local hero, and only while he lives.
    EXPECT_FALSE(stage.build(distort, stage.otherHero, AttachmentType::NONE, stage.context(stage.monster, stage.otherHero)));
    stage.hero->alive = false;
    EXPECT_FALSE(stage.build(distort, stage.hero, AttachmentType::NONE, stage.context(stage.monster, stage.hero)));
    stage.hero->alive = true;

    const glm::vec3 heroAt(2.0f, 0.0f, 3.0f);
    stage.hero->setPosition(heroAt);
    stage.frame(DT);
    const FXControllerPtr fx =
        stage.build(distort, stage.hero, AttachmentType::NONE, stage.context(stage.monster, stage.hero));
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_FALSE(stage.kit.level->audioListenerFollowsCamera);

    // The first step: phase 0 gives the direction (0, -1, 1) normalised.
    stage.frame(DT);
    const glm::vec3 v = glm::normalize(glm::vec3(0.0f, -1.0f, 1.0f));
    ALfloat position[3], velocity[3];
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_VELOCITY, velocity);
    EXPECT_NEAR(heroAt.x + 5.0f * v.x, position[0], 1e-4f);
    EXPECT_NEAR(heroAt.y + 5.0f * v.y, position[1], 1e-4f);
    EXPECT_NEAR(heroAt.z + 5.0f * v.z, position[2], 1e-4f);
    EXPECT_NEAR(25.0f * v.z, velocity[2], 1e-4f);
    // A second later the listener has gone half way round.
    stage.run(1.0f, DT);
    alGetListenerfv(AL_POSITION, position);
    EXPECT_NEAR(5.0f, glm::distance(heroAt, glm::vec3(position[0], position[1], position[2])), 1e-3f);

    fx->withdraw(false);
    alGetListenerfv(AL_VELOCITY, velocity);
    EXPECT_EQ(0.0f, velocity[0]);
    EXPECT_EQ(0.0f, velocity[1]);
    EXPECT_EQ(0.0f, velocity[2]);
    EXPECT_TRUE(stage.kit.level->audioListenerFollowsCamera) << "the camera control takes the listener back";
    stage.frame(DT);
    alGetListenerfv(AL_VELOCITY, velocity);
    EXPECT_EQ(0.0f, velocity[2]) << "a withdrawn distortion leaves the listener alone";
}

} // namespace cameralistenerfxtest
