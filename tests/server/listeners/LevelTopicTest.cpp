// The level topic and its observers over a recording sink: what a new subscriber receives and
// when, who an update reaches, how a flush in flight holds the next delivery back, and how
// observers are lost and dropped.
#include "ListenersTestSupport.h"
#include "StandIns.h"

#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "listeners/PublisherUpdate.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <Ice/LocalException.h>
#include <IceUtil/Exception.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace LevelServer;
using namespace listenerstest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Makes an update that decodes to a line with its text, so that the tests can tell by content
// which updates arrived and in what order.
eng::Handle<PublisherUpdate> message(const std::string& text) {
    GameContract::SAServerMessage action;
    action.message = text;
    return makePublisherUpdate(action);
}

class LevelTopicTest : public ::testing::Test {
protected:
    // Ice wants a communicator destroyed explicitly, and this body runs before the members, the
    // topic among them, are released.
    ~LevelTopicTest() override { communicator->destroy(); }

    // A subscriber whose sink the test keeps.
    eng::Handle<LevelObserver> subscribe(eng::Handle<RecordingSink>& sink, const std::string& entityId = "") {
        sink = new RecordingSink(communicator);
        // The snapshot and the first flush happen inside this call, so the sink has recorded both
        // by the time the ids are set. The player id is what the log messages put in front.
        eng::Handle<LevelObserver> observer = topic->subscribe(sink);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        return observer;
    }

    testsupport::ScopedLogLevel level{"com.corvane.server.listeners", eng::LEVEL_ALL};
    testsupport::CaptureAppender capture;
    Ice::CommunicatorPtr communicator{makeCommunicator()};
    // Without a scene nothing ticks, so a delivery happens when a test calls flushObservers or
    // close.
    eng::Handle<LevelTopic> topic{new LevelTopic("master/lvl/1/0", nullptr)};
};

TEST_F(LevelTopicTest, ASubscriberGetsTheSnapshotFirstAndOnlyTheUpdatesAfterIt) {
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    // Nobody is subscribed yet, and the topic keeps no history: the text turns up neither in the
    // snapshot nor in the updates.
    topic->publish(message("before anyone"));
    door->createView(*topic); // in the same tick as the subscription

    eng::Handle<RecordingSink> sink;
    eng::Handle<LevelObserver> observer = subscribe(sink, "hero");
    ASSERT_EQ(1u, sink->snapshots.size());
    // The door entered through its view, so it is part of the snapshot although it came before the
    // subscriber. The level's timer line closes the list.
    EXPECT_THAT(sink->snapshots[0], ElementsAre(HasSubstr("sceneObject \"door\" state \"closed\""), "timer 0 joinable false"));
    // The snapshot goes out, then an empty flush that the first delivery waits for.
    EXPECT_THAT(sink->events, ElementsAre("init", "flush"));
    EXPECT_TRUE(observer->getPending().empty());

    topic->publish(message("one"));
    topic->publish(message("two"));
    topic->flushObservers();
    // "u 2" is one batch of two updates. Publishing only adds to the pending list, and the flush
    // sends the list as a whole.
    EXPECT_THAT(sink->events, ElementsAre("init", "flush", "u 2", "flush"));
    EXPECT_THAT(sink->updates(), ElementsAre("SAServerMessage \"one\"", "SAServerMessage \"two\""));
}

TEST_F(LevelTopicTest, UpdatesToOthersPassOverTheMoverOnly) {
    eng::Handle<RecordingSink> mover, other, inactive;
    subscribe(mover, "hero");
    subscribe(other, "rogue");
    subscribe(inactive, ""); // not activated yet: receives everything, unless the id is empty too

    // An observer is passed over when its entity id equals the given one. "hero" skips the mover,
    // "nobody" matches no id and reaches the three of them, and the empty id skips the observer
    // that has not been activated.
    topic->publishToOthers("hero", message("hero moved"));
    topic->publishToOthers("nobody", message("to all"));
    topic->publishToOthers("", message("to the activated"));
    topic->flushObservers();

    EXPECT_THAT(mover->updates(), ElementsAre("SAServerMessage \"to all\"", "SAServerMessage \"to the activated\""));
    EXPECT_THAT(other->updates(), ElementsAre("SAServerMessage \"hero moved\"", "SAServerMessage \"to all\"",
                                              "SAServerMessage \"to the activated\""));
    EXPECT_THAT(inactive->updates(), ElementsAre("SAServerMessage \"hero moved\"", "SAServerMessage \"to all\""));
}

