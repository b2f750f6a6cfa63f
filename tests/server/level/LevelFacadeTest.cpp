// The level facade over loopback Ice: a client communicator connects to the level server's
// external adapter, serves "o" and "l" on that connection (bidirectionally) and calls the facade
// as "f", which the servant locator finds by the connection. The level is a whole level instance
// (LevelInstanceFixture) whose scripts record their callbacks.
#include "LevelInstanceFixture.h"

#include "level/LevelFacadeI.h"
#include "level/LobbyI.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "server/ServantLocatorI.h"

#include <GameContract/Packing.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

using namespace levelinstance;
using LevelServer::Character;
using LevelServer::LevelFacadeI;

// A hero that records every callback the facade can reach.
const char* const HERO = R"LUA(
local Hero = {}
local function note(text) calls[#calls + 1] = text end

function Hero.configure(builder)
    builder:setSpeed(6)
    builder:setSize(0.5)
    builder:setHeight(2)
    builder:setTotalHealth(100)
    builder:setAlternateTotalHealth(60)
end
function Hero:initialize(character) self.character = character end
function Hero:deactivate() end
function Hero:performAbility(index, variation, targets, pick, last)
    note("performAbility " .. index .. " " .. variation .. " at " .. pick.x .. " " .. pick.z .. " hits " .. #targets)
end
function Hero:ping() note("ping") end
function Hero:kill(flag) note("kill " .. tostring(flag)) end
function Hero:swap(noEnergy) note("swap " .. tostring(noEnergy)) end
function Hero:setStatus(text) note("setStatus [" .. text .. "]") end
function Hero:slashCommand(words) note("slashCommand " .. table.concat(words, ",")) end
function Hero:achieve(id) note("achieve " .. id) end
function Hero:auraEnter(id) note("auraEnter " .. id) end
function Hero:interact(id) note("interact " .. id) end
function Hero:resurrect(reviver, position, cause) note("resurrect " .. cause) end
function Hero:setRooted(rooted) end
function Hero:usePowerup() return true end
return Hero
)LUA";

const char* const LEVEL = R"LUA(
local Level = {}
local function note(text) calls[#calls + 1] = text end
function Level:initialize(level) theLevel = level end
function Level:tick() end
function Level:updateScene() end
function Level:unlock() note("unlock") end
function Level:startMonsterAi() end
function Level:restoreFromCheckpoint(c) note("restoreFromCheckpoint " .. c) end
function Level:confirmResultHit(id, hit, health) note("confirmResultHit " .. id .. " " .. health) end
function Level:setDifficulty(n) note("setDifficulty " .. n) end
function Level:finishLevel() note("finishLevel") end
return Level
)LUA";

// The monster's kill writes "kill monster <flag>" where the hero's writes "kill <flag>". Both
// contain "kill", so a test that expects no kill at all covers monsters as well as the hero.
const char* const ZOMBIE = R"LUA(
local Zombie = {}
function Zombie.configure(builder)
    builder:setSpeed(2)
    builder:setSize(0.5)
    builder:setTotalHealth(30)
end
function Zombie:initialize(monster) self.monster = monster end
function Zombie:kill(flag) calls[#calls + 1] = "kill monster " .. tostring(flag) end
return Zombie
)LUA";

// Index 1 is the place just after the record's first character. The record must therefore open
// with its brace at index 0 and hold at least one more field, because the inserted text ends in a
// comma.
std::string adminRecord(int userId) {
    std::string text = record(userId);
    text.insert(1, R"("admin": true, )");
    return text;
}

// Records "<operation>" of every request it receives.
class RecordingServant : public Ice::Blobject {
public:
    explicit RecordingServant(chartest::Recorder& recorder) : m_recorder(recorder) {}
    bool ice_invoke(const std::vector<Ice::Byte>&, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        // Returning true with an empty reply tells the caller that the operation succeeded and
        // returned nothing. The arguments are not decoded, so one servant can stand for a whole
        // interface.
        levelsupport::emptyReply(current, out);
        m_recorder.add(current.operation);
        return true;
    }

private:
    chartest::Recorder& m_recorder;
};

// The first request of a client: the server learns the client's connection from it, as the lobby
// factory does.
class Doorbell : public Ice::Blobject {
public:
    bool ice_invoke(const std::vector<Ice::Byte>&, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        {
            // The Ice dispatch thread writes the connection and the test thread reads it, so both
            // sides take this mutex.
            std::lock_guard<std::mutex> lock(mutex);
            // Each request overwrites the previous connection. A test must read it after its own
            // ping has returned and before another client rings.
            connection = current.con;
        }
        levelsupport::emptyReply(current, out);
        return true;
    }
    std::mutex mutex;
    Ice::ConnectionPtr connection;
};

// A client's lobby observer "v": records the operation, with sender and text of a message.
class LobbyObserverServant : public Ice::Blobject {
public:
    explicit LobbyObserverServant(chartest::Recorder& recorder) : m_recorder(recorder) {}
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current& current) override {
        std::string line = current.operation;
        if (current.operation == "message") {
            // Two strings are decoded, sender first and text second, so a message from s:2 saying
            // hello is recorded as "message s:2 hello". Other operations are recorded by name
            // alone.
            const std::vector<std::string> words = leadingStrings(current, in, 2);
            line += " " + words[0] + " " + words[1];
        }
        levelsupport::emptyReply(current, out);
        m_recorder.add(line);
        return true;
    }

private:
    chartest::Recorder& m_recorder;
};

