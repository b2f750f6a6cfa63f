#include "util/GameTask.h"

#include <eng/Format>
#include <eng/Logger>

#include <exception>

namespace GameClient {

namespace {

// The line is the caller's logger's, without a line number: one of this file would mislead.
void logFailure(const eng::Logger& logger, const std::string& message) {
    if (logger.isEnabled(eng::LEVEL_ERROR)) logger.logUnfiltered(eng::LEVEL_ERROR, message);
}

} // namespace

void runGameTask(const eng::Logger& logger, const GameTaskPtr& task, bool cancelled) {
    try {
        task->run(cancelled);
    } catch (const std::exception& e) {
        logFailure(logger, eng::formatString("uncaught exception:\n%s", e.what()));
    } catch (...) {
        logFailure(logger, "unknown exception");
    }
}

} // namespace GameClient
