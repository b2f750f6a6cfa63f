#include "client/IceBridge.h"

#include "client/ClientConstants.h"

#include <Ice/Connection.h>

namespace GameClient {

LoggerI::LoggerI() : m_logger(LoggerNames::Ice) {}

LoggerI::LoggerI(const std::string& prefix) : m_logger(prefix) {}

void LoggerI::pass(int level, const std::string& message) const {
    if (m_logger.isEnabled(level)) m_logger.logUnfiltered(level, message);
}

void LoggerI::print(const std::string& message) {
    pass(eng::LEVEL_INFO, message);
}

void LoggerI::trace(const std::string& category, const std::string& message) {
    if (m_logger.isEnabled(eng::LEVEL_TRACE)) m_logger.logUnfiltered(eng::LEVEL_TRACE, category + ": " + message);
}

void LoggerI::warning(const std::string& message) {
    pass(eng::LEVEL_WARN, message);
}

void LoggerI::error(const std::string& message) {
    pass(eng::LEVEL_ERROR, message);
}

std::string LoggerI::getPrefix() {
    return m_logger.name();
}

Ice::LoggerPtr LoggerI::cloneWithPrefix(const std::string& prefix) {
    return new LoggerI(prefix);
}

namespace {

// Runs one Ice call on the queue's thread. The cancelled flag is not looked at: a call that is
// never run would leave its Ice thread, or a communicator being destroyed, waiting for it.
class DispatchGameTask : public GameTask {
public:
    explicit DispatchGameTask(const Ice::DispatcherCallPtr& call) : m_call(call) {}

    void run(bool) override { m_call->run(); }

private:
    const Ice::DispatcherCallPtr m_call;
};

} // namespace

DispatcherI::DispatcherI(const GameTaskQueuePtr& queue) : m_queue(queue) {}

void DispatcherI::dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr&) {
    m_queue->enqueue(new DispatchGameTask(call));
}

} // namespace GameClient
