// The level instance: its construction from a level builder's parts, the activation task's
// order of script calls, the teardown, the metrics task on the queue's clock, the level-wide
// part of a subscriber's snapshot, and the effects, auras, camera and messages that the level
// script drives.
#include "scripting/LevelI.h"

#include "LevelTestSupport.h"

#include "../pathfinder/GridSupport.h"

#include "database/Connection.h"
#include "level/LevelBuilder.h"
#include "level/Prop.h"
#include "levelscene/Munge.h"
#include "lua/LuaAdapter.h"
#include "levelscene/Scene.h"
#include "levelscene/ScriptNode.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/AnimationDurations.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"
#include "util/SliceTypes.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <GameContract/Failure.h>
#include <GameServer/Level.h>
#include <GameServer/Metrics.h>

#include <Ice/Ice.h>

#include <eng/Clock>
#include <eng/Logger>
#include <eng/Node>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The script engine of these tests: each load, activation and callback is appended to `calls`.
const char* const ENGINE_SCRIPT = R"LUA(
calls = {}

function Vector(x, y, z)
    return { x = x, y = y, z = z }
end

local function note(text)
    calls[#calls + 1] = text
end

local function ids(list)
    local result = {}
    for i = 1, #list do
        result[i] = list[i]:getId()
    end
    return table.concat(result, ",")
end

local classes = {}
classes["level.forest"] = {
    initialize = function(self, level) note("initialize " .. level:getId()) end,
    tick = function() end,
    updateScene = function() end,
    unlock = function() note("unlock") end,
}
classes["prop.coin"] = {
    initialize = function(self, prop) note("initialize " .. prop:getId()) end,
}

local Engine = {}
function Engine.enter() end
function Engine.activate(level, s) note("activate " .. s:getId()) end
function Engine.deactivate(level, s) note("deactivate " .. s:getId()) end
function Engine.activateBatch(level, list) note("activateBatch " .. ids(list)) end
function Engine.deactivateBatch(level, list) note("deactivateBatch " .. ids(list)) end
function Engine.loadSGO(kind, id, extra, builder)
    local class = classes[id]
    if not class then
        error("no script " .. id, 0)
    end
    note("load " .. kind .. " " .. id)
    return setmetatable({}, { __index = class })
end
return Engine
)LUA";

// A sink that also keeps the level-wide part of the snapshot it received.
class SnapshotSink : public listenerstest::RecordingSink {
public:
    using RecordingSink::RecordingSink;
    // The topic hands over the snapshot while it subscribes the sink, so these fields are filled
    // once and show the level as it was at that moment. Later changes reach the sink as updates
    // and leave them untouched. The base class gets the snapshot first, so its own recording goes
    // on as usual.
    void sendInit(const SubscriberInitializer& initializer) override {
        RecordingSink::sendInit(initializer);
        for (const GameContract::LevelEffectPtr& e : initializer.levelEffects)
            levelEffects.push_back(e->id + "=" + e->cgo);
        // Entity effects read as effect, entity and cgo: effect "burn" with cgo "second" on entity
        // "7" becomes "burn@7=second".
        for (const GameContract::EntityEffectInfoPtr& e : initializer.entityEffects)
            entityEffects.push_back(e->effect->id + "@" + e->entityId + "=" + e->effect->cgo);
        // Polygon and entity auras share one list. Polygon auras come first whatever order the
        // level added them in, and the tests' expected lists depend on that.
        for (const GameContract::SAAddPolygonAura& a : initializer.polygonAuras)
            auras.push_back(a.id + " points " + std::to_string(a.points.size()));
        for (const GameContract::SAAddEntityAura& a : initializer.entityAuras)
            auras.push_back(a.id + " angle " + std::to_string(a.angle));
        // std::to_string writes a float with six decimals, so a zoom of 4 is expected as "pan zoom
        // 4.000000".
        for (const GameContract::SAStartCameraPan& p : initializer.cameraPans)
            pans.push_back(p.id + " zoom " + std::to_string(p.zoom));
        zoom = initializer.cameraZoom;
        timerSeconds = initializer.timerSeconds;
    }
    std::vector<std::string> levelEffects, entityEffects, auras, pans;
    // Zoom and timer start at -1, which no test expects from a snapshot, so a sink that never got
    // one can't pass for a level without a countdown, whose timer is 0.
    float zoom = -1.0f;
    int timerSeconds = -1;
};

