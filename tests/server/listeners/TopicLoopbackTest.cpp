// The level topic as it runs: a level server and its clients, each with its own communicator,
// over bidirectional loopback connections. Each client serves its observer "o" on the
// connection it opened, and the server reaches it through that connection, as a level does.
#include "ListenersTestSupport.h"
#include "StandIns.h"

#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "listeners/PublisherUpdate.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <Ice/Ice.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace LevelServer;
using namespace listenerstest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Upper limit for one wait. A condition that comes true ends the wait at once, so only a failing
// test takes this long.
const std::chrono::seconds kWait(30);

// The text identifies the update at the far end: "one" arrives as the line SAServerMessage "one".
eng::Handle<PublisherUpdate> loopbackMessage(const std::string& text) {
    GameContract::SAServerMessage action;
    action.message = text;
    return makePublisherUpdate(action);
}

// What one client's observer received, in arrival order: "init" with the snapshot's scene
// objects, then one line per decoded update.
class Inbox {
public:
    // Called from the client's Ice threads while the test thread polls. The lines of one batch go
    // in under a single lock, so a reader sees the whole batch or none of it.
    void add(const std::vector<std::string>& lines) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
        m_changed.notify_all();
    }
    // Returns a copy, so the test can compare it while more lines arrive.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class ClientObserver : public GameContract::LevelObserver {
public:
    // Keeps only a reference to the inbox, so the inbox must outlive all dispatches to this
    // observer. The fixture destroys the communicators before it frees the clients.
    ClientObserver(Inbox& inbox, const Ice::CommunicatorPtr& communicator)
        : m_inbox(inbox), m_communicator(communicator) {}

    void init(const GameContract::LevelPlayerInfoSeq&, const GameContract::MonsterInfoSeq&,
              const GameContract::SceneObjectInfoSeq& sceneObjects, const GameContract::PropInfoSeq&,
              const Ice::StringSeq&, const GameContract::LevelEffectSeq&, const GameContract::EntityEffectInfoSeq&,
              Ice::Float, const GameContract::SAStartCameraPanSeq&, const GameContract::SAAddPolygonAuraSeq&,
              const GameContract::SAAddEntityAuraSeq&, Ice::Int timerSeconds, bool joinable,
              const Ice::Current&) override {
        // Reduces the snapshot to one line, such as "init door timer 40 joinable" for one scene
        // object. The other parts of the snapshot are ignored.
        std::string line = "init";
        for (const GameContract::SceneObjectInfo& info : sceneObjects)
            line += " " + info.id;
        line += " timer " + std::to_string(timerSeconds) + (joinable ? " joinable" : "");
        m_inbox.add({line});
    }
    void u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current&) override {
        // The pointers refer to Ice's own buffer and hold only during this call, so the bytes are
        // copied before decoding.
        m_inbox.add(decodeBatch(m_communicator, Ice::ByteSeq(data.first, data.second)));
    }
    void destroy(const Ice::Current&) override {}

private:
    Inbox& m_inbox;
    Ice::CommunicatorPtr m_communicator;
};

// The server's door: every request records the connection it came on, so that the server can
// reach the client's observer through it.
class Door : public Ice::Blobject {
public:
    // Receives every operation, ice_ping included, and answers each with an empty result, so no
    // interface is needed.
    bool ice_invoke(const std::vector<Ice::Byte>&, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        Ice::OutputStream stream(current.adapter->getCommunicator(), current.encoding);
        stream.startEncapsulation();
        stream.endEncapsulation();
        stream.finished(out);
        // The connection is stored before the reply leaves. Once the client's ping returns, its
        // connection is therefore in the list.
        std::lock_guard<std::mutex> lock(mutex);
        connections.push_back(current.con);
        return true;
    }

    std::mutex mutex;
    std::deque<Ice::ConnectionPtr> connections;
};
typedef IceUtil::Handle<Door> DoorPtr;

// Kept behind a unique_ptr: the references returned by connect and held by the observer stay valid
// when the vector grows.
struct Client {
    Ice::CommunicatorPtr communicator;
    Inbox inbox;
    GameContract::LevelObserverPrx observer; // on the server's side of the connection
};

