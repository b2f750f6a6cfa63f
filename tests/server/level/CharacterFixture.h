// A level for the tests of player characters: a scene and its topic on a manual server clock,
// a level that answers its characters (name "forest", its scripting manager, its task queue) and
// records the resurrections it is told to end, a scripting manager over a test archive whose
// character scripts configure their builders and record their callbacks, a free grid over
// [-20, 20) on both axes, and a player record with two character entries.
//
//     eng::Handle<Character> hero = build(record());
//     join(hero);
//     eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
//     hero->applyMove(...);
//     EXPECT_THAT(received(other), ...);
//
// PlayerEnds adds the player's client and session over loopback Ice: a recording LevelCallback
// servant and a recording SessionCallbackBridge servant on one communicator, reached through
// proxies of a second one, as a level server reaches them.
#ifndef THQ_TESTS_SERVER_LEVEL_CHARACTERFIXTURE_H
#define THQ_TESTS_SERVER_LEVEL_CHARACTERFIXTURE_H

#include "../listeners/ListenersTestSupport.h"
#include "../pathfinder/GridSupport.h"
#include "../scripting/ScriptingTestSupport.h"

#include "database/Player.h"
#include "level/Character.h"
#include "level/CharacterBuilder.h"
#include "level/CharacterFacade.h"
#include "level/Monster.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ServerBIHTree.h"
#include "listeners/LevelTopic.h"
#include "listeners/Views.h"
#include "lua/LuaAdapter.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/SliceTypes.h"
#include "util/Utils.h"

#include <eng/Clock>
#include <eng/Node>
#include <eng/Random>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace chartest {

// The script engine of the tests: the game-object id names the script, whose class may
// configure the builder; every activation and every callback of the character scripts is
// appended to the global `calls`.
const char* const ENGINE = R"LUA(
calls = {}

function Vector(x, y, z)
    return { x = x, y = y, z = z }
end

local function note(text)
    calls[#calls + 1] = text
end

local Engine = {}
function Engine.enter() end
function Engine.activate(level, scriptable) note("activate " .. scriptable:getId()) end
function Engine.deactivate(level, scriptable) note("deactivate " .. scriptable:getId()) end
function Engine.activateBatch(level, list) end
function Engine.deactivateBatch(level, list) end
function Engine.loadSGO(kind, id, extra, builder)
    local chunk, message = kvx.loadresource(id)
    if not chunk then
        error(message, 0)
    end
    local class = chunk()
    if class.configure then
        class.configure(builder)
    end
    note("load " .. kind .. " " .. id .. " for " .. builder:getId())
    return setmetatable({ sgo = id }, { __index = class })
end
return Engine
)LUA";

// A knight: speed 6, size 0.5, height 2, health 100; its alternate has 60.
const char* const KNIGHT = R"LUA(
local Knight = {}

function Knight.configure(builder)
    builder:setSpeed(6)
    builder:setSize(0.5)
    builder:setHeight(2)
    builder:setTotalHealth(100)
    builder:setAlternateTotalHealth(60)
    builder:setAlternateScale(0.8)
    builder:setAbilities({ "slash", "block" })
end

local function note(text)
    calls[#calls + 1] = text
end

function Knight:initialize(character)
    self.character = character
    note("initialize " .. character:getId())
end
function Knight:deactivate() note("deactivate script") end
function Knight:performAbility(index, variation, targets, pick, last)
    note("performAbility " .. index .. " " .. variation .. " at " .. pick.x .. " " .. pick.z)
end
function Knight:usePowerup()
    note("usePowerup")
    return usePowerupAnswer ~= false
end
function Knight:removeConsumable(name) note("removeConsumable " .. name) end

return Knight
)LUA";

// A script that configures nothing.
const char* const BARE = "return {}";

