/*
 * Reports failed assertions through a replaceable handler, writes debug text to the log and edits
 * strings in place. AssertCheck logs before it calls the handler, which aborts by default; if a
 * replacement returns, the caller carries on.
 */
#include <Gwen/Utility.h>

#include <eng/Logger>

#include <cstdlib>
#include <cwctype>

static eng::Logger logger("com.corvane.gwen.Utility", __FILE__);

namespace Gwen {

namespace {

const std::size_t DEBUG_OUTPUT_LIMIT = 1023;

void abortOnFailure(const std::string&) { std::abort(); }

// The local static is built on first use, so the handler exists even for calls made during static
// initialization.
AssertFailureHandler& failureHandler() {
    static AssertFailureHandler handler(abortOnFailure);
    return handler;
}

} // namespace

void AssertCheck(bool condition, const std::string& message) {
    if (condition)
        return;
    ENG_LOG_ERROR(logger, "Assert: %s", message);
    // Copied so that a handler may replace itself while it runs.
    AssertFailureHandler handler = failureHandler();
    handler(message);
}

AssertFailureHandler SetAssertFailureHandler(AssertFailureHandler handler) {
    AssertFailureHandler previous = failureHandler();
    // An empty handler restores the aborting default.
    failureHandler() = handler ? handler : AssertFailureHandler(abortOnFailure);
    return previous;
}

namespace detail {
void DebugOutput(const std::string& text) {
    if (text.size() > DEBUG_OUTPUT_LIMIT)
        ENG_LOG_DEBUG(logger, "%s", text.substr(0, DEBUG_OUTPUT_LIMIT));
    else
        ENG_LOG_DEBUG(logger, "%s", text);
}
} // namespace detail

namespace StringUtil {

void ToUpper(std::string& text) {
    // The unsigned char cast keeps bytes above 127 from turning negative where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::towupper(static_cast<unsigned char>(c)));
}

// Removes matches everywhere, not just at the ends: "a b " stripped of " " becomes "ab".
void Strip(std::string& text, const std::string& characters) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (characters.find(c) == std::string::npos)
            kept.push_back(c);
    text.swap(kept);
}

} // namespace StringUtil

} // namespace Gwen
