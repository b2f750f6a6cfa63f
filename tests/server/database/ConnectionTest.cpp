#include "database/Account.h"
#include "database/Connection.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include "DatabaseTestUtil.h"
#include "support/CaptureAppender.h"
#include "support/FileDescriptorLimit.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "util/Password.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include <GameServer/Level.h>
#include <Ice/Properties.h>
#include <Ice/PropertiesF.h>
#include <Ice/Initialize.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace Database;
using dbtest::json;
using testsupport::CaptureAppender;
using testsupport::TempDir;

namespace {

Ice::PropertiesPtr databaseProperties(const std::string& folder) {
    Ice::PropertiesPtr properties = Ice::createProperties();
    properties->setProperty("VQM.ServerDB", folder);
    return properties;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& path : eng::listDirectory(folder)) names.push_back(eng::baseName(path));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

eng::Handle<Player> playerFor(const std::string& userId, const std::string& extra = "") {
    eng::Handle<Player> player = new Player("{\"id\": \"player-" + userId + "\"" + extra + "}");
    player->setUserId(userId);
    return player;
}

eng::Handle<Account> accountFor(const std::string& userId, const std::string& extra = "") {
    return new Account("{\"id\": \"account-" + userId + "\", \"userId\": \"" + userId + "\"" + extra + "}");
}

class ConnectionTest : public ::testing::Test {
protected:
    TempDir temp;
    std::string folder = temp.file("serverDB");
};

// A small player record, its styled text and the exact bytes of its file: they
// pin the scramble key and the writer's layout, on which every stored file relies.
const char* const GOLDEN_DOCUMENT =
    R"({"id": "0f1e2d3c-0000-4000-8000-000000000001", "userId": "s:12", "currencyCurrent": 40,
        "unlocks": ["relic.a"]})";
const char* const GOLDEN_TEXT = "{\n"
                                "   \"currencyCurrent\" : 40,\n"
                                "   \"id\" : \"0f1e2d3c-0000-4000-8000-000000000001\",\n"
                                "   \"unlocks\" : [ \"relic.a\" ],\n"
                                "   \"userId\" : \"s:12\"\n"
                                "}\n";
const char* const GOLDEN_BYTES =
    "09414d556d5656204a3f0927281e07242b0607374c1a104c4b5a426163127a10"
    "4e501c7747425861450207365001671565667f475d5d5d7676445e00785f587b"
    "575a55057e586a5f035d7f706b1d5b586e47492c37243f30392a714b4a64294d"
    "4a2101003052472c687825657a787350442f3d22383914526f6d696b1b4e6151"
    "55461366";

TEST_F(ConnectionTest, GoldenScrambledRecord) {
    eng::Handle<Player> player = new Player(GOLDEN_DOCUMENT);
    ASSERT_EQ(GOLDEN_TEXT, player->toJSON());

    Connection connection(folder);
    ASSERT_TRUE(connection.write(player));
    EXPECT_EQ(GOLDEN_BYTES, hex(bytesOf(temp.read("serverDB/ps12"))));

    std::vector<uint8_t> golden;
    for (size_t i = 0; GOLDEN_BYTES[i] && GOLDEN_BYTES[i + 1]; i += 2)
        golden.push_back(static_cast<uint8_t>(std::stoi(std::string(GOLDEN_BYTES + i, 2), nullptr, 16)));
    EXPECT_EQ(GOLDEN_TEXT, decodePlayerRecord(golden)->toJSON());
}

TEST_F(ConnectionTest, RecordsRoundTripThroughScrambledFiles) {
    std::string savedPlayer, savedAccount;
    {
        ConnectionManager manager(databaseProperties(folder));
        eng::Handle<Connection> connection = manager.getConnection();

        // A member no accessor knows travels with the rest.
        eng::Handle<Player> player =
            new Player(R"({"id": "p-12", "type": "player", "createTime": 1700000000000, "syncToken": "t-1"})");
        player->setUserId("s:12");
        player->setUserName("Ann");
        player->setAccountId("account-1");
        player->setCurrencyCurrent(40);
        player->setUnlocks({"relic.a", "level.b"});
        player->setRelics({"relic.a"});
        player->setAchievements({"achievement.first"});
        player->setCompletedLevels({"level.a"});
        player->setMonsterKills({{"rat", 12}, {"bat", 3}});
        player->setLevelCounts({{"level.a", 2}});
        player->setHardcore(true);
        player->setLastCharacterId("character.hero");
        player->setCurrentLevel("level.b", "lobby-1", GameServer::LevelManagerPrx());
        player->setGoals({{"level.b", {"goal.x", "goal.y"}}});
        player->setConsumables({{"potion", IceUtil::Time::milliSeconds(1700000000123LL)}});
        PlayerCharacter hero;
        hero.sgoId = "character.hero";
        hero.variables = {{"hat", "red"}};
        player->setCharacters({hero});

        eng::Handle<Account> account = Account::create();
        setMemberString(account->document(), "userId", "s:12");
        setMemberString(account->document(), "playerId", player->getId());
        account->setPassword(LevelServer::PasswordHash());
        setMemberInt(account->document(), "lives", 3);

        ASSERT_TRUE(connection->write(player));
        ASSERT_TRUE(connection->write(account));
        savedPlayer = player->toJSON();
        savedAccount = account->toJSON();
    }
    EXPECT_EQ((std::vector<std::string>{"as12", "ps12"}), folderEntries(folder));
    for (const char* name : {"serverDB/as12", "serverDB/ps12"}) {
        std::string content = temp.read(name);
        EXPECT_NE('{', content[0]);
        Json::Value ignored;
        EXPECT_FALSE(Json::Reader().parse(content, ignored) && ignored.isObject());
    }

    ConnectionManager fresh(databaseProperties(folder));
    eng::Handle<Player> player = fresh.getConnection()->readPlayer("s:12");
    eng::Handle<Account> account = fresh.getConnection()->readAccount("s:12");
    ASSERT_TRUE(player);
    ASSERT_TRUE(account);
    EXPECT_EQ(savedPlayer, player->toJSON());
    EXPECT_EQ(savedAccount, account->toJSON());
    EXPECT_EQ("t-1", json(player->toJSON())["syncToken"].asString());
    EXPECT_FALSE(player->isDirty());
}

