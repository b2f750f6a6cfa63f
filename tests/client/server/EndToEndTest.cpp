// Local play from login to the end of a level, over real Ice loopback, with the in-process
// server started as the client starts it and the sample content the build packs: the field,
// the knight with its slash, the wolf and the coin.
#include "HostFixture.h"
#include "LevelOpening.h"
#include "LocalClient.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <map>
#include <exception>
#include <iostream>

namespace endtoendtest {

using localclient::LocalClient;

namespace {

using localclient::Stream;
using localclient::decode;

// Who the record file of the player says it is and what it has done.
Json::Value storedPlayer(const std::string& userId) {
    Json::Value record;
    Json::Reader().parse(LevelServer::loadLocalPlayerRecord(userId).playerData, record);
    return record;
}

const char* const BO = "s:7";

// The server's log, shown when the test has failed.
struct LogOnFailure {
    ~LogOnFailure() {
        if (!::testing::Test::HasFailure() && !std::uncaught_exceptions()) return;
        for (const std::string& message : capture.messages()) std::cerr << message << "\n";
    }
    testsupport::CaptureAppender capture;
};

TEST(EndToEndTest, LocalPlayFromLoginToTheEndOfTheFieldAndBackAfterARestart) {
    // The server's whole story, for a failure.
    testsupport::ScopedLogLevel serverLog("com.corvane.server", eng::LEVEL_DEBUG);
    testsupport::ScopedLogLevel scriptLog("scripts", eng::LEVEL_DEBUG);
    LogOnFailure log;
    testsupport::CaptureAppender& capture = log.capture;
    const eng::Handle<hosttest::SkippingClock> clock(new hosttest::SkippingClock());
    hosttest::Host host;
    host.levelClock = clock;
    const int port = host.start();

    LocalClient ada(port);
    ada.login(hosttest::USER, hosttest::secret());
    EXPECT_FALSE(ada.usedRouter) << "there is no router in local play";
    const localclient::InitialState state = ada.initialize("Ada");
    ASSERT_FALSE(state.characters.empty());
    EXPECT_EQ("character.knight.01", state.characters[0].sgoId);
    EXPECT_NE(state.levels.levels.end(), std::find(state.levels.levels.begin(), state.levels.levels.end(), "field"));

    // The lobby: the token is redeemed on a connection of the client's own.
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    ada.session->createLobby("field", false, false, false, factory, token);
    EXPECT_EQ(256u, token.size());
    ada.redeem(factory, token);
    ASSERT_TRUE(ada.events->waitForPrefix("lobby "));
    std::string lobbyId;
    {
        std::lock_guard<std::mutex> lock(ada.events->mutex);
        lobbyId = ada.events->lobbies.at(0).id;
    }
    EXPECT_NE(std::string::npos, ada.events->find("lobby ").find(hosttest::USER));

    // Into the level.
    ada.lobby->launch();
    ASSERT_TRUE(ada.events->waitForPrefix("launched"));
    const GameContract::LevelFacadePrx facade = ada.facade();
    facade->subscribe();
    facade->activate();
    facade->enterLevel();
    ASSERT_TRUE(ada.events->waitForPrefix("init "));
    // The character and the wolf come in through the stream.
    Stream stream;
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return !stream.characters.empty() && !stream.monsters.empty();
    })) << "no SAAddCharacter and SAAddMonster";
    const GameContract::LevelPlayerInfo& player = stream.characters[0].info;
    EXPECT_EQ(hosttest::USER, player.playerId);
    EXPECT_EQ("character.knight.01", player.state.sgoId);
    const std::string characterId = player.characterId;
    const GameContract::Vector at = player.state.position;
    ASSERT_EQ(1u, stream.monsters.size());
    const std::string wolfId = stream.monsters[0].info.id;
    const GameContract::Vector wolfAt = stream.monsters[0].info.position;

    // The wolf rests, then walks from where it was placed to its other resting point, 1.5 units
    // nearer the entrance on both axes.
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return !stream.monsterMovedDirect.empty();
    })) << "the wolf never walked";
    // Positions compare within one step of the packing (1/32 unit; the walk of 1.5 units is 48
    // steps): the server's own are floats.
    const GameContract::SAMonsterMovedDirect walk = stream.monsterMovedDirect[0];
    EXPECT_EQ(wolfId, walk.id);
    EXPECT_NEAR(wolfAt.x, walk.fromX, 1);
    EXPECT_NEAR(wolfAt.z, walk.fromZ, 1);
    EXPECT_NEAR(wolfAt.x - 48, walk.toX, 1);
    EXPECT_NEAR(wolfAt.z - 48, walk.toZ, 1);
    EXPECT_EQ(GameContract::WALK, walk.type);
    // Having rested there, it walks back.
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return stream.monsterMovedDirect.size() >= 2;
    })) << "the wolf never walked back";
    const GameContract::SAMonsterMovedDirect& back = stream.monsterMovedDirect[1];
    EXPECT_NEAR(walk.toX, back.fromX, 1);
    EXPECT_NEAR(walk.toZ, back.fromZ, 1);
    EXPECT_NEAR(wolfAt.x, back.toX, 1);
    EXPECT_NEAR(wolfAt.z, back.toZ, 1);

    // The lobby's countdown runs out: the level opens, and the fight is on.
    ASSERT_NO_FATAL_FAILURE(hosttest::openTheLevel(*clock, capture, {&ada}));

    // A move and a slash at the wolf, as the stream shows them.
    const Ice::Byte heading = GameContract::packAngle(1.5707964f);
    const Ice::Byte speed = GameContract::packRate(6.0f);
    // The character was placed at its entrance: the first move after that is dropped, as a
    // client's moves come one after the other.
    facade->move(at, heading, speed, GameContract::WALK, "");
    facade->move(at, heading, speed, GameContract::WALK, "");
    // A strike that the client says landed on something other than the wolf (here the knight
    // itself) is shown, but does not end the level.
    GameContract::HitInfo hit;
    hit.id = characterId;
    facade->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), at, GameContract::VectorSeq(1, at), false);
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return !stream.actions.empty();
    })) << "no SAActionPerformed";
    EXPECT_EQ(characterId, stream.actions.back().targetId);
    EXPECT_FALSE(ada.events->waitForPrefix("endLevel", 500)) << "a strike on the knight ended the level";

    // Three strikes at the wolf drive it out: each shows its damage on the wolf, and the last ends
    // the field a moment after the wolf has fallen.
    hit.id = wolfId;
    for (int strike = 1; strike <= 3; ++strike) {
        facade->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), at, GameContract::VectorSeq(1, wolfAt),
                        false);
        ASSERT_TRUE(localclient::eventually([&] {
            stream = decode(ada);
            return std::count_if(stream.actions.begin(), stream.actions.end(),
                                 [&](const GameContract::SAActionPerformed& a) { return a.actorId == characterId; }) ==
                   strike + 1;
        })) << "no SAActionPerformed of strike " << strike;
        if (strike < 3) {
            EXPECT_FALSE(ada.events->waitForPrefix("endLevel", 100)) << "strike " << strike;
        }
    }
    const GameContract::SAActionPerformed& slash =
        *std::find_if(stream.actions.rbegin(), stream.actions.rend(),
                      [&](const GameContract::SAActionPerformed& a) { return a.actorId == characterId; });
    EXPECT_EQ(characterId, slash.actorId);
    EXPECT_EQ(0, slash.abilityIndex);
    EXPECT_EQ("overhead", slash.variation);
    EXPECT_EQ(wolfId, slash.targetId);
    ASSERT_EQ(1u, slash.effects.size());
    EXPECT_EQ(wolfId, slash.effects[0]->id);

    // The level script ends the level: the results reach the session and its client. They show
    // the player's strikes (the one at the knight counts) and hits, the goal the last strike
    // completed with its XP, and the field again as the next level, whose lobby the players are
    // moved into.
    ASSERT_TRUE(ada.events->waitForPrefix("endLevel")) << "the end of the level never reached the client";
    EXPECT_EQ("endLevel field rewards=1", ada.events->find("endLevel"));
    {
        std::lock_guard<std::mutex> lock(ada.events->mutex);
        const GameContract::LevelStatsPtr& stats = ada.events->stats;
        ASSERT_TRUE(stats);
        EXPECT_EQ(Ice::StringSeq{hosttest::USER}, stats->players);
        EXPECT_EQ((Ice::StringSeq{"Strikes", "Hits", "Deaths"}), stats->statNames);
        EXPECT_EQ((GameContract::IntSeqSeq{{4, 3, 0}}), stats->statValues);
        ASSERT_EQ(1u, ada.events->rewards.size());
        const GameContract::RewardInfoPtr& reward = ada.events->rewards[0];
        EXPECT_EQ(hosttest::USER, reward->playerId);
        EXPECT_EQ("goal.field.wolf", reward->source);
        EXPECT_EQ("", reward->reward);
        EXPECT_EQ(500, reward->xp);
        EXPECT_EQ(0, reward->coins);
        EXPECT_EQ(0, reward->lives);
        ASSERT_EQ(1u, ada.events->goals.count(hosttest::USER));
        const GameContract::GoalInfoSeq& goals = ada.events->goals[hosttest::USER];
        ASSERT_EQ(1u, goals.size());
        EXPECT_EQ("goal.field.wolf", goals[0]->id);
        EXPECT_TRUE(goals[0]->completed);
        EXPECT_FALSE(goals[0]->failed);
    }
    ASSERT_TRUE(ada.events->waitForPrefix("moveToLobby ")) << "no lobby of the next level";
    EXPECT_NE("moveToLobby " + lobbyId, ada.events->find("moveToLobby "));
    // The level's last write of the record follows on the database batch.
    Json::Value played;
    ASSERT_TRUE(localclient::eventually([&] {
        played = storedPlayer(hosttest::USER);
        return played["completedLevels"].size() == 1;
    })) << played.toStyledString();
    EXPECT_EQ("field", played["completedLevels"][0].asString());
    EXPECT_EQ("", played["currentLevel"].asString());
    // The XP of the goal is the player's.
    EXPECT_EQ(500, played["currencyCurrent"].asInt() - state.coins);

    // After a restart over the same folder the player and its progress are there.
    const std::string playerId = played["id"].asString();
    ASSERT_FALSE(playerId.empty());
    host.stop();
    capture.clear();
    LocalClient again(host.start());
    again.login(hosttest::USER, hosttest::secret());
    const localclient::InitialState restarted = again.initialize("Ada");
    EXPECT_FALSE(capture.contains("Creating new account"));
    const Json::Value after = storedPlayer(hosttest::USER);
    EXPECT_EQ(playerId, after["id"].asString());
    EXPECT_EQ(played["completedLevels"], after["completedLevels"]);
    EXPECT_EQ(state.characters.size(), restarted.characters.size());
    // So is the goal the strike completed.
    EXPECT_EQ((GameContract::CompletedGoals{{"field", {"goal.field.wolf"}}}), restarted.goals);
}

} // namespace

