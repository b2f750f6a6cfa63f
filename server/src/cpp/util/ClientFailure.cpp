/*
 * Decides which exceptions a client sees as thrown and replaces the others with a fixed sentence.
 * GuardedServant::dispatch wraps the servant's call and asks isForClient; what does not pass is
 * logged first, then answered by the refusal callback or by unexpectedFailure.
 */
#include "util/ClientFailure.h"

#include <Ice/Current.h>
#include <Ice/Exception.h>
#include <Ice/Object.h>

namespace LevelServer {

const char* const UNEXPECTED_FAILURE = "The server could not complete the request";

bool isForClient(const std::exception& failure) {
    return dynamic_cast<const Ice::UserException*>(&failure) != nullptr ||
           dynamic_cast<const Ice::RequestFailedException*>(&failure) != nullptr;
}

Ice::UnknownException unexpectedFailure() {
    // Only `unknown` travels; the file and line stay here.
    return Ice::UnknownException(__FILE__, __LINE__, UNEXPECTED_FAILURE);
}

void logUnexpected(const eng::Logger& logger, const std::string& context, const std::exception& failure) {
    ENG_LOG_ERROR(logger, "%s failed unexpectedly: %s", context, failure.what());
}

GuardedServant::GuardedServant(const Ice::ObjectPtr& servant, const eng::Logger& logger, Refusal refusal)
    : m_servant(servant), m_logger(logger), m_refusal(refusal) {}

bool GuardedServant::dispatch(Ice::Request& request) {
    try {
        // The order of the handlers matters: ResponseSentException is a std::exception too, so
        // behind the general handler it would be logged and replaced as a failure.
        return m_servant->ice_dispatch(request);
    } catch (const Ice::ResponseSentException&) {
        // Ice's own signal to the dispatch that an asynchronous answer went out already.
        throw;
    } catch (const std::exception& e) {
        if (isForClient(e)) throw;
        const std::string& operation = request.getCurrent().operation;
        logUnexpected(m_logger, operation, e);
        // Logging comes before this call because a refusal that throws leaves dispatch here; the
        // line below is reached only when it returns or is null.
        if (m_refusal) m_refusal(operation);
        throw unexpectedFailure();
    } catch (...) {
        const std::string& operation = request.getCurrent().operation;
        ENG_LOG_ERROR(m_logger, "%s failed unexpectedly with an exception of unknown kind", operation);
        if (m_refusal) m_refusal(operation);
        throw unexpectedFailure();
    }
}

} // namespace LevelServer
