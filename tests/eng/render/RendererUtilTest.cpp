/*
 * Checks the deferred deletion of GL names. Expiring a buffer or texture only queues its name,
 * which can happen on a thread without GL, and flushExpired later hands the queued names to GL
 * from the thread that calls it. The queues are shared by the whole process, so the fixture
 * empties them before each test.
 */
#include <eng/GL>
#include <eng/Logger>
#include <eng/RendererUtil>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class RendererUtilTest : public ::testing::Test {
protected:
    RendererUtilTest() : scoped(&gl) {
        // Names left over from earlier tests go to this recorder first and are then wiped from its
        // log, so each test starts with empty queues and an empty log.
        eng::RendererUtil::flushExpired();
        gl.clearCalls();
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
};

TEST_F(RendererUtilTest, EmptyListsMakeNoCall) {
    // Trace output is on, so the empty capture below shows that a flush with nothing to do is
    // silent even at the most detailed level.
    testsupport::ScopedLogLevel trace("com.corvane.eng.RendererUtil", eng::LEVEL_TRACE);
    testsupport::CaptureAppender capture;
    eng::RendererUtil::flushExpired();
    EXPECT_TRUE(gl.calls().empty());
    EXPECT_EQ(0u, capture.size());
}

TEST_F(RendererUtilTest, NamesExpiredOnAWorkerAreDeletedInOneCallPerKindBuffersFirst) {
    testsupport::ScopedLogLevel trace("com.corvane.eng.RendererUtil", eng::LEVEL_TRACE);
    testsupport::CaptureAppender capture;
    std::thread worker([] {
        eng::RendererUtil::textureExpired(5);
        eng::RendererUtil::textureExpired(7);
        eng::RendererUtil::bufferExpired(3);
        eng::RendererUtil::bufferExpired(3);
    });
    worker.join();
    EXPECT_TRUE(gl.calls().empty());

    eng::RendererUtil::flushExpired();
    // A name queued twice goes to GL twice; GL ignores what is already gone.
    EXPECT_EQ((std::vector<std::string>{"deleteBuffers(2,[3,3])", "deleteTextures(2,[5,7])"}), gl.calls());
    EXPECT_EQ(1u, capture.count("glDeleteTextures: [5,7]"));
    EXPECT_EQ(1u, capture.count("free VBO id: [3,3]"));
    EXPECT_EQ(1u, capture.count("textureExpired: 5"));

    // The first flush emptied the queues, so the same names do not go to GL a second time.
    gl.clearCalls();
    eng::RendererUtil::flushExpired();
    EXPECT_TRUE(gl.calls().empty());
}

// Names expired while flushes run are deleted exactly once, by this flush or
// a later one.
TEST_F(RendererUtilTest, ExpiringWhileFlushingLosesNothing) {
    const unsigned perThread = 2000;
    std::atomic<bool> done(false);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < 4; ++t) {
        workers.emplace_back([t, perThread] {
            for (unsigned i = 0; i < perThread; ++i) {
                // Gives each thread its own range and avoids 0, which is no object name: thread 1
                // starts at 1 * 2000 + 0 + 1 = 2001 and thread 3 ends at 8000. Odd i makes a
                // buffer, even i a texture.
                const unsigned name = t * perThread + i + 1;
                if (i % 2) {
                    eng::RendererUtil::bufferExpired(name);
                } else {
                    eng::RendererUtil::textureExpired(name);
                }
            }
        });
    }
    // Waiting for the workers on a thread of its own leaves the main thread free to flush while
    // they are still queueing, which is the overlap this test is after.
    std::thread joiner([&] {
        for (std::thread& w : workers) w.join();
        done = true;
    });
    while (!done) eng::RendererUtil::flushExpired();
    joiner.join();
    // Picks up names queued after the last flush of the loop but before done was seen.
    eng::RendererUtil::flushExpired();

    // A multiset keeps repeats, so a name deleted twice shows up as well as one that was lost.
    std::multiset<unsigned> deleted;
    for (const std::string& call : gl.calls()) {
        // For "deleteBuffers(2,[3,3])" this leaves "3,3])", and the two pop_back calls take off
        // the closing parenthesis and bracket.
        std::string list = call.substr(call.find('[') + 1);
        list.pop_back();
        list.pop_back();
        std::istringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) deleted.insert(static_cast<unsigned>(std::stoul(item)));
    }
    EXPECT_EQ(4 * perThread, deleted.size());
    for (unsigned name = 1; name <= 4 * perThread; ++name) ASSERT_EQ(1u, deleted.count(name)) << name;
}

} // namespace
