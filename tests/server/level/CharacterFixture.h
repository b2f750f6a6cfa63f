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

#include "LevelTestSupport.h"

#include "../pathfinder/GridSupport.h"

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

// The getters hand out whatever the public fields hold at the moment of the call, so a test can
// rename the level or swap a handle between two steps, and the character sees it at its next
// question. Both resurrection callbacks append to the same list, which lets a test compare their
// order as well as their presence.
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

    // Goals are filed under this name: with "forest" they join the list already in RECORD, and
    // after a test sets "swamp" they start a new one.
    std::string name = "forest";
    // Null until the constructor of CharacterFixture fills it and the queue, so a TestLevel made
    // on its own has neither to offer.
    eng::Handle<LevelServer::ScriptingManager> manager;
    eng::Handle<LevelServer::GameTaskQueue> queue;
    std::vector<std::string> events;
};

class TestFacade : public LevelServer::CharacterFacade {
public:
    // Each call wraps the current proxy in a new bridge. A test may therefore set or clear
    // `bridge` after the character is built, and the next request to the session follows the
    // change.
    eng::Handle<LevelServer::SessionBridge> getSessionBridge() const override {
        return new LevelServer::SessionBridge(bridge);
    }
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
        // The predicate is checked before the first sleep and after each wake-up, so lines that
        // arrived early count and a spurious wake-up does not end the wait. After a timeout the
        // lines that did arrive are returned, and the caller's matcher fails showing them instead
        // of the test hanging. `count` is a minimum: more lines may come back.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    // Forgets the lines so far.
    void clear() {
        // A call still on its way from the character is recorded after this, so wait for the
        // expected lines before clearing.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Turns each operation into one line, its name followed by its arguments, so that a test can
// compare a whole conversation with ElementsAre. The operations run on Ice threads; the Recorder
// does the locking and is held by reference, so it must outlive the adapter that dispatches here.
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
        // An Ice::Byte is promoted to int by std::to_string, so ability 2 is written as the digit
        // 2 and not as a control character.
        add("updateModeAbilityState " + std::to_string(ability) + (on ? " on" : " off"));
    }
    void givePowerup(const std::string& name, const Ice::Current&) override { add("givePowerup " + name); }
    void moveFailed(const std::string& reason, const Ice::Current&) override { add("moveFailed " + reason); }
    // The target is left out of the line; a test can see that the call came, but not where it
    // pointed.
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
        // A null entry in the sequence becomes the word "null" in the line, since reading its id
        // would throw inside the servant.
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

    // A Blobject receives every operation undecoded, so this one method stands in for the whole
    // interface, and an operation unknown to it still leaves a line with its name. That includes
    // Ice's own operations, such as ice_isA.
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        std::string line = current.operation;
        // Just these two have their number decoded; for other operations the arguments stay in
        // `in` unread, and the line is the bare name.
        if (current.operation == "adjustLives" || current.operation == "addCoins") {
            Ice::InputStream stream(current.adapter->getCommunicator(), current.encoding, in);
            // The parameters arrive wrapped in an encapsulation, whose header has to be consumed
            // before the first value can be read. For adjustLives with -1 the line becomes
            // "adjustLives -1".
            stream.startEncapsulation();
            Ice::Int value = 0;
            stream.read(value);
            stream.endEncapsulation();
            line += " " + std::to_string(value);
        }
        levelsupport::emptyReply(current, out);
        m_recorder.add(line);
        // True tells Ice that the operation succeeded; false would mean that `out` holds a user
        // exception. The line is recorded before the return, so a caller that waits for the reply
        // finds it in the recorder.
        return true;
    }

private:
    Recorder& m_recorder;
};

// The player's client and session, on a communicator of their own.
class PlayerEnds {
public:
    PlayerEnds() {
        // Port 0 lets the system choose a free port, so test runs on the same machine do not
        // compete for one.
        Ice::ObjectAdapterPtr adapter = m_servants->createObjectAdapterWithEndpoints("Player", "tcp -h 127.0.0.1 -p 0");
        // A proxy belongs to the communicator that made it. It is passed on as a string, which
        // carries the chosen port, and is rebuilt on the level's communicator below.
        const std::string callback =
            adapter->add(new RecordingCallback(client), Ice::stringToIdentity("callback"))->ice_toString();
        const std::string bridge =
            adapter->add(new RecordingBridge(session), Ice::stringToIdentity("bridge"))->ice_toString();
        // Requests are dispatched from here on. Both servants are registered by now, so no request
        // can find its identity missing.
        adapter->activate();
        // The unchecked cast makes no remote call. A checked cast of the bridge would send ice_isA
        // to the Blobject, which would record it as a line of the session.
        callbackProxy = GameContract::LevelCallbackPrx::uncheckedCast(m_level->stringToProxy(callback));
        bridgeProxy = GameServer::SessionCallbackBridgePrx::uncheckedCast(m_level->stringToProxy(bridge));
    }
    ~PlayerEnds() {
        // Ice requires destroy() before the last handle to a communicator goes. The calling side
        // is closed first, then the serving side; both happen in the destructor's body, while the
        // recorders that the servants refer to still exist.
        m_level->destroy();
        m_servants->destroy();
    }

    // Declared, like `session`, ahead of the communicators, so the recorders are destroyed after
    // them.
    Recorder client;
    Recorder session;
    // As the level server holds them.
    GameContract::LevelCallbackPrx callbackProxy;
    GameServer::SessionCallbackBridgePrx bridgeProxy;

private:
    Ice::CommunicatorPtr m_servants{listenerstest::makeCommunicator()};
    Ice::CommunicatorPtr m_level{listenerstest::makeCommunicator()};
};

