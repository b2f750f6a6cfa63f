// The FX kinds as a whole: the type keys registered, and per kind (rows from each kind's tests)
// its class, its withdraw default and what a definition with empty parameters builds; the shared
// helpers every kind reads and draws through; the main-character restriction of the node kinds.
#include "cgo/FXNodeCGO.h"
#include "cgo/fx/AnimatedModelCGO.h"
#include "cgo/fx/AnimationCGO.h"
#include "cgo/fx/ExplosionCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/FlickerCGO.h"
#include "cgo/fx/ParticleSystemCGO.h"
#include "cgo/fx/RageFullCGO.h"
#include "cgo/fx/ShapeCGO.h"
#include "cgo/fx/SimpleModelCGO.h"
#include "fx/FXContext.h"
#include "lua/LuaReadable.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/cgo/fx/support/KindTable.h"

#include <eng/Exception>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace kindtabletest {

using namespace GameClient;
using fxstage::KindRow;

// Every type key of the FX kinds, spelled as the definition texts spell them.
const std::set<std::string>& allTypeKeys() {
    // Built once on the first call and returned by reference. A set swallows repeated entries, so
    // a key typed twice would show up as a size below 66 in the test that follows.
    static const std::set<std::string> keys = {
        "cgo/fx/node", "cgo/fx/animatedModel", "cgo/fx/animation", "cgo/fx/announcer", "cgo/fx/attenuation",
        "cgo/fx/audioDistort", "cgo/fx/billboardplane", "cgo/fx/cameraShake", "cgo/fx/cameraWarp",
        "cgo/fx/coloredGlow", "cgo/fx/colorRamp", "cgo/fx/comicOverlay", "cgo/fx/composite",
        "cgo/fx/countDownMessage", "cgo/fx/decal", "cgo/fx/directionalLight", "cgo/fx/disableCollision",
        "cgo/fx/explosion", "cgo/fx/flicker", "cgo/fx/fog", "cgo/fx/repeatingFoley", "cgo/fx/vocalization",
        "cgo/fx/simpleFoley", "cgo/fx/loopingFoley", "cgo/fx/groundMarker", "cgo/fx/GroupFX",
        "cgo/fx/keyframeFoley", "cgo/fx/keyframeTrigger", "cgo/fx/levelmusic", "cgo/fx/materialSwap",
        "cgo/fx/music", "cgo/fx/orientation", "cgo/fx/orientTowards", "cgo/fx/parametricFunction",
        "cgo/fx/piecewiseLinearFunction", "cgo/fx/parametricTrail", "cgo/fx/particle", "cgo/fx/particlenode",
        "cgo/fx/pennant", "cgo/fx/pointLight", "cgo/fx/prompt", "cgo/fx/quad", "cgo/fx/rageFull", "cgo/fx/ray",
        "cgo/fx/reticle", "cgo/fx/scaleBetween", "cgo/fx/scale", "cgo/fx/screenMessage", "cgo/fx/screenOverlay",
        "cgo/fx/shape", "cgo/fx/simpleModel", "cgo/fx/sound", "cgo/fx/speedMultiplier", "cgo/fx/speedAdditive",
        "cgo/fx/stagger", "cgo/fx/statefx", "cgo/fx/statHealthMeter", "cgo/fx/targetLocationOverride",
        "cgo/fx/taskTracker", "cgo/fx/textureSwap", "cgo/fx/torchLight", "cgo/fx/tornado", "cgo/fx/trail",
        "cgo/fx/trajectoryA", "cgo/fx/translation", "cgo/fx/visibility"};
    return keys;
}

// Checks in two directions: a registered key with the FX prefix must be in the list, and a row's
// key must be both in the list and registered. A key that is in the list but has neither a row nor
// a factory does not fail here.
TEST(FXKinds, EveryRegisteredKeyIsAKnownKindAndEveryRowIsRegistered) {
    ASSERT_EQ(66u, allTypeKeys().size());
    const std::vector<std::string> registered = AbstractCGOFactoryRegistry::instance().getTypePaths();
    for (const std::string& key : registered) {
        // Seven is the length of "cgo/fx/". Factories with other prefixes share the registry and
        // are passed over.
        if (key.compare(0, 7, "cgo/fx/") == 0) {
            EXPECT_EQ(1u, allTypeKeys().count(key)) << "not a kind: " << key;
        }
    }
    std::set<std::string> rowKeys;
    for (const KindRow& row : fxstage::KindRows::all()) {
        EXPECT_EQ(1u, allTypeKeys().count(row.typeKey)) << row.typeKey;
        // insert reports false in second when the key was already present, which catches two test
        // files that add a row for the same kind.
        EXPECT_TRUE(rowKeys.insert(row.typeKey).second) << "two rows for " << row.typeKey;
        EXPECT_NE(registered.end(), std::find(registered.begin(), registered.end(), row.typeKey))
            << "no factory for " << row.typeKey;
    }
    // Keys are matched exactly: a wrong case is no kind.
    fxstage::FXStage stage;
    // "cgo/fx/shape" is a kind, but the capital S makes this a different key, so the load gives an
    // empty handle.
    stage.define("fx.case", "cgo/fx/Shape", "");
    EXPECT_FALSE(stage.load("fx.case"));
}