namespace {

// The lobbies of the level server are open: a public one is listed while it has room and takes
// a player who holds no place.
TEST(EndToEndTest, ASecondPlayerJoinsTheLobbySeesTheFirstMoveAndEndsTheFieldForBoth) {
    testsupport::ScopedLogLevel serverLog("com.corvane.server", eng::LEVEL_DEBUG);
    LogOnFailure log;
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

    // The second player finds the public lobby, joins it through its own session and sees the
    // first in it.
    LocalClient bo(port);
    bo.login(BO, boSecret);
    bo.initialize("Bo");
    const GameContract::ActiveLevelSeq active = bo.session->getActiveLevels();
    ASSERT_EQ(1u, active.size());
    EXPECT_EQ(lobbyId, active[0].lobbyId);
    GameContract::LobbyFactoryPrx boFactory;
    Ice::ByteSeq boToken;
    bo.session->joinLobby(lobbyId, boFactory, boToken);
    bo.redeem(boFactory, boToken);
    ASSERT_TRUE(bo.events->waitForPrefix("lobby " + lobbyId));
    EXPECT_NE(std::string::npos, bo.events->find("lobby " + lobbyId).find(hosttest::USER));
    EXPECT_TRUE(ada.events->waitForPrefix(std::string("add ") + BO));

    // Both in the level; the first moves, and the second's stream shows it (a mover's own
    // moves go to the others only).
    for (LocalClient* client : {&ada, &bo}) {
        client->lobby->launch();
        ASSERT_TRUE(client->events->waitForPrefix("launched"));
        const GameContract::LevelFacadePrx facade = client->facade();
        facade->subscribe();
        facade->activate();
        facade->enterLevel();
    }
    // The second sees the first's character: in the init of its level when the first came in
    // before it, otherwise added through the stream.
    GameContract::LevelPlayerInfo first;
    ASSERT_TRUE(localclient::eventually([&] {
        GameContract::LevelPlayerInfoSeq known;
        {
            std::lock_guard<std::mutex> lock(bo.events->mutex);
            known = bo.events->players;
        }
        for (const GameContract::SAAddCharacter& c : decode(bo).characters)
            known.push_back(c.info);
        for (const GameContract::LevelPlayerInfo& p : known)
            if (p.playerId == hosttest::USER) {
                first = p;
                return true;
            }
        return false;
    })) << "the second player never saw the first";
    const Ice::Byte heading = GameContract::packAngle(1.5707964f);
    // The first move after the character was placed is dropped.
    for (int i = 0; i < 2; ++i)
        ada.facade()->move(first.state.position, heading, GameContract::packRate(6.0f), GameContract::WALK, "");
    Stream seen;
    ASSERT_TRUE(localclient::eventually([&] {
        seen = decode(bo);
        return std::any_of(seen.moved.begin(), seen.moved.end(),
                           [&](const GameContract::SAMoved& m) { return m.id == first.characterId; });
    })) << "no SAMoved of the first player's character";
    const auto move = std::find_if(seen.moved.begin(), seen.moved.end(),
                                   [&](const GameContract::SAMoved& m) { return m.id == first.characterId; });
    EXPECT_EQ(GameContract::WALK, move->type);
    EXPECT_EQ(heading, move->direction);

    // Once the lobby's countdown has run out and the level has opened, the first falls (its client
    // reports no health left), then the second drives the wolf out with three strikes: both hear
    // the end with a row of figures each, the goal and its XP are the striker's only, and both are
    // moved into the same lobby of the next level.
    ASSERT_NO_FATAL_FAILURE(hosttest::openTheLevel(*clock, log.capture, {&ada, &bo}));
    ada.facade()->publishHealth(0, "");
    std::string wolfId;
    ASSERT_TRUE(localclient::eventually([&] {
        GameContract::MonsterInfoSeq monsters;
        {
            std::lock_guard<std::mutex> lock(bo.events->mutex);
            monsters = bo.events->monsters;
        }
        for (const GameContract::SAAddMonster& m : decode(bo).monsters) monsters.push_back(m.info);
        if (monsters.empty()) return false;
        wolfId = monsters[0].id;
        return true;
    })) << "the second player never saw the wolf";
    GameContract::HitInfo hit;
    hit.id = wolfId;
    for (int strike = 0; strike < 3; ++strike)
        bo.facade()->perform(0, "overhead", GameContract::HitInfoSeq(1, hit), first.state.position,
                             GameContract::VectorSeq(1, first.state.position), false);
    for (LocalClient* client : {&ada, &bo}) {
        ASSERT_TRUE(client->events->waitForPrefix("endLevel")) << "no end of the level";
        EXPECT_EQ("endLevel field rewards=1", client->events->find("endLevel"));
        std::lock_guard<std::mutex> lock(client->events->mutex);
        const GameContract::LevelStatsPtr& stats = client->events->stats;
        ASSERT_TRUE(stats);
        ASSERT_EQ(2u, stats->players.size());
        ASSERT_EQ(2u, stats->statValues.size());
        std::map<std::string, std::vector<int> > rows;
        for (size_t i = 0; i < 2; ++i) rows[stats->players[i]] = stats->statValues[i];
        EXPECT_EQ((std::vector<int>{0, 0, 1}), rows[hosttest::USER]);
        EXPECT_EQ((std::vector<int>{3, 3, 0}), rows[BO]);
        ASSERT_EQ(1u, client->events->rewards.size());
        EXPECT_EQ(BO, client->events->rewards[0]->playerId);
        EXPECT_EQ(500, client->events->rewards[0]->xp);
        GameContract::LevelGoals& goals = client->events->goals;
        ASSERT_EQ(2u, goals.size());
        EXPECT_TRUE(goals[BO].at(0)->completed);
        EXPECT_FALSE(goals[hosttest::USER].at(0)->completed);
        EXPECT_FALSE(goals[hosttest::USER].at(0)->failed);
    }
    ASSERT_TRUE(ada.events->waitForPrefix("moveToLobby "));
    ASSERT_TRUE(bo.events->waitForPrefix("moveToLobby "));
    EXPECT_EQ(ada.events->find("moveToLobby "), bo.events->find("moveToLobby "));
}

} // namespace

