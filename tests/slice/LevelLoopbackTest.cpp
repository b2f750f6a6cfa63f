// The level contract as it runs: a client and a stub level server, each with its own
// communicator, over one bidirectional loopback connection. The client serves its observer
// "o" and callback "l" on that connection; the server reaches them through it.
#include "ContractTestStreams.h"

#include <GameContract/AssetPath.h>
#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

using namespace GameContract;

namespace {

// Runs both ends of the level contract in one process and checks what each side receives. A test
// calls the facade proxy, the stub handles the call in the server's communicator and calls back
// over the same connection, and the client's two servants log those calls in a shared inbox that
// the test waits on. SetUp has to attach the callback adapter to the connection before a test
// enters the level, otherwise the server's requests find no servant. The remaining tests cover
// exceptions, out parameters, bad enumerators, built-in operations and asset chunks, the last over
// a second adapter with its own endpoint.
const std::chrono::seconds kWait(30);

// What the client's servants received, in arrival order.
class Inbox {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // The count covers all events since the fixture was built, not those since the last call.
    // Returns false if kWait passes first, and extra events do not make it fail. Because the
    // predicate is tested before sleeping, events that arrived before the call count too.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_events.size() >= count; });
    }
    // Returns a copy taken under the lock, so the caller can compare it while servants go on
    // adding.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    // Written by the servants before they add their event.
    Vector spawn;
    Ice::ByteSeq batch;
    LevelPlayerInfoSeq players;
    LevelEffectSeq levelEffects;
    EntityEffectInfoSeq entityEffects;
    float cameraZoom = 0;
    int countdown = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class ClientObserver : public LevelObserver {
public:
    // Keeps a reference, so the inbox must outlive the servant's last dispatch. TearDown ensures
    // this by destroying the client communicator before the fixture's members go.
    explicit ClientObserver(Inbox& inbox) : m_inbox(inbox) {}
    void init(const LevelPlayerInfoSeq& players, const MonsterInfoSeq&, const SceneObjectInfoSeq&, const PropInfoSeq&,
              const Ice::StringSeq&, const LevelEffectSeq& levelEffects, const EntityEffectInfoSeq& entityEffects,
              Ice::Float cameraZoom, const SAStartCameraPanSeq&, const SAAddPolygonAuraSeq&,
              const SAAddEntityAuraSeq&, Ice::Int startCountdown, bool, const Ice::Current&) override {
        m_inbox.players = players;
        m_inbox.levelEffects = levelEffects;
        m_inbox.entityEffects = entityEffects;
        m_inbox.cameraZoom = cameraZoom;
        m_inbox.countdown = startCountdown;
        // Has to stay last: it wakes a waiting test, which then reads the five fields above
        // without a lock.
        m_inbox.add("init");
    }
    void u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current&) override {
        // The range points into the request's buffer, which is valid for the length of this
        // dispatch, so the bytes are copied for the test to decode later.
        m_inbox.batch.assign(data.first, data.second);
        m_inbox.add("u");
    }
    void destroy(const Ice::Current&) override { m_inbox.add("destroy"); }

private:
    Inbox& m_inbox;
};

// Records moveTo, exitLevel and moveFailed, the three callbacks the tests look at. The other
// operations are there because the servant must implement them to be instantiated, and a call to
// one of them leaves no event.
class ClientCallback : public LevelCallback {
public:
    explicit ClientCallback(Inbox& inbox) : m_inbox(inbox) {}
    void moveTo(const Vector& position, const Ice::Current&) override {
        m_inbox.spawn = position;
        m_inbox.add("moveTo");
    }
    void exitLevel(const Ice::Current&) override { m_inbox.add("exitLevel"); }
    void moveFailed(const std::string&, const Ice::Current&) override { m_inbox.add("moveFailed"); }