TEST(FXKinds, AnEmptyDefinitionOfEachKindBuildsWithItsDefaults) {
    for (const KindRow& row : fxstage::KindRows::all()) {
        SCOPED_TRACE(row.typeKey);
        // A new stage per row lets every kind use the name "fx.empty" and keeps the log of one
        // kind from satisfying the check of another.
        fxstage::FXStage stage;
        stage.define("fx.empty", row.typeKey, "");
        const FXCGOPtr definition = stage.load("fx.empty");
        // Kinds that need a resource fail while loading, so there is nothing to build and the rest
        // of the body is skipped. "cgo/fx/simpleModel" is such a kind.
        if (row.emptyBuild == KindRow::NotLoaded) {
            EXPECT_FALSE(definition);
            EXPECT_TRUE(stage.log.contains("missing resource")) << "the loader names what is missing";
            continue;
        }
        ASSERT_TRUE(definition);
        EXPECT_TRUE(row.isClass(definition)) << "not a " << row.className;
        EXPECT_EQ(row.withdrawDefault, definition->withdrawType->kind);
        FXControllerPtr fx;
        bool failed = false;
        // BuilderFailure is the one exception that counts as an expected outcome; anything else
        // leaves the test body and gtest reports it.
        try {
            fx = stage.build(definition, stage.monster);
        } catch (const BuilderFailure&) {
            failed = true;
        }
        switch (row.emptyBuild) {
        case KindRow::Controller: EXPECT_TRUE(fx); break;
        // Here both signs must be absent: no controller and no exception. This keeps a kind that
        // quietly builds nothing apart from one that fails.
        case KindRow::Nothing: EXPECT_FALSE(fx || failed); break;
        case KindRow::Failure: EXPECT_TRUE(failed); break;
        case KindRow::NotLoaded: break;
        }
        // Two uses of one definition are two controllers sharing it.
        if (fx) {
            const FXControllerPtr second = stage.build(definition, stage.monster);
            ASSERT_TRUE(second);
            EXPECT_NE(fx, second);
            // Deploys the first controller and runs it for a moment, so the defaults are also
            // exercised while playing and not just during the build.
            stage.deploy(fx);
            stage.run(0.1f);
        }
    }
}

// The two texts are identical, so the name alone separates the definitions. Loading "fx.one" a
// second time must give the same object and not a new copy.
TEST(FXKinds, TwoDefinitionsOfOneKindAreDistinct) {
    fxstage::FXStage stage;
    stage.define("fx.one", "cgo/fx/node", "sortHint = 1");
    stage.define("fx.two", "cgo/fx/node", "sortHint = 1");
    const eng::Handle<FXNodeCGO> one = stage.load<FXNodeCGO>("fx.one");
    const eng::Handle<FXNodeCGO> two = stage.load<FXNodeCGO>("fx.two");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ("fx.one", one->name);
    EXPECT_EQ(one, stage.load<FXNodeCGO>("fx.one")) << "one definition per name, shared";
}

