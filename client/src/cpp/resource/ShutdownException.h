// Thrown by the requests of a loader bucket that has been shut down (the client is quitting), so
// that a loading job running on another thread ends at its next request. The caches let it pass
// unchanged; every other load failure is logged and answered with nothing.
#ifndef GAMECLIENT_RESOURCE_SHUTDOWNEXCEPTION_H
#define GAMECLIENT_RESOURCE_SHUTDOWNEXCEPTION_H

#include <exception>
#include <string>

namespace GameClient {

class ShutdownException : public std::exception {
public:
    // sourceFile must be a static text (__FILE__); it may be null.
    ShutdownException(const char* sourceFile, int line) : m_sourceFile(sourceFile), m_line(line) {}

    // "<file>:<line>: ShutdownException", or only "ShutdownException" without a file or a positive
    // line; the empty text when the text cannot be built.
    const char* what() const noexcept override;

    const char* sourceFile() const { return m_sourceFile; }
    int line() const { return m_line; }

private:
    const char* m_sourceFile;
    int m_line;
    // Built by the first what().
    mutable std::string m_message;
};

} // namespace GameClient

#endif