// The lobby factory's answer, which the test does not need.
class IgnoredCreate : public GameContract::AMD_LobbyFactory_create {
public:
    void ice_response(const GameContract::LobbyPrx&) override {}
    void ice_exception(const std::exception&) override {}
    void ice_exception() override {}
};

// Stands in for the player's session and keeps what the facade tells it, in order. The vector has
// no lock, so tests read it once the facade call has returned or the queue is idle.
class RecordingSession : public LevelServer::FacadeSession {
public:
    void leave() override { events.push_back("leave"); }
    void activated() override { events.push_back("activated"); }
    void say(const std::string& text) override { events.push_back("say " + text); }
    std::vector<std::string> events;
};

// Drives one facade from both ends: `f` is the client's proxy and goes through Ice, while `facade`
// is the server object for looking at state. The constructor prepares the level and the connection
// but no facade; open() makes one, and play() also subscribes and activates it. Code that touches
// the level or the facade directly goes through onQueue where it has to run as a task of the
// level.
class LevelFacadeTest : public LevelInstanceFixture {
protected:
    // Holds the facade's logger at debug for the life of the fixture, because several tests count
    // its log lines through `capture`.
    LevelFacadeTest() : m_facadeLog("com.corvane.server.level.LevelFacade", eng::LEVEL_DEBUG) {
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", levelsupport::ENGINE)
            .add("scripts/level/flat.lua", LEVEL)
            .add("scripts/character/hero1.lua", HERO)
            .add("scripts/character/hero2.lua", HERO)
            .add("scripts/monster.zombie.common.fat.male.01.lua", ZOMBIE)
            .add("scripts/monster.zombie.common.karateKlutz.male.01.lua", ZOMBIE)
            .add("scripts/prop/coin.lua", levelfixture::COIN);
        archive.open(zip);
        useDatabase();
        make();

        const Ice::ObjectAdapterPtr external = instance->getExternalLevelAdapter();
        // The empty category makes this the default locator: Ice asks it for identities that have
        // no servant registered on the adapter. "doorbell" is registered directly below and is
        // found first, while "f" falls through to the locator.
        external->addServantLocator(locator, "");
        external->add(doorbell, Ice::stringToIdentity("doorbell"));
        external->activate();

        // An adapter without a name has no endpoints of its own. Its servants can be reached only
        // over a connection that it is attached to, which setAdapter does below.
        clientAdapter = client->createObjectAdapter("");
        clientAdapter->add(new chartest::RecordingCallback(fromLevel), Ice::stringToIdentity("l"));
        clientAdapter->add(new RecordingServant(observed), Ice::stringToIdentity("o"));
        const Ice::ObjectPrx bell = client->stringToProxy("doorbell:" + external->getEndpoints()[0]->toString());
        // This opens the connection, and the adapter is attached before the first request so that
        // the server can call "l" and "o" back over it from the start.
        clientConnection = bell->ice_getConnection();
        clientConnection->setAdapter(clientAdapter);
        // A Blobject gets ice_ping through ice_invoke like any other operation. The ping is
        // two-way, so once it returns the doorbell has stored the server's end of this connection.
        bell->ice_ping();
        std::lock_guard<std::mutex> lock(doorbell->mutex);
        serverConnection = doorbell->connection;
    }

    ~LevelFacadeTest() override {
        // `facade` is null when a test never called open(), as in the lobby tests, where the
        // server's factory makes the facades.
        if (facade)
            onQueue([&] { facade->destroyFacade(); });
        // The client's servants hold references to the recorders, which are members of this
        // fixture. Ending the communicator in the destructor body stops the dispatching while
        // those recorders still exist.
        client->destroy();
    }

    // The player's facade, bound as "f" on the client's connection; its proxy is `f`.
    void open(const std::string& text) {
        // A second open() in the same test replaces the player, the facade and the proxy, and
        // binds the new servant under "f" on the same connection.
        player = new Database::Player(text);
        onQueue([&] {
            facade = new LevelFacadeI(instance, session, level, player, serverConnection,
                                      new SessionBridge(services.bridges[0]));
            locator->add(serverConnection, "f", facade->createServant());
        });
        // The proxy is fixed to this connection, and uncheckedCast makes no remote call. The
        // facade sees no request until a test sends one, so tests can start with a call out of
        // order.
        f = GameContract::LevelFacadePrx::uncheckedCast(clientConnection->createProxy(Ice::stringToIdentity("f")));
    }

    // Opened, subscribed and activated.
    eng::Handle<Character> play(const std::string& text = record(1)) {
        // Each of the first two calls is answered before the next is sent, and the wait then lets
        // the tasks they queued finish. The result is null if activation gave the player no
        // character.
        open(text);
        f->subscribe();
        f->activate();
        queue->waitUntilIdle();
        return facade->getCharacter();
    }

