/*
 * Checks the player record, a JSON document behind typed getters and setters, together with its
 * dirty flag and its stamp. The cases run from reading empty, mistyped or damaged documents,
 * through setters and a later parse, to the file name, the level proxy and use from several
 * threads. A record is built from literal JSON and driven through its accessors; then its getters
 * are asked or its whole text is parsed again and compared, so that a stray or renamed member
 * shows up as well as a wrong value. Cases about refused text also capture the log, to check that
 * it gives the size and not the contents.
 */
#include "database/Player.h"

#include "DatabaseTestUtil.h"
#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <GameServer/Level.h>
#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Database;
using dbtest::json;
using dbtest::memberNames;
using testsupport::CaptureAppender;

namespace {

// Parsing the text again makes comparisons independent of member order and spacing, and covers
// what would be stored rather than what the getters answer.
Json::Value documentOf(const Player& player) {
    return json(player.toJSON());
}

// An object without members is a valid record: each getter asked here falls back to an empty text,
// false, zero or an empty container, so callers need no test for presence.
TEST(PlayerRecord, EmptyDocumentAnswersEmptyValues) {
    Player p("{}");
    EXPECT_EQ("", p.getId());
    EXPECT_FALSE(p.isDirty());
    EXPECT_EQ(0, p.getStamp());
    for (const std::string& text : {p.getUserId(), p.getUserName(), p.getAccountId(), p.getLastCharacterId(),
                                    p.getLastAlternativeCharacterId(), p.getAvatar(), p.getRestoreHighestLevel()})
        EXPECT_EQ("", text);
    for (bool flag : {p.isInitialized(), p.isSuperuser(), p.isAdmin(), p.isHardcore(), p.isIos(),
                      p.getTutorialCoinsAwarded()})
        EXPECT_FALSE(flag);
    for (int32_t n : {p.getChestOpened(), p.getCurrencyCurrent(), p.getCurrencyTotal(), p.getCurrencyAwarded()})
        EXPECT_EQ(0, n);
    for (const StringList& list : {p.getUnlocks(), p.getCompletedLevels(), p.getTutorializedPowerups(),
                                   p.getAchievements(), p.getRelics(), p.getRestoreUnlocks()})
        EXPECT_TRUE(list.empty());
    EXPECT_TRUE(p.getGoals().empty());
    EXPECT_TRUE(p.getVariables().empty());
    for (const IntMap& map : {p.getMonsterKills(), p.getCharacterLogins(), p.getObjectsUsed(), p.getLevelCounts()})
        EXPECT_TRUE(map.empty());
    EXPECT_TRUE(p.getConsumables().empty());
    EXPECT_TRUE(p.getCharacters().empty());
    // Reading "id" at construction leaves a null member behind.
    EXPECT_EQ(json(R"({"id": null})"), documentOf(p));
}

TEST(PlayerRecord, CreateHoldsOnlyIdTypeAndCreateTime) {
    // The wall clock is read on both sides of the create call, so the stored time can be checked
    // without a fixed clock: it must lie between the two readings, in milliseconds.
    IceUtil::Int64 before = IceUtil::Time::now(IceUtil::Time::Realtime).toMilliSeconds();
    eng::Handle<Player> p = Player::create();
    IceUtil::Int64 after = IceUtil::Time::now(IceUtil::Time::Realtime).toMilliSeconds();
    Json::Value document = documentOf(*p);
    EXPECT_EQ((std::vector<std::string>{"createTime", "id", "type"}), memberNames(document));
    EXPECT_EQ("player", document["type"].asString());
    EXPECT_EQ(36u, p->getId().size());
    EXPECT_EQ(p->getId(), document["id"].asString());
    EXPECT_GE(document["createTime"].asInt64(), before);
    EXPECT_LE(document["createTime"].asInt64(), after);
    // Creating a record does not mark it as changed; a caller that goes by the dirty flag sees
    // nothing to save until a setter runs.
    EXPECT_FALSE(p->isDirty());
    EXPECT_NE(p->getId(), Player::create()->getId());
    // A record made afresh under an id it is to keep (a player whose file was lost).
    EXPECT_EQ("p-7", Player::create("p-7")->getId());
    // Without a user id the record names no file.
    EXPECT_THROW(p->getFileName(), eng::IllegalArgumentException);
}

TEST(PlayerRecord, AdminAndSuperuserAreReadFromTheDocument) {
    Player p(R"({"id": "p1", "admin": true, "superuser": true, "userId": "s:7"})");
    EXPECT_EQ("p1", p.getId());
    EXPECT_TRUE(p.isAdmin());
    EXPECT_TRUE(p.isSuperuser());
    // The file name is "p" followed by the user id without its colon, so "s:7" gives "ps7". The
    // record's own id "p1" plays no part in it.
    EXPECT_EQ("ps7", p.getFileName());
}

// Scalars are converted where the JSON library allows it: 1 counts as true, 0 as false, true as
// the number 1, and 12 reads as the text "12". A text asked for as a number is the one kind here
// that throws.
TEST(PlayerRecord, WrongKindsFollowTheLibraryRules) {
    Player p(R"({"admin": 1, "hardcore": 0, "currencyCurrent": true, "userName": 12,
                 "chestOpened": "many", "unlocks": "relic.a", "monsterKills": {"x": 1}})");
    EXPECT_TRUE(p.isAdmin());
    EXPECT_FALSE(p.isHardcore());
    EXPECT_EQ(1, p.getCurrencyCurrent());
    EXPECT_EQ("12", p.getUserName());
    EXPECT_THROW(p.getChestOpened(), std::exception);
    // The mutex was released on the way out.
    EXPECT_EQ(1, p.getCurrencyCurrent());
    // The container getters answer empty instead of throwing. Monster kills are stored as an array
    // of one-member objects, so the plain object {"x": 1} is the wrong kind for them too.
    EXPECT_TRUE(p.getUnlocks().empty());
    EXPECT_TRUE(p.getMonsterKills().empty());
}