class TopicLoopbackTest : public ::testing::Test {
protected:
    TopicLoopbackTest() {
        // Port 0 lets the system choose a free port, so runs side by side do not collide.
        Ice::ObjectAdapterPtr adapter = server->createObjectAdapterWithEndpoints("Level", "tcp -h 127.0.0.1 -p 0");
        door = new Door;
        // Kept as a string because a proxy belongs to its communicator; each client turns it into
        // a proxy of its own.
        doorProxy = adapter->add(door, Ice::stringToIdentity("door"))->ice_toString();
        adapter->activate();
    }

    ~TopicLoopbackTest() override {
        // The topic closes first, while the connections still exist. Destroying the communicators
        // then ends their dispatches before the inboxes are freed. A client whose communicator the
        // test already destroyed and cleared is skipped.
        topic->close();
        for (std::unique_ptr<Client>& client : clients)
            if (client->communicator)
                client->communicator->destroy();
        server->destroy();
    }

    // A client that connects, serves its observer on the connection and knocks, so that the
    // server holds a proxy of the observer on that connection.
    Client& connect() {
        clients.emplace_back(new Client);
        Client& client = *clients.back();
        client.communicator = makeCommunicator();
        Ice::ObjectPrx door = client.communicator->stringToProxy(doorProxy);
        // Has no endpoints: it listens nowhere and serves only requests that come back over the
        // opened connection.
        Ice::ObjectAdapterPtr callbacks = client.communicator->createObjectAdapter("");
        callbacks->add(new ClientObserver(client.inbox, client.communicator), Ice::stringToIdentity("o"));
        callbacks->activate();
        // Attached before the ping, because once the server knows the connection it may send
        // requests for "o" on it.
        door->ice_getConnection()->setAdapter(callbacks);
        door->ice_ping();
        // this-> is needed because the local proxy hides the member. The last entry is this
        // client's, as clients connect one after another and each ping has returned by now.
        std::lock_guard<std::mutex> lock(this->door->mutex);
        client.observer = GameContract::LevelObserverPrx::uncheckedCast(
            this->door->connections.back()->createProxy(Ice::stringToIdentity("o")));
        return client;
    }

    // The entity id is what publishToOthers is matched against; the player id, "s:hero" for hero,
    // is what the log line names.
    eng::Handle<LevelObserver> subscribe(Client& client, const std::string& entityId) {
        eng::Handle<LevelObserver> observer = topic->subscribe(client.observer);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        return observer;
    }

    // Flushes, as the scene's tick does, until `done` holds; the network has no clock to step.
    template <class Done>
    bool flushUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // Tested before each flush, so a condition that already holds returns without flushing. It
        // may run many times, which matters for one with side effects.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            topic->flushObservers();
            // Gives the network threads time to deliver before the next look.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Opens the listeners' log to all levels, so that the message about a lost connection can be
    // found in the capture.
    testsupport::ScopedLogLevel level{"com.corvane.server.listeners", eng::LEVEL_ALL};
    testsupport::CaptureAppender capture;
    Ice::CommunicatorPtr server{makeCommunicator()};
    DoorPtr door;
    std::string doorProxy;
    std::vector<std::unique_ptr<Client> > clients;
    eng::Handle<LevelTopic> topic{new LevelTopic("master/lvl/1/0", nullptr)};
};

TEST_F(TopicLoopbackTest, TheSnapshotArrivesFirstAndTheUpdatesInOrder) {
    eng::Handle<StandInLevel> level(new StandInLevel());
    // Shows up as "timer 40" in the init line, which proves that the level's own state reached the
    // client.
    level->timerSeconds = 40;
    eng::Handle<LevelView> levelView = topic->createLevelView(*level);
    eng::Handle<StandInSceneObject> door(new StandInSceneObject("door"));
    door->createView(*topic);
    Client& client = connect();
    subscribe(client, "hero");
    for (const char* text : {"one", "two", "three"})
        topic->publish(loopbackMessage(text));

    // Four lines are the snapshot and the three texts, all published before the first flush. The
    // fifth is published only after these have arrived, which covers an observer that is already
    // running.
    ASSERT_TRUE(flushUntil([&] { return client.inbox.size() >= 4; }));
    topic->publish(loopbackMessage("four"));
    ASSERT_TRUE(flushUntil([&] { return client.inbox.size() >= 5; }));
    EXPECT_THAT(client.inbox.lines(), ElementsAre("init door timer 40 joinable", "SAServerMessage \"one\"",
                                                  "SAServerMessage \"two\"", "SAServerMessage \"three\"",
                                                  "SAServerMessage \"four\""));
}

