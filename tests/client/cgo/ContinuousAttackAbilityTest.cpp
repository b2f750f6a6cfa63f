// A continuous ability's stream of hits and its perform animation following the actor's walk,
// on a character whose clips the asset writer made and the engine's animation manager plays.
#include "client/cgo/EffectFixtures.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "cgo/ability/ContinuousAttackAbilityCGO.h"
#include "contract/AbilityTarget.h"
#include "fx/AbilityFXContext.h"
#include "fx/AnimationFXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/AnimationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"

#include <eng/AnimationManager>
#include <eng/AnimationState>
#include <eng/Logger>

#include <gtest/gtest.h>

namespace continuoustest {

using namespace GameClient;
using testsupport::ClipSpec;

// Runs a continuous attack on a character and checks two things that last as long as the ability:
// the controller that spreads incoming results over time, and the animation that switches as the
// actor starts and stops walking. The constructor builds a character with three clips and a
// recording hit effect, and the helpers make a fresh definition, its context, its emission
// controller and damage effects from there. A test deploys a controller, feeds it results or
// animation events, moves time on with kit.step, and reads the order of deploys from the shared
// record behind fx().
class ContinuousAttackAbilityTest : public ::testing::Test, public effecttest::EffectWorld {
protected:
    // The ability needs an idle and a move form of its animation to switch between; the plain
    // "move" is the actor's own walk, whose start and finish trigger the switch.
    ContinuousAttackAbilityTest()
        : type(testsupport::animatedType("streamer", {ClipSpec{"ability.primary.idle", 1.0f, "Loop", {}},
                                                      ClipSpec{"ability.primary.move", 1.0f, "Loop", {}},
                                                      ClipSpec{"move", 1.0f, "Loop", {}}})) {
        AnimationControllerBuilder::SpecificationMap specifications;
        for (const char* name : {"ability.primary.idle", "ability.primary.move", "move"}) {
            AnimationSpecificationPtr specification(new AnimationSpecification);
            specification->animationName = name;
            // The path begins with the name the type was created under, so each specification
            // finds the clip made for it above.
            specification->buildVariants(std::string("streamer/") + name, type);
            specifications[name] = specification;
        }
        // The builder and the character share this one model instance, so the clips play on the
        // node that stands in the scene.
        const eng::Handle<eng::Spatial> model(type->createNodeInstance(true));
        eng::Handle<AnimationControllerBuilder> builder(
            new AnimationControllerBuilder(kit.scene->getAnimationEventManager(), model, type, specifications));
        actor = new CharacterNode(kit.scene, model, "Streamer", "streamer", eng::Handle<CharacterCGO>(), builder);
        kit.scene->addCharacter(actor);
        // Every definition made by ability() names this id as its "hitTarget" effect, so it is set
        // up once here.
        defs.define("fx.test.hit", "test/recordedFX", "");
    }

    // A definition of its own for each call: the definition cache keeps what it loaded by id.
    eng::Handle<ContinuousAttackAbilityCGO> ability(const std::string& parameters) {
        const std::string id = "ability.test.stream" + std::to_string(++defined);
        defs.define(id, "cgo/ability/continuousAttack",
                    "performAnimation = { name = \"ability.primary\" }, "
                    "fxs = { [1] = { cgo = \"fx.test.hit\", name = \"hitTarget\" } }, " +
                        parameters);
        return defs.load<ContinuousAttackAbilityCGO>(id);
    }

    eng::Handle<AbilityFXContext> context(const eng::Handle<ContinuousAttackAbilityCGO>& definition) {
        return new AbilityFXContext(definition->name, actor, eng::Handle<AbilityTarget>(new AbilityTarget),
                                    glm::vec3(0.0f, 0.0f, 5.0f), false, 0.0f, AbilityFXContext::First);
    }

    // No variant is passed, because the pace comes from the definition and not from a clip. The
    // cast gives null if the definition made another kind of controller, which the first test
    // checks for.
    eng::Handle<ContinuousEmissionController> emission(const eng::Handle<ContinuousAttackAbilityCGO>& definition) {
        return eng::dynamicHandleCast<ContinuousEmissionController>(
            definition->createEmissionController(eng::Handle<AnimationVariant>(), "start", context(definition)));
    }

    // Each controller writes its name to the shared record when it deploys, which is how the tests
    // see the order of damages and hit effects.
    eng::Handle<FXController> damageFX(const std::string& name) {
        return new testsupport::RecordingFXController(kit.scene, name, WithdrawType::self(), fx(), true);
    }

