// Login through "Game/SessionManager" over loopback, the player database it fills, the local
// login's refusals and the reaper of idle sessions.
#include "SessionFixture.h"

#include "database/Connection.h"
#include "database/Document.h"
#include "database/RecordFile.h"
#include "session/ServerDatabaseFolder.h"
#include "util/ClientFailure.h"

#include "support/FileDescriptorLimit.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <eng/Exception>
#include <eng/Logger>

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace sessiontest;

namespace {

class SessionManagerTest : public ::testing::Test {
protected:
    std::string dbFolder() const { return dir.file("serverDB"); }

    testsupport::TempDir dir;
    testsupport::CaptureAppender capture;
};

// Uses up the process's file descriptors as the connection comes to read `file` for the nth time,
// until lift.
struct RunningOut : Database::WaitingCopies {
    RunningOut(const std::string& file, int nth) : file(file), nth(nth) {}
    eng::Handle<Database::Object> waitingCopy(const std::string& fileName) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (fileName == file && ++reads == nth) limit.reset(new testsupport::NoFreeFileDescriptors);
        return nullptr;
    }
    bool lift() {
        std::lock_guard<std::mutex> lock(mutex);
        const bool ranOut = limit != nullptr;
        limit.reset();
        return ranOut;
    }
    const std::string file;
    const int nth;
    std::mutex mutex;
    int reads = 0;
    std::unique_ptr<testsupport::NoFreeFileDescriptors> limit;
};

// While it lives, holds the connection's first read of `file` until release (60 s at most);
// reached says, within the tests' deadline, that a read waits there. A null connection holds nothing.
struct HeldRead : Database::WaitingCopies {
    HeldRead(const eng::Handle<Database::Connection>& connection, const std::string& file)
        : connection(connection), file(file) {
        if (connection) connection->addWaitingCopies(this);
    }
    ~HeldRead() {
        release();
        if (connection) connection->removeWaitingCopies(this);
    }
    eng::Handle<Database::Object> waitingCopy(const std::string& fileName) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (fileName != file || held) return nullptr;
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
        return nullptr;
    }
    bool reached() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return held; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    const eng::Handle<Database::Connection> connection;
    const std::string file;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

// While it lives, holds the end of the fake level session `seat` (the level does not let go of the
// player) until letGo; reached says, within the tests' deadline, that the end was asked for. Going
// out of scope lets go: the server's stop waits for every dispatch.
struct HeldEnd {
    explicit HeldEnd(const IceUtil::Handle<FakeLevelSession>& seat) : seat(seat) {
        std::lock_guard<std::mutex> lock(seat->mutex);
        seat->onDestroy = [this](const GameServer::AMD_LevelSession_destroyPtr& cb) {
            std::lock_guard<std::mutex> held(mutex);
            ending = cb;
        };
    }
    ~HeldEnd() {
        {
            std::lock_guard<std::mutex> lock(seat->mutex);
            seat->onDestroy = nullptr;
        }
        letGo();
    }
    bool reached() {
        return eventually([&] {
            std::lock_guard<std::mutex> held(mutex);
            return ending ? true : false;
        });
    }
    // The level answers the end.
    void letGo() {
        GameServer::AMD_LevelSession_destroyPtr answer;
        {
            std::lock_guard<std::mutex> held(mutex);
            answer.swap(ending);
        }
        if (answer) answer->ice_response();
    }
    const IceUtil::Handle<FakeLevelSession> seat;
    std::mutex mutex;
    GameServer::AMD_LevelSession_destroyPtr ending;
};

// The events of a client up to now: a notice sent through its session's bridge comes after
// anything sent to the client before.
std::vector<std::string> eventsSoFar(SessionServerFixture& server, Client& client) {
    server.session()->getBridgeProxy()->moveToLobby("marker", GameServer::LevelManagerPrx());
    EXPECT_TRUE(client.events->received("moveToLobby marker"));
    return client.events->getEvents();
}

TEST_F(SessionManagerTest, FirstLoginCreatesTheRecordsAndARestartFindsThem) {
    std::string playerId;
    {
        // The server's own time for a login, which the game's scripted run holds the client to.
        testsupport::ScopedLogLevel info("com.corvane.server.session.SessionI", eng::LEVEL_INFO);
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        EXPECT_EQ(60, client.manager->getSessionTimeout());
        ASSERT_TRUE(client.login("s:42", SessionServerFixture::secret()));
        client.initialize();

        ASSERT_EQ(2u, client.characters.size());
        EXPECT_EQ("character.mage", client.characters[0].sgoId);
        EXPECT_EQ("character.knight", client.characters[1].sgoId);
        EXPECT_EQ("Ada", client.profile.userName);
        EXPECT_EQ(std::vector<std::string>{"meadow"}, client.levels.levels);
        EXPECT_TRUE(capture.contains("Creating new account for `s:42'"));
        EXPECT_TRUE(capture.contains("initializing account for `s:42'"));
        EXPECT_TRUE(capture.contains("s:42: initialize answered ")) << "the login's server time";
        EXPECT_TRUE(capture.contains(" ms after the session's create"));

        const Database::AccountHandle account = server.session()->getAccount();
        EXPECT_EQ(3, account->document()["lives"].asInt());
        EXPECT_FALSE(account->document().isMember("enabled"));
        const Database::PlayerHandle player = server.session()->getPlayer();
        EXPECT_EQ("s:42", player->getUserId());
        EXPECT_EQ("character.mage", player->getLastCharacterId());
        EXPECT_EQ("character.knight", player->getLastAlternativeCharacterId());
        EXPECT_TRUE(player->isInitialized());
        playerId = player->getId();
        // The secret never reaches the log or the records.
        for (const std::string& message : capture.messages())
            EXPECT_EQ(std::string::npos, message.find(SessionServerFixture::secret()));
        for (const auto& file : folderContents(dbFolder()))
            EXPECT_EQ(std::string::npos, file.second.find(SessionServerFixture::secret()));
        EXPECT_TRUE(eng::fileExists(dbFolder() + "/as42"));
        EXPECT_TRUE(eng::fileExists(dbFolder() + "/ps42"));
        // The look-up lower-cases the name, and finds the file named from the lower-cased key.
        const Database::AccountHandle found =
            server.managerServant->getManager()->readRecords("S:42", false, true).account;
        ASSERT_TRUE(found);
        EXPECT_EQ(account->getId(), found->getId());
    }
    capture.clear();
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    EXPECT_FALSE(capture.contains("Creating new account"));
    EXPECT_EQ(playerId, server.session()->getPlayer()->getId());
    EXPECT_EQ(2u, client.characters.size());
}

TEST_F(SessionManagerTest, AnotherProtocolVersionChangesNoRecord) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    const auto before = folderContents(dbFolder());
    for (Ice::Int version : {80, 82}) {
        EXPECT_THROW(client.initialize(version), GameContract::IncompatibleVersionException) << version;
    }
    EXPECT_EQ(before, folderContents(dbFolder()));
    EXPECT_FALSE(server.session()->getBridgeProxy());
}

TEST_F(SessionManagerTest, OnlyTheLocalPlayerWithItsSecretLogsIn) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    const std::string& secret = SessionServerFixture::secret();
    const struct {
        std::string user;
        std::string password;
    } refused[] = {
        {"s:43", secret},                      // another user
        {"S:42", secret},                      // not the id as the client was started for
        {"s:42", ""},                          // the empty password of old
        {"s:42", secret.substr(0, 63) + "x"},  // one character off
        {"s:42", secret.substr(0, 32)},        // a prefix
        {"../s:42", secret},
    };
    for (const auto& login : refused) {
        EXPECT_THROW(client.login(login.user, login.password), Glacier2::CannotCreateSessionException)
            << login.user << " " << login.password.size();
    }
    EXPECT_TRUE(folderContents(dbFolder()).empty());
    EXPECT_TRUE(server.instance->getSessions().empty());
    EXPECT_NO_THROW(client.login("s:42", secret));
}