TEST_F(LevelTopicTest, AFlushInFlightHoldsTheNextDeliveryUntilItCompletes) {
    eng::Handle<RecordingSink> slow, fast;
    subscribe(slow, "slow");
    subscribe(fast, "fast");
    // Set after the subscription, so the flush begun there now counts as unfinished. The next
    // delivery looks at that flush first and sends nothing while it is open.
    slow->holdFlushes = true; // its subscription flush has not completed

    topic->publish(message("1"));
    topic->flushObservers();
    topic->publish(message("2"));
    topic->flushObservers();
    topic->publish(message("3"));
    topic->flushObservers();
    EXPECT_THAT(slow->events, ElementsAre("init", "flush")) << "nothing sent while the flush is in flight";
    // The fast observer is served at each of the three calls, so one slow observer does not hold
    // back the others.
    EXPECT_THAT(fast->events, ElementsAre("init", "flush", "u 1", "flush", "u 1", "flush", "u 1", "flush"));

    // The flush can now complete, and the three updates that piled up leave together and in order.
    slow->holdFlushes = false;
    topic->flushObservers();
    EXPECT_THAT(slow->events, ElementsAre("init", "flush", "u 3", "flush")) << "all of them in one batch";
    EXPECT_THAT(slow->updates(),
                ElementsAre("SAServerMessage \"1\"", "SAServerMessage \"2\"", "SAServerMessage \"3\""));

    // An empty pending list sends nothing and begins no flush.
    topic->flushObservers();
    EXPECT_EQ(4u, slow->events.size());
}

TEST_F(LevelTopicTest, AFailedDeliveryLosesThatObserverOnly) {
    eng::Handle<RecordingSink> broken, refused, healthy;
    eng::Handle<LevelObserver> brokenObserver = subscribe(broken, "a");
    subscribe(refused, "b");
    subscribe(healthy, "c");
    // Set once the subscription flush has been sent, so the flush after "1" is the one that fails.
    // "1" has reached the sink by then, and "2" has not when the failure is noticed.
    broken->failFlush.reset(new Ice::ConnectionLostException(__FILE__, __LINE__));
    topic->publish(message("1"));
    topic->flushObservers(); // the failure of the first flush shows when the next one is ended
    // This one fails earlier, while the batch with "2" is being queued, so "2" does not reach that
    // sink either.
    refused->failQueue.reset(new Ice::CommunicatorDestroyedException(__FILE__, __LINE__));
    topic->publish(message("2"));
    topic->flushObservers();

    EXPECT_TRUE(brokenObserver->isLost());
    EXPECT_TRUE(brokenObserver->getPending().empty());
    // Both losses are dealt with during the walk over the observers, and the walk still reaches
    // the healthy one.
    ASSERT_EQ(1u, topic->getObservers().size());
    EXPECT_EQ("c", topic->getObservers().front()->getEntityId());
    EXPECT_THAT(healthy->updates(), ElementsAre("SAServerMessage \"1\"", "SAServerMessage \"2\""));
    EXPECT_THAT(broken->updates(), ElementsAre("SAServerMessage \"1\""));
    EXPECT_THAT(refused->updates(), ElementsAre("SAServerMessage \"1\""));
    // Exactly one message for each lost observer: it leaves the topic at once, so later walks do
    // not meet it again.
    EXPECT_EQ(1u, capture.count("s:a: lost connection to observer\n"));
    EXPECT_EQ(1u, capture.count("s:b: lost connection to observer\n"));
    EXPECT_TRUE(capture.contains("ConnectionLostException"));

    // A lost observer receives nothing more, even through its own handle.
    brokenObserver->enqueue(message("late"));
    EXPECT_TRUE(brokenObserver->getPending().empty());
    // flush reports false for a lost observer, and enqueue above leaves the pending list empty.
    EXPECT_FALSE(brokenObserver->flush());
}

TEST_F(LevelTopicTest, ALostObserverStaysUntilAWalkMeetsIt) {
    eng::Handle<RecordingSink> mover, other;
    eng::Handle<LevelObserver> moverObserver = subscribe(mover, "hero");
    subscribe(other, "rogue");
    moverObserver->markLost();

    // The mover is skipped by its id before its state is looked at, so the lost observer is still
    // in the list afterwards.
    topic->publishToOthers("hero", message("passes the mover over"));
    EXPECT_EQ(2u, topic->getObservers().size());
    // A plain publish visits every observer, finds the lost one and removes it.
    topic->publish(message("meets it"));
    EXPECT_EQ(1u, topic->getObservers().size());
}

TEST_F(LevelTopicTest, AnUpdateThatCannotBeEncodedLosesTheObserverAndSendsNothing) {
    eng::Handle<RecordingSink> sink;
    eng::Handle<LevelObserver> observer = subscribe(sink, "hero");
    // Value-initialized, so the fields not set below are zero or empty and the type is the one
    // thing the encoder can refuse.
    GameContract::SAMoved moved = GameContract::SAMoved();
    moved.id = "hero";
    moved.type = static_cast<GameContract::MovementType>(7);
    topic->publish(message("fine"));
    topic->publish(makePublisherUpdate(moved));
    // The pending list is encoded as a whole before anything is sent. The good update ahead of the
    // bad one is therefore lost with it, and the sink records nothing beyond its subscription.
    topic->flushObservers();

    EXPECT_TRUE(observer->isLost());
    EXPECT_TRUE(topic->getObservers().empty());
    EXPECT_THAT(sink->events, ElementsAre("init", "flush"));
    EXPECT_TRUE(capture.contains("enumerator out of range"));
}