    void message(const std::string&, const Ice::Current&) override {}
    void updateHealth(Ice::Int, const std::string&, const Ice::Current&) override {}
    void updateEnergy(Ice::Int, const std::string&, const Ice::Current&) override {}
    void updateModeAbilityState(Ice::Byte, bool, const Ice::Current&) override {}
    void givePowerup(const std::string&, const Ice::Current&) override {}
    void updateCurrency(Ice::Int, const Ice::Current&) override {}
    void achievementCompleted(const std::string&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void achievementFailed(const std::string&, const Ice::Current&) override {}
    void achievementUpdated(const std::string&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void goalState(const GoalInfoSeq&, const Ice::Current&) override {}
    void usePowerupResponse(bool, const Ice::Current&) override {}
    void applyEnergyPowerup(const Ice::Current&) override {}
    void resurrect(const std::string&, bool, const Ice::Current&) override {}
    void checkpoint(const Ice::Current&) override {}
    void swapPending(const std::string&, const Ice::Current&) override {}
    void airlockPending(Ice::Int, const Ice::Current&) override {}
    void airlockCanceled(const Ice::Current&) override {}
    void resetAbilityCooldown(Ice::Byte, const Ice::Current&) override {}
    void addLives(Ice::Int, const Ice::Current&) override {}
    void addCoins(Ice::Int, const Ice::Current&) override {}

private:
    Inbox& m_inbox;
};

// The level server's side: answers enterLevel with moveTo, and subscribe with init followed
// by one batch of updates, through proxies on the caller's connection.
class StubFacade : public LevelFacade {
public:
    void enterLevel(const Ice::Current& current) override {
        // createProxy binds the proxy to the connection this request came in on, so the client
        // needs no endpoint of its own. uncheckedCast makes no remote call, so the dispatch does
        // not wait on a client that is itself waiting for enterLevel to return.
        callback = LevelCallbackPrx::uncheckedCast(current.con->createProxy(Ice::stringToIdentity("l")));
        // Sent oneway and asynchronously, so moveTo may be handled before or after enterLevel
        // returns to the caller, which is why the tests wait on the inbox. The stored callback
        // stays twoway for tests that call it directly.
        LevelCallbackPrx::uncheckedCast(callback->ice_oneway())->begin_moveTo(packPosition(1.5f, 0.0f, -2.0f));
    }

    void subscribe_async(const AMD_LevelFacade_subscribePtr& cb, const Ice::Current& current) override {
        LevelObserverPrx observer =
            LevelObserverPrx::uncheckedCast(current.con->createProxy(Ice::stringToIdentity("o")));
        // Answers first, so the caller's subscribe can return while init and the batch are still
        // on their way. Its return therefore says nothing about what the observer has received.
        cb->ice_response();

        LevelPlayerInfo player;
        player.playerId = "s:42";
        player.characterId = "hero1";
        // Health and maximum differ, so swapping them in the marshalling would show in the test.
        player.state.health = 80;
        player.state.maxHealth = 100;
        LevelEffectSeq levelEffects(1, new LevelEffect("le1", "fx.fire", packPosition(2, 0, 3), packAngle(1.0f)));
        EntityEffectInfoSeq entityEffects(
            1, new EntityEffectInfo("hero1", new KnockBackEffect("fx1", "monster.a", "entityfx.knockback",
                                                                 packPosition(1, 0, 1), 10, 20, 5, true, false, "x")));
        // Issued before the batch is built and flushed, because the test expects init ahead of u.
        // The result handle is dropped, so an init that failed would show up as a missing event.
        observer->begin_init(LevelPlayerInfoSeq(1, player), MonsterInfoSeq(), SceneObjectInfoSeq(), PropInfoSeq(),
                             Ice::StringSeq(), levelEffects, entityEffects, 1.5f, SAStartCameraPanSeq(),
                             SAAddPolygonAuraSeq(), SAAddEntityAuraSeq(), 3, false);

        // Both updates go into one byte sequence, and the order of the add calls is the order in
        // which the client must decode them: MOVED, then SERVER_MESSAGE.
        StateUpdateBatchWriter writer(current.adapter->getCommunicator());
        SAMoved moved;
        moved.id = "hero1";
        moved.x = packCoordinate(4);
        moved.z = packCoordinate(5);
        moved.direction = 0;
        moved.speed = packRate(10);
        moved.type = RUN;
        writer.add(moved);
        SAServerMessage message;
        message.message = "welcome";
        writer.add(message);
        writer.finish(sentBatch);

        // A call on a batch proxy is queued, so u alone sends nothing. The flush has to go through
        // this same proxy, which holds the queue, and it is asynchronous so that the dispatch does
        // not block.
        LevelObserverPrx batch = LevelObserverPrx::uncheckedCast(observer->ice_batchOneway());
        batch->u(std::make_pair(sentBatch.data(), sentBatch.data() + sentBatch.size()));
        batch->begin_ice_flushBatchRequests();
    }

    // Has three outcomes: "bad" fails with a reason, "empty" fails with an empty one to show that
    // the exception type travels without any text, and other lines succeed. Failures go through cb
    // because an asynchronously dispatched operation completes through its callback object.
    void slash_async(const AMD_LevelFacade_slashPtr& cb, const std::string& line, const Ice::Current&) override {
        if (line == "bad")
            cb->ice_exception(CommandFailedException("invalid command"));
        else if (line == "empty")
            cb->ice_exception(CommandFailedException(""));
        else
            cb->ice_response();
    }

    // Not among activate's declared exceptions.
    void activate_async(const AMD_LevelFacade_activatePtr& cb, const Ice::Current&) override {
        // The caller therefore gets an Ice::UnknownUserException whose text names this type, and
        // the test searches for that name.
        cb->ice_exception(ActionFailedException("not now"));
    }

    // destroy declares none.
    void destroy_async(const AMD_LevelFacade_destroyPtr& cb, const Ice::Current&) override {
        cb->ice_exception(FailureException("failed to destroy the facade: gone"));
    }

    // An empty request gets an empty answer. Otherwise the exception carries the first id back,
    // which lets the test check a structure inside an exception.
    void getAssetDependencies_async(const AMD_LevelFacade_getAssetDependenciesPtr& cb, const AssetIdSeq& ids,
                                    const Ice::Current&) override {
        if (ids.empty())
            cb->ice_response(AssetDependencySeq());
        else
            cb->ice_exception(AssetNotExistException(ids.front()));
    }

    // The unnamed second sequence is left untouched and must arrive empty. The asset type depends
    // on the platform, CLIENT_LEVEL for PLATFORM_TABLET and LEVEL otherwise, so the result also
    // shows that the input argument reached the servant.
    void getAssets(PlatformType platform, AssetDescSeq& assets, AssetDescSeq&, AssetId& asset,
                   const Ice::Current&) override {
        AssetDesc desc;
        desc.name = "model.a";
        desc.type = MODEL;
        desc.bytes = 0; // empty checksum, no bytes
        assets.push_back(desc);
        asset.name = "level.a";
        asset.type = platform == PLATFORM_TABLET ? CLIENT_LEVEL : LEVEL;
    }

    void move(const Vector&, Ice::Byte, Ice::Byte, MovementType, const std::string&, const Ice::Current&) override {
        // Counts calls whose parameters were decoded successfully; the enumerator test needs this
        // to stay 0.
        ++moves;
    }

    void streamAssets_async(const AMD_LevelFacade_streamAssetsPtr& cb, const AssetIdSeq&, const Ice::Current&) override {
        cb->ice_response();
    }
    void interact(const std::string&, const Ice::Current&) override {}
    void emote(const std::string&, const Ice::Current&) override {}
    void resurrect(const Ice::Current&) override {}
    void resurrectFinished(const Ice::Current&) override {}
    void startResurrect(const std::string&, const Ice::Current&) override {}
    void abortResurrect(const Ice::Current&) override {}
    void endResurrect(const Ice::Current&) override {}
    void swap(const Vector&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void updateOngoingAbility(Ice::Byte, const HitInfoSeq&, const Vector&, const Ice::Current&) override {}
    void endOngoingAbility(Ice::Byte, const Ice::Current&) override {}
    void perform(Ice::Byte, const std::string&, const HitInfoSeq&, const Vector&, const VectorSeq&, bool,
                 const Ice::Current&) override {}
    void setAbilityMode(Ice::Byte, const Vector&, bool, const Ice::Current&) override {}
    void confirmResultHit(const std::string&, bool, Ice::Int, const Ice::Current&) override {}
    void pickup(const std::string&, const Ice::Current&) override {}
    void usePowerup(const Ice::Current&) override {}
    void say(const std::string&, const Ice::Current&) override {}
    void dash(const Vector&, const Vector&, Ice::Byte, const std::string&, const Ice::Current&) override {}
    void stop(const Vector&, const Ice::Current&) override {}
    void publishHealth(Ice::Int, const std::string&, const Ice::Current&) override {}
    void cameraPanArrived(const std::string&, const Ice::Current&) override {}
    void cameraPanReturned(const std::string&, const Ice::Current&) override {}
    void auraEnter(const std::string&, const Vector&, const Ice::Current&) override {}
    void auraLeave(const std::string&, const Vector&, const Ice::Current&) override {}
    void getGoalState(const Ice::Current&) override {}
    void teleportCompleted(const Ice::Current&) override {}
    void loadLastCheckpoint(const Ice::Current&) override {}

    LevelCallbackPrx callback; // on the client's connection, set by enterLevel
    // The batch as the server wrote it, kept for a byte comparison with what the observer
    // received. It is complete before u is sent, so a test may read it once the "u" event is
    // there.
    Ice::ByteSeq sentBatch;
    int moves = 0;
};
typedef IceUtil::Handle<StubFacade> StubFacadePtr;

class LevelLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // The hand-made request below makes the server's dispatch fail on purpose.
        server = contracttest::makeCommunicator({{"Ice.Warn.Dispatch", "0"}});
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The client
        // learns the real port from the stringified proxy below.
        Ice::ObjectAdapterPtr serverAdapter =
            server->createObjectAdapterWithEndpoints("Level", "tcp -h 127.0.0.1 -p 0");
        // The fixture holds its own handle besides the adapter's, so tests can inspect the stub's
        // fields.
        stub = new StubFacade;
        Ice::ObjectPrx served = serverAdapter->add(stub, Ice::stringToIdentity("f"));
        // Has to come before checkedCast, which makes a remote call and would get no answer from
        // an adapter that is not yet active.
        serverAdapter->activate();

        client = contracttest::makeCommunicator();
        // Rebuilding the proxy from text ties it to the client's communicator, so calls cross TCP.
        // checkedCast asks the server whether it supports the interface, which also opens the
        // connection used below.
        facade = LevelFacadePrx::checkedCast(client->stringToProxy(served->ice_toString()));
        ASSERT_TRUE(facade);
        // An empty name creates an adapter without endpoints, reachable through a connection it is
        // attached to.
        Ice::ObjectAdapterPtr callbacks = client->createObjectAdapter("");
        callbacks->add(new ClientObserver(inbox), Ice::stringToIdentity("o"));
        callbacks->add(new ClientCallback(inbox), Ice::stringToIdentity("l"));
        callbacks->activate();
        // From here on the client's outgoing connection also dispatches requests for "o" and "l".
        // It has to be the connection that carries the facade's calls, because the stub calls back
        // on the one each request came in on.
        facade->ice_getConnection()->setAdapter(callbacks);
    }

    // Also runs when SetUp stopped early, hence the null checks. destroy waits for running
    // dispatches, so no servant touches the inbox while the fixture's members are being destroyed.
    void TearDown() override {
        if (client)
            client->destroy();
        if (server)
            server->destroy();
    }

    Ice::CommunicatorPtr server;
    Ice::CommunicatorPtr client;
    StubFacadePtr stub;
    LevelFacadePrx facade;
    Inbox inbox;
};

// Runs `f` and returns the text of the Ice::UnknownUserException it raises.
template <class F>
std::string unknownUserException(F f) {
    try {
        f();
    } catch (const Ice::UnknownUserException& e) {
        return e.unknown;
    }
    // Holds no type name, so when a call wrongly succeeds the caller's find returns npos and the
    // expectation fails. Exceptions of other types pass through and fail the test directly.
    return "no exception";
}

} // namespace

