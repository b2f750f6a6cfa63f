// The level builder over a level description read from a content archive made in code: what
// build makes of each kind of element, the level it hands over, its level script (with the
// generic fallback) and the Lua class the level script sees while it is made.
#include "level/LevelBuilder.h"

#include "../scripting/ScriptingTestSupport.h"

#include "level/LevelManagerI.h"
#include "level/LevelMetrics.h"
#include "level/MonsterBuilder.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "level/Script.h"
#include "leveldata/LevelData.h"
#include "levelscene/Scene.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "listeners/LevelTopic.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/Clock>
#include <eng/Exception>
#include <eng/IOWriter>
#include <eng/Logger>

#include <GameContract/Asset.h>

#include <Ice/Ice.h>

#include <glm/gtc/constants.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Loads game objects and scripts from the archive: "level.keep" is scripts/level/keep.lua. A
// class with `configure` is handed the builder while it is made.
const char* const BUILDER_ENGINE_SCRIPT = R"LUA(
local Engine = {}
local function make(name, builder)
    local chunk, message = kvx.loadresource(name)
    if not chunk then error(message, 0) end
    local class = chunk()
    if class.configure then class.configure(builder) end
    return setmetatable({ source = name }, { __index = class })
end
function Engine.enter() end
function Engine.activate() end
function Engine.activateBatch() end
function Engine.deactivate() end
function Engine.deactivateBatch() end
function Engine.loadSGO(kind, id, extra, builder) return make(id, builder) end
function Engine.load(kind, name, extra, builder) return make(kind .. "." .. name, builder) end
return Engine
)LUA";

// The level script of "keep": sets the zoom and reports what the builder tells it.
const char* const KEEP_SCRIPT = R"LUA(
local Keep = {}
function Keep.configure(builder)
    builder:setZoom(3)
    seen = table.concat({ builder:getLevelName(), tostring(builder:isHardcore()),
                          tostring(builder:isSteamServer()), tostring(builder:isIosServer()),
                          tostring(builder:isPS4Server()), tostring(builder:getFlushTimeout()),
                          tostring(builder:getScene() ~= nil), "[" .. builder:getId() .. "]",
                          "[" .. builder:getEid() .. "]", tostring(builder:getLevel()) }, " ")
    local ok, message = pcall(function() return builder:getZoom() end)
    missing = message
    asText = tostring(builder)
end
return Keep
)LUA";

// The element of every kind the builder reads, and some it passes over.
const char* const KEEP_LEVEL = R"XML(
<level>
  <accessPoint id='door-in' eid='1'><renderType>Entrance</renderType>
    <spatial><translation x='2' y='0' z='3'/><rotation x='0' y='0.7071068' z='0' w='0.7071068'/></spatial>
  </accessPoint>
  <accessPoint id='lower' eid='2'><renderType>entrance</renderType></accessPoint>
  <accessPoint id='way-out' eid='3'><renderType>Exit</renderType></accessPoint>
  <model id='gate' eid='4'><script goId='sceneObject.gate'/>
    <spatial><translation x='6' y='0' z='6'/></spatial></model>
  <model id='boulder' eid='5'><spatial><translation x='7' y='0' z='7'/></spatial></model>
  <prop id='chest' eid='6'><script goId='prop.chest'><sgoOverrides>gold=3</sgoOverrides></script>
    <spatial><translation x='5' y='1.5' z='5'/><scale x='2' y='2' z='2'/></spatial></prop>
  <monster id='rat' eid='7'><script goId='monster.rat'><sgoOverrides>fast</sgoOverrides></script>
    <spatial><translation x='8' y='0' z='2'/><rotation x='0' y='0.7071068' z='0' w='0.7071068'/></spatial>
  </monster>
  <prop id='coin' eid='8'><script goId='prop.coin'/><spatial><translation x='1' y='0' z='9'/></spatial></prop>
  <pathNode id='patrol' eid='9'><children>
    <tripVert><spatial><translation x='1' y='0' z='1'/></spatial></tripVert>
    <tripVert><spatial><translation x='3' y='0' z='1'/></spatial></tripVert>
  </children></pathNode>
  <tripZone id='pen' eid='10'><children>
    <tripVert/><tripVert><spatial><translation x='2' y='0' z='0'/></spatial></tripVert>
    <tripVert><spatial><translation x='2' y='0' z='2'/></spatial></tripVert>
  </children></tripZone>
  <script id='intro' eid='11'><spatial><translation x='4' y='0' z='4'/></spatial>
    <instances goId='script.intro'><i index='1'/></instances></script>
  <model id='watch.1' eid='12'><script goId='sceneObject.tower'/></model>
  <script id='watch' eid='13'><instances goId='script.watch'><i index='1'/></instances></script>
