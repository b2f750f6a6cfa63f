// Animation specifications over a rendering type whose clips the asset writer made: reading,
// variants and their states, the weights, the weighted choice through a set random source, and
// the copies that scene nodes register with their animation managers.
#include "cgo/Animation.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/AnimationVariant.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "resource/AnimatedRenderingType.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"

#include <eng/AnimationEvent>
#include <eng/AnimationManager>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Skeleton>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace animationspecificationtest {

using eng::Handle;
using GameClient::AnimatedRenderingType;
using GameClient::AnimationSpecification;
using GameClient::AnimationSpecificationPtr;
using GameClient::AnimationVariant;
using GameClient::AnimationVariantPtr;
using GameClient::VariationSpecificationPtr;
using testsupport::ClipSpec;

// Reads `table` as a model definition reads one entry of its "animations" map.
AnimationSpecificationPtr readSpecification(const std::string& table) {
    // The table is wrapped in an outer one because readNested looks its value up by key. Only
    // reading happens here: the variants stay null until buildVariants runs, which lets tests
    // check the two stages apart.
    const std::string text = "{ spec = " + table + " }";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, "model.knight", buffer).createState();
    GameClient::LuaInputCapsule capsule(*state, nullptr);
    AnimationSpecificationPtr specification;
    capsule.readNested("spec", specification);
    return specification;
}

// Log messages of a specification begin with its print, so tests build the expected message from
// this text instead of spelling out the whole prefix.
std::string printed(const EngObject& object) {
    std::ostringstream os;
    object.print(os);
    return os.str();
}

class AnimationSpecificationTest : public ::testing::Test {
protected:
    // The random source belongs to the class, not to one specification, so a source set by one
    // test would steer the choices of the next. An empty source brings back rand().
    void TearDown() override { AnimationSpecification::setRandomSource(AnimationSpecification::RandomSource()); }

    // The name "knight/attack" is the same for every table and only shows up in prints and copies.
    // Which clips are used depends on the animationName and clipName values inside the table.
    AnimationSpecificationPtr built(const std::string& table) {
        AnimationSpecificationPtr specification = readSpecification(table);
        specification->buildVariants("knight/attack", type);
        return specification;
    }

    // Names and weights of the usable variations, in their order.
    static std::vector<std::pair<std::string, float> > weights(const AnimationSpecification& specification) {
        // Relies on each entry of variants having a built variant and state. That holds because
        // unusable variations stay in the map and never reach this list.
        std::vector<std::pair<std::string, float> > out;
        for (const VariationSpecificationPtr& v : specification.variants) out.emplace_back(v->variant->state->name, v->weight);
        return out;
    }

    // Declared before the type so that it is constructed first and destroyed last: the type's
    // clips are made while this scope is in force.
    testsupport::AssetReaderScope reader;
    // The names matter. An animation called "attack" picks up the clips attack.01 to attack.03 as
    // variations even if the table names none of them, while "idle" and "run" have just the one
    // clip of that exact name. Only attack.01 carries an event of its own, and idle is the only
    // clip of 2 seconds.
    Handle<AnimatedRenderingType> type = testsupport::animatedType(
        "knight", {ClipSpec{"attack.01", 1.0f, "Once", {{"hit", 0.5f}}}, ClipSpec{"attack.02", 1.0f, "Once", {}},
                   ClipSpec{"attack.03", 1.0f, "Once", {}}, ClipSpec{"run", 1.0f, "Loop", {}},
                   ClipSpec{"idle", 2.0f, "Loop", {}}});
};