// Attach, detach and each report go into one list, so a test can check their order as well as
// their content.
class RecordingObserver : public LevelMetricsObserver {
public:
    void attach() override { events.push_back("attach"); }
    void detach() override { events.push_back("detach"); }
    void update(const GameServer::Metrics::LevelPtr& r) override {
        // The twelve counts are joined in a fixed order that expected texts must follow: in "0 0 0
        // 0 0 1 1 0 0 0 1 0" the ones stand for paths, level effects and props.
        events.push_back(std::to_string(r->monsters) + " " + std::to_string(r->players) + " " +
                         std::to_string(r->scripts) + " " + std::to_string(r->sceneObjects) + " " +
                         std::to_string(r->shapes) + " " + std::to_string(r->paths) + " " +
                         std::to_string(r->levelEffects) + " " + std::to_string(r->auras) + " " +
                         std::to_string(r->entityAuras) + " " + std::to_string(r->entityEffects) + " " +
                         std::to_string(r->props) + " " + std::to_string(r->removedProps));
    }
    std::vector<std::string> events;
};

// Every request gets the same observer, which the test can reach before and after the level uses
// it. Only the latest key and name are kept in `asked`.
class RecordingObserverFactory : public LevelMetricsObserverFactory {
public:
    eng::Handle<LevelMetricsObserver> getObserver(const std::string& key, const std::string& name) override {
        asked = key + " " + name;
        return observer;
    }
    std::string asked;
    eng::Handle<RecordingObserver> observer{new RecordingObserver()};
};

// Sets only the two fields that SnapshotSink prints; the rest keep their defaults.
GameContract::LevelEffectPtr levelEffect(const std::string& id, const std::string& cgo) {
    GameContract::LevelEffectPtr e = new GameContract::LevelEffect();
    e->id = id;
    e->cgo = cgo;
    return e;
}

// The entity isn't part of the effect: its id is passed to addEntityEffects and comes back in the
// snapshot beside the effect.
GameContract::EntityEffectPtr entityEffect(const std::string& id, const std::string& cgo) {
    GameContract::EntityEffectPtr e = new GameContract::EntityEffect();
    e->id = id;
    e->cgo = cgo;
    return e;
}

