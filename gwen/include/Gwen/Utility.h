// The toolkit's assertion and debug output, and the two string utilities of accelerator texts.
#ifndef GWEN_UTILITY_H
#define GWEN_UTILITY_H

#include <eng/Format>

#include <cstddef>
#include <functional>
#include <string>

namespace Gwen {

// Called when an assertion fails, after the failure has been logged. The default aborts the
// process; tests install one that throws.
typedef std::function<void(const std::string& message)> AssertFailureHandler;

// Logs "Assert: <message>" at Error and calls the failure handler when the condition is false.
void AssertCheck(bool condition, const std::string& message);
// Installs a failure handler and returns the previous one; an empty handler restores the default.
AssertFailureHandler SetAssertFailureHandler(AssertFailureHandler handler);

namespace detail {
void DebugOutput(const std::string& text);
}

// Formats with the engine's typed formatter and logs the text (cut to 1023 bytes) at Debug. The
// format is a literal of the program, never outside text.
template <std::size_t N, class... A>
void DebugPrint(const char (&format)[N], const A&... args) {
    detail::DebugOutput(eng::formatString(format, args...));
}

namespace StringUtil {
// Upper-cases every byte in place with the C library's wide upper-casing of that byte.
void ToUpper(std::string& text);
// Removes every byte that occurs in `characters`, keeping the order of the rest.
void Strip(std::string& text, const std::string& characters);
} // namespace StringUtil

} // namespace Gwen

#endif
