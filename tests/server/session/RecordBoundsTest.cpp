// What a client can do to its player record, tried over loopback as a hostile client would: every
// id and list it brings is kept to what the game holds, its texts are measured before anything
// looks them up, a stored record that grew too large or selects a character no level enters
// still logs in, and a merge of 60,000 unlocks does not hold the session.
#include "SessionFixture.h"

#include "session/PlayerBounds.h"
#include "util/ClientInput.h"

#include "support/TempDir.h"

#include <eng/Logger>

#include <chrono>

using namespace sessiontest;

namespace {

const std::string KIBIBYTES_1000(1000 * 1024, 'a');

// The merge searched the record once per entry and took 5 s and more for 60,000; most of what is
// left is the JSON library's reading of the document, whose allocations the sanitizers slow down.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::chrono::milliseconds MERGE_LIMIT(4000);
#else
const std::chrono::milliseconds MERGE_LIMIT(1000);
#endif

class RecordBoundsTest : public ::testing::Test {
protected:
    RecordBoundsTest() : server(dir.file("serverDB")), client(server.endpoint()) {}

    void logIn(const GameContract::IPadVariables& variables = GameContract::IPadVariables(),
               const std::string& name = "Ada") {
        client.login("s:42", SessionServerFixture::secret());
        client.initialize(GameContract::ProtocolVersion, variables, name);
        servant = server.session();
    }
    void merge(const Database::PlayerHandle& document) {
        GameContract::IPadVariables variables;
        variables.playerData = document->toJSON();
        client.initialize(GameContract::ProtocolVersion, variables);
    }

    Database::PlayerHandle storedPlayer() { return server.connectionManager->getConnection()->readPlayer("s:42"); }
    void store(const Database::PlayerHandle& player) {
        ASSERT_TRUE(server.connectionManager->getConnection()->write(Database::ObjectHandle(player.get())));
    }
    // The size of initialize's answer as it goes over the wire.
    size_t answerBytes() {
        Ice::OutputStream out(client.communicator);
        out.write(client.profile);
        out.write(client.characters);
        out.write(client.coins);
        out.write(client.levels);
        out.write(client.goals);
        out.write(client.unlockedRelics);
        out.write(client.relics);
        out.write(client.rejoin);
        out.write(client.achievements);
        out.write(client.currentVariables);
        return out.b.size();
    }

