// Saves of the session server that cannot be written: every player with a session is told at once,
// once per cause, a player who logs in meanwhile is told after the login, and everyone hears when
// the progress is on disk again. A folder in place of a player record is set aside and told like a
// damaged record.
#include "SessionFixture.h"

#include "database/Connection.h"
#include "session/SaveNotices.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

using namespace sessiontest;

namespace {

class SessionSavesTest : public ::testing::Test {
protected:
    std::string dbFolder() const { return dir.file("serverDB"); }

    static std::string told(const std::string& text) {
        return "globalChat " + GameContract::ServerNoticeChannel + " : " + text;
    }
    // The notices a client received, in order.
    static std::vector<std::string> notices(Client& client) {
        std::vector<std::string> all;
        for (const std::string& event : client.events->getEvents())
            if (event.compare(0, 11, "globalChat ") == 0) all.push_back(event);
        return all;
    }

    testsupport::TempDir dir;
    testsupport::CaptureAppender capture;
};

TEST_F(SessionSavesTest, TheTextSaysWhyAndWhere) {
    using Database::SaveFailure;
    const std::string folder = "/home/p/serverDB";
    EXPECT_NE(std::string::npos,
              SessionServer::SaveNotices::failureText(SaveFailure::DiskFull, ENOSPC, folder)
                  .find("cannot be saved: the disk that holds /home/p/serverDB is full."));
    EXPECT_NE(std::string::npos, SessionServer::SaveNotices::failureText(SaveFailure::NotWritable, EROFS, folder)
                                     .find("cannot be saved: /home/p/serverDB cannot be written to."));
    EXPECT_NE(std::string::npos, SessionServer::SaveNotices::failureText(SaveFailure::InUse, EWOULDBLOCK, folder)
                                     .find("cannot be saved: another copy of the game is using /home/p/serverDB."));
    EXPECT_NE(std::string::npos, SessionServer::SaveNotices::failureText(SaveFailure::Other, EIO, folder)
                                     .find("cannot be saved: Input/output error (/home/p/serverDB)."));
}

TEST_F(SessionSavesTest, AFailedSaveIsToldToEveryPlayerOnceAndItsEndToo) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder(), 1, {{"s:42", secret}, {"s:43", secret}});
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    Client first(server.endpoint());
    first.login("s:42", secret);
    first.initialize();

    // The folder goes away under the running server (tests run as root, whom a read-only folder
    // does not stop).
    const std::string away = dir.file("away");
    ASSERT_EQ(0, std::rename(dbFolder().c_str(), away.c_str()));
    const std::string warning =
        told(SessionServer::SaveNotices::failureText(Database::SaveFailure::Other, ENOENT, dbFolder()));
    server.session("s:42")->addCoins(5);
    ASSERT_TRUE(first.events->received(warning));
    server.session("s:42")->adjustLives(-1);

    // A first login that cannot write its records still comes in, and is told after its answer.
    Client second(server.endpoint());
    ASSERT_NO_THROW(second.login("s:43", secret));
    ASSERT_NO_THROW(second.initialize());
    ASSERT_TRUE(second.events->received(warning));

    ASSERT_EQ(0, std::rename(away.c_str(), dbFolder().c_str()));
    EXPECT_EQ(0u, connection->retryUnsaved());
    const std::string resumed = told(SessionServer::SaveNotices::resumedText());
    ASSERT_TRUE(first.events->received(resumed));
    ASSERT_TRUE(second.events->received(resumed));
    // One warning for the three writes that failed alike; the callback's one-way calls arrive in
    // order, so nothing more is on its way.
    EXPECT_EQ((std::vector<std::string>{warning, resumed}), notices(first));
    EXPECT_EQ((std::vector<std::string>{warning, resumed}), notices(second));

    const Database::AccountHandle account = connection->readAccount("s:42");
    ASSERT_TRUE(account);
    EXPECT_EQ(5, account->document()["coins"].asInt());
    EXPECT_EQ(2, account->document()["lives"].asInt());
    EXPECT_TRUE(connection->readPlayer("s:43"));
    EXPECT_TRUE(connection->readAccount("s:43"));
}