    // Runs an operation of the facade and waits until its task has run.
    template <class Call>
    void request(const Call& call) {
        call();
        queue->waitUntilIdle();
    }

    // "" on success, else the reason of the command's failure.
    std::string slash(const std::string& line) {
        // Only CommandFailedException becomes a reason; any other exception leaves this method and
        // fails the test. The wait runs after a failure too, so a check that nothing happened
        // cannot run too early.
        std::string reason;
        try {
            f->slash(line);
        } catch (const GameContract::CommandFailedException& e) {
            reason = e.reason;
        }
        queue->waitUntilIdle();
        return reason;
    }

    // The next message the client's level callback receives; "(none)" when none comes.
    std::string nextMessage() {
        // The index moves on even when no message comes, so each call asks for the message after
        // the one before it.
        const size_t index = m_messagesSeen++;
        // Other callbacks share the recorder, so the total to wait for is not known and grows by
        // one each round. With "moveTo" and then "message A", the first call finds no message
        // among one line, waits for two lines and returns "A". The whole list is filtered again
        // each round.
        for (size_t want = 1;; ++want) {
            const std::vector<std::string> lines = fromLevel.waitFor(want);
            std::vector<std::string> messages;
            for (const std::string& line : lines)
                if (line.compare(0, 8, "message ") == 0)
                    messages.push_back(line.substr(8));
            if (messages.size() > index)
                return messages[index];
            // Fewer lines than asked for means that the recorder gave up waiting, so no further
            // message is coming.
            if (lines.size() < want)
                return "(none)";
        }
    }

    // Counts inside a queue task, so the list is not read while another task of the level changes
    // it.
    size_t monsterCount() {
        size_t count = 0;
        onQueue([&] { count = level->listMonsters().size(); });
        return count;
    }

    // Packs a point at height 0, in the form the facade's operations take.
    static GameContract::Vector at(float x, float z) { return GameContract::packPosition(x, 0.0f, z); }

    testsupport::ScopedLogLevel m_facadeLog;
    IceUtil::Handle<LevelServer::ServantLocatorI> locator{new LevelServer::ServantLocatorI()};
    IceUtil::Handle<Doorbell> doorbell{new Doorbell()};
    Ice::CommunicatorPtr client{listenerstest::makeCommunicator()};
    Ice::ObjectAdapterPtr clientAdapter;
    Ice::ConnectionPtr clientConnection;
    Ice::ConnectionPtr serverConnection;
    chartest::Recorder fromLevel;
    chartest::Recorder observed;
    eng::Handle<RecordingSession> session{new RecordingSession()};
    eng::Handle<Database::Player> player;
    eng::Handle<LevelFacadeI> facade;
    GameContract::LevelFacadePrx f;
    // Number of nextMessage() calls so far, and so the index of the next message to hand out.
    size_t m_messagesSeen = 0;
};

TEST_F(LevelFacadeTest, SubscribeActivateAndEnterLevelBringThePlayerInAndTheCameraToASpawnPoint) {
    const eng::Handle<Character> hero = play();
    ASSERT_TRUE(hero);
    // The player's id is "s:" followed by the user id of the record, so record(1) appears as
    // "s:1".
    EXPECT_EQ(1u, level->getPlayers().count("s:1"));
    EXPECT_TRUE(hero->getCharacterView());
    EXPECT_EQ("init", observed.waitFor(1).at(0));
    EXPECT_EQ("s:1", facade->getSubscriber()->getPlayerId());
    EXPECT_EQ(hero->getId(), facade->getSubscriber()->getEntityId());
    EXPECT_THAT(session->events, ElementsAre("activated"));

    f->enterLevel();
    // The match is on the whole list, so it also shows that subscribing and activating sent
    // nothing to the level callback before enterLevel.
    EXPECT_THAT(fromLevel.waitFor(1), ElementsAre("moveTo"));

    // Once in, a second activation only warns.
    f->activate();
    // The repeated call returns normally, unlike the second subscribe in the next test, which ends
    // the facade. The character stays the same object.
    EXPECT_EQ(1u, capture.count("attempt to activate already active player `s:1'"));
    EXPECT_EQ(hero, facade->getCharacter());
}

TEST_F(LevelFacadeTest, CallsOutOfOrderTearTheFacadeDown) {
    open(record(1));
    // The client sees its facade vanish: the call fails with ObjectNotExistException, and the real
    // cause appears only in the server's log.
    EXPECT_THROW(f->activate(), Ice::ObjectNotExistException);
    EXPECT_TRUE(facade->isDestroyed());
    EXPECT_TRUE(capture.contains("invalid call `subscribe not called'"));
    EXPECT_TRUE(level->getPlayers().empty());
    // The asset callback is withdrawn with the facade.
    EXPECT_FALSE(instance->getPrivateAdapter()->find(facade->getAssetCallbackIdentity()));

    // The first facade is already torn down, so the second half starts over with a new one and
    // another user id.
    open(record(2));
    f->subscribe();
    EXPECT_THROW(f->subscribe(), Ice::ObjectNotExistException);
    EXPECT_TRUE(facade->isDestroyed());
    // A repeated subscribe also marks the subscription as lost, besides destroying the facade.
    EXPECT_TRUE(facade->isSubscriptionLost());
}