TEST_F(AnimationSpecificationTest, ReadingKeepsTheKeysAndDefaultsTheRest) {
    AnimationSpecificationPtr specification = readSpecification(
        "{ animationName = \"Attack\", baseMovementSpeed = 4.5, variations = {"
        "    fast = { clipName = \"run\", weight = 0.25, additionalKeyframes = { [1] = { name = \"step\", time = 0.3 }, [2] = { time = 0.6 } } },"
        "    slow = { } },"
        "  defaultAdditionalKeyframes = { [1] = { name = \"swing\", time = 0.2 } } }");
    EXPECT_EQ("attack", specification->animationName) << "kept in lower case";
    EXPECT_FLOAT_EQ(4.5f, specification->baseMovementSpeed);
    ASSERT_EQ(2u, specification->variations.size());
    // The subscript would insert a null entry for a missing key, so the size is asserted first.
    const VariationSpecificationPtr fast = specification->variations["fast"];
    EXPECT_EQ("run", fast->clipName);
    EXPECT_FLOAT_EQ(0.25f, fast->weight);
    ASSERT_EQ(2u, fast->additionalKeyframes.size());
    // Lua counts from 1 and the vector from 0: entry [1] of the table lands in slot 0.
    EXPECT_EQ("step", fast->additionalKeyframes[0].name);
    EXPECT_FLOAT_EQ(0.3f, fast->additionalKeyframes[0].time);
    EXPECT_EQ("", fast->additionalKeyframes[1].name) << "a missing key leaves the default";
    EXPECT_FALSE(fast->variant) << "variants come with buildVariants";
    const VariationSpecificationPtr slow = specification->variations["slow"];
    EXPECT_EQ("", slow->clipName);
    // Zero means "no weight given". buildVariants later gives such a variation a share of what the
    // weighted ones leave.
    EXPECT_FLOAT_EQ(0.0f, slow->weight);
    ASSERT_EQ(1u, specification->defaultAdditionalKeyframes.size());
    EXPECT_EQ("swing", specification->defaultAdditionalKeyframes[0].name);

    // Values of the wrong kind are treated like absent keys and don't make the read fail: a table
    // for the speed gives 0, and a string for the variations gives an empty map.
    AnimationSpecificationPtr empty = readSpecification("{ baseMovementSpeed = { 3 }, variations = \"x\" }");
    EXPECT_EQ("", empty->animationName);
    EXPECT_FLOAT_EQ(0.0f, empty->baseMovementSpeed) << "a table where a number belongs counts as missing";
    EXPECT_TRUE(empty->variations.empty());
    EXPECT_EQ(0u, empty->defaultFXs.size());
}

TEST_F(AnimationSpecificationTest, WeightsAreSettledToAddUpToOneAndOrderedAscending) {
    // With no unweighted variation to take the rest, the weights are divided by their sum. 0.2 and
    // 0.3 add up to 0.5 and become 0.4 and 0.6 without a warning. 0.7, 0.7 and 0.6 add up to 2.0
    // and become 0.35, 0.35 and 0.3, this time with one. The result is sorted from light to heavy,
    // and here equal weights come out in name order.
    struct Case {
        const char* specification;
        std::vector<std::pair<std::string, float> > expected;
        bool warned;
    } cases[] = {
        // 0.5 and an unweighted one, with the clip attack.03 that no variation names: the two
        // unweighted share what 0.5 leaves. Keys with a dot are written as pairs.
        {"{ animationName = \"attack\", variations = {"
         " [1] = { name = \"attack.01\", info = { clipName = \"attack.01\", weight = 0.5 } },"
         " [2] = { name = \"attack.02\", info = { clipName = \"attack.02\" } } } }",
         {{"attack.02", 0.25f}, {"attack.03", 0.25f}, {"attack.01", 0.5f}}, false},
        {"{ animationName = \"idle\", variations = { b = { weight = 0.3 }, a = { weight = 0.2 } } }",
         {{"a", 0.4f}, {"b", 0.6f}}, false},
        {"{ animationName = \"idle\", variations = { a = { weight = 0.7 }, b = { weight = 0.7 }, c = { weight = 0.6 } } }",
         {{"c", 0.3f}, {"a", 0.35f}, {"b", 0.35f}}, true},
        // Up to 1.0003 counts as 1: left as it is, no warning.
        {"{ animationName = \"idle\", variations = { a = { weight = 0.5 }, b = { weight = 0.25 }, c = { weight = 0.2502 } } }",
         {{"b", 0.25f}, {"c", 0.2502f}, {"a", 0.5f}}, false},
        {"{ animationName = \"attack\" }", {{"attack.01", 1.0f / 3}, {"attack.02", 1.0f / 3}, {"attack.03", 1.0f / 3}}, false},
    };
    for (const Case& c : cases) {
        // A new capture for each table, so the warning count starts from zero every time. The
        // level is opened to WARN for the same span so that the warning gets through.
        testsupport::CaptureAppender capture;
        testsupport::ScopedLogLevel warn("com.corvane.client.cgo.AnimationSpecification", eng::LEVEL_WARN);
        AnimationSpecificationPtr specification = built(c.specification);
        const std::vector<std::pair<std::string, float> > got = weights(*specification);
        // Must stop the test on a mismatch, because the loop below uses the expected index on both
        // lists.
        ASSERT_EQ(c.expected.size(), got.size()) << c.specification;
        float sum = 0.0f;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].first, got[i].first) << c.specification;
            EXPECT_NEAR(c.expected[i].second, got[i].second, 1e-6f) << c.specification << " " << got[i].first;
            sum += got[i].second;
        }
        if (!c.warned) {
            // The tolerance matches the slack that buildVariants allows: the fourth table keeps
            // its sum of 1.0002 unscaled.
            EXPECT_NEAR(1.0f, sum, 0.0003f) << c.specification;
        }
        EXPECT_EQ(c.warned ? 1u : 0u, capture.count("the weight specified for all the variations is superior to 1.0f"))
            << c.specification;
        // The default variant is built only when no variation is usable, and each of these tables
        // leaves at least one.
        EXPECT_FALSE(specification->defaultVariant);
    }
}

