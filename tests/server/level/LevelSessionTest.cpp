// A player's level session over loopback: the connection it binds, and what the session service
// and the member's lobby ask of it.
#include "LobbyFixture.h"

#include <thread>

using namespace lobbytest;

namespace {

// Turns the outcome of an asynchronous connect into one text that a test can compare: "lobby" for
// success, "not exist" for a refusal with ObjectNotExistException, and otherwise the exception's
// own text or "unknown".
class ConnectAnswer : public GameContract::AMD_LobbyFactory_create {
public:
    // The string is held by reference, so it must outlive this callback. It stays as the caller
    // set it until an answer comes.
    explicit ConnectAnswer(std::string& out) : out(out) {}
    void ice_response(const GameContract::LobbyPrx&) override { out = "lobby"; }
    void ice_exception(const std::exception& e) override {
        // The cast is made on a pointer, so an exception of another type gives null and falls
        // through to its text instead of throwing.
        out = dynamic_cast<const Ice::ObjectNotExistException*>(&e) ? "not exist" : e.what();
    }
    void ice_exception() override { out = "unknown"; }
    std::string& out;
};

class LevelSessionTest : public LobbyFixture {};

// Writes health before attack and ends each character with a space: health 1 and attack 0 give
// "c.knight=1/0 ". The expected texts therefore end in a space too.
std::string upgrades(const eng::Handle<Database::Player>& player) {
    std::string text;
    for (const Database::PlayerCharacter& c : player->getCharacters())
        text += c.sgoId + "=" + std::to_string(c.healthUpgrade) + "/" + std::to_string(c.attackUpgrade) + " ";
    return text;
}

TEST_F(LevelSessionTest, ASecondConnectIsRefusedAndTheFirstStaysBound) {
    Client& a = create("s:1", playerRecord("s:1"));
    std::string answer;
    // The member is already bound by create, so this connect is the second one. The answer is read
    // without waiting, so it has to be given before onQueue returns.
    onQueue([&] { member("s:1")->connect(new ConnectAnswer(answer), Ice::ConnectionPtr()); });
    EXPECT_EQ("not exist", answer);
    EXPECT_TRUE(capture.contains(lobbyId + ": connect called for connected playerId=`s:1'"));

    // Shows that the refusal did not disturb the first binding: the lobby still takes the client's
    // call and its observer still hears the message.
    a.lobby->message("still here");
    EXPECT_TRUE(a.observer->journal.waitFor("message s:1 still here"));
}

TEST_F(LevelSessionTest, SetLevelRaisesEveryUpgradeOfAnAdministratorOnly) {
    Client& admin = create("s:1", playerRecord("s:1", 100, R"(, "admin": true)"), 60, {"s:2"});
    Client& other = accept("s:2", playerRecord("s:2"));
    // Both players ask for level 9. The administrator's characters all end at 5 for health and
    // attack, while the other player's call returns normally and changes nothing.
    admin.lobby->setLevel(9);
    other.lobby->setLevel(9);
    idle();
    EXPECT_EQ("c.knight=5/5 c.mage=5/5 c.rogue=5/5 ", upgrades(member("s:1")->getPlayer()));
    EXPECT_EQ("c.knight=1/0 c.mage=1/0 c.rogue=0/0 ", upgrades(member("s:2")->getPlayer()));
}

TEST_F(LevelSessionTest, DestroyWithoutKeepForgetsWhereThePlayerWas) {
    create("s:1", playerRecord("s:1"), 60, {"s:2"});
    accept("s:2", playerRecord("s:2"));
    // The records are fetched before the sessions are destroyed, so the checks below need not find
    // the members again.
    const eng::Handle<Database::Player> forgotten = member("s:1")->getPlayer();
    const eng::Handle<Database::Player> kept = member("s:2")->getPlayer();
    onQueue([&] {
        member("s:1")->destroy(false);
        member("s:2")->destroy(true);
    });
    // Each record is paired with the level it should still name: empty for the one destroyed
    // without keep, "forest" for the other.
    for (const auto& c : {std::make_pair(forgotten, std::string()), std::make_pair(kept, std::string("forest"))}) {
        // Both start as "?", so an output that was never written cannot pass for the empty text
        // expected of the forgotten player.
        std::string level = "?", lobbyName = "?";
        GameServer::LevelManagerPrx owner;
        c.first->getCurrentLevel(server, level, lobbyName, owner);
        EXPECT_EQ(c.second, level) << c.first->getUserId();
        EXPECT_EQ(c.second.empty() ? std::string() : lobbyId, lobbyName) << c.first->getUserId();
    }
    // The bridge is told of both departures: the argument decides only what the record remembers.
    EXPECT_TRUE(bridgeJournal.waitFor("leaveLevel " + lobbyId + " s:1"));
    EXPECT_TRUE(bridgeJournal.waitFor("leaveLevel " + lobbyId + " s:2"));
}

TEST_F(LevelSessionTest, ANewEncodingKeepsWhoThePlayerIs) {
    Client& a = create("s:1", playerRecord("s:1"));
    // The new record tries to change the ids, both rights and the currency. Only the currency gets
    // through: it reads 7 afterwards, while the ids and rights stay those of "s:1".
    a.session->setPlayerEncoding(
        R"({"id": "p9", "userId": "s:9", "admin": true, "superuser": true, "currencyCurrent": 7})");
    idle();
    const Database::Player now(a.session->getPlayerEncoding());
    EXPECT_EQ("s:1", now.getUserId());
    EXPECT_EQ("ps:1", now.getId());
    EXPECT_FALSE(now.isAdmin());
    EXPECT_FALSE(now.isSuperuser());
    EXPECT_EQ(7, now.getCurrencyCurrent());
}

TEST_F(LevelSessionTest, ReviveCharacterAnswersTheRecordOnlyWhenItRevived) {
    Client& a = create("s:1", playerRecord("s:1"));
    // The list is changed as a copy and has to be set back on the record. Index 1 is "c.mage".
    std::vector<Database::PlayerCharacter> characters = member("s:1")->getPlayer()->getCharacters();
    characters[1].dead = true;
    member("s:1")->getPlayer()->setCharacters(characters);
    a.lobby->launch();
    idle();

    const std::string revived = a.session->reviveCharacter("c.mage");
    ASSERT_FALSE(revived.empty());
    EXPECT_FALSE(Database::Player(revived).getCharacters()[1].dead);
    EXPECT_TRUE(facadeJournal.has("facade revive s:1 c.mage"));
    // The first call already revived the character, so the same request now finds it alive and is
    // answered with an empty text.
    EXPECT_EQ("", a.session->reviveCharacter("c.mage"));
    EXPECT_TRUE(capture.contains("s:1: Attempt to revive a live character: c.mage"));

    // An id of 1000 KiB, as a client may send it through its session: the line quotes 64 bytes
    // and the size.
    const std::string huge(1000 * 1024, 'c');
    EXPECT_EQ("", a.session->reviveCharacter(huge));
    // 1000 times 1024 is 1024000, the size the line gives after the first 64 characters. The check
    // of every captured line below makes sure that no other one quotes the id in full.
    EXPECT_TRUE(capture.contains("s:1: Attempt to revive a live character: " + huge.substr(0, 64) + "... (1024000 bytes)"));
    for (const std::string& line : capture.messages())
        EXPECT_LT(line.size(), 400u);
}

TEST_F(LevelSessionTest, ALostSubscriptionOrAFailedClientDropsTheMember) {
    // Both sessions may last 600 seconds, so the pass 61 seconds ahead cannot end one by timeout.
    // Only the lost subscription drops "s:1".
    Client& a = create("s:1", playerRecord("s:1"), 600, {"s:2"});
    Client& b = accept("s:2", playerRecord("s:2"), 600);
    a.lobby->launch();
    idle();
    onQueue([&] {
        // A started game that takes nobody new: the lost member keeps a place.
        lobby().getLevel()->setJoinable(false);
        // The cast to a reference throws if the facade is not the recording one, so a wrong setup
        // fails here.
        dynamic_cast<RecordingFacade&>(*member("s:1")->getFacade()).lost = true;
        lobby().maintenancePass(now() + IceUtil::Time::seconds(61));
    });
    EXPECT_TRUE(capture.contains("s:1: level session facade check state failed"));
    EXPECT_TRUE(facadeJournal.has("destroyFacade s:1"));
    // The other client sees the lost member with a new state, not as removed, because it keeps its
    // place.
    EXPECT_TRUE(b.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=1 a=0 state=2 relics=0"));

    // A client whose connection went away: the next observer call fails and marks the session.
    b.communicator->destroy();
    bool failed = false;
    // A lost connection is noticed only when a call on it fails, which may come after message has
    // returned. So the message is repeated, up to 1500 times with 20 ms between, about 30 seconds
    // in all.
    for (int attempt = 0; attempt < 1500 && !failed; ++attempt) {
        onQueue([&] {
            member("s:2")->message("s:9", "anyone?");
            failed = member("s:2")->isFailed();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(failed);
    // True from checkState means that the session is to be dropped, here because it was marked as
    // failed.
    onQueue([&] { EXPECT_TRUE(member("s:2")->checkState(now())); });
}

class LevelSessionMetricsTest : public LobbyFixture {
protected:
    LevelSessionMetricsTest() : LobbyFixture(true) {}

    // The "LevelSession" entry of the level "forest" in the view "V".
    GameServer::Metrics::LevelSessionPtr forest() {
        // Read straight from the administration object in the process, without a remote call. The
        // result is null when the map or the entry is missing, so callers assert it before reading
        // counts.
        const IceInternal::MetricsAdminIPtr admin = Metrics::findMetricsAdmin(server);
        Ice::Long timestamp = 0;
        const IceMX::MetricsView view = admin->getMetricsView("V", timestamp, Ice::emptyCurrent);
        const IceMX::MetricsView::const_iterator map = view.find("LevelSession");
        if (map == view.end())
            return nullptr;
        for (const IceMX::MetricsPtr& entry : map->second)
            if (entry->id == "forest")
                return GameServer::Metrics::LevelSessionPtr::dynamicCast(entry);
        return nullptr;
    }
};

TEST_F(LevelSessionMetricsTest, SessionsCountWhileTheyLastAndTheirTimeoutsAsFailures) {
    // The timeouts differ, 60 and 600 seconds, so the pass 61 seconds ahead ends only the
    // administrator's session. That takes one from each of the three counts and adds one failure.
    create("s:1", playerRecord("s:1", 100, R"(, "admin": true, "superuser": true)"), 60, {"s:2"});
    accept("s:2", playerRecord("s:2"), 600);
    GameServer::Metrics::LevelSessionPtr entry = forest();
    ASSERT_TRUE(entry);
    EXPECT_EQ(2, entry->current);
    EXPECT_EQ(1, entry->admins);
    EXPECT_EQ(1, entry->superUsers);

    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(61)); });
    entry = forest();
    ASSERT_TRUE(entry);
    EXPECT_EQ(1, entry->current);
    EXPECT_EQ(0, entry->admins);
    EXPECT_EQ(0, entry->superUsers);
    EXPECT_EQ(1, entry->failures);
}

// The session and the server's own level facade, as a launched client uses them.
class LevelSessionFacadeTest : public LobbyFixture {
protected:
    LevelSessionFacadeTest() : LobbyFixture(false, true) {}
};

TEST_F(LevelSessionFacadeTest, TheFacadeSpeaksAndLeavesThroughItsSession) {
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2"});
    Client& b = accept("s:2", playerRecord("s:2"));
    a.lobby->launch();
    idle();
    ASSERT_TRUE(a.observer->journal.waitFor("launched f"));
    // Changing the identity keeps the rest of the lobby's proxy, so the facade is reached the way
    // the lobby is. "f" is the identity named in the launch message waited for above.
    const GameContract::LevelFacadePrx facade =
        GameContract::LevelFacadePrx::uncheckedCast(a.lobby->ice_identity(Ice::stringToIdentity("f")));

    facade->say("from the level");
    EXPECT_TRUE(b.observer->journal.waitFor("message s:1 from the level"));

    // Leaving a started game that takes nobody new leaves the lobby with a place to come back to.
    onQueue([&] { lobby().getLevel()->setJoinable(false); });
    // Destroying the facade is how the client leaves. It reaches the lobby through the session, so
    // the other member sees "s:1" removed and the bridge hears of it.
    facade->destroy();
    idle();
    EXPECT_TRUE(b.observer->journal.waitFor("remove s:1"));
    EXPECT_TRUE(bridgeJournal.waitFor("leaveLevel " + lobbyId + " s:1"));
    // Only one member is left, yet the lobby still knows "s:1" and would let that player rejoin:
    // the place is kept apart from the list of members.
    EXPECT_EQ(1u, lobby().getMembers().size());
    EXPECT_TRUE(lobby().knowsPlayer("s:1"));
    EXPECT_TRUE(lobby().isRejoinable("s:1"));
}

} // namespace