TEST_F(ConnectionTest, RewritingWithAShorterTextLeavesExactlyTheNewText) {
    Connection connection(folder);
    eng::Handle<Player> player = playerFor("s:3", ", \"status\": \"" + std::string(500, 'x') + "\"");
    ASSERT_TRUE(connection.write(player));
    ASSERT_TRUE(player->parse(R"({"status": "short"})"));
    ASSERT_TRUE(connection.write(player));
    EXPECT_EQ(player->toJSON(), unscrambleText(bytesOf(temp.read("serverDB/ps3"))));
    // Nothing but the record is left in the folder: no temporary file survives.
    EXPECT_EQ((std::vector<std::string>{"ps3"}), folderEntries(folder));
}

TEST_F(ConnectionTest, FolderIsNormalisedAndOnlyItsLastLevelCreated) {
    temp.write("serverDB/keep", "old");
    Connection existing(temp.path() + "\\serverDB\\");
    EXPECT_EQ("old", temp.read("serverDB/keep"));
    EXPECT_EQ(folder + "/ps1", existing.pathOf("ps1"));
    ASSERT_TRUE(existing.write(playerFor("s:1")));
    EXPECT_TRUE(eng::fileExists(folder + "/ps1"));

    Connection created(temp.file("second"));
    EXPECT_TRUE(eng::directoryExists(temp.file("second")));
    try {
        Connection missingParent(temp.file("no/such"));
        FAIL() << "a folder without parent was created";
    } catch (const eng::IOException& e) {
        EXPECT_EQ(0u, e.message().find("cannot create directory `" + temp.file("no/such") + "':\n"));
    }
}