    // Members are set up in the order they are declared, so the reader scope is already in place
    // when type is built from its assets, and it outlives type and actor on the way down.
    testsupport::AssetReaderScope reader;
    eng::Handle<AnimatedRenderingType> type;
    eng::Handle<CharacterNode> actor;
    int defined = 0;
};

// The interval is the perform duration divided by maxTargets: 2 / 4 = 0.5. If either of them is
// zero the stream uses 0.1 instead, which avoids both a division by zero and an interval of no
// length.
TEST_F(ContinuousAttackAbilityTest, TheStreamIsPacedByThePerformDurationOverMaxTargets) {
    const struct {
        const char* parameters;
        float interval;
    } cases[] = {
        {"performDuration = 2, targetingData = { maxTargets = 4 }", 0.5f},
        {"performDuration = 2, targetingData = { maxTargets = 0 }", 0.1f},
        {"performDuration = 0, targetingData = { maxTargets = 4 }", 0.1f},
    };
    for (const auto& c : cases) {
        eng::Handle<ContinuousAttackAbilityCGO> definition = ability(c.parameters);
        ASSERT_TRUE(definition) << c.parameters;
        // A plain attack defaults to a queue time of 0.25; the continuous kind has zero.
        EXPECT_FLOAT_EQ(0.0f, definition->queueTime) << "a stream is not queued";
        eng::Handle<ContinuousEmissionController> stream = emission(definition);
        ASSERT_TRUE(stream);
        stream->deploy();
        EXPECT_FLOAT_EQ(c.interval, stream->getInterval()) << c.parameters;
        // Each case ends its own stream, so none is left running in the shared scene while the
        // next one is measured.
        stream->destroy();
    }
}

TEST_F(ContinuousAttackAbilityTest, ResultsOfOneIntervalShowOnePerIntervalInOrderEachWithItsHitFX) {
    eng::Handle<ContinuousEmissionController> stream =
        emission(ability("performDuration = 2, targetingData = { maxTargets = 4 }"));
    stream->deploy();
    // Five results arrive at once although maxTargets is 4. The number only sets the pace and
    // drops nothing: the fifth result shows in the fifth interval.
    for (int i = 1; i <= 5; ++i)
        stream->addActionResult(eng::Handle<ActionResultI>(new ActionResultI), damageFX("d" + std::to_string(i)));
    // Adding a result only queues it; even the first one waits for the interval to pass.
    EXPECT_EQ("", fx()->joined());
    std::string expected;
    for (int i = 1; i <= 5; ++i) {
        // Two steps of 0.25 make up one interval of 0.5, so exactly one more result is due each
        // time round.
        kit.step(0.25f, 2);
        // A damage is always followed by its hit effect before the next damage. After the second
        // interval the record reads d1, hit, d2, hit.
        expected += std::string(i > 1 ? " " : "") + "d" + std::to_string(i) + ":deploy fx.test.hit:deploy";
        EXPECT_EQ(expected, fx()->joined()) << "after interval " << i;
    }
}

TEST_F(ContinuousAttackAbilityTest, DestroyingTheStreamShowsEveryDamageStillQueued) {
    // The count of remaining damages is read from the log, so this logger is set to debug for the
    // length of the test.
    testsupport::ScopedLogLevel debug("com.corvane.client.cgo.ability", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    eng::Handle<ContinuousEmissionController> stream =
        emission(ability("performDuration = 2, targetingData = { maxTargets = 4 }"));
    stream->deploy();
    for (int i = 1; i <= 3; ++i)
        stream->addActionResult(eng::Handle<ActionResultI>(new ActionResultI), damageFX("d" + std::to_string(i)));
    stream->destroy();
    EXPECT_TRUE(capture.contains("destroyInternal (3 damages remaining)"));
    // No time has passed, so all three were still waiting. They are shown in order but without the
    // hit effect that a paced result brings along.
    EXPECT_EQ("d1:deploy d2:deploy d3:deploy", fx()->joined());

    // A second appender starts empty, so the message found below must come from the late result.
    testsupport::CaptureAppender late;
    stream->addActionResult(eng::Handle<ActionResultI>(new ActionResultI), damageFX("d4"));
    EXPECT_TRUE(late.contains("setEffects called on withdrawn controller"));
    EXPECT_EQ(1u, logged("d4:deploy")) << "a late result is shown at once";
}

TEST_F(ContinuousAttackAbilityTest, ThePerformAnimationFollowsTheActorsWalkAndBack) {
    eng::Handle<ContinuousAttackAbilityCGO> definition = ability("performDuration = 2");
    // The actor is standing still at this point, so the choice falls on the idle form.
    eng::Handle<AnimationVariant> idle = definition->choosePerformVariant(actor, 0);
    ASSERT_TRUE(idle && idle->state);
    eng::Handle<AnimationFXController> perform =
        definition->createAnimationController(actor, "ability.primary", idle, context(definition));
    perform->deploy();
    EXPECT_EQ("ability.primary.idle", perform->getVariant()->state->name);

    eng::Handle<AnimationVariant> walk = actor->getAnimationController()->findAnimation("move", false);
    ASSERT_TRUE(walk && walk->state);
    // The event is fired by hand instead of moving the character. The perform controller hears it
    // as a listener on the actor, and the variant has changed by the time the call returns.
    actor->fireAnimationStarted(walk->state);
    EXPECT_EQ("ability.primary.move", perform->getVariant()->state->name);
    EXPECT_EQ(0, perform->playMode) << "the switches cross-fade";
    kit.step(0.1f, 3);
    EXPECT_TRUE(perform->getVariant()->state->playing);

    actor->fireAnimationFinished(walk->state);
    EXPECT_EQ("ability.primary.idle", perform->getVariant()->state->name);
    // 2.5 seconds is past the perform duration of 2, which for this kind only sets the pace of the
    // hits.
    kit.step(2.5f);
    EXPECT_TRUE(perform->isDeployed()) << "the perform duration does not end a stream";
    // Withdrawing must also take the controller off the actor's listener list; otherwise later
    // walks would still call a controller that has ended.
    perform->withdraw(true);
    EXPECT_TRUE(actor->animationListeners.empty());
}

} // namespace continuoustest
