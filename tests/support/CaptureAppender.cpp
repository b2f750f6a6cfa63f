/*
 * Keeps log lines in memory for tests to examine, and changes a logger's level for the length of a
 * scope. The logger passes each line to a StoreAppender, which adds it to the Store that
 * CaptureAppender's queries read. Both sides take the Store's mutex, since lines may come from
 * other threads.
 */
#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <mutex>

namespace testsupport {

// Shared between the RAII object and the appender, so that lines can still
// be read (and a late line from another thread still stored) whichever of
// the two goes first.
struct CaptureAppender::Store {
    mutable std::mutex mutex;
    std::vector<CapturedLine> lines;
};

namespace {

class StoreAppender : public eng::Appender {
public:
    explicit StoreAppender(std::shared_ptr<CaptureAppender::Store> store) : m_store(std::move(store)) {}

    void append(int level, const std::string& loggerShortName, const std::string& sourcePath, int,
                const std::string& message) override {
        // Built before locking, so the string copies do not hold up other threads.
        CapturedLine line{level, loggerShortName, sourcePath, message};
        std::lock_guard<std::mutex> lock(m_store->mutex);
        m_store->lines.push_back(std::move(line));
    }

private:
    std::shared_ptr<CaptureAppender::Store> m_store;
};

} // namespace

CaptureAppender::CaptureAppender() : m_store(std::make_shared<Store>()), m_appender(nullptr) {
    m_appender = new StoreAppender(m_store);
    eng::addAppender(m_appender);
}

CaptureAppender::~CaptureAppender() { eng::removeAppender(m_appender); }

std::vector<CapturedLine> CaptureAppender::lines() const {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    return m_store->lines;
}

std::vector<std::string> CaptureAppender::messages() const {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    std::vector<std::string> out;
    for (const auto& l : m_store->lines) out.push_back(l.message);
    return out;
}

std::size_t CaptureAppender::size() const {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    return m_store->lines.size();
}

// Takes no lock itself: count() does, and locking the same std::mutex twice would deadlock.
bool CaptureAppender::contains(const std::string& text) const { return count(text) > 0; }

// Counts lines, not occurrences: "a" counts once for the message "banana". An empty text matches
// every line.
std::size_t CaptureAppender::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    std::size_t n = 0;
    for (const auto& l : m_store->lines)
        if (l.message.find(text) != std::string::npos) ++n;
    return n;
}

void CaptureAppender::clear() {
    std::lock_guard<std::mutex> lock(m_store->mutex);
    m_store->lines.clear();
}

// The previous level is read before the new one is set. Nested scopes for one logger must end in
// reverse order, or a stale level is restored.
ScopedLogLevel::ScopedLogLevel(const std::string& name, int level)
    : m_name(name), m_previous(eng::configuredLoggerLevel(name)) {
    eng::setLoggerLevel(name, level);
}

ScopedLogLevel::~ScopedLogLevel() { eng::setLoggerLevel(m_name, m_previous); }

} // namespace testsupport