</level>
)XML";

// A camp of 8 x 8 units with a rat and two props, whose objects do nothing.
const char* const CAMP_LEVEL = R"XML(
<level>
  <monster id='rat' eid='1'><script goId='monster.rat'/><spatial><translation x='4' y='0' z='4'/></spatial></monster>
  <prop id='coin' eid='2'><script goId='prop.coin'/><spatial><translation x='2' y='0' z='2'/></spatial></prop>
  <prop id='rock' eid='3'><script goId='prop.coin'/><spatial><translation x='6' y='0' z='6'/></spatial></prop>
</level>
)XML";

// Level script of the camp. The three empty functions leave the level nothing to do when it starts
// or ticks, and the zoom of 3 set in configure is what the metrics test later reads back as the
// camera zoom.
const char* const CAMP_SCRIPT = R"LUA(
return { configure = function(builder) builder:setZoom(3) end, initialize = function() end,
         tick = function() end, updateScene = function() end }
)LUA";

// Game object of the camp's rat. The engine script's loadSGO passes the builder to make, which
// calls configure before the object is returned, so speed, size and health are set while the
// monster is being made.
const char* const RAT_SCRIPT = R"LUA(
local Rat = { initialize = function() end }
function Rat.configure(builder)
    builder:setSpeed(1)
    builder:setSize(0.5)
    builder:setTotalHealth(10)
end
return Rat
)LUA";

using testsupport::asText;

// Shares one archive, clock, task queue and server between the helpers. build() leaves its results
// in `builder` and `level`, which the tests then inspect; the tests that build in other ways leave
// both null.
class LevelBuilderTest : public ::testing::Test {
protected:
    // The members with initializers, such as the clock and the archive, exist before this body
    // runs. The manager is made here, after open(), so the archive already holds
    // scripts/serverengine.lua when the manager needs it.
    LevelBuilderTest() {
        open("return {}");
        manager = new ScriptingManager(new scriptingtest::MapGOLoader(), clock);
    }

    // Tears down in order of use: the level goes first, while the queue and the scripting manager
    // it was built with still work, then the queue, then the manager. `level` is null in a test
    // that never called build().
    ~LevelBuilderTest() override {
        if (level)
            level->destroy();
        queue->destroy();
        manager->close();
    }

    // The archive with the levels "keep" and "broken" (whose script fails) and the given
    // generic level script.
    void open(const std::string& generic) {
        // Called again, this hands a new zip to the same archive member. That is how a test swaps
        // the generic script after the constructor has opened the default one, which returns an
        // empty class.
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", BUILDER_ENGINE_SCRIPT)
            .add("scripts/level/keep.lua", KEEP_SCRIPT)
            .add("scripts/level/broken.lua", "error('the keep has fallen', 0)")
            .add("scripts/level/generic.lua", generic)
            .add("scripts/level/camp.lua", CAMP_SCRIPT)
            .add("scripts/monster/rat.lua", RAT_SCRIPT)
            .add("scripts/prop/coin.lua", "return { initialize = function() end }")
            .add("server_level/camp", CAMP_LEVEL)
            .add("pathfinding_preprocess/camp.ppp", asText(testsupport::rgbaPng(std::vector<std::string>(
                                                         64, std::string(64, '.')))))
            .add("pathfinding_preprocess/camp.afe", elevation(32));
        // "broken" gets an empty level, so its script is the only thing in it that can fail. The
        // ground of both is 4 cells of a quarter unit, that is 1 x 1 unit; most elements of "keep"
        // lie outside it and are still built.
        for (const char* name : {"keep", "broken"}) {
            const std::string prefix = std::string("pathfinding_preprocess/") + name;
            zip.add(std::string("server_level/") + name, name == std::string("keep") ? KEEP_LEVEL : "<level/>")
                .add(prefix + ".ppp", asText(testsupport::rgbaPng(std::vector<std::string>(8, "........"))))
                .add(prefix + ".afe", elevation(4));
        }
        archive.open(zip);
    }