TEST_F(LevelLoopback, EnterSubscribeThenInitAndOneBatchArriveInOrder) {
    facade->enterLevel();
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(packPosition(1.5f, 0.0f, -2.0f), inbox.spawn);

    facade->subscribe();
    // Three in total: the moveTo already seen, then init and u.
    ASSERT_TRUE(inbox.waitFor(3));
    const std::vector<std::string> order = {"moveTo", "init", "u"};
    EXPECT_EQ(order, inbox.events());

    // The initial state, with instances under compact ids (LevelEffect, KnockBackEffect).
    ASSERT_EQ(1u, inbox.players.size());
    EXPECT_EQ("s:42", inbox.players[0].playerId);
    EXPECT_EQ(100, inbox.players[0].state.maxHealth);
    EXPECT_EQ(80, inbox.players[0].state.health);
    EXPECT_EQ(1.5f, inbox.cameraZoom);
    EXPECT_EQ(3, inbox.countdown);
    ASSERT_EQ(1u, inbox.levelEffects.size());
    EXPECT_EQ("fx.fire", inbox.levelEffects[0]->cgo);
    EXPECT_EQ(packAngle(1.0f), inbox.levelEffects[0]->orientation);
    ASSERT_EQ(1u, inbox.entityEffects.size());
    EXPECT_EQ("hero1", inbox.entityEffects[0]->entityId);
    // The cast gives null if just a base part of the instance had been rebuilt, so this checks
    // that the derived type survived the trip.
    KnockBackEffectPtr knockBack = KnockBackEffectPtr::dynamicCast(inbox.entityEffects[0]->effect);
    ASSERT_TRUE(knockBack);
    EXPECT_EQ("x", knockBack->label);
    EXPECT_TRUE(knockBack->died);

    // The batch arrives as the one byte range the server wrote, and decodes in order.
    EXPECT_EQ(contracttest::hex(stub->sentBatch), contracttest::hex(inbox.batch));
    std::vector<int> codes;
    std::string message;
    // The lambda is instantiated for each structure type. if constexpr discards the access to
    // message for the types that have no such member, which would otherwise not compile.
    readStateUpdateBatch(client, std::make_pair(inbox.batch.data(), inbox.batch.data() + inbox.batch.size()),
                         [&](StateActionCode code, const auto& action) {
                             codes.push_back(code);
                             if constexpr (std::is_same<std::decay_t<decltype(action)>, SAServerMessage>::value)
                                 message = action.message;
                         });
    EXPECT_EQ(std::vector<int>({MOVED, SERVER_MESSAGE}), codes);
    EXPECT_EQ("welcome", message);
}