TEST_F(LevelFacadeTest, AnActivationTheLevelRefusesFailsWithItsReason) {
    open(record(1, "character.nobody"));
    f->subscribe();
    try {
        f->activate();
        FAIL() << "activate succeeded";
    } catch (const GameContract::FailureException& e) {
        // Only the beginning is compared, up to the slash after the refused character's name; the
        // rest of the reason is left open.
        EXPECT_THAT(e.reason, StartsWith("Selected characters are not valid: character.nobody/"));
    }
    EXPECT_FALSE(facade->getCharacter());
    // The session hears "activated" only after a successful activation, so a refusal leaves its
    // list empty.
    EXPECT_TRUE(session->events.empty());
}

TEST_F(LevelFacadeTest, MovesFollowTheSpeedByteAndOneIsDroppedAfterAnInterruption) {
    const eng::Handle<Character> hero = play();
    LevelServer::Path& path = *hero->getPath();
    // The path's end is where the hero stands now. Using it as the origin of each request makes
    // the later distances plain offsets from `start`.
    const glm::vec3 start = path.getEnd();
    const GameContract::Vector from = at(start.x, start.z);

    // Speed byte 0: ignored.
    request([&] { f->move(from, 0, 0, GameContract::RUN, ""); });
    EXPECT_EQ(start, path.getEnd());

    // Speed byte 255 at heading 0: 30 units per second, 5 units along +z.
    request([&] { f->move(from, 0, 255, GameContract::RUN, "train"); });
    LevelServer::Path::MoveState state;
    // The state is copied out in one queue task, so speed and label belong to the same move.
    onQueue([&] { state = path.getMoveState(); });
    EXPECT_FLOAT_EQ(30.0f, state.speed);
    EXPECT_EQ("train", state.label);
    EXPECT_NEAR(start.z + 5.0f, path.getEnd().z, 1e-3f);

    // After an interruption the first request is dropped, the next one taken.
    onQueue([&] {
        // The run above left the end 5 units further along z. It is put back to `start` first, so
        // that a dropped dash shows as an end that has not moved.
        path.startMove(start, start);
        path.setTeleported(true);
    });
    request([&] { f->dash(from, at(start.x + 3.0f, start.z), 255, ""); });
    EXPECT_EQ(start, path.getEnd());
    // This is the same dash as the dropped one. Only the interruption mark, used up by the first
    // request, can account for the different outcome: now x ends 3 units further on.
    request([&] { f->dash(from, at(start.x + 3.0f, start.z), 255, ""); });
    EXPECT_NEAR(start.x + 3.0f, path.getEnd().x, 1e-3f);
    EXPECT_NEAR(start.z, path.getEnd().z, 1e-3f);
}

TEST_F(LevelFacadeTest, PerformRunsTheAbilityFromTheActorsPositionAndWarnsOnceWithoutTargets) {
    const eng::Handle<Character> hero = play();
    const glm::vec3 start = hero->getPosition();
    // The fifth argument, the target positions, is empty. The request is logged and goes no
    // further, so the script never sees the ability.
    request([&] { f->perform(3, "swing", {}, at(start.x, start.z), {}, false); });
    EXPECT_EQ(1u, capture.count("unexpected empty target position vector"));
    EXPECT_THAT(calls(), Not(HasSubstr("performAbility")));

    GameContract::HitInfo hit;
    hit.id = "m1";
    // The actor's position is sent 0.5 units ahead of where the hero stood and the target 2 units
    // ahead, so the checks can tell the two apart by z.
    request([&] { f->perform(3, "swing", {hit}, at(start.x, start.z + 0.5f), {at(start.x, start.z + 2.0f)}, true); });
    // Actor and target share the same x, so the whole part of start.x is expected whichever of
    // them the script prints. A fraction after it would still match, because this is a substring
    // check.
    EXPECT_THAT(calls(), HasSubstr("performAbility 3 swing at " + std::to_string(static_cast<int>(start.x))));
    EXPECT_THAT(calls(), HasSubstr("hits 1"));
    // The position sent with the ability becomes the hero's last known position.
    EXPECT_NEAR(start.z + 0.5f, hero->getLastKnownPosition().z, 1e-3f);
    // Still one: the count covers the whole test, so the request with a target added no second
    // warning.
    EXPECT_EQ(1u, capture.count("unexpected empty target position vector"));
}

