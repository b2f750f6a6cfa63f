// The beam and the aiming marker: a ray cut short at the being in its way and grown back when it
// leaves, a ray that keeps facing an orbiting camera (drawn for real), and a reticle that follows
// its ability's aim and stops at collision for teleports.
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/RayCGO.h"
#include "cgo/fx/ReticleCGO.h"
#include "client/AbilityObject.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityListModel.h"

#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <eng/Camera>
#include <eng/Node>
#include <eng/Quad>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rayreticlefxtest {

using namespace GameClient;
using eng::Handle;

const fxstage::KindRows rows({
    fxstage::kindRow<RayCGO>("cgo/fx/ray", "RayCGO", WithdrawType::External, fxstage::KindRow::Controller),
    fxstage::kindRow<ReticleCGO>("cgo/fx/reticle", "ReticleCGO", WithdrawType::External, fxstage::KindRow::Nothing),
});

const float DT = 1.0f / 60.0f;

// The quad of a ray's node.
eng::Quad& quadOf(const FXControllerPtr& fx) {
    SpatialFXController& spatial = dynamic_cast<SpatialFXController&>(*fx);
    return dynamic_cast<eng::Quad&>(*spatial.getNode()->getSpatial());
}

class RayFXTest : public ::testing::Test {
protected:
    // A node in the scene at `position` whose +y points along +x.
    Handle<SceneSpatial> emitterAt(const glm::vec3& position) {
        Handle<SceneSpatial> emitter = stage.kit.makeNode("emitter");
        emitter->getSpatial()->setTranslation(position);
        emitter->getSpatial()->setRotation(glm::angleAxis(-1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f)));
        stage.scene->getSceneNodeRoot()->attachChild(emitter->getSpatial());
        stage.frame(DT);
        return emitter;
    }

    fxstage::FXStage stage;
};

TEST_F(RayFXTest, ABeingInTheWayCutsTheBeamAndItGrowsBackWhenTheBeingLeaves) {
    stage.define("fx.beam", "cgo/fx/ray", "length = 10, width = 0.5, canBeObstructed = true");
    // From inside the hero (who is not in his own way) along the beings' axes towards the monster 4
    // units ahead: the beam crosses its collision cylinder where two of its faces meet.
    const FXControllerPtr fx = stage.build("fx.beam", emitterAt(glm::vec3(0.0f, 1.25f, 0.0f)), AttachmentType::DEFAULT);
    ASSERT_TRUE(stage.deploy(fx));
    EXPECT_EQ("RayFXQuad", quadOf(fx).getName()) << "the prototype's name";
    EXPECT_FLOAT_EQ(10.0f, quadOf(fx).height);
    stage.run(0.25f, DT);
    EXPECT_NEAR(4.0f, quadOf(fx).height, 1e-3f) << "the distance to the middle of the monster";

    const struct {
        glm::vec3 monster;
        float length;
    } cases[] = {
        {glm::vec3(4.0f, 0.0f, 30.0f), 10.0f}, // gone: back to the full length
        {glm::vec3(15.0f, 0.0f, 0.0f), 10.0f}, // beyond the end: never longer than "length"
        {glm::vec3(7.0f, 0.0f, 0.3f), 7.0f},   // grazed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.monster.x));
        stage.monster->setPosition(c.monster);
        // Long enough for a test after the node graph has taken the move.
        stage.run(0.55f, DT);
        EXPECT_NEAR(c.length, quadOf(fx).height, 0.05f);
    }

    // Without "canBeObstructed" nothing is tested.
    stage.define("fx.plain", "cgo/fx/ray", "length = 10, width = 0.5");
    const FXControllerPtr plain = stage.build("fx.plain", emitterAt(glm::vec3(0.0f, 1.25f, 0.0f)), AttachmentType::DEFAULT);
    stage.deploy(plain);
    stage.monster->setPosition(glm::vec3(4.0f, 0.0f, 0.0f));
    stage.run(0.5f, DT);
    EXPECT_FLOAT_EQ(10.0f, quadOf(plain).height);
    EXPECT_NEAR(4.0f, quadOf(fx).height, 1e-3f) << "each beam moves its own corners";
}

TEST(RayFacing, TheBeamTurnsAboutItsLengthTowardsTheCamera) {
    const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
    // Seen from +x the beam (in the x-y plane, facing +z) must turn a quarter.
    EXPECT_NEAR(1.5707964f, rayFacingAngle(upright, glm::vec3(-1.0f, 0.0f, 0.0f)), 1e-5f);
    EXPECT_NEAR(1.5707964f, rayFacingAngle(upright, glm::vec3(1.0f, 0.0f, 0.0f)), 1e-5f);
    // Seen from straight along the beam there is nothing to face: no NaN.
    EXPECT_EQ(0.0f, rayFacingAngle(upright, glm::vec3(0.0f, -1.0f, 0.0f)));
}

class RayFXGLTest : public fxstage::FXStageGLTest {};

