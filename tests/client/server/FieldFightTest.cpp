// The sample field's fight, through the real level server on its own task queue, with the sample
// content the build packs: the wolf hunts a hero who comes near, bites it while it is in reach,
// fells an idle one, gives up on a fallen one; the hero comes back at the entrance for a life, and
// three strikes drive the wolf out.
//
// The headless client plays the hero's client: it reports where its hero stands, answers the
// bites aimed at its hero as the game's client does (an idle hero is hit by every bite) and
// strikes. The level runs on real time, which the test moves past the lobby's countdown: only
// then does the level open, the wolf hunt and the fight count.
#include "DispatchGate.h"
#include "HostFixture.h"
#include "LevelOpening.h"
#include "LocalClient.h"

#include "level/LevelFacadeI.h"
#include "level/LevelServices.h"
#include "scripting/LevelI.h"

#include "support/CaptureAppender.h"
#include "support/Waiting.h"

#include <eng/Logger>

#include <GameContract/Packing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <set>

namespace fieldfighttest {

using localclient::LocalClient;
using localclient::Stream;
using localclient::decode;

namespace {

// The server's log, shown when the test has failed.
struct LogOnFailure {
    ~LogOnFailure() {
        if (!::testing::Test::HasFailure() && !std::uncaught_exceptions()) return;
        for (const std::string& message : capture.messages()) std::cerr << message << "\n";
    }
    testsupport::CaptureAppender capture;
};

GameContract::Vector packed(float x, float z) {
    GameContract::Vector v;
    v.x = GameContract::packCoordinate(x);
    v.y = GameContract::packCoordinate(0.0f);
    v.z = GameContract::packCoordinate(z);
    return v;
}

float unpackedDistance(short ax, short az, short bx, short bz) {
    const float dx = GameContract::unpackCoordinate(ax) - GameContract::unpackCoordinate(bx);
    const float dz = GameContract::unpackCoordinate(az) - GameContract::unpackCoordinate(bz);
    return std::sqrt(dx * dx + dz * dz);
}

// The optional members of a hit as the clients read them: an absent needHitConfirm is true.
std::string resultIdOf(const GameContract::HitResultPtr& hit) { return hit->resultId ? *hit->resultId : std::string(); }
bool diedOf(const GameContract::HitResultPtr& hit) { return hit->died && *hit->died; }
bool needsConfirmation(const GameContract::HitResultPtr& hit) { return !hit->needHitConfirm || *hit->needHitConfirm; }

// The bites of `wolfId`: its actions whose one result is a hit on `heroId`.
std::vector<GameContract::HitResultPtr> bitesOn(const Stream& stream, const std::string& wolfId,
                                                const std::string& heroId) {
    std::vector<GameContract::HitResultPtr> bites;
    for (const GameContract::SAActionPerformed& action : stream.actions) {
        if (action.actorId != wolfId) continue;
        for (const GameContract::ActionResultPtr& result : action.effects) {
            const GameContract::HitResultPtr hit = GameContract::HitResultPtr::dynamicCast(result);
            if (hit && hit->id == heroId) bites.push_back(hit);
        }
    }
    return bites;
}

// A call on the level's task queue.
class QueuedCall : public LevelServer::GameTask {
public:
    explicit QueuedCall(std::function<void()> call) : m_call(std::move(call)) {}
    void run(bool) override { m_call(); }

private:
    std::function<void()> m_call;
};

// A facade of the server's own whose teardown, once `failing` is set, throws after it has done
// its work: a level that fails as it lets go of the player.
class FailingTeardown : public LevelServer::SessionFacade {
public:
    FailingTeardown(const eng::Handle<LevelServer::SessionFacade>& facade, const std::atomic<bool>& failing)
        : m_facade(facade), m_failing(failing) {}
    Ice::ObjectPtr createServant() override { return m_facade->createServant(); }
    void destroyFacade() override {
        m_facade->destroyFacade();
        if (m_failing) throw std::runtime_error("the facade's teardown broke down");
    }
    void ping() override { m_facade->ping(); }
    void reviveCharacter(const std::string& characterId) override { m_facade->reviveCharacter(characterId); }
    bool isSubscriptionLost() const override { return m_facade->isSubscriptionLost(); }
    GameContract::LevelCallbackPrx getLevelCallback() const override { return m_facade->getLevelCallback(); }

private:
    const eng::Handle<LevelServer::SessionFacade> m_facade;
    const std::atomic<bool>& m_failing;
};

// The server's own facades, and the task queue of the level they were made for.
class QueueOfTheLevel : public LevelServer::SessionFacadeFactory {
public:
    eng::Handle<LevelServer::SessionFacade> makeFacade(const eng::Handle<LevelServer::LSInstance>& instance,
                                                       const eng::Handle<LevelServer::LevelSessionImpl>& session,
                                                       const eng::Handle<LevelServer::LevelI>& level,
                                                       const eng::Handle<Database::Player>& player,
                                                       const Ice::ConnectionPtr& connection,
                                                       const eng::Handle<LevelServer::SessionBridge>& bridge) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue = level->getTaskQueue();
        }
        return new FailingTeardown(m_facades->makeFacade(instance, session, level, player, connection, bridge),
                                   failingTeardowns);
    }
    eng::Handle<LevelServer::GameTaskQueue> levelQueue() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue;
    }

    // Set: the facades' teardowns throw (FailingTeardown).
    std::atomic<bool> failingTeardowns{false};