namespace {

// The sample heroes swap in the field: the player's swap request brings the squire in with its
// own health and speed, and the next one brings the knight back with the health it left with.
TEST(EndToEndTest, TheKnightAndTheSquireSwapEachWithItsOwnHealth) {
    LogOnFailure log;
    hosttest::Host host;
    LocalClient ada(host.start());
    ada.login(hosttest::USER, hosttest::secret());
    ada.initialize("Ada");
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    ada.session->createLobby("field", false, false, false, factory, token);
    ada.redeem(factory, token);
    ada.lobby->launch();
    ASSERT_TRUE(ada.events->waitForPrefix("launched"));
    const GameContract::LevelFacadePrx facade = ada.facade();
    facade->subscribe();
    facade->activate();
    facade->enterLevel();
    Stream stream;
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return !stream.characters.empty();
    }));
    const GameContract::LevelPlayerInfo knight = stream.characters[0].info;
    EXPECT_EQ("character.knight.01", knight.state.sgoId);
    EXPECT_EQ(120, knight.state.maxHealth);
    EXPECT_EQ(90, knight.intValue) << "the squire's total health waits with it";
    EXPECT_FALSE(knight.flagA) << "the squire is alive";

    // The knight, down to 100, swaps (its health as the client knows it, the squire's unknown).
    facade->swap(knight.state.position, 100, -1);
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return !stream.swaps.empty();
    })) << "no SASwapCharacter";
    const GameContract::LevelPlayerInfo& squire = stream.swaps[0].info;
    EXPECT_FALSE(stream.swaps[0].flag);
    EXPECT_EQ(knight.characterId, squire.characterId);
    EXPECT_EQ("character.squire.01", squire.state.sgoId);
    EXPECT_EQ(90, squire.state.maxHealth);
    EXPECT_EQ(90, squire.state.health);
    EXPECT_FALSE(squire.state.dead);
    EXPECT_EQ(120, squire.intValue) << "the knight waits";
    EXPECT_FALSE(squire.flagA);

    facade->swap(squire.state.position, 90, 100);
    ASSERT_TRUE(localclient::eventually([&] {
        stream = decode(ada);
        return stream.swaps.size() == 2;
    })) << "no second SASwapCharacter";
    const GameContract::LevelPlayerInfo& back = stream.swaps[1].info;
    EXPECT_EQ("character.knight.01", back.state.sgoId);
    EXPECT_EQ(120, back.state.maxHealth);
    EXPECT_EQ(100, back.state.health) << "the knight comes back as it left";
    EXPECT_EQ(90, back.intValue);
}

