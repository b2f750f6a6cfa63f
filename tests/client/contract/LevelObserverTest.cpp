// The level observer's `u`: batches written by the level server's writer decode into records of
// the same values, applied in batch order; malformed batches apply nothing; the statistics.
#include "contract/LevelObserverI.h"

#include "client/contract/ContractFixtures.h"
#include "support/AddressSpaceLimit.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <eng/Logger>

#include <Ice/LocalException.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace contracttest;
using namespace GameContract;

const char* const kObserverLogger = "com.corvane.client.contract.LevelObserverI";

Ice::ByteSeq bytes(std::initializer_list<int> values) {
    Ice::ByteSeq out;
    for (int v : values) out.push_back(static_cast<Ice::Byte>(v));
    return out;
}

void append(Ice::ByteSeq& out, const std::string& text) {
    out.push_back(static_cast<Ice::Byte>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

SAMoved moved(const std::string& id) {
    SAMoved m;
    m.id = id;
    m.x = packCoordinate(1.0f);
    m.z = packCoordinate(2.0f);
    m.direction = 64;
    m.speed = 85;
    m.type = RUN;
    m.rideObjectId = "train.1";
    return m;
}

// Sets the count of a written batch.
void setCount(Ice::ByteSeq& batchBytes, int count) {
    for (int i = 0; i < 4; ++i) batchBytes[i] = static_cast<Ice::Byte>((count >> (8 * i)) & 0xff);
}

} // namespace

// Every kind with a structure, written by the server's writer in code order, reaches its handler as
// a record equal to what was written; the hit confirmation, broadcast and level timer have their
// own execute and reach no handler.
TEST(LevelObserverU, EveryWrittenKindDecodesIntoAnEqualRecordInBatchOrder) {
    testsupport::SceneKit kit;
    ClientCommunicator client;
    Observer observer(client, kit.scene.get());
    StateUpdateBatchWriter writer(client.communicator);
    std::vector<int> expected;
    for (int code = 0; code <= kMaxStateActionCode; ++code) {
        visitStateAction(code, [&](auto tag) {
            typename decltype(tag)::type action;
            writer.add(action);
            if (code != NOTIFY_HIT_CONFIRM && code != BROADCAST && code != LEVEL_TIMER) expected.push_back(code);
        });
    }
    // Distinct values, so that order and values both show.
    writer.add(moved("hero.2"));
    expected.push_back(MOVED);
    Ice::ByteSeq all;
    writer.finish(all);

    observer.u(all);

    ASSERT_EQ(expected.size(), observer.impl->records.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], observer.impl->records[i].first) << "entry " << i;
        visitStateAction(expected[i], [&](auto tag) {
            typedef typename decltype(tag)::type T;
            const T* record = observer.impl->as<T>(i);
            ASSERT_NE(nullptr, record) << "entry " << i;
            // Equal as the writer sees them: not every structure has a comparison.
            if (i + 1 < expected.size()) {
                EXPECT_EQ(batch(client.communicator, T()), batch(client.communicator, *record)) << "entry " << i;
            }
        });
    }
    EXPECT_EQ(batch(client.communicator, moved("hero.2")),
              batch(client.communicator, *observer.impl->as<SAMoved>(expected.size() - 1)));
}