// A stored record may hold what no accessor converts (a hand-edited or damaged file): the rights
// count by the JSON truth rule, and every other such member is dropped, so that every getter
// reads the rest of the record.
TEST(PlayerRecord, RightsCountByTheTruthRuleAndUnreadableMembersAreDropped) {
    // The document mixes readable and unreadable members. In "characters" and "monsterKills" the
    // damage sits inside an element, so the check has to look deeper than the kind of the outer
    // value.
    Player p(R"({"id": "p1", "userId": "s:7", "admin": "yes", "superuser": [], "currencyTotal": 9,
                 "chestOpened": "many", "characters": [{"sgoId": "c.a", "healthUpgrade": {"x": 1}}],
                 "monsterKills": [{"wolf": 2}, {"bat": "lots"}], "completedLevels": ["meadow"],
                 "userName": ["Ann"], "strange": {"kept": true}})");
    // The non-empty text "yes" counts as true and the empty array as false. Neither right is among
    // the dropped members below, so a damaged right still has a definite answer.
    EXPECT_TRUE(p.isAdmin());
    EXPECT_FALSE(p.isSuperuser());
    // Cleared first, so that the flag seen after the drop can only come from the drop itself.
    p.setDirty(false);
    // The returned names follow neither the order of the document nor the alphabet, and the
    // comparison is exact, so a change in the order of the checks shows up here.
    EXPECT_EQ((std::vector<std::string>{"userName", "chestOpened", "monsterKills", "characters"}),
              p.dropUnreadableMembers());
    EXPECT_TRUE(p.isDirty());
    EXPECT_EQ("", p.getUserName());
    EXPECT_EQ(0, p.getChestOpened());
    EXPECT_TRUE(p.getCharacters().empty());
    // One bad element costs the whole member: {"wolf": 2} was readable but goes along with {"bat":
    // "lots"}.
    EXPECT_TRUE(p.getMonsterKills().empty());
    // The rest stays, members the record does not know among it.
    EXPECT_EQ(9, p.getCurrencyTotal());
    EXPECT_EQ(StringList{"meadow"}, p.getCompletedLevels());
    EXPECT_NE(std::string::npos, p.toJSON().find("\"strange\""));
    p.setDirty(false);
    // A second pass finds nothing and leaves the flag alone, so running it on a sound record does
    // not cause a needless save.
    EXPECT_TRUE(p.dropUnreadableMembers().empty());
    EXPECT_FALSE(p.isDirty());
}