// 0.7 + 0.7 = 1.4, and 0.7 / 1.4 = 0.5 for each. Variation b names no clip and still counts as
// usable.
TEST_F(AnimationSpecificationTest, TwoWeightsOfPointSevenWarnAndBecomeHalves) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warn("com.corvane.client.cgo.AnimationSpecification", eng::LEVEL_WARN);
    AnimationSpecificationPtr specification = built(
        "{ animationName = \"idle\", variations = { a = { clipName = \"idle\", weight = 0.7 }, b = { weight = 0.7 } } }");
    const std::vector<std::pair<std::string, float> > got = weights(*specification);
    ASSERT_EQ(2u, got.size());
    EXPECT_FLOAT_EQ(0.5f, got[0].second);
    EXPECT_FLOAT_EQ(0.5f, got[1].second);
    std::ostringstream line;
    line << printed(*specification) << ": the weight specified for all the variations is superior to 1.0f";
    EXPECT_TRUE(capture.contains(line.str())) << "named by the specification's print";
    EXPECT_NE(std::string::npos, line.str().find(" knight/attack [animationName = idle, #variations = 2]"));

    // A second build finds no unweighted variation and a sum of 1: the weights stay.
    capture.clear();
    // Building again replaces the list and doesn't append to it, so it stays at two entries. The
    // weights were written back into the variations by the first build, which is why nothing is
    // left to scale or to warn about.
    specification->buildVariants("knight/idle", type);
    EXPECT_EQ(2u, specification->variants.size());
    EXPECT_FLOAT_EQ(0.5f, specification->variants[0]->weight);
    EXPECT_EQ(0u, capture.size());
}

TEST_F(AnimationSpecificationTest, TheChoiceFollowsTheRandomSourceAndTakesTheLastAtTheTop) {
    AnimationSpecificationPtr specification =
        built("{ animationName = \"attack\", variations = {"
              " [1] = { name = \"attack.01\", info = { clipName = \"attack.01\", weight = 0.5 } } } }");
    ASSERT_EQ(3u, specification->variants.size()); // attack.02 0.25, attack.03 0.25, attack.01 0.5
    // Draws run from 0 to 32767 and are compared with the running sum of the weights, 0.25, 0.5
    // and 1.0. The first variant therefore takes 0 to 8191, the second 8192 to 16383 and the third
    // the rest. The values sit on both sides of each border, where a wrong comparison would show.
    struct Draw {
        int value;
        const char* chosen;
    } draws[] = {{0, "attack.02"},     {8191, "attack.02"},   {8192, "attack.03"}, {16383, "attack.03"},
                 {16384, "attack.01"}, {32767, "attack.01"}};
    for (const Draw& d : draws) {
        // The lambda keeps its own copy of the number, so the source doesn't refer to the loop
        // variable.
        const int value = d.value;
        AnimationSpecification::setRandomSource([value] { return value; });
        AnimationVariantPtr variant = specification->choose();
        ASSERT_TRUE(variant) << d.value;
        EXPECT_EQ(d.chosen, variant->state->name) << d.value;
    }
    // Weights that add up to less than the draw still choose: the last.
    specification->variants[2]->weight = 0.4f;
    // The weights now add up to 0.9, and 32000 is about 0.98 of the range. No running sum reaches
    // it, so without the fallback to the last variant the choice would come back empty.
    AnimationSpecification::setRandomSource([] { return 32000; });
    EXPECT_EQ("attack.01", specification->choose()->state->name);

    // The C library's rand() once no source is set: any draw lands on one of the three.
    AnimationSpecification::setRandomSource(AnimationSpecification::RandomSource());
    // These draws can't be predicted, so the check asks only that something is chosen.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(specification->choose());
}