// The bytes of the disputed members as the server writes them, and what the client reads from
// them: the ride id, a scene object's speed, the variation and target of an action, the order of
// health and maximum, and the order of a scene object's flags.
TEST(LevelObserverU, GoldenBatchesOfTheDisputedMembers) {
    ClientCommunicator client;

    SASceneObjectMoved door;
    door.id = "door";
    door.from = packPosition(0.0f, 0.0f, 0.0f);
    door.to = packPosition(4.0f, 0.0f, 0.0f);
    door.speed = 17;
    SAActionPerformed action;
    action.actorId = "hero1";
    action.position = packPosition(0.0f, 0.0f, 0.0f);
    action.abilityIndex = 2;
    action.targetPosition = packPosition(0.0f, 0.0f, 0.0f);
    action.variation = "heavy";
    action.targetId = "monster.a";
    SASetHealth health;
    health.id = "hero1";
    health.health = 80;
    health.maxHealth = 120;
    SASceneObjectStateChange state;
    state.id = "door";
    state.state = "open";
    state.canInteract = true;
    state.locked = false;
    state.dynamicEnabled = true;

    Ice::ByteSeq golden = bytes({5, 0, 0, 0});
    // MOVED: id, x, z, direction, speed, type, ride id
    golden.push_back(17);
    append(golden, "hero1");
    Ice::ByteSeq rest = bytes({0x20, 0x80, 0x40, 0x80, 64, 85, 1});
    golden.insert(golden.end(), rest.begin(), rest.end());
    append(golden, "train.1");
    // SCENEOBJECT_MOVED: id, from, to, speed
    golden.push_back(21);
    append(golden, "door");
    rest = bytes({0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x80, 0x80, 0x00, 0x80, 0x00, 0x80, 17});
    golden.insert(golden.end(), rest.begin(), rest.end());
    // ACTION_PERFORMED: actor, position, index, target position, variation, destroy, target, results
    golden.push_back(25);
    append(golden, "hero1");
    rest = bytes({0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 2, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80});
    golden.insert(golden.end(), rest.begin(), rest.end());
    append(golden, "heavy");
    golden.push_back(0);
    append(golden, "monster.a");
    golden.push_back(0);
    // SET_HEALTH: id, health, maximum
    golden.push_back(15);
    append(golden, "hero1");
    rest = bytes({80, 0, 0, 0, 120, 0, 0, 0});
    golden.insert(golden.end(), rest.begin(), rest.end());
    // SCENE_OBJECT_STATE_CHANGE: id, state, canInteract, locked, dynamicEnabled
    golden.push_back(37);
    append(golden, "door");
    append(golden, "open");
    rest = bytes({1, 0, 1});
    golden.insert(golden.end(), rest.begin(), rest.end());

    EXPECT_EQ(golden, batch(client.communicator, moved("hero1"), door, action, health, state));

    Observer observer(client);
    observer.u(golden);
    ASSERT_EQ(5u, observer.impl->records.size());
    const SAMoved* m = observer.impl->as<SAMoved>(0);
    ASSERT_TRUE(m);
    EXPECT_EQ("train.1", m->rideObjectId);
    EXPECT_FLOAT_EQ(1.0f, unpackCoordinate(m->x));
    EXPECT_EQ(RUN, m->type);
    const SASceneObjectMoved* d = observer.impl->as<SASceneObjectMoved>(1);
    ASSERT_TRUE(d);
    EXPECT_NEAR(2.0f, unpackRate(d->speed), 0.001f) << "the byte is a speed in units per second";
    EXPECT_FLOAT_EQ(4.0f, unpackPosition(d->to).x);
    const SAActionPerformed* a = observer.impl->as<SAActionPerformed>(2);
    ASSERT_TRUE(a);
    EXPECT_EQ("heavy", a->variation);
    EXPECT_EQ("monster.a", a->targetId);
    const SASetHealth* h = observer.impl->as<SASetHealth>(3);
    ASSERT_TRUE(h);
    EXPECT_EQ(80, h->health);
    EXPECT_EQ(120, h->maxHealth);
    const SASceneObjectStateChange* s = observer.impl->as<SASceneObjectStateChange>(4);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->canInteract);
    EXPECT_FALSE(s->locked);
    EXPECT_TRUE(s->dynamicEnabled);
}

// A batch that does not decode, wherever it fails, applies none of its entries; it is still
// counted as a call of its length.
TEST(LevelObserverU, AMalformedBatchAppliesNothing) {
    ClientCommunicator client;
    const Ice::ByteSeq two = batch(client.communicator, moved("a"), moved("b"));
    Ice::ByteSeq kind54 = batch(client.communicator, moved("a"));
    kind54.push_back(54);
    setCount(kind54, 2);
    const Ice::ByteSeq cut(two.begin(), two.end() - 1);
    Ice::ByteSeq badMovement = batch(client.communicator, moved("a"));
    badMovement[4 + 1 + 2 + 4 + 2] = 7;  // the movement type: 0 to 6 only

    struct Case {
        const char* what;
        Ice::ByteSeq bytes;
    } cases[] = {{"kind 54 in entry two", kind54}, {"a cut last entry", cut}, {"movement type 7", badMovement}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Observer observer(client);
        EXPECT_THROW(observer.u(c.bytes), Ice::Exception);
        EXPECT_TRUE(observer.impl->records.empty());
        EXPECT_EQ(1u, observer.servant->getStatistics().calls);
        EXPECT_EQ(c.bytes.size(), observer.servant->getStatistics().bytes);
    }
}

TEST(LevelObserverU, AnEmptyBatchAppliesNothingAndCountsOneCallOfFourBytes) {
    ClientCommunicator client;
    Observer observer(client);
    observer.u(bytes({0, 0, 0, 0}));
    EXPECT_TRUE(observer.impl->records.empty());
    EXPECT_EQ(1u, observer.servant->getStatistics().calls);
    EXPECT_EQ(4u, observer.servant->getStatistics().bytes);
    EXPECT_TRUE(observer.servant->getStatistics().perKind.empty());
}