    // Flat ground under a grid of `cells` x `cells` cells (a quarter unit each) from the origin.
    static std::string elevation(int cells) {
        // Writes one zero per cell, with a comma before each but the first: 4 cells a side give 16
        // heights, 32 give 1024.
        std::string heights;
        for (int i = 0; i < cells * cells; ++i)
            heights += i ? ",0" : "0";
        // maxZ is the side of the square in units, by whole-number division: 32 cells give 8 and 4
        // give 1. `cells` should be a multiple of 4, or the remainder is dropped and maxZ falls
        // short of the grid.
        return asText(eng::writeAssetContainer(assetc::assetFromJsonText(
            R"({"type": "ElevationData", "heights": [)" + heights + R"(], "originX": 0, "maxZ": )" +
            std::to_string(cells / 4) + "}")));
    }

    // The defaults describe a fresh start: checkpoint 0 outside production. Level, flag,
    // checkpoint and the fixed instance "B" are the four parts that the tests expect in the topic
    // name.
    static LevelInfo info(const std::string& name, bool production = false, int checkpoint = 0) {
        LevelInfo i;
        i.level = name;
        i.production = production;
        i.instance = "B";
        i.checkpoint = checkpoint;
        return i;
    }

    // Makes new level data on each call, read through the fixture's server; the name becomes an
    // asset id of the server level kind, matching the "server_level/" entries of the archive.
    eng::Handle<LevelData> data(const std::string& name) {
        return new LevelData(server, makeAssetId(name, GameContract::SERVER_LEVEL));
    }

    // Runs only the build step; the level script does not run until a test calls buildScriptable.
    // Call it once per test: a second call replaces `level`, and the destructor destroys only the
    // last one.
    eng::Handle<LevelI> build(const LevelInfo& i, bool publicFlag = false, bool hardcore = false) {
        builder = new LevelBuilder(server, queue, manager, nullptr);
        level = builder->build(i, Ice::ObjectPrx(), publicFlag, hardcore, data(i.level));
        return level;
    }

    // Evaluates in the fixture's own manager, so it sees the globals `seen`, `missing` and
    // `asText` that the script of "keep" leaves behind.
    std::string lua(const std::string& code) { return scriptingtest::evalText(*manager, code); }

    testsupport::AssetReaderScope reader;
    testsupport::ScopedLogLevel builderLog{"com.corvane.server.level.LevelBuilder", eng::LEVEL_DEBUG};
    testsupport::CaptureAppender capture;
    scriptingtest::ScriptArchive archive;
    // Time stands at 100 seconds until a test advances it. The clock must stay declared before the
    // queue, whose initializer takes it.
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> server{new LSInstance(new AssetLoader(), new PathFinderFactory())};
    eng::Handle<ScriptingManager> manager;
    eng::Handle<LevelBuilder> builder;
    eng::Handle<LevelI> level;
};

