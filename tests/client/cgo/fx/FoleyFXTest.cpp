// The foley FX: the four kinds over the sound tool's foley, with the level's foley recorded so
// that the order of the sounds can be read; the sounds' own loading on OpenAL's null driver.
#include "cgo/fx/FoleyCGO.h"

#include "audio/al/FoleyConfigI.h"
#include "fx/FXControllerManager.h"
#include "scene/builder/BuilderFailure.h"

#include "client/cgo/fx/SoundWorld.h"
#include "client/cgo/fx/support/KindTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace foleyfxtest {

// Without sounds a foley has nothing to play: every build fails.
const fxstage::KindRows rows({
    fxstage::kindRow<GameClient::SimpleFoleyCGO>("cgo/fx/simpleFoley", "SimpleFoleyCGO", GameClient::WithdrawType::Self, fxstage::KindRow::Failure),
    fxstage::kindRow<GameClient::LoopingFoleyCGO>("cgo/fx/loopingFoley", "LoopingFoleyCGO", GameClient::WithdrawType::External, fxstage::KindRow::Failure),
    fxstage::kindRow<GameClient::RepeatingFoleyCGO>("cgo/fx/repeatingFoley", "RepeatingFoleyCGO", GameClient::WithdrawType::External,
                                                   fxstage::KindRow::Failure),
    fxstage::kindRow<GameClient::VocalizationFoleyCGO>("cgo/fx/vocalization", "VocalizationFoleyCGO", GameClient::WithdrawType::Self,
                                                      fxstage::KindRow::Failure),
});

using GameClient::FoleyCGO;
using GameClient::FXControllerPtr;
using soundfx::RecordingAudio;

// Has no comma at the end, so tests add further parameters with a leading one. In the recorded
// plays these three sounds appear as 0, 1 and 2.
const char* const STEPS = "source = { \"foley.knight.step.01.ogg\", \"foley.knight.step.02.ogg\", "
                          "\"foley.knight.step.03.ogg\" }";

// Loads foley definitions and deploys them against recorded sounds. A recorded sound ends only
// when the test says so, through endAll or its playing flag, and the FX notices that at the next
// step.
class FoleyFXTest : public ::testing::Test {
protected:
    // Hands the definition's configurations to the recording, so that a play can be logged as a
    // position in that list; the list is replaced with each load. A test with several definitions
    // must give each its own id, since loaded definitions are cached by id.
    template <class T = FoleyCGO>
    eng::Handle<T> foley(const std::string& script, const std::string& parameters, const std::string& id = "fx.test") {
        stage.define(id, script, parameters);
        eng::Handle<T> definition = stage.load<T>(id);
        if (definition) recording->known = definition->getConfigs();
        return definition;
    }
    // Builds and deploys in one go, on the hero unless another node is given. The result of the
    // deploy is not checked here, because some tests deploy foleys that are meant to be refused.
    FXControllerPtr deploy(const eng::Handle<FoleyCGO>& definition,
                           const eng::Handle<GameClient::SceneSpatial>& node = eng::Handle<GameClient::SceneSpatial>()) {
        FXControllerPtr fx = stage.build(definition, node ? node : eng::Handle<GameClient::SceneSpatial>(stage.hero));
        stage.deploy(fx);
        return fx;
    }

    // Must stay declared before the recording, whose initializer calls into the stage: members are
    // initialized in the order of their declaration.
    soundfx::SoundStage stage;
    eng::Handle<RecordingAudio> recording = stage.recordSounds();
};