// The node built on is the monster in all cases, so the outcome depends on the context alone: the
// effect is built when the local hero is its source or its target. Another hero does not count,
// and neither does an empty source.
TEST(FXKinds, AMainCharacterNodeIsBuiltOnlyWhenTheLocalHeroTakesPart) {
    fxstage::FXStage stage;
    stage.define("fx.mine", "cgo/fx/node", "mainCharacter = true");
    const FXCGOPtr definition = stage.load("fx.mine");
    ASSERT_TRUE(definition);
    struct Case {
        const char* what;
        eng::Handle<SceneSpatial> source;
        eng::Handle<SceneSpatial> target;
        bool built;
    } cases[] = {
        {"another hero on a monster", stage.otherHero, stage.monster, false},
        {"a monster on the local hero", stage.monster, stage.hero, true},
        {"the local hero on a monster", stage.hero, stage.monster, true},
        {"nobody on a monster", eng::Handle<SceneSpatial>(), stage.monster, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, bool(stage.build(definition, stage.monster, AttachmentType::NONE, stage.context(c.source, c.target))))
            << c.what;
    // With neither a source nor a target there is nobody to match the local hero, so nothing is
    // built. This must not fail on the absent nodes either.
    EXPECT_FALSE(stage.build(definition, stage.monster, AttachmentType::NONE, FXCGO::emptyContext()))
        << "a context without source and target";
}

TEST(FXKindSupport, FastSineIsTheParabolaOverAWrappedAngle) {
    struct Case {
        float angle;
        float expected;
    } cases[] = {{0.0f, 0.0f},
                 {1.5707964f, 1.0f},
                 {-1.5707964f, -1.0f},
                 {3.1415927f, 0.0f},
                 {1.5707964f + 6.2831853f * 3.0f, 1.0f},
                 {0.5f, 1.2732395f * 0.5f - 0.4052847f * 0.25f}};
    for (const Case& c : cases) EXPECT_NEAR(c.expected, fastSin(c.angle), 2e-4f) << c.angle;
    // Within the approximation's known error of the real sine everywhere.
    for (float a = -10.0f; a < 10.0f; a += 0.01f) ASSERT_NEAR(std::sin(a), fastSin(a), 0.06f) << a;
    // The cosine is the same curve read a quarter turn further on, so the two agree far more
    // closely than either does with the real function.
    EXPECT_NEAR(fastSin(0.7f + 1.5707964f), fastCos(0.7f), 1e-6f);
}

TEST(FXKindSupport, DrawsTakeTheDocumentedBitsOfTheGenerator) {
    fxstage::FXStage stage;
    // The scripted values are used up in order, one per draw: 0.25 for unit64, 0.5 for unit32,
    // 0.75 for index and 0.999 for the last unit32. Adding or moving a draw would shift all those
    // after it.
    stage.script({0.25, 0.5, 0.75, 0.999});
    EXPECT_DOUBLE_EQ(0.25, FXRandom::unit64());
    EXPECT_FLOAT_EQ(0.5f, FXRandom::unit32());
    // 0.75 as a 32-bit draw is 0xC0000000; shifted right by one, modulo 7.
    EXPECT_EQ((0xC0000000u >> 1) % 7u, FXRandom::index(7));
    EXPECT_LT(FXRandom::unit32(), 1.0f);
    // These are the two ends of the range: 0, and the largest double below 1, since
    // 9007199254740992 is 2 to the power 53. With value 10 and variance 0.2 they lead to 8 and to
    // almost 12, hence the tolerance on the second.
    stage.script({0.0, 1.0 - 1.0 / 9007199254740992.0});
    EXPECT_FLOAT_EQ(8.0f, FXRandom::randomizeByVariance(10.0f, 0.2f)) << "u = 0: value (1 - variance)";
    EXPECT_NEAR(12.0f, FXRandom::randomizeByVariance(10.0f, 0.2f), 1e-4f);

    // A seed gives the same draws again.
    stage.seed(42);
    const double first = FXRandom::unit64();
    // Seeding again restarts the sequence. Without it the next draw would simply be the second
    // value of the first run.
    stage.seed(42);
    EXPECT_DOUBLE_EQ(first, FXRandom::unit64());
}

// The flicker kind serves as the carrier, because its form parameter goes through the reader. The
// match is case-sensitive: "Sin" loads, while "sin" makes the whole definition fail and is named
// in the log.
TEST(FXKindSupport, TheFormReaderKnowsTheFiveNamesExactly) {
    fxstage::FXStage stage;
    const char* names[] = {"Linear", "Sawtooth", "Sin", "SinSquared", "Step"};
    // The number just walks the list of names. The test asks whether the definition loads and does
    // not look at which form was stored.
    for (int value = 0; value < 5; ++value) {
        stage.define(std::string("fx.form.") + names[value], "cgo/fx/flicker", std::string("form = \"") + names[value] + "\"");
        const FXCGOPtr definition = stage.load(std::string("fx.form.") + names[value]);
        ASSERT_TRUE(definition) << names[value];
    }
    stage.define("fx.form.bad", "cgo/fx/flicker", "form = \"sin\"");
    EXPECT_FALSE(stage.load("fx.form.bad"));
    EXPECT_TRUE(stage.log.contains("unknown enumeration value sin"));
}

// The rows of the kinds this file's issue builds; the others add theirs in their own files.
const fxstage::KindRows rows({
    fxstage::kindRow<FXNodeCGO>("cgo/fx/node", "FXNodeCGO", WithdrawType::External, KindRow::Controller),
    // Without a model there is nothing to show.
    fxstage::kindRow<AnimatedModelCGO>("cgo/fx/animatedModel", "AnimatedModelCGO", WithdrawType::External,
                                       KindRow::NotLoaded),
    fxstage::kindRow<AnimationCGO>("cgo/fx/animation", "AnimationCGO", WithdrawType::Self, KindRow::Controller),
    // Without layers a particle FX fails.
    fxstage::kindRow<ParticleSystemCGO>("cgo/fx/particle", "ParticleSystemCGO", WithdrawType::External, KindRow::Failure),
    fxstage::kindRow<ParticleSystemNodeCGO>("cgo/fx/particlenode", "ParticleSystemNodeCGO", WithdrawType::External,
                                            KindRow::Failure),
    fxstage::kindRow<SimpleModelCGO>("cgo/fx/simpleModel", "SimpleModelCGO", WithdrawType::External, KindRow::NotLoaded),
    fxstage::kindRow<RageFullCGO>("cgo/fx/rageFull", "RageFullCGO", WithdrawType::Time, KindRow::Controller),
    fxstage::kindRow<ShapeCGO>("cgo/fx/shape", "ShapeCGO", WithdrawType::External, KindRow::Controller),
    fxstage::kindRow<ExplosionCGO>("cgo/fx/explosion", "ExplosionCGO", WithdrawType::Self, KindRow::Controller),
    fxstage::kindRow<FlickerCGO>("cgo/fx/flicker", "FlickerCGO", WithdrawType::External, KindRow::Controller),
});

} // namespace kindtabletest
