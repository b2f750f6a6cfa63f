// A whole level instance for the tests of players, checkpoints, the end of a level, spawning and
// the level's Lua class: a LevelI made from its builder's parts and activated on a manual clock.
//
//   - the flat level "flat": a free grid of 16 x 16 units (origin (0, 0)), two start entrances
//     in group 1 (ENTRANCE_A, ENTRANCE_B), the path "patrol" and the shape "pen";
//   - the level script "level.flat" (makes the level the Lua global `theLevel`), the hero
//     characters "character.hero1".."hero3" (the knight of chartest with "resurrect" and
//     "setRooted"), the coin and rock props and the rat of levelfixture, and "prop.gem" (loot
//     that does not obstruct), "monster.hunter" (pursues its victim) and the door of
//     levelfixture;
//   - player records with hero1 (main) and hero2 (alternate) entries (record());
//   - the player's ends over loopback Ice (Services): a recording LevelCallback, recording
//     session bridges and a level manager that records checkpoint and prepare and answers
//     prepare when the test says so;
//   - a lobby that records what the level asks of it (RecordingLobby).
//
// Every Lua callback of the scripts is appended to the global table `calls` (calls()).
#ifndef THQ_TESTS_SERVER_LEVEL_LEVELINSTANCEFIXTURE_H
#define THQ_TESTS_SERVER_LEVEL_LEVELINSTANCEFIXTURE_H

#include "LevelFixture.h"

#include "database/Connection.h"
#include "database/DatabaseBatch.h"
#include "level/LevelBuilder.h"
#include "level/Lobby.h"
#include "listeners/SubscriberInitializer.h"
#include "util/AnimationDurations.h"
#include "util/Shape.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Ice.h>

#include <functional>
#include <memory>

namespace levelinstance {

const char* const LEVEL_SCRIPT = R"LUA(
local Level = {}
local function note(text) calls[#calls + 1] = text end
function Level:initialize(level)
    theLevel = level
    note("initialize level")
end
function Level:tick() end
function Level:updateScene() end
function Level:unlock() note("unlock") end
function Level:startMonsterAi() note("startMonsterAi") end
function Level:restoreFromCheckpoint(c) note("restoreFromCheckpoint " .. c) end
return Level
)LUA";

const char* const HERO_EXTRAS = R"LUA(
function Knight:resurrect(reviver, position, cause)
    calls[#calls + 1] = "resurrect " .. self.character:getId() .. " by [" .. reviver .. "] " .. cause
end
function Knight:setRooted(rooted) calls[#calls + 1] = "setRooted " .. self.character:getId() .. " " .. tostring(rooted) end
)LUA";

// Loot that does not obstruct.
const char* const GEM = R"LUA(
local Gem = {}
function Gem.configure(builder) builder:setLootable(true) end
function Gem:initialize(prop) calls[#calls + 1] = "initialize " .. prop:getId() end
return Gem
)LUA";

// A monster that pursues its victim.
const char* const HUNTER = R"LUA(
local Hunter = {}
function Hunter.configure(builder)
    builder:setSpeed(4)
    builder:setSize(0.4)
    builder:setMaxAcceleration(20)
    builder:setMaxPursuitRange(1)
    builder:setWeightPursuit(1)
end
function Hunter:initialize(monster) calls[#calls + 1] = "initialize " .. monster:getId() end
return Hunter
)LUA";

inline std::string heroScript() {
    std::string text = chartest::KNIGHT;
    text.insert(text.rfind("return Knight"), HERO_EXTRAS);
    return text;
}

const glm::vec3 ENTRANCE_A(4.0f, 0.0f, 4.0f);
const glm::vec3 ENTRANCE_B(6.0f, 0.0f, 4.0f);

// A player with hero1 (attack upgrade 0: its own script) as main and hero2 (attack upgrade 1:
// hero2 again) as alternate.
inline std::string record(int userId, const std::string& main = "character.hero1",
                          const std::string& alternate = "character.hero2") {
    return R"({"id": "p)" + std::to_string(userId) + R"(", "type": "player", "userId": "s:)" +
           std::to_string(userId) + R"(", "userName": "Player)" + std::to_string(userId) +
           R"(", "lastCharacterId": ")" + main + R"(", "lastAlternativeCharacterId": ")" + alternate +
           R"(", "characters": [
               {"sgoId": "character.hero1", "skin": "red", "healthUpgrade": 0, "attackUpgrade": 0, "dead": false},
               {"sgoId": "character.hero2", "skin": "blue", "healthUpgrade": 0, "attackUpgrade": 1, "dead": false}
           ]})";
}