TEST(PlayerRecord, TextThatIsNoObjectIsRefusedAndOnlyItsSizeLogged) {
    const std::string secret = "hunter2-secret";
    // The texts are, in order, an object that is never closed, an array, a bare string, nothing,
    // an extremely deep object, and an object whose id is itself an object. The last one is
    // well-formed JSON, but the constructor reads the id as text and cannot convert it.
    const std::string texts[] = {"{\"userName\": \"" + secret + "\"", "[\"" + secret + "\"]", "\"" + secret + "\"",
                                 "",
                                 // Nesting beyond the reader's stack limit is refused, not followed.
                                 [] {
                                     std::string deep;
                                     for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
                                     return deep + "1" + std::string(100000, '}');
                                 }(),
                                 R"({"id": {"x": 1}})"};
    for (const std::string& text : texts) {
        // The trace is cut to 40 characters because the nested text is huge: 100000 times the five
        // characters of {"a": plus one digit plus 100000 closing braces make 600001 bytes.
        SCOPED_TRACE(text.substr(0, 40));
        testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_OFF);
        CaptureAppender capture;
        // The named variable matters: a statement made of the type and the bracketed argument
        // alone would declare a new default-constructed variable called text instead of parsing
        // the text.
        EXPECT_THROW(Player record(text), eng::ReadException);
        // One refusal writes one entry, so the checks that follow look at that entry and a second
        // message that leaked the contents would not go unnoticed.
        ASSERT_EQ(1u, capture.size());
        EXPECT_TRUE(capture.contains("Player: bad json"));
        EXPECT_TRUE(capture.contains(std::to_string(text.size()) + " bytes"));
        EXPECT_FALSE(capture.contains(secret));
    }
}

// A value that is not an array yields no characters, even if it is an object that looks like a
// single entry. Inside an array, elements that are not objects are skipped and the others are
// kept.
TEST(PlayerRecord, CharactersOfOtherKindsGiveNoCharacters) {
    EXPECT_TRUE(Player(R"({"characters": "hero"})").getCharacters().empty());
    EXPECT_TRUE(Player(R"({"characters": {"sgoId": "hero"}})").getCharacters().empty());

    std::vector<PlayerCharacter> characters =
        Player(R"({"characters": [{"sgoId": "character.a", "skin": "red", "attackUpgrade": 2}, "junk"]})")
            .getCharacters();
    ASSERT_EQ(1u, characters.size());
    EXPECT_EQ("character.a", characters[0].sgoId);
    EXPECT_EQ("red", characters[0].skin);
    // Members missing from an entry read as zero, false or empty, so entries stored without them
    // still load.
    EXPECT_EQ(0, characters[0].healthUpgrade);
    EXPECT_EQ(2, characters[0].attackUpgrade);
    EXPECT_FALSE(characters[0].dead);
    EXPECT_TRUE(characters[0].variables.empty());
}