// A superuser holds the whole catalogue: what its record lacks is added at login, in catalogue
// order and without repeating what it has. The stored right counts by the JSON truth rule, so a
// non-empty text or a number other than 0 grants it as well as true does.
TEST_F(SessionManagerTest, ASuperuserGetsTheMissingCatalogueEntriesAtLogin) {
    SessionServerFixture server(dbFolder());
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.session->destroy();

    const std::vector<std::string> catalogue = server.instance->getMetadata()->getCharacters();
    const std::vector<std::string> relics = server.instance->getMetadata()->getRelics();
    ASSERT_NE(catalogue.end(), std::find(catalogue.begin(), catalogue.end(), "character.knight"));
    ASSERT_LT(1u, catalogue.size());
    ASSERT_FALSE(relics.empty());
    // The stored player owns the knight and a relic the catalogue does not sell.
    Database::StringList expectedCharacters{"character.knight"};
    Database::StringList expectedUnlocks{"character.knight", "relic.crown"};
    for (const std::string& id : catalogue) {
        if (id == "character.knight") continue;
        expectedCharacters.push_back(id);
        expectedUnlocks.push_back(id);
    }
    for (const std::string& id : relics)
        if (id != "relic.crown") expectedUnlocks.push_back(id);

    // The stored record with the given characters, unlocks and superuser right.
    auto store = [&](const Database::StringList& owned, const Database::StringList& unlocks, const Json::Value& right) {
        Database::PlayerHandle stored = connection->readPlayer("s:42");
        std::vector<Database::PlayerCharacter> characters;
        for (const std::string& id : owned) {
            Database::PlayerCharacter character;
            character.sgoId = id;
            characters.push_back(character);
        }
        stored->setCharacters(characters);
        stored->setUnlocks(unlocks);
        Json::Value document;
        ASSERT_TRUE(Database::parseDocument(stored->toJSON(), document));
        document["superuser"] = right;
        ASSERT_TRUE(connection->write(
            Database::ObjectHandle(new Database::Player(Json::writeString(Json::StreamWriterBuilder(), document)))));
    };
    const struct {
        Json::Value right;
        bool superuser;
    } cases[] = {{Json::Value(true), true},  {Json::Value("yes"), true}, {Json::Value(2), true},
                 {Json::Value(false), false}, {Json::Value(""), false},   {Json::Value(0), false},
                 {Json::Value(), false}};
    for (const auto& c : cases) {
        const std::string right = c.right.toStyledString();
        store({"character.knight"}, {"character.knight", "relic.crown"}, c.right);
        const auto before = folderContents(dbFolder());

        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret())) << right;
        // A right stored as text fails no request that reads it either.
        ASSERT_NO_THROW(client.initialize()) << right;
        const Database::PlayerHandle player = connection->readPlayer("s:42");
        std::vector<std::string> characters;
        for (const Database::PlayerCharacter& character : player->getCharacters()) characters.push_back(character.sgoId);
        if (c.superuser) {
            EXPECT_EQ(expectedCharacters, characters) << right;
            EXPECT_EQ(expectedUnlocks, player->getUnlocks()) << right;
        } else {
            EXPECT_EQ(before, folderContents(dbFolder())) << right << ": nothing to add, nothing written";
        }
        client.session->destroy();
    }

    // A superuser who has everything is not written again.
    store(expectedCharacters, expectedUnlocks, Json::Value(true));
    const auto before = folderContents(dbFolder());
    client.login("s:42", SessionServerFixture::secret());
    EXPECT_EQ(before, folderContents(dbFolder()));
}

TEST_F(SessionManagerTest, TwoLocalPlayersSeeEachOther) {
    const std::string other = SessionServer::LocalLogin::newSecret();
    SessionServerFixture server(dbFolder(), 1, {{"s:42", SessionServerFixture::secret()}, {"s:7", other}});
    Client first(server.endpoint());
    Client second(server.endpoint());
    first.login("s:42", SessionServerFixture::secret());
    first.initialize();
    // Each secret admits only its own user.
    EXPECT_THROW(second.login("s:7", SessionServerFixture::secret()), Glacier2::CannotCreateSessionException);
    second.login("s:7", other);
    second.initialize(GameContract::ProtocolVersion, GameContract::IPadVariables(), "Bo");

    const GameContract::ActivePlayerSeq players = first.session->getActivePlayers();
    ASSERT_EQ(1u, players.size());
    EXPECT_EQ("s:7", players[0].userId);
    EXPECT_EQ("Bo", players[0].userName);
    EXPECT_EQ(GameContract::PlayerStatusPlaying, players[0].status);
    EXPECT_EQ(0, players[0].elapsedSeconds);

    // In a lobby whose level started half a minute ago, then in that level.
    const SessionServer::SessionIPtr bo = server.session("s:7");
    bo->enterLobby("level.castle", "L", IceUtil::Time::now() - IceUtil::Time::seconds(30));
    GameContract::ActivePlayer seen = first.session->getActivePlayers().at(0);
    EXPECT_EQ(GameContract::PlayerStatusInLobby, seen.status);
    EXPECT_EQ("level.castle", seen.location);
    EXPECT_NEAR(30, seen.elapsedSeconds, 2);
    bo->setInLevel();
    EXPECT_EQ(GameContract::PlayerStatusInGame, first.session->getActivePlayers().at(0).status);
    bo->enterLobby("level.castle", "M", IceUtil::Time());
    seen = first.session->getActivePlayers().at(0);
    EXPECT_EQ(GameContract::PlayerStatusInLobby, seen.status);
    EXPECT_EQ(0, seen.elapsedSeconds) << "a level that has not started";
}

TEST_F(SessionManagerTest, SimultaneousFirstLoginsMakeOneAccount) {
    SessionServerFixture server(dbFolder());
    Client a(server.endpoint());
    Client b(server.endpoint());
    std::thread first([&] { a.login("s:42", SessionServerFixture::secret()); });
    std::thread second([&] { b.login("s:42", SessionServerFixture::secret()); });
    {
        testsupport::Watchdog watch("the two simultaneous logins");
        first.join();
        second.join();
    }
    EXPECT_EQ(1u, capture.count("Creating new account"));
    // The later of the two ended the earlier's session.
    EXPECT_EQ(1u, server.sessionCount());
    EXPECT_EQ(1u, server.instance->getSessions().size());
}

// One live session per user. A second login of the user (a second machine, a reconnect before the
// first session was reaped) ends the first session, whose client is told, before the records are
// read: the new session starts from what the first one saved, and what reaches the first
// session's servant object afterwards (the level server's bridge, a late completion) changes no
// record.
TEST_F(SessionManagerTest, ASecondLoginOfTheUserEndsTheFirstSessionAndTellsItsClient) {
    SessionServerFixture server(dbFolder());
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    Client first(server.endpoint());
    first.login("s:42", SessionServerFixture::secret());
    first.initialize();
    const SessionServer::SessionIPtr earlier = server.session();
    ASSERT_TRUE(earlier);
    earlier->addCoins(5);

    Client second(server.endpoint());
    second.login("s:42", SessionServerFixture::secret());
    ASSERT_TRUE(first.events->received("loggedOut"));
    EXPECT_THROW(first.session->ice_ping(), Ice::ObjectNotExistException);
    EXPECT_THROW(first.session->getLevels(), Ice::ObjectNotExistException);
    EXPECT_TRUE(earlier->hasEnded());
    EXPECT_EQ(1u, server.sessionCount());
    second.initialize();
    const SessionServer::SessionIPtr later = server.session();
    ASSERT_TRUE(later);
    EXPECT_EQ(5, later->getAccount()->document()["coins"].asInt());

    earlier->addCoins(100);
    earlier->adjustLives(-3);
    const Database::PlayerHandle won = new Database::Player(earlier->getPlayer()->toJSON());
    won->setCompletedLevels({"field"});
    earlier->storePlayerEncoding(won->toJSON());
    later->addCoins(2);
    later->adjustLives(-1);

    const Database::AccountHandle account = connection->readAccount("s:42");
    ASSERT_TRUE(account);
    EXPECT_EQ(7, account->document()["coins"].asInt());
    EXPECT_EQ(2, account->document()["lives"].asInt());
    EXPECT_TRUE(connection->readPlayer("s:42")->getCompletedLevels().empty());
    EXPECT_TRUE(later->getPlayer()->getCompletedLevels().empty());

    // The ended session's level session went with it, its seat kept for a rejoin.
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    second.session->createLobby("level.field", false, true, false, factory, token);
    const IceUtil::Handle<FakeLevelSession> seat = server.fakes[0]->levelSessionServant;
    second.login("s:42", SessionServerFixture::secret());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(seat->mutex);
        return seat->destroyed == std::vector<bool>{true};
    }));
    EXPECT_EQ(1u, server.sessionCount());
}