// A state is named after its clip and its variation key, joined by a dot, unless the two are
// equal. Three variations cover the cases: one takes the default keyframes, one brings its own,
// and one names a clip that the type doesn't have.
TEST_F(AnimationSpecificationTest, VariantsNameTheirStatesAndAddTheirKeyframes) {
    AnimationSpecificationPtr specification = built(
        "{ animationName = \"run\", defaultAdditionalKeyframes = { [1] = { name = \"step\", time = 0.25 } }, variations = {"
        "    run = { clipName = \"run\", weight = 0.5 },"
        "    fast = { clipName = \"run\", weight = 0.25, additionalKeyframes = { [1] = { name = \"late\", time = 1.5 } } },"
        "    ghost = { clipName = \"nothing\", weight = 0.25 } } }");
    const AnimationVariantPtr run = specification->getVariant("run");
    ASSERT_TRUE(run);
    EXPECT_EQ("run", run->state->name) << "a clip named like its key names the state alone";
    EXPECT_EQ(type->findAnimation("run")->clip, run->state->clip);
    // The clip is shared but the state is not: speed and time are set on the state, so a shared
    // one would let one user's playback move another's.
    EXPECT_NE(type->findAnimation("run"), run->state) << "a copy, not the type's prototype";
    EXPECT_EQ(1, run->state->wrapMode);
    // Starts at a value no event can have, so the next checks show that the lookup wrote the time.
    float time = -1.0f;
    EXPECT_TRUE(run->state->findEventTime("step", time)) << "the specification's keyframes when it has none";
    EXPECT_FLOAT_EQ(0.25f, time);
    EXPECT_FLOAT_EQ(1.0f, run->state->length);

    const AnimationVariantPtr fast = specification->getVariant("fast");
    EXPECT_EQ("run.fast", fast->state->name);
    EXPECT_EQ(type->findAnimation("run")->clip, fast->state->clip) << "run.fast plays the clip run";
    EXPECT_FALSE(fast->state->hasEvent("step")) << "its own keyframes replace the defaults";
    EXPECT_FLOAT_EQ(1.5f, fast->state->length) << "a keyframe past the clip stretches the state";
    std::vector<eng::KeyframeEvent> events;
    fast->state->collectEvents(events);
    // "begin" and "end" are added to the variation's own keyframe, and the events come out in
    // order of time. That puts "late" at 1.5 after "end" at 1.0.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("begin", events[0].name);
    EXPECT_FLOAT_EQ(0.0f, events[0].time);
    EXPECT_EQ("end", events[1].name);
    EXPECT_FLOAT_EQ(1.0f, events[1].time) << "end stays at the clip's duration";
    EXPECT_EQ("late", events[2].name);
    EXPECT_FLOAT_EQ(2.0f, fast->getKeyframeTime("late", 2.0f)) << "1.5 of 1.5 s";
    // An unknown keyframe gives 0, which a caller can't tell from an event at the very start. Ask
    // the state with hasEvent or findEventTime where the difference matters.
    EXPECT_FLOAT_EQ(0.0f, fast->getKeyframeTime("missing", 2.0f));

    const AnimationVariantPtr ghost = specification->getVariant("ghost");
    EXPECT_EQ("nothing.ghost", ghost->state->name);
    EXPECT_FALSE(ghost->state->clip) << "an unknown clip plays nothing, unreported";
    EXPECT_EQ(0, ghost->state->wrapMode);
    // Without a clip only the keyframes give the state a length, here the default "step" at 0.25.
    // "end" still exists but sits at 0, because it follows the clip's duration and not the
    // state's.
    EXPECT_FLOAT_EQ(0.25f, ghost->state->length);
    float end = -1.0f;
    EXPECT_TRUE(ghost->state->findEventTime("end", end));
    EXPECT_FLOAT_EQ(0.0f, end);

    // The answer is null only because there are several variations. A specification with a single
    // one returns it for any name.
    EXPECT_FALSE(specification->getVariant("other")) << "unknown among three";
    EXPECT_EQ("AnimationVariant: [name=`run.fast']", printed(*fast));
    EXPECT_NE(std::string::npos, printed(*specification->variations["fast"]).find(" [name = run.fast, clipName = run]"));
}