TEST_F(ConnectionTest, UnknownUserReadsAsNullAndCreatesNothing) {
    Connection connection(folder);
    EXPECT_FALSE(connection.readPlayer("s:404"));
    EXPECT_FALSE(connection.readAccount("s:404"));
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST_F(ConnectionTest, UserIdsThatNameNoFileAreRefused) {
    Connection connection(folder);
    for (const char* userId : {"s:1:2", "", "../as1", "s:1/..", ".as1", "s:12\n", "s:123456789012345678901"}) {
        SCOPED_TRACE(userId);
        EXPECT_THROW(connection.readPlayer(userId), eng::IllegalArgumentException);
        EXPECT_THROW(connection.readAccount(userId), eng::IllegalArgumentException);

        CaptureAppender capture;
        EXPECT_FALSE(connection.write(playerFor(userId)));
        EXPECT_TRUE(capture.contains("Could not name database file"));
    }
    EXPECT_TRUE(folderEntries(folder).empty());
}

// A record kind whose name the connection must refuse even with a valid user id.
class NamedRecord : public Object {
public:
    explicit NamedRecord(const std::string& name) : m_name(name) {}
    int64_t getStamp() const override { return 0; }
    void setStamp(int64_t) override {}
    std::string getId() const override { return "named"; }
    std::string toJSON() const override { return "{}\n"; }
    std::string getFileName() const override { return m_name; }
    bool isDirty() const override { return false; }
    void setDirty(bool) override {}
    uint64_t getRevision() const override { return 0; }

private:
    std::string m_name;
};

TEST_F(ConnectionTest, RecordNamesOutsideTheFolderAreRefused) {
    Connection connection(folder);
    for (const char* name : {"", ".", "..", "../ps1", "a/b", "a\\b", ".hidden", "p..1", "/etc/x"}) {
        SCOPED_TRACE(name);
        CaptureAppender capture;
        EXPECT_FALSE(connection.write(new NamedRecord(name)));
        EXPECT_TRUE(capture.contains("Refused database file name"));
    }
    EXPECT_TRUE(isSafeRecordName("ps12"));
    EXPECT_FALSE(isSafeRecordName(std::string("p\0s", 3)));
    EXPECT_TRUE(folderEntries(folder).empty());
    EXPECT_TRUE(folderEntries(temp.path()) == std::vector<std::string>{"serverDB"});
}

TEST_F(ConnectionTest, AccountFilesAreNamedFromTheLowerCasedKey) {
    Connection connection(folder);
    eng::Handle<Account> account = new Account(R"({"id": "a1", "userId": "S:77"})");
    ASSERT_TRUE(connection.write(account));
    EXPECT_EQ((std::vector<std::string>{"as77"}), folderEntries(folder));
    eng::Handle<Account> read = connection.readAccount("S:77");
    ASSERT_TRUE(read);
    EXPECT_EQ("a1", read->getId());
    EXPECT_TRUE(connection.readAccount("s:77"));
}

TEST_F(ConnectionTest, WritingIntoAVanishedFolderFailsAndIsLogged) {
    Connection connection(folder);
    ASSERT_EQ(0, std::rename(folder.c_str(), temp.file("moved").c_str()));
    CaptureAppender capture;
    EXPECT_FALSE(connection.write(playerFor("s:5")));
    EXPECT_TRUE(capture.contains("Could not open database file: " + folder + "/ps5"));
}

// What the connection's save observer heard, in order.
class RecordingObserver : public SaveObserver {
public:
    void savingFailed(SaveFailure failure, int error, const std::string& folder) override {
        heard.push_back("failed " + std::to_string(static_cast<int>(failure)) + " " + std::to_string(error) + " " +
                        folder);
    }
    void savingResumed() override { heard.push_back("resumed"); }
    void folderSetAside(const std::string& path, const std::string& aside) override {
        heard.push_back("set aside " + path + " as " + aside);
    }
    std::vector<std::string> heard;
};

std::string failed(SaveFailure failure, int error, const std::string& folder) {
    return "failed " + std::to_string(static_cast<int>(failure)) + " " + std::to_string(error) + " " + folder;
}

TEST(SaveFailure, TheCausesAPlayerCanActOnAreToldApart) {
    const struct {
        int error;
        SaveFailure failure;
    } cases[] = {{ENOSPC, SaveFailure::DiskFull},   {EDQUOT, SaveFailure::DiskFull},
                 {EROFS, SaveFailure::NotWritable}, {EACCES, SaveFailure::NotWritable},
                 {EPERM, SaveFailure::NotWritable}, {EWOULDBLOCK, SaveFailure::InUse},
                 {ENOENT, SaveFailure::Other},      {EIO, SaveFailure::Other},
                 {EISDIR, SaveFailure::Other}};
    for (const auto& c : cases) EXPECT_EQ(c.failure, saveFailureOf(c.error)) << c.error;
}

// A write that fails is kept and written again by retryUnsaved until it is on disk, with what the
// record holds by then; the observer hears the first failure of a cause once, and hears when every
// kept record is on disk. A repeated failure is not logged at Error again.
TEST_F(ConnectionTest, AFailedWriteIsRetriedUntilOnDiskAndToldOncePerCause) {
    Connection connection(folder);
    eng::Handle<RecordingObserver> observer = new RecordingObserver;
    connection.setSaveObserver(observer);
    const eng::Handle<Player> first = playerFor("s:5"), second = playerFor("s:6");
    ASSERT_EQ(0, std::rename(folder.c_str(), temp.file("moved").c_str()));
    {
        testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_DEBUG);
        CaptureAppender capture;
        EXPECT_FALSE(connection.write(first));
        EXPECT_FALSE(connection.write(second));
        EXPECT_EQ(2u, connection.retryUnsaved());
        size_t errors = 0;
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.level == eng::LEVEL_ERROR) ++errors;
        EXPECT_EQ(2u, errors);
        EXPECT_EQ(4u, capture.count("Could not open database file"));
    }
    EXPECT_EQ((std::vector<std::string>{failed(SaveFailure::Other, ENOENT, folder)}), observer->heard);

    ASSERT_EQ(0, std::rename(temp.file("moved").c_str(), folder.c_str()));
    first->setCurrencyCurrent(55);
    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ(first->toJSON(), connection.readPlayer("s:5")->toJSON());
    EXPECT_TRUE(connection.readPlayer("s:6"));
    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ((std::vector<std::string>{failed(SaveFailure::Other, ENOENT, folder), "resumed"}), observer->heard);

    // After that, a failure of the same cause is told again.
    ASSERT_EQ(0, std::rename(folder.c_str(), temp.file("moved").c_str()));
    EXPECT_FALSE(connection.write(first));
    EXPECT_EQ(3u, observer->heard.size());
}