private:
    const eng::Handle<LevelServer::SessionFacadeFactory> m_facades{new LevelServer::LevelFacadeFactory()};
    std::mutex m_mutex;
    eng::Handle<LevelServer::GameTaskQueue> m_queue;
};

// A player of the field: logged in, in its lobby, in the level, its hero and the wolf known.
class FieldFight : public ::testing::Test {
protected:
    void SetUp() override {
        host.services = new LevelServer::LevelServices(facades);
        host.levelClock = clock;
        host.observer = heldLives;
        client.reset(new LocalClient(host.start()));
        client->login(hosttest::USER, hosttest::secret());
        client->initialize("Ada");
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        client->session->createLobby("field", false, false, false, factory, token);
        client->redeem(factory, token);
        ASSERT_TRUE(client->events->waitForPrefix("lobby "));
        client->lobby->launch();
        ASSERT_TRUE(client->events->waitForPrefix("launched"));
        facade = client->facade();
        facade->subscribe();
        facade->activate();
        facade->enterLevel();
        Stream stream;
        ASSERT_TRUE(localclient::eventually([&] {
            stream = decode(*client);
            return !stream.characters.empty() && !stream.monsters.empty();
        })) << "no SAAddCharacter and SAAddMonster";
        heroId = stream.characters[0].info.characterId;
        wolfId = stream.monsters[0].info.id;
        wolfAt = stream.monsters[0].info.position;
    }

    // Once the level has logged the client's keep-alive, its queue has run what the client sent
    // the level before.
    bool pingThroughTheLevel() { return hosttest::pingThroughTheLevel(log.capture, {client.get()}); }

    void openTheLevel() { hosttest::openTheLevel(*clock, log.capture, {client.get()}); }

    // The hero falls and the player presses CHECKPOINT: the level takes a life, and the session
    // service's dispatch of it is held in `onItsWay` until the test opens it.
    void takeALifeHeldOnItsWay(testsupport::Gate& onItsWay) {
        ASSERT_NO_FATAL_FAILURE(openTheLevel());
        facade->publishHealth(0, "");
        ASSERT_TRUE(pingThroughTheLevel()) << "the level never took the fall";
        heldLives->holdNext(onItsWay.passage());
        facade->loadLastCheckpoint();
        ASSERT_TRUE(onItsWay.waitEntered()) << "the level never took the life";
    }

