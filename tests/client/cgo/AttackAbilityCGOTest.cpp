// The attack ability definitions: their defaults, the keys that read in their own ways, the
// emission keyframes and the keyframe of a result, and the kinds that only answer what they are.
#include "cgo/ability/AttackAbilityCGO.h"

#include "cgo/AnimationVariant.h"
#include "cgo/ability/AbilityController.h"
#include "cgo/ability/GroundTargetAttackAbilityCGO.h"
#include "cgo/ability/TransformAbilityCGO.h"
#include "audio/FoleyConfig.h"
#include "cgo/fx/FoleyCGO.h"
#include "fx/AbilityFXContext.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"

#include "support/CaptureAppender.h"

#include <eng/AnimationState>
#include <eng/Exception>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace attackabilitycgotest {

using GameClient::AttackAbilityCGO;
using GameClient::AttackAbilityCGOPtr;

// Builds attack ability definitions from short Lua snippets and checks the fields and answers they
// end up with. Most tests pass a parameter table to this helper, which wraps it with a script
// name, turns the text into a Lua state and has the registry create the definition as a handle of
// type T. The script name decides which kind of ability comes back, so one base handle can hold a
// melee, ground target or transform ability. The last test follows the same path by hand, because
// its text comes from a content file.
template <class T = AttackAbilityCGO>
eng::Handle<T> definition(const std::string& parameters, const std::string& script = "cgo/ability/attack") {
    const std::string text = "{ script = \"" + script + "\", parameters = " + parameters + " }";
    // The buffer takes a range of bytes, from data up to data + size, so the string's closing zero
    // is not part of the script.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    // The parser is a temporary that ends with this statement; only the state it created goes on
    // to the registry.
    GameClient::LuaStatePtr state =
        GameClient::LuaParser(nullptr, "ability.x", eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size())))
            .createState();
    return GameClient::AbstractCGOFactoryRegistry::instance().create<T>("ability.x", *state, nullptr, "ability.x");
}