// A record whose write failed waits until it is on disk: any write of it meanwhile (a newer copy,
// the session's next save, not only the timed retry) repeats the failure, at Debug. Once it is on
// disk the next failure is a first failure again.
TEST_F(ConnectionTest, TheFirstFailureOfARecordIsAnErrorItsRepeatsDebug) {
    Connection connection(folder);
    const eng::Handle<Player> player = playerFor("s:5");
    testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_DEBUG);
    CaptureAppender capture;
    const std::string path = folder + "/ps5";
    const auto write = [&](bool room) {
        player->setCurrencyCurrent(player->getCurrencyCurrent() + 1);
        std::unique_ptr<testsupport::NoFileGrowth> full(room ? nullptr : new testsupport::NoFileGrowth);
        EXPECT_EQ(room, connection.write(player));
    };
    write(false);
    write(false);
    write(true);
    write(false);
    std::vector<std::pair<int, std::string>> lines;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.message.find(path) != std::string::npos)
            lines.push_back(std::make_pair(line.level, line.message.substr(0, line.message.find(path) + path.size())));
    const std::string failed = "Could not write database file: " + path;
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{eng::LEVEL_ERROR, failed},
                                                         {eng::LEVEL_DEBUG, failed},
                                                         {eng::LEVEL_INFO, "Wrote database file " + path},
                                                         {eng::LEVEL_ERROR, failed}}),
              lines);
}

// Of records that keep no revision (accounts), only the last one given for a file is kept: a retry
// never puts an earlier copy back over a later one, whether the later one's own write failed or
// succeeded.
TEST_F(ConnectionTest, TheLastRecordGivenForAFileIsTheOneRetried) {
    Connection connection(folder);
    const eng::Handle<Account> older = accountFor("s:7", ", \"status\": \"older\"");
    const eng::Handle<Account> newer = accountFor("s:7", ", \"status\": \"newer\"");
    ASSERT_EQ(0, std::rename(folder.c_str(), temp.file("moved").c_str()));
    CaptureAppender capture;
    EXPECT_FALSE(connection.write(older));
    EXPECT_FALSE(connection.write(newer));
    EXPECT_EQ(1u, connection.unsavedCount());
    ASSERT_EQ(0, std::rename(temp.file("moved").c_str(), folder.c_str()));
    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ(newer->toJSON(), connection.readAccount("s:7")->toJSON());

    ASSERT_EQ(0, std::rename(folder.c_str(), temp.file("moved").c_str()));
    EXPECT_FALSE(connection.write(older));
    ASSERT_EQ(0, std::rename(temp.file("moved").c_str(), folder.c_str()));
    EXPECT_TRUE(connection.write(newer));
    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ(newer->toJSON(), connection.readAccount("s:7")->toJSON());
}

// Two copies of one player: the session's, and the one a level builds from its text, which the
// level changes and hands back when the player leaves, and which the database batch writes up to
// 5 s after the session wrote its own, changed since (a purchase in the menus). The copy changed
// last is the newest, whichever reaches the connection last: an older copy given after it is
// passed over, while writes fail (it is not the one kept and retried) as while they succeed.
TEST_F(ConnectionTest, TheNewestCopyOfAPlayerIsTheOneKeptAndWritten) {
    Connection connection(folder);
    const eng::Handle<Player> session = playerFor("s:7");
    const eng::Handle<Player> level = new Player(session->toJSON());
    level->setCompletedLevels({"field"});
    session->parse(level->toJSON());
    session->setCurrencyCurrent(40);
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "while writes fail" : "while writes succeed");
        std::unique_ptr<testsupport::NoFileGrowth> full(failing ? new testsupport::NoFileGrowth : nullptr);
        CaptureAppender capture;
        EXPECT_EQ(!failing, connection.write(session));
        EXPECT_TRUE(connection.write(level)) << "an older copy is passed over, not kept";
        EXPECT_EQ(failing ? 1u : 0u, connection.unsavedCount());
        if (full) full->lift();
        EXPECT_EQ(0u, connection.retryUnsaved());
        EXPECT_EQ(session->toJSON(), decodePlayerRecord(bytesOf(temp.read("serverDB/ps7")))->toJSON());
    }

    // Changed after the other, the level's copy is the newer one and replaces the kept one.
    {
        testsupport::NoFileGrowth full;
        CaptureAppender capture;
        EXPECT_FALSE(connection.write(session));
        level->setCurrencyCurrent(41);
        EXPECT_FALSE(connection.write(level));
        EXPECT_TRUE(connection.write(session)) << "the session's copy is the older one now: passed over";
        EXPECT_EQ(1u, connection.unsavedCount());
    }
    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ(level->toJSON(), decodePlayerRecord(bytesOf(temp.read("serverDB/ps7")))->toJSON());
}