    // A life taken and held on its way to the session service; `quitFirst`: QUIT LEVEL then. A login
    // from elsewhere ends the session; once the end of the player's level session waits for the
    // life (or the login, which must wait for that end, is over without it), the life goes on. The
    // new session must start with it taken.
    void lifeOnItsWayReachesTheNewSession(bool quitFirst) {
        testsupport::Gate onItsWay;
        ASSERT_NO_FATAL_FAILURE(takeALifeHeldOnItsWay(onItsWay));
        // QUIT LEVEL is answered once the level has let go of the player.
        if (quitFirst) facade->destroy();
        LocalClient elsewhere(LevelServer::collocatedServerPort());
        std::future<void> login =
            std::async(std::launch::async, [&] { elsewhere.login(hosttest::USER, hosttest::secret()); });
        ASSERT_TRUE(client->events->waitForPrefix("loggedOut"));
        ASSERT_TRUE(localclient::eventually([&] {
            return log.capture.contains("is answered once the session service has answered the level's calls under "
                                        "way") ||
                   login.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << "the level session's end was never asked for";
        onItsWay.open();
        login.get();
        EXPECT_EQ(2, elsewhere.initialize("Ada").variables.lives);
        EXPECT_FALSE(log.capture.contains("did not let go of the player"));
    }

    // The hero stands at (x, z), as its client reports after a move. A request that follows a
    // placement of the hero (its entry, or this one) is dropped, so the client says it twice.
    void standAt(float x, float z) {
        facade->stop(packed(x, z));
        facade->stop(packed(x, z));
    }

    // Answers every bite on the hero not yet answered, as the client of an idle hero does: each
    // lands, and the health it reports is what the bites have left.
    void answerBites(int& health) {
        for (const GameContract::HitResultPtr& bite : bitesOn(decode(*client), wolfId, heroId)) {
            if (!answered.insert(resultIdOf(bite)).second) continue;
            health -= bite->damage;
            facade->confirmResultHit(resultIdOf(bite), true, std::max(health, 0));
        }
    }

    void strikeTheWolf() {
        GameContract::HitInfo hit;
        hit.id = wolfId;
        facade->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), wolfAt, GameContract::VectorSeq(1, wolfAt),
                        false);
    }

    LogOnFailure log;
    testsupport::ScopedLogLevel serverLog{"com.corvane.server", eng::LEVEL_INFO};
    testsupport::ScopedLogLevel lobbyLog{"com.corvane.server.lobby", eng::LEVEL_DEBUG};
    eng::Handle<hosttest::SkippingClock> clock{new hosttest::SkippingClock()};
    eng::Handle<QueueOfTheLevel> facades{new QueueOfTheLevel()};
    const hosttest::DispatchGatePtr heldLives{new hosttest::DispatchGate("adjustLives")};
    hosttest::Host host;
    std::unique_ptr<LocalClient> client;
    GameContract::LevelFacadePrx facade;
    std::string heroId, wolfId;
    GameContract::Vector wolfAt;
    std::set<std::string> answered;
};

TEST_F(FieldFight, TheWolfHuntsAHeroThatComesNearBitesItInReachAndFellsItWhenIdle) {
    // The hero walks up to 2.5 units of the wolf and stands there. While the lobby counts down the
    // game waits for other players: the wolf leaves the hero alone.
    const float heroX = GameContract::unpackCoordinate(wolfAt.x) - 1.8f;
    const float heroZ = GameContract::unpackCoordinate(wolfAt.z) - 1.8f;
    standAt(heroX, heroZ);
    ASSERT_TRUE(pingThroughTheLevel()) << "the level never took the hero's place";
    // A pause for what must not come: a few of the level's ticks (50 ms) in which the wolf would
    // have set off.
    IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(250));
    EXPECT_TRUE(decode(*client).monsterMoved.empty()) << "the wolf hunted before the level opened";