// Tests build on a level made by make() or activated(). Work on the level goes through onQueue, or
// is posted by activate() and awaited with waitUntilIdle(), before the results are read on the
// test's thread.
class LevelITest : public levelsupport::LevelTestBase {
protected:
    // The debug level lets the level's "created" and "destroyed" lines through to `capture`, where
    // tests look for them and count them.
    LevelITest() : level("com.corvane.server.level.LevelI", eng::LEVEL_DEBUG) {
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", ENGINE_SCRIPT);
        openScripts(zip);
        // The scripts are opened before this because the scene is given the manager's Lua state.
        // The collision tree comes from an empty node, so the level has no geometry. The node
        // "broken" shares its id with the prop whose script fails to load, so a test can watch it
        // disappear.
        scene = new Scene(instance, queue, manager->getLuaState().getState(), "forest",
                          buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())),
                          {{"broken", new ScriptNode("broken", new eng::Node())}});
        // The name equals the key of info(false, 0), "master/forest/0/u". Levels made with other
        // settings are still given this same topic.
        topic = new LevelTopic("master/forest/0/u", scene);
        builder = new LevelBuilder("level.forest", "");
        // An unusual zoom, so that a level reporting 1.5 must have taken it from the builder.
        builder->defaultZoom = 1.5f;
    }

    // The level is torn down on the queue, so this has to come before the queue is destroyed. A
    // test may already have destroyed it, as a second destroy() changes nothing. Only the level in
    // `made` is handled here.
    ~LevelITest() override {
        if (made)
            onQueue([&] { made->destroy(); });
        made = nullptr;
        queue->destroy();
        communicator->destroy();
    }

    // `made` remembers the latest level only, so a test that makes a second one must destroy the
    // first itself. All levels of a test share the scene, topic, script manager and grid. Without
    // a `server` the base fixture's instance is used.
    eng::Handle<LevelI> make(const LevelInfo& info, const eng::Handle<LSInstance>& server = nullptr,
                             const Ice::ObjectPrx& proxy = Ice::ObjectPrx()) {
        std::vector<eng::Handle<AccessPoint> > entrances{new AccessPoint("a", glm::vec3(1, 0, 1), 0.5f)};
        made = new LevelI(*builder, server ? server : instance, scene, proxy, info, false, false, topic, manager,
                          Ice::ObjectPrx(), grid, nullptr, entrances);
        return made;
    }

    // The key follows from these values: info(false, 0) gives "master/forest/0/u" and info(true,
    // 3) gives "production/forest/3/u".
    static LevelInfo info(bool production, int checkpoint) {
        LevelInfo i;
        i.level = "forest";
        i.production = production;
        i.checkpoint = checkpoint;
        i.instance = "u";
        return i;
    }

    // An embedded prop (the last argument) of quantity 1 at (2, 0, 2). The builder is made with a
    // null level, so it can be prepared independently of the level that will activate it.
    eng::Handle<PropBuilder> prop(const std::string& id, const std::string& sgoId) {
        return new PropBuilder(nullptr, grid, id, "", sgoId, 1, glm::vec3(2, 0, 2), glm::vec3(1), 0.0f, glm::vec3(0),
                               false, topic, "", true);
    }

    // activate() leaves its work to the queue, so the wait is what makes the coin present on
    // return. The builder is read during activation: set its paths or metrics factory before
    // calling this. Its prop builders are replaced here by the single coin.
    eng::Handle<LevelI> activated() {
        eng::Handle<LevelI> l = make(info(false, 0));
        builder->propBuilders = {prop("coin", "prop.coin")};
        l->activate(builder);
        queue->waitUntilIdle();
        return l;
    }

    // Subscribing runs on the queue and has finished when onQueue returns, so callers can read the
    // snapshot fields at once.
    eng::Handle<SnapshotSink> subscribe() {
        eng::Handle<SnapshotSink> sink(new SnapshotSink(communicator));
        onQueue([&] { topic->subscribe(sink); });
        return sink;
    }

    // Published updates wait in the topic for a flush, so one is forced on the queue before the
    // sink is read.
    std::vector<std::string> received(const eng::Handle<SnapshotSink>& sink) {
        onQueue([&] { topic->flushObservers(); });
        return sink->updates();
    }

    // These two are declared first and so destroyed last: lines logged while the other members go
    // away still find the log level and the appender in place.
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
    eng::Handle<PathFinder> grid{gridtest::openGrid(64, 64, 0.0f, 0.0f)};
    eng::Handle<Scene> scene;
    eng::Handle<LevelBuilder> builder;
    eng::Handle<LevelI> made;
};

// The key is built from the info alone, so this needs no fixture. The production flag picks the
// first part, "production" or "master".
TEST(LevelInstanceKey, NamesTheContentLevelCheckpointAndInstance) {
    LevelInfo info;
    info.level = "forest";
    info.checkpoint = 3;
    info.instance = "u";
    info.production = true;
    EXPECT_EQ("production/forest/3/u", LevelI::instanceKey(info));
    info.production = false;
    EXPECT_EQ("master/forest/3/u", LevelI::instanceKey(info));
}

