// Holds the in-process server's dispatch of one operation on its way to its servant: a request
// between the level server and the session server (a bridge's adjustLives, say) stopped where it
// is, for as long as a test needs, without a sleep. Install it as the host's observer before the
// server starts:
//
//     const DispatchGatePtr held = new DispatchGate("adjustLives");
//     host.observer = held;
//     ...
//     testsupport::Gate gate;
//     held->holdNext(gate.passage());
//     ... the call is made ...
//     ASSERT_TRUE(gate.waitEntered());
//     ... whatever must happen while it is held ...
//     gate.open();
#ifndef THQ_TESTS_CLIENT_SERVER_DISPATCHGATE_H
#define THQ_TESTS_CLIENT_SERVER_DISPATCHGATE_H

#include <Ice/Instrumentation.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace hosttest {

class DispatchGate : public Ice::Instrumentation::CommunicatorObserver {
public:
    explicit DispatchGate(std::string operation) : m_operation(std::move(operation)) {}

    // The next dispatch of the operation calls `passage` (a testsupport::Gate's) before its servant.
    void holdNext(std::function<void()> passage) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passage = std::move(passage);
    }

    // Called on the dispatching thread, before the servant runs.
    Ice::Instrumentation::DispatchObserverPtr getDispatchObserver(const Ice::Current& current, Ice::Int) override {
        std::function<void()> passage;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (current.operation == m_operation) passage.swap(m_passage);
        }
        if (passage) passage();
        return nullptr;
    }

    Ice::Instrumentation::ObserverPtr getConnectionEstablishmentObserver(const Ice::EndpointPtr&,
                                                                         const std::string&) override {
        return nullptr;
    }
    Ice::Instrumentation::ObserverPtr getEndpointLookupObserver(const Ice::EndpointPtr&) override { return nullptr; }
    Ice::Instrumentation::ConnectionObserverPtr getConnectionObserver(
        const Ice::ConnectionInfoPtr&, const Ice::EndpointPtr&, Ice::Instrumentation::ConnectionState,
        const Ice::Instrumentation::ConnectionObserverPtr&) override {
        return nullptr;
    }
    Ice::Instrumentation::ThreadObserverPtr getThreadObserver(const std::string&, const std::string&,
                                                              Ice::Instrumentation::ThreadState,
                                                              const Ice::Instrumentation::ThreadObserverPtr&) override {
        return nullptr;
    }
    Ice::Instrumentation::InvocationObserverPtr getInvocationObserver(const Ice::ObjectPrx&, const std::string&,
                                                                      const Ice::Context&) override {
        return nullptr;
    }
    void setObserverUpdater(const Ice::Instrumentation::ObserverUpdaterPtr&) override {}

private:
    const std::string m_operation;
    std::mutex m_mutex;
    std::function<void()> m_passage;
};

typedef IceUtil::Handle<DispatchGate> DispatchGatePtr;

} // namespace hosttest

#endif