    // Once the level has opened, the wolf runs at the hero (steered moves, no longer its walk) and
    // stops beside it.
    ASSERT_NO_FATAL_FAILURE(openTheLevel());
    Stream stream;
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(*client);
        return !stream.monsterMoved.empty();
    })) << "the wolf never ran at the hero";
    const GameContract::SAMonsterMoved& run = stream.monsterMoved.front();
    EXPECT_EQ(wolfId, run.id);
    EXPECT_LT(unpackedDistance(run.x, run.z, packed(heroX, heroZ).x, packed(heroX, heroZ).z), 2.6f);

    // In reach it bites, a hit that the hero's client must confirm, and again after each pause;
    // the hero's client answers each as an idle hero's does.
    int health = 120;
    std::vector<GameContract::HitResultPtr> bites;
    ASSERT_TRUE(localclient::eventually(
        [&] {
            answerBites(health);
            bites = bitesOn(decode(*client), wolfId, heroId);
            return !bites.empty() && diedOf(bites.back());
        },
        20000))
        << "no bite felled the hero; bites: " << bites.size();
    answerBites(health);
    // 120 health, 20 a bite: the sixth fells it; every bite is one to confirm, with its own id.
    ASSERT_EQ(6u, bites.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < bites.size(); ++i) {
        EXPECT_EQ(20, bites[i]->damage) << i;
        EXPECT_TRUE(needsConfirmation(bites[i])) << i;
        EXPECT_FALSE(resultIdOf(bites[i]).empty()) << i;
        ids.insert(resultIdOf(bites[i]));
        EXPECT_EQ(i + 1 == bites.size(), diedOf(bites[i])) << i;
    }
    EXPECT_EQ(bites.size(), ids.size());
    // Every other player hears each verdict.
    ASSERT_TRUE(localclient::eventually([&] { return decode(*client).hitConfirms.size() == bites.size(); }));

    // The fallen hero is bitten no more; the wolf stands over it a while, then walks home.
    const size_t movesBefore = decode(*client).monsterMovedDirect.size();
    ASSERT_TRUE(localclient::eventually([&] { return decode(*client).monsterMovedDirect.size() > movesBefore; },
                                        10000))
        << "the wolf never went home";
    EXPECT_EQ(bites.size(), bitesOn(decode(*client), wolfId, heroId).size());

    // Back to the checkpoint (the death menu's CHECKPOINT): the hero comes back at the entrance
    // with full health, for one of the player's lives.
    facade->loadLastCheckpoint();
    ASSERT_TRUE(localclient::eventually([&] { return !decode(*client).resurrections.empty(); }))
        << "the fallen hero never came back";
    stream = decode(*client);
    ASSERT_EQ(1u, stream.resurrections.size());
    const GameContract::SAResurrectCharacter& back = stream.resurrections[0];
    EXPECT_EQ(heroId, back.id);
    EXPECT_EQ(100, back.healthPercent);
    EXPECT_NEAR(2.0f, GameContract::unpackCoordinate(back.position.x), 0.05f);
    EXPECT_NEAR(2.0f, GameContract::unpackCoordinate(back.position.z), 0.05f);
    EXPECT_EQ(1, stream.fullRestores);
    ASSERT_TRUE(client->events->waitForPrefix("addLives "));
    EXPECT_EQ("addLives -1", client->events->find("addLives "));
    // A second request finds nobody fallen and spends nothing: once the level has run it, a pause
    // for what must not come, two of the level's publications (100 ms) long.
    facade->loadLastCheckpoint();
    ASSERT_TRUE(pingThroughTheLevel()) << "the level never took the second request";
    IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(200));
    EXPECT_EQ(1u, decode(*client).resurrections.size());
}

// A swap brings the squire in with its own 90 health: the wolf's bites fell it at the fifth, as
// they would the knight's 120 at the sixth.
TEST_F(FieldFight, TheSwappedInSquireFallsToItsOwnHealth) {
    facade->swap(packed(2.0f, 2.0f), 120, -1);
    ASSERT_TRUE(localclient::eventually([&] { return !decode(*client).swaps.empty(); })) << "no SASwapCharacter";
    ASSERT_EQ("character.squire.01", decode(*client).swaps[0].info.state.sgoId);
    standAt(GameContract::unpackCoordinate(wolfAt.x) - 1.8f, GameContract::unpackCoordinate(wolfAt.z) - 1.8f);
    ASSERT_NO_FATAL_FAILURE(openTheLevel());
    int health = 90;
    std::vector<GameContract::HitResultPtr> bites;
    ASSERT_TRUE(localclient::eventually(
        [&] {
            answerBites(health);
            bites = bitesOn(decode(*client), wolfId, heroId);
            return !bites.empty() && diedOf(bites.back());
        },
        20000))
        << "no bite felled the squire; bites: " << bites.size();
    EXPECT_EQ(5u, bites.size());
}

