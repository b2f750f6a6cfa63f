// The state-update encoding as the views produce it: the packing of coordinates, angles and
// rates, the codes the contract's table gives each structure, and the batch framing.
#include "ViewFixture.h"

#include "listeners/PublisherUpdate.h"

#include "support/CaptureAppender.h"

#include <GameContract/StateUpdateBatch.h>

#include <eng/Logger>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace LevelServer;
using namespace listenerstest;
using ::testing::ElementsAre;

namespace {

const float twoPi = GameContract::kTwoPi;
const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// The raw values of the one update of the batch, read with the contract's reader.
template <class T>
T only(const Ice::CommunicatorPtr& communicator, const Ice::ByteSeq& batch) {
    // Matches are gathered in a list instead of being returned at the first hit, so that a batch
    // without a T and a batch with two of them both fail the size check below.
    std::vector<T> found;
    GameContract::readStateUpdateBatch(communicator, std::make_pair(&batch[0], &batch[0] + batch.size()),
                                       [&](GameContract::StateActionCode, const auto& action) {
                                           // The action arrives as a const reference. decay strips
                                           // both qualifiers so that the comparison with T can
                                           // hold, and the constexpr branch drops push_back from
                                           // the instantiations for other structures, where it
                                           // would not compile.
                                           typedef typename std::decay<decltype(action)>::type U;
                                           if constexpr (std::is_same<U, T>::value)
                                               found.push_back(action);
                                       });
    EXPECT_EQ(1u, found.size());
    // A default T is returned when nothing was found: EXPECT_EQ does not end the function, and the
    // callers go on to read fields of the result.
    return found.empty() ? T() : found[0];
}

class EncodingTest : public ViewFixture {
protected:
    // The single batch that one publication produces.
    Ice::ByteSeq batchOf(const std::function<void()>& publish) {
        // A new sink for each call, so that the size check counts the batches of this publication
        // and not those of earlier calls in the same test. It must subscribe before publish runs,
        // or the update would pass it by.
        eng::Handle<RecordingSink> sink = subscribe("watcher");
        publish();
        topic->flushObservers();
        EXPECT_EQ(1u, sink->batches.size());
        return sink->batches.empty() ? Ice::ByteSeq() : sink->batches.back();
    }

    testsupport::ScopedLogLevel level{"com.corvane.server.listeners", eng::LEVEL_ALL};
    testsupport::CaptureAppender capture;
};

TEST_F(EncodingTest, CoordinatesPackIntoTheirSixteenBitsAndAreClampedOutsideTheLevel) {
    struct Case {
        float value;
        uint16_t packed;
    };
    // The packing is (value + 1024) * 32, a step of 1/32: 1.5 gives 1025.5 * 32 = 32816, and
    // 1023.96875 gives 65535, the top of the range. Finite values beyond the ends are clamped, so
    // 1024 also gives 65535 and -5000 gives 0. NaN and the two infinities are not clamped but sent
    // as coordinate 0, which packs to 32768.
    const Case cases[] = {
        {0.0f, 32768},  {-1024.0f, 0},     {1023.96875f, 65535}, {1.5f, 32816},   {-0.03125f, 32767},
        {1024.0f, 65535}, {2000.0f, 65535}, {-5000.0f, 0},        {nan, 32768},    {inf, 32768},
        {-inf, 32768},
    };
    for (const Case& c : cases) {
        const Ice::ByteSeq batch =
            batchOf([&] { levelView->startCameraPan("pan", true, glm::vec3(c.value, 0, 0), 2, false, false); });
        const GameContract::SAStartCameraPan pan = only<GameContract::SAStartCameraPan>(communicator, batch);
        // The cast reads the sixteen bits as an unsigned number, so that the top value compares as
        // 65535 and not as -1.
        EXPECT_EQ(c.packed, static_cast<uint16_t>(pan.target.x)) << c.value;
        EXPECT_EQ(32768, static_cast<uint16_t>(pan.target.y));
    }
}

TEST_F(EncodingTest, BadValuesAreLoggedOnceUntilAViewPublishesWithoutThem) {
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(0.0f));
    rat->spawn(*topic, "", 0.0f);
    // 1500 is logged; 1600 and -3000 follow it with no good value between and stay quiet. 3 is in
    // range and rearms the logging, so 1700 is logged again. The NaN after it stays quiet,
    // although it is bad in another way.
    for (float x : {1500.0f, 1600.0f, -3000.0f, 3.0f, 1700.0f, nan})
        rat->view->setOrientation(0.0f, glm::vec3(x, 0.0f, 0.0f), false);
    EXPECT_THAT(capture.messages(),
                ElementsAre("rat: coordinate 1500.000000 is outside the level, sent as 1023.968750",
                            "rat: coordinate 1700.000000 is outside the level, sent as 1023.968750"));