// Builds on the handles of LevelTestBase, among them the instance, the queue, the manager and the
// topic, and puts a level, a grid and a facade around them. A test takes a character from build()
// or enter(), both of which register it for the teardown; one built straight from builder() is not
// registered and has to be removed by the test itself.
class CharacterFixture : public levelsupport::LevelTestBase {
protected:
    CharacterFixture() {
        // Set before any character exists, because the expiry of consumables is judged by this
        // clock as early as the building.
        instance->setWallClock(wall);
        // The knight and the archer share one script, so both configure the same numbers and a
        // difference between them comes from the record or from the alternate's settings. The
        // error of broken.lua has level 0, which keeps Lua from putting a file position in front
        // of the message.
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", levelsupport::ENGINE)
            .add("scripts/character/knight.lua", KNIGHT)
            .add("scripts/character/archer.lua", KNIGHT)
            .add("scripts/character/bare.lua", BARE)
            .add("scripts/character/broken.lua", "error('the knight is broken', 0)");
        openScripts(zip);
        topic = new LevelServer::LevelTopic("master/forest/0/1", scene);
        // Taken over after openScripts(), so the level hands out the manager that is in place once
        // the archive is open.
        level->manager = manager;
        level->queue = queue;
        levelView = topic->createLevelView(*level);
    }

    ~CharacterFixture() override {
        // Characters go first, while the topic, the scene, the queue and the scripts they use on
        // leaving still work. A test may have removed its character already, so removeFromLevel()
        // has to bear a second call, and also a call on a character that never joined.
        for (const eng::Handle<LevelServer::Character>& character : characters)
            character->removeFromLevel(false, false);
        characters.clear();
        // The view was created by the topic, so it is released before the topic closes.
        levelView = nullptr;
        topic->close();
        scene->shutdown();
        queue->destroy();
        manager->close();
        // The level would otherwise keep a handle to a manager that is already closed.
        level->manager = nullptr;
        communicator->destroy();
    }

    eng::Handle<Database::Player> record(const std::string& text = RECORD) { return new Database::Player(text); }

    // Returned by value, so changing the entry does not touch the record; an index past the end
    // throws std::out_of_range.
    Database::PlayerCharacter entry(const Database::Player& player, size_t index) {
        return player.getCharacters().at(index);
    }

    // The builder of the player's character at `position`, its script loaded.
    eng::Handle<LevelServer::CharacterBuilder> builder(const eng::Handle<Database::Player>& player,
                                                       const glm::vec3& position = glm::vec3(0.0f),
                                                       uint8_t index = 0, float orientation = 0.0f) {
        // Entry 0 is passed as the main character and entry 1 as the alternate whatever `index`
        // says, so the record needs at least two characters. The grid and the callback proxy are
        // read here: a test that wants others must assign them before it builds.
        eng::Handle<LevelServer::CharacterBuilder> b(new LevelServer::CharacterBuilder(
            instance, level, grid, player, index, entry(*player, 0), entry(*player, 1), position, orientation, facade,
            callbackProxy));
        // Runs the script's configure on the builder. It has to happen before build(), which takes
        // speed, size and health from what was configured.
        manager->buildScriptable(b);
        return b;
    }

    // The character is neither initialised nor joined, so it has no view yet; tests of the record
    // alone need no more than this.
    eng::Handle<LevelServer::Character> build(const eng::Handle<Database::Player>& player,
                                              const glm::vec3& position = glm::vec3(0.0f), uint8_t index = 0) {
        eng::Handle<LevelServer::Character> character = builder(player, position, index)->build();
        characters.push_back(character);
        return character;
    }

    // Built, initialised and joined.
    eng::Handle<LevelServer::Character> enter(const glm::vec3& position = glm::vec3(0.0f)) {
        // The record is made here and not handed back. A test that wants to look at the player's
        // record afterwards calls build() with its own.
        eng::Handle<LevelServer::Character> character = build(record(), position);
        character->initialize();
        character->joinLevel(*topic);
        return character;
    }

    // Stands still until a test moves it, and is separate from the server clock that advance()
    // drives. Anything that depends on both, such as an expiry, needs both moved by the same
    // amount.
    eng::Handle<eng::ManualClock> wall{new eng::ManualClock(IceUtil::Time::seconds(1800000000))};
    // The collision tree is built from an empty node, so there is no geometry to bump into and the
    // ground lies at height 0.
    eng::Handle<LevelServer::Scene> scene{new LevelServer::Scene(
        instance, queue, nullptr, "forest",
        LevelServer::buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), {})};
    eng::Handle<TestLevel> level{new TestLevel()};
    eng::Handle<LevelServer::LevelView> levelView;
    // 160 cells over 40 units make cells of 0.25 units. Cell 88 of an axis thus begins at -20 + 88
    // * 0.25 = 2.
    eng::Handle<LevelServer::PathFinder> grid{gridtest::openGrid(160, 160, -20.0f, -20.0f)};
    eng::Handle<TestFacade> facade{new TestFacade()};
    // Null unless a derived fixture assigns it, in which case the characters have no client to
    // tell.
    GameContract::LevelCallbackPrx callbackProxy;
    std::vector<eng::Handle<LevelServer::Character> > characters;
};

} // namespace chartest

#endif