// While the write of a file is kept for a retry (the disk is full), the file still holds the record
// that write is to replace: a read of the record (a login) reads the kept one, so that what the
// player changes next is written over neither. The copy read is a record of its own. Other files
// are read from the disk.
TEST_F(ConnectionTest, AReadOfARecordWhoseWriteIsKeptReadsTheKeptRecord) {
    Connection connection(folder);
    const eng::Handle<Player> player = playerFor("s:5");
    const eng::Handle<Account> account = accountFor("s:5");
    setMemberInt(account->document(), "coins", 10);
    player->setCurrencyCurrent(10);
    ASSERT_TRUE(connection.write(player));
    ASSERT_TRUE(connection.write(account));
    ASSERT_TRUE(connection.write(playerFor("s:6", ", \"currencyCurrent\": 6")));
    {
        testsupport::NoFileGrowth full;
        CaptureAppender capture;
        player->setCurrencyCurrent(55);
        setMemberInt(account->document(), "coins", 7);
        EXPECT_FALSE(connection.write(player));
        EXPECT_FALSE(connection.write(account));
    }
    EXPECT_EQ(10, decodePlayerRecord(bytesOf(temp.read("serverDB/ps5")))->getCurrencyCurrent()) << "not on disk yet";

    const eng::Handle<Player> read = connection.readPlayer("s:5");
    ASSERT_TRUE(read);
    EXPECT_EQ(player->toJSON(), read->toJSON());
    EXPECT_NE(player.get(), read.get());
    EXPECT_EQ(account->toJSON(), connection.readAccount("s:5")->toJSON());
    std::string text;
    ASSERT_TRUE(connection.readText('a', "s:5", text));
    EXPECT_EQ(account->toJSON(), text);
    EXPECT_EQ(6, connection.readPlayer("s:6")->getCurrencyCurrent());

    EXPECT_EQ(0u, connection.retryUnsaved());
    EXPECT_EQ(55, decodePlayerRecord(bytesOf(temp.read("serverDB/ps5")))->getCurrencyCurrent());
    EXPECT_EQ(7, connection.readAccount("s:5")->document()["coins"].asInt());
}

// A source of waiting copies (the database batch) takes its own lock before the connection's write
// lock: a read asks it without holding the write lock, so a source that writes while it is asked
// (a batch's run under way) goes on, and the read then finds the copy given. A source removed is
// asked no more.
TEST_F(ConnectionTest, AReadAsksItsSourcesBeforeItTakesTheWriteLock) {
    struct WritingSource : WaitingCopies {
        Connection* connection = nullptr;
        eng::Handle<Player> copy;
        int asked = 0;
        eng::Handle<Object> waitingCopy(const std::string& fileName) override {
            ++asked;
            if (fileName != copy->getFileName()) return nullptr;
            EXPECT_TRUE(connection->write(copy));
            return copy;
        }
    };
    Connection connection(folder);
    ASSERT_TRUE(connection.write(playerFor("s:8", ", \"currencyCurrent\": 1")));
    WritingSource source;
    source.connection = &connection;
    source.copy = playerFor("s:8", ", \"currencyCurrent\": 2");
    connection.addWaitingCopies(&source);
    {
        testsupport::Watchdog watch("a read whose source writes");
        EXPECT_EQ(2, connection.readPlayer("s:8")->getCurrencyCurrent());
    }
    EXPECT_EQ(1, source.asked);
    connection.removeWaitingCopies(&source);
    source.copy->setCurrencyCurrent(3);
    EXPECT_EQ(2, connection.readPlayer("s:8")->getCurrencyCurrent());
    EXPECT_EQ(1, source.asked);
}

// A folder where a record file goes holds no record and takes none: reading it fails like reading a
// damaged file, and a write sets it aside, with what it holds, and writes the record.
TEST_F(ConnectionTest, AFolderInPlaceOfARecordIsReadAsDamagedAndSetAsideByAWrite) {
    Connection connection(folder);
    eng::Handle<RecordingObserver> observer = new RecordingObserver;
    connection.setSaveObserver(observer);
    temp.write("serverDB/ps8/inside", "kept");
    EXPECT_THROW(connection.readPlayer("s:8"), NotARecordFileException);

    CaptureAppender capture;
    const eng::Handle<Player> player = playerFor("s:8");
    EXPECT_TRUE(connection.write(player));
    EXPECT_EQ(player->toJSON(), connection.readPlayer("s:8")->toJSON());
    const std::string aside = folder + "/ps8.damaged";
    EXPECT_EQ("kept", temp.read("serverDB/" + eng::baseName(aside) + "/inside"));
    EXPECT_TRUE(capture.contains("A folder stood in place of database file " + folder + "/ps8; it is kept as " + aside));
    EXPECT_EQ((std::vector<std::string>{"set aside " + folder + "/ps8 as " + aside}), observer->heard);
    EXPECT_EQ(0u, connection.unsavedCount());
}

TEST_F(ConnectionTest, DamagedFilesAreReadErrors) {
    Connection connection(folder);
    std::vector<uint8_t> bytes = encodeRecord("{\"id\": ");
    temp.write("serverDB/ps8", std::string(bytes.begin(), bytes.end()));
    temp.write("serverDB/as8", "{\"id\": \"plain\"}");
    testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_OFF);
    EXPECT_THROW(connection.readPlayer("s:8"), eng::ReadException);
    EXPECT_THROW(connection.readAccount("s:8"), eng::ReadException);
}

