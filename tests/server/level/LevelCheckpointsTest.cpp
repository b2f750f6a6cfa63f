// Checkpoints, the level timer and the end of a level: the restart request to the level
// manager, the restore data, what the timer, failure and joinable requests publish or ask of the
// lobby, and the end-of-level task with its move of the players to the next level's lobby.
#include "LevelInstanceFixture.h"

#include "database/Connection.h"
#include "level/PrepareCallback.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace LevelServer;
using levelinstance::LevelInstanceFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Checks outgoing requests by sending a marker request after them and reading the recorder up to
// that marker, so that "nothing was sent" can be tested without a fixed delay.
class LevelCheckpointsTest : public LevelInstanceFixture {
protected:
    // Gives the lobby the session bridges as its members' bridges; the end of a level fetches them
    // from there to report to the members.
    LevelCheckpointsTest() {
        lobby->bridges = services.bridges;
    }

    // Makes the recording manager known to the instance. The tests that need it call this before
    // make().
    void withManager() { instance->setLevelManager(nullptr, services.managerProxy); }

    // Everything the recorder has, once `line` (sent after what came before) is among it; the
    // sentinels left out.
    static std::vector<std::string> upTo(chartest::Recorder& recorder, const std::string& line) {
        // Asks each time for one line more than it already has, until `line` appears or 1000
        // rounds have passed.
        std::vector<std::string> lines = recorder.waitFor(1);
        for (int i = 0; i < 1000 && std::find(lines.begin(), lines.end(), line) == lines.end(); ++i)
            lines = recorder.waitFor(lines.size() + 1);
        // Drops the markers of earlier calls too. The recorder is not emptied, so each result
        // starts at the first request of the test, not at the previous call.
        std::vector<std::string> result;
        for (const std::string& l : lines)
            if (l.find("sentinel") == std::string::npos)
                result.push_back(l);
        return result;
    }

    // What the manager has received before a request sent now.
    std::vector<std::string> managerCalls() {
        // The number makes each marker unique; with a repeated id, upTo would stop at an older
        // marker and miss what came after it. Both helpers count with the same member.
        const std::string id = "sentinel" + std::to_string(++m_sentinels);
        services.managerProxy->clearRejoinable(id, "");
        return upTo(services.manager, "clearRejoinable " + id);
    }

    // What the bridges have received before a request sent now.
    std::vector<std::string> sessionCalls() {
        const std::string id = "sentinel" + std::to_string(++m_sentinels);
        // Sent through the second bridge, whose lines the recorder starts with "b2"; the recorder
        // holds the lines of both bridges.
        services.bridges[1]->leaveLevel(id, "", false);
        return upTo(services.session, "b2 leaveLevel " + id);
    }

    int m_sentinels = 0;

    void endLevel(const std::string& next) {
        GameContract::LevelStatsPtr stats = new GameContract::LevelStats();
        // Ends the level on the task queue, with empty statistics and lists, since these tests
        // look only at `next` and its effects.
        onQueue([&] { level->luaEndLevel(next, 1, stats, {}, {}, {}); });
    }
};

TEST_F(LevelCheckpointsTest, ARestartAtTheCurrentCheckpointIsAskedOfTheManagerOnce) {
    withManager();
    make();
    lua("theLevel:setCheckpoint(3) return nil");
    // Checkpoint -1 stands for the current one, so the manager is asked for 3. The next call has
    // other values but sends nothing, because a restart has already been requested.
    lua("theLevel:restoreFromCheckpoint(-1, false, 0, '') return nil");
    lua("theLevel:restoreFromCheckpoint(5, true, 10, 'again') return nil");
    EXPECT_TRUE(level->isRestoreRequested());
    EXPECT_THAT(managerCalls(), ElementsAre("checkpoint lobby-1 3 false 0 []"));
}

TEST_F(LevelCheckpointsTest, PlatformKind1NeverRestarts) {
    withManager();
    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    make();
    onQueue([&] { level->restoreFromCheckpoint(2, true, 5, "x"); });
    // The call is dropped before the request is noted, so the flag stays false and the manager
    // hears nothing although it is set.
    EXPECT_FALSE(level->isRestoreRequested());
    EXPECT_THAT(managerCalls(), IsEmpty());
}

