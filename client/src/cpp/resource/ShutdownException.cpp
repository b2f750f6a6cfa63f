/*
 * Builds the exception's text on the first what() and keeps it in the object, so the returned
 * pointer does not refer to a temporary.
 */
#include "resource/ShutdownException.h"

namespace GameClient {

const char* ShutdownException::what() const noexcept {
    if (m_message.empty()) {
        try {
            if (m_sourceFile && m_line > 0)
                m_message = std::string(m_sourceFile) + ":" + std::to_string(m_line) + ": ShutdownException";
            else
                m_message = "ShutdownException";
        } catch (...) {
            // what() is noexcept, so a failed allocation must end here; the emptied text lets a
            // later call try again.
            m_message.clear();
            return "";
        }
    }
    return m_message.c_str();
}

} // namespace GameClient