TEST_F(TopicLoopbackTest, TheMoverIsPassedOverAndADeadClientIsDroppedWhileOthersReceive) {
    Client& hero = connect();
    Client& rogue = connect();
    subscribe(hero, "hero");
    subscribe(rogue, "rogue");
    topic->publishToOthers("hero", loopbackMessage("hero moved"));
    topic->publish(loopbackMessage("everyone"));
    // The hero gets two lines, the snapshot and "everyone". The rogue gets three, as "hero moved"
    // goes to it as well.
    ASSERT_TRUE(flushUntil([&] { return hero.inbox.size() >= 2 && rogue.inbox.size() >= 3; }));
    EXPECT_THAT(hero.inbox.lines(), ElementsAre(HasSubstr("init"), "SAServerMessage \"everyone\""));
    EXPECT_THAT(rogue.inbox.lines(),
                ElementsAre(HasSubstr("init"), "SAServerMessage \"hero moved\"", "SAServerMessage \"everyone\""));

    hero.communicator->destroy();
    // Tells the fixture's destructor that this communicator is already destroyed.
    hero.communicator = nullptr;
    int sent = 0;
    // Publishes one tick per check, so there is fresh traffic for the dead connection until the
    // topic drops its observer. sent ends up as the number of ticks published.
    ASSERT_TRUE(flushUntil([&] {
        topic->publish(loopbackMessage("tick " + std::to_string(sent++)));
        return topic->getObservers().size() == 1;
    }));
    EXPECT_EQ("rogue", topic->getObservers().front()->getEntityId());
    EXPECT_TRUE(capture.contains("s:hero: lost connection to observer"));

    // The last tick was published in the check that ended the loop, before any flush, so this wait
    // also flushes it. The total is the three earlier lines plus the ticks.
    ASSERT_TRUE(flushUntil([&] { return rogue.inbox.size() == 3u + sent; }));
    const std::vector<std::string> lines = rogue.inbox.lines();
    // Tick i must stand at index 3 + i, so a lost, repeated or swapped tick fails the comparison.
    for (int i = 0; i < sent; ++i)
        EXPECT_EQ("SAServerMessage \"tick " + std::to_string(i) + "\"", lines.at(3 + i));
}

TEST_F(TopicLoopbackTest, CloseSendsTheLastUpdatesAndNothingAfter) {
    Client& client = connect();
    subscribe(client, "hero");
    // Waits for the snapshot first, so that the rest of the test concerns only updates around the
    // close.
    ASSERT_TRUE(flushUntil([&] { return client.inbox.size() >= 1; }));
    GameContract::SAFailLevel fail;
    fail.messageCgo = "cgo.failed";
    topic->publish(makePublisherUpdate(fail));
    topic->close();
    // Neither this publish nor the flush after it may reach the client; the expected lines leave
    // no place for the text.
    topic->publish(loopbackMessage("after close"));
    topic->flushObservers();

    // A two-way request on the same connection returns once everything sent before it has
    // been dispatched to the client.
    GameContract::SAServerMessage marker;
    marker.message = "marker";
    // The marker is encoded by hand and sent straight through the observer's proxy, since the
    // topic is closed. Without it, an absent "after close" could just mean that it had not arrived
    // yet.
    GameContract::StateUpdateBatchWriter writer(server);
    writer.add(marker);
    Ice::ByteSeq batch;
    writer.finish(batch);
    // The batch holds one update and so is not empty, which makes taking the address of its first
    // byte valid.
    client.observer->u(std::make_pair(&batch[0], &batch[0] + batch.size()));
    // SAFailLevel has no members overload and reads as bytes: 0a is the length 10, followed by the
    // ten characters of "cgo.failed".
    EXPECT_THAT(client.inbox.lines(),
                ElementsAre(HasSubstr("init"), "SAFailLevel bytes 0a 63 67 6f 2e 66 61 69 6c 65 64",
                            "SAServerMessage \"marker\""));
}

} // namespace