TEST_F(LevelCheckpointsTest, ALevelMadeAtACheckpointReadsItsRestoreData) {
    LevelInfo at = info(2);
    at.timerRunning = true;
    at.elapsedTime = 95;
    at.saveState = "doors=open";
    make(at);
    EXPECT_EQ("2 true 95 doors=open", lua(R"LUA(
        return table.concat({ theLevel:getCheckpoint(), tostring(theLevel:isTimerRunning()),
                              theLevel:getElapsedTime(), theLevel:getSaveState() }, " ")
    )LUA"));
    // Setting the checkpoint changes that number alone; timer, elapsed time and save state keep
    // the values the level was made with.
    EXPECT_EQ("3 true 95 doors=open", lua(R"LUA(
        theLevel:setCheckpoint(3)
        return table.concat({ theLevel:getCheckpoint(), tostring(theLevel:isTimerRunning()),
                              theLevel:getElapsedTime(), theLevel:getSaveState() }, " ")
    )LUA"));
}

TEST_F(LevelCheckpointsTest, TimerAndFailureArePublishedAndJoinableStartsTheLevelEveryTime) {
    make();
    // Subscribed before the script runs, because timer updates are not kept for those who come
    // later.
    const eng::Handle<listenerstest::RecordingSink> first = subscribe();
    lua(R"LUA(
        theLevel:setLevelTimer(true, 120)
        theLevel:failLevel("cgo.failed")
        theLevel:setJoinable(false)
        theLevel:setJoinable(true)
        return nil
    )LUA");
    const std::vector<std::string> updates = received(first);
    ASSERT_EQ(2u, updates.size());
    // 01 is the running flag, and 78 00 00 00 is 120 as four bytes, lowest first: 7 x 16 + 8 =
    // 120.
    EXPECT_EQ("SASetLevelTimer bytes 01 78 00 00 00", updates[0]); // running, 120
    // 0a is the length, 10, followed by the ten letters of the text.
    EXPECT_EQ("SAFailLevel bytes 0a 63 67 6f 2e 66 61 69 6c 65 64", updates[1]); // "cgo.failed"
    // Both setJoinable calls lead to a startLevel, the one with false as well.
    EXPECT_THAT(lobby->events, ElementsAre("startLevel", "startLevel"));
    EXPECT_TRUE(level->isJoinable());
    // Nothing of the timer is kept for later players.
    const eng::Handle<listenerstest::RecordingSink> later = subscribe();
    EXPECT_THAT(received(later), IsEmpty());
}

TEST_F(LevelCheckpointsTest, AnEndWithoutNextLevelReportsToTheMembersAndMovesNobody) {
    withManager();
    make();
    const eng::Handle<Database::Player> one = player(1);
    const eng::Handle<Database::Player> two = player(2);
    enter(one);
    enter(two);
    endLevel("");

    EXPECT_TRUE(level->isEnding());
    EXPECT_TRUE(level->isDestroyed());
    EXPECT_THAT(lobby->events, ElementsAre("getMemberBridges", "disband"));
    // The line ends in a space because the next level's name is empty. The order of the two
    // bridges is left open.
    EXPECT_THAT(sessionCalls(), UnorderedElementsAre("b1 endLevel ", "b2 endLevel "));
    EXPECT_THAT(managerCalls(), IsEmpty());
    for (const eng::Handle<Database::Player>& record : {one, two}) {
        EXPECT_TRUE(record->getTutorialCoinsAwarded());
        // Both start as "x", so an empty result shows that the call has written them and that the
        // record no longer names a level or lobby.
        std::string name = "x", lobbyId = "x";
        GameServer::LevelManagerPrx manager = services.managerProxy;
        record->getCurrentLevel(communicator, name, lobbyId, manager);
        EXPECT_EQ("", name);
        EXPECT_EQ("", lobbyId);
        EXPECT_FALSE(manager);
    }
    // A second end finds neither players nor lobby and changes nothing.
    endLevel("");
    EXPECT_THAT(lobby->events, ElementsAre("getMemberBridges", "disband"));
}

// Starts each test with two players in a level that has a database and a manager, ready to end.
class LevelEndTest : public LevelCheckpointsTest {
protected:
    LevelEndTest() {
        useDatabase();
        withManager();
        make();
        for (int id : {1, 2}) {
            records.push_back(player(id));
            // The batch must know the records, since the tests drive their last write by calling
            // update() on it.
            instance->getDatabaseBatch()->add(records.back());
            enter(records.back());
        }
    }

    // Counts over everything received so far. Each call sends a marker of its own, so it can be
    // polled in a loop while the moves are still on their way.
    size_t moves() {
        size_t n = 0;
        for (const std::string& line : sessionCalls())
            n += line.find("moveToLobby") != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<eng::Handle<Database::Player> > records;
};

TEST_F(LevelEndTest, PlayersMoveToTheNextLobbyOnceTheRecordsAreWrittenAndThenThePrepareAnswers) {
    endLevel("level.next");
    EXPECT_THAT(managerCalls(), ElementsAre("prepare [s:1 s:2] level.next master private normal [come along]"));
    // Moving needs two completions, the records' write and the manager's answer. Only the first
    // has come here, so nobody moves yet.
    instance->getDatabaseBatch()->update(); // the records' last write, confirmed here
    EXPECT_EQ(0u, moves());

    services.answerPrepare("lobby-2");
    // The moves go out on the thread that receives the answer.
    for (int i = 0; i < 3000 && moves() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<std::string> lines = sessionCalls();
    // Two reports and two moves. Each pair is compared without order, but both reports must come
    // before the moves.
    ASSERT_EQ(4u, lines.size());
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                UnorderedElementsAre("b1 endLevel level.next", "b2 endLevel level.next"));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
                UnorderedElementsAre("b1 moveToLobby lobby-2", "b2 moveToLobby lobby-2"));
}

// A folder that takes no record does not keep the players in the results: the records' last
// write fails and stays with the connection's retries, and the players move on once the prepare
// answers; the retry writes the records once the folder is back.
TEST_F(LevelEndTest, PlayersMoveOnWhenTheRecordsCannotBeWritten) {
    const std::string folder = m_temp.file("db"), away = m_temp.file("away");
    const eng::Handle<Database::Connection> connection = instance->getConnectionManager()->getConnection();
    // With its folder renamed away, the database has nowhere to write.
    ASSERT_EQ(0, std::rename(folder.c_str(), away.c_str()));
    endLevel("level.next");
    EXPECT_THAT(managerCalls(), ElementsAre("prepare [s:1 s:2] level.next master private normal [come along]"));
    instance->getDatabaseBatch()->update(); // the records' last write fails
    // Both records wait in the connection. The failed write still counts as the completion that
    // the move waits for.
    EXPECT_EQ(2u, connection->unsavedCount());
    services.answerPrepare("lobby-2");
    for (int i = 0; i < 3000 && moves() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(2u, moves());

    ASSERT_EQ(0, std::rename(away.c_str(), folder.c_str()));
    instance->getDatabaseBatch()->update();
    EXPECT_EQ(0u, connection->unsavedCount());
    // Reads each record back from the database, to show that the retry stored its full content and
    // did not just empty the waiting list.
    for (const eng::Handle<Database::Player>& record : records)
        EXPECT_EQ(record->toJSON(), connection->readPlayer(record->getUserId())->toJSON());
}

TEST_F(LevelCheckpointsTest, TheMembersMoveWhenTheSecondCompletionComesInWhicheverItIs) {
    // Runs both orders of the two completions, with a different lobby id for each so that a move
    // can be matched to its round.
    for (const bool answerFirst : {true, false}) {
        const PrepareCallbackPtr callback = new PrepareCallback(services.bridges, services.managerProxy);
        const std::string lobbyId = answerFirst ? "lobby-a" : "lobby-b";
        if (answerFirst)
            callback->prepared(lobbyId);
        else
            callback->databaseConfirmation()->confirm();
        EXPECT_EQ(1, callback->getCount());
        EXPECT_THAT(sessionCalls(), IsEmpty()) << answerFirst;
        if (answerFirst)
            callback->databaseConfirmation()->confirm();
        else
            callback->prepared(lobbyId);
        EXPECT_THAT(sessionCalls(), ElementsAre("b1 moveToLobby " + lobbyId, "b2 moveToLobby " + lobbyId))
            << answerFirst;
        // Empties the recorder, as the next round would otherwise find this round's moves in its
        // first check.
        services.session.clear();
    }
}

TEST_F(LevelEndTest, AFailedPrepareIsLoggedAndMovesNobody) {
    endLevel("level.next");
    // Called for its wait alone: when it returns, the prepare request has reached the manager, so
    // there is one for failPrepare to answer.
    managerCalls();
    // Completes the database side, so that the failed prepare is the only thing that keeps the
    // players from moving.
    instance->getDatabaseBatch()->update();
    services.managerServant->failPrepare();
    for (int i = 0; i < 3000 && !capture.contains("prepare generated exception"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(capture.contains("prepare generated exception\n"));
    EXPECT_EQ(0u, moves());
}

TEST_F(LevelCheckpointsTest, CompletionsArrivingAtOnceOnTwoThreadsMoveTheMembersExactlyOnce) {
    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        // A single bridge makes each correct round produce exactly one line, which keeps the final
        // count simple.
        const PrepareCallbackPtr callback =
            new PrepareCallback(std::vector<GameServer::SessionCallbackBridgePrx>(1, services.bridges[0]),
                                services.managerProxy);
        // Fetched before the threads start, so that they compete only in the two completions
        // themselves.
        const eng::Handle<Database::ConfirmRemoveCallback> confirmation = callback->databaseConfirmation();
        std::thread answer([&] { callback->prepared("lobby-x"); });
        std::thread confirm([&] { confirmation->confirm(); });
        answer.join();
        confirm.join();
        EXPECT_EQ(2, callback->getCount());
    }
    // The moves go out through the first bridge and the marker of sessionCalls through the second,
    // so the test first waits for 50 lines.
    services.session.waitFor(rounds);
    size_t n = 0;
    for (const std::string& line : sessionCalls())
        n += line == "b1 moveToLobby lobby-x" ? 1 : 0;
    // A move lost in any round would make the sum smaller than 50, and one sent twice would make
    // it larger.
    EXPECT_EQ(static_cast<size_t>(rounds), n);
}

} // namespace