TEST_F(LevelFacadeTest, HealthFromTheClientKillsAtZeroAndIsHeldToTheMaximum) {
    const eng::Handle<Character> hero = play();
    // 500 is cut to the 100 that the hero script sets as total health. The sent value is thus
    // limited and not refused.
    request([&] { f->publishHealth(500, "m1"); });
    EXPECT_EQ(100, hero->getCurrentHealth());
    EXPECT_THAT(calls(), Not(HasSubstr("kill")));
    // A value below zero is stored as 0, and the script's kill runs with false.
    request([&] { f->publishHealth(-5, "m1"); });
    EXPECT_THAT(calls(), HasSubstr("kill false"));
    EXPECT_EQ(0, hero->getCurrentHealth());

    // A swap with no energy left tells the script so; the health comes with it.
    request([&] { f->swap(at(4.0f, 4.0f), 40, -1); });
    EXPECT_THAT(calls(), HasSubstr("swap true"));
    EXPECT_EQ(40, hero->getCurrentHealth());

    request([&] { f->confirmResultHit("r7", true, 55); });
    EXPECT_THAT(calls(), HasSubstr("confirmResultHit r7 55"));
    // The health in the confirmation goes two ways: to the level script as an argument and to the
    // hero as its new value.
    EXPECT_EQ(55, hero->getCurrentHealth());
}

TEST_F(LevelFacadeTest, TheLastCheckpointIsRestoredExceptOnPlatformKind1) {
    play();
    instance->setPlatformKind(LevelServer::LSInstance::PLATFORM_IOS);
    request([&] { f->loadLastCheckpoint(); });
    // The recorded calls pile up over the test, so the absence has to be checked before the second
    // request, which does restore.
    EXPECT_THAT(calls(), Not(HasSubstr("restoreFromCheckpoint")));
    instance->setPlatformKind(LevelServer::LSInstance::PLATFORM_STEAM);
    request([&] { f->loadLastCheckpoint(); });
    // loadLastCheckpoint names no checkpoint, and the script receives -1 for it, as it does for
    // the slash command "checkpoint" without a number.
    EXPECT_THAT(calls(), HasSubstr("restoreFromCheckpoint -1"));
}

TEST_F(LevelFacadeTest, DestroyLeavesTheSessionOnceAndAnswersEveryTime) {
    play();
    // Called on the server object inside a queue task. It shows that the facade reaches the hero's
    // script while the facade is alive.
    onQueue([&] { facade->ping(); });
    EXPECT_THAT(calls(), HasSubstr("ping"));

    f->destroy();
    // There is no wait for the queue here: the teardown is complete by the time the client has its
    // answer.
    EXPECT_TRUE(facade->isDestroyed());
    EXPECT_FALSE(facade->getCharacter());
    EXPECT_FALSE(instance->getPrivateAdapter()->find(facade->getAssetCallbackIdentity()));
    // The servant still answers after the teardown. Both calls log a start and a return, which
    // gives two of each, but the session is left only once.
    f->destroy();
    EXPECT_THAT(session->events, ElementsAre("activated", "leave"));
    EXPECT_EQ(2u, capture.count("LevelFacade::destroy start - s:1"));
    EXPECT_EQ(2u, capture.count("LevelFacade::destroy return - s:1"));

    // Requests after the teardown find nothing to act on.
    request([&] { f->publishHealth(0, ""); });
    EXPECT_THAT(calls(), Not(HasSubstr("kill")));
}

TEST_F(LevelFacadeTest, PickupReachesThePropUntilTheLevelIsDeactivated) {
    const eng::Handle<Character> hero = play();
    std::string coin;
    // The id is taken inside the task that creates the prop, so the later requests can name it as
    // a client would.
    onQueue([&] {
        coin = level->createProp(glm::vec3(8.0f, 0.0f, 8.0f), 0.0f, "prop.coin", 1, true, true, "",
                                 glm::vec3(8.0f, 0.0f, 8.0f), false)
                   ->getId();
    });
    // An unknown id is passed over without an exception reaching the client.
    request([&] { f->pickup("no-such-prop"); });
    EXPECT_THAT(calls(), Not(HasSubstr("pickup")));
    request([&] { f->pickup(coin); });
    EXPECT_THAT(calls(), HasSubstr("pickup " + hero->getId()));
    onQueue([&] { level->deactivateScripts(); });
    // The earlier pickup is still in the record, so the test compares the whole text before and
    // after and does not search for the word.
    const std::string before = calls();
    request([&] { f->pickup(coin); });
    EXPECT_EQ(before, calls());
}

TEST_F(LevelFacadeTest, EnterLevelBeforeActivateStillMovesTheCamera) {
    open(record(1));
    f->enterLevel();
    EXPECT_THAT(fromLevel.waitFor(1), ElementsAre("moveTo"));
    // The camera moves although the player has no character, so enterLevel must not count on one.
    EXPECT_FALSE(facade->getCharacter());
}

TEST_F(LevelFacadeTest, AssetRequestsAreAnsweredEmpty) {
    open(record(1));
    // Each sequence starts with one element, so finding it empty afterwards shows that the call
    // replaced it and did not merely leave it alone.
    GameContract::AssetDescSeq assets{GameContract::AssetDesc()}, others{GameContract::AssetDesc()};
    GameContract::AssetId asset;
    asset.name = "x";
    f->getAssets(GameContract::PlatformType(), assets, others, asset);
    EXPECT_TRUE(assets.empty());
    EXPECT_TRUE(others.empty());
    // The name "x" is gone as well: the third argument also comes back reset, to a default
    // AssetId.
    EXPECT_EQ(GameContract::AssetId(), asset);
    EXPECT_TRUE(f->getAssetDependencies({asset}).empty());
    // There is no result to look at; the step passes if the call does not throw.
    f->streamAssets({asset});
}