// Only bytes read whole tell damage. A file the system will not open (no descriptor left) may hold
// a whole record: the reads say so by a type of their own, which no caller can take for damage,
// with the system's reason and the file, and read the record once the cause is gone.
TEST_F(ConnectionTest, AFileThatCannotBeOpenedIsNoDamagedRecord) {
    Connection connection(folder);
    ASSERT_TRUE(connection.write(playerFor("s:8", ", \"currencyCurrent\": 40")));
    ASSERT_TRUE(connection.write(accountFor("s:8", ", \"lives\": 1")));
    const std::vector<std::string> files = folderEntries(folder);
    const struct {
        const char* name;
        std::function<void()> read;
        const char* file;
    } reads[] = {
        {"readPlayer", [&] { connection.readPlayer("s:8"); }, "ps8"},
        {"readAccount", [&] { connection.readAccount("s:8"); }, "as8"},
        {"readText", [&] { std::string text; connection.readText('a', "s:8", text); }, "as8"},
    };
    for (const auto& r : reads) {
        int error = 0;
        std::string path;
        bool damage = false;
        {
            testsupport::NoFreeFileDescriptors limit;
            try {
                r.read();
            } catch (const UnreadableRecordException& e) {
                error = e.errorNumber();
                path = e.path();
            } catch (const eng::ReadException&) {
                damage = true;
            }
        }
        EXPECT_FALSE(damage) << r.name;
        EXPECT_EQ(EMFILE, error) << r.name;
        EXPECT_EQ(folder + "/" + r.file, path) << r.name;
    }
    EXPECT_EQ(files, folderEntries(folder));
    EXPECT_EQ(40, connection.readPlayer("s:8")->getCurrencyCurrent());
    EXPECT_EQ(1, connection.readAccount("s:8")->document()["lives"].asInt());
}

// A damaged file is kept under a name no earlier copy holds, and keeps its own name until a record
// is written over it: a write of the record made anew that never reaches the disk (the disk is
// full and the game closes), or a crash before it, leaves the damaged file where the next read
// meets it again, never a missing record. The copy stays as it was when a record replaces the
// file. A second damage keeps the first copy's bytes, and whatever holds a name (a folder, say) is
// passed over, never replaced. A folder in the record's place moves aside. With every name taken,
// or no file there, nothing changes and the Error says why.
TEST_F(ConnectionTest, EveryDamagedCopyKeepsANameOfItsOwn) {
    Connection connection(folder);
    CaptureAppender capture;
    // What a write does: a file renamed over the record.
    const auto replace = [&](const std::string& name, const std::string& text) {
        temp.write("serverDB/.replacement", text);
        ASSERT_EQ(0, std::rename(temp.file("serverDB/.replacement").c_str(), temp.file("serverDB/" + name).c_str()));
    };
    temp.write("serverDB/ps8", "first");
    EXPECT_EQ(folder + "/ps8.damaged", connection.setAside('p', "s:8"));
    EXPECT_EQ("first", temp.read("serverDB/ps8")) << "the file keeps its place until a record replaces it";
    replace("ps8", "second");
    EXPECT_EQ(folder + "/ps8.damaged.2", connection.setAside('p', "s:8"));
    eng::createDirectory(folder + "/ps8.damaged.3");
    replace("ps8", "third");
    EXPECT_EQ(folder + "/ps8.damaged.4", connection.setAside('p', "s:8"));
    EXPECT_EQ("first", temp.read("serverDB/ps8.damaged"));
    EXPECT_EQ("second", temp.read("serverDB/ps8.damaged.2"));
    EXPECT_EQ("third", temp.read("serverDB/ps8.damaged.4"));
    EXPECT_EQ("third", temp.read("serverDB/ps8"));
    EXPECT_EQ(0u, capture.size());
    ASSERT_TRUE(connection.write(playerFor("s:8")));
    EXPECT_EQ("third", temp.read("serverDB/ps8.damaged.4"));

    eng::createDirectory(folder + "/ps9");
    EXPECT_EQ(folder + "/ps9.damaged", connection.setAside('p', "s:9"));
    EXPECT_TRUE(eng::directoryExists(folder + "/ps9.damaged"));
    EXPECT_FALSE(eng::fileExists(folder + "/ps9") || eng::directoryExists(folder + "/ps9"));

    ASSERT_EQ(0, std::remove((folder + "/ps8").c_str()));
    EXPECT_EQ("", connection.setAside('p', "s:8"));
    EXPECT_TRUE(capture.contains("Could not set aside database file: " + folder + "/ps8\n"));
    EXPECT_EQ("third", temp.read("serverDB/ps8.damaged.4"));

    temp.write("serverDB/as8", "last");
    temp.write("serverDB/as8.damaged", "");
    for (int copy = 2; copy <= Connection::MAX_DAMAGED_COPIES; ++copy)
        temp.write("serverDB/as8.damaged." + std::to_string(copy), "");
    capture.clear();
    EXPECT_EQ("", connection.setAside('a', "s:8"));
    EXPECT_TRUE(capture.contains("all of its 1000 names for damaged copies are taken"));
    EXPECT_EQ("last", temp.read("serverDB/as8"));
    for (const std::string& name : folderEntries(folder)) EXPECT_NE('.', name[0]) << "a copy left behind: " << name;
}