TEST_F(LevelLoopback, CallbacksTheServerNeverSendsAreStillDispatched) {
    facade->enterLevel();
    ASSERT_TRUE(inbox.waitFor(1));
    // enterLevel stores callback before it sends moveTo, so having seen that event means the proxy
    // is set.
    ASSERT_TRUE(stub->callback);
    // These calls are twoway and synchronous: each returns after the servant has run and replied,
    // so the events can be compared without another wait.
    stub->callback->exitLevel();
    stub->callback->moveFailed("blocked");
    const std::vector<std::string> order = {"moveTo", "exitLevel", "moveFailed"};
    EXPECT_EQ(order, inbox.events());
    EXPECT_EQ("::GameContract::LevelCallback", stub->callback->ice_id());
    const Ice::StringSeq ids = {"::GameContract::LevelCallback", "::Ice::Object"};
    EXPECT_EQ(ids, stub->callback->ice_ids());
}

TEST_F(LevelLoopback, DeclaredExceptionsArriveAsThemselvesOthersAsUnknown) {
    try {
        facade->slash("bad");
        FAIL() << "slash accepted";
    } catch (const CommandFailedException& e) {
        EXPECT_EQ("invalid command", e.reason);
    }
    // Caught through the base class to show that a handler for FailureException also receives the
    // derived type. The cast confirms that the exception was not cut down to its base on the way.
    try {
        facade->slash("empty");
        FAIL() << "slash accepted";
    } catch (const FailureException& e) {
        EXPECT_TRUE(dynamic_cast<const CommandFailedException*>(&e));
        EXPECT_EQ("", e.reason);
    }
    facade->slash("fine");

    AssetId missing = {"level.gone", SERVER_LEVEL};
    try {
        facade->getAssetDependencies(AssetIdSeq(1, missing));
        FAIL() << "missing asset accepted";
    } catch (const AssetNotExistException& e) {
        EXPECT_EQ(missing, e.id);
    }
    EXPECT_TRUE(facade->getAssetDependencies(AssetIdSeq()).empty());

    EXPECT_NE(std::string::npos,
              unknownUserException([&] { facade->activate(); }).find("::GameContract::ActionFailedException"));
    EXPECT_NE(std::string::npos,
              unknownUserException([&] { facade->destroy(); }).find("::GameContract::FailureException"));
}