// The server's own lobby and level sessions, whose members get their facades from the server's
// factory.
class LevelFacadeLobbyTest : public LevelFacadeTest {
protected:
    // Each player has a communicator of their own because Ice would reuse one connection for the
    // same endpoint within a communicator. The servers' facades are found by connection, so two
    // players need two.
    struct Player {
        Ice::CommunicatorPtr communicator{listenerstest::makeCommunicator()};
        Ice::ConnectionPtr connection;
        chartest::Recorder lobby;
        chartest::Recorder level;
        eng::Handle<LevelServer::LevelSessionImpl> session;
        GameContract::LevelFacadePrx facade;
    };

    // `open`: the lobby takes players without a place and starts its level after its countdown.
    explicit LevelFacadeLobbyTest(bool open = false) {
        // The base constructor has already built the instance, the level and the queue, and the
        // lobby shares them. It is created as a queue task, like the later calls on it.
        onQueue([&] {
            LevelServer::LobbyParameters parameters;
            parameters.open = open;
            parameters.instance = instance;
            parameters.servantLocator = locator;
            parameters.lobbyId = "lobby-1";
            parameters.levelName = "flat";
            parameters.level = level;
            parameters.taskQueue = queue;
            parameters.scriptingManager = manager;
            serverLobby = new LevelServer::LobbyImpl(parameters, new LevelServer::LevelFacadeFactory());
        });
    }
    // The lobby goes first, while its members' connections are still open. The communicators
    // follow, before the recorders their servants refer to are destroyed with `players`; the base
    // destructor then ends its own client.
    ~LevelFacadeLobbyTest() override {
        onQueue([&] { serverLobby->destroy(); });
        for (Player& p : players)
            p.communicator->destroy();
    }

    // The player joins the lobby and its client connects.
    Player& join(const std::string& text) {
        players.emplace_back();
        Player& p = players.back();
        const eng::Handle<Database::Player> record(new Database::Player(text));
        onQueue([&] {
            // The place is reserved before joining, so the same helper serves the closed lobby and
            // the open one.
            serverLobby->reservePlace(record->getUserId());
            const eng::Handle<LevelServer::PlayerSession> joined =
                serverLobby->join(Ice::ByteSeq{1}, 60, record, services.bridges[0]).session;
            // The cast gives null for any other kind of session, so this helper relies on the
            // lobby handing out LevelSessionImpl.
            p.session = dynamic_cast<LevelServer::LevelSessionImpl*>(joined.get());
        });
        const Ice::ObjectAdapterPtr adapter = p.communicator->createObjectAdapter("");
        adapter->add(new LobbyObserverServant(p.lobby), Ice::stringToIdentity("v"));
        adapter->add(new chartest::RecordingCallback(p.level), Ice::stringToIdentity("l"));
        // `observed` is shared by all the clients and cannot tell them apart, whereas each player
        // has separate recorders for "v" and "l".
        adapter->add(new RecordingServant(observed), Ice::stringToIdentity("o"));
        const Ice::ObjectPrx bell = p.communicator->stringToProxy(
            "doorbell:" + instance->getExternalLevelAdapter()->getEndpoints()[0]->toString());
        p.connection = bell->ice_getConnection();
        p.connection->setAdapter(adapter);
        // Players join one after another, so when this ping returns the doorbell holds this
        // player's connection and not that of an earlier one.
        bell->ice_ping();
        Ice::ConnectionPtr server;
        {
            std::lock_guard<std::mutex> lock(doorbell->mutex);
            server = doorbell->connection;
        }
        // The session is given the server's end of the connection. The proxy made next names "f"
        // on the client's end of the same connection.
        onQueue([&] { p.session->connect(new IgnoredCreate(), server); });
        p.facade = GameContract::LevelFacadePrx::uncheckedCast(p.connection->createProxy(Ice::stringToIdentity("f")));
        return p;
    }

    void launch(Player& p) {
        onQueue([&] { serverLobby->launch(false, p.session); });
    }

    // Waits for one more line each round and searches the whole list, so a line that arrived
    // earlier also counts and order is not checked. False comes after the recorder has given up
    // waiting.
    static bool has(chartest::Recorder& recorder, const std::string& line) {
        for (size_t want = 1;; ++want) {
            const std::vector<std::string> lines = recorder.waitFor(want);
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                return true;
            if (lines.size() < want)
                return false;
        }
    }

    eng::Handle<LevelServer::LobbyImpl> serverLobby;
    // A deque keeps its elements in place when it grows at the end. The references that join()
    // returns and the recorders that the servants refer to stay valid as more players join; a
    // vector could move them.
    std::deque<Player> players;
};