// A damaged file keeps its place until a record replaces it, so every attempt whose write fails
// (a full disk), in this run or after a restart, sets it aside again: it keeps the one copy it
// has, a second name of it, or, where the file system has no such names, a copy of its bytes under
// any of the copies' names. A copy given to more than one attempt may have been told of by any:
// a takeBack leaves it.
TEST_F(ConnectionTest, AFileKeptAsideAlreadyKeepsItsOneCopy) {
    typedef std::vector<std::string> Names;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before; // copies there at the start: name, bytes
        std::string kept;                                       // the copy every attempt gives
        Names after;
    } cases[] = {
        {"set aside by an earlier run", {}, "ps8.damaged", {"ps8", "ps8.damaged"}},
        {"copied without a second name, after a gap", {{"ps8.damaged", "other"}, {"ps8.damaged.3", "first"}},
         "ps8.damaged.3", {"ps8", "ps8.damaged", "ps8.damaged.3"}},
        {"beside another damage's copy", {{"ps8.damaged", "firsT"}}, "ps8.damaged.2",
         {"ps8", "ps8.damaged", "ps8.damaged.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        temp.write("serverDB/ps8", "first");
        for (const auto& copy : c.before) temp.write("serverDB/" + copy.first, copy.second);
        if (c.before.empty()) {
            ASSERT_EQ(folder + "/" + c.kept, Connection(folder).setAside('p', "s:8"));
        }

        Connection connection(folder);
        for (int attempt = 1; attempt <= 3; ++attempt)
            EXPECT_EQ(folder + "/" + c.kept, connection.setAside('p', "s:8")) << "attempt " << attempt;
        EXPECT_EQ(c.after, folderEntries(folder));
        connection.takeBack('p', "s:8", folder + "/" + c.kept);
        EXPECT_EQ(c.after, folderEntries(folder));
        EXPECT_EQ("first", temp.read("serverDB/" + c.kept));
        EXPECT_EQ("first", temp.read("serverDB/ps8"));
    }
}

// An attempt that keeps its records keeps its copy: a later attempt over the same file undoes only
// its own, and a takeBack naming the earlier one leaves it. Nor is the folder a write set aside any
// attempt's to undo.
TEST_F(ConnectionTest, ACopyKeptByAnEarlierAttemptStays) {
    Connection connection(folder);
    temp.write("serverDB/ps8", "first damage");
    const std::string first = connection.setAside('p', "s:8");
    ASSERT_EQ(folder + "/ps8.damaged", first);
    ASSERT_TRUE(connection.write(playerFor("s:8")));
    temp.write("serverDB/ps8", "second damage");
    const std::string second = connection.setAside('p', "s:8");
    ASSERT_EQ(folder + "/ps8.damaged.2", second);
    connection.takeBack('p', "s:8", second);
    EXPECT_FALSE(eng::fileExists(second)) << "the attempt's own copy goes";
    EXPECT_EQ("second damage", temp.read("serverDB/ps8"));
    connection.takeBack('p', "s:8", first);
    ASSERT_TRUE(eng::fileExists(first));
    EXPECT_EQ("first damage", temp.read("serverDB/ps8.damaged"));

    eng::createDirectory(folder + "/ps9");
    temp.write("serverDB/ps9/inside", "kept");
    ASSERT_TRUE(connection.write(playerFor("s:9")));
    CaptureAppender capture;
    connection.takeBack('p', "s:9", folder + "/ps9.damaged");
    EXPECT_EQ("kept", temp.read("serverDB/ps9.damaged/inside"));
    EXPECT_EQ(0u, capture.size()) << "nothing to undo, nothing tried";
}

// What is read is what is written back, and what is written reads back: comments are read and
// dropped, never written, and bytes the writer could not write faithfully (not UTF-8, or a zero
// byte in a member name) become U+FFFD. The texts are fuzz findings; documents that a client sends
// go through the same reader.
TEST_F(ConnectionTest, WhatIsWrittenReadsBackAsTheSameDocument) {
    const std::string text = "/* c */ {\"id\": \"x+\", // li \n\"netype\": \"player\"}";
    const std::string plain = "{\n   \"id\" : \"x+\",\n   \"netype\" : \"player\"\n}\n";
    EXPECT_EQ(plain, decodePlayerRecord(encodeRecord(text))->toJSON());
    EXPECT_EQ(plain, decodeAccountRecord(encodeRecord(text))->toJSON());
    const eng::Handle<Player> sent = new Player("{\"id\": \"x+\"}");
    ASSERT_TRUE(sent->parse(text));
    EXPECT_EQ(plain, sent->toJSON());

    Connection connection(folder);
    eng::Handle<Player> player = decodePlayerRecord(encodeRecord(text));
    player->setUserId("s:9");
    ASSERT_TRUE(connection.write(player));
    EXPECT_EQ(player->toJSON(), connection.readPlayer("s:9")->toJSON());

    // A zero byte in a name, raw or escaped, and bytes that are no UTF-8 (an F2 lead byte before '?';
    // half a surrogate pair), in a name and in a text.
    const std::string odd = std::string("{\"a\": {\"b") + '\0' + "c\": 1, \"d\\u0000e\": 2}, \"id\": \"p\", " +
                            "\"x\xF2?\": \"\xED\xA0\x80-\", \"userId\": \"s:10\"}";
    const std::string read = "{\n   \"a\" : {\n      \"b\\ufffdc\" : 1,\n      \"d\\ufffde\" : 2\n   },\n"
                             "   \"id\" : \"p\",\n   \"userId\" : \"s:10\",\n"
                             "   \"x\\ufffd?\" : \"\\ufffd\\ufffd\\ufffd-\"\n}\n";
    EXPECT_EQ(read, decodePlayerRecord(encodeRecord(odd))->toJSON());
    EXPECT_EQ(read, decodeAccountRecord(encodeRecord(odd))->toJSON());
    // The same text stored by a setter as it came is written so that it reads back.
    player = playerFor("s:10");
    player->setUserName("\xED\xA0\x80-");
    ASSERT_TRUE(connection.write(player));
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD-", connection.readPlayer("s:10")->getUserName());
}

// A crash in the middle of a write leaves its temporary file: the next start removes those older
// than their record, and only those, since a newer one or one without a record may belong to a
// write under way.
TEST_F(ConnectionTest, TemporaryFilesOlderThanTheirRecordAreRemovedAtStart) {
    {
        Connection connection(folder);
        ASSERT_TRUE(connection.write(playerFor("s:12")));
        eng::Handle<Account> account = Account::create();
        setMemberString(account->document(), "userId", "s:12");
        ASSERT_TRUE(connection.write(account));
    }
    const auto age = [&](const std::string& name, int seconds) {
        const std::string path = temp.file("serverDB/" + name);
        struct stat info;
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        struct timespec times[2] = {info.st_atim, info.st_mtim};
        times[1].tv_sec += seconds;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    };
    for (const char* name : {".ps12.Ab3dE9", ".as12.zzzzzz", ".ps12.newer1", ".ps77.noRec1", ".other", ".pfile"})
        temp.write(std::string("serverDB/") + name, "partial");
    age(".ps12.Ab3dE9", -60);
    age(".as12.zzzzzz", -1);
    age(".ps12.newer1", 60);
    age(".ps77.noRec1", -60);

    CaptureAppender capture;
    testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_INFO);
    Connection connection(folder);
    EXPECT_EQ((std::vector<std::string>{".other", ".pfile", ".ps12.newer1", ".ps77.noRec1", "as12", "ps12"}),
              folderEntries(folder));
    EXPECT_EQ(2u, capture.count("Removed the temporary file of an interrupted write: " + folder + "/."));
    EXPECT_TRUE(connection.readPlayer("s:12"));
}