// A client that logs in again on its own connection, its callback served under the same identity,
// is the client that left the earlier session: it is never told loggedOut, which would reach its
// new session.
TEST_F(SessionManagerTest, AClientLoggingInAgainOnItsConnectionIsNotToldItWasLoggedOut) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    const GameContract::SessionPrx earlier = client.session;
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    EXPECT_THROW(earlier->ice_ping(), Ice::ObjectNotExistException);
    EXPECT_EQ(1u, server.sessionCount());

    // A notice sent now comes after anything that the login sent to this client.
    server.session()->getBridgeProxy()->moveToLobby("marker", GameServer::LevelManagerPrx());
    ASSERT_TRUE(client.events->received("moveToLobby marker"));
    const std::vector<std::string> events = client.events->getEvents();
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "loggedOut"));
    EXPECT_NO_THROW(client.session->ice_ping());
}

// A first login cut short between its two writes, or a player file lost or damaged since, never
// keeps the player out: the player is written before the account that names it, and an account
// without a readable player gets a fresh one under the id it names.
TEST_F(SessionManagerTest, AMissingOrDamagedPlayerRecordGetsAFreshPlayerAtLogin) {
    std::string playerId;
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", SessionServerFixture::secret());
        playerId = server.session()->getPlayer()->getId();
    }
    const struct {
        const char* name;
        bool damaged; // else missing
    } cases[] = {{"missing", false}, {"damaged", true}};
    for (const auto& c : cases) {
        const std::string file = dbFolder() + "/ps42";
        const std::string garbage = "{\"id\": ";
        if (c.damaged)
            dir.write("serverDB/ps42", garbage);
        else
            ASSERT_EQ(0, std::remove(file.c_str()));
        capture.clear();
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret())) << c.name;
        ASSERT_NO_THROW(client.initialize()) << c.name;
        EXPECT_TRUE(capture.contains("has no readable player record")) << c.name;
        EXPECT_EQ(c.damaged, capture.contains("cannot be read; it is set aside as damaged")) << c.name;
        const Database::PlayerHandle player = server.session()->getPlayer();
        EXPECT_EQ(playerId, player->getId()) << c.name;
        EXPECT_EQ(server.session()->getAccount()->getId(), player->getAccountId()) << c.name;
        EXPECT_TRUE(player->isInitialized()) << c.name;
        EXPECT_EQ(2u, client.characters.size()) << c.name;
        // The fresh player is on disk, and a damaged file's bytes are kept beside it.
        const Database::PlayerHandle stored = server.connectionManager->getConnection()->readPlayer("s:42");
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(playerId, stored->getId()) << c.name;
        if (c.damaged) {
            EXPECT_EQ(garbage, dir.read("serverDB/ps42.damaged")) << c.name;
        }
        // The player is told once, right after the login, when there was progress that is lost.
        const std::string told = "globalChat " + GameContract::ServerNoticeChannel +
                                 " : The saved progress could not be read, so the game starts afresh. The damaged file "
                                 "was kept as " + dbFolder() + "/ps42.damaged.";
        if (c.damaged) {
            EXPECT_TRUE(client.events->received(told)) << c.name;
        }
        Client again(server.endpoint());
        again.login("s:42", SessionServerFixture::secret());
        again.initialize();
        // A pause for what must not come: a second notice, which the server would send right
        // behind its answer.
        IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(200));
        for (const std::string& event : again.events->getEvents())
            EXPECT_EQ(std::string::npos, event.find("globalChat")) << c.name << ": told twice";
        if (!c.damaged) {
            for (const std::string& event : client.events->getEvents())
                EXPECT_EQ(std::string::npos, event.find("globalChat")) << c.name << ": nothing was lost";
        }
    }
}

// A crash, a full disk or a flipped byte may leave the account file truncated, empty or garbled:
// it is set aside and made anew around the player record, whose progress stays, keeping the lives
// when they still read. Both ids stay as they were, so that the two records name each other again.
// Each damage keeps its own copy.
TEST_F(SessionManagerTest, ADamagedAccountIsSetAsideAndMadeAnewAroundThePlayer) {
    std::string playerId, accountId;
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", SessionServerFixture::secret());
        client.initialize();
        const Database::PlayerHandle player = server.session()->getPlayer();
        std::vector<Database::PlayerCharacter> characters = player->getCharacters();
        characters.at(1).healthUpgrade = 3;
        player->setCharacters(characters);
        player->setLastCharacterId("character.knight");
        player->setLastAlternativeCharacterId("character.mage");
        ASSERT_TRUE(server.connectionManager->getConnection()->write(Database::ObjectHandle(player.get())));
        const Database::AccountHandle account = server.session()->getAccount();
        Database::setMemberInt(account->document(), "lives", 1);
        ASSERT_TRUE(server.connectionManager->getConnection()->write(Database::ObjectHandle(account.get())));
        playerId = player->getId();
        accountId = account->getId();
    }
    const std::string stored = dir.read("serverDB/as42");
    ASSERT_FALSE(stored.empty());
    // The record's text lies byte for byte under the scrambling: a cut of the file is a cut of the text.
    const std::string text = Database::unscrambleText(std::vector<uint8_t>(stored.begin(), stored.end()));
    const size_t afterLives = text.find('\n', text.find("\"lives\" : 1,")) + 1;
    ASSERT_LT(afterLives, stored.size() / 2) << text;
    const struct {
        const char* name;
        std::string bytes;
        int lives;
    } cases[] = {{"truncated", stored.substr(0, stored.size() / 2), 1},
                 {"cut after the lives' digit", stored.substr(0, afterLives - 2), 3},
                 {"empty", "", 3},
                 {"garbage", std::string("\x7f\x01 not a record \xff", 19), 3}};
    int copy = 1;
    for (const auto& c : cases) {
        dir.write("serverDB/as42", c.bytes);
        capture.clear();
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret())) << c.name;
        ASSERT_NO_THROW(client.initialize()) << c.name;
        EXPECT_TRUE(capture.contains("The account record of `s:42' cannot be read; it is set aside as damaged")) << c.name;
        const std::string kept = "serverDB/as42.damaged" + (copy == 1 ? std::string() : "." + std::to_string(copy));
        ++copy;
        EXPECT_EQ(c.bytes, dir.read(kept)) << c.name;

        const Database::AccountHandle account = server.session()->getAccount();
        EXPECT_EQ(accountId, account->getId()) << c.name;
        EXPECT_EQ(playerId, account->document()["playerId"].asString()) << c.name;
        EXPECT_EQ(c.lives, account->document()["lives"].asInt()) << c.name;
        EXPECT_EQ(c.lives, client.currentVariables.lives) << c.name;
        const Database::PlayerHandle player = server.session()->getPlayer();
        EXPECT_EQ(playerId, player->getId()) << c.name;
        EXPECT_EQ(accountId, player->getAccountId()) << c.name;
        // The progress stays: the upgraded knight, selected first.
        ASSERT_EQ(2u, client.characters.size()) << c.name;
        EXPECT_EQ("character.knight", client.characters[1].sgoId) << c.name;
        EXPECT_EQ(3, client.characters[1].healthUpgrade) << c.name;
        EXPECT_EQ("character.knight", player->getLastCharacterId()) << c.name;
        // The account made anew is on disk and reads.
        const Database::AccountHandle reread = server.connectionManager->getConnection()->readAccount("s:42");
        ASSERT_TRUE(reread) << c.name;
        EXPECT_EQ(accountId, reread->getId()) << c.name;
    }
}