TEST_F(LevelFacadeLobbyTest, LaunchedPlayersPlayThroughTheirFacadeAndChatThroughTheLobby) {
    Player& admin = join(adminRecord(1));
    Player& guest = join(record(2));
    launch(admin);
    launch(guest);
    EXPECT_TRUE(has(admin.lobby, "launched"));
    EXPECT_TRUE(has(guest.lobby, "launched"));

    admin.facade->subscribe();
    admin.facade->activate();
    admin.facade->enterLevel();
    EXPECT_TRUE(has(admin.level, "moveTo"));
    EXPECT_EQ(1u, level->getPlayers().count("s:1"));
    EXPECT_TRUE(admin.session->isActivated());

    // A guest's command is chat for everybody; an administrator's runs.
    guest.facade->slash("spawn");
    // The line goes out with its slash put back, so the chat shows "/spawn" where the client sent
    // "spawn".
    EXPECT_TRUE(has(admin.lobby, "message s:2 /spawn"));
    guest.facade->say("hello");
    EXPECT_TRUE(has(admin.lobby, "message s:2 hello"));
    admin.facade->slash("spawn 2");
    queue->waitUntilIdle();
    // Exactly two: had the guest's "spawn" run as a command, its one monster would make three.
    EXPECT_EQ(2u, monsterCount());

    // The client's destroy takes the member out of the lobby.
    admin.facade->destroy();
    queue->waitUntilIdle();
    // Two members joined and the administrator has left, which leaves the guest.
    EXPECT_EQ(1u, serverLobby->getMembers().size());
}

class LevelFacadeOpenLobbyTest : public LevelFacadeLobbyTest {
protected:
    LevelFacadeOpenLobbyTest() : LevelFacadeLobbyTest(true) {}
};

TEST_F(LevelFacadeOpenLobbyTest, TheLastFacadeActivatedInAFullLobbyStartsTheLevel) {
    std::vector<Player*> members;
    for (int id = 1; id <= 4; ++id)
        members.push_back(&join(record(id)));
    for (Player* p : members) {
        // Checked before each launch, so on the fourth round it shows that three active players
        // out of four do not start the level.
        EXPECT_FALSE(level->isUnlocked());
        launch(*p);
        ASSERT_TRUE(has(p->lobby, "launched"));
        p->facade->subscribe();
        p->facade->activate();
        // The wait lets the effects of this activation finish, so that the next round's check does
        // not pass merely because it ran too early.
        queue->waitUntilIdle();
    }
    EXPECT_TRUE(level->isUnlocked());
}

// Adds nothing to the fixture; it gives the slash command tests a suite name of their own.
class LevelFacadeChatTest : public LevelFacadeTest {};

TEST_F(LevelFacadeChatTest, AnAdminsSpawnWithACodeRaisesTheMonsterCount) {
    play(adminRecord(1));
    EXPECT_EQ("", slash("monsters"));
    EXPECT_EQ("Monster count = 0", nextMessage());
    // The command name is matched without regard to case, and the code "kk" selects the
    // karateKlutz definition checked below.
    EXPECT_EQ("", slash("SPAWN 2 kk"));
    EXPECT_EQ("", slash("monsters"));
    EXPECT_EQ("Monster count = 2", nextMessage());
    for (const auto& entry : level->getMonsters())
        EXPECT_EQ("monster.zombie.common.karateKlutz.male.01", entry.second->getSgoId());

    // At least one, whatever the count says; the default definition without a second argument.
    EXPECT_EQ("", slash("spawn 0"));
    EXPECT_EQ("", slash("spawn -3"));
    // Two from before, plus one for "spawn 0" and one for "spawn -3".
    EXPECT_EQ(4u, monsterCount());
    EXPECT_EQ("", slash("killall"));
    // killall passes true to the monster's kill, where a hero out of health gets false.
    EXPECT_THAT(calls(), HasSubstr("kill monster true"));
}

TEST_F(LevelFacadeChatTest, ANonAdminsLineIsChat) {
    play(record(1));
    EXPECT_EQ("", slash("spawn"));
    // An administrator gets "invalid command" for an unclosed quote. Here the line passes on word
    // for word, so the right to run commands is decided before the line is taken apart.
    EXPECT_EQ("", slash("nonsense \"unclosed"));
    EXPECT_THAT(session->events, ElementsAre("activated", "say /spawn", "say /nonsense \"unclosed"));
    EXPECT_EQ(0u, monsterCount());
}

