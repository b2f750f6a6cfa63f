#include "util/GameTaskExecutor.h"

#include <eng/Logger>

static eng::Logger logger("com.corvane.util.GameTaskExecutor", __FILE__);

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
    Lock lock(*this);
    if (m_stop) return false;
    m_stop = true;
    notify();
    // Under the monitor, so tasks handed over meanwhile wait until these have had their run.
    // They stay in m_pending: the worker leaves at its next look at the flag and never runs them.
    for (std::vector<GameTaskPtr>::const_iterator it = m_pending.begin(); it != m_pending.end(); ++it) {
        runGameTask(logger, *it, true);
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
            runGameTask(logger, *it, false);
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