// A record that reads as JSON but holds what the session cannot use. One flipped byte turns the
// knight's health upgrade 3 into 7, beyond what the game has: held to the highest level. Coins and
// counts below 0 are held to 0. A member of a kind the record cannot read is dropped, the file as
// it was is kept and the player told; a user id naming another user is put right, so that no
// other user's file is written. The rest of the progress stays in each case.
TEST_F(SessionManagerTest, AStoredPlayerRecordIsMendedAtLoginAndKeepsItsProgress) {
    testsupport::ScopedLogLevel warn("com.corvane.server.session", eng::LEVEL_WARN);
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", SessionServerFixture::secret());
    }
    const eng::Handle<Database::Connection> connection = new Database::Connection(dbFolder());
    // The stored record with the knight upgraded and a level completed, changed by `edit`.
    const auto store = [&](const std::function<void(Json::Value&)>& edit) {
        const Database::PlayerHandle player = connection->readPlayer("s:42");
        std::vector<Database::PlayerCharacter> characters = player->getCharacters();
        characters.at(1).healthUpgrade = 3;
        player->setCharacters(characters);
        player->setCompletedLevels({"meadow"});
        player->setCurrencyCurrent(40);
        Json::Value document;
        ASSERT_TRUE(Database::parseDocument(player->toJSON(), document));
        edit(document);
        const std::vector<uint8_t> bytes = Database::encodeRecord(Database::styledText(document));
        dir.write("serverDB/ps42", std::string(bytes.begin(), bytes.end()));
        std::remove((dbFolder() + "/ps42.damaged").c_str());
    };
    const std::string partly = "globalChat " + GameContract::ServerNoticeChannel +
                               " : Part of the saved progress could not be read and starts afresh. The damaged file "
                               "was kept as " + dbFolder() + "/ps42.damaged.";
    const struct {
        const char* name;
        std::function<void(Json::Value&)> edit;
        int healthUpgrade;
        int coins;
        const char* logged;
        bool told;
    } cases[] = {
        {"a flipped byte", [](Json::Value&) {}, 5, 40, "values out of their range (first: healthUpgrade of `character.knight' 7)",
         false},
        {"below 0", [](Json::Value& d) { d["currencyCurrent"] = -5; d["levelCounts"][0]["meadow"] = -2; }, 3, 0,
         "values out of their range (first: levelCounts `meadow' -2)", false},
        {"of another kind", [](Json::Value& d) { d["monsterKills"][0]["wolf"] = "many"; }, 3, 40,
         "the player record's `monsterKills' could not be read; it is dropped", true},
        {"another user", [](Json::Value& d) { d["userId"] = "s:43"; }, 3, 40,
         "the player record names the user `s:43'; it is put right", false},
    };
    for (const auto& c : cases) {
        store(c.edit);
        if (std::string(c.name) == "a flipped byte") {
            // The one byte of the stored file that holds the upgrade's digit, its bit 2 flipped: '3' is '7'.
            std::string bytes = dir.read("serverDB/ps42");
            const std::vector<uint8_t> scrambled(bytes.begin(), bytes.end());
            const std::string text = Database::unscrambleText(scrambled, Database::Connection::defaultKey());
            const size_t knight = text.find("\"character.knight\"");
            const size_t upgrade = text.find("\"healthUpgrade\" : 3", text.rfind('{', knight));
            ASSERT_NE(std::string::npos, upgrade);
            bytes[upgrade + std::strlen("\"healthUpgrade\" : ")] ^= 0x04;
            dir.write("serverDB/ps42", bytes);
        }
        capture.clear();
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret())) << c.name;
        ASSERT_NO_THROW(client.initialize()) << c.name;
        EXPECT_TRUE(capture.contains(c.logged)) << c.name;
        ASSERT_EQ(2u, client.characters.size()) << c.name;
        EXPECT_EQ(c.healthUpgrade, client.characters[1].healthUpgrade) << c.name;
        EXPECT_EQ(c.coins, client.coins) << c.name;
        // Mended on disk too, under the user's own name only.
        const Database::PlayerHandle stored = connection->readPlayer("s:42");
        EXPECT_EQ(Database::StringList{"meadow"}, stored->getCompletedLevels()) << c.name;
        EXPECT_EQ("s:42", stored->getUserId()) << c.name;
        EXPECT_EQ(c.healthUpgrade, stored->getCharacters().at(1).healthUpgrade) << c.name;
        EXPECT_TRUE(stored->dropUnreadableMembers().empty()) << c.name;
        EXPECT_FALSE(eng::fileExists(dbFolder() + "/ps43")) << c.name;
        EXPECT_EQ(c.told, eng::fileExists(dbFolder() + "/ps42.damaged")) << c.name;
        if (c.told) {
            EXPECT_TRUE(client.events->received(partly)) << c.name;
        }
    }
}

// An account member of a kind the session cannot read (a count beyond 32 bits, say) is dropped as
// a player's is: the file as it was is kept, the rest written back, and the player told once,
// naming every copy kept. Lives that could not be read start again at the starting count.
TEST_F(SessionManagerTest, AnAccountMemberOfAnotherKindIsDroppedKeptAsideAndTold) {
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", SessionServerFixture::secret());
    }
    const eng::Handle<Database::Connection> connection = new Database::Connection(dbFolder());
    const Database::AccountHandle original = connection->readAccount("s:42");
    const Database::PlayerHandle player = connection->readPlayer("s:42");
    const auto notice = [&](const std::string& text) {
        return "globalChat " + GameContract::ServerNoticeChannel + " : Part of the saved progress could not be read "
               "and starts afresh. " + text;
    };
    const struct {
        const char* name;
        Json::Value lives;
        Json::Value rewardedCoins;
        bool playerDamaged;
        const char* dropped;
        int livesAfter;
        std::string told;
    } cases[] = {
        {"lives", Json::Value(Json::Int64(99999999999)), Json::Value(0), false, "lives", 3,
         notice("The damaged file was kept as " + dbFolder() + "/as42.damaged.")},
        {"rewardedCoins", Json::Value(2), Json::Value(1e300), false, "rewardedCoins", 2,
         notice("The damaged file was kept as " + dbFolder() + "/as42.damaged.")},
        {"and the player", Json::Value(2), Json::Value(1e300), true, "rewardedCoins", 2,
         notice("The damaged files were kept as " + dbFolder() + "/as42.damaged and " + dbFolder() +
                "/ps42.damaged.")},
    };
    for (const auto& c : cases) {
        Json::Value document = original->document();
        document["lives"] = c.lives;
        document["rewardedCoins"] = c.rewardedCoins;
        const std::vector<uint8_t> bytes = Database::encodeRecord(Database::styledText(document));
        const std::string damaged(bytes.begin(), bytes.end());
        dir.write("serverDB/as42", damaged);
        ASSERT_TRUE(connection->write(Database::ObjectHandle(player.get())));
        if (c.playerDamaged) {
            Json::Value playerDocument;
            ASSERT_TRUE(Database::parseDocument(player->toJSON(), playerDocument));
            playerDocument["monsterKills"][0]["wolf"] = "many";
            const std::vector<uint8_t> playerBytes = Database::encodeRecord(Database::styledText(playerDocument));
            dir.write("serverDB/ps42", std::string(playerBytes.begin(), playerBytes.end()));
        }
        std::remove((dbFolder() + "/as42.damaged").c_str());
        std::remove((dbFolder() + "/ps42.damaged").c_str());

        capture.clear();
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret())) << c.name;
        ASSERT_NO_THROW(client.initialize()) << c.name;
        EXPECT_TRUE(capture.contains(std::string("the account record's `") + c.dropped +
                                     "' could not be read; it is dropped")) << c.name;
        EXPECT_EQ(damaged, dir.read("serverDB/as42.damaged")) << c.name;
        EXPECT_TRUE(client.events->received(c.told)) << c.name;
        EXPECT_EQ(c.livesAfter, client.currentVariables.lives) << c.name;
        const Database::AccountHandle stored = connection->readAccount("s:42");
        ASSERT_TRUE(stored) << c.name;
        EXPECT_TRUE(stored->dropUnreadableMembers().empty()) << c.name;
        EXPECT_EQ(c.livesAfter, stored->document()["lives"].asInt()) << c.name;
        EXPECT_EQ(original->getId(), stored->getId()) << c.name;
        EXPECT_EQ(player->getId(), stored->document()["playerId"].asString()) << c.name;

        // What was written back reads whole: the next login keeps nothing more aside.
        Client again(server.endpoint());
        again.login("s:42", SessionServerFixture::secret());
        EXPECT_FALSE(eng::fileExists(dbFolder() + "/as42.damaged.2")) << c.name;
    }
}

