// A deliberate data race, for the ThreadSanitizer phase to find: a servant's dispatch, on the
// server thread pool of a real Ice adapter (127.0.0.1, a port the system picks), writes an int,
// and another thread writes it too, with nothing between the two writes that orders them. The
// phase's test (ExpectRaceReport.cmake) runs this program and expects the checker's report to name
// both writes; if it finds none, the phase has gone blind to the project's code on Ice's threads.
//
// The other thread learns of the dispatch through a relaxed atomic, which the checker takes for no
// ordering at all; the client asks with a oneway ping, so no reply carries the servant's write back
// to it. The checker sees the race whatever the timing: the wait only makes sure both writes are made.
#include <Ice/Ice.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// Not in an unnamed namespace, and read at the end: a variable that nothing reads could lose
// its writes to the optimiser.
int raced = 0;

namespace {

std::atomic<bool> dispatched(false);

class RacingServant : public Ice::Object {
public:
    void ice_ping(const Ice::Current&) const override {
        raced = 1;
        dispatched.store(true, std::memory_order_relaxed);
    }
};

// Returns whether the dispatch was seen within the deadline.
bool writeBesideTheDispatch() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!dispatched.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    raced = 2;
    return true;
}

} // namespace

int main() {
    Ice::InitializationData serverInit;
    serverInit.properties = Ice::createProperties();
    serverInit.properties->setProperty("Race.Endpoints", "tcp -h 127.0.0.1 -p 0");
    Ice::CommunicatorPtr server = Ice::initialize(serverInit);
    // The client has a communicator of its own, so the ping travels over a real connection and is
    // dispatched on the server's thread pool, not in the caller's thread.
    Ice::CommunicatorPtr client = Ice::initialize();
    bool written = false;
    try {
        Ice::ObjectAdapterPtr adapter = server->createObjectAdapter("Race");
        Ice::ObjectPrx target = adapter->add(new RacingServant, Ice::stringToIdentity("race"));
        adapter->activate();
        bool other = false;
        std::thread writer([&other] { other = writeBesideTheDispatch(); });
        client->stringToProxy(server->proxyToString(target))->ice_oneway()->ice_ping();
        writer.join();
        written = other;
    } catch (const Ice::Exception& ex) {
        std::fprintf(stderr, "dispatch-race: %s\n", ex.what());
    }
    client->destroy();
    server->destroy();
    if (!written) {
        std::fprintf(stderr, "dispatch-race: the ping was not dispatched within 60 s\n");
        return 2;
    }
    // After the communicators' threads have ended: ordered after both writes.
    std::printf("dispatch-race: both writes made, the last %d\n", raced);
    return 0;
}