TEST_F(ConnectionTest, RecordKeyComesFromTheServerSettings) {
    const std::string key = std::string(70, 'Q') + std::string(70, '7');
    Ice::PropertiesPtr properties = databaseProperties(folder);
    properties->setProperty("VQM.RecordKey", key);

    testsupport::ScopedLogLevel level("", eng::LEVEL_ALL);
    CaptureAppender capture;
    ConnectionManager keyed(properties);
    eng::Handle<Player> player = playerFor("s:9");
    ASSERT_TRUE(keyed.getConnection()->write(player));
    EXPECT_EQ(player->toJSON(), keyed.getConnection()->readPlayer("s:9")->toJSON());
    EXPECT_EQ(player->toJSON(), unscrambleText(bytesOf(temp.read("serverDB/ps9")), key));

    // A connection with the built-in key cannot read it.
    ConnectionManager plain(databaseProperties(folder));
    EXPECT_THROW(plain.getConnection()->readPlayer("s:9"), eng::ReadException);
    for (const std::string& message : capture.messages()) {
        EXPECT_EQ(std::string::npos, message.find(key));
        EXPECT_EQ(std::string::npos, message.find(defaultScrambleKey()));
    }
}

TEST_F(ConnectionTest, RecordKeyOfAnotherLengthOrAlphabetIsRefusedAtStart) {
    for (const std::string& key : {std::string(139, 'a'), std::string(141, 'a'), std::string(139, 'a') + "_",
                                   std::string(139, 'a') + " "}) {
        Ice::PropertiesPtr properties = databaseProperties(folder);
        properties->setProperty("VQM.RecordKey", key);
        try {
            ConnectionManager manager(properties);
            FAIL() << "key of " << key.size() << " characters accepted";
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_NE(std::string::npos, e.message().find("VQM.RecordKey"));
            EXPECT_EQ(std::string::npos, e.message().find(key));
        }
    }
    EXPECT_THROW(ConnectionManager manager(nullptr), IceUtil::NullHandleException);
}

} // namespace