TEST_F(FieldFight, AHeroThatDodgesEveryBiteStandsAndThreeStrikesDriveTheWolfOut) {
    // The hero stands beside the wolf in the open level, and its client says every bite missed.
    ASSERT_NO_FATAL_FAILURE(openTheLevel());
    standAt(GameContract::unpackCoordinate(wolfAt.x) - 1.2f, GameContract::unpackCoordinate(wolfAt.z));
    std::vector<GameContract::HitResultPtr> bites;
    ASSERT_TRUE(localclient::eventually(
        [&] {
            for (const GameContract::HitResultPtr& bite : bitesOn(decode(*client), wolfId, heroId))
                if (answered.insert(resultIdOf(bite)).second) facade->confirmResultHit(resultIdOf(bite), false, 120);
            bites = bitesOn(decode(*client), wolfId, heroId);
            return bites.size() >= 7;
        },
        20000))
        << "the wolf stopped biting after " << bites.size();
    for (const GameContract::HitResultPtr& bite : bites) EXPECT_FALSE(diedOf(bite));

    // Two strikes wear the wolf down, the third drives it out: each shows its damage on the wolf,
    // whose health every player sees fall.
    for (int strike = 1; strike <= 3; ++strike) {
        strikeTheWolf();
        Stream stream;
        ASSERT_TRUE(localclient::eventually([&] {
            stream = decode(*client);
            int mine = 0;
            for (const GameContract::SAActionPerformed& a : stream.actions) mine += a.actorId == heroId;
            return mine == strike;
        })) << "strike " << strike;
        const GameContract::SAActionPerformed* slash = nullptr;
        for (const GameContract::SAActionPerformed& a : stream.actions)
            if (a.actorId == heroId) slash = &a;
        ASSERT_EQ(1u, slash->effects.size());
        const GameContract::HitResultPtr hit = GameContract::HitResultPtr::dynamicCast(slash->effects[0]);
        ASSERT_TRUE(hit);
        EXPECT_EQ(wolfId, hit->id);
        EXPECT_EQ(10, hit->damage);
        EXPECT_EQ(strike == 3, diedOf(hit));
        ASSERT_TRUE(localclient::eventually([&] {
            stream = decode(*client);
            return !stream.health.empty() && stream.health.back().health == 30 - 10 * strike;
        })) << "strike " << strike;
        EXPECT_EQ(wolfId, stream.health.back().id);
        EXPECT_EQ(heroId, stream.health.back().sourceId);
        if (strike < 3) {
            EXPECT_FALSE(client->events->waitForPrefix("endLevel", 200)) << "strike " << strike;
        }
    }
    // It falls, and the level ends won: the three hits, no death.
    ASSERT_TRUE(localclient::eventually([&] { return !decode(*client).monsterDied.empty(); }));
    EXPECT_EQ(wolfId, decode(*client).monsterDied[0].id);
    ASSERT_TRUE(client->events->waitForPrefix("endLevel")) << "the field never ended";
    EXPECT_EQ("endLevel field rewards=1", client->events->find("endLevel"));
    std::lock_guard<std::mutex> lock(client->events->mutex);
    ASSERT_TRUE(client->events->stats);
    EXPECT_EQ((GameContract::IntSeqSeq{{3, 3, 0}}), client->events->stats->statValues);
}

// The death menu's CHECKPOINT, then a login of the same player from elsewhere: the life that the
// level takes is still on its way to the session service as the login ends the session (held
// there until the level session's end has begun). The end is answered only once the session
// service holds it, so the session that the login makes starts with it taken (a fresh account
// holds 3).
TEST_F(FieldFight, ALifeTakenAsALoginFromElsewhereEndsTheSessionIsGoneFromTheNewSession) {
    lifeOnItsWayReachesTheNewSession(false);
}

// The same when QUIT LEVEL had the level let go of the player before the login: the level
// session's end, which comes after, still waits for the life.
TEST_F(FieldFight, ALifeOnItsWayWhenTheLevelLetGoFirstReachesTheNewSession) { lifeOnItsWayReachesTheNewSession(true); }

