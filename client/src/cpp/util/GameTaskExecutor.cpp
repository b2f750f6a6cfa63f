#include "util/GameTaskExecutor.h"

#include <eng/Logger>

static eng::Logger gameTaskExecutorLogger("com.corvane.util.GameTaskExecutor", __FILE__);

namespace GameClient {

GameTaskExecutorImpl::GameTaskExecutorImpl() : IceUtil::Thread("GameTaskExecutor"), m_stop(false) {}

void GameTaskExecutorImpl::execute(const GameTaskPtr& task) {
    Lock lock(*this);
    // The worker waits only when it finds nothing pending, so only the first task of a batch
    // needs to wake it.
    if (m_pending.empty()) notify();
    m_pending.push_back(task);
}

bool GameTaskExecutorImpl::destroy() {
    std::vector<GameTaskPtr> cancelled;
    {
        Lock lock(*this);
        if (m_stop) return false;
        m_stop = true;
        notify();
        // The tasks stay in m_pending as well: the worker leaves at its next look at the flag
        // and never runs them, and they are released with the executor.
        cancelled = m_pending;
    }
    // Without the monitor, which is not recursive: a cancelled task that hands work to this
    // executor (never run now) must not deadlock the shutdown.
    for (std::vector<GameTaskPtr>::const_iterator it = cancelled.begin(); it != cancelled.end(); ++it) {
        runGameTask(gameTaskExecutorLogger, *it, true);
    }
    return true;
}

void GameTaskExecutorImpl::run() {
    for (;;) {
        // Declared before the lock: the batch's tasks are released after it.
        std::vector<GameTaskPtr> batch;
        {
            Lock lock(*this);
            if (m_stop) return;
            if (m_pending.empty()) {
                wait();
                if (m_stop) return;
            }
            batch.swap(m_pending);
        }
        for (std::vector<GameTaskPtr>::const_iterator it = batch.begin(); it != batch.end(); ++it) {
            runGameTask(gameTaskExecutorLogger, *it, false);
        }
    }
}

GameTaskExecutor::GameTaskExecutor() : m_impl(new GameTaskExecutorImpl), m_joinable(false) {}

GameTaskExecutor::~GameTaskExecutor() {}

void GameTaskExecutor::start() {
    m_thread = m_impl->start();
    m_joinable = true;
}

void GameTaskExecutor::execute(const GameTaskPtr& task) { m_impl->execute(task); }

void GameTaskExecutor::destroy() {
    m_impl->destroy();
    if (m_joinable) {
        m_joinable = false;
        m_thread.join();
    }
}

} // namespace GameClient