// A count the bytes cannot hold is refused before any room is reserved for it.
TEST(LevelObserverU, AHugeCountIsRefusedBeforeAnyAllocation) {
    testsupport::limitAddressSpace();
    ClientCommunicator client;
    Observer observer(client);
    EXPECT_THROW(observer.u(bytes({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0})), Ice::MarshalException);
    EXPECT_THROW(observer.u(bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})), Ice::MarshalException) << "negative";
    EXPECT_TRUE(observer.impl->records.empty());
}

// A kind without a structure reads no payload: the next byte is the next entry's kind.
TEST(LevelObserverU, AKindWithoutAStructureIsLoggedAndTheNextEntryApplied) {
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ClientCommunicator client;
    Observer observer(client);
    Ice::ByteSeq message = batch(client.communicator, moved("a"));
    message.insert(message.begin() + 4, static_cast<Ice::Byte>(MESSAGE));
    setCount(message, 2);
    observer.u(message);
    ASSERT_EQ(1u, observer.impl->records.size());
    EXPECT_EQ(MOVED, observer.impl->records[0].first);
    EXPECT_EQ(1u, capture.count("unknown state update type: 34"));
}

// A handler that throws costs its own record only, with one warning each.
TEST(LevelObserverU, AThrowingHandlerIsLoggedAndTheLaterRecordsApplied) {
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ClientCommunicator client;
    Observer observer(client);
    observer.impl->throwOn = MOVED;
    SAEmote emote;
    emote.id = "a";
    emote.name = "wave";
    observer.u(batch(client.communicator, moved("a"), emote, moved("b")));
    ASSERT_EQ(3u, observer.impl->records.size());
    EXPECT_EQ(EMOTE, observer.impl->records[1].first);
    EXPECT_EQ(MOVED, observer.impl->records[2].first);
    EXPECT_EQ(2u, capture.count("execute\nhandler of kind 17 failed"));
}

// The records hold what the wire held: a null effect stays an empty handle for the handler to skip.
TEST(LevelObserverU, ANullEffectBecomesAnEmptyHandle) {
    ClientCommunicator client;
    Observer observer(client);
    SAAddEntityEffects added;
    added.entityId = "a";
    added.effects = {EntityEffectPtr(), new EntityEffect("fx.1", "b", "")};
    observer.u(batch(client.communicator, added));
    const SAAddEntityEffects* record = observer.impl->as<SAAddEntityEffects>(0);
    ASSERT_TRUE(record);
    ASSERT_EQ(2u, record->effects.size());
    EXPECT_FALSE(record->effects[0]);
    EXPECT_TRUE(record->effects[1]);
}

TEST(LevelObserverU, AHitConfirmationForAnUnknownIdIsLoggedOnly) {
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    testsupport::SceneKit kit;
    ClientCommunicator client;
    Observer observer(client, kit.scene.get());
    SANotifyHitConfirm notice;
    notice.id = "hit.9";
    notice.hit = true;
    observer.u(batch(client.communicator, notice));
    EXPECT_TRUE(observer.impl->records.empty());
    EXPECT_EQ(1u, capture.count("hitConfirm: missing id `hit.9'"));
}

// On destruction: the totals, then one line per kind in ascending code order, the kinds without a
// name as "<UNKNOWN>"; an entry's bytes are its payload without the kind byte.
TEST(LevelObserverU, TheStatisticsAreLoggedPerKindWhenTheObserverGoes) {
    testsupport::ScopedLogLevel debug(kObserverLogger, eng::LEVEL_DEBUG);
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ClientCommunicator client;
    SASetResurrectable resurrectable;
    resurrectable.characterId = "c";
    SAMonsterDied died;
    died.id = "m";
    const Ice::ByteSeq first = batch(client.communicator, died, resurrectable);
    const Ice::ByteSeq second = batch(client.communicator, moved("a"));
    {
        Observer observer(client);
        observer.u(first);
        observer.u(second);
    }
    const std::size_t movedPayload = second.size() - 4 - 1;
    const std::vector<std::string> expected = {
        "u calls: 2 bytes: " + std::to_string(first.size() + second.size()),
        "MOVED: calls: 1 bytes: " + std::to_string(movedPayload),
        "<UNKNOWN>: calls: 1 bytes: 3",
        "<UNKNOWN>: calls: 1 bytes: 2",
    };
    std::vector<std::string> lines;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level == eng::LEVEL_DEBUG && line.message.find("calls:") != std::string::npos)
            lines.push_back(line.message);
    EXPECT_EQ(expected, lines);
}

TEST(LevelObserverU, KindNames) {
    EXPECT_STREQ("ADD_CHARACTER", GameClient::stateActionName(0));
    EXPECT_STREQ("MOVED", GameClient::stateActionName(17));
    EXPECT_STREQ("REMOVE_CONSUMABLE", GameClient::stateActionName(51));
    for (int code : {-1, 52, 53, 54}) EXPECT_STREQ("<UNKNOWN>", GameClient::stateActionName(code)) << code;
}
