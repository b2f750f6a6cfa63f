/*
 * Records where an exception was raised and turns that into readable text. The constructors
 * capture the call stack at once, through symbol lookups that share a process-wide cache under one
 * mutex. The text is put together later, when what() or the stream operator calls the virtual
 * print(), so derived classes can add their own name and system error text.
 */
#include <eng/Exception>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <unordered_map>

namespace eng {

namespace {

const int kMaxFrames = 20;

// dladdr and the demangler are not safe to call from several threads at once.
std::mutex& symbolMutex() {
    static std::mutex m;
    return m;
}

std::string symbolName(void* address) {
    Dl_info info;
    // The fallback below reads dli_fname even after dladdr has failed, so the fields must start as
    // null.
    std::memset(&info, 0, sizeof info);
    if (dladdr(address, &info) && info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        std::string name = (status == 0 && demangled) ? demangled : info.dli_sname;
        std::free(demangled);
        return name;
    }
    std::ostringstream os;
    // Without a symbol, the offset from the module's load address is given: 0x7f0000001a30 in a
    // libx.so loaded at 0x7f0000000000 becomes "libx.so+0x1a30".
    if (info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        os << (slash ? slash + 1 : info.dli_fname) << "+0x" << std::hex
           << (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
    } else {
        os << address;
    }
    return os.str();
}

// Names already looked up, by return address: dladdr searches every symbol table of the process,
// and code that refuses bad input throws from the same few places again and again. Bounded, so that
// a long run holds no more than a few thousand names. Guarded by symbolMutex.
const std::string& cachedSymbolName(void* address) {
    static std::unordered_map<void*, std::string> names;
    const auto found = names.find(address);
    if (found != names.end()) return found->second;
    // Cleared before the insert, so the returned reference holds until a later lookup empties the
    // map; the caller copies the name under the same lock.
    if (names.size() >= 4096) names.clear();
    return names.emplace(address, symbolName(address)).first->second;
}

} // namespace

void captureStackTrace(std::string& out) {
    void* frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    if (n <= 0) return;
    std::lock_guard<std::mutex> lock(symbolMutex());
    for (int i = 0; i < n; ++i) {
        out += " : ";
        // backtrace lists the innermost call first, so three frames are numbered 2, 1, 0. In a
        // stack deeper than kMaxFrames the outermost callers are cut off.
        out += std::to_string(n - 1 - i);
        out += " : ";
        out += cachedSymbolName(frames[i]);
        out += " : ";
        out += '\n';
    }
}

Exception::Exception(const char* sourceFile, int line) : m_sourceFile(sourceFile), m_line(line) {
    captureStackTrace(m_stackTrace);
}

Exception::Exception(const char* sourceFile, int line, const std::string& message)
    : m_sourceFile(sourceFile), m_line(line), m_message(message) {
    captureStackTrace(m_stackTrace);
}

// The trace is copied, not captured again, so a copy still shows where the original was
// constructed.
Exception::Exception(const Exception& other)
    : std::exception(other),
      m_sourceFile(other.m_sourceFile),
      m_line(other.m_line),
      m_stackTrace(other.m_stackTrace),
      m_text(other.m_text),
      m_message(other.m_message) {}

Exception& Exception::operator=(const Exception& other) {
    m_sourceFile = other.m_sourceFile;
    m_line = other.m_line;
    m_stackTrace = other.m_stackTrace;
    m_text = other.m_text;
    m_message = other.m_message;
    return *this;
}

Exception::~Exception() {}

// Built on demand because virtual calls made in the constructor would reach only the base
// versions. The pointer refers to m_text and must not outlive this object. If formatting throws,
// the result is an empty string and the next call tries again.
const char* Exception::what() const noexcept {
    if (m_text.empty()) {
        try {
            std::ostringstream os;
            print(os);
            m_text = os.str();
        } catch (...) {
            m_text.clear();
        }
    }
    return m_text.c_str();
}

void Exception::print(std::ostream& os) const {
    if (m_sourceFile && m_line > 0) os << m_sourceFile << ':' << m_line << ": ";
    os << typeName();
    if (!m_message.empty()) os << ": " << m_message;
    os << m_stackTrace;
}

std::string Exception::typeName() const { return "eng::Exception"; }
std::string IllegalArgumentException::typeName() const { return "IllegalArgumentException"; }
std::string IOException::typeName() const { return "IOException"; }
std::string ReadException::typeName() const { return "ReadException"; }
std::string NullHandleException::typeName() const { return "NullHandleException"; }

// A captured trace ends with a newline, so the system's text starts a line of its own after it. An
// error number of -1 adds nothing.
void IOException::print(std::ostream& os) const {
    Exception::print(os);
    if (m_errorNumber != -1) os << ": " << std::strerror(m_errorNumber);
}

void ReadException::print(std::ostream& os) const {
    Exception::print(os);
    if (m_errorNumber != -1) os << ": " << std::strerror(m_errorNumber);
}

std::ostream& operator<<(std::ostream& os, const Exception& e) {
    e.print(os);
    return os;
}

} // namespace eng
