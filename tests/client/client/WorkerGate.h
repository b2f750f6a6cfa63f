// Holds the client's worker until it is opened: what a level hands the worker meanwhile (its
// asset loading) waits behind it. A test opens it at the latest when the test ends (OpenGateOnExit),
// so that one that stopped early does not leave the worker, and the executor's destroy that joins
// it, waiting for ever.
#ifndef THQ_TESTS_CLIENT_CLIENT_WORKERGATE_H
#define THQ_TESTS_CLIENT_CLIENT_WORKERGATE_H

#include "util/GameTask.h"

#include <future>
#include <mutex>

namespace clienttest {

class WorkerGate : public GameClient::GameTask {
public:
    WorkerGate() : opened(promise.get_future().share()) {}
    void run(bool) override { opened.wait(); }
    void open() {
        std::call_once(once, [this] { promise.set_value(); });
    }

private:
    std::promise<void> promise;
    std::shared_future<void> opened;
    std::once_flag once;
};

class OpenGateOnExit {
public:
    explicit OpenGateOnExit(const eng::Handle<WorkerGate>& gate) : gate(gate) {}
    ~OpenGateOnExit() { gate->open(); }

private:
    const eng::Handle<WorkerGate> gate;
};

} // namespace clienttest

#endif
