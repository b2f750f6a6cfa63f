#include "database/Connection.h"
#include "database/FolderLock.h"
#include "database/Player.h"

#include "support/CaptureAppender.h"
#include "support/MachineLacks.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <eng/File>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sched.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Database::FolderInUseException;
using Database::FolderLock;
using Database::FolderLockFailedException;

namespace {

class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override { eng::createDirectory(folder); }

    testsupport::TempDir temp;
    std::string folder = temp.file("serverDB");
};

// One holder at a time, within the process as across processes; the next takes it once the holder
// lets go. Another folder is another lock.
TEST_F(FolderLockTest, OneHolderAtATimeUntilItLetsGo) {
    std::unique_ptr<FolderLock> first(new FolderLock(folder));
    EXPECT_TRUE(first->isHeld());
    try {
        FolderLock second(folder);
        ADD_FAILURE() << "a second holder";
    } catch (const FolderInUseException& e) {
        EXPECT_EQ("the player database " + folder + " is in use by another process", e.message());
    }
    const std::string other = temp.file("other");
    eng::createDirectory(other);
    EXPECT_TRUE(FolderLock(other).isHeld());

    first.reset();
    EXPECT_TRUE(FolderLock(folder).isHeld());
    // The lock file stays, never taken for a record.
    EXPECT_EQ(folder + "/.lock", FolderLock::lockPath(folder));
    EXPECT_TRUE(eng::fileExists(FolderLock::lockPath(folder)));
}

// A process that holds the folder and dies, as a crashed copy of the game does, leaves it free.
TEST_F(FolderLockTest, AHolderThatDiesLeavesTheFolderFree) {
    const std::string path = FolderLock::lockPath(folder);
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        // Only calls that are safe after a fork: the lock as FolderLock takes it, then a wait.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    // Whatever the test's outcome, the child goes: left behind, it would hold the test's output
    // open, and ctest would wait for it.
    struct Reaper {
        pid_t pid;
        ~Reaper() { testsupport::endChild(pid, SIGKILL, std::chrono::seconds(10)); }
    } reaper{child};
    ::close(ready[1]);
    char held = 0;
    pollfd said{ready[0], POLLIN, 0};
    const int waited = ::poll(&said, 1, static_cast<int>(std::chrono::milliseconds(testsupport::PATIENCE).count()));
    const bool told = waited == 1 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
    ASSERT_TRUE(told) << "the child never said whether it holds the lock";
    ASSERT_EQ('y', held);
    EXPECT_THROW(FolderLock{folder}, FolderInUseException);

    ASSERT_EQ(0, ::kill(child, SIGKILL));
    ASSERT_EQ(child, ::waitpid(child, nullptr, 0));
    reaper.pid = -1;
    EXPECT_TRUE(FolderLock(folder).isHeld());
}

// A folder where no lock file can be made holds no lock for anyone: said at Warn, not refused.
TEST_F(FolderLockTest, AFolderWithoutALockFileIsServedUnlockedWithAWarning) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warn("com.corvane.server.database", eng::LEVEL_WARN);
    const std::string missing = temp.file("missing");
    FolderLock lock(missing);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(capture.contains("The player database " + missing + " cannot be written, so it cannot be locked"));
}

// Runs `body` in a child process and returns what it returns: empty when all went well, else what
// went wrong. The child's own assertions would die with it.
std::string inChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string result = body();
        const ssize_t written = ::write(pipeEnds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) result.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended badly: " + result;
    return result;
}

// What a FolderLock of `folder` does: "refused: MESSAGE", "in use", "unlocked" or "held".
std::string lockOutcome(const std::string& folder) {
    try {
        FolderLock lock(folder);
        return lock.isHeld() ? "held" : "unlocked";
    } catch (const FolderLockFailedException& e) {
        return "refused: " + e.message();
    } catch (const FolderInUseException&) {
        return "in use";
    }
}