TEST_F(LevelLoopback, OutParametersAndEmptyDescriptionsRoundTrip) {
    AssetDescSeq assets;
    AssetDescSeq other;
    AssetId asset;
    // The servant fills assets and asset but not other, so the results cover both written and
    // untouched out parameters.
    facade->getAssets(PLATFORM_TABLET, assets, other, asset);
    ASSERT_EQ(1u, assets.size());
    EXPECT_EQ("model.a", assets[0].name);
    EXPECT_TRUE(assets[0].checksum.empty());
    EXPECT_EQ(0, assets[0].bytes);
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(CLIENT_LEVEL, asset.type);
}

TEST_F(LevelLoopback, EnumeratorOutOfRangeIsRefusedByBothEnds) {
    // The caller's marshalling refuses to send it.
    try {
        // 7 is outside MovementType, so writing the parameters fails before a request leaves.
        facade->move(packPosition(0, 0, 0), 0, 10, static_cast<MovementType>(7), "");
        FAIL() << "sent";
    } catch (const Ice::MarshalException& e) {
        EXPECT_EQ("enumerator out of range", e.reason);
    }

    // Hand-made parameters carrying 7 are refused by the server's dispatch.
    Ice::OutputStream out(client, Ice::Encoding_1_1);
    // The stream must follow the parameter order of move: position, two bytes, movement type,
    // string. ice_invoke expects the parameters already wrapped in an encapsulation.
    out.startEncapsulation();
    out.write(packPosition(0, 0, 0));
    out.write(Ice::Byte(0));
    out.write(Ice::Byte(10));
    // Encoding 1.1 writes an enumerator as a size, so this puts 7 in the type's place and bypasses
    // the range check made when a MovementType is written.
    out.writeSize(7);
    out.write(std::string());
    out.endEncapsulation();
    Ice::ByteSeq params;
    out.finished(params);
    Ice::ByteSeq reply;
    try {
        facade->ice_invoke("move", Ice::Normal, params, reply);
        FAIL() << "dispatched";
    } catch (const Ice::UnknownLocalException& e) {
        // The server's local exception reaches the client as text, so the reason has to be
        // searched for in it.
        EXPECT_NE(std::string::npos, e.unknown.find("enumerator out of range")) << e.unknown;
    }
    EXPECT_EQ(0, stub->moves);
}