TEST(PlayerRecord, CharactersRoundTripWithExactlyTheirMembers) {
    PlayerCharacter a;
    a.sgoId = "character.a";
    a.skin = "blue";
    a.variables = {{"x", "1"}, {"y", "2"}};
    a.healthUpgrade = 3;
    // A negative upgrade is stored and read back as it is; the record does not clamp it.
    a.attackUpgrade = -1;
    a.dead = true;
    // This character has nothing but its sgoId, so the round trip also covers fields left at their
    // defaults.
    PlayerCharacter b;
    b.sgoId = "character.b";

    Player p("{}");
    p.setCharacters({a, b});
    EXPECT_TRUE(p.isDirty());
    EXPECT_EQ((std::vector<PlayerCharacter>{a, b}), p.getCharacters());
    Json::Value stored = documentOf(p)["characters"];
    // The list is exact: a new field written to the entries has to be added here, since it changes
    // the stored form.
    EXPECT_EQ((std::vector<std::string>{"attackUpgrade", "dead", "healthUpgrade", "sgoId", "skin", "variables"}),
              memberNames(stored[0]));
    // Variables are held as a map in memory but stored as an array of one-member objects, the same
    // shape as monster kills and goals.
    EXPECT_EQ(json(R"([{"x": "1"}, {"y": "2"}])"), stored[0]["variables"]);

    // Setting an empty list writes an empty array; the member neither disappears nor turns into
    // null.
    p.setCharacters({});
    EXPECT_EQ(Json::Value(Json::arrayValue), documentOf(p)["characters"]);
}

TEST(PlayerRecord, StoredMemberNamesArePersistedForms) {
    Player p("{}");
    p.setTutorializedPowerups({"prop.powerUp.speed"});
    p.setGoals({{"level.a", {"goal.x"}}});
    // The expiry is stored as whole milliseconds, so the 123 at the end must come back unrounded.
    p.setConsumables({{"potion", IceUtil::Time::milliSeconds(1700000000123LL)}});
    p.setInitialized();
    p.setOfflinePlay();
    p.setTutorialCoinsAwarded();
    p.setStatus("away");
    p.setRestoreCompletedLevels({"level.a"});
    // A level without goals keeps its entry with an empty array instead of being left out.
    p.setRestoreGoals({{"level.a", {}}});
    // The whole document is compared because these names are the stored format. The spelling
    // "tutorialziedPowerups" belongs to it: the getter reads the same name, and respelling it
    // would make lists in existing records read as empty.
    EXPECT_EQ(json(R"({"id": null, "tutorialziedPowerups": ["prop.powerUp.speed"],
                       "goals": [{"level.a": ["goal.x"]}], "consumables": [{"potion": 1700000000123}],
                       "initialized": true, "offlinePlay": true, "tutorialCoinsAwarded": true, "status": "away",
                       "restoreCompletedLevels": ["level.a"], "restoreGoals": [{"level.a": []}]})"),
              documentOf(p));
    EXPECT_EQ((StringList{"t"}), Player(R"({"tutorialziedPowerups": ["t"]})").getTutorializedPowerups());
}

TEST(PlayerRecord, EverySetterMarksDirtyEvenWithTheSameValue) {
    Player p(R"({"currencyCurrent": 5})");
    EXPECT_FALSE(p.isDirty());
    // Setters do not compare old and new values. Writing 5 over 5 still marks the record, so the
    // flag means that a setter ran, not that the contents differ.
    p.setCurrencyCurrent(5);
    EXPECT_TRUE(p.isDirty());
    p.setDirty(false);
    p.setInLevel();
    EXPECT_TRUE(p.isDirty());

    p.setCurrencyCurrent(-5);
    EXPECT_EQ(-5, p.getCurrencyCurrent());
}

// Setters change single members of the kept document instead of writing it anew from the known
// fields, so data that belongs to other users of the record is carried along, nested values
// included.
TEST(PlayerRecord, UnknownMembersSurviveSetters) {
    Player p(R"({"id": "p1", "syncToken": {"n": [1, 2]}, "chatLogId": "c"})");
    p.setUserName("Ann");
    p.setMonsterKills({{"rat", 4}});
    Json::Value document = documentOf(p);
    EXPECT_EQ(json(R"({"n": [1, 2]})"), document["syncToken"]);
    EXPECT_EQ("c", document["chatLogId"].asString());
    EXPECT_EQ((IntMap{{"rat", 4}}), p.getMonsterKills());
}

