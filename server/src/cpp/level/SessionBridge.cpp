/*
 * Counts the calls sent to the session service and holds back callbacks until the count is zero
 * again. Each call goes through counted, and its answer, good or bad, comes back through answered;
 * both share the count and the waiting list under one mutex.
 */
#include "level/SessionBridge.h"

#include <Ice/Ice.h>

namespace LevelServer {

namespace {

// The answer of one counted call, whatever it is.
class Answer : public IceUtil::Shared {
public:
    explicit Answer(const eng::Handle<SessionBridge>& bridge) : m_bridge(bridge) {}
    void completed(const Ice::AsyncResultPtr&) { m_bridge->answered(); }

private:
    const eng::Handle<SessionBridge> m_bridge;
};

} // namespace

SessionBridge::SessionBridge(const GameServer::SessionCallbackBridgePrx& proxy) : m_proxy(proxy) {}

void SessionBridge::counted(const std::function<void(const Ice::CallbackPtr&)>& send) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before sending, because the answer may arrive on another thread before send
        // returns.
        ++m_underWay;
    }
    try {
        send(Ice::newCallback(new Answer(this), &Answer::completed));
    } catch (...) {
        // No answer will come for a failed send, so the count is taken back here, which may run
        // waiting callbacks on this thread.
        answered();
        throw;
    }
}

void SessionBridge::adjustLives(int change) {
    counted([&](const Ice::CallbackPtr& answer) { m_proxy->begin_adjustLives(change, answer); });
}

void SessionBridge::addCoins(int amount) {
    counted([&](const Ice::CallbackPtr& answer) { m_proxy->begin_addCoins(amount, answer); });
}

void SessionBridge::leaveLevel(const std::string& lobbyId, const std::string& record, bool completed) {
    counted([&](const Ice::CallbackPtr& answer) { m_proxy->begin_leaveLevel(lobbyId, record, completed, answer); });
}

bool SessionBridge::whenSettled(const std::function<void()>& settled) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_underWay > 0) {
            // Checked and queued under one lock; otherwise the last answer could slip in between
            // and leave the callback waiting.
            m_settled.push_back(settled);
            return false;
        }
    }
    settled();
    return true;
}

void SessionBridge::answered() {
    std::vector<std::function<void()> > settled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With two calls under way, the first answer leaves 1 and returns; the second reaches 0
        // and takes the list.
        if (--m_underWay > 0) return;
        settled.swap(m_settled);
    }
    // Run outside the lock, so a callback may use the bridge again without deadlock.
    for (const std::function<void()>& run : settled) run();
}

} // namespace LevelServer