// A damaged record keeps its place until the record made anew is on disk. With the disk full, a
// login comes in on mended records that are only kept for a retry; when the game closes before
// the disk takes them, the next login meets the same damage, finds it kept already (one damaged
// file, one copy), tells the player again of that copy and keeps what still reads (an account's
// lives and coins, a player's progress), never a silent fresh start.
TEST_F(SessionManagerTest, ADamagedRecordKeepsItsPlaceUntilTheRecordMadeAnewIsOnDisk) {
    const std::string& secret = SessionServerFixture::secret();
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", secret);
        client.initialize();
        const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
        const Database::AccountHandle account = server.session()->getAccount();
        Database::setMemberInt(account->document(), "coins", 12);
        Database::setMemberInt(account->document(), "lives", 1);
        ASSERT_TRUE(connection->write(Database::ObjectHandle(account.get())));
        const Database::PlayerHandle player = server.session()->getPlayer();
        player->setCompletedLevels({"meadow"});
        ASSERT_TRUE(connection->write(Database::ObjectHandle(player.get())));
    }
    // The account cut after its lives (its coins come before them), the player with a member the
    // record cannot read.
    const std::string storedAccount = dir.read("serverDB/as42");
    const std::string text = Database::unscrambleText(std::vector<uint8_t>(storedAccount.begin(), storedAccount.end()));
    const std::string damagedAccount = storedAccount.substr(0, text.find('\n', text.find("\"lives\" : 1,")) + 1);
    dir.write("serverDB/as42", damagedAccount);
    const std::string storedPlayer = dir.read("serverDB/ps42");
    Json::Value playerDocument;
    ASSERT_TRUE(Database::parseDocument(
        Database::unscrambleText(std::vector<uint8_t>(storedPlayer.begin(), storedPlayer.end())), playerDocument));
    playerDocument["monsterKills"][0]["wolf"] = "many";
    const std::vector<uint8_t> playerBytes = Database::encodeRecord(Database::styledText(playerDocument));
    const std::string damagedPlayer(playerBytes.begin(), playerBytes.end());
    dir.write("serverDB/ps42", damagedPlayer);

    const std::string told = "globalChat " + GameContract::ServerNoticeChannel + " : Part of the saved progress "
                             "could not be read and starts afresh. The damaged file was kept as " +
                             dbFolder() + "/ps42.damaged";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "the disk full" : "the disk with room again");
        std::unique_ptr<testsupport::NoFileGrowth> noRoom(full ? new testsupport::NoFileGrowth : nullptr);
        capture.clear();
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", secret));
        ASSERT_NO_THROW(client.initialize());
        EXPECT_TRUE(capture.contains("The account record of `s:42' cannot be read; it is set aside as damaged"));
        // The one copy, named again; with the disk full, the notice of the saves that fail follows
        // in the same message.
        const std::string notice = told + ".";
        EXPECT_TRUE(eventually([&] {
            for (const std::string& event : client.events->getEvents())
                if (event.compare(0, notice.size(), notice) == 0 &&
                    (event.size() == notice.size() || std::isspace(static_cast<unsigned char>(event[notice.size()]))))
                    return true;
            return false;
        })) << ::testing::PrintToString(client.events->getEvents());
        const Database::AccountHandle account = server.session()->getAccount();
        EXPECT_EQ(12, account->document()["coins"].asInt());
        EXPECT_EQ(1, account->document()["lives"].asInt());
        EXPECT_EQ(Database::StringList{"meadow"}, server.session()->getPlayer()->getCompletedLevels());
        EXPECT_EQ(damagedAccount, dir.read("serverDB/as42.damaged"));
        EXPECT_EQ(damagedPlayer, dir.read("serverDB/ps42.damaged"));
        EXPECT_FALSE(eng::fileExists(dbFolder() + "/as42.damaged.2") ||
                     eng::fileExists(dbFolder() + "/ps42.damaged.2"));
        if (full) {
            EXPECT_EQ(2u, server.connectionManager->getConnection()->unsavedCount());
            // The game closes before the disk takes them: the mended records are lost, the damaged
            // files are where they were.
            continue;
        }
        EXPECT_EQ(0u, server.connectionManager->getConnection()->unsavedCount());
    }
    EXPECT_EQ(damagedAccount, dir.read("serverDB/as42.damaged"));
    const eng::Handle<Database::Connection> connection = new Database::Connection(dbFolder());
    const Database::AccountHandle account = connection->readAccount("s:42");
    ASSERT_TRUE(account);
    EXPECT_EQ(12, account->document()["coins"].asInt());
    EXPECT_EQ(1, account->document()["lives"].asInt());
    const Database::PlayerHandle player = connection->readPlayer("s:42");
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->dropUnreadableMembers().empty());
    EXPECT_EQ(Database::StringList{"meadow"}, player->getCompletedLevels());
}

