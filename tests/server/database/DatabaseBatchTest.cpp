#include "database/Connection.h"
#include "database/DatabaseBatch.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include "support/CaptureAppender.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include <IceUtil/Shared.h>
#include <IceUtil/Timer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace Database;
using testsupport::CaptureAppender;
using testsupport::ScopedLogLevel;
using testsupport::TempDir;

namespace {

class CountingCallback : public ConfirmRemoveCallback {
public:
    void confirm() override { ++count; }
    std::atomic<int> count{0};
};

class BatchTest : public ::testing::Test {
protected:
    BatchTest()
        : level("com.corvane.server.database", eng::LEVEL_DEBUG), connection(new Connection(temp.file("db"))),
          clock(new eng::ManualClock(IceUtil::Time::seconds(1000))),
          batch(new DatabaseBatch(connection, nullptr, clock)), callback(new CountingCallback) {}

    ~BatchTest() override {
        if (batch) batch->close();
    }

    eng::Handle<Player> player(int n) {
        eng::Handle<Player> p = new Player("{\"id\": \"player-" + std::to_string(n) + "\"}");
        p->setUserId("s:" + std::to_string(n));
        p->setDirty(false);
        return p;
    }

    // One run of the timer task, `seconds` after the previous one.
    void runAfter(int seconds) {
        clock->advance(IceUtil::Time::seconds(seconds));
        batch->update();
    }

    size_t writesOf(const eng::Handle<Player>& p) const { return capture.count("write: id=`" + p->getId() + "'"); }

    size_t errorsWith(const std::string& text) const {
        size_t n = 0;
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.level == eng::LEVEL_ERROR && line.message.find(text) != std::string::npos) ++n;
        return n;
    }

    std::string stored(int n) const { return unscrambleText(bytesOf(temp.read("db/ps" + std::to_string(n)))); }

    static std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

    TempDir temp;
    ScopedLogLevel level;
    CaptureAppender capture;
    eng::Handle<Connection> connection;
    eng::Handle<eng::ManualClock> clock;
    eng::Handle<DatabaseBatch> batch;
    eng::Handle<CountingCallback> callback;
};

TEST_F(BatchTest, RemovingNothingOrCleanRecordsNeedsNoWrite) {
    EXPECT_TRUE(batch->remove({}, callback));
    EXPECT_THROW(batch->add(nullptr), eng::NullHandleException);

    eng::Handle<Player> clean = player(1);
    batch->add(clean);
    EXPECT_TRUE(batch->remove({clean}, callback));
    EXPECT_TRUE(capture.contains("remove: id=`player-1'"));
    // Records that were never added are skipped, dirty or not.
    eng::Handle<Player> stranger = player(2);
    stranger->setCurrencyCurrent(1);
    EXPECT_TRUE(batch->remove({stranger}, callback));

    runAfter(5);
    runAfter(65);
    EXPECT_EQ(0, callback->count);
    EXPECT_EQ(0u, capture.count("write: id="));
    EXPECT_FALSE(eng::fileExists(temp.file("db/ps1")));
    EXPECT_FALSE(eng::fileExists(temp.file("db/ps2")));
}

TEST_F(BatchTest, RemovedDirtyRecordIsWrittenAtTheNextRunThenConfirmedOnce) {
    eng::Handle<Player> p = player(3);
    batch->add(p);
    p->setCurrencyCurrent(30);
    EXPECT_FALSE(batch->remove({p}, callback));
    EXPECT_EQ(0u, writesOf(p));

    runAfter(5);
    EXPECT_EQ(1u, writesOf(p));
    EXPECT_EQ(1, callback->count);
    EXPECT_FALSE(p->isDirty());
    EXPECT_EQ(p->toJSON(), stored(3));

    runAfter(5);
    runAfter(65);
    EXPECT_EQ(1u, writesOf(p));
    EXPECT_EQ(1, callback->count);
}

TEST_F(BatchTest, RemovedDirtyRecordWithoutCallbackIsStillWritten) {
    eng::Handle<Player> p = player(4);
    batch->add(p);
    p->setCurrencyTotal(7);
    EXPECT_FALSE(batch->remove({p}, nullptr));
    runAfter(5);
    EXPECT_EQ(1u, writesOf(p));
    EXPECT_EQ(p->toJSON(), stored(4));
}

