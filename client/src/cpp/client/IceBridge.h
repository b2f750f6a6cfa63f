// The two adapters that let the Ice runtime live inside the client. The client installs both in
// the initialisation data from which every communicator of its connections is made.
//
// LoggerI sends what Ice logs into the program's own logging, under the logger "com.zeroc.ice"
// (the client enables it with "log4j.logger.com.zeroc.ice"): print at Info, trace as
// "<category>: <message>" at Trace, warnings at Warn, errors at Error, each only when that
// logger's threshold lets the level through, and without a source file or line.
//
// DispatcherI makes every incoming call and every completion that Ice routes through the
// dispatcher run on the main thread: it wraps the call in a task on the window's mainQueue and
// returns at once, and the next frame's run of the queue runs it, in the order Ice handed the
// calls over. A call still queued when the queue is destroyed runs then, once, all the same,
// so Ice never waits for a dispatch that cannot come.
#ifndef GAMECLIENT_CLIENT_ICEBRIDGE_H
#define GAMECLIENT_CLIENT_ICEBRIDGE_H

#include "util/GameTask.h"

#include <eng/Logger>

#include <Ice/Dispatcher.h>
#include <Ice/Logger.h>

#include <string>

namespace GameClient {

class LoggerI : public Ice::Logger {
public:
    // Writes under "com.zeroc.ice".
    LoggerI();
    // Writes under the prefix itself as the logger's name (cloneWithPrefix).
    explicit LoggerI(const std::string& prefix);

    void print(const std::string& message) override;
    void trace(const std::string& category, const std::string& message) override;
    void warning(const std::string& message) override;
    void error(const std::string& message) override;
    std::string getPrefix() override;
    Ice::LoggerPtr cloneWithPrefix(const std::string& prefix) override;

private:
    void pass(int level, const std::string& message) const;

    eng::Logger m_logger;
};

class DispatcherI : public Ice::Dispatcher {
public:
    // The queue the calls go to; an empty handle makes every dispatch throw
    // eng::NullHandleException.
    explicit DispatcherI(const GameTaskQueuePtr& queue);

    // Any Ice thread. The connection is not used.
    void dispatch(const Ice::DispatcherCallPtr& call, const Ice::ConnectionPtr& connection) override;

private:
    const GameTaskQueuePtr m_queue;
};

} // namespace GameClient

#endif
