// A client that sends what no game client would, against the in-process server over real Ice
// loopback: selections of characters it lacks, texts of 1000 KiB, endless relic slots, player
// documents and purchases full of ids the game does not have. None of it may lock the player
// out: the next login answers well within the message limit, and the player still plays.
#include "HostFixture.h"
#include "LocalClient.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <GameContract/Session.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <iostream>

namespace hostileclienttest {

using localclient::LocalClient;

namespace {

const std::string KIBIBYTES_1000(1000 * 1024, 'k');

// The server's log, shown when the test has failed.
struct LogOnFailure {
    ~LogOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        for (const std::string& message : capture.messages()) std::cerr << message.substr(0, 300) << "\n";
    }
    testsupport::CaptureAppender capture;
};

Json::Value storedPlayer() {
    Json::Value record;
    Json::Reader().parse(LevelServer::loadLocalPlayerRecord(hosttest::USER).playerData, record);
    return record;
}

// initialize with a player document of the client's.
localclient::InitialState initializeWith(LocalClient& client, const std::string& document,
                                         const std::string& name = "Ada") {
    localclient::InitialState state;
    GameContract::IPadVariables variables;
    variables.playerData = document;
    client.session->initialize(GameContract::ProtocolVersion, client.callback(), name, false, variables,
                               GameContract::StringSeq(), state.profile, state.characters, state.coins, state.levels,
                               state.goals, state.unlockedRelics, state.relics, state.rejoin, state.achievements,
                               state.variables);
    return state;
}

// The size of the answer as it goes over the wire.
size_t answerBytes(LocalClient& client, const localclient::InitialState& state) {
    Ice::OutputStream out(client.communicator);
    out.write(state.profile);
    out.write(state.characters);
    out.write(state.coins);
    out.write(state.levels);
    out.write(state.goals);
    out.write(state.unlockedRelics);
    out.write(state.relics);
    out.write(state.rejoin);
    out.write(state.achievements);
    out.write(state.variables);
    return out.b.size();
}

// Into a new lobby of the field.
void enterLobby(LocalClient& client) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("field", false, false, false, factory, token);
    client.redeem(factory, token);
    ASSERT_TRUE(client.events->waitForPrefix("lobby "));
}

// On into the level: the level refuses a player whose selected characters it cannot enter.
void playTheField(LocalClient& client) {
    enterLobby(client);
    client.lobby->launch();
    ASSERT_TRUE(client.events->waitForPrefix("launched"));
    const GameContract::LevelFacadePrx facade = client.facade();
    facade->subscribe();
    facade->activate();
    facade->enterLevel();
    ASSERT_TRUE(client.events->waitForPrefix("init "));
}

// `n` ids "<prefix><i>", each padded to `bytes` bytes.
std::vector<std::string> ids(const std::string& prefix, int n, size_t bytes = 120) {
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) {
        std::string id = prefix + std::to_string(i) + ".";
        id.resize(bytes, 'x');
        list.push_back(id);
    }
    return list;
}

TEST(HostileClientTest, AnUnknownSelectionIsRefusedAndAStoredOneNoLevelEntersIsReplaced) {
    testsupport::ScopedLogLevel serverLog("com.corvane.server", eng::LEVEL_WARN);
    LogOnFailure log;
    hosttest::Host host;
    {
        LocalClient ada(host.start());
        ada.login(hosttest::USER, hosttest::secret());
        ada.initialize();
        enterLobby(ada);
        // A selection declares no exception: a refused one answers, and the client is sent the
        // selection that stands.
        for (const std::string& id : {std::string("character.nobody"), KIBIBYTES_1000}) {
            EXPECT_NO_THROW(ada.lobby->selectCharacter(id));
        }
        ASSERT_TRUE(ada.events->waitFor([&] { return ada.events->changes.size() == 2; }));
        for (const GameContract::PlayerInfo& info : ada.events->changes)
            EXPECT_EQ("character.knight.01", info.characterId);
        ada.lobby->destroy();
        ASSERT_TRUE(ada.events->waitForPrefix("lobbyDestroyed"));
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        ada.session->createLobby("field", false, false, false, factory, token);
        EXPECT_EQ(256u, token.size());
        host.stop();
    }
    EXPECT_EQ("character.knight.01", storedPlayer()["lastCharacterId"].asString());

    // Content that is gone since the character was chosen.
    Json::Value record = storedPlayer();
    record["lastCharacterId"] = "character.removed";
    GameContract::IPadVariables variables;
    variables.playerData = record.toStyledString();
    LevelServer::storeLocalPlayerRecord(variables);

    LocalClient again(host.start());
    again.login(hosttest::USER, hosttest::secret());
    again.initialize();
    EXPECT_TRUE(log.capture.contains("selected `character.removed' replaced by `character.knight.01'"));
    playTheField(again);
    EXPECT_EQ("character.knight.01", storedPlayer()["lastCharacterId"].asString());
}