// The record of a player with two characters: the knight (main) and the archer.
const char* const RECORD = R"JSON({
  "id": "p42", "type": "player", "userId": "s:42", "userName": "Ada",
  "lastCharacterId": "character.knight", "lastAlternativeCharacterId": "character.archer",
  "characters": [
    {"sgoId": "character.knight", "skin": "red", "healthUpgrade": 1, "attackUpgrade": 2, "dead": false},
    {"sgoId": "character.archer", "skin": "green", "healthUpgrade": 3, "attackUpgrade": 0, "dead": false}
  ],
  "unlocks": ["level.one"], "relics": ["relic.amber"], "achievements": ["achievement.first"],
  "completedLevels": ["level.one"], "tutorialziedPowerups": ["powerup.heal"],
  "goals": [{"forest": ["goal.a", "goal.b"]}, {"marsh": ["goal.c"]}],
  "variables": [{"status": "ready"}],
  "monsterKills": [{"monster.rat": 3}], "characterLogins": [{"character.knight": 2}],
  "objectsUsed": [{"lever": 1}], "levelCounts": [{"forest": 4}],
  "chestOpened": 2, "currencyCurrent": 5, "currencyTotal": 100, "currencyAwarded": 20
})JSON";

class TestLevel : public LevelServer::LevelI {
public:
    std::string getLevelName() const override { return name; }
    eng::Handle<LevelServer::ScriptingManager> getScriptingManager() const override { return manager; }
    eng::Handle<LevelServer::GameTaskQueue> getTaskQueue() const override { return queue; }
    void abortResurrect(const eng::Handle<LevelServer::Character>& reviver) override {
        events.push_back("abortResurrect " + reviver->getId());
    }
    void cancelResurrectionsOf(const eng::Handle<LevelServer::Character>& target) override {
        events.push_back("cancelResurrectionsOf " + target->getId());
    }

    std::string name = "forest";
    eng::Handle<LevelServer::ScriptingManager> manager;
    eng::Handle<LevelServer::GameTaskQueue> queue;
    std::vector<std::string> events;
};

class TestFacade : public LevelServer::CharacterFacade {
public:
    GameServer::SessionCallbackBridgePrx getSessionCallbackBridge() const override { return bridge; }
    GameServer::SessionCallbackBridgePrx bridge;
};

// Lines recorded by a servant on an Ice thread, waited for by the test.
class Recorder {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    // Waits (up to ten seconds) until `count` lines are there; all lines so far.
    std::vector<std::string> waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    // Forgets the lines so far.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class RecordingCallback : public GameContract::LevelCallback {
public:
    explicit RecordingCallback(Recorder& recorder) : m_recorder(recorder) {}