TEST(PlayerRecord, ParseKeepsWhoThePlayerIsAndWhatRightsItHas) {
    Player p(R"({"id": "p1", "userId": "s:12", "accountId": "a1", "createTime": 5, "admin": false,
                 "coins": 1, "syncToken": "t"})");
    // A stamp other than zero is needed to show that a successful parse sets it back.
    p.setStamp(9);
    // The new text replaces the document except for identity and rights, which stay as they were.
    // The old "coins" and "syncToken" vanish because the new text lacks them, "currencyCurrent"
    // comes in, and "superuser" stays absent although the text claims it.
    EXPECT_TRUE(p.parse(R"({"id": "other", "userId": "s:99", "accountId": "a2", "createTime": 6,
                             "admin": true, "superuser": true, "currencyCurrent": 40})"));
    EXPECT_EQ(json(R"({"id": "p1", "userId": "s:12", "accountId": "a1", "createTime": 5, "admin": false,
                       "currencyCurrent": 40})"),
              documentOf(p));
    EXPECT_EQ("p1", p.getId());
    EXPECT_FALSE(p.isSuperuser());
    EXPECT_TRUE(p.isDirty());
    EXPECT_EQ(0, p.getStamp());
}

TEST(PlayerRecord, ParseOfTextThatIsNoObjectChangesNothing) {
    const std::string original = R"({"id": "p1", "currencyCurrent": 3})";
    // Even "null", which is well-formed JSON, is refused: only an object can replace a record.
    for (const std::string& text : {std::string("{\"currencyCurrent\": 1000"), std::string("[1]"),
                                    std::string("null"), std::string()}) {
        Player p(original);
        p.setStamp(4);
        testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_OFF);
        CaptureAppender capture;
        EXPECT_FALSE(p.parse(text));
        EXPECT_EQ(json(original), documentOf(p));
        EXPECT_FALSE(p.isDirty());
        EXPECT_EQ(4, p.getStamp());
        // Here the log can name the record by its id, since a valid one exists; the constructor
        // has only the size of the text to report.
        EXPECT_TRUE(capture.contains("id=`p1'"));
        EXPECT_TRUE(capture.contains(std::to_string(text.size()) + " bytes"));
        EXPECT_FALSE(capture.contains("1000"));
    }
}

TEST(PlayerRecord, FileNameComesFromAValidLowerCasedUserId) {
    // One user id and the file name expected from it.
    struct Case {
        const char* userId;
        const char* fileName; // null: refused
    };
    // The accepted form is "s:" in either case followed by 1 to 20 digits. The two long ids mark
    // the limit: 20 digits pass and 21 are refused. Slashes, dots and spaces are refused as well,
    // so an id cannot turn the file name into a path.
    const Case cases[] = {
        {"s:123", "ps123"},
        {"S:12", "ps12"},
        {"s:12345678901234567890", "ps12345678901234567890"},
        {"s:1:2", nullptr},
        {"s:", nullptr},
        {"s:123456789012345678901", nullptr},
        {"123", nullptr},
        {"s:../../x", nullptr},
        {"s:12/a", nullptr},
        {"s:1 ", nullptr},
        {"x:12", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userId);
        Player p("{}");
        p.setUserId(c.userId);
        if (c.fileName)
            EXPECT_EQ(c.fileName, p.getFileName());
        else
            EXPECT_THROW(p.getFileName(), eng::IllegalArgumentException);
    }
}

