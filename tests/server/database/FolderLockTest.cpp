#include "database/FolderLock.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <eng/File>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using Database::FolderInUseException;
using Database::FolderLock;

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
    EXPECT_TRUE(capture.contains("The player database " + missing + " cannot be locked"));
}

} // namespace