// Reads the leading string arguments of a request (as many as asked).
inline std::vector<std::string> leadingStrings(const Ice::Current& current, const std::vector<Ice::Byte>& in,
                                               size_t count) {
    Ice::InputStream stream(current.adapter->getCommunicator(), current.encoding, in);
    stream.startEncapsulation();
    std::vector<std::string> result;
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        stream.read(text);
        result.push_back(text);
    }
    return result;
}

// A session bridge: records "<name> <operation>", with the first string of endLevel,
// moveToLobby, removeLobbyInvite and leaveLevel.
class BridgeServant : public Ice::Blobject {
public:
    BridgeServant(chartest::Recorder& recorder, const std::string& name) : m_recorder(recorder), m_name(name) {}
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        std::string line = m_name + " " + current.operation;
        if (current.operation == "endLevel" || current.operation == "moveToLobby" ||
            current.operation == "removeLobbyInvite" || current.operation == "leaveLevel")
            line += " " + leadingStrings(current, in, 1)[0];
        levelsupport::emptyReply(current, out);
        m_recorder.add(line);
        return true;
    }

private:
    chartest::Recorder& m_recorder;
    std::string m_name;
};

// The level manager: records checkpoint (lobby id, checkpoint, timer, elapsed, save state) and
// prepare (player ids, level name, flags, lobby text), and keeps prepare's callback until the
// test answers it.
class ManagerServant : public Ice::BlobjectAsync {
public:
    explicit ManagerServant(chartest::Recorder& recorder) : m_recorder(recorder) {}

    void ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                          const Ice::Current& current) override {
        Ice::InputStream stream(current.adapter->getCommunicator(), current.encoding, in);
        stream.startEncapsulation();
        std::string line = current.operation;
        if (current.operation == "checkpoint") {
            std::string lobbyId, saveState;
            Ice::Int checkpoint = 0, elapsed = 0;
            bool timer = false;
            stream.read(lobbyId);
            stream.read(checkpoint);
            stream.read(timer);
            stream.read(elapsed);
            stream.read(saveState);
            line += " " + lobbyId + " " + std::to_string(checkpoint) + (timer ? " true " : " false ") +
                    std::to_string(elapsed) + " [" + saveState + "]";
        } else if (current.operation == "clearRejoinable") {
            std::string userId;
            stream.read(userId);
            line += " " + userId;
        } else if (current.operation == "prepare") {
            Ice::StringSeq ids;
            std::string level, text;
            bool production = false, isPublic = false, hardcore = false;
            stream.read(ids);
            stream.read(level);
            stream.read(production);
            stream.read(isPublic);
            stream.read(hardcore);
            stream.read(text);
            line += " [";
            for (size_t i = 0; i < ids.size(); ++i)
                line += (i ? " " : "") + ids[i];
            line += "] " + level + (production ? " production" : " master") + (isPublic ? " public" : " private") +
                    (hardcore ? " hardcore" : " normal") + " [" + text + "]";
            std::lock_guard<std::mutex> lock(m_mutex);
            m_prepares.push_back(cb);
        }
        // The rest of the arguments is left unread.
        if (current.operation != "prepare") {
            std::vector<Ice::Byte> out;
            levelsupport::emptyReply(current, out);
            cb->ice_response(true, out);
        }
        m_recorder.add(line);
    }

    // Answers the oldest pending prepare with the lobby id, or fails it.
    void answerPrepare(const Ice::CommunicatorPtr& communicator, const std::string& lobbyId) {
        Ice::OutputStream result(communicator);
        result.startEncapsulation();
        result.write(lobbyId);
        result.endEncapsulation();
        std::vector<Ice::Byte> out;
        result.finished(out);
        takePrepare()->ice_response(true, out);
    }
    void failPrepare() { takePrepare()->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__)); }