// A record file the system will not open (no file descriptor left, as for a server at its limit;
// an I/O error alike) is no damaged record: its bytes may hold the player's whole progress. The
// login is refused with the reason and the file, a sentence the login screen shows as it comes;
// nothing is set aside or written. Once the cause is gone, the next login reads the record with
// its progress. The account's file; the player's, of an account read or of one made anew around
// it; and a damaged account's, read again for what still reads of it.
TEST_F(SessionManagerTest, ARecordTheSystemCannotReadRefusesTheLoginAndStaysAsItWas) {
    const std::string& secret = SessionServerFixture::secret();
    {
        SessionServerFixture server(dbFolder());
        Client client(server.endpoint());
        client.login("s:42", secret);
        client.initialize();
        const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
        const Database::AccountHandle account = server.session()->getAccount();
        Database::setMemberInt(account->document(), "lives", 1);
        ASSERT_TRUE(connection->write(Database::ObjectHandle(account.get())));
        const Database::PlayerHandle player = server.session()->getPlayer();
        player->setCompletedLevels({"meadow"});
        ASSERT_TRUE(connection->write(Database::ObjectHandle(player.get())));
    }
    const auto stored = folderContents(dbFolder());
    // The account cut after its lives, which still read.
    const std::string storedAccount = stored.at("as42");
    const std::string text = Database::unscrambleText(std::vector<uint8_t>(storedAccount.begin(), storedAccount.end()));
    const std::string damagedAccount = storedAccount.substr(0, text.find('\n', text.find("\"lives\" : 1,")) + 1);

    const struct {
        const char* name;
        const char* record;
        const char* file;
        int nth;
        bool account;        // the account file is there; else the login makes it anew
        bool accountDamaged; // its bytes make no account
        int lives;
    } cases[] = {
        {"the account", "account", "as42", 1, true, false, 1},
        {"the player of the account", "player", "ps42", 1, true, false, 1},
        {"the player of an account made anew", "player", "ps42", 1, false, false, 3},
        {"a damaged account read again for what still reads of it", "account", "as42", 2, true, true, 1},
        {"the player of a damaged account", "player", "ps42", 1, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dbFolder());
        for (const auto& file : stored) dir.write("serverDB/" + file.first, file.second);
        if (!c.account) {
            ASSERT_TRUE(std::filesystem::remove(dbFolder() + "/as42"));
        }
        if (c.accountDamaged) dir.write("serverDB/as42", damagedAccount);
        const auto before = folderContents(dbFolder());
        capture.clear();

        RunningOut source(c.file, c.nth); // outlives the connection that asks it
        SessionServerFixture server(dbFolder());
        server.connectionManager->getConnection()->addWaitingCopies(&source);
        Client client(server.endpoint());
        std::string reason = "(logged in)";
        try {
            client.login("s:42", secret);
        } catch (const Glacier2::CannotCreateSessionException& e) {
            reason = e.reason;
        }
        EXPECT_TRUE(source.lift()) << "the descriptors ran out";
        EXPECT_EQ("This player's saved progress cannot be read: " + std::string(std::strerror(EMFILE)) + " (" +
                      dbFolder() + "/" + c.file + ").\nIt is left as it is. Press SINGLE PLAYER again once that "
                      "is mended.",
                  reason);
        EXPECT_TRUE(server.instance->getSessions().empty());
        EXPECT_EQ(before, folderContents(dbFolder())) << "nothing set aside, nothing written";
        bool logged = false;
        for (const testsupport::CapturedLine& line : capture.lines())
            logged = logged || (line.level == eng::LEVEL_ERROR &&
                                line.message.find(std::string("The ") + c.record + " record of `s:42' cannot be "
                                                  "read, so the login is refused") != std::string::npos &&
                                line.message.find(std::strerror(EMFILE)) != std::string::npos);
        EXPECT_TRUE(logged) << ::testing::PrintToString(capture.messages());

        // The cause gone, the record reads with its progress.
        Client again(server.endpoint());
        ASSERT_NO_THROW(again.login("s:42", secret));
        ASSERT_NO_THROW(again.initialize());
        EXPECT_EQ(Database::StringList{"meadow"}, server.session()->getPlayer()->getCompletedLevels());
        EXPECT_EQ(c.lives, again.currentVariables.lives);
        EXPECT_FALSE(eng::fileExists(dbFolder() + "/ps42.damaged"));
        EXPECT_EQ(c.accountDamaged, eng::fileExists(dbFolder() + "/as42.damaged"));
        EXPECT_FALSE(eng::fileExists(dbFolder() + "/as42.damaged.2")) << "set aside once";
    }
}

// A login that the records refuse changes nothing: the user's session before it lives on and its
// client is told nothing. The refusal names the step that fits where the login came from.
TEST_F(SessionManagerTest, ARefusedLoginLeavesTheSessionBeforeItAsItWas) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder());
    const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
    Client first(server.endpoint());
    first.login("s:42", secret);
    first.initialize();
    const SessionServer::SessionIPtr earlier = server.session();
    ASSERT_TRUE(earlier);

    const struct {
        const char* name;
        bool local;
        const char* step;
    } cases[] = {
        {"in local play", true, "Press SINGLE PLAYER again once that is mended."},
        {"through the router", false, "Press MULTIPLAYER again once the server's host has mended that."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningOut source("ps42", 1);
        connection->addWaitingCopies(&source);
        Client second(server.endpoint());
        std::string reason = "(logged in)";
        try {
            if (c.local)
                second.login("s:42", secret);
            else
                server.managerServant->getManager()->login("s:42", false, Glacier2::IdentitySetPrx(), nullptr,
                                                           nullptr, false);
        } catch (const Glacier2::CannotCreateSessionException& e) {
            reason = e.reason;
        }
        connection->removeWaitingCopies(&source);
        EXPECT_TRUE(source.lift()) << "the descriptors ran out";
        EXPECT_EQ("This player's saved progress cannot be read: " + std::string(std::strerror(EMFILE)) + " (" +
                      dbFolder() + "/ps42).\nIt is left as it is. " + c.step,
                  reason);
        EXPECT_EQ(earlier, server.session());
        EXPECT_FALSE(earlier->hasEnded());
        EXPECT_NO_THROW(first.session->ice_ping());
        EXPECT_NO_THROW(first.session->getLevels());
    }
    const std::vector<std::string> events = eventsSoFar(server, first);
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "loggedOut"));

    // Once the records read, a login from elsewhere ends it.
    Client third(server.endpoint());
    third.login("s:42", secret);
    EXPECT_TRUE(first.events->received("loggedOut"));
    EXPECT_TRUE(earlier->hasEnded());
}

// Damaged records that cannot be kept aside refuse the login before it ends anything: the session
// before it plays on, and the copy already made of the other damaged file goes again. Once there
// is room for the copies, a login keeps one of each and ends that session.
TEST_F(SessionManagerTest, DamagedRecordsThatCannotBeKeptAsideLeaveTheSessionBeforeTheLogin) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder());
    Client first(server.endpoint());
    first.login("s:42", secret);
    first.initialize();
    const SessionServer::SessionIPtr earlier = server.session();
    ASSERT_TRUE(earlier);
    dir.write("serverDB/as42", "not an account");
    dir.write("serverDB/ps42", "not a player");
    dir.write("serverDB/ps42.damaged", "an earlier one");
    for (int copy = 2; copy <= Database::Connection::MAX_DAMAGED_COPIES; ++copy)
        dir.write("serverDB/ps42.damaged." + std::to_string(copy), "");
    const auto before = folderContents(dbFolder());

    Client second(server.endpoint());
    EXPECT_THROW(second.login("s:42", secret), Glacier2::CannotCreateSessionException);
    EXPECT_EQ(before, folderContents(dbFolder()));
    EXPECT_FALSE(earlier->hasEnded());
    EXPECT_NO_THROW(first.session->ice_ping());
    const std::vector<std::string> events = eventsSoFar(server, first);
    EXPECT_EQ(events.end(), std::find(events.begin(), events.end(), "loggedOut"));

    for (int copy = 2; copy <= Database::Connection::MAX_DAMAGED_COPIES; ++copy)
        std::filesystem::remove(dbFolder() + "/ps42.damaged." + std::to_string(copy));
    ASSERT_NO_THROW(second.login("s:42", secret));
    EXPECT_TRUE(first.events->received("loggedOut"));
    EXPECT_EQ("not an account", dir.read("serverDB/as42.damaged"));
    EXPECT_EQ("not a player", dir.read("serverDB/ps42.damaged.2"));
    EXPECT_FALSE(eng::fileExists(dbFolder() + "/as42.damaged.2"));
    EXPECT_FALSE(eng::fileExists(dbFolder() + "/ps42.damaged.3"));
}