// make() passes the same entrance both times. Checkpoint 0 files it under group 1, while
// checkpoint 3 leaves that group empty.
TEST_F(LevelITest, ConstructionTakesTheStartEntrancesAtTheBeginningOnly) {
    eng::Handle<LevelI> first = make(info(false, 0));
    EXPECT_EQ("master/forest/0/u", first->getId());
    EXPECT_EQ(1u, first->getEntranceGroup(1).size());
    EXPECT_EQ("", first->getSaveState());
    EXPECT_EQ(GameContract::CLIENT_LEVEL, first->getLevelAssetId().type);
    EXPECT_TRUE(capture.contains("master/forest/0/u: created"));
    // The next make() replaces `made`, so the destructor would no longer reach this level.
    onQueue([&] { first->destroy(); });

    eng::Handle<LevelI> later = make(info(true, 3));
    EXPECT_EQ("production/forest/3/u", later->getId());
    EXPECT_THAT(later->getEntranceGroup(1), IsEmpty());
}

TEST_F(LevelITest, ActivationLoadsInitialisesAndActivatesInOrder) {
    eng::Handle<LevelI> l = make(info(false, 0));
    // The script engine has no class for "prop.broken", so loading it raises an error, while
    // "prop.coin" loads normally.
    builder->propBuilders = {prop("coin", "prop.coin"), prop("broken", "prop.broken")};
    // Without this check the later one, that the node is gone, would also pass if the node had
    // never been there.
    ASSERT_TRUE(scene->findNode("broken"));
    l->activate(builder);
    queue->waitUntilIdle();

    // The level's script is loaded, initialised and activated before the first prop script is
    // loaded, so props start in a running level. The engine notes a load only after finding the
    // class, so the broken prop leaves no entry.
    EXPECT_EQ("load level level.forest; initialize master/forest/0/u; activateBatch master/forest/0/u; "
              "load prop prop.coin; initialize coin; activateBatch coin",
              calls());
    // The prop whose script failed is left out, and its node with it.
    EXPECT_TRUE(l->findProp("coin"));
    EXPECT_FALSE(l->findProp("broken"));
    EXPECT_FALSE(scene->findNode("broken"));
    // Activation empties the builder's list, so the same builder can't create these props again
    // without being refilled.
    EXPECT_THAT(builder->propBuilders, IsEmpty());
    EXPECT_EQ(1.5f, l->getCameraZoom());
    EXPECT_FALSE(l->isActivationFailed());
}

// Both calls run in one queue task, and the single "destroyed" line shows that the second did
// nothing. Destroying also closes the Lua state, so the script calls have to be checked before it.
TEST_F(LevelITest, DestroyTearsDownOnceAndClosesTheLuaState) {
    eng::Handle<LevelI> l = activated();
    onQueue([&] {
        l->destroy();
        l->destroy();
    });
    EXPECT_EQ(1u, capture.count("master/forest/0/u: destroyed"));
    EXPECT_FALSE(manager->isLuaStateOpen());
    EXPECT_TRUE(l->isDestroyed());
    EXPECT_FALSE(l->findProp("coin"));
    EXPECT_FALSE(l->getScriptedObject());
    EXPECT_FALSE(l->getView());
    // The refusal is thrown to the caller straight away instead of failing later on the queue.
    EXPECT_THROW(l->activate(builder), GameContract::FailureException);
}