TEST(PlayerRecord, CurrentLevelStoresTheProxyAsTextAndRebuildsIt) {
    // The holder destroys the communicator when the test ends, also when a fatal assertion leaves
    // it early.
    Ice::CommunicatorHolder holder(Ice::initialize());
    Ice::CommunicatorPtr communicator = holder.communicator();

    Player p("{}");
    // The marker texts show that a record without a current level leaves the caller's variables
    // untouched instead of emptying them.
    std::string level = "keep", lobby = "keep";
    GameServer::LevelManagerPrx manager;
    p.getCurrentLevel(communicator, level, lobby, manager);
    EXPECT_EQ("keep", level);
    EXPECT_EQ("keep", lobby);

    // The unchecked cast makes no remote call, so no server has to listen on that port.
    GameServer::LevelManagerPrx stored = GameServer::LevelManagerPrx::uncheckedCast(
        communicator->stringToProxy("Game/LevelManagerDirect:tcp -h 127.0.0.1 -p 4063"));
    p.setCurrentLevel("level.a", "lobby-1", stored);
    p.setInLevel();
    p.getCurrentLevel(communicator, level, lobby, manager);
    EXPECT_EQ("level.a", level);
    EXPECT_EQ("lobby-1", lobby);
    ASSERT_TRUE(manager);
    EXPECT_EQ("Game/LevelManagerDirect", Ice::identityToString(manager->ice_getIdentity()));
    // Collocation is switched off for a proxy with endpoints and stays on for one without, as the
    // next step shows. The timeout of 5000 ms is set in both cases while rebuilding; neither
    // stored text names one.
    EXPECT_FALSE(manager->ice_isCollocationOptimized());
    EXPECT_EQ(5000, manager->ice_getTimeout().get());
    EXPECT_TRUE(documentOf(p)["inlevel"].asBool());

    // A level manager on an adapter without endpoints is reachable only in this process.
    p.setCurrentLevel("level.a", "lobby-1",
                      GameServer::LevelManagerPrx::uncheckedCast(communicator->stringToProxy("Game/LevelManagerDirect")));
    p.getCurrentLevel(communicator, level, lobby, manager);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->ice_isCollocationOptimized());
    EXPECT_EQ(5000, manager->ice_getTimeout().get());

    // A damaged record names no level manager; the level and lobby still read.
    Player damaged(R"({"userId": "s:7", "currentLevel": "level.a", "currentLobby": "lobby-1",
                       "currentLevelManager": "Game/LevelManagerDirect:tcp -p notaport"})");
    GameServer::LevelManagerPrx none;
    // Emptied so that the values checked next can only come from the damaged record and not from
    // the earlier calls.
    level = lobby = "";
    damaged.getCurrentLevel(communicator, level, lobby, none);
    EXPECT_EQ("level.a", level);
    EXPECT_EQ("lobby-1", lobby);
    EXPECT_FALSE(none);

    // Leaving a level is written as empty texts and a null proxy. Unlike a record that never had a
    // level, this one overwrites the caller's variables on reading, so an old level manager does
    // not linger.
    p.setCurrentLevel("", "", 0);
    Json::Value document = documentOf(p);
    EXPECT_EQ("", document["currentLevelManager"].asString());
    EXPECT_FALSE(document["inlevel"].asBool());
    p.getCurrentLevel(communicator, level, lobby, manager);
    EXPECT_EQ("", level);
    EXPECT_FALSE(manager);
}

TEST(PlayerRecord, AccessorsMayRunOnSeveralThreads) {
    // Every lambda copies the handle, so the record lives until the last thread has let go of it.
    eng::Handle<Player> p = new Player(R"({"id": "p"})");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([p, t] {
            for (int i = 0; i < 200; ++i) {
                p->setCurrencyTotal(t * 1000 + i);
                p->setUnlocks({"u" + std::to_string(i)});
                // The results of the two reads are not used; they are there to overlap with the
                // writes of the other threads, 800 rounds in total.
                p->toJSON();
                p->getUnlocks();
                p->setDirty(false);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Which thread writes last is open, so only the size can be checked: each write sets a list of
    // one entry, and a mixture of two writes would show as another count.
    EXPECT_EQ(1u, p->getUnlocks().size());
}

} // namespace