// Uses checkpoint 0 with production, public and hardcore all set, so that each flag differs from
// its default and can be recognised in the level and in the topic name.
TEST_F(LevelBuilderTest, BuildMakesTheLevelAndTheBuildersOfItsElementsInOrder) {
    build(info("keep", true, 0), true, true);

    // One entrance: the render type must be exactly "Entrance". A quarter turn about the
    // vertical axis is a heading of pi/2.
    ASSERT_EQ(1u, builder->getEntrances().size());
    // "lower" (type "entrance") and "way-out" (type "Exit") are passed over, which leaves
    // "door-in". Its element id is not carried over: the access point's id is empty.
    const AccessPoint& entrance = *builder->getEntrances()[0];
    EXPECT_EQ("", entrance.id);
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 3.0f), entrance.position);
    EXPECT_NEAR(glm::half_pi<float>(), entrance.orientation, 1e-5f);

    // Only the models with a game object get a builder, with their scene nodes.
    ASSERT_EQ(2u, builder->sceneObjectBuilders.size());
    // "boulder" has no script element and is skipped, so the two builders are "gate" and
    // "watch.1", in document order.
    const SceneObjectBuilder& gate = *builder->sceneObjectBuilders[0];
    EXPECT_EQ("gate", gate.getId());
    EXPECT_EQ("sceneObject.gate", gate.getSgoId());
    ASSERT_TRUE(gate.getNode());
    // The builder must hold the very node of the scene, not an equal one. The cast brings both
    // sides to the same pointer type for the comparison.
    EXPECT_EQ(builder->getScene()->findNode("gate"), static_cast<SceneNode*>(gate.getNode().get()));

    EXPECT_EQ("watch.1", builder->sceneObjectBuilders[1]->getId());

    // A script instance whose id names the node of a model still gets its builder, without a
    // node.
    ASSERT_EQ(2u, builder->scriptBuilders.size());
    // An instance's id is the script's id, a dot and the index: "intro" with index 1 gives
    // "intro.1". In the same way "watch" with index 1 gives "watch.1", which the tower model
    // already uses as its id.
    EXPECT_EQ("intro.1", builder->scriptBuilders[0]->getId());
    EXPECT_TRUE(builder->scriptBuilders[0]->getNode());
    EXPECT_EQ("watch.1", builder->scriptBuilders[1]->getId());
    EXPECT_FALSE(builder->scriptBuilders[1]->getNode());

    ASSERT_EQ(1u, builder->monsterBuilders.size());
    const MonsterBuilder& rat = *builder->monsterBuilders[0];
    EXPECT_EQ("rat", rat.getId());
    // The eid stays text, although the document writes a number.
    EXPECT_EQ("7", rat.getEid());
    EXPECT_EQ("monster.rat", rat.getSgoId());
    // The text of sgoOverrides arrives as the extra value for a monster; for a prop the same
    // element is read through getOverrides.
    EXPECT_EQ("fast", rat.getExtra());
    EXPECT_EQ(glm::vec3(8.0f, 0.0f, 2.0f), rat.getPosition());
    // The rotation has y and w both 0.7071068, so the heading is twice the angle whose sine and
    // cosine are equal: 2 x pi/4 = pi/2. The tolerance absorbs the rounding of the written digits.
    EXPECT_NEAR(glm::half_pi<float>(), rat.getOrientation(), 1e-5f);
    // The monster builder already knows the level that build returns and the queue given to the
    // level builder, so it can be used without further wiring of these two.
    EXPECT_EQ(level.get(), rat.getLevel().get());
    EXPECT_EQ(queue.get(), rat.getTaskQueue().get());

    // Props in document order; they keep their own height and scale.
    ASSERT_EQ(2u, builder->propBuilders.size());
    const PropBuilder& chest = *builder->propBuilders[0];
    EXPECT_EQ("chest", chest.getId());
    EXPECT_EQ("coin", builder->propBuilders[1]->getId());
    EXPECT_EQ(glm::vec3(5.0f, 1.5f, 5.0f), chest.getPosition());
    EXPECT_EQ(glm::vec3(2.0f), chest.getScale());
    // The chest has no rotation element, which gives a heading of 0; its quantity of 1 is not in
    // the document either.
    EXPECT_EQ(0.0f, chest.getOrientation());
    EXPECT_EQ(1, chest.getQuantity());
    EXPECT_TRUE(chest.isEmbedded());
    EXPECT_FALSE(chest.getUseSourcePos());
    EXPECT_EQ("gold=3", chest.getOverrides());
    // Props share the topic object of the level builder, the same one that the level holds.
    EXPECT_EQ(builder->getTopic().get(), chest.getLevelTopic().get());

    ASSERT_EQ(1u, builder->paths.size());
    EXPECT_EQ("patrol", builder->paths[0].first);
    // The path keeps its vertices in document order, which matters because the order is the route.
    EXPECT_THAT(builder->paths[0].second, ElementsAre(glm::vec3(1, 0, 1), glm::vec3(3, 0, 1)));
    ASSERT_EQ(1u, builder->shapes.size());
    // The first vertex of "pen" has no spatial element, and the shape is made all the same.
    EXPECT_EQ("pen", builder->shapes[0].first);

    // The level takes the scene, topic, flags and, at checkpoint 0, the entrance.
    ASSERT_TRUE(level);
    // The name is built from flag, level, checkpoint and instance: "production", "keep", 0 and
    // "B". The level uses the same text as its id.
    EXPECT_EQ("production/keep/0/B", builder->getTopic()->getName());
    EXPECT_EQ("production/keep/0/B", level->getId());
    EXPECT_EQ(builder->getScene().get(), level->getScene().get());
    EXPECT_EQ("keep", level->getScene()->getLevelName());
    EXPECT_EQ(builder->getTopic().get(), level->getTopic().get());
    EXPECT_TRUE(level->isPublic());
    EXPECT_TRUE(level->isHardcore());
    ASSERT_EQ(1u, level->getEntranceGroup(1).size());
    // Compares addresses: the level's group 1 refers to the access point that the builder made,
    // not to a copy.
    EXPECT_EQ(&entrance, level->getEntranceGroup(1)[0].get());
    // The id that leads the engine script to scripts/level/keep.lua.
    EXPECT_EQ("level.keep", builder->getSgoId());
}