// A level that fails as it lets go of the player (the facade's teardown throws): the failure is
// logged once, the rest of the end goes on (the life taken reaches the new session), the login
// from elsewhere waits for no level that would never answer, and the server's stop returns.
TEST_F(FieldFight, ALevelThatFailsAsItLetsGoStillAnswersTheEndAndTheServerStops) {
    ASSERT_NO_FATAL_FAILURE(openTheLevel());
    facade->publishHealth(0, "");
    ASSERT_TRUE(pingThroughTheLevel()) << "the level never took the fall";
    facade->loadLastCheckpoint();
    ASSERT_TRUE(client->events->waitForPrefix("addLives ")) << "the level never took the life";
    facades->failingTeardowns = true;
    LocalClient elsewhere(LevelServer::collocatedServerPort());
    elsewhere.login(hosttest::USER, hosttest::secret());
    EXPECT_EQ(2, elsewhere.initialize("Ada").variables.lives);
    EXPECT_FALSE(log.capture.contains("did not let go of the player"));
    EXPECT_FALSE(log.capture.contains("uncaught exception"));
    EXPECT_EQ(1u, log.capture.count("the level facade's teardown failed as the session of playerId=`s:42' ended: "
                                    "the facade's teardown broke down"));
    testsupport::Watchdog watch("the in-process server's stop");
    host.stop();
}

// While the lobby counts down nothing is won or lost: strikes at the wolf are shown as misses and
// count nothing, and a client that reports no health left fells nobody, so that the way back to
// the checkpoint finds nobody to bring back. Once the level has opened, three strikes drive the
// wolf out as ever, and the figures hold only what came after the start.
TEST_F(FieldFight, NothingIsWonOrLostBeforeTheLevelOpens) {
    auto slashesOf = [&](const Stream& stream) {
        std::vector<GameContract::SAActionPerformed> slashes;
        for (const GameContract::SAActionPerformed& a : stream.actions)
            if (a.actorId == heroId) slashes.push_back(a);
        return slashes;
    };
    for (int strike = 0; strike < 3; ++strike) strikeTheWolf();
    facade->publishHealth(0, "");
    facade->loadLastCheckpoint();
    std::vector<GameContract::SAActionPerformed> slashes;
    ASSERT_TRUE(localclient::eventually([&] {
        slashes = slashesOf(decode(*client));
        return slashes.size() == 3;
    })) << "the strikes were never shown";
    for (size_t i = 0; i < slashes.size(); ++i) {
        EXPECT_EQ(wolfId, slashes[i].targetId) << i;
        EXPECT_TRUE(slashes[i].effects.empty()) << "strike " << i << " hit the wolf before the level opened";
    }

    ASSERT_NO_FATAL_FAILURE(openTheLevel());
    for (int strike = 1; strike <= 3; ++strike) {
        strikeTheWolf();
        ASSERT_TRUE(localclient::eventually([&] {
            slashes = slashesOf(decode(*client));
            return slashes.size() == 3u + strike;
        })) << "strike " << strike;
        ASSERT_EQ(1u, slashes.back().effects.size()) << "strike " << strike << " missed";
        const GameContract::HitResultPtr hit = GameContract::HitResultPtr::dynamicCast(slashes.back().effects[0]);
        ASSERT_TRUE(hit);
        EXPECT_EQ(10, hit->damage);
        EXPECT_EQ(strike == 3, diedOf(hit)) << "strike " << strike;
    }
    ASSERT_TRUE(client->events->waitForPrefix("endLevel")) << "the field never ended";
    EXPECT_EQ("endLevel field rewards=1", client->events->find("endLevel"));
    {
        std::lock_guard<std::mutex> lock(client->events->mutex);
        ASSERT_TRUE(client->events->stats);
        EXPECT_EQ((GameContract::IntSeqSeq{{3, 3, 0}}), client->events->stats->statValues);
    }
    // Every player saw the wolf's health fall with the strikes after the start only; nobody came
    // back, and no life was spent.
    const Stream stream = decode(*client);
    std::vector<int> wolfHealth;
    for (const GameContract::SASetCurrentHealth& h : stream.health)
        if (h.id == wolfId) wolfHealth.push_back(h.health);
    EXPECT_EQ((std::vector<int>{20, 10, 0}), wolfHealth);
    EXPECT_TRUE(stream.resurrections.empty());
    EXPECT_EQ("", client->events->find("addLives "));
}