TEST_F(LevelITest, TheRunningLevelIsAnIceObjectInTheProcessOnly) {
    // Declared before the communicator, so the directory with the database outlives it. Port 0
    // lets the system choose a free port, which keeps parallel test runs from colliding.
    testsupport::TempDir temp;
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("VQM.ServerDB", temp.file("db"));
    init.properties->setProperty("LevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
    init.properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
    Ice::CommunicatorHolder server(Ice::initialize(init));
    eng::Handle<LSInstance> levelServer =
        new LSInstance("level", server.communicator(), nullptr, new Database::ConnectionManager(init.properties));
    levelServer->getPrivateAdapter()->activate();
    // createProxy only makes a reference for the identity "u"; no servant answers for it until the
    // level is running.
    const Ice::ObjectPrx proxy = levelServer->getPrivateAdapter()->createProxy(Ice::stringToIdentity("u"));

    eng::Handle<LevelI> l = make(info(false, 0), levelServer, proxy);
    l->activate(builder);
    queue->waitUntilIdle();
    // The answer has to come from the level's servant. As the proxy holds no endpoint, the call
    // can only have been dispatched within the process.
    EXPECT_EQ(GameServer::Level::ice_staticId(), proxy->ice_id());
    EXPECT_TRUE(proxy->ice_getEndpoints().empty());

    // Destroying the level takes its servant out of the adapter, so the adapter must still be up
    // here and is shut down last.
    onQueue([&] { l->destroy(); });
    EXPECT_FALSE(levelServer->getPrivateAdapter()->find(proxy->ice_getIdentity()));
    // Without its servant nothing in the process answers for it, and it has no endpoint.
    EXPECT_THROW(proxy->ice_ping(), Ice::NoEndpointException);
    levelServer->shutdown();
}

// A prop without a script is just left out, but a level without one can't run: the activation
// fails and destroys the level. Even a builder with a valid script is then refused.
TEST_F(LevelITest, AFailedActivationTearsTheLevelDownAndRefusesLaterActivations) {
    eng::Handle<LevelI> l = make(info(false, 0));
    eng::Handle<LevelBuilder> missing = new LevelBuilder("level.missing", "");
    l->activate(missing);
    queue->waitUntilIdle();

    EXPECT_TRUE(capture.contains("Unknown exception loading builders"));
    EXPECT_TRUE(l->isActivationFailed());
    EXPECT_TRUE(l->isDestroyed());
    EXPECT_EQ(1u, capture.count("master/forest/0/u: destroyed"));
    EXPECT_THROW(l->activate(builder), GameContract::FailureException);
}

TEST_F(LevelITest, TheTwelveCountsGoToTheObserverEveryFiveSeconds) {
    eng::Handle<RecordingObserverFactory> factory = new RecordingObserverFactory();
    // The factory and the path must be set before activated(), which hands the builder to the
    // level. The one named path counts as 1 however many points it has.
    builder->metricsObserverFactory = factory;
    builder->paths = {{"home", {glm::vec3(0), glm::vec3(1)}}};
    eng::Handle<LevelI> l = activated();
    EXPECT_EQ("master/forest/0/u forest", factory->asked);
    EXPECT_THAT(factory->observer->events, ElementsAre("attach"));

    // Time moves only when the test advances it: 4900 ms brings no report, and another 100 ms
    // completes the five seconds. The effect added in between is counted, so the numbers are taken
    // when the report is due and not when the period begins.
    clock->advance(IceUtil::Time::milliSeconds(4900));
    queue->waitUntilIdle();
    EXPECT_THAT(factory->observer->events, ElementsAre("attach"));
    onQueue([&] { l->addLevelEffects({levelEffect("glow", "fx.glow")}); });
    clock->advance(IceUtil::Time::milliSeconds(100));
    queue->waitUntilIdle();
    EXPECT_THAT(factory->observer->events, ElementsAre("attach", "0 0 0 0 0 1 1 0 0 0 1 0"));

    onQueue([&] { l->destroy(); });
    EXPECT_EQ("detach", factory->observer->events.back());
    const size_t count = factory->observer->events.size();
    // Ten seconds would be enough for two more reports. An unchanged count shows that the task
    // ended with the level.
    clock->advance(IceUtil::Time::seconds(10));
    queue->waitUntilIdle();
    EXPECT_EQ(count, factory->observer->events.size());
}

// The first subscriber learns of "glow" from its snapshot and must not get it a second time as an
// update. "rain" comes after the snapshot, so it arrives only as an update.
TEST_F(LevelITest, EffectsBeforeTheFirstSnapshotArriveOnlyInIt) {
    eng::Handle<LevelI> l = activated();
    onQueue([&] { l->addLevelEffects({levelEffect("glow", "fx.glow")}); });
    eng::Handle<SnapshotSink> first = subscribe();
    EXPECT_THAT(first->levelEffects, ElementsAre("glow=fx.glow"));
    EXPECT_THAT(received(first), IsEmpty());

    onQueue([&] { l->addLevelEffects({levelEffect("rain", "fx.rain")}); });
    EXPECT_THAT(received(first), ElementsAre("SAAddLevelEffects [\"rain\"]"));
}

TEST_F(LevelITest, EffectsAreStoredByTheirRules) {
    eng::Handle<LevelI> l = activated();
    eng::Handle<SnapshotSink> first = subscribe();
    onQueue([&] {
        // Level effects keep the first of an id, entity effects the last; empty ids are not kept.
        l->addLevelEffects({levelEffect("glow", "first"), levelEffect("glow", "second"), levelEffect("", "nameless")});
        l->addEntityEffects("7", {entityEffect("burn", "first"), entityEffect("burn", "second"),
                                  entityEffect("", "nameless")});
        l->addEntityEffects("8", {entityEffect("ice", "cold")});
        l->updateEffects({new GameContract::EffectUpdate()});
        // With false the effect leaves the store but nothing is published, so the five calls give
        // four updates: three for the adds and one for updateEffects. The unknown id is ignored.
        l->removeEffects({"ice", "unknown"}, false);
    });
    // One update per call; updateEffects only publishes.
    EXPECT_EQ(4u, received(first).size());

    eng::Handle<SnapshotSink> later = subscribe();
    EXPECT_THAT(later->levelEffects, ElementsAre("glow=first"));
    EXPECT_THAT(later->entityEffects, ElementsAre("burn@7=second"));

    // One call removes from both stores, "glow" from the level effects and "burn" from the entity
    // effects. With true the ids are published just as given, including "gone", which was never
    // stored.
    onQueue([&] { l->removeEffects({"glow", "burn", "gone"}, true); });
    EXPECT_THAT(received(later), ElementsAre("SARemoveEffects [\"glow\" \"burn\" \"gone\"]"));
    eng::Handle<SnapshotSink> last = subscribe();
    EXPECT_THAT(last->levelEffects, IsEmpty());
    EXPECT_THAT(last->entityEffects, IsEmpty());
}

TEST_F(LevelITest, AurasKeepTheFirstOfAnIdAndTheLow16BitsOfTheAngle) {
    eng::Handle<LevelI> l = activated();
    eng::Handle<SnapshotSink> first = subscribe();
    // The two shapes differ in their number of points, so "points 4" in the snapshot proves that
    // the first "zone" was kept and the triangle dropped.
    const eng::Handle<Polygon> square =
        new Polygon({glm::vec3(-1024, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 1), glm::vec3(0, 0, 1)});
    const eng::Handle<Polygon> triangle = new Polygon({glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)});
    onQueue([&] {
        l->addPolygonAura("zone", "", square, true);
        l->addPolygonAura("zone", "", triangle, false);
        // 70000 doesn't fit in 16 bits: 70000 - 65536 = 4464, which is the angle the snapshot must
        // show.
        l->addEntityAura("halo", "7", 2.5f, 70000);
        l->removeAura("nothing");
    });
    // Publishing doesn't depend on the store: the repeated "zone" and the removal of an unknown
    // aura each send an update too.
    EXPECT_EQ(4u, received(first).size());
    eng::Handle<SnapshotSink> later = subscribe();
    EXPECT_THAT(later->auras, ElementsAre("zone points 4", "halo angle 4464"));

    onQueue([&] { l->removeAura("zone"); });
    eng::Handle<SnapshotSink> last = subscribe();
    EXPECT_THAT(last->auras, ElementsAre("halo angle 4464"));
    EXPECT_THROW(l->addPolygonAura("x", "", nullptr, false), eng::NullHandleException);
}

