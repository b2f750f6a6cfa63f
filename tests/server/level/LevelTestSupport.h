// What the level fixtures share: the recording script engine of their content archives
// (LevelScriptEngine.h), a journal of lines recorded from any thread, the empty reply of a
// recording Ice servant, running work on a level's queue, and LevelTestBase, the manual server
// clock with its task queue, the level-server instance, the content archive with its scripting
// manager, the level's topic and a communicator for the subscribers' sinks.
//
//     class MyFixture : public levelsupport::LevelTestBase {
//         MyFixture() {
//             testsupport::ZipBuilder zip;
//             zip.add("scripts/serverengine.lua", levelsupport::ENGINE).add("scripts/prop/coin.lua", COIN);
//             openScripts(zip);
//             ... scene, topic ...
//         }
//     };
//
// The scripts' callbacks are appended to the global table `calls`, which calls() reads as one
// text joined by "; ".
#ifndef THQ_TESTS_SERVER_LEVEL_LEVELTESTSUPPORT_H
#define THQ_TESTS_SERVER_LEVEL_LEVELTESTSUPPORT_H

#include "LevelScriptEngine.h"

#include "../listeners/ListenersTestSupport.h"
#include "../scripting/ScriptingTestSupport.h"

#include "listeners/LevelTopic.h"
#include "lua/LuaAdapter.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"
#include "util/SliceTypes.h"
#include "util/Utils.h"

#include "support/ZipSupport.h"

#include <eng/Clock>
#include <eng/Random>

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace levelsupport {

// Lines recorded from any thread, and a wait for one to arrive over the network.
class Journal {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool has(const std::string& line) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    // True once the line is recorded; false after a generous bound (a broken test fails, it
    // does not hang).
    bool waitFor(const std::string& line) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
        });
    }
    // True once the line is recorded `count` times.
    bool waitForCount(const std::string& line, long count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::count(m_lines.begin(), m_lines.end(), line) >= count;
        });
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// Answers a request taken by a Blobject servant with an empty reply.
inline void emptyReply(const Ice::Current& current, std::vector<Ice::Byte>& out) {
    Ice::OutputStream result(current.adapter->getCommunicator(), current.encoding);
    result.startEncapsulation();
    result.endEncapsulation();
    result.finished(out);
}

// A task running one function unless it is cancelled.
class WorkTask : public LevelServer::GameTask {
public:
    explicit WorkTask(std::function<void()> work) : m_work(std::move(work)) {}
    void run(bool cancelled) override {
        if (!cancelled)
            m_work();
    }

private:
    std::function<void()> m_work;
};

// Runs `work` on the queue and waits until the queue is idle; what the work throws is thrown here.
inline void runOnQueue(LevelServer::GameTaskQueue& queue, const std::function<void()>& work) {
    std::exception_ptr failure;
    queue.execute(new WorkTask([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    queue.waitUntilIdle();
    if (failure)
        std::rethrow_exception(failure);
}

// The base of the level fixtures. Each fixture opens its content archive (openScripts) and makes
// its scene and topic, and tears them down in its own destructor: the topic closed, the scene
// shut down, the queue destroyed, the manager closed and the communicator destroyed, in the order
// its objects need.
class LevelTestBase : public ::testing::Test {
protected:
    static constexpr uint64_t SEED = 20261214;

    LevelTestBase() {
        LevelServer::linkContractBindings();
        LevelServer::sharedRandom().setSeed(SEED);
    }

    // The content archive and the scripting manager that reads it.
    void openScripts(const testsupport::ZipBuilder& zip) {
        archive.open(zip);
        manager = new LevelServer::ScriptingManager(new scriptingtest::MapGOLoader(), clock);
    }

    // The clock steps on and the queue runs what fell due.
    void advance(const IceUtil::Time& t) {
        clock->advance(t);
        queue->waitUntilIdle();
    }

    void onQueue(const std::function<void()>& work) { runOnQueue(*queue, work); }

    // The scripts' callbacks so far, joined by "; ", read on the test's thread.
    std::string calls() { return scriptingtest::evalText(*manager, "return table.concat(calls, '; ')"); }
    std::string lua(const std::string& code) { return scriptingtest::evalText(*manager, code); }
    // Makes the object the Lua global `name`.
    template <class T>
    void setGlobal(const char* name, const eng::Handle<T>& object) {
        lua_State* L = manager->getLuaState().getState();
        LevelServer::pushLuaObject(L, object);
        lua_setglobal(L, name);
    }

    // A subscriber, activated as the character `entityId`.
    eng::Handle<listenerstest::RecordingSink> subscribe(const std::string& entityId) {
        eng::Handle<listenerstest::RecordingSink> sink(new listenerstest::RecordingSink(communicator));
        eng::Handle<LevelServer::LevelObserver> observer = topic->subscribe(sink);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        return sink;
    }

    // Every update the sink has received so far, after a flush.
    std::vector<std::string> received(const eng::Handle<listenerstest::RecordingSink>& sink) {
        topic->flushObservers();
        return sink->updates();
    }

    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    eng::Handle<LevelServer::GameTaskQueue> queue{new LevelServer::GameTaskQueue(clock)};
    eng::Handle<LevelServer::LSInstance> instance{new LevelServer::LSInstance(nullptr, nullptr)};
    scriptingtest::ScriptArchive archive;
    eng::Handle<LevelServer::ScriptingManager> manager;
    eng::Handle<LevelServer::LevelTopic> topic;
    Ice::CommunicatorPtr communicator{listenerstest::makeCommunicator()};
};

} // namespace levelsupport

#endif