TEST_F(LevelBuilderTest, TheTopicIsNamedAfterTheFlagNameCheckpointAndInstance) {
    // Without the production flag the first part of the name is "master", and checkpoint 2 takes
    // the place of the 0.
    build(info("keep", false, 2));
    EXPECT_EQ("master/keep/2/B", builder->getTopic()->getName());
    // After the start the level script places the entrances itself.
    EXPECT_EQ(1u, builder->getEntrances().size());
    EXPECT_TRUE(level->getEntranceGroup(1).empty());
}

TEST_F(LevelBuilderTest, TheLevelScriptSeesTheBuilderAndSetsTheZoom) {
    build(info("keep"), false, true);
    // Still 0 after build, since the script has not run. buildScriptable makes the scripted
    // object, and the engine script calls configure with this builder, which sets 3.
    EXPECT_EQ(0.0f, builder->defaultZoom);
    ASSERT_TRUE(manager->buildScriptable(builder));

    ASSERT_TRUE(builder->getScriptedObject());
    EXPECT_EQ(3.0f, builder->defaultZoom);
    // In the order of the script's table: name, hardcore, the Steam, iOS and PS4 server flags,
    // flush timeout, whether a scene exists, then id and eid, both empty, and the level. The level
    // is nil for the script even though build has returned one.
    EXPECT_EQ("keep true true false false 60000 true [] [] nil", lua("return seen"));
    // The script calls a method that the builder does not offer. pcall keeps the error from ending
    // configure, so `asText` is still set after it.
    EXPECT_THAT(lua("return missing"), HasSubstr("undefined Lua/C++ method: LevelBuilder::getZoom()"));
    EXPECT_THAT(lua("return asText"), HasSubstr("LevelBuilder ("));
    EXPECT_EQ(60000, builder->getFlushTimeout());
}

TEST_F(LevelBuilderTest, ABrokenLevelScriptFallsBackToTheGenericOne) {
    // The script of "broken" raises an error as soon as its chunk runs. The generic script then
    // returns an empty class; it has no configure, so the engine script just wraps it.
    build(info("broken"));
    EXPECT_TRUE(builder->getEntrances().empty());
    ASSERT_TRUE(manager->buildScriptable(builder));
    EXPECT_TRUE(builder->getScriptedObject());
    // A fallback that succeeds is not reported as a failure to load.
    EXPECT_EQ(0u, capture.count("couldn't load script for level"));
}

TEST_F(LevelBuilderTest, WithTheGenericScriptBrokenTooTheLevelHasNoScriptAndOneErrorLine) {
    // Replaces the archive before the level is built, so that both the level's own script and the
    // generic one raise an error.
    open("error('no generic level', 0)");
    build(info("broken"));
    // The result is true even though no object was made: the missing script shows only in the
    // empty scripted object and the log.
    EXPECT_TRUE(manager->buildScriptable(builder));
    EXPECT_FALSE(builder->getScriptedObject());
    ASSERT_EQ(1u, capture.count("couldn't load script for level")) << ::testing::PrintToString(capture.messages());
    // The line names the level but carries the message of the generic script, the last one tried,
    // and not "the keep has fallen".
    EXPECT_TRUE(capture.contains("couldn't load script for level 'broken': runtime error\nno generic level"))
        << ::testing::PrintToString(capture.messages());
}

TEST_F(LevelBuilderTest, MissingServicesEndTheBuild) {
    const eng::Handle<LevelData> keep = data("keep");

    // The scene cannot be made over a closed scripting manager.
    const eng::Handle<ScriptingManager> closed(new ScriptingManager(new scriptingtest::MapGOLoader(), clock));
    closed->close();
    // Swaps one service at a time and keeps its builder local. The fixture's `level` therefore
    // stays null and its destructor has no level to destroy.
    const auto attempt = [&](const eng::Handle<LSInstance>& on, const eng::Handle<ScriptingManager>& scripting,
                             const eng::Handle<LevelData>& levelData) {
        const eng::Handle<LevelBuilder> b(new LevelBuilder(on, queue, scripting, nullptr));
        b->build(info("keep"), Ice::ObjectPrx(), false, false, levelData);
    };
    EXPECT_THROW(attempt(server, closed, keep), SceneBuilderException);
    // With no server, and likewise with no level data below, the build ends in a null handle
    // exception instead of returning a level without them.
    EXPECT_THROW(attempt(nullptr, manager, keep), eng::NullHandleException);
    EXPECT_THROW(attempt(server, manager, nullptr), eng::NullHandleException);

    // Without a path-finder factory the walk ends; the scene made before it is let go.
    const eng::Handle<LSInstance> noFactory(new LSInstance(new AssetLoader(), nullptr));
    // This builder is kept outside the lambda so that its state can be examined after the
    // exception. The scene object is still there, but its nodes are gone and no scene object
    // builder was made.
    const eng::Handle<LevelBuilder> partial(new LevelBuilder(noFactory, queue, manager, nullptr));
    EXPECT_THROW(partial->build(info("keep"), Ice::ObjectPrx(), false, false, keep), eng::NullHandleException);
    ASSERT_TRUE(partial->getScene());
    EXPECT_TRUE(partial->getScene()->getNodesByName().empty());
    EXPECT_TRUE(partial->sceneObjectBuilders.empty());
}