TEST_F(LevelLoopback, FacadeAnswersTheBuiltInOperationsOnly) {
    facade->ice_ping();
    EXPECT_EQ("::GameContract::LevelFacade", facade->ice_id());
    const Ice::StringSeq ids = {"::GameContract::LevelFacade", "::Ice::Object"};
    EXPECT_EQ(ids, facade->ice_ids());
    EXPECT_TRUE(facade->ice_isA("::GameContract::LevelFacade"));
    EXPECT_FALSE(facade->ice_isA("::GameContract::LevelObserver"));

    Ice::ByteSeq reply;
    // The generated proxy has no method for an undeclared operation, so ice_invoke is used to send
    // the name by hand.
    EXPECT_THROW(facade->ice_invoke("teleport", Ice::Normal, Ice::ByteSeq(), reply), Ice::OperationNotExistException);
}

namespace {

// Keeps what each `stream` received, as the servant saw it: the pointer range itself.
class RecordingAssetCallback : public AssetCallback {
public:
    // Sizes are kept apart from contents so that an empty chunk leaves a trace, a 0, although it
    // adds nothing to received. Successive chunks are joined in received. No lock is taken because
    // the test calls synchronously and reads the fields after the calls have returned.
    void stream(const AssetId& id, Ice::Int chunk, const std::pair<const Ice::Byte*, const Ice::Byte*>& data,
                const Ice::Current&) override {
        ids.push_back(id);
        chunks.push_back(chunk);
        rangeSizes.push_back(data.second - data.first);
        received.insert(received.end(), data.first, data.second);
    }
    void error(const AssetId& id, const std::string& message, const Ice::Current&) override {
        errors.push_back(makeAssetPath(id) + ": " + message);
    }