// A second start under the same id replaces the first, so only the zoom of 4 is listed.
// stopCameraPan doesn't take the pan out of the snapshot. The level's zoom is now 2 instead of the
// builder's 1.5.
TEST_F(LevelITest, CameraPansAndZoomReachLaterSubscribers) {
    eng::Handle<LevelI> l = activated();
    onQueue([&] {
        l->setCameraZoom(2.0f);
        l->startCameraPan("pan", false, glm::vec3(1, 0, 1), 3.0f, false, false);
        l->startCameraPan("pan", true, glm::vec3(2, 0, 2), 4.0f, false, false);
        l->stopCameraPan("pan");
    });
    eng::Handle<SnapshotSink> sink = subscribe();
    EXPECT_EQ(2.0f, sink->zoom);
    EXPECT_THAT(sink->pans, ElementsAre("pan zoom 4.000000"));
}

// Without a countdown the timer is 0. With 40.7 seconds left it is 40, as the fraction is cut off
// and not rounded. The clock stands still between setting the end and subscribing, so the result
// is exact. unlock() ends the countdown and calls the level script's own unlock.
TEST_F(LevelITest, TheCountdownLeftIsGivenInWholeSeconds) {
    eng::Handle<LevelI> l = activated();
    EXPECT_EQ(0, subscribe()->timerSeconds);
    l->setCountdownEnd(clock->now() + IceUtil::Time::milliSeconds(40700));
    EXPECT_EQ(40, subscribe()->timerSeconds);
    onQueue([&] { l->unlock(false); });
    EXPECT_EQ(0, subscribe()->timerSeconds);
    EXPECT_NE(std::string::npos, calls().find("unlock"));
}