// Successive plays of one definition step through its sounds, whichever FX plays them.
TEST_F(FoleyFXTest, PlaysStepThroughTheSoundsAsTheListAndItsSwitchesSay) {
    // Two sounds without a sequence still give 010101, because a sound is not repeated right away
    // and that leaves only the other one. With sequence on, three sounds go round in order:
    // 012012.
    const struct {
        const char* parameters;
        const char* firstPlays; // the first six
    } cases[] = {
        {"source = { \"foley.hit.01.ogg\" }", "000000"},
        {"source = { \"foley.knight.step.01.ogg\", \"foley.knight.step.02.ogg\" }, firstSourceRandom = false",
         "010101"},
        {"sequence = true, firstSourceRandom = false", "012012"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        recording->log->events.clear();
        // A case that names no source of its own gets the three steps put in front of its
        // parameters.
        const std::string parameters = std::string(c.parameters).find("source") == std::string::npos
                                           ? std::string(STEPS) + ", " + c.parameters
                                           : c.parameters;
        eng::Handle<FoleyCGO> definition = foley("cgo/fx/simpleFoley", parameters, "fx.case." + std::to_string(n++));
        ASSERT_TRUE(definition);
        std::string plays;
        for (int i = 0; i < 6; ++i) {
            deploy(definition);
            // The sound is ended and a frame run before the next deploy, so each play comes from a
            // fresh FX while the position in the list is kept by the definition.
            recording->endAll();
            stage.kit.step(0.1f);
        }
        // Each play is a single digit, so joining them gives a string to hold against firstPlays.
        for (const std::string& p : recording->log->plays()) plays += p;
        EXPECT_EQ(c.firstPlays, plays);
    }

    // Three sounds at random: never the same twice in a row, and each one heard.
    recording->log->events.clear();
    eng::Handle<FoleyCGO> random = foley("cgo/fx/simpleFoley", STEPS, "fx.random");
    for (int i = 0; i < 1000; ++i) {
        deploy(random);
        recording->endAll();
        stage.kit.step(0.1f);
    }
    const std::vector<std::string> plays = recording->log->plays();
    ASSERT_EQ(1000u, plays.size());
    for (size_t i = 1; i < plays.size(); ++i) ASSERT_NE(plays[i - 1], plays[i]) << "play " << i;
    // An even spread would be about 333 plays for each sound. The bound of 200 is far enough below
    // that for chance not to fail the test.
    for (const char* sound : {"0", "1", "2"}) EXPECT_GT(std::count(plays.begin(), plays.end(), sound), 200) << sound;
    stage.kit.step(0.1f);
    EXPECT_EQ(0u, stage.fx().getControllerCount()) << "every simple foley ended with its sound";
}

// Checks the position twice: where the sound is started, and after the node has moved, when the
// next frame has to carry the sound along.
TEST_F(FoleyFXTest, ASimpleFoleyFollowsItsNodeUntilItsSoundEnds) {
    eng::Handle<FoleyCGO> definition = foley("cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }");
    const eng::Handle<GameClient::BeingNode>& wolf = stage.monster;
    FXControllerPtr fx = deploy(definition, wolf);
    ASSERT_EQ(1u, recording->made.size());
    const soundfx::RecordingFoleyPtr sound = recording->made[0];
    EXPECT_EQ(glm::vec3(4, 0, 0), sound->playedAt.at(0)) << "it starts where the node is";
    wolf->setPosition(glm::vec3(6, 0, 1));
    stage.kit.step(0.1f);
    EXPECT_EQ(glm::vec3(6, 0, 1), sound->position);
    EXPECT_TRUE(fx->isDeployed());
    // Ends only this sound, as if it had played out. The FX is still deployed until the next step
    // looks at it.
    sound->playing = false;
    stage.kit.step(0.1f);
    EXPECT_TRUE(fx->isDestroyed()) << "a Self foley ends with its sound";
}

TEST_F(FoleyFXTest, ProbabilityZeroPlaysNothing) {
    eng::Handle<FoleyCGO> simple = foley("cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }, probability = 0");
    FXControllerPtr fx = deploy(simple);
    // The deploy itself succeeds even though the draw lets no sound play.
    EXPECT_TRUE(fx->isDeployed());
    stage.kit.step(0.1f);
    EXPECT_TRUE(fx->isDestroyed()) << "it ends at the next frame";

    // The message about the replay is counted below and is logged at debug level, so that level
    // has to be on for the rest of the test.
    testsupport::ScopedLogLevel debug("com.corvane.client.cgo.fx.FoleyCGO", eng::LEVEL_DEBUG);
        eng::Handle<FoleyCGO> repeating = foley("cgo/fx/repeatingFoley",
                                            "source = { \"foley.hit.01.ogg\" }, probability = 0, replayPeriod = 0.5",
                                            "fx.repeating");
    fx = deploy(repeating);
    // 20 frames of 0.1 s make 2 s, which is four periods of 0.5 s, hence at least 4 scheduled
    // replays.
    stage.frames(0.1f, 20);
    EXPECT_TRUE(fx->isDeployed());
    EXPECT_EQ(0u, recording->log->plays().size());
    EXPECT_GE(stage.log.count("scheduling replay in 0.50s"), 4u) << "it keeps trying every period";
}

// Shows that the period is counted from the end of a sound and not from its start, and that a
// period left out means no replay.
TEST_F(FoleyFXTest, ARepeatingFoleyWaitsItsPeriodAfterEachSoundAndWithPeriodZeroPlaysOnce) {
    eng::Handle<FoleyCGO> repeating =
        foley("cgo/fx/repeatingFoley", std::string(STEPS) + ", sequence = true, firstSourceRandom = false, replayPeriod = 0.5");
    FXControllerPtr fx = deploy(repeating);
    EXPECT_EQ("0", recording->log->plays().back()) << "the first sound plays at deploy";
    // These 0.3 s pass while the sound still plays and must not count towards the pause.
    stage.kit.step(0.1f, 3);
    recording->endAll();
    stage.kit.step(0.1f);    // the end is seen: the pause starts
    stage.kit.step(0.1f, 4); // 0.4 s of it
    EXPECT_EQ(1u, recording->log->plays().size());
    // Brings the pause from 0.4 s to 0.6 s, past the period of 0.5 s, so the second sound is due.
    stage.kit.step(0.1f, 2);
    ASSERT_EQ(2u, recording->log->plays().size());
    EXPECT_EQ("1", recording->log->plays().back());
    fx->withdraw(true);
    EXPECT_EQ(1u, recording->log->count("stop:1")) << "a withdraw stops the sound";

    recording->log->events.clear();
    eng::Handle<FoleyCGO> once = foley("cgo/fx/repeatingFoley", "source = { \"foley.hit.01.ogg\" }", "fx.once");
    fx = deploy(once);
    recording->endAll();
    // 2 s without a sound: having no period, the FX does not play again, yet it does not end
    // either.
    stage.kit.step(0.1f, 20);
    EXPECT_EQ(1u, recording->log->plays().size());
    EXPECT_TRUE(fx->isDeployed()) << "it stays until withdrawn";
}

// There are two ways to loop. Without a sequence one sound repeats by itself inside the audio
// layer; with one, the FX starts the next sound whenever the current one ends.
TEST_F(FoleyFXTest, ALoopingFoleyLoopsOneSoundOrPlaysItsSequenceUntilWithdrawn) {
    eng::Handle<FoleyCGO> looping = foley("cgo/fx/loopingFoley", STEPS);
    for (const auto& config : looping->getConfigs())
        EXPECT_TRUE(eng::dynamicHandleCast<GameClient::OpenAL::FoleyConfigI>(config)->isLooping());
    FXControllerPtr fx = deploy(looping);
    stage.kit.step(0.1f, 10);
    // A full second gives just one logged play, since the repetition is left to the sound.
    EXPECT_EQ(1u, recording->log->plays().size());
    EXPECT_TRUE(fx->isDeployed());
    fx->withdraw(true);
    // The first sound is picked at random here, so the expected stop is made from whichever one
    // was logged.
    EXPECT_EQ(1u, recording->log->count("stop:" + recording->log->plays()[0]));

    recording->log->events.clear();
    eng::Handle<FoleyCGO> sequence =
        foley("cgo/fx/loopingFoley", std::string(STEPS) + ", sequence = true, firstSourceRandom = false", "fx.sequence");
    // In a sequence the single sounds must not loop, or none would ever end and let the next one
    // start.
    EXPECT_FALSE(eng::dynamicHandleCast<GameClient::OpenAL::FoleyConfigI>(sequence->getConfigs()[0])->isLooping());
    fx = deploy(sequence);
    for (int i = 0; i < 3; ++i) {
        recording->endAll();
        stage.kit.step(0.1f);
    }
    // One sound at deploy and one after each of the three endings; after the last of the list it
    // starts over at 0.
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "0"}), recording->log->plays());
    EXPECT_TRUE(fx->isDeployed());
}