    std::vector<AssetId> ids;
    std::vector<Ice::Int> chunks;
    std::vector<std::ptrdiff_t> rangeSizes;
    Ice::ByteSeq received;
    std::vector<std::string> errors;
};
typedef IceUtil::Handle<RecordingAssetCallback> RecordingAssetCallbackPtr;

} // namespace

TEST_F(LevelLoopback, AssetChunksTravelAsPointerRangesEmptyOnesIncluded) {
    // The roles differ here: the client hosts a servant on its own endpoint, and the server's
    // communicator calls it over a separate connection, not the bidirectional one.
    Ice::ObjectAdapterPtr adapter = client->createObjectAdapterWithEndpoints("Assets", "tcp -h 127.0.0.1 -p 0");
    RecordingAssetCallbackPtr servant = new RecordingAssetCallback;
    // The proxy that add returns belongs to the client's communicator. Passing it through text
    // ties it to the server's, so the ranges are really marshalled and sent.
    AssetCallbackPrx assets =
        AssetCallbackPrx::uncheckedCast(server->stringToProxy(adapter->add(servant, Ice::stringToIdentity("a"))->ice_toString()));
    adapter->activate();

    const AssetId id = {"model.crate", MODEL};
    // Includes 0 and values above 0x7f, so treating the data as text or as signed numbers would
    // show.
    const Ice::ByteSeq bytes = {0, 1, 2, 0xff, 0x80};
    assets->stream(id, 0, std::make_pair(bytes.data(), bytes.data() + bytes.size()));
    const Ice::Byte* none = 0;
    // Two null pointers form an empty range, which must still arrive as a call of its own, with
    // chunk number 1 and size 0.
    assets->stream(id, 1, std::make_pair(none, none));
    assets->error(AssetId{"level.gone", SERVER_LEVEL}, "no such asset");

    ASSERT_EQ(2u, servant->chunks.size());
    EXPECT_EQ(id, servant->ids[1]);
    EXPECT_EQ(std::vector<Ice::Int>({0, 1}), servant->chunks);
    EXPECT_EQ(std::vector<std::ptrdiff_t>({5, 0}), servant->rangeSizes);
    EXPECT_EQ(bytes, servant->received);
    EXPECT_EQ(std::vector<std::string>({"level.gone/SERVER_LEVEL: no such asset"}), servant->errors);
}