TEST_F(BatchTest, ChangedRecordWaitsForTheFirstRunMoreThan60sAfterTheLastFullPass) {
    eng::Handle<Player> changed = player(5);
    eng::Handle<Player> clean = player(6);
    batch->add(changed);
    batch->add(changed); // one entry
    batch->add(clean);
    changed->setChestOpened(1);

    for (int t = 5; t <= 60; t += 5) runAfter(5); // 60 s exactly is not more than 60 s
    EXPECT_EQ(0u, writesOf(changed));
    runAfter(5);
    EXPECT_EQ(1u, writesOf(changed));
    EXPECT_EQ(0u, writesOf(clean));
    EXPECT_FALSE(changed->isDirty());

    // Not again until it changes, and then only at the next full pass.
    runAfter(65);
    EXPECT_EQ(1u, writesOf(changed));
    changed->setChestOpened(2);
    runAfter(5);
    EXPECT_EQ(1u, writesOf(changed));
    runAfter(60);
    EXPECT_EQ(2u, writesOf(changed));
    EXPECT_EQ(changed->toJSON(), stored(5));
}

TEST_F(BatchTest, CloseWritesTheDirtyRecordsOnlyAndConfirmsNothing) {
    eng::Handle<Player> inBatch = player(7);
    eng::Handle<Player> removed = player(8);
    eng::Handle<Player> clean = player(9);
    for (const eng::Handle<Player>& p : {inBatch, removed, clean}) batch->add(p);
    inBatch->setCurrencyCurrent(1);
    removed->setCurrencyCurrent(2);
    EXPECT_FALSE(batch->remove({removed}, callback));

    batch->close();
    EXPECT_EQ(inBatch->toJSON(), stored(7));
    EXPECT_EQ(removed->toJSON(), stored(8));
    EXPECT_FALSE(eng::fileExists(temp.file("db/ps9")));
    EXPECT_TRUE(inBatch->isDirty());
    EXPECT_TRUE(removed->isDirty());
    EXPECT_EQ(0, callback->count);

    runAfter(65); // the batch is empty now
    EXPECT_EQ(0, callback->count);
    EXPECT_EQ(0u, capture.count("write: id="));
}

// A write that fails does not hold up what waits for the remove (the players' move to the next
// lobby): the callback comes after the attempt. The records stay dirty, and the connection writes
// them once it can, at the batch's next run, without logging the same failure at every run.
TEST_F(BatchTest, FailedWriteIsConfirmedStaysDirtyAndIsRetriedUntilOnDisk) {
    const std::string folder = temp.file("db"), away = temp.file("away");
    eng::Handle<Player> removed = player(10);
    eng::Handle<Player> kept = player(11);
    batch->add(removed);
    batch->add(kept);
    removed->setCurrencyCurrent(10);
    kept->setCurrencyCurrent(11);
    EXPECT_FALSE(batch->remove({removed}, callback));

    // The folder cannot take files while it is gone (a read-only folder does not
    // stop a test that runs as root).
    ASSERT_EQ(0, std::rename(folder.c_str(), away.c_str()));
    runAfter(65);
    EXPECT_EQ(2u, capture.count("Could not open database file"));
    EXPECT_EQ(1, callback->count);
    EXPECT_TRUE(removed->isDirty());
    EXPECT_TRUE(kept->isDirty());
    EXPECT_EQ(2u, connection->unsavedCount());

    runAfter(5);
    runAfter(5);
    EXPECT_EQ(2u, connection->unsavedCount());
    EXPECT_EQ(2u, errorsWith("Could not open database file"));
    removed->setCurrencyCurrent(12); // what the retry writes is the record as it is then

    ASSERT_EQ(0, std::rename(away.c_str(), folder.c_str()));
    runAfter(5);
    EXPECT_EQ(0u, connection->unsavedCount());
    EXPECT_EQ(removed->toJSON(), stored(10));
    EXPECT_EQ(kept->toJSON(), stored(11));
    EXPECT_EQ(1, callback->count);
    // Only the batch's own writes count: the removed record left the batch at its first.
    EXPECT_EQ(1u, writesOf(removed));
}