private:
    Ice::AMD_Object_ice_invokePtr takePrepare() {
        std::lock_guard<std::mutex> lock(m_mutex);
        Ice::AMD_Object_ice_invokePtr cb = m_prepares.front();
        m_prepares.erase(m_prepares.begin());
        return cb;
    }

    chartest::Recorder& m_recorder;
    std::mutex m_mutex;
    std::vector<Ice::AMD_Object_ice_invokePtr> m_prepares;
};

// The services a level server reaches: servants on one communicator, proxies of another.
class Services {
public:
    Services() {
        Ice::ObjectAdapterPtr adapter = m_servants->createObjectAdapterWithEndpoints("Ends", "tcp -h 127.0.0.1 -p 0");
        const std::string callback =
            adapter->add(new chartest::RecordingCallback(client), Ice::stringToIdentity("callback"))->ice_toString();
        for (const char* name : {"b1", "b2"}) {
            const std::string bridge =
                adapter->add(new BridgeServant(session, name), Ice::stringToIdentity(name))->ice_toString();
            bridges.push_back(GameServer::SessionCallbackBridgePrx::uncheckedCast(m_level->stringToProxy(bridge)));
        }
        managerServant = new ManagerServant(manager);
        const std::string managerText = adapter->add(managerServant, Ice::stringToIdentity("manager"))->ice_toString();
        adapter->activate();
        callbackProxy = GameContract::LevelCallbackPrx::uncheckedCast(m_level->stringToProxy(callback));
        managerProxy = GameServer::LevelManagerPrx::uncheckedCast(m_level->stringToProxy(managerText));
    }
    ~Services() {
        m_level->destroy();
        m_servants->destroy();
    }

    void answerPrepare(const std::string& lobbyId) { managerServant->answerPrepare(m_servants, lobbyId); }

    chartest::Recorder client;
    chartest::Recorder session;
    chartest::Recorder manager;
    IceUtil::Handle<ManagerServant> managerServant;
    GameContract::LevelCallbackPrx callbackProxy;
    std::vector<GameServer::SessionCallbackBridgePrx> bridges;
    GameServer::LevelManagerPrx managerProxy;

private:
    Ice::CommunicatorPtr m_servants{listenerstest::makeCommunicator()};
    Ice::CommunicatorPtr m_level{listenerstest::makeCommunicator()};
};

class RecordingLobby : public LevelServer::Lobby {
public:
    std::vector<GameServer::SessionCallbackBridgePrx> getMemberBridges() override {
        events.push_back("getMemberBridges");
        return bridges;
    }
    void startLevel() override { events.push_back("startLevel"); }
    void disband() override { events.push_back("disband"); }
    std::string getLobbyText() const override { return text; }

    std::vector<GameServer::SessionCallbackBridgePrx> bridges;
    std::string text = "come along";
    std::vector<std::string> events;
};