    // A publication without bad values rearms the logging after the NaN above. Without it the bad
    // rate in the teleport would go unlogged.
    rat->view->setOrientation(0.0f, glm::vec3(0.0f), false);
    rat->view->teleport(nan, glm::vec3(0.0f), false);
    EXPECT_TRUE(capture.contains("rat: rate nan is not finite, sent as 0"));
}

TEST_F(EncodingTest, AnglesAreBroughtIntoOneTurnAndPackedIntoAByte) {
    eng::Handle<StandInMonster> rat = makeMonster("rat", glm::vec3(0.0f));
    rat->spawn(*topic, "", 0.0f);
    const auto packed = [&](float angle) {
        const Ice::ByteSeq batch = batchOf([&] { rat->view->setOrientation(angle, glm::vec3(0.0f), true); });
        return static_cast<int>(only<GameContract::SASetOrientation>(communicator, batch).orientation);
    };
    EXPECT_EQ(0, packed(0.0f));
    EXPECT_EQ(255, packed(twoPi)) << "2 pi itself is not reduced";
    // Both sides go through the packing, so what is compared is the reduction: 7 loses one turn
    // and becomes about 0.717, byte 29. On the next line -1 gains a turn and becomes about 5.283,
    // byte 214.
    EXPECT_EQ(packed(7.0f - twoPi), packed(7.0f));
    EXPECT_EQ(packed(twoPi - 1.0f), packed(-1.0f));
    // A quarter turn backwards becomes three quarters of a turn, and 0.75 * 255 = 191.25 loses its
    // fraction.
    EXPECT_EQ(191, packed(-static_cast<float>(M_PI) / 2));
    EXPECT_EQ(0, packed(nan));
    EXPECT_TRUE(capture.contains("rat: angle nan is not finite, sent as 0"));
}

TEST_F(EncodingTest, RatesAreCappedAtThirty) {
    eng::Handle<StandInSceneObject> train(new StandInSceneObject("train"));
    train->createView(*topic);
    const auto packed = [&](float speed) {
        const Ice::ByteSeq batch = batchOf([&] { train->view->move(speed, glm::vec3(0.0f), glm::vec3(1.0f)); });
        return static_cast<int>(only<GameContract::SASceneObjectMoved>(communicator, batch).speed);
    };
    EXPECT_EQ(255, packed(45.0f));
    EXPECT_EQ(255, packed(30.0f));
    // The byte is speed / 30 * 255 with the fraction dropped: 15 gives 127.5, sent as 127.
    EXPECT_EQ(127, packed(15.0f));
    EXPECT_EQ(0, packed(0.0f));
    EXPECT_EQ(0, packed(nan));
    // Infinity is handled as a bad value like NaN, not as a large one, so it gives 0 and not the
    // cap of 255.
    EXPECT_EQ(0, packed(inf));
}