// The level of an ended session lets go of the player on the level's own queue, handing back the
// player's record and what it gives as it does. The login that ended the session, or one right
// after a logout, waits until the session holds that, and the new session starts from it, even
// when the level lets go while the login reads. A level that does not answer keeps the login
// waiting 5 s at most; what it hands over later is not kept.
TEST_F(SessionManagerTest, WhatTheLevelOfAnEndedSessionGivesAsItLetsGoReachesTheNewSession) {
    testsupport::ScopedLogLevel warn("com.corvane.server.session", eng::LEVEL_WARN);
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder());
    const struct {
        const char* name;
        bool logout;    // the session ends by its logout, the new login right after it
        bool answered;  // the level answers the end
        bool whileRead; // the level gives and answers while the login reads the player's record
    } cases[] = {
        {"a login from elsewhere", false, true, false},
        {"a login right after a logout", true, true, false},
        {"a level that lets go while the login after a logout reads", true, true, true},
        {"a level that never answers", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client first(server.endpoint());
        first.login("s:42", secret);
        first.initialize();
        const SessionServer::SessionIPtr earlier = server.session();
        ASSERT_TRUE(earlier);
        const int coins = earlier->getAccount()->document()["coins"].asInt();
        const Ice::Int lives = first.currentVariables.lives;
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        first.session->createLobby("level.meadow", false, true, false, factory, token);
        HeldEnd level(server.fakes[0]->levelSessionServant);
        const GameServer::SessionCallbackBridgePrx bridge = earlier->getBridgeProxy();
        const std::string lobbyId = earlier->getLobbyState().lobbyId;
        const Database::PlayerHandle won = new Database::Player(earlier->getPlayer()->toJSON());
        won->setCompletedLevels({"meadow"});

        if (c.logout) first.logout();
        Client second(server.endpoint());
        HeldRead held(c.whileRead ? server.connectionManager->getConnection() : nullptr, "ps42");
        std::future<void> login = std::async(std::launch::async, [&] { second.login("s:42", secret); });
        ASSERT_TRUE(level.reached()) << "the level session was never ended";
        if (c.whileRead) {
            // The login has read the account and waits to read the player: the level gives, and
            // its session's end is over, before the login looks for older sessions.
            ASSERT_TRUE(held.reached());
            bridge->addCoins(50);
            bridge->adjustLives(-1);
            bridge->leaveLevel(lobbyId, won->toJSON(), true);
            level.letGo();
            EXPECT_TRUE(eventually([&] { return !earlier->isHandingBack(); }));
            held.release();
            login.get();
        }
        if (!c.answered) {
            // The login gives up on the level; the bridge goes, and the level's late gifts with it.
            login.get();
            EXPECT_TRUE(capture.contains("the level of the ended session did not let go of the player within 5 s"));
            // Its bridge is gone: the call finds no servant.
            EXPECT_THROW(bridge->addCoins(50), Ice::LocalException);
            level.letGo();
            second.initialize();
            EXPECT_EQ(coins, server.session()->getAccount()->document()["coins"].asInt());
            continue;
        }
        if (!c.whileRead) {
            // The level gives as it lets go, while the login waits for it.
            bridge->addCoins(50);
            bridge->adjustLives(-1);
            bridge->leaveLevel(lobbyId, won->toJSON(), true);
            EXPECT_NE(std::future_status::ready, login.wait_for(std::chrono::seconds(0)));
            level.letGo();
            login.get();
        }
        second.initialize();
        EXPECT_EQ(coins + 50, server.session()->getAccount()->document()["coins"].asInt());
        EXPECT_EQ(lives - 1, second.currentVariables.lives);
        EXPECT_EQ(Database::StringList{"meadow"}, server.session()->getPlayer()->getCompletedLevels());
        const Database::AccountHandle stored = server.connectionManager->getConnection()->readAccount("s:42");
        EXPECT_EQ(coins + 50, stored->document()["coins"].asInt());
        // Once the level let go, the ended session has no bridge any more.
        EXPECT_THROW(bridge->addCoins(50), Ice::LocalException);
        second.logout();
    }
}

// One player's level that does not let go keeps only that player's next login waiting: while it
// waits, another player logs in, plays and logs out, and once the level lets go the waiting login
// goes on with what it handed back.
TEST_F(SessionManagerTest, ALevelThatHoldsOnePlayersEndKeepsNoOtherPlayerWaiting) {
    const std::string& secret = SessionServerFixture::secret();
    SessionServerFixture server(dbFolder(), 1, {{"s:42", secret}, {"s:7", secret}});
    Client first(server.endpoint());
    first.login("s:42", secret);
    first.initialize();
    const SessionServer::SessionIPtr earlier = server.session();
    ASSERT_TRUE(earlier);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    first.session->createLobby("level.meadow", false, true, false, factory, token);
    HeldEnd level(server.fakes[0]->levelSessionServant);
    const GameServer::SessionCallbackBridgePrx bridge = earlier->getBridgeProxy();

    Client elsewhere(server.endpoint());
    std::future<void> waiting = std::async(std::launch::async, [&] { elsewhere.login("s:42", secret); });
    ASSERT_TRUE(level.reached()) << "the level session was never ended";

    Client other(server.endpoint());
    other.login("s:7", secret);
    other.initialize();
    other.session->getLevels();
    other.logout();
    // The other player was through long before the waiting login would give up on the level.
    EXPECT_EQ(std::future_status::timeout, waiting.wait_for(std::chrono::seconds(0)))
        << "the other player's login waited for the first player's level";

    bridge->adjustLives(-1);
    level.letGo();
    waiting.get();
    elsewhere.initialize();
    EXPECT_EQ(first.currentVariables.lives - 1, elsewhere.currentVariables.lives);
    EXPECT_FALSE(capture.contains("did not let go of the player"));
}

// The server's stop can come while the hand-back of an ended session closes on the Ice thread that
// takes the level's answer (SessionI::closeHandBack): both empty the instance's session sets, and
// the stop leaves none behind. The stop comes as soon as the session says its hand-back is over,
// with nothing that orders it after the rest of the closing; in the ThreadSanitizer phase the two
// meet here, and a stop that empties the sets without the instance's lock is reported.
TEST_F(SessionManagerTest, TheStopMeetsAHandBackClosingOnAnIceThread) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    const SessionServer::SessionIPtr ended = server.session();
    ASSERT_TRUE(ended);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    client.session->createLobby("level.meadow", false, true, false, factory, token);
    HeldEnd level(server.fakes[0]->levelSessionServant);
    client.logout();
    ASSERT_TRUE(level.reached()) << "the level session was never ended";
    EXPECT_EQ(std::set<SessionServer::SessionIPtr>{ended}, server.instance->getEndingSessions());

    level.letGo();
    ASSERT_TRUE(eventually([&] { return !ended->isHandingBack(); })) << "the level's answer never reached the session";
    server.instance->clearSessions();
    EXPECT_TRUE(server.instance->getSessions().empty());
    EXPECT_TRUE(server.instance->getEndingSessions().empty());
}