    void message(const std::string& text, const Ice::Current&) override { add("message " + text); }
    void updateHealth(Ice::Int value, const std::string& source, const Ice::Current&) override {
        add("updateHealth " + std::to_string(value) + " " + source);
    }
    void updateEnergy(Ice::Int value, const std::string& source, const Ice::Current&) override {
        add("updateEnergy " + std::to_string(value) + " " + source);
    }
    void updateModeAbilityState(Ice::Byte ability, bool on, const Ice::Current&) override {
        add("updateModeAbilityState " + std::to_string(ability) + (on ? " on" : " off"));
    }
    void givePowerup(const std::string& name, const Ice::Current&) override { add("givePowerup " + name); }
    void moveFailed(const std::string& reason, const Ice::Current&) override { add("moveFailed " + reason); }
    void moveTo(const GameContract::Vector&, const Ice::Current&) override { add("moveTo"); }
    void updateCurrency(Ice::Int currency, const Ice::Current&) override {
        add("updateCurrency " + std::to_string(currency));
    }
    void achievementCompleted(const std::string& id, Ice::Int a, Ice::Int b, const Ice::Current&) override {
        add("achievementCompleted " + id + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void achievementFailed(const std::string& id, const Ice::Current&) override { add("achievementFailed " + id); }
    void achievementUpdated(const std::string& id, Ice::Int a, Ice::Int b, const Ice::Current&) override {
        add("achievementUpdated " + id + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void goalState(const GameContract::GoalInfoSeq& goals, const Ice::Current&) override {
        std::string line = "goalState";
        for (const GameContract::GoalInfoPtr& goal : goals)
            line += " " + (goal ? goal->id : std::string("null"));
        add(line);
    }
    void usePowerupResponse(bool used, const Ice::Current&) override {
        add(std::string("usePowerupResponse ") + (used ? "true" : "false"));
    }
    void applyEnergyPowerup(const Ice::Current&) override { add("applyEnergyPowerup"); }
    void resurrect(const std::string& id, bool accepted, const Ice::Current&) override {
        add("resurrect " + id + (accepted ? " true" : " false"));
    }
    void exitLevel(const Ice::Current&) override { add("exitLevel"); }
    void checkpoint(const Ice::Current&) override { add("checkpoint"); }
    void swapPending(const std::string& sgoId, const Ice::Current&) override { add("swapPending " + sgoId); }
    void airlockPending(Ice::Int value, const Ice::Current&) override {
        add("airlockPending " + std::to_string(value));
    }
    void airlockCanceled(const Ice::Current&) override { add("airlockCanceled"); }
    void resetAbilityCooldown(Ice::Byte ability, const Ice::Current&) override {
        add("resetAbilityCooldown " + std::to_string(ability));
    }
    void addLives(Ice::Int count, const Ice::Current&) override { add("addLives " + std::to_string(count)); }
    void addCoins(Ice::Int count, const Ice::Current&) override { add("addCoins " + std::to_string(count)); }

private:
    void add(const std::string& line) { m_recorder.add(line); }
    Recorder& m_recorder;
};

// The session's bridge: records the operation's name, with the number of adjustLives and
// addCoins.
class RecordingBridge : public Ice::Blobject {
public:
    explicit RecordingBridge(Recorder& recorder) : m_recorder(recorder) {}

    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        std::string line = current.operation;
        if (current.operation == "adjustLives" || current.operation == "addCoins") {
            Ice::InputStream stream(current.adapter->getCommunicator(), current.encoding, in);
            stream.startEncapsulation();
            Ice::Int value = 0;
            stream.read(value);
            stream.endEncapsulation();
            line += " " + std::to_string(value);
        }
        Ice::OutputStream result(current.adapter->getCommunicator(), current.encoding);
        result.startEncapsulation();
        result.endEncapsulation();
        result.finished(out);
        m_recorder.add(line);
        return true;
    }

private:
    Recorder& m_recorder;
};

// The player's client and session, on a communicator of their own.
class PlayerEnds {
public:
    PlayerEnds() {
        Ice::ObjectAdapterPtr adapter = m_servants->createObjectAdapterWithEndpoints("Player", "tcp -h 127.0.0.1 -p 0");
        const std::string callback =
            adapter->add(new RecordingCallback(client), Ice::stringToIdentity("callback"))->ice_toString();
        const std::string bridge =
            adapter->add(new RecordingBridge(session), Ice::stringToIdentity("bridge"))->ice_toString();
        adapter->activate();
        callbackProxy = GameContract::LevelCallbackPrx::uncheckedCast(m_level->stringToProxy(callback));
        bridgeProxy = GameServer::SessionCallbackBridgePrx::uncheckedCast(m_level->stringToProxy(bridge));
    }
    ~PlayerEnds() {
        m_level->destroy();
        m_servants->destroy();
    }

    Recorder client;
    Recorder session;
    // As the level server holds them.
    GameContract::LevelCallbackPrx callbackProxy;
    GameServer::SessionCallbackBridgePrx bridgeProxy;

private:
    Ice::CommunicatorPtr m_servants{listenerstest::makeCommunicator()};
    Ice::CommunicatorPtr m_level{listenerstest::makeCommunicator()};
};

class CharacterFixture : public ::testing::Test {
protected:
    CharacterFixture() {
        LevelServer::linkContractBindings();
        LevelServer::sharedRandom().setSeed(SEED);
        instance->setWallClock(wall);
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", ENGINE)
            .add("scripts/character/knight.lua", KNIGHT)
            .add("scripts/character/archer.lua", KNIGHT)
            .add("scripts/character/bare.lua", BARE)
            .add("scripts/character/broken.lua", "error('the knight is broken', 0)");
        archive.open(zip);
        manager = new LevelServer::ScriptingManager(new scriptingtest::MapGOLoader(), clock);
        level->manager = manager;
        level->queue = queue;
        levelView = topic->createLevelView(*level);
    }

    ~CharacterFixture() override {
        for (const eng::Handle<LevelServer::Character>& character : characters)
            character->removeFromLevel(false, false);
        characters.clear();
        levelView = nullptr;
        topic->close();
        scene->shutdown();
        queue->destroy();
        manager->close();
        level->manager = nullptr;
        communicator->destroy();
    }

    static const uint64_t SEED = 20261214;

    eng::Handle<Database::Player> record(const std::string& text = RECORD) { return new Database::Player(text); }

    Database::PlayerCharacter entry(const Database::Player& player, size_t index) {
        return player.getCharacters().at(index);
    }

    // The builder of the player's character at `position`, its script loaded.
    eng::Handle<LevelServer::CharacterBuilder> builder(const eng::Handle<Database::Player>& player,
                                                       const glm::vec3& position = glm::vec3(0.0f),
                                                       uint8_t index = 0, float orientation = 0.0f) {
        eng::Handle<LevelServer::CharacterBuilder> b(new LevelServer::CharacterBuilder(
            instance, level, grid, player, index, entry(*player, 0), entry(*player, 1), position, orientation, facade,
            callbackProxy));
        manager->buildScriptable(b);
        return b;
    }

    eng::Handle<LevelServer::Character> build(const eng::Handle<Database::Player>& player,
                                              const glm::vec3& position = glm::vec3(0.0f), uint8_t index = 0) {
        eng::Handle<LevelServer::Character> character = builder(player, position, index)->build();
        characters.push_back(character);
        return character;
    }

    // Built, initialised and joined.
    eng::Handle<LevelServer::Character> enter(const glm::vec3& position = glm::vec3(0.0f)) {
        eng::Handle<LevelServer::Character> character = build(record(), position);
        character->initialize();
        character->joinLevel(*topic);
        return character;
    }

    // A subscriber, activated as the character `entityId`.
    eng::Handle<listenerstest::RecordingSink> subscribe(const std::string& entityId) {
        eng::Handle<listenerstest::RecordingSink> sink(new listenerstest::RecordingSink(communicator));
        eng::Handle<LevelServer::LevelObserver> observer = topic->subscribe(sink);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        return sink;
    }

    // Every update the sink has received so far, after a flush.
    std::vector<std::string> received(const eng::Handle<listenerstest::RecordingSink>& sink) {
        topic->flushObservers();
        return sink->updates();
    }

    std::string calls() { return scriptingtest::evalText(*manager, "return table.concat(calls, '; ')"); }
    std::string lua(const std::string& code) { return scriptingtest::evalText(*manager, code); }
    // Makes the object the Lua global `name`.
    template <class T>
    void setGlobal(const char* name, const eng::Handle<T>& object) {
        lua_State* L = manager->getLuaState().getState();
        LevelServer::pushLuaObject(L, object);
        lua_setglobal(L, name);
    }

    void advance(const IceUtil::Time& t) {
        clock->advance(t);
        queue->waitUntilIdle();
    }

    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    eng::Handle<eng::ManualClock> wall{new eng::ManualClock(IceUtil::Time::seconds(1800000000))};
    eng::Handle<LevelServer::GameTaskQueue> queue{new LevelServer::GameTaskQueue(clock)};
    eng::Handle<LevelServer::LSInstance> instance{new LevelServer::LSInstance(nullptr, nullptr)};
    eng::Handle<LevelServer::Scene> scene{new LevelServer::Scene(
        instance, queue, nullptr, "forest",
        LevelServer::buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), {})};
    eng::Handle<LevelServer::LevelTopic> topic{new LevelServer::LevelTopic("master/forest/0/1", scene)};
    eng::Handle<TestLevel> level{new TestLevel()};
    eng::Handle<LevelServer::LevelView> levelView;
    eng::Handle<LevelServer::PathFinder> grid{gridtest::openGrid(160, 160, -20.0f, -20.0f)};
    scriptingtest::ScriptArchive archive;
    eng::Handle<LevelServer::ScriptingManager> manager;
    eng::Handle<TestFacade> facade{new TestFacade()};
    GameContract::LevelCallbackPrx callbackProxy;
    Ice::CommunicatorPtr communicator{listenerstest::makeCommunicator()};
    std::vector<eng::Handle<LevelServer::Character> > characters;
};

} // namespace chartest

#endif