TEST_F(EncodingTest, EveryStructureTravelsUnderTheCodeOfTheContractsTable) {
    for (Ice::Int code = 0; code <= GameContract::kMaxStateActionCode; ++code) {
        // The visitor hands the lambda a tag that names the structure of the code. It returns
        // false for a code without one, which is how the gaps are checked below.
        const bool made = GameContract::visitStateAction(code, [&](auto tag) {
            typedef typename decltype(tag)::type T;
            const eng::Handle<PublisherUpdate> update = makePublisherUpdate(T());
            EXPECT_EQ(code, update->getCode());
            GameContract::StateUpdateBatchWriter writer(communicator);
            update->write(writer);
            Ice::ByteSeq batch;
            writer.finish(batch);
            // The lambda returns void, so a failed ASSERT leaves the lambda alone and the loop
            // goes on with the next code. It also guards the read of batch[4].
            ASSERT_LT(4u, batch.size());
            EXPECT_EQ(code, batch[4]) << "the code, one byte after the count";
        });
        // SET_RELICS, MESSAGE and END_LEVEL have no structure, so no update can carry them.
        EXPECT_EQ(code != 5 && code != 34 && code != 42, made) << code;
    }
    // The loop takes its types from the table it walks. These two literals tie a structure to its
    // number without going through visitStateAction.
    EXPECT_EQ(52, makePublisherUpdate(GameContract::SASetResurrectable())->getCode());
    EXPECT_EQ(53, makePublisherUpdate(GameContract::SAMonsterDied())->getCode());
}

// The count is four bytes, lowest first, so a count of 1 reads 1, 0, 0, 0 and the code of the
// first update stands at index 4.
TEST_F(EncodingTest, TheSmallestBatchesAreExact) {
    // count 1, the code, the one byte of SAUnlockLevel
    EXPECT_EQ((Ice::ByteSeq{1, 0, 0, 0, 50, 0}), batchOf([&] { levelView->unlockLevel(); }));

    // An action without results ends with a sequence size of 0.
    eng::Handle<StandInSceneObject> lever(new StandInSceneObject("lever"));
    lever->createView(*topic);
    const Ice::ByteSeq action = batchOf([&] {
        lever->view->actionPerformed(glm::vec3(0.0f), 2, glm::vec3(1.0f), "", false, "", GameContract::ActionResultSeq());
    });
    ASSERT_FALSE(action.empty());
    EXPECT_EQ(0, action.back());
    EXPECT_EQ(25, action[4]);
    EXPECT_TRUE(only<GameContract::SAActionPerformed>(communicator, action).effects.empty());
}

TEST_F(EncodingTest, BatchesAreEncodingOnePointOneWhateverTheCommunicatorPrefers) {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // A communicator takes its properties at initialization, so the preference has to be set
    // before that call.
    init.properties->setProperty("Ice.Default.EncodingVersion", "1.0");
    const Ice::CommunicatorPtr old = Ice::initialize(init, ICE_INT_VERSION);
    eng::Handle<RecordingSink> sink(new RecordingSink(old));
    topic->subscribe(sink);

    GameContract::EntityEffectSeq effects;
    effects.push_back(new GameContract::DurationEffect("fx.1", "rat", "entityfx.burn", 10));
    // The same instance twice in one list, and the list in two updates. Ice writes class instances
    // differently in encodings 1.0 and 1.1, and the decoded text must still show both entries in
    // both updates.
    effects.push_back(effects[0]);
    levelView->addEntityEffects("hero", effects);
    levelView->addEntityEffects("rogue", effects);
    topic->flushObservers();

    ASSERT_EQ(1u, sink->batches.size());
    EXPECT_THAT(decodeBatch(communicator, sink->batches[0]),
                ElementsAre("SAAddEntityEffects \"hero\" [\"fx.1\" \"fx.1\"]",
                            "SAAddEntityEffects \"rogue\" [\"fx.1\" \"fx.1\"]"));
    // The test created this communicator beside the fixture's own, so the test destroys it.
    old->destroy();
}

} // namespace