TEST_F(LevelFacadeChatTest, UsageErrorsAndBadLinesFailWithTheirText) {
    play(adminRecord(1));
    // Lines are given without the slash, as the client sends them, and reasons are compared in
    // full, down to their punctuation. The cases cover a line that cannot be split, names that are
    // unknown and echoed as typed, wrong numbers of arguments, and a well-formed command that
    // names a missing entity.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"say \"unclosed", "invalid command"},
        {"levels", "unknown command `levels'"},
        {"Emote wave", "unknown command `Emote'"},
        {"status a b", "command `status' requires one argument: status <message>"},
        {"location a b", "command `location' accepts only a single argument: location <id>"},
        {"los", "command `los' accepts one or two arguments: los <to> [<from>]"},
        {"los nobody", "unknown entity: nobody"},
        {"upgrade health", "command `upgrade' requires two arguments: upgrade <stat> <level>"},
        {"createProp", "command `createProp' requires one argument: createProp <sgoId> [<quantity>]"},
        {"spawn 1 kk 3", "command `spawn' accepts zero, one or two arguments: spawn [<quantity> [<sgoId>]}"},
        {"interact", "command `interact' requires one argument: interact <id>"},
        {"setSpeed", "command `setSpeed' accepts only a single argument: setSpeed speed"},
        {"achieve", "command `achieve' requires one argument: achieve <achievement id>"},
        {"auraEnter", "command `auraEnter' accepts only a single argument: auraEnter auraId"},
        {"auraLeave a b", "command `auraLeave' accepts only a single argument: auraLeave auraId"},
        {"addConsumable", "command `addConsumable' accepts only a single argument: addConsumable consumable"},
        {"removeConsumable",
         "command `removeConsumable' accepts only a single argument: removeConsumable consumable"},
    };
    // slash() returns a std::string, so this compares text and not pointers. The line is added to
    // the message to show which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.reason, slash(c.line)) << c.line;
    // "spawn 1 kk 3" was refused as a whole; it did not run with its first two arguments.
    EXPECT_EQ(0u, monsterCount());
}

TEST_F(LevelFacadeChatTest, CommandsReachTheLevelTheScriptsAndThePlayer) {
    const eng::Handle<Character> hero = play(adminRecord(1));
    EXPECT_EQ("", slash("   "));
    EXPECT_EQ("", slash("checkpoint"));
    EXPECT_EQ("", slash("checkpoint 3"));
    // "x" is no number and becomes difficulty 1; the command does not fail.
    EXPECT_EQ("", slash("difficulty x"));
    EXPECT_EQ("", slash("status"));
    // The quotes keep the three words together as one argument. Without them "status" would fail
    // for having too many.
    EXPECT_EQ("", slash("status \"ready to go\""));
    // These words end up in the hero script's slashCommand, which joins them with a comma.
    EXPECT_EQ("", slash("Power up"));
    EXPECT_EQ("", slash("finish"));
    EXPECT_EQ("", slash("unlock"));
    // One string covers all the calls, so it checks their order and that nothing was recorded
    // between them.
    EXPECT_THAT(calls(), HasSubstr("restoreFromCheckpoint -1; restoreFromCheckpoint 3; setDifficulty 1; setStatus []; "
                                   "setStatus [ready to go]; slashCommand Power,up; finishLevel; unlock"));
    EXPECT_TRUE(level->isUnlocked());

    EXPECT_EQ("", slash("Help"));
    EXPECT_THAT(nextMessage(), StartsWith("Available slash commands: \nlevels \ninstances \n"));
    EXPECT_EQ("", slash("who"));
    // One character is reported as "is 1 character"; the test without a character below expects
    // the plural form for 0.
    EXPECT_THAT(nextMessage(), StartsWith("There is 1 character in the level:\n    "));

    EXPECT_EQ("", slash("setSpeed 9"));
    EXPECT_FLOAT_EQ(9.0f, hero->getBaseSpeed());

    // createProp with a quantity that is no number makes one prop; 0 makes none.
    const size_t props = level->getProps().size();
    EXPECT_EQ("", slash("createProp prop.coin abc"));
    EXPECT_EQ("", slash("createProp prop.coin 0"));
    EXPECT_EQ(props + 1, level->getProps().size());

    // A consumable added twice keeps its first expiry.
    EXPECT_EQ("", slash("addConsumable tonic"));
    const IceUtil::Time expiry = player->getConsumables().at("tonic");
    // The clock is put 100 seconds ahead before the second add. An expiry worked out again would
    // come out later, so an equal value shows that the first was kept.
    instance->setWallClock(new eng::ManualClock(instance->getWallClock()->now() + IceUtil::Time::seconds(100)));
    EXPECT_EQ("", slash("addConsumable tonic"));
    EXPECT_EQ(expiry, player->getConsumables().at("tonic"));
    EXPECT_EQ("", slash("removeConsumable tonic"));
    EXPECT_TRUE(player->getConsumables().empty());
}

TEST_F(LevelFacadeChatTest, CharacterCommandsWithoutACharacterSucceedSilently) {
    // Subscribed but never activated, so the player has the right to run commands but has no
    // character.
    open(adminRecord(1));
    f->subscribe();
    // "los nobody" fails for an unknown entity when the player has a character. Without one, the
    // command ends before the name matters.
    EXPECT_EQ("", slash("los x"));
    EXPECT_EQ("", slash("spawn 2"));
    EXPECT_EQ("", slash("who"));
    // The text is compared in full, so no character lines follow the heading.
    EXPECT_EQ("There are 0 characters in the level:", nextMessage());
    // spawn belongs to the commands that need a character: it reports success and makes nothing.
    EXPECT_EQ(0u, monsterCount());
}

} // namespace