// A first login whose writes fail comes in all the same; the retries write the player before the
// account that names it, so that an account never names a player that is not on disk.
TEST_F(SessionManagerTest, AFirstLoginWritesThePlayerBeforeTheAccount) {
    std::string playerId;
    {
        SessionServerFixture server(dbFolder());
        const eng::Handle<Database::Connection> connection = server.connectionManager->getConnection();
        const std::string away = dir.file("away");
        ASSERT_EQ(0, std::rename(dbFolder().c_str(), away.c_str()));
        Client client(server.endpoint());
        ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret()));
        playerId = server.session()->getPlayer()->getId();
        EXPECT_EQ(2u, connection->unsavedCount());
        // Back, with a folder where the account file goes whose every ".damaged" name is taken, so
        // that the account's retry fails where the player's, tried first, succeeds.
        ASSERT_EQ(0, std::rename(away.c_str(), dbFolder().c_str()));
        dir.write("serverDB/as42/inside", "");
        dir.write("serverDB/as42.damaged/inside", "");
        for (int copy = 2; copy <= Database::Connection::MAX_DAMAGED_COPIES; ++copy)
            std::filesystem::create_directory(dbFolder() + "/as42.damaged." + std::to_string(copy));
        EXPECT_EQ(1u, connection->retryUnsaved());
        const Database::PlayerHandle player = connection->readPlayer("s:42");
        ASSERT_TRUE(player);
        EXPECT_EQ(playerId, player->getId());
    }
    std::filesystem::remove_all(dbFolder() + "/as42");
    std::filesystem::remove_all(dbFolder() + "/as42.damaged");
    for (int copy = 2; copy <= Database::Connection::MAX_DAMAGED_COPIES; ++copy)
        std::filesystem::remove(dbFolder() + "/as42.damaged." + std::to_string(copy));
    // The next login makes the account and links the player it finds.
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    ASSERT_NO_THROW(client.login("s:42", SessionServerFixture::secret()));
    EXPECT_EQ(playerId, server.session()->getPlayer()->getId());
    EXPECT_EQ(playerId, server.session()->getAccount()->document()["playerId"].asString());
}

// Failures of the server's own reach the client as a plain sentence, never with a source path, an
// address or a stack; the details are in the log.
TEST_F(SessionManagerTest, UnexpectedFailuresReachTheClientAsAPlainSentence) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();

    // A session request over a record member the library cannot convert.
    ASSERT_TRUE(server.session()->getPlayer()->parse(R"({"currencyCurrent": {"a": 1}})"));
    capture.clear();
    GameContract::CharacterDescSeq characters;
    Ice::Int coins = 0;
    try {
        client.session->getCharacterList(characters, coins);
        ADD_FAILURE() << "no failure";
    } catch (const Ice::UnknownException& e) {
        EXPECT_EQ(LevelServer::UNEXPECTED_FAILURE, e.unknown);
    }
    EXPECT_TRUE(capture.contains("getCharacterList failed unexpectedly"));

    // A login over a damaged account file that cannot be set aside (every name for a damaged copy
    // is taken): its bytes are not written over.
    dir.write("serverDB/as42", "not a record");
    dir.write("serverDB/as42.damaged/kept", "an earlier one");
    for (int copy = 2; copy <= Database::Connection::MAX_DAMAGED_COPIES; ++copy)
        dir.write("serverDB/as42.damaged." + std::to_string(copy), "");
    capture.clear();
    try {
        client.login("s:42", SessionServerFixture::secret());
        ADD_FAILURE() << "logged in over a damaged account";
    } catch (const Glacier2::CannotCreateSessionException& e) {
        EXPECT_EQ(LevelServer::UNEXPECTED_FAILURE, e.reason);
    }
    EXPECT_TRUE(capture.contains("Damaged database file: " + dbFolder() + "/as42"));
    EXPECT_TRUE(capture.contains("Could not set aside database file: " + dbFolder() + "/as42"));
    EXPECT_EQ("not a record", dir.read("serverDB/as42"));
}

TEST_F(SessionManagerTest, AnIdleSessionIsReapedAfterTwiceTheTimeout) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    const eng::Handle<SessionServer::SessionManagerImpl>& manager = server.managerServant->getManager();

    server.clock->advance(IceUtil::Time::seconds(100));
    client.session->ice_ping(); // activity: the idle time starts again
    server.clock->advance(IceUtil::Time::seconds(120));
    manager->checkSessions();
    EXPECT_NO_THROW(client.session->getLevels()) << "idle for exactly 120 s survives";

    server.clock->advance(IceUtil::Time::seconds(1));
    {
        testsupport::ScopedLogLevel debug("com.corvane.server.session", eng::LEVEL_DEBUG);
        manager->checkSessions();
        EXPECT_TRUE(capture.contains("session has timed out: userId=\"s:42\""));
    }
    EXPECT_THROW(client.session->getLevels(), Ice::ObjectNotExistException);
    EXPECT_TRUE(server.instance->getSessions().empty());
}

TEST_F(SessionManagerTest, ALoggedOutSessionIsForgottenByItsReaper) {
    SessionServerFixture server(dbFolder());
    Client client(server.endpoint());
    client.login("s:42", SessionServerFixture::secret());
    client.initialize();
    client.session->destroy();
    EXPECT_THROW(client.session->ice_ping(), Ice::ObjectNotExistException);

    testsupport::ScopedLogLevel debug("com.corvane.server.session", eng::LEVEL_DEBUG);
    server.clock->advance(IceUtil::Time::seconds(121));
    server.managerServant->getManager()->checkSessions();
    EXPECT_TRUE(capture.contains("session was logged out: userId=\"s:42\""));
    capture.clear();
    server.managerServant->getManager()->checkSessions();
    EXPECT_EQ(0u, capture.size()) << "the task was cancelled";
}

TEST(LocalLoginTest, SecretsAreFreshHexOf32Bytes) {
    const std::string a = SessionServer::LocalLogin::newSecret();
    const std::string b = SessionServer::LocalLogin::newSecret();
    EXPECT_EQ(64u, a.size());
    EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
    EXPECT_NE(a, b);
}

TEST(LocalLoginTest, RefusesUserIdsThatNameNoRecord) {
    SessionServer::LocalLogin login;
    for (const char* user : {"", "s:", "S:1", "s:1/..", "42", "s:123456789012345678901"})
        EXPECT_THROW(login.allow(user, "secret"), eng::IllegalArgumentException) << user;
    EXPECT_THROW(login.allow("s:1", ""), eng::IllegalArgumentException);
    EXPECT_FALSE(login.accepts("", ""));
}

TEST(ServerDatabaseFolderTest, FollowsThePerUserDataFolder) {
    testsupport::TempDir dir;
    const std::string tail = "/Brindlemoor/Thornquill/serverDB";
    {
        testsupport::ScopedEnv local("LOCALAPPDATA", dir.file("local"));
        testsupport::ScopedEnv app("APPDATA", dir.file("roaming"));
        EXPECT_EQ(dir.file("local") + tail, SessionServer::serverDatabaseFolder());
        EXPECT_EQ(dir.file("local") + tail, SessionServer::prepareServerDatabaseFolder());
        EXPECT_TRUE(eng::directoryExists(dir.file("local") + tail));
    }
    testsupport::ScopedEnv noLocal("LOCALAPPDATA");
    const struct {
        const char* app;
        const char* xdg;
        const char* home;
        std::string expected; // empty: refused
    } cases[] = {
        {"/r", "/x", "/h", "/r" + tail},
        {nullptr, "/x", "/h", "/x" + tail},
        {nullptr, "relative", "/h", "/h/.local/share" + tail},
        {"/", nullptr, "/h", "/h/.local/share" + tail}, // never the root
        {nullptr, nullptr, "/", "//.local/share" + tail},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<testsupport::ScopedEnv> app(c.app ? new testsupport::ScopedEnv("APPDATA", c.app)
                                                          : new testsupport::ScopedEnv("APPDATA"));
        std::unique_ptr<testsupport::ScopedEnv> xdg(c.xdg ? new testsupport::ScopedEnv("XDG_DATA_HOME", c.xdg)
                                                          : new testsupport::ScopedEnv("XDG_DATA_HOME"));
        std::unique_ptr<testsupport::ScopedEnv> home(c.home ? new testsupport::ScopedEnv("HOME", c.home)
                                                            : new testsupport::ScopedEnv("HOME"));
        if (c.expected.empty()) {
            EXPECT_THROW(SessionServer::serverDatabaseFolder(), eng::IOException);
        } else {
            EXPECT_EQ(eng::simplifyPath(c.expected), SessionServer::serverDatabaseFolder());
        }
    }
}

} // namespace