// With no key given, each field must show what the definition falls back to, so a changed default
// fails here even if no content relies on it.
TEST(AttackAbilityCGO, AnEmptyDefinitionReadsToItsDefaults) {
    const AttackAbilityCGOPtr a = definition("{ }");
    ASSERT_TRUE(a);
    struct {
        const char* what;
        float value, expected;
    } floats[] = {
        {"performDuration", a->performDuration, 1.0f}, {"lockOnTimeout", a->lockOnTimeout, 5.0f},
        {"range", a->range, 1.0f},                     {"queueTime", a->queueTime, 0.25f},
        {"busySpeed", a->busySpeed, 0.5f},             {"reorientRate", a->reorientRate, 0.0f},
        {"warmupDuration", a->warmupDuration, 0.0f},   {"energyRequired", a->energyRequired, 0.0f},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every default that
    // differs, each by its name.
    for (const auto& f : floats) EXPECT_FLOAT_EQ(f.expected, f.value) << f.what;
    EXPECT_EQ(-1, a->splashMaxTargets);
    EXPECT_EQ(GameClient::First, a->virtualTargetType);
    EXPECT_EQ(GameClient::NONE, a->mode);
    EXPECT_EQ(0, a->targetingOrigin);
    // The flags are split by their default: true in this list, false in the next one. A new flag
    // belongs in the list that matches its default.
    for (bool flag : {a->randomAnimationOrder, a->slowCharacter, a->performable, a->runAndGun, a->reorientActor,
                      a->reorientAdjustPick})
        EXPECT_TRUE(flag);
    for (bool flag : {a->ongoing, a->immediate, a->teleport, a->relicTargeted, a->leapToTarget, a->obstructionCheck,
                      a->lockOnCancelOnDash})
        EXPECT_FALSE(flag);
    // The four animations exist even when the definition leaves them out, as objects with an empty
    // name. Code that asks whether an animation was given has to look at the name, not at the
    // handle.
    for (const GameClient::AnimationPtr& animation :
         {a->performAnimation, a->warmupAnimation, a->cooldownAnimation, a->lockOnAnimation}) {
        ASSERT_TRUE(animation);
        EXPECT_EQ("", animation->name);
    }
    EXPECT_TRUE(a->emissionKeyframes.empty());
    EXPECT_TRUE(a->fxs.empty());
    // Unlike the animations, damage stays null when it is missing, while the targeting data still
    // gets a target area.
    EXPECT_FALSE(a->damage);
    ASSERT_TRUE(a->targetingData.targetArea);
    // With no keyframes listed and no variant to look in, the answer falls back to "start" instead
    // of an empty name.
    EXPECT_EQ("start", a->getEmissionKeyframe(0, GameClient::AnimationVariantPtr()));
}

TEST(AttackAbilityCGO, FlagsNumbersAndNamesReadTheirOwnWay) {
    // slowCharacter defaults to true and teleport to false, so the pair tells a value that was
    // read from a default that stayed. The quoted "TRUE" makes slowCharacter false, so a string
    // does not count as true whatever it says, while an empty table gives the same true as a
    // missing key.
    struct Case {
        const char* key;
        bool slowCharacter, teleport;
    } flags[] = {
        {"slowCharacter = \"false\"", false, false},
        {"slowCharacter = \"TRUE\"", false, false},
        {"slowCharacter = true, teleport = \"TRUE\"", true, false},
        {"teleport = true", true, true},
        {"slowCharacter = { }", true, false},
    };
    for (const Case& c : flags) {
        // The std::string comes first because two plain character pointers cannot be joined with
        // +.
        const AttackAbilityCGOPtr a = definition(std::string("{ ") + c.key + " }");
        EXPECT_EQ(c.slowCharacter, a->slowCharacter) << c.key;
        EXPECT_EQ(c.teleport, a->teleport) << c.key;
    }
    const AttackAbilityCGOPtr a = definition(
        "{ reorientRate = 180, virtualTargetType = \"Random\", mode = \"ON_ONLY\", targetTypes = { 3, 2 }, "
        "range = { }, name = \"Slash\", performAnimation = { name = \"Ability.Primary\" } }");
    // The definition gives degrees and the field holds radians: 180 becomes pi.
    EXPECT_FLOAT_EQ(3.1415927f, a->reorientRate);
    EXPECT_EQ(GameClient::Random, a->virtualTargetType);
    EXPECT_EQ(GameClient::ON_ONLY, a->mode);
    // The list keeps the order it was written in; sorting would give 2, 3.
    EXPECT_EQ((std::vector<int32_t>{3, 2}), a->targetTypes);
    EXPECT_FLOAT_EQ(1.0f, a->range) << "a table counts as missing";
    EXPECT_EQ("Slash", a->displayName);
    // Animation names are put in lower case when read, while the display name above keeps its
    // capital. Code that looks up an animation by name has to use the lower case form.
    EXPECT_EQ("ability.primary", a->performAnimation->name);

    // Enumeration names must match exactly. "Random" was accepted above, but "first" in lower case
    // and the unlisted "OFF" make the whole definition fail with an exception instead of falling
    // back to the default.
    for (const char* key : {"virtualTargetType = \"first\"", "mode = \"OFF\""}) {
        try {
            definition(std::string("{ ") + key + " }");
            // Reached only if the definition was created after all; without this the case would
            // pass silently.
            ADD_FAILURE() << key;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("unknown enumeration value")) << key;
        }
    }
    // An index outside the known movements gives a fixed text, so the result can go straight into
    // a string.
    EXPECT_STREQ("UNKNOWN", GameClient::movementAnimationName(5));
    EXPECT_STREQ("ability.primary.move.backwards", GameClient::movementAnimationName(2));
}

TEST(AttackAbilityCGO, EmissionKeyframesKeepEveryNameAndTheFirstAttachment) {
    testsupport::CaptureAppender capture;
    const AttackAbilityCGOPtr a = definition(
        "{ emissionKeyframes = { [1] = { name = \"start\" }, [2] = { name = \"hitA\", attachmentType = { kind = "
        "\"World\" } }, [3] = { name = \"hitB\" }, [4] = \"oops\", [5] = { name = \"hitA\", attachmentType = { kind = "
        "\"Local\" } } } }");
    // The list keeps one slot for each entry: the plain string "oops" leaves an empty name in the
    // fourth slot and the repeated hitA stays, so positions still match the definition.
    EXPECT_EQ((std::vector<std::string>{"start", "hitA", "hitB", "", "hitA"}), a->emissionKeyframes);
    // hitA is listed with World and later with Local; the first one wins. hitB names no attachment
    // and so gives NONE.
    EXPECT_EQ(GameClient::AttachmentType::WORLD, a->getAttachmentType("hitA"));
    EXPECT_EQ(GameClient::AttachmentType::NONE, a->getAttachmentType("hitB"));

    // A clip with the events hitA and hitB (and the begin and end every variant has).
    eng::Handle<eng::AnimationState> state(new eng::AnimationState("ability.primary", 0, eng::Handle<eng::AnimationClip>()));
    state->addEvent(0.2f, "hitA");
    state->addEvent(0.4f, "hitB");
    const GameClient::AnimationVariantPtr variant(new GameClient::AnimationVariant(state));
    // The index counts only the listed names that pick out a hit in the clip. From start, hitA,
    // hitB, an empty name and hitA that leaves hitA, hitB, hitA for the indexes 0, 1 and 2. Index
    // 3 is past the last one and gets the fallback "start".
    EXPECT_EQ("hitA", a->getEmissionKeyframe(0, variant));
    EXPECT_EQ("hitB", a->getEmissionKeyframe(1, variant));
    EXPECT_EQ("hitA", a->getEmissionKeyframe(2, variant)) << "the second hitA counts again";
    EXPECT_EQ("start", a->getEmissionKeyframe(3, variant));
}

