// Helpers of the connection layer's tests: a callback that records the session helper's
// notifications, and a dispatcher that holds them until the test, standing in for the client's
// main thread, runs them.
#ifndef THQ_TESTS_CLIENT_NETWORK_NETWORKFIXTURE_H
#define THQ_TESTS_CLIENT_NETWORK_NETWORKFIXTURE_H

#include "network/SessionHelper.h"
#include "network/SessionHelperCallback.h"

#include <Ice/Ice.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace networktest {

class RecordingCallback : public GameClient::SessionHelperCallback {
public:
    struct Event {
        std::string name;
        GameClient::SessionHelper* helper;
        std::string message; // connectFailed only
    };

    void createdCommunicator(const GameClient::SessionHelperPtr& helper) override {
        record({"createdCommunicator", helper.get(), ""});
    }
    void connected(const GameClient::SessionHelperPtr& helper) override {
        record({"connected", helper.get(), ""});
        if (onConnected) onConnected(helper);
    }
    void disconnected(const GameClient::SessionHelperPtr& helper) override {
        record({"disconnected", helper.get(), ""});
    }
    void connectFailed(const GameClient::SessionHelperPtr& helper, const IceUtil::Exception&,
                       const std::string& message) override {
        record({"connectFailed", helper.get(), message});
    }

    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Event& event : events()) result.push_back(event.name);
        return result;
    }
    // Waits until a notification of that name has arrived.
    bool waitFor(const std::string& name, std::chrono::milliseconds within = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, within, [&] {
            for (const Event& event : m_events)
                if (event.name == name) return true;
            return false;
        });
    }

    // Runs inside connected, after it was recorded (a test's client that fails there).
    std::function<void(const GameClient::SessionHelperPtr&)> onConnected;

private:
    void record(const Event& event) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};
typedef eng::Handle<RecordingCallback> RecordingCallbackPtr;

// Keeps dispatched calls until runUntil runs them on the test's thread.
class QueueDispatcher : public Ice::Dispatcher {
public:
    void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(call);
        }
        m_changed.notify_all();
    }

    size_t pending() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }
    bool waitForPending(size_t count, std::chrono::milliseconds within = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, within, [&] { return m_calls.size() >= count; });
    }
    // Runs the calls queued so far, as one run of a main queue would.
    void runPending() {
        std::deque<Ice::DispatcherCallPtr> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            calls.swap(m_calls);
        }
        for (const Ice::DispatcherCallPtr& call : calls) call->run();
    }
    // Runs the queued calls, and those that arrive meanwhile, until `done` holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            Ice::DispatcherCallPtr call;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (done()) return true;
                if (!m_changed.wait_until(lock, deadline, [&] { return !m_calls.empty(); })) return done();
                call = m_calls.front();
                m_calls.pop_front();
            }
            call->run();
        }
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Ice::DispatcherCallPtr> m_calls;
};
typedef IceUtil::Handle<QueueDispatcher> QueueDispatcherPtr;

// True when the communicator has been destroyed.
inline bool isDestroyed(const Ice::CommunicatorPtr& communicator) {
    try {
        communicator->stringToProxy("probe:tcp -h 127.0.0.1 -p 1");
        return false;
    } catch (const Ice::CommunicatorDestroyedException&) {
        return true;
    }
}

} // namespace networktest

#endif