// A folder that can be written whose lock cannot be taken for another reason than a holder (no
// descriptor left, a lock file left by a copy run as another user; a network folder's lock service
// being down is the same) is refused like a held one, with the reason: unlocked, two servers could
// write over each other's saves.
TEST_F(FolderLockTest, ALockThatCannotBeTakenOverAWritableFolderIsRefusedWithTheReason) {
    const std::string refused = "refused: the player database " + folder + " cannot be locked: ";
    {
        SCOPED_TRACE("no descriptor left");
        struct rlimit old;
        ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &old));
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        struct rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
        const std::string outcome = lockOutcome(folder);
        ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &old));
        EXPECT_EQ(refused + std::strerror(EMFILE), outcome);
    }
    {
        SCOPED_TRACE("a lock file of another user");
        const std::string lockFile = FolderLock::lockPath(folder);
        ASSERT_EQ(0, ::close(::open(lockFile.c_str(), O_RDONLY | O_CREAT, 0600)));
        std::string outcome;
        if (::geteuid() != 0) {
            ASSERT_EQ(0, ::chmod(lockFile.c_str(), 0));
            outcome = lockOutcome(folder);
        } else {
            // Root opens any file: the lock belongs to one user, and another one starts the game,
            // in a folder both may write.
            ASSERT_EQ(0, ::chown(lockFile.c_str(), 65534, 65534));
            ASSERT_EQ(0, ::chmod(temp.path().c_str(), 0755));
            ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
            outcome = inChild([&] {
                if (::setgid(12345) != 0 || ::setuid(12345) != 0) return std::string("cannot become another user");
                return lockOutcome(folder);
            });
        }
        EXPECT_EQ(refused + std::strerror(EACCES), outcome);
    }
}

// Counts the failures of each cause the connection reports.
class FailureCount : public Database::SaveObserver {
public:
    void savingFailed(Database::SaveFailure failure, int, const std::string&) override {
        causes.push_back(static_cast<int>(failure));
    }
    void savingResumed() override {}
    void folderSetAside(const std::string&, const std::string&) override {}
    std::vector<int> causes;
};

// A folder that cannot be written (a read-only file system here) is served without the lock, since
// no server can write it either. Once it can be written, its connection takes the lock before the
// first write: while another server holds it then, nothing is written (the save is kept and the
// player told another copy uses the folder), so that no retry puts old content over that server's
// saves; once free, the lock is taken and held, and the write goes. The read-only disk is a tmpfs
// of a mount namespace of a child process's own.
TEST_F(FolderLockTest, AFolderThatCannotBeWrittenIsServedUnlockedAndLockedBeforeItsFirstWrite) {
    const std::string outcome = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            // Without the right to mount, a user namespace of its own gives it.
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip: no mount namespace";
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            return "skip: no tmpfs of its own";

        std::string failures;
        const auto check = [&](bool condition, const std::string& what) {
            if (!condition) failures += what + "\n";
        };
        testsupport::ScopedLogLevel quiet("com.corvane.server.database", eng::LEVEL_OFF);
        std::shared_ptr<FolderLock> lock;
        try {
            lock.reset(new FolderLock(folder));
        } catch (const std::exception& e) {
            return std::string("a read-only folder was refused: ") + e.what();
        }
        check(!lock->isHeld(), "locked while read-only");
        const eng::Handle<Database::Connection> connection = new Database::Connection(folder);
        const eng::Handle<FailureCount> observer = new FailureCount;
        connection->setSaveObserver(observer);
        connection->setFolderLock(lock);
        const eng::Handle<Database::Player> player = new Database::Player("{\"id\": \"p9\", \"userId\": \"s:9\"}");
        check(!connection->write(player), "written while read-only");

        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, "size=64k") != 0) return "skip: no remount";
        {
            FolderLock other(folder);
            check(other.isHeld(), "another server could not lock the folder");
            player->setCurrencyCurrent(3);
            check(connection->retryUnsaved() == 1, "written while another server holds the folder");
            check(!eng::fileExists(folder + "/ps9"), "a record beside another server's");
            check(observer->causes.size() == 2 &&
                      observer->causes[1] == static_cast<int>(Database::SaveFailure::InUse),
                  "the player was not told another copy uses the folder");
        }
        check(connection->retryUnsaved() == 0, "not written once the folder was free");
        check(lock->isHeld(), "written without the lock");
        check(connection->readPlayer("s:9") && connection->readPlayer("s:9")->getCurrencyCurrent() == 3,
              "the record is not on disk");
        check(lockOutcome(folder) == "in use", "a second server could take the folder");
        return failures;
    });
    if (outcome.compare(0, 6, "skip: ") == 0) THQ_MACHINE_REFUSES(outcome.substr(6));
    EXPECT_EQ("", outcome);
}

} // namespace
