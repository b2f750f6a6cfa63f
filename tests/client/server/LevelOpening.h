// The lobby's countdown run out on a clock that the test moves, so that an open lobby's level
// opens without a minute's wait: give the host a SkippingClock as its level clock, bring the
// players into the level, then `openTheLevel`. Until then the level is locked: the game waits for
// other players, and nothing in it is won or lost.
#ifndef THQ_TESTS_CLIENT_SERVER_LEVELOPENING_H
#define THQ_TESTS_CLIENT_SERVER_LEVELOPENING_H

#include "LocalClient.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace hosttest {

// Real time that a test moves ahead: the waits on it are told of each skip.
class SkippingClock : public eng::Clock {
public:
    IceUtil::Time now() const override {
        std::lock_guard<std::mutex> lock(mutex);
        return eng::monotonicClock()->now() + offset;
    }
    void skip(const IceUtil::Time& by) {
        std::vector<eng::ClockObserver*> told;
        {
            std::lock_guard<std::mutex> lock(mutex);
            offset += by;
            told = observers;
        }
        for (eng::ClockObserver* observer : told) observer->clockMoved();
    }
    void addObserver(eng::ClockObserver* observer) override {
        std::lock_guard<std::mutex> lock(mutex);
        observers.push_back(observer);
    }
    void removeObserver(eng::ClockObserver* observer) override {
        std::lock_guard<std::mutex> lock(mutex);
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }

private:
    mutable std::mutex mutex;
    IceUtil::Time offset;
    std::vector<eng::ClockObserver*> observers;
};

// The sessions' keep-alives: each session server passes its player's on to the player's level
// session, through the level's task queue, which logs it (the lobby's debug lines must reach
// `capture`). Once every line is there, the queue has also run what the clients sent the level
// before.
inline bool pingThroughTheLevel(const testsupport::CaptureAppender& capture,
                                const std::vector<localclient::LocalClient*>& clients) {
    const size_t before = capture.count(": ping: playerId=");
    for (localclient::LocalClient* client : clients) client->session->ice_ping();
    return localclient::eventually([&] { return capture.count(": ping: playerId=") >= before + clients.size(); });
}

// The lobby's countdown (60 s) runs out: the level opens, and every client hears it. The clients
// keep their sessions alive on the way, as the game's client does, so that the lobby keeps its
// players; each ping reaches the level before the clock moves on.
inline void openTheLevel(SkippingClock& clock, const testsupport::CaptureAppender& capture,
                         const std::vector<localclient::LocalClient*>& clients) {
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(pingThroughTheLevel(capture, clients)) << "a keep-alive never reached the level";
        clock.skip(IceUtil::Time::seconds(31));
    }
    for (localclient::LocalClient* client : clients)
        ASSERT_TRUE(localclient::eventually([&] { return localclient::decode(*client).unlocks > 0; }))
            << "the level never opened";
}

} // namespace hosttest

#endif
