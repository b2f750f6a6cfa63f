// An Ice logger that drops everything, and a scope that makes it Ice's process logger.
//
// Ice's property reader warns on standard error of every line that is no key=value. The game's own
// settings reader names such a line in the log already (util/Configuration), so a read of the same
// file for the player's identity stays quiet; a fuzzer meets such lines by the million.
#ifndef GAMECLIENT_PLATFORM_QUIETICELOGGER_H
#define GAMECLIENT_PLATFORM_QUIETICELOGGER_H

#include <Ice/Initialize.h>
#include <Ice/Logger.h>

#include <string>

namespace Platform {

class QuietIceLogger : public Ice::Logger {
public:
    void print(const std::string&) override {}
    void trace(const std::string&, const std::string&) override {}
    void warning(const std::string&) override {}
    void error(const std::string&) override {}
    std::string getPrefix() override { return std::string(); }
    Ice::LoggerPtr cloneWithPrefix(const std::string&) override { return new QuietIceLogger; }
};

// For its lifetime, what Ice logs without a communicator's own logger (a Properties::load) goes
// nowhere; the logger before comes back after. Meant for the start, before other threads use Ice.
class QuietIceProcessLogger {
public:
    QuietIceProcessLogger() : m_previous(Ice::getProcessLogger()) { Ice::setProcessLogger(new QuietIceLogger); }
    ~QuietIceProcessLogger() { Ice::setProcessLogger(m_previous); }
    QuietIceProcessLogger(const QuietIceProcessLogger&) = delete;
    QuietIceProcessLogger& operator=(const QuietIceProcessLogger&) = delete;

private:
    const Ice::LoggerPtr m_previous;
};

} // namespace Platform

#endif