class LevelInstanceFixture : public levelsupport::LevelTestBase {
protected:
    LevelInstanceFixture() : m_logLevel("com.corvane.server.level.LevelI", eng::LEVEL_DEBUG) {
        const std::string hero = heroScript();
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", levelsupport::ENGINE)
            .add("scripts/level/flat.lua", LEVEL_SCRIPT)
            .add("scripts/character/hero1.lua", hero)
            .add("scripts/character/hero2.lua", hero)
            .add("scripts/character/hero3.lua", hero)
            .add("scripts/prop/coin.lua", levelfixture::COIN)
            .add("scripts/prop/rock.lua", levelfixture::ROCK)
            .add("scripts/prop/gem.lua", GEM)
            .add("scripts/prop/broken.lua", "error('the chest is broken', 0)")
            .add("scripts/monster/rat.lua", levelfixture::RAT)
            .add("scripts/monster/hunter.lua", HUNTER)
            .add("scripts/sceneobject/door.lua", levelfixture::DOOR_SCRIPT);
        openScripts(zip);
        for (const char* id : {"character.hero1", "character.hero2", "character.hero3"})
            manager->addCharacter(id);
        scene = new LevelServer::Scene(instance, queue, manager->getLuaState().getState(), "flat",
                                       LevelServer::buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())),
                                       {});
        topic = new LevelServer::LevelTopic("master/flat/0/i1", scene);
        builder = new LevelServer::LevelBuilder("level.flat", "");
        builder->paths = {{"patrol", {glm::vec3(1, 0, 1), glm::vec3(3, 0, 1)}}};
        builder->shapes = {{"pen", new LevelServer::Polygon({glm::vec3(8, 0, 8), glm::vec3(12, 0, 8),
                                                              glm::vec3(12, 0, 12), glm::vec3(8, 0, 12)})}};
    }

    ~LevelInstanceFixture() override {
        if (level)
            onQueue([&] { level->destroy(); });
        level = nullptr;
        queue->destroy();
        manager->close();
        if (m_database) {
            instance->shutdown();
            m_database->destroy();
        }
        communicator->destroy();
    }

    static LevelServer::LevelInfo info(int checkpoint = 0) {
        LevelServer::LevelInfo i;
        i.level = "flat";
        i.instance = "i1";
        i.checkpoint = checkpoint;
        i.lobbyId = "lobby-1";
        return i;
    }

    // The level-server instance of the Ice server, with its database batch over a folder of its
    // own (no timer: the test runs the batch's writes). Call before make.
    void useDatabase() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("VQM.ServerDB", m_temp.file("db"));
        init.properties->setProperty("LevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        init.properties->setProperty("ExternalLevelAdapter.Endpoints", "tcp -h 127.0.0.1 -p 0");
        m_database = Ice::initialize(init);
        instance = new LevelServer::LSInstance("level", m_database, nullptr,
                                               new Database::ConnectionManager(init.properties));
    }

    // The level, built from the builder's parts and activated.
    eng::Handle<LevelServer::LevelI> make(const LevelServer::LevelInfo& i = info(), bool activate = true) {
        std::vector<eng::Handle<LevelServer::AccessPoint> > entrances{
            new LevelServer::AccessPoint("a", ENTRANCE_A, 0.5f), new LevelServer::AccessPoint("b", ENTRANCE_B, 1.5f)};
        level = new LevelServer::LevelI(*builder, instance, scene, Ice::ObjectPrx(), i, false, false, topic,
                                        manager, Ice::ObjectPrx(), grid, nullptr, entrances);
        level->setLobby(lobby);
        if (activate) {
            level->activate(builder);
            queue->waitUntilIdle();
        }
        return level;
    }

    eng::Handle<Database::Player> player(int userId) { return new Database::Player(record(userId)); }

    // The player enters and, as its level facade then does, its character joins the level's
    // topic; the character it got.
    eng::Handle<LevelServer::Character> enter(const eng::Handle<Database::Player>& who) {
        eng::Handle<LevelServer::Character> character;
        onQueue([&] {
            level->enter(who, facade, services.callbackProxy, character);
            if (character)
                character->joinLevel(*topic);
        });
        return character;
    }

    eng::Handle<listenerstest::RecordingSink> subscribe() {
        eng::Handle<listenerstest::RecordingSink> sink(new listenerstest::RecordingSink(communicator));
        onQueue([&] { topic->subscribe(sink); });
        return sink;
    }

    // On the level's queue, where its scripts run.
    std::vector<std::string> received(const eng::Handle<listenerstest::RecordingSink>& sink) {
        onQueue([&] { topic->flushObservers(); });
        return sink->updates();
    }
    std::string calls() {
        std::string text;
        onQueue([&] { text = LevelTestBase::calls(); });
        return text;
    }
    std::string lua(const std::string& code) {
        std::string text;
        onQueue([&] { text = LevelTestBase::lua(code); });
        return text;
    }

    testsupport::TempDir m_temp;
    Ice::CommunicatorPtr m_database;
    testsupport::ScopedLogLevel m_logLevel;
    testsupport::CaptureAppender capture;
    Services services;
    eng::Handle<LevelServer::PathFinder> grid{gridtest::openGrid(64, 64, 0.0f, 0.0f)};
    eng::Handle<LevelServer::Scene> scene;
    eng::Handle<LevelServer::LevelBuilder> builder;
    eng::Handle<RecordingLobby> lobby{new RecordingLobby()};
    eng::Handle<LevelServer::LevelI> level;
    eng::Handle<chartest::TestFacade> facade{new chartest::TestFacade()};
};

} // namespace levelinstance

#endif