TEST_F(LevelTopicTest, AnObserverThatFallsTooFarBehindIsDropped) {
    eng::Handle<RecordingSink> slow, fast;
    eng::Handle<LevelObserver> slowObserver = subscribe(slow, "slow");
    subscribe(fast, "fast");
    slow->holdFlushes = true;

    // By count: the fast one delivers as it goes, the slow one's list fills up.
    for (size_t i = 0; i <= LevelObserver::MAX_PENDING_UPDATES; ++i) {
        topic->publish(message("m"));
        // Flushing at 0, 1000 and so on up to 8000 keeps the fast observer's list far below the
        // limit.
        if (i % 1000 == 0)
            topic->flushObservers();
    }
    EXPECT_TRUE(slowObserver->isLost());
    EXPECT_TRUE(slowObserver->getPending().empty());
    EXPECT_TRUE(capture.contains("s:slow: observer fell behind (8193 updates"));
    // Delivers the 192 updates published after the flush at 8000, so that the fast observer ends
    // with the full count.
    topic->flushObservers();
    ASSERT_EQ(1u, topic->getObservers().size());
    EXPECT_EQ(LevelObserver::MAX_PENDING_UPDATES + 1, fast->updates().size());

    // By bytes: five messages of 100 KiB fit, the sixth does not.
    eng::Handle<RecordingSink> big;
    // The byte limit lies between 5 * 102400 = 512000 and 6 * 102400 = 614400 bytes of text. Six
    // updates are nowhere near the limit by count, so size alone decides here.
    eng::Handle<LevelObserver> bigObserver = subscribe(big, "big");
    big->holdFlushes = true;
    for (int i = 0; i < 5; ++i)
        topic->publish(message(std::string(100 * 1024, 'x')));
    EXPECT_FALSE(bigObserver->isLost());
    topic->publish(message(std::string(100 * 1024, 'x')));
    EXPECT_TRUE(bigObserver->isLost());
}

TEST_F(LevelTopicTest, CloseSendsTheLastUpdatesThenNothing) {
    eng::Handle<RecordingSink> sink;
    eng::Handle<LevelObserver> observer = subscribe(sink, "hero");
    GameContract::SAFailLevel fail;
    fail.messageCgo = "cgo.failed";
    // Published but not flushed, so the update reaches the sink only if close sends what is
    // pending.
    topic->publish(makePublisherUpdate(fail));
    topic->close();

    EXPECT_THAT(sink->updates(), ElementsAre(HasSubstr("SAFailLevel")));
    EXPECT_TRUE(observer->isLost());
    EXPECT_TRUE(topic->getObservers().empty());
    EXPECT_FALSE(topic->getScene());

    // The events are counted after the close, so the comparison below shows that neither publish
    // nor flush touches the sink any more.
    const size_t events = sink->events.size();
    topic->publish(message("after close"));
    topic->flushObservers();
    EXPECT_EQ(events, sink->events.size());
    EXPECT_TRUE(observer->getPending().empty());
}

TEST_F(LevelTopicTest, ANullProxyIsRefusedAndNothingIsAdded) {
    // The null proxy is refused before an observer is added, so the failed call leaves the topic
    // as it was.
    EXPECT_THROW(topic->subscribe(GameContract::LevelObserverPrx()), IceUtil::NullHandleException);
    EXPECT_TRUE(topic->getObservers().empty());
}

TEST_F(LevelTopicTest, ViewsLeaveTheSnapshotWhenTheyAreRemoved) {
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    eng::Handle<StandInSceneObject> gate(new StandInSceneObject("gate"));
    door->createView(*topic);
    gate->createView(*topic);
    // Detaching takes the view out of the topic, but the entity keeps its handle, which is why a
    // second call is possible.
    door->view->detach();
    door->view->detach(); // a second time changes nothing
    EXPECT_EQ(1u, topic->getViews().size());

    eng::Handle<RecordingSink> sink;
    subscribe(sink);
    // The snapshot is built from the views present at the subscription, so the door is missing and
    // the gate remains.
    EXPECT_THAT(sink->snapshots[0], ElementsAre(HasSubstr("\"gate\""), "timer 0 joinable false"));
    EXPECT_TRUE(sink->batches.empty()) << "scene objects publish nothing when they come or go";
}

} // namespace