// The being remembers the vocalization that holds its voice. A new one is refused while another
// plays unless it overrides, and a line with a timeout is refused for that long after it was
// played, override or not.
TEST_F(FoleyFXTest, OneVocalizationAtATimeAndTheSameLineNotAgainWithinItsTimeout) {
    testsupport::ScopedLogLevel debug("com.corvane.client.cgo.fx.FoleyCGO", eng::LEVEL_DEBUG);
        const eng::Handle<GameClient::BeingNode>& wolf = stage.monster;
    // The only one of the three lines with a timeout. It also overrides, so when it is refused
    // below the timeout must be the reason.
    eng::Handle<FoleyCGO> growl =
        foley("cgo/fx/vocalization", "source = { \"foley.hit.01.ogg\" }, timeout = 2, overrideType = true", "fx.growl");
    eng::Handle<FoleyCGO> whine = foley("cgo/fx/vocalization", "source = { \"foley.hit.01.ogg\" }", "fx.whine");
    eng::Handle<FoleyCGO> howl = foley("cgo/fx/vocalization", "source = { \"foley.hit.01.ogg\" }, overrideType = true",
                                       "fx.howl");

    FXControllerPtr first = deploy(whine, wolf);
    EXPECT_EQ(first, wolf->vocalization);
    // The same line again while the first still plays, and without an override: it is skipped and
    // the number of plays stays at 1.
    deploy(whine, wolf);
    EXPECT_EQ(1u, stage.log.count("fx.whine: skipping foley due to vocalization active"));
    EXPECT_EQ(1u, recording->log->plays().size());

    // An override cuts the one that plays.
    FXControllerPtr cut = deploy(howl, wolf);
    // The first one is gone as soon as the override is deployed, with no frame in between.
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_EQ(cut, wolf->vocalization);
    EXPECT_EQ(2u, recording->log->plays().size());
    cut->withdraw(true);
    EXPECT_FALSE(wolf->vocalization) << "the being lets go of an ended vocalization";

    // The same line within its timeout is refused even as an override; after it, it plays again.
    deploy(growl, wolf);
    recording->endAll();
    stage.kit.step(0.5f);
    // The voice is free again here, so the refusal that follows cannot come from an active
    // vocalization, although the log message says the same in both cases.
    EXPECT_FALSE(wolf->vocalization);
    deploy(growl, wolf);
    EXPECT_EQ(1u, stage.log.count("fx.growl: skipping foley due to vocalization active"));
    // With the 0.5 s from before, these three frames make 2 s since the growl was played, which is
    // its timeout.
    stage.kit.step(0.5f, 3);
    deploy(growl, wolf);
    // The four are the whine, the howl and the growl twice; the refused deploys added none.
    EXPECT_EQ(4u, recording->log->plays().size());

    // Without a being there is nobody to speak.
    FXControllerPtr nobody = deploy(whine, stage.prop);
    // On a prop the FX deploys without a sound and ends at the next frame, so the number of plays
    // stays at 4.
    stage.kit.step(0.1f);
    EXPECT_TRUE(nobody->isDestroyed());
    EXPECT_EQ(4u, recording->log->plays().size());
}