// Two players in the opened field: one falls, and the other holds the use key over the fallen hero
// (the resurrect minigame of its client): the server accepts, and the end of the minigame brings
// the fallen hero back where it lies, without a life.
TEST(FieldFightTogether, ATeamMateBringsAFallenHeroBackWithoutALife) {
    LogOnFailure log;
    testsupport::ScopedLogLevel lobbyLog{"com.corvane.server.lobby", eng::LEVEL_DEBUG};
    const char* const BO = "s:7";
    const std::string boSecret = SessionServer::LocalLogin::newSecret();
    const eng::Handle<hosttest::SkippingClock> clock(new hosttest::SkippingClock());
    hosttest::Host host;
    host.levelClock = clock;
    const int port = host.start(0, {{hosttest::USER, hosttest::secret()}, {BO, boSecret}});
    LocalClient ada(port);
    ada.login(hosttest::USER, hosttest::secret());
    ada.initialize("Ada");
    const std::string lobbyId = ada.openPublicLobby("field").id;
    ASSERT_FALSE(lobbyId.empty());
    LocalClient bo(port);
    bo.login(BO, boSecret);
    bo.initialize("Bo");
    // As a player does: the game is found in the list, then joined.
    ASSERT_EQ(1u, bo.session->getActiveLevels().size());
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    try {
        bo.session->joinLobby(lobbyId, factory, token);
    } catch (const GameContract::FailureException& e) {
        FAIL() << e.reason;
    }
    bo.redeem(factory, token);
    ASSERT_TRUE(bo.events->waitForPrefix("lobby " + lobbyId));
    for (LocalClient* client : {&ada, &bo}) {
        client->lobby->launch();
        ASSERT_TRUE(client->events->waitForPrefix("launched"));
        const GameContract::LevelFacadePrx facade = client->facade();
        facade->subscribe();
        facade->activate();
        facade->enterLevel();
    }
    // The second sees the first's hero in the init of its level, or added through the stream.
    std::string adaHero;
    ASSERT_TRUE(localclient::eventually([&] {
        GameContract::LevelPlayerInfoSeq known;
        {
            std::lock_guard<std::mutex> lock(bo.events->mutex);
            known = bo.events->players;
        }
        for (const GameContract::SAAddCharacter& c : decode(bo).characters) known.push_back(c.info);
        for (const GameContract::LevelPlayerInfo& p : known)
            if (p.playerId == hosttest::USER) adaHero = p.characterId;
        return !adaHero.empty();
    })) << "the second player never saw the first's hero";
    ASSERT_NO_FATAL_FAILURE(hosttest::openTheLevel(*clock, log.capture, {&ada, &bo}));

    // Before the fall there is nobody to bring back.
    bo.facade()->startResurrect(adaHero);
    ASSERT_TRUE(bo.events->waitForPrefix("resurrect "));
    EXPECT_EQ("resurrect " + adaHero + " 0", bo.events->find("resurrect "));

    ada.facade()->publishHealth(0, "");
    ASSERT_TRUE(localclient::eventually([&] {
        bo.facade()->startResurrect(adaHero);
        return bo.events->waitForPrefix("resurrect " + adaHero + " 1", 200);
    })) << "the fallen hero was never offered";
    bo.facade()->endResurrect();
    ASSERT_TRUE(localclient::eventually([&] { return !decode(ada).resurrections.empty(); }))
        << "the fallen hero never came back";
    const GameContract::SAResurrectCharacter back = decode(ada).resurrections[0];
    EXPECT_EQ(adaHero, back.id);
    EXPECT_EQ(100, back.healthPercent);
    EXPECT_EQ("", ada.events->find("addLives "));
}

} // namespace

} // namespace fieldfighttest