    testsupport::TempDir dir;
    testsupport::ScopedLogLevel warn{"com.corvane.server.session", eng::LEVEL_WARN};
    testsupport::CaptureAppender capture;
    SessionServerFixture server;
    Client client;
    SessionServer::SessionIPtr servant;
};

// n names "<prefix>0", "<prefix>1", ...
Database::StringList names(const std::string& prefix, int n) {
    Database::StringList list;
    for (int i = 0; i < n; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

TEST_F(RecordBoundsTest, AMergeTakesOnlyWhatTheGameHolds) {
    logIn();
    const std::string overlong(LevelServer::MAX_NAME_BYTES + 1, 'x');
    Database::PlayerHandle theirs = Database::Player::create();
    theirs->setUnlocks({"relic.fang", "level.castle", "relic.crown", "relic.stolen", "level.nowhere", "character.ghost",
                        "character." + overlong, "relic.fang"});
    Database::PlayerCharacter knight, rogue, ghost;
    knight.sgoId = "character.knight";
    knight.attackUpgrade = 2;
    knight.skin = "gold"; // the stored knight keeps its own skin
    rogue.sgoId = "character.rogue";
    ghost.sgoId = "character.ghost"; // unavailable
    theirs->setCharacters({knight, rogue, ghost});
    theirs->setRelics({"relic.fang", "relic.stolen", "", "relic.fang"});
    theirs->setCompletedLevels({"meadow", "level.castle", "nowhere"});
    Database::StringList goals = names("goal.", 70);
    goals.push_back("../goal");
    theirs->setGoals({{"level.meadow", goals}, {"level.nowhere", {"goal.x"}}});
    theirs->setAchievements(names("achievement.", 70));
    Database::IntMap kills;
    for (const std::string& name : names("monster.", 70)) kills[name] = 1;
    kills[overlong] = 5;
    theirs->setMonsterKills(kills);
    merge(theirs);

    const Database::PlayerHandle stored = storedPlayer();
    EXPECT_EQ((Database::StringList{"character.mage", "character.knight", "relic.fang", "level.castle"}),
              stored->getUnlocks());
    const std::vector<Database::PlayerCharacter> characters = stored->getCharacters();
    ASSERT_EQ(2u, characters.size());
    EXPECT_EQ(2, characters[1].attackUpgrade);
    EXPECT_EQ("", characters[1].skin);
    // Three slots, each an unlocked relic or empty.
    EXPECT_EQ((Database::StringList{"relic.fang", "", ""}), stored->getRelics());
    EXPECT_EQ((Database::StringList{"meadow", "level.castle"}), stored->getCompletedLevels());
    const Database::StringListMap storedGoals = stored->getGoals();
    ASSERT_EQ(1u, storedGoals.size());
    EXPECT_EQ(LevelServer::MAX_FREE_ENTRIES, storedGoals.at("level.meadow").size());
    EXPECT_EQ(LevelServer::MAX_FREE_ENTRIES, stored->getAchievements().size());
    EXPECT_EQ(LevelServer::MAX_FREE_ENTRIES, stored->getMonsterKills().size());
    EXPECT_TRUE(capture.contains("entries beyond what the game holds"));

    // A second document cannot add to the full lists; what the record holds stands.
    Database::PlayerHandle more = Database::Player::create();
    more->setAchievements(names("other.", 10));
    merge(more);
    EXPECT_EQ(stored->getAchievements(), storedPlayer()->getAchievements());
}

// Values a client's document brings outside their range are held to it, as a stored record's are
// at login: upgrades to 0..MAX_STAT_LEVEL, coins, chests and counts to 0 or more.
TEST_F(RecordBoundsTest, AMergeHoldsValuesToTheirRange) {
    logIn();
    Database::PlayerHandle theirs = Database::Player::create();
    Database::PlayerCharacter mage, knight;
    mage.sgoId = "character.mage";
    mage.healthUpgrade = 1000000; // the stored mage's upgrade grows to the highest level only
    knight.sgoId = "character.knight";
    knight.attackUpgrade = 4;
    theirs->setCharacters({mage, knight});
    theirs->setCurrencyCurrent(-50);
    theirs->setCurrencyTotal(-7);
    theirs->setChestOpened(-1);
    theirs->setMonsterKills({{"monster.wolf", -3}});
    merge(theirs);

    const Database::PlayerHandle stored = storedPlayer();
    const std::vector<Database::PlayerCharacter> characters = stored->getCharacters();
    ASSERT_EQ(2u, characters.size());
    EXPECT_EQ(LevelServer::MAX_STAT_LEVEL, characters[0].healthUpgrade);
    EXPECT_EQ(4, characters[1].attackUpgrade);
    EXPECT_EQ(0, stored->getCurrencyCurrent());
    EXPECT_EQ(0, stored->getCurrencyTotal());
    EXPECT_EQ(0, stored->getChestOpened());
    EXPECT_EQ((Database::IntMap{{"monster.wolf", 0}}), stored->getMonsterKills());
    EXPECT_TRUE(capture.contains("values out of their range (first: currencyTotal -7)"));
}

TEST_F(RecordBoundsTest, ASixtyThousandUnlockMergeIsAnsweredWellUnderASecond) {
    logIn();
    // Compact text, as a client can send it: 60,000 short ids stay under the message limit.
    std::string document = "{\"unlocks\": [\"relic.fang\"";
    for (int i = 0; i < 60000; ++i) document += ",\"u" + std::to_string(i) + "\"";
    document += "]}";
    GameContract::IPadVariables variables;
    variables.playerData = document;
    const auto start = std::chrono::steady_clock::now();
    client.initialize(GameContract::ProtocolVersion, variables);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, MERGE_LIMIT);
    EXPECT_EQ(GameContract::StringSeq{"relic.fang"}, client.unlockedRelics);
    EXPECT_EQ(3u, storedPlayer()->getUnlocks().size());
}

TEST_F(RecordBoundsTest, TextsBeyondAnyIdAreRefusedWithAShortMessageBeforeAnyLookUp) {
    logIn();
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    for (const bool create : {true, false}) {
        try {
            if (create)
                client.session->createLobby(KIBIBYTES_1000, false, false, false, factory, token);
            else
                client.session->joinLevel(KIBIBYTES_1000, false, false, "", factory, token);
            ADD_FAILURE();
        } catch (const GameContract::FailureException& ex) {
            EXPECT_EQ("The level name is not valid", ex.reason);
        }
    }
    try {
        client.session->joinLobby(KIBIBYTES_1000, factory, token);
        ADD_FAILURE();
    } catch (const GameContract::FailureException& ex) {
        EXPECT_EQ("The lobby no longer exists", ex.reason);
    }
    // The level manager never heard of them, and no log line quotes more than a few bytes of them.
    EXPECT_TRUE(server.fakes[0]->getCalls().empty());
    EXPECT_TRUE(capture.contains("refusing a level name of 1024000 bytes"));
    for (const std::string& line : capture.messages()) EXPECT_LT(line.size(), 400u);

    // A user name no record keeps leaves the stored one.
    client.initialize(GameContract::ProtocolVersion, GameContract::IPadVariables(), KIBIBYTES_1000);
    EXPECT_EQ("Ada", servant->getPlayer()->getUserName());
    EXPECT_EQ("Ada", client.profile.userName);
}

TEST_F(RecordBoundsTest, PurchasesStoreWhatFits) {
    logIn();
    GameContract::RestorePurchaseResultPtr restore = new GameContract::RestorePurchaseResult();
    restore->unlocks = {"relic.fang", "level.castle", "relic.fang"};
    restore->completedLevels = {"meadow", "nowhere"};
    restore->goals = {{"level.meadow", names("goal.", 70)}, {"nowhere", {"goal.x"}}};
    client.session->processPurchase(restore, false);
    Database::PlayerHandle stored = storedPlayer();
    EXPECT_EQ((Database::StringList{"relic.fang", "level.castle"}), stored->getUnlocks());
    EXPECT_EQ(Database::StringList{"meadow"}, stored->getCompletedLevels());
    ASSERT_EQ(1u, stored->getGoals().size());
    EXPECT_EQ(LevelServer::MAX_FREE_ENTRIES, stored->getGoals().at("level.meadow").size());
    EXPECT_TRUE(capture.contains("the restore named"));

    // Consumables the catalogue does not know: storable names, and only so many.
    for (const std::string& name : names("consumable.", 70)) {
        GameContract::ConsumablePurchaseResultPtr consumable = new GameContract::ConsumablePurchaseResult();
        consumable->consumable = name;
        consumable->duration = 60;
        client.session->processPurchase(consumable, false);
    }
    GameContract::ConsumablePurchaseResultPtr overlong = new GameContract::ConsumablePurchaseResult();
    overlong->consumable = KIBIBYTES_1000;
    overlong->duration = 60;
    client.session->processPurchase(overlong, false);
    EXPECT_EQ(LevelServer::MAX_FREE_ENTRIES, storedPlayer()->getConsumables().size());
}

TEST_F(RecordBoundsTest, AStoredRecordTooLargeForTheMessageLimitStillLogsInTrimmed) {
    // As the unbounded requests of the past left it: well past the message limit.
    Database::PlayerHandle grown = Database::Player::create();
    grown->setUserId("s:42");
    grown->setUserName(std::string(2000, 'n'));
    grown->setInitialized();
    Database::PlayerCharacter mage;
    mage.sgoId = "character.mage";
    mage.healthUpgrade = 3;
    grown->setCharacters({mage});
    grown->setLastCharacterId("character.mage");
    grown->setLastAlternativeCharacterId(std::string(1000 * 1024, 'c'));
    Database::StringList unlocks = names("unlock.", 40000);
    unlocks.push_back("level.castle");
    grown->setUnlocks(unlocks);
    grown->setRelics(Database::StringList(50000, ""));
    grown->setAchievements(names("achievement.", 20000));
    grown->setCompletedLevels({"meadow"});
    store(grown);
    ASSERT_GT(grown->toJSON().size(), 1024u * 1024u);

    logIn();
    EXPECT_LT(answerBytes(), 256u * 1024u);
    const Database::PlayerHandle stored = storedPlayer();
    EXPECT_LT(stored->toJSON().size(), SessionServer::TRIM_RECORD_BYTES);
    // Progress within the bounds stays; the selection no level enters is replaced.
    EXPECT_EQ((Database::StringList{"level.castle"}), stored->getUnlocks());
    EXPECT_EQ(Database::StringList{"meadow"}, stored->getCompletedLevels());
    EXPECT_EQ(3, stored->getCharacters().at(0).healthUpgrade);
    EXPECT_EQ("character.mage", stored->getLastCharacterId());
    EXPECT_EQ("character.knight", stored->getLastAlternativeCharacterId());
    EXPECT_EQ(LevelServer::MAX_NAME_BYTES, stored->getUserName().size());
    EXPECT_TRUE(capture.contains("was kept to what the game holds"));
    EXPECT_TRUE(capture.contains("replaced by `character.knight'"));
}

TEST_F(RecordBoundsTest, ASelectionNoLevelEntersIsReplacedBeforeTheLevelManagerSeesIt) {
    logIn();
    // The level session's copy comes back with a character the catalogue no longer offers.
    Database::PlayerHandle copy = new Database::Player(servant->getPlayer()->toJSON());
    copy->setLastCharacterId("character.removed");
    servant->storePlayerEncoding(copy->toJSON());
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("meadow", false, false, false, factory, token);
    EXPECT_EQ(256u, token.size());
    const Database::PlayerHandle stored = storedPlayer();
    // The first starting character that the other slot (the knight) does not hold.
    EXPECT_EQ("character.mage", stored->getLastCharacterId());
    EXPECT_EQ("character.knight", stored->getLastAlternativeCharacterId());
    EXPECT_TRUE(capture.contains("selected `character.removed' replaced by `character.mage'"));
}

} // namespace
