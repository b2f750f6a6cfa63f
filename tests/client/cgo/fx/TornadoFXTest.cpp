// The tornado FX: how a turn of the being advances the spin, the switch between "idle" and "move"
// that continues the spin where it stands, and the rest of the cycle an immediate withdraw lives.
#include "cgo/fx/TornadoCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/SpatialFXController.h"

#include "client/cgo/fx/support/FXStage.h"

#include <eng/AnimationState>
#include <eng/Node>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

namespace tornadofxtest {

using namespace GameClient;

const float QUARTER = 1.5707964f;

TEST(TornadoFX, ATurnAdvancesTheSpinByItsShareOfACycle) {
    struct Case {
        float turn;  // about +y; the heading turns the other way
        float phase; // of a 0.25 s cycle, after the update of the turn
    } cases[] = {
        {-QUARTER, 0.0625f},  // a quarter turn of the heading in the positive sense
        {QUARTER, 0.1875f},   // in the negative sense: the complement
        {0.0005f, -0.00002f}, // a tiny negative turn advances nothing
    };
    fxstage::FXStage stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        const eng::Handle<SceneSpatial> node(new SceneSpatial(stage.scene, new eng::Node("spin")));
        const MoveTranslatorPtr translator(new MoveTranslator(0.25f, node));
        EXPECT_EQ("idle", translator->getCurrentName());
        node->getSpatial()->setRotation(glm::angleAxis(c.turn, glm::vec3(0.0f, 1.0f, 0.0f)));
        node->getSpatial()->updateWorldTransform(false);
        translator->update(0.0f);
        EXPECT_NEAR(c.phase, translator->getPhase(), 1e-5f);
        // No further turn: only the frame time goes on.
        translator->update(0.01f);
        EXPECT_NEAR(c.phase + 0.01f, translator->getPhase(), 1e-5f);
    }
}

class TornadoStage {
public:
    TornadoStage() {
        stage.define("fx.tornado", "cgo/fx/tornado", "renderingTypeName = \"wolf\"");
        definition = stage.load<TornadoCGO>("fx.tornado");
        if (definition) fx = stage.build(definition, stage.monster, AttachmentType::DEFAULT);
    }
    eng::Handle<SceneSpatial> node() const {
        const SpatialFXControllerPtr spatial = eng::dynamicHandleCast<SpatialFXController>(fx);
        return spatial ? spatial->getNode() : eng::Handle<SceneSpatial>();
    }
    fxstage::FXStage stage;
    eng::Handle<TornadoCGO> definition;
    FXControllerPtr fx;
};

TEST(TornadoFX, SwitchesToMoveOnceAndContinuesTheSpinWhereItStood) {
    TornadoStage tornado;
    ASSERT_TRUE(tornado.definition);
    EXPECT_FLOAT_EQ(0.25f, tornado.definition->cyclePeriod);
    EXPECT_EQ(WithdrawType::External, tornado.definition->withdrawType->kind);
    ASSERT_TRUE(tornado.fx);
    ASSERT_TRUE(tornado.stage.deploy(tornado.fx));
    tornado.stage.frame();

    const MoveTranslatorPtr translator(new MoveTranslator(0.25f, tornado.node()));
    translator->update(0.1f);
    ASSERT_NEAR(0.1f, translator->getPhase(), 1e-6f);
    translator->onMove();
    EXPECT_EQ("move", translator->getCurrentName());
    const eng::Handle<AnimationFXController> move = translator->getCurrentAnimation();
    ASSERT_TRUE(move);
    ASSERT_TRUE(move->getAnimationState());
    // The state starts where the animation controller puts it; the spin goes 0.1 beyond.
    EXPECT_GE(move->getAnimationState()->time, 0.1f - 1e-5f);
    translator->onMove();
    EXPECT_EQ(move, translator->getCurrentAnimation()) << "started once";
    translator->onIdle();
    EXPECT_EQ("idle", translator->getCurrentName());
}

TEST(TornadoFX, AnImmediateWithdrawLivesOutTheCurrentCycle) {
    TornadoStage tornado;
    ASSERT_TRUE(tornado.fx);
    ASSERT_TRUE(tornado.stage.deploy(tornado.fx));
    // Standing still: the phase is the time played, 0.15 of the 0.25 s cycle.
    tornado.stage.run(0.15f, 0.05f);
    tornado.fx->withdraw(true);
    EXPECT_FALSE(tornado.fx->isDestroyed());
    EXPECT_NEAR(0.1f, tornado.fx->getTimeToLive(), 1e-5f);
    tornado.stage.frame(0.05f);
    EXPECT_FALSE(tornado.fx->isDestroyed());
    tornado.stage.frame(0.05f);
    EXPECT_TRUE(tornado.fx->isDestroyed()) << "destroyed when the cycle is complete";
}

TEST(TornadoFX, APropOrTheMainCharacterKeepsTheModelsOwnSkin) {
    TornadoStage tornado;
    ASSERT_TRUE(tornado.definition);
    EXPECT_TRUE(tornado.stage.build(tornado.definition, tornado.stage.prop)) << "no character: no alternate skin";
    EXPECT_TRUE(tornado.stage.build(tornado.definition, tornado.stage.hero));
}

} // namespace tornadofxtest