TEST_F(RayFXGLTest, ABeamKeepsFacingTheCameraAsItOrbits) {
    fxstage::FXStage::Options options;
    options.realGL = true;
    options.width = options.height = 128;
    stage.reset();
    stage.reset(new fxstage::FXStage(options));
    stage->define("fx.beam", "{ script = \"cgo/fx/ray\", parameters = { length = 4, width = 1, material = {"
                             " script = \"cgo/material/fx\", parameters = { blendStyle = \"Additive\", isLit = false,"
                             " color = { 1, 0, 0, 1 }, baseTexture = { baseName = \"fx.spark.01\" } } } } }");
    const FXControllerPtr fx = stage->build("fx.beam", stage->hero, AttachmentType::DEFAULT);
    ASSERT_TRUE(stage->deploy(fx));
    eng::Camera& camera = *stage->scene->getCamera();
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const float around = step * 0.7853982f;
        camera.location = glm::vec3(10.0f * std::sin(around), 3.0f, 10.0f * std::cos(around));
        camera.lookAt(glm::vec3(0.0f, 2.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.update();
        stage->frame(DT);
        const fxstage::Picture picture = stage->render();
        // The middle of the beam, and a point beside it that the beam must not cover.
        const glm::vec2 middle = stage->screenPoint(glm::vec3(0.0f, 2.0f, 0.0f));
        const glm::vec2 beside = stage->screenPoint(glm::vec3(0.0f, 2.0f, 0.0f) + 2.0f * camera.left);
        const std::vector<int> lit = picture.pixel(static_cast<int>(std::lround(middle.x)),
                                                   static_cast<int>(std::lround(middle.y)));
        EXPECT_GT(lit[0], 64) << "the beam is seen broad side on";
        EXPECT_LT(lit[1], lit[0]);
        EXPECT_TRUE(picture.near(static_cast<int>(std::lround(beside.x)), static_cast<int>(std::lround(beside.y)), 0, 0, 0));
    }
}

// A hero whose sweep stops at a wall across x = 3.
class WalledHero : public MainCharacterNode {
public:
    explicit WalledHero(const Handle<LevelScene>& scene)
        : MainCharacterNode(scene, Handle<eng::Spatial>(new eng::Node("character.walled")), "Walled", "Walled") {}
    glm::vec3 sweepMove(const glm::vec3& from, const glm::vec3& to) const override {
        (void)from;
        return glm::vec3(std::min(to.x, 3.0f), to.y, to.z);
    }
};

class ReticleFXTest : public ::testing::Test {
protected:
    ReticleFXTest() : control(new PlayerControl), abilities(new AbilityListModel) {
        control->abilityListModel = abilities;
        stage.kit.level->playerControl = control;
        for (int i = 0; i < 3; ++i) {
            Handle<AttackAbilityCGO> definition(new AttackAbilityCGO);
            definition->teleport = i == 2;
            Handle<AbilityObject> ability(new AbilityObject(definition));
            ability->aimPoint = glm::vec3(static_cast<float>(i + 1), 0.0f, 5.0f);
            abilities->setAbility(i, ability);
        }
        stage.define("fx.reticle", "cgo/fx/reticle", "abilityIndex = -1, attachmentTypeOverride = { kind = \"World\" }");
    }
    glm::vec3 reticleAt(const FXControllerPtr& fx) {
        return dynamic_cast<SpatialFXController&>(*fx).getNode()->getSpatial()->getTranslation();
    }

    fxstage::FXStage stage;
    Handle<PlayerControl> control;
    Handle<AbilityListModel> abilities;
};

TEST_F(ReticleFXTest, ItFollowsTheAbilitySelectedAtItsBuild) {
    stage.hero->selectedAbilityIndex = 1;
    const FXControllerPtr fx = stage.build("fx.reticle", stage.hero);
    ASSERT_TRUE(stage.deploy(fx));
    stage.hero->selectedAbilityIndex = 0;
    stage.frame(DT);
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 5.0f), reticleAt(fx));
    const glm::quat facing = glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f));
    abilities->abilities[1]->aimPoint = glm::vec3(-1.0f, 0.0f, 2.0f);
    abilities->abilities[1]->aimFacing = facing;
    stage.frame(DT);
    EXPECT_EQ(glm::vec3(-1.0f, 0.0f, 2.0f), reticleAt(fx));
    EXPECT_NEAR(facing.y, dynamic_cast<SpatialFXController&>(*fx).getNode()->getSpatial()->getRotation().y, 1e-6f);
}

TEST_F(ReticleFXTest, ATeleportReticleStopsAtTheWallUnlessTheSweepIsOff) {
    Handle<WalledHero> hero(new WalledHero(stage.scene));
    hero->selectedAbilityIndex = 2;
    stage.scene->addCharacter(hero);
    stage.scene->setMainCharacter(hero);
    abilities->abilities[2]->aimPoint = glm::vec3(6.0f, 0.0f, 1.0f);
    const FXControllerPtr fx = stage.build("fx.reticle", hero);
    ASSERT_TRUE(stage.deploy(fx));
    stage.frame(DT);
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 1.0f), reticleAt(fx));
    control->reticleSweepOff = 1;
    stage.frame(DT);
    EXPECT_EQ(glm::vec3(6.0f, 0.0f, 1.0f), reticleAt(fx));
}

TEST_F(ReticleFXTest, OnlyTheLocalHeroWithAnAbilityAtTheIndexGetsOne) {
    EXPECT_FALSE(stage.build("fx.reticle", stage.otherHero));
    EXPECT_FALSE(stage.build("fx.reticle", stage.monster));
    stage.hero->selectedAbilityIndex = 7;
    EXPECT_THROW(stage.build("fx.reticle", stage.hero), BuilderFailure) << "no ability at the index";
}

} // namespace rayreticlefxtest