TEST(AttackAbilityCGO, KeyframeFXKeepTheirOrderAndSkipMalformedEntries) {
    testsupport::CaptureAppender capture;
    const AttackAbilityCGOPtr a = definition(
        "{ fxs = { [1] = { cgo = \"fx.a\", name = \"hitTarget\" }, [2] = { foley = \"fx.b\", keyframe = "
        "\"hitTarget\" }, [3] = { name = \"missTarget\", cgo = \"fx.c\" } } }");
    // The value has to come before the name inside an entry. The first two do that, under
    // different key names, and both land on "hitTarget". The third has the same keys as the first
    // but puts the name in front, so it is left out.
    EXPECT_EQ(2u, a->fxs.count("hitTarget"));
    EXPECT_EQ(0u, a->fxs.count("missTarget"));
    // A malformed entry costs a log message and nothing more; the definition and its other effects
    // still load.
    EXPECT_TRUE(capture.contains("multimap element doesn't have the required name/value pairs"));
}

TEST(AttackAbilityCGO, TheKindsAnswerOnlyForThemselves) {
    const AttackAbilityCGOPtr plain = definition("{ }", "cgo/ability/meleeAttack");
    const AttackAbilityCGOPtr ground = definition("{ range = 4 }", "cgo/ability/groundTargetAttack");
    const AttackAbilityCGOPtr transform = definition("{ emissionKeyframes = { [1] = { name = \"start\" } } }",
                                                     "cgo/ability/transformAbility");
    ASSERT_TRUE(plain && ground && transform);
    // A melee attack has no question of its own here, so each of these answers is null.
    EXPECT_FALSE(plain->asGroundTargetAttackAbility() || plain->asTransformAbility() || plain->asRangedAttackAbility() ||
                 plain->asContinuousAttackAbility());
    // The answer is the very same object seen as its own kind, not a copy or a helper, so the
    // pointers must be equal.
    EXPECT_EQ(ground.get(), ground->asGroundTargetAttackAbility());
    EXPECT_FALSE(ground->asTransformAbility());
    // A ground target attack still reads the keys it shares with the plain attack.
    EXPECT_FLOAT_EQ(4.0f, ground->range);
    EXPECT_EQ(transform.get(), transform->asTransformAbility());
    // A transform ability emits nothing, even with "start" among its keyframes, so callers of
    // createEmissionController must be ready for null.
    EXPECT_FALSE(transform->createEmissionController(GameClient::AnimationVariantPtr(), "start",
                                                     eng::Handle<GameClient::AbilityFXContext>()));
}

// The knight's slash as the sample content holds it (its references unresolved without a loader).
TEST(AttackAbilityCGO, TheKnightsSlashIsAMeleeAttackThatEmitsAtHit01) {
    testsupport::CaptureAppender capture;
    // The file brings its own script and parameters, so it cannot go through definition(), which
    // would wrap them a second time.
    std::ifstream file(std::string(THQ_SAMPLE_CGO_DIR) + "/ability.knight.slash");
    std::stringstream text;
    text << file.rdbuf();
    // str() gives a copy each time: the one the bytes are read from stays.
    const std::string bytes = text.str();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    GameClient::LuaStatePtr state =
        GameClient::LuaParser(nullptr, "ability.knight.slash",
                              eng::ByteBufferHandle(new eng::ByteBuffer(data, data + bytes.size())))
            .createState();
    const AttackAbilityCGOPtr slash = GameClient::AbstractCGOFactoryRegistry::instance().create<AttackAbilityCGO>(
        "ability.knight.slash", *state, nullptr, "ability.knight.slash");
    ASSERT_TRUE(slash);
    EXPECT_FALSE(slash->asGroundTargetAttackAbility() || slash->asTransformAbility());
    EXPECT_EQ("ability.primary", slash->performAnimation->name);
    EXPECT_EQ(std::vector<std::string>{"hit01"}, slash->emissionKeyframes);
    // This has to be an ASSERT: find() below is dereferenced without a check and needs an entry to
    // exist.
    ASSERT_EQ(1u, slash->fxs.count("hitTarget"));
    // The "hitTarget" FX plays on the knight itself: the blow is heard there, and only the target
    // flinches (its damage's "hit"). A flinch of the knight's would cross-fade on its hit layer and
    // cancel a bite queued there.
    EXPECT_TRUE(dynamic_cast<const GameClient::SimpleFoleyCGO*>(slash->fxs.find("hitTarget")->second.get()));
    EXPECT_EQ("Slash", slash->displayName);
}

} // namespace attackabilitycgotest
