// Captures log lines for a test: construct one to start capturing, and the
// appender is removed again when it goes out of scope.
//
//     testsupport::CaptureAppender capture;
//     ENG_LOG_ERROR(logger, "cannot open `%s'", path);
//     EXPECT_TRUE(capture.contains("cannot open"));
//
// Only lines that pass their logger's threshold reach it; ScopedLogLevel
// opens a logger subtree for one test.
#ifndef THQ_TEST_SUPPORT_CAPTUREAPPENDER_H
#define THQ_TEST_SUPPORT_CAPTUREAPPENDER_H

#include <memory>
#include <string>
#include <vector>

namespace eng {
class Appender;
}

namespace testsupport {

struct CapturedLine {
    int level;
    std::string logger; // the logger's short name
    std::string sourcePath;
    std::string message;
};

class CaptureAppender {
public:
    CaptureAppender();
    ~CaptureAppender();
    CaptureAppender(const CaptureAppender&) = delete;
    CaptureAppender& operator=(const CaptureAppender&) = delete;

    // Safe to call while other threads log.
    std::vector<CapturedLine> lines() const;
    std::vector<std::string> messages() const;
    std::size_t size() const;
    // True when some captured message contains `text`.
    bool contains(const std::string& text) const;
    // How many captured messages contain `text`.
    std::size_t count(const std::string& text) const;
    void clear();

    struct Store;

private:
    std::shared_ptr<Store> m_store;
    eng::Appender* m_appender; // owned by the logging system once added
};

// Sets the level of a logger name ("" for the root) and restores the level it
// had configured before when it goes out of scope.
class ScopedLogLevel {
public:
    ScopedLogLevel(const std::string& name, int level);
    ~ScopedLogLevel();
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

private:
    std::string m_name;
    int m_previous;
};

} // namespace testsupport

#endif