TEST_F(AnimationSpecificationTest, EndAtTheClipScalesToADuration) {
    AnimationSpecificationPtr specification =
        built("{ animationName = \"hit\", variations = { one = { clipName = \"attack.01\" } } }");
    // The animation name "hit" matches no clip here, so the variation's clipName alone decides
    // what plays.
    const AnimationVariantPtr variant = specification->getVariant("one");
    EXPECT_EQ("attack.01.one", variant->state->name);
    // Keyframe times are scaled by the requested duration over the state's length: "end" at 1.0 of
    // 1.0 becomes 2.0, and "hit" at 0.5 becomes 1.0. A duration of 0 means no scaling, so "hit"
    // then keeps its 0.5.
    EXPECT_FLOAT_EQ(2.0f, variant->getKeyframeTime("end", 2.0f));
    EXPECT_FLOAT_EQ(1.0f, variant->getKeyframeTime("hit", 2.0f)) << "the clip's own event at 0.5 of 1.0";
    EXPECT_FLOAT_EQ(0.5f, variant->getKeyframeTime("hit", 0.0f));
    EXPECT_FLOAT_EQ(1.0f, variant->getRemainingTime());
    variant->state->speed = 2.0f;
    variant->state->time = 0.25f;
    // The length is divided by the speed first and the elapsed time taken off afterwards: 1.0 /
    // 2.0 - 0.25 = 0.25. The state's time therefore counts as played time. Subtracting before
    // dividing would give 0.375.
    EXPECT_FLOAT_EQ(0.25f, variant->getRemainingTime());
}

TEST_F(AnimationSpecificationTest, WithoutVariationsTheDefaultVariantPlaysTheAnimationName) {
    // "Idle" finds the clip "idle" only because reading turns the name to lower case.
    AnimationSpecificationPtr idle = built("{ animationName = \"Idle\", defaultAdditionalKeyframes = { [1] = { name = \"blink\", time = 1 } } }");
    EXPECT_TRUE(idle->variants.empty());
    ASSERT_TRUE(idle->defaultVariant);
    EXPECT_EQ(idle->defaultVariant, idle->choose());
    EXPECT_EQ("idle", idle->defaultVariant->state->name);
    EXPECT_EQ(type->findAnimation("idle")->clip, idle->defaultVariant->state->clip);
    EXPECT_TRUE(idle->defaultVariant->state->hasEvent("blink"));
    // getVariant looks through the variations only and doesn't fall back to the default variant as
    // choose does.
    EXPECT_FALSE(idle->getVariant("idle")) << "no variations to look up";

    AnimationSpecificationPtr unnamed = built("{ }");
    EXPECT_FALSE(unnamed->defaultVariant);
    // With neither variations nor an animation name there is nothing to play, and choose returns
    // null, so callers have to check its result.
    EXPECT_FALSE(unnamed->choose());

    // Read without building, so that the null type reaches buildVariants here. It throws instead
    // of leaving the specification without variants.
    AnimationSpecificationPtr nothing = readSpecification("{ animationName = \"idle\" }");
    EXPECT_THROW(nothing->buildVariants("knight/idle", Handle<AnimatedRenderingType>()), eng::NullHandleException);
}

TEST_F(AnimationSpecificationTest, AnEmptyVariationNameIsSkippedAndTheOnlyVariationAnswersEveryName) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warn("com.corvane.client.cgo.AnimationSpecification", eng::LEVEL_WARN);
    // The variation is given as a name and info pair, a form in which the name can be empty.
    AnimationSpecificationPtr specification = built(
        "{ animationName = \"idle\", variations = { [1] = { name = \"\", info = { clipName = \"idle\", weight = 0.5 } } } }");
    // The skipped variation stays in the map and is only kept out of the list that choose draws
    // from. Code that walks the map must therefore expect entries without a variant.
    ASSERT_EQ(1u, specification->variations.size());
    EXPECT_TRUE(specification->variants.empty());
    EXPECT_FALSE(specification->variations[""]->variant);
    EXPECT_TRUE(capture.contains(printed(*specification) + ": empty variation name, variation skipped"));
    EXPECT_FALSE(specification->getVariant("anything")) << "the only entry has no variant";
    ASSERT_TRUE(specification->defaultVariant) << "no usable variations";

    AnimationSpecificationPtr single =
        built("{ animationName = \"idle\", variations = { calm = { clipName = \"idle\" } } }");
    ASSERT_TRUE(single->getVariant("calm"));
    EXPECT_EQ(single->getVariant("calm"), single->getVariant("unknown"));
    // A lone unweighted variation takes the whole share of 1.
    EXPECT_FLOAT_EQ(1.0f, single->variants[0]->weight);
}