// The online host runs for days: the disk fills, a player wins (the level hands the record back)
// and gets coins, and both saves are kept for a retry; the player logs out and in again. The login
// loads the progress that is not on disk yet, not the older records the disk still holds, so that
// the next save keeps the win; once the disk takes files again, all of it is there.
TEST_F(SessionSavesTest, ALoginWhileSavesFailLoadsTheProgressNotOnDiskYet) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder());
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    {
        Client client(server.endpoint());
        client.login("s:42", secret);
        client.initialize();
        client.logout();
    }
    testsupport::NoFileGrowth full;
    {
        Client client(server.endpoint());
        client.login("s:42", secret);
        client.initialize();
        const Database::PlayerHandle won = new Database::Player(server.session()->getPlayer()->toJSON());
        won->setCompletedLevels({"field"});
        server.session()->storePlayerEncoding(won->toJSON());
        server.session()->addCoins(5);
        ASSERT_EQ(2u, connection->unsavedCount());
        client.logout();
    }
    Client client(server.endpoint());
    client.login("s:42", secret);
    client.initialize();
    EXPECT_EQ(Database::StringList{"field"}, server.session()->getPlayer()->getCompletedLevels());
    EXPECT_EQ(5, server.session()->getAccount()->document()["coins"].asInt());
    server.session()->addCoins(2);
    server.session()->adjustLives(-1);

    full.lift();
    EXPECT_EQ(0u, connection->retryUnsaved());
    const Database::AccountHandle account = connection->readAccount("s:42");
    EXPECT_EQ(7, account->document()["coins"].asInt());
    EXPECT_EQ(2, account->document()["lives"].asInt());
    EXPECT_EQ(Database::StringList{"field"}, connection->readPlayer("s:42")->getCompletedLevels());
}

// The connection keeps a record whose write failed as the session's own copy, to write it again
// later: a session that a newer login of its player ended changes that copy no more, so the
// retry writes what was given before the end, and the new session's changes on top of it.
TEST_F(SessionSavesTest, ASessionEndedByANewerLoginChangesNoWriteKeptForARetry) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder());
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    Client first(server.endpoint());
    first.login("s:42", secret);
    first.initialize();
    const SessionServer::SessionIPtr earlier = server.session();
    ASSERT_TRUE(earlier);
    testsupport::NoFileGrowth full;
    earlier->addCoins(5);
    ASSERT_EQ(1u, connection->unsavedCount());

    Client second(server.endpoint());
    second.login("s:42", secret);
    second.initialize();
    ASSERT_TRUE(first.events->received("loggedOut"));
    earlier->addCoins(100);
    earlier->adjustLives(-3);
    server.session()->adjustLives(-1);

    full.lift();
    EXPECT_EQ(0u, connection->retryUnsaved());
    const Database::AccountHandle account = connection->readAccount("s:42");
    EXPECT_EQ(5, account->document()["coins"].asInt());
    EXPECT_EQ(2, account->document()["lives"].asInt());
}

TEST_F(SessionSavesTest, APlayerRecordThatIsAFolderIsSetAsideAndTold) {
    const std::string& secret = SessionServerFixture::secret();
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", secret);
        client.initialize();
        client.logout();
    }
    // Between two runs: the login finds no record in the folder, keeps the folder aside and says
    // so, as for a damaged record, and the player starts afresh.
    ASSERT_EQ(0, std::remove((dbFolder() + "/ps42").c_str()));
    dir.write("serverDB/ps42/inside", "between runs");
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", secret));
        client.initialize();
        const std::string lost = told("The saved progress could not be read, so the game starts afresh. The damaged "
                                      "file was kept as ");
        ASSERT_TRUE(eventually([&] { return !notices(client).empty(); }));
        const std::string notice = notices(client).front();
        ASSERT_EQ(0u, notice.find(lost)) << notice;
        const std::string aside = notice.substr(lost.size(), notice.size() - lost.size() - 1);
        EXPECT_EQ("between runs", dir.read(aside.substr(dir.path().size() + 1) + "/inside"));
        EXPECT_TRUE(server.connectionManager->getConnection()->readPlayer("s:42"));
        std::filesystem::remove_all(aside);
        client.logout();
    }

    // While playing: the next save sets the folder aside, writes the record and tells the player.
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", secret);
    client.initialize();
    const Database::PlayerHandle player = server.session()->getPlayer();
    ASSERT_EQ(0, std::remove((dbFolder() + "/ps42").c_str()));
    dir.write("serverDB/ps42/inside", "while playing");
    player->setCurrencyCurrent(17);
    server.session()->storePlayerEncoding(player->toJSON());
    const std::string aside = dbFolder() + "/ps42.damaged";
    ASSERT_TRUE(client.events->received(told(SessionServer::SaveNotices::setAsideText(aside))));
    EXPECT_EQ("while playing", dir.read(aside.substr(dir.path().size() + 1) + "/inside"));
    EXPECT_EQ(17, server.connectionManager->getConnection()->readPlayer("s:42")->getCurrencyCurrent());
}

} // namespace