// The copies of one player: the session's, and the ones levels build from its text. A level's copy
// removed while dirty is written at the batch's next run, after the session took it back and wrote
// its own copy, changed since (a purchase in the menus); at close, a copy removed from one level is
// written after the copy of the next level, built from the session's since. The older copy, written
// last, ends neither on disk nor among the kept writes, while writes fail as while they succeed.
TEST_F(BatchTest, AnOlderCopyWrittenLastNeverReplacesTheNewerOne) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "while writes fail" : "while writes succeed");
        const int n = failing ? 21 : 20;
        const eng::Handle<Player> session = player(n);
        const eng::Handle<Player> level = new Player(session->toJSON());
        batch->add(level);
        level->setCompletedLevels({"field"});
        EXPECT_FALSE(batch->remove({level}, nullptr));
        session->parse(level->toJSON());
        session->setCurrencyCurrent(40);
        {
            std::unique_ptr<testsupport::NoFileGrowth> full(failing ? new testsupport::NoFileGrowth : nullptr);
            EXPECT_EQ(!failing, connection->write(session));
            runAfter(5);
            EXPECT_EQ(1u, writesOf(level));
        }
        runAfter(5);
        EXPECT_EQ(0u, connection->unsavedCount());
        EXPECT_EQ(session->toJSON(), stored(n));
    }

    const eng::Handle<Player> session = player(22);
    const eng::Handle<Player> left = new Player(session->toJSON());
    batch->add(left);
    left->setCompletedLevels({"field"});
    EXPECT_FALSE(batch->remove({left}, nullptr));
    session->parse(left->toJSON());
    const eng::Handle<Player> next = new Player(session->toJSON());
    batch->add(next);
    next->setCurrencyCurrent(5);
    batch->close();
    EXPECT_EQ(next->toJSON(), stored(22));
}

// A level's copy of a player, changed, waits in the batch (held by its level, or removed and waiting
// for the next run) while the file still holds the record it is to replace. A read of the player
// (a login) reads the newest of the batch's dirty copies, the connection's kept write and the file,
// by revision: the batch's copy until the session writes a copy changed after it, or a write that
// failed is kept for a copy changed before it. Other players, and clean copies, read from the file;
// so does everything once the batch has gone.
TEST_F(BatchTest, AReadOfAPlayerReadsTheNewestOfTheBatchsDirtyCopiesTheKeptWriteAndTheFile) {
    const auto currencyRead = [this](int n) {
        return connection->readPlayer("s:" + std::to_string(n))->getCurrencyCurrent();
    };
    const eng::Handle<Player> stored = player(30);
    stored->setCurrencyCurrent(1);
    ASSERT_TRUE(connection->write(stored));
    const eng::Handle<Player> other = player(31);
    other->setCurrencyCurrent(1);
    ASSERT_TRUE(connection->write(other));

    const eng::Handle<Player> level = new Player(stored->toJSON());
    const eng::Handle<Player> clean = new Player(other->toJSON());
    batch->add(level);
    batch->add(clean);
    EXPECT_EQ(1, currencyRead(30)) << "a clean copy waits for no write";
    level->setCurrencyCurrent(2);
    EXPECT_EQ(2, currencyRead(30)) << "held by its level";
    EXPECT_EQ(1, currencyRead(31));
    EXPECT_FALSE(batch->remove({level}, nullptr));
    EXPECT_EQ(2, currencyRead(30)) << "removed, waiting for the next run";
    EXPECT_EQ(1, decodePlayerRecord(bytesOf(temp.read("db/ps30")))->getCurrencyCurrent()) << "not on disk yet";

    // Of two levels' copies, the one changed last.
    const eng::Handle<Player> next = new Player(stored->toJSON());
    batch->add(next);
    next->setCurrencyCurrent(3);
    EXPECT_EQ(3, currencyRead(30));
    level->setCurrencyCurrent(4);
    EXPECT_EQ(4, currencyRead(30));
    EXPECT_FALSE(batch->remove({next}, nullptr));
    runAfter(5);
    EXPECT_EQ(4, currencyRead(30));
    EXPECT_EQ(4, decodePlayerRecord(bytesOf(temp.read("db/ps30")))->getCurrencyCurrent());

    // The session's copy, changed after the level's and written: the level's is to be passed over.
    const eng::Handle<Player> session = connection->readPlayer("s:30");
    batch->add(level);
    level->setCurrencyCurrent(5);
    session->parse(level->toJSON());
    session->setCurrencyCurrent(6);
    ASSERT_TRUE(connection->write(session));
    EXPECT_EQ(6, currencyRead(30));

    // While writes fail: the level's copy changed after the kept one is read, then the kept one
    // changed after it.
    {
        testsupport::NoFileGrowth full;
        session->setCurrencyCurrent(7);
        EXPECT_FALSE(connection->write(session));
        level->setCurrencyCurrent(8);
        EXPECT_EQ(8, currencyRead(30));
        session->setCurrencyCurrent(9);
        EXPECT_FALSE(connection->write(session));
        EXPECT_EQ(9, currencyRead(30));
    }
    EXPECT_EQ(0u, connection->retryUnsaved());

    level->setCurrencyCurrent(10);
    batch->close();
    EXPECT_EQ(10, currencyRead(30));
    level->setCurrencyCurrent(11);
    EXPECT_EQ(10, currencyRead(30)) << "a closed batch holds no copy";
    batch = nullptr;
    EXPECT_EQ(10, currencyRead(30));
    EXPECT_EQ(1, currencyRead(31));
}