TEST(EndToEndTest, AStopWhileAPlayerIsInTheFieldKeepsItsRecordAndLetsItBackIn) {
    LogOnFailure log;
    hosttest::Host host;
    {
        LocalClient ada(host.start());
        ada.login(hosttest::USER, hosttest::secret());
        ada.initialize("Ada");
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        ada.session->createLobby("field", false, false, false, factory, token);
        ada.redeem(factory, token);
        ada.lobby->launch();
        ASSERT_TRUE(ada.events->waitForPrefix("launched"));
        const GameContract::LevelFacadePrx facade = ada.facade();
        facade->subscribe();
        facade->activate();
        facade->enterLevel();
        ASSERT_TRUE(localclient::eventually([&] { return !decode(ada).characters.empty(); }));
        // The server goes while the client still holds its session and lobby.
        host.stop();
    }
    // The stop's last write of the dirty records has the player in the field.
    const Json::Value stored = storedPlayer(hosttest::USER);
    EXPECT_EQ("field", stored["currentLevel"].asString());
    EXPECT_TRUE(stored["inlevel"].asBool());

    // The level went with the server: the player logs in again and is offered no rejoin.
    LocalClient again(host.start());
    again.login(hosttest::USER, hosttest::secret());
    const localclient::InitialState state = again.initialize("Ada");
    EXPECT_EQ("", state.rejoin.lobby);
    EXPECT_EQ(2u, state.characters.size());
}

} // namespace

} // namespace endtoendtest