TEST_F(AnimationSpecificationTest, CopiesRegisterTheirOwnStatesWithTheNodesManager) {
    AnimationSpecificationPtr specification =
        built("{ animationName = \"attack\", variations = {"
              " [1] = { name = \"attack.01\", info = { clipName = \"attack.01\", weight = 0.5 } } } }");
    // Cloned after the build, so the copy brings its variants along and needs no rendering type of
    // its own.
    AnimationSpecificationPtr copy = specification->clone();
    EXPECT_EQ("knight/attack", copy->name);
    EXPECT_EQ("attack", copy->animationName);
    ASSERT_EQ(3u, copy->variations.size());
    ASSERT_EQ(3u, copy->variants.size());
    for (std::size_t i = 0; i < copy->variants.size(); ++i) {
        // The copy keeps the order of the list, so the same index gives the matching pair. Each
        // state must be a different object with the same name and weight, or nodes made from one
        // definition would share their playback.
        const VariationSpecificationPtr& original = specification->variants[i];
        const VariationSpecificationPtr& variation = copy->variants[i];
        EXPECT_NE(original, variation);
        EXPECT_FLOAT_EQ(original->weight, variation->weight);
        EXPECT_EQ(original->variant->state->name, variation->variant->state->name);
        EXPECT_NE(original->variant->state, variation->variant->state);
        EXPECT_NE(copy->variations[variation->variant->state->name], variation)
            << "the map and the list hold separate copies";
    }

    testsupport::CaptureAppender capture;
    // Registration reports each variant at DEBUG level, so the default-level output would not be
    // enough for the counts below.
    testsupport::ScopedLogLevel debug("com.corvane.client.cgo.AnimationSpecification", eng::LEVEL_DEBUG);
    Handle<eng::AnimationManager> manager(new eng::AnimationManager(
        Handle<eng::AnimationEventManager>(), Handle<eng::SkeletonPose>(new eng::SkeletonPose(type->getSkeleton()))));
    copy->registerStates(manager);
    // The manager holds the states of the map's copies, not those in the list. The list has its
    // own state objects under the same names, so a change made to one of those is not a change to
    // the registered state.
    EXPECT_EQ(copy->variations["attack.01"]->variant->state.get(), manager->getState("attack.01"));
    EXPECT_EQ(copy->variations["attack.02"]->variant->state.get(), manager->getState("attack.02"));
    EXPECT_TRUE(capture.contains("variant: attack.01"));
    // One line for each of the three variations: the list's copies are not registered a second
    // time.
    EXPECT_EQ(3u, capture.count("variant: "));

    // A specification without variations has only its default variant, which must be copied and
    // registered as well or the manager would have no state "idle".
    AnimationSpecificationPtr idle = built("{ animationName = \"idle\" }")->clone();
    ASSERT_TRUE(idle->defaultVariant);
    idle->registerStates(manager);
    EXPECT_EQ(idle->defaultVariant->state.get(), manager->getState("idle"));
}

TEST(Animation, ReadingLowerCasesTheName) {
    const std::string text = "{ a = { name = \"Ability.Primary\", duration = 2.5 } }";
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, "ability.x", buffer).createState();
    GameClient::LuaInputCapsule capsule(*state, nullptr);
    GameClient::Animation animation;
    // The return value tells whether the key was found and read; the checks below would otherwise
    // look at a default object.
    EXPECT_TRUE(capsule.readNested("a", animation));
    EXPECT_EQ("ability.primary", animation.name);
    EXPECT_FLOAT_EQ(2.5f, animation.duration);
    EXPECT_TRUE(animation.fxs.empty());
    // Only reading changes the case. A name passed to the constructor keeps its capitals, so it
    // doesn't equal the same name read from a definition.
    EXPECT_EQ("Ability.Primary", GameClient::Animation("Ability.Primary").name) << "kept as given";
}

} // namespace animationspecificationtest