TEST_F(BatchTest, CallbackComesAfterItsWritesFailedOrNotAndMayUseTheBatch) {
    eng::Handle<Player> good = player(12);
    eng::Handle<Player> refused = player(13);
    refused->setUserId("s:1:3"); // names no file: its write fails, and no retry could mend it
    batch->add(good);
    batch->add(refused);
    good->setCurrencyCurrent(1);
    refused->setCurrencyCurrent(1);

    struct Readd : ConfirmRemoveCallback {
        DatabaseBatch* batch;
        eng::Handle<Player> record;
        int count = 0;
        void confirm() override {
            ++count;
            batch->add(record); // no deadlock: the batch's lock is released
        }
    };
    eng::Handle<Readd> readd = new Readd;
    readd->batch = batch.get();
    readd->record = good;

    EXPECT_FALSE(batch->remove({good}, readd));
    EXPECT_FALSE(batch->remove({refused}, callback));
    runAfter(5);
    EXPECT_EQ(1, readd->count);
    EXPECT_EQ(1, callback->count);
    EXPECT_EQ(good->toJSON(), stored(12));
    EXPECT_EQ(0u, connection->unsavedCount());
    // Back in the batch, so a new change waits for a full pass.
    good->setCurrencyCurrent(2);
    EXPECT_FALSE(batch->remove({good}, nullptr));
}

class Target : public IceUtil::Shared {
public:
    void done() { ++count; }
    int count = 0;
};

TEST(ConfirmRemoveCallback, CallsTheMemberFunctionOnTheObjectItKeeps) {
    IceUtil::Handle<Target> target = new Target;
    eng::Handle<ConfirmRemoveCallback> callback =
        new ConfirmRemoveCallbackImpl<Target, Target>(target.get(), &Target::done);
    EXPECT_EQ(2, target->__getRef());
    callback->confirm();
    EXPECT_EQ(1, target->count);
    callback = nullptr;
    EXPECT_EQ(1, target->__getRef());
}

TEST(DatabaseBatchTimer, ScheduledTaskIsCancelledByCloseAndByDestruction) {
    TempDir temp;
    eng::Handle<Connection> connection = new Connection(temp.file("db"));
    IceUtil::TimerPtr timer = new IceUtil::Timer();
    {
        eng::Handle<DatabaseBatch> closed = new DatabaseBatch(connection, timer);
        closed->close();
        eng::Handle<DatabaseBatch> dropped = new DatabaseBatch(connection, timer);
    }
    timer->destroy();
}

} // namespace