TEST_F(LevelBuilderTest, BuiltLevelsReportTheirCountsToTheLevelMapEveryFiveSeconds) {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    init.properties->setProperty("Ice.Admin.Enabled", "1");
    // Grouping by level name puts both camps into one entry of the map, so the counts read below
    // are sums over the two instances.
    init.properties->setProperty("IceMX.Metrics.V.Map.Level.GroupBy", "level");
    Ice::CommunicatorHolder communicator(init);
    const eng::Handle<Metrics::LevelManagerObserver> metrics =
        Metrics::LevelManagerObserver::install(communicator.communicator(), "thq");
    ASSERT_TRUE(metrics);

    // Built as the level manager builds them.
    std::vector<eng::Handle<LevelI> > camps;
    // The two levels differ only in their instance. Each gets a scripting manager of its own,
    // while server, queue and metrics observer are shared.
    for (const char* instance : {"a", "b"}) {
        LevelInfo i = info("camp");
        i.instance = instance;
        LevelBuildContext context;
        context.instance = server;
        context.taskQueue = queue;
        context.scriptingManager = new ScriptingManager(new scriptingtest::MapGOLoader(), clock);
        context.metricsObserverFactory = metrics;
        const BuiltLevel built = LevelBuilder::buildLevel(context, i, Ice::ObjectPrx(), false, false, data("camp"));
        EXPECT_EQ(metrics.get(), built.builder->metricsObserverFactory.get());
        camps.push_back(built.level);
        // The builder goes back to its level here, because activation makes the game objects from
        // what the builder collected.
        built.level->activate(built.builder);
    }
    // Runs the work queued by both activations; only afterwards is the rat among the monsters.
    queue->waitUntilIdle();
    ASSERT_EQ(1u, camps[0]->getMonsters().size());
    // The zoom that the level script set while it was made.
    EXPECT_EQ(3.0f, camps[0]->getCameraZoom());

    // Asks the metrics facet anew on each call, so every expectation below sees the counts of that
    // moment. The facet is reached within the process, through the communicator.
    const auto camp = [&]() {
        const IceInternal::MetricsAdminIPtr admin =
            IceInternal::MetricsAdminIPtr::dynamicCast(communicator->findAdminFacet("Metrics"));
        Ice::Long timestamp = 0;
        const IceMX::MetricsMap map = admin->getMetricsView("V", timestamp, Ice::emptyCurrent)["Level"];
        EXPECT_EQ(1u, map.size());
        return map.empty() ? GameServer::Metrics::LevelPtr() : GameServer::Metrics::LevelPtr::dynamicCast(map[0]);
    };
    // Counted from their start; the gauges follow the first report.
    EXPECT_EQ(2, camp()->current);
    EXPECT_EQ(0, camp()->monsters);
    // Reaches the five-second report; the queue must then run for it to take place. Two camps with
    // one rat and two props each give 2 monsters and 4 props.
    clock->advance(IceUtil::Time::seconds(5));
    queue->waitUntilIdle();
    EXPECT_EQ("camp", camp()->id);
    EXPECT_EQ(2, camp()->monsters);
    EXPECT_EQ(4, camp()->props);
    EXPECT_EQ(0, camp()->players);

    // Destroying a level takes its share out of the sums at once, without another report: one camp
    // and one rat remain, and after the second destroy no props.
    camps[0]->destroy();
    EXPECT_EQ(1, camp()->current);
    EXPECT_EQ(1, camp()->monsters);
    camps[1]->destroy();
    EXPECT_EQ(0, camp()->props);
}

} // namespace