TEST_F(LevelITest, ScriptsReadAndDriveTheLevel) {
    eng::Handle<LevelI> l = activated();
    eng::Handle<SnapshotSink> sink = subscribe();
    // The Lua state belongs to the queue's work, so pushing the level and running the scripts
    // happen there.
    onQueue([&] {
        lua_State* L = manager->getLuaState().getState();
        pushLuaObject(L, l);
        lua_setglobal(L, "level");
        // The brackets make the empty save state visible in the joined text. The final 0 is the
        // first id that generateId gives out in this level.
        EXPECT_EQ("master/forest/0/u forest CLIENT_LEVEL u [] 0", scriptingtest::evalText(*manager, R"LUA(
            local id = level:getLevelAssetId()
            return table.concat({ level:getId(), id.name, id.type, level:getInstanceName(),
                                  "[" .. level:getSaveState() .. "]", level:generateId() }, " ")
        )LUA"));
        scriptingtest::evalText(*manager, R"LUA(
            level:setMonsterMovement(false)
            level:addEntityAura("halo", "7", 2.5, 70000)
            level:serverMessage("hello")
            return nil
        )LUA");
    });
    EXPECT_FALSE(l->isMonsterMovementEnabled());
    // Of the three script calls only the aura and the message are published; switching monster
    // movement changes the level without an update.
    EXPECT_EQ(2u, received(sink).size());
}

// Each of the five calls must give its own update: none is merged with another or dropped before
// the flush.
TEST_F(LevelITest, MessagesArePublishedAndNotKept) {
    eng::Handle<LevelI> l = activated();
    eng::Handle<SnapshotSink> sink = subscribe();
    onQueue([&] {
        l->broadcastMessage("a", "b", "c");
        l->serverMessage("hello");
        l->displayGoal("goal.one");
        l->notifyHitConfirm("r1", true, 40);
        l->forceToPolygonAura("zone");
    });
    EXPECT_EQ(5u, received(sink).size());
}

} // namespace