TEST(HostileClientTest, NoSequenceOfAcceptedRequestsLocksThePlayerOut) {
    testsupport::ScopedLogLevel serverLog("com.corvane.server", eng::LEVEL_WARN);
    LogOnFailure log;
    hosttest::Host host;
    {
        LocalClient ada(host.start());
        ada.login(hosttest::USER, hosttest::secret());
        ada.initialize(KIBIBYTES_1000);

        // Offline documents, each as large as a request may be, each naming other ids.
        for (int round = 0; round < 3; ++round) {
            const std::string prefix = "r" + std::to_string(round) + ".";
            Json::Value document(Json::objectValue);
            for (const std::string& id : ids(prefix + "unlock.", 2000)) document["unlocks"].append(id);
            for (const std::string& id : ids(prefix + "achievement.", 100)) document["achievements"].append(id);
            for (const std::string& id : ids(prefix + "level.", 200)) document["completedLevels"].append(id);
            Json::Value goals(Json::objectValue);
            for (const std::string& id : ids(prefix + "goal.", 100)) goals["field"].append(id);
            document["goals"].append(goals);
            for (const char* map : {"monsterKills", "characterLogins", "objectsUsed", "levelCounts"}) {
                for (const std::string& id : ids(prefix + map, 100)) {
                    Json::Value entry(Json::objectValue);
                    entry[id] = 1;
                    document[map].append(entry);
                }
            }
            for (const std::string& id : ids(prefix + "character.", 100)) {
                Json::Value character(Json::objectValue);
                character["sgoId"] = id;
                character["skin"] = id;
                document["characters"].append(character);
            }
            for (const std::string& id : ids(prefix + "relic.", 1000)) document["relics"].append(id);
            const std::string text = Json::FastWriter().write(document);
            ASSERT_LT(text.size(), 1000u * 1024u);
            initializeWith(ada, text);
        }

        // In a lobby: ids of 1000 KiB, a swap, as many relic slots as a request holds.
        enterLobby(ada);
        EXPECT_NO_THROW(ada.lobby->selectCharacter(KIBIBYTES_1000));
        EXPECT_NO_THROW(ada.lobby->selectAlternateCharacter(KIBIBYTES_1000));
        ada.lobby->swapCharacters();
        Ice::StringSeq relics;
        ada.lobby->setRelics(ids("relic.", 7000), relics);
        EXPECT_EQ(3u, relics.size());
        std::string id, skin;
        EXPECT_THROW(ada.lobby->setSkin("character.knight.01", KIBIBYTES_1000, id, skin), GameContract::FailureException);
        ada.lobby->destroy();
        ASSERT_TRUE(ada.events->waitForPrefix("lobbyDestroyed"));
        ASSERT_TRUE(localclient::eventually([] { return storedPlayer()["relics"].size() == 3; }));

        // Purchases whose levels, goals and consumables the game does not have.
        GameContract::RestorePurchaseResultPtr restore = new GameContract::RestorePurchaseResult();
        restore->unlocks = {"character.knight.01", "character.squire.01", "level.field"};
        restore->completedLevels = ids("level.", 3000);
        restore->completedLevels.push_back("field");
        restore->goals["field"] = ids("goal.", 3000);
        ada.session->processPurchase(restore, false);
        for (const std::string& name : ids("consumable.", 200)) {
            GameContract::ConsumablePurchaseResultPtr consumable = new GameContract::ConsumablePurchaseResult();
            consumable->consumable = name;
            consumable->duration = 3600;
            ada.session->processPurchase(consumable, false);
        }
        host.stop();
    }

    LocalClient again(host.start());
    again.login(hosttest::USER, hosttest::secret());
    const localclient::InitialState state = again.initialize();
    EXPECT_LT(answerBytes(again, state), 256u * 1024u);
    EXPECT_EQ(2u, state.characters.size());
    playTheField(again);
}

} // namespace

} // namespace hostileclienttest
