// What a client hears of a failure that it did not cause.
//
// Ice answers an exception that escapes a servant with a text of its own making: for an engine or
// standard exception "c++ exception: " and its what(), which for the engine's exceptions holds the
// source file, the line and a stack trace with code addresses; for Ice's local exceptions the
// source file and line where they were raised. None of that is for a client. A failure the client
// may see as it is passes unchanged: the contract's own refusals (user exceptions, whose reasons
// are written for the player) and Ice's "not there" kind (object, facet or operation), which carry
// only what the request named. Anything else is logged at Error with its details and answered
// with the operation's declared refusal holding the plain sentence below, or, for an operation
// that declares none, with Ice's unknown exception holding that sentence and nothing else.
//
// Servants that a client reaches are registered behind a GuardedServant, which does this for the
// exceptions their operations throw; asynchronous answers go through answerFailure.
#ifndef LEVELSERVER_UTIL_CLIENTFAILURE_H
#define LEVELSERVER_UTIL_CLIENTFAILURE_H

#include <eng/Logger>

#include <Ice/DispatchInterceptor.h>
#include <Ice/LocalException.h>

#include <exception>
#include <string>

namespace LevelServer {

// The sentence a client gets for a failure of the server's own.
extern const char* const UNEXPECTED_FAILURE;

// True for a failure that may reach a client unchanged (see above).
bool isForClient(const std::exception& failure);

// Ice's unknown exception holding only UNEXPECTED_FAILURE: the answer of an operation that
// declares no exception of its own.
Ice::UnknownException unexpectedFailure();

// Logs an unexpected failure of `context` (an operation, a completion) at Error, with its details.
void logUnexpected(const eng::Logger& logger, const std::string& context, const std::exception& failure);

// Answers an asynchronous request that failed with `failure`: unchanged when the client may see
// it, otherwise logged and answered with `refusal` (the operation's declared exception holding
// UNEXPECTED_FAILURE, or unexpectedFailure()).
template <class Callback>
void answerFailure(const Callback& cb, const std::exception& failure, const std::exception& refusal,
                   const eng::Logger& logger, const std::string& context) {
    if (isForClient(failure)) {
        cb->ice_exception(failure);
        return;
    }
    logUnexpected(logger, context, failure);
    cb->ice_exception(refusal);
}

// Dispatches every request to one servant and turns what it throws into what a client may see.
class GuardedServant : public Ice::DispatchInterceptor {
public:
    // Throws the exception that `operation` declares for a refusal, holding UNEXPECTED_FAILURE;
    // returns for an operation that declares none.
    typedef void (*Refusal)(const std::string& operation);

    // `logger` must outlive the guard (loggers are static); `refusal` may be null when no
    // operation of the servant declares an exception.
    GuardedServant(const Ice::ObjectPtr& servant, const eng::Logger& logger, Refusal refusal = nullptr);

    bool dispatch(Ice::Request& request) override;

    const Ice::ObjectPtr& getServant() const { return m_servant; }

private:
    const Ice::ObjectPtr m_servant;
    const eng::Logger& m_logger;
    const Refusal m_refusal;
};

} // namespace LevelServer

#endif