TEST_F(FoleyFXTest, OnlySoundsShorterThanOneSecondAreDecodedWholeAndMissingOnesAreLeftOut) {
        eng::Handle<FoleyCGO> mixed = foley(
        "cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\", \"test.foley.1s.ogg\", \"no.such.foley.ogg\" }");
    // Three sources give two configurations: the missing one is logged and dropped, and the others
    // keep their order.
    ASSERT_EQ(2u, mixed->getConfigs().size());
    auto streamed = [](const eng::Handle<GameClient::FoleyConfig>& config) {
        return eng::dynamicHandleCast<GameClient::OpenAL::FoleyConfigI>(config)->isStreamed();
    };
    EXPECT_FALSE(streamed(mixed->getConfigs()[0])) << "0.2 s";
    // The limit itself belongs to the streamed side: 0.2 s is decoded whole, 1.0 s is not.
    EXPECT_TRUE(streamed(mixed->getConfigs()[1])) << "exactly 1.0 s";
    EXPECT_EQ(1u, stage.log.count("cannot locate foley `no.such.foley.ogg'"))
        << ::testing::PrintToString(stage.log.messages());

    eng::Handle<FoleyCGO> streaming =
        foley("cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }, memory = false", "fx.streaming");
    // The same 0.2 s sound as above is streamed once memory is turned off, whatever its length.
    EXPECT_TRUE(streamed(streaming->getConfigs()[0]));

    // Settings reach every configuration; a distance of 0 or less leaves the manager's default.
    eng::Handle<FoleyCGO> set =
        foley("cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }, gain = 0.5, maxDistance = 30, priority = 2",
              "fx.settings");
    auto config = eng::dynamicHandleCast<GameClient::OpenAL::FoleyConfigI>(set->getConfigs()[0]);
    EXPECT_FLOAT_EQ(0.5f, config->getGain());
    EXPECT_FLOAT_EQ(30.0f, config->getMaxDistance());
    EXPECT_EQ(2, config->getPriority());

    // Loading succeeds even when no sound is left; the failure comes only with the build.
    eng::Handle<FoleyCGO> none = foley("cgo/fx/simpleFoley", "source = { \"no.such.foley.ogg\" }", "fx.none");
    try {
        none->build(stage.scene, stage.hero);
        FAIL() << "built without sounds";
    } catch (const GameClient::BuilderFailure& e) {
        // The message has to carry the definition's id along with the reason, so that a log tells
        // which definition is at fault.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("fx.none: no foleys to play")) << e.what();
    }
}

// The sounds themselves play on the real manager: a foley FX that is heard ends with its sound.
TEST_F(FoleyFXTest, OnTheRealManagerASimpleFoleyEndsWhenItsSoundHasPlayed) {
    // Puts the stage's own audio manager in place of the recorder, and does so before the
    // definition is loaded.
    stage.kit.level->audioManager = stage.audio;
    eng::Handle<FoleyCGO> hit = foley("cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }, maxDistance = 30");
    FXControllerPtr fx = deploy(hit);
    // OpenAL's mixer plays it on its own thread, which a loaded machine may hold back.
    for (int i = 0; i < 1500 && !fx->isDestroyed(); ++i) {
        stage.frames(0.02f, 1);
        // Sleeps as long as the frame just played, which keeps the FX's time close to the real
        // time in which the sound is heard.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(fx->isDestroyed()) << "0.2 s of sound, 30 s of frames";
}

} // namespace foleyfxtest
