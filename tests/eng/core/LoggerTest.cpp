/*
 * Tests the eng logging layer from the names it derives to the lines it writes: short names and
 * paths, levels, thresholds, and the file, console and fallback outputs. A typical test sets up
 * logging from a map of properties, logs through a Logger, and then reads back the files or
 * compares what a CaptureAppender or a captured standard stream received. Levels, appenders and
 * the logger registry are shared by the whole process, so the fixture resets them after each test.
 * Locks between running copies are tried against forked child processes, and the last two tests
 * log from several threads.
 */
#include <eng/Handle>
#include <eng/Logger>

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Properties = std::map<std::string, std::string>;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A missing file reads as no lines, so a check on the number of lines also catches a file that was
// not written.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits captured output by the same rule as readLines: the newline at the end does not add an
// empty line. For "a\nb\n" the result is "a" and "b", since start is then 4, the size of the text.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Time stamps are the local date in the locale's short form (the C locale
// here), hours, minutes, seconds and milliseconds: "12/31/24 23:59:58.123".
// Returns what follows the stamp and its ": ", or "<no stamp> line" so that
// a comparison shows the whole line when the stamp is wrong.
std::string afterStamp(const std::string& line) {
    // Each d stands for one digit and the other characters for themselves, 23 in all. The digits
    // are not checked as a date, since the time differs from run to run.
    const std::string shape = "dd/dd/dd dd:dd:dd.ddd: ";
    bool ok = line.size() >= shape.size();
    for (std::size_t i = 0; ok && i < shape.size(); ++i)
        ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
    return ok ? line.substr(shape.size()) : "<no stamp> " + line;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another process holding a file as a running copy of the program holds its
// log, until the holder goes (the process ends, and its lock with it).
class OtherProcessHolding {
public:
    // Forks a child that takes the lock. The ready pipe brings back one byte, y or n, and the stay
    // pipe keeps the child alive until its write end is closed. The constructor returns after the
    // answer has come, so the lock is in place before the test goes on; if a pipe cannot be made,
    // held() stays false.
    explicit OtherProcessHolding(const std::string& path) {
        int ready[2], stay[2];
        if (::pipe(ready) != 0 || ::pipe(stay) != 0) return;
        // Fetched before the fork, so that the child works with a plain pointer and does not call
        // into the string.
        const char* name = path.c_str();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe after a fork of a threaded process.
            ::close(ready[0]);
            ::close(stay[1]);
            // Creates the file if needed but does not truncate it: the tests check afterwards that
            // its text has survived.
            const int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
            // LOCK_NB turns a lock already held elsewhere into an n at once; without it the child
            // would wait, and the parent with it.
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1) ::_exit(1);
            char c;
            // Nothing is written to this pipe. The read blocks until the last write end is closed
            // and then returns 0.
            while (::read(stay[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stay[0]);
        // Kept open for the life of the holder. A holder forked later inherits a copy of this
        // descriptor, so holders must be destroyed in the reverse order of their making: otherwise
        // this child would see no end of file and the destructor would wait for it without end.
        m_stay = stay[1];
        char held = 'n';
        // The parent has closed its own write end of ready, so a child that dies without answering
        // gives a read of 0 here and not a hang.
        m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~OtherProcessHolding() {
        // Order matters: closing the pipe lets the child leave its loop, and only then can the
        // wait end. After the wait the process is gone and its lock with it, so the next start
        // finds the file free.
        if (m_stay >= 0) ::close(m_stay);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    bool held() const { return m_held; }

private:
    // These defaults also cover a constructor that returned early: the destructor then has nothing
    // to close and no process to wait for.
    pid_t m_pid = -1;
    int m_stay = -1;
    bool m_held = false;
};

// Every test leaves the process-wide logging state as it found it: empty.
class LoggerTest : public ::testing::Test {
protected:
    // Runs while dir still exists, so the log files are let go first. The abort flag is reset as
    // well, because it holds for the whole process and a test here switches it on.
    void TearDown() override {
        eng::shutdownLogging();
        eng::setNullHandleAbort(false);
    }
    testsupport::TempDir dir;
};

TEST(LoggerNames, ShortNamesAndPaths) {
    // The client, eng and server prefixes of com.corvane are cut off. A prefix has to end at a
    // dot, so com.corvane.engine.X keeps its full name although it begins like com.corvane.eng.
    const struct {
        const char* name;
        const char* expected;
    } names[] = {
        {"com.corvane.client.GameWindow", "GameWindow"},
        {"com.corvane.eng.Node", "Node"},
        {"com.corvane.server.level.Scene", "level.Scene"},
        {"com.corvane.engine.X", "com.corvane.engine.X"},
        {"com.zeroc.ice", "com.zeroc.ice"},
        {"scripts.levels.intro", "scripts.levels.intro"},
    };
    for (const auto& n : names) EXPECT_EQ(n.expected, eng::shortLoggerName(n.name)) << n.name;

    // The project root as the build names it, from this file's own path.
    const std::string self = __FILE__;
    const std::string root = self.substr(0, self.size() - std::string("tests/eng/core/LoggerTest.cpp").size());
    // Both kinds of separator are covered and kept as they are. Source folders are cut off even
    // outside this project's root, as the /elsewhere row shows, while a header or test of the
    // project loses just the root and a foreign path comes back whole.
    const struct {
        std::string path;
        std::string expected;
    } paths[] = {
        {"..\\src\\cpp\\client\\GameWindow.cpp", "client\\GameWindow.cpp"},
        {"..\\Logger.cpp", "Logger.cpp"},
        {"d:\\work\\levelserver\\src\\cpp\\level\\Scene.cpp", "level\\Scene.cpp"},
        {"d:\\work\\client\\src\\cpp\\ui\\Hud.cpp", "ui\\Hud.cpp"},
        {"d:\\other\\File.cpp", "d:\\other\\File.cpp"},
        {root + "eng/src/Node.cpp", "Node.cpp"},
        {root + "client/src/cpp/client/GameWindow.cpp", "client/GameWindow.cpp"},
        {root + "server/src/cpp/level/Scene.cpp", "level/Scene.cpp"},
        {root + "eng/include/eng/Handle", "eng/include/eng/Handle"},
        {self, "tests/eng/core/LoggerTest.cpp"},
        {"../eng/src/Timer.cpp", "Timer.cpp"},
        {"/elsewhere/client/src/cpp/x/Y.cpp", "x/Y.cpp"},
        {"/usr/include/stdio.h", "/usr/include/stdio.h"},
        {"", ""},
    };
    for (const auto& p : paths) EXPECT_EQ(p.expected, eng::shortSourcePath(p.path)) << p.path;

    eng::Logger logger("com.corvane.eng.ShortNameProbe", root + "eng/src/Probe.cpp");
    EXPECT_EQ("ShortNameProbe", logger.shortName());
    EXPECT_EQ("Probe.cpp", logger.sourcePath());
}

TEST(LoggerNames, LevelNames) {
    const struct {
        int level;
        const char* name;
    } levels[] = {{-1, "UNSET"}, {0, "ALL"},    {1, "Trace"},  {2, "Debug"}, {3, "Info"},    {4, "Warn"},
                  {5, "Error"},  {6, "Fatal"},  {7, "Output"}, {8, "Off"},   {9, "UNKNOWN"}, {-2, "UNKNOWN"}};
    for (const auto& l : levels) EXPECT_STREQ(l.name, eng::levelName(l.level)) << l.level;

    // The match ignores case but takes the whole text, so a trailing space fails. Output has a
    // name but is refused as a configured level; -1, the value of UNSET, reports a refusal.
    const struct {
        const char* text;
        int level;
    } parsed[] = {{"ALL", 0},  {"trace", 1}, {"Debug", 2}, {"INFO", 3},    {"warn", 4},        {"eRRor", 5},
                  {"fatal", 6}, {"off", 8},  {"output", -1}, {"verbose", -1}, {"", -1}, {"debug ", -1}};
    for (const auto& p : parsed) EXPECT_EQ(p.level, eng::parseLevelName(p.text)) << p.text;
}

TEST_F(LoggerTest, ParentIsNearestRegisteredAncestor) {
    eng::Logger x("tq.parent.x");
    eng::Logger z("tq.parent.x.y.z");
    // tq.parent.x.y would be nearer but is not registered at this point, so the search goes on to
    // the next name up. Inside the block below it exists and becomes the parent.
    EXPECT_EQ("tq.parent.x", eng::parentLoggerName("tq.parent.x.y.z"));
    EXPECT_EQ("", eng::parentLoggerName("nodots"));
    EXPECT_EQ("", eng::parentLoggerName("tq.parent"));
    {
        eng::Logger y("tq.parent.x.y");
        EXPECT_EQ("tq.parent.x.y", eng::parentLoggerName("tq.parent.x.y.z"));
    }
    // A destroyed logger leaves the registry with it.
    EXPECT_EQ("tq.parent.x", eng::parentLoggerName("tq.parent.x.y.z"));
}

TEST_F(LoggerTest, ThresholdsFollowNameSubtrees) {
    testsupport::CaptureAppender capture; // a live appender keeps the fallback quiet
    eng::Logger window("com.corvane.client.GameWindow");
    eng::Logger hud("com.corvane.client.Hud");
    eng::Logger menu("com.corvane.client.ui.Menu");
    // Shares the text com.corvane.client but not the dot after it, so the client level must pass
    // it by and leave it the root's Warn.
    eng::Logger lookalike("com.corvane.clientele.X");
    eng::Logger node("com.corvane.eng.Node");
    eng::Logger script("scripts.levels.intro");

    EXPECT_EQ(eng::LEVEL_ERROR, node.threshold()) << "the root starts at Error";

    // The most specific entry wins: GameWindow has its own, Hud and ui.Menu take that of client,
    // and the rest fall back to the root entry, which has no name after log4j.logger.
    eng::configureLogging({{"log4j.logger", "WARN"},
                           {"log4j.logger.com.corvane.client", "debug"},
                           {"log4j.logger.com.corvane.client.GameWindow", "Error"},
                           {"log4j.logger.com.corvane.eng", ""}}); // empty values are ignored

    // inherits is false just for the logger whose own name was configured; a level that came from
    // a name above it counts as inherited.
    const struct {
        const eng::Logger* logger;
        int threshold;
        bool inherits;
    } expected[] = {
        {&window, eng::LEVEL_ERROR, false}, {&hud, eng::LEVEL_DEBUG, true},   {&menu, eng::LEVEL_DEBUG, true},
        {&lookalike, eng::LEVEL_WARN, true}, {&node, eng::LEVEL_WARN, true},   {&script, eng::LEVEL_WARN, true},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.threshold, e.logger->threshold()) << e.logger->name();
        EXPECT_EQ(e.inherits, e.logger->inherits()) << e.logger->name();
    }

    // Loggers made after the configuration (script loggers of the level
    // server) take the level of their configured subtree as well.
    eng::Logger late("com.corvane.client.net.Connection");
    EXPECT_EQ(eng::LEVEL_DEBUG, late.threshold());

    // A level set below an unregistered name reaches the loggers under it; a
    // logger registered in between later does not undo that.
    eng::setLoggerLevel("com.corvane.client.ui", eng::LEVEL_OFF);
    EXPECT_EQ(eng::LEVEL_OFF, menu.threshold());
    eng::Logger ui("com.corvane.client.ui");
    EXPECT_EQ(eng::LEVEL_OFF, ui.threshold());
    EXPECT_EQ(eng::LEVEL_OFF, menu.threshold());
    EXPECT_EQ(eng::LEVEL_DEBUG, hud.threshold());

    // A new configuration replaces the old one as a whole.
    eng::configureLogging({{"log4j.logger", "info"}});
    for (const eng::Logger* l : {&window, &hud, &menu, &ui, &node, &late}) {
        EXPECT_EQ(eng::LEVEL_INFO, l->threshold()) << l->name();
        EXPECT_TRUE(l->inherits()) << l->name();
    }
}

TEST_F(LoggerTest, UnknownLevelNamesLeaveTheLoggerInheriting) {
    testsupport::CaptureAppender capture;
    eng::Logger logger("tq.unknown.Logger");
    CaptureStderr();
    // Neither bad name stops the rest of the configuration: the root's warn is still applied. The
    // logger has a bad entry for itself and one for the name above it, so it falls through both to
    // Warn.
    eng::configureLogging({{"log4j.logger", "warn"},
                           {"log4j.logger.tq.unknown", "verbose"},
                           {"log4j.logger.tq.unknown.Logger", "Output"}});
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(eng::LEVEL_WARN, logger.threshold());
    EXPECT_TRUE(logger.inherits());
    EXPECT_NE(std::string::npos, err.find("unknown log level `verbose' for `log4j.logger.tq.unknown'")) << err;
    EXPECT_NE(std::string::npos, err.find("unknown log level `Output'")) << err;
}

TEST_F(LoggerTest, MessagesPassTheirLoggersThreshold) {
    testsupport::CaptureAppender capture;
    eng::Logger logger("com.corvane.eng.Filter", "/x/eng/src/Filter.cpp");
    // Warn is 4: Debug and Info fall below it, while Output, at 7, passes. logUnfiltered skips the
    // comparison, so its Trace line arrives as well. Of the eight calls five are left.
    eng::setLoggerLevel("com.corvane.eng.Filter", eng::LEVEL_WARN);

    ENG_LOG_DEBUG(logger, "debug %d", 1);
    ENG_LOG_INFO(logger, "info %d", 2);
    ENG_LOG_WARN(logger, "warn %d", 3);
    ENG_LOG_ERROR(logger, "error %s", "4");
    ENG_LOG_OUTPUT(logger, "output");
    logger.debug(__LINE__, "debug member");
    logger.warn(__LINE__, "warn member");
    logger.logUnfiltered(eng::LEVEL_TRACE, "unfiltered");

    const auto lines = capture.lines();
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("warn 3", lines[0].message);
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    EXPECT_EQ("Filter", lines[0].logger);
    EXPECT_EQ("Filter.cpp", lines[0].sourcePath);
    EXPECT_EQ("error 4", lines[1].message);
    EXPECT_EQ(eng::LEVEL_OUTPUT, lines[2].level);
    EXPECT_EQ("warn member", lines[3].message);
    EXPECT_EQ("unfiltered", lines[4].message);

    // Off stops everything below it, Output included; a threshold of -1 stops nothing.
    capture.clear();
    eng::setLoggerLevel("com.corvane.eng.Filter", eng::LEVEL_OFF);
    // Output is 7 and the threshold 8, so this is dropped; the next call, at 8, is equal to the
    // threshold and passes.
    ENG_LOG_OUTPUT(logger, "output");
    ENG_LOG(logger, eng::LEVEL_OFF, "at off");
    logger.setThreshold(eng::LEVEL_UNSET);
    ENG_LOG(logger, eng::LEVEL_ALL, "at all");
    EXPECT_EQ((std::vector<std::string>{"at off", "at all"}), capture.messages());
}

TEST_F(LoggerTest, FileAndConsoleLinesHaveTheirLayout) {
    const std::string file = dir.file("layout.log");
    eng::Logger logger("com.corvane.client.Layout", "/x/client/src/cpp/ui/Layout.cpp");
    eng::Logger bare("tq.layout.bare");
    eng::configureLogging({{"log4j.logger", "all"},
                           {"log4j.appender.A", "FileAppender"},
                           {"log4j.appender.A.File", file},
                           {"log4j.appender.B", "ConsoleAppender"}});
    CaptureStdout();
    ENG_LOG_INFO(logger, "value %d of %s", 3, "x");
    ENG_LOG_OUTPUT(logger, "always");
    ENG_LOG_ERROR(bare, "no path");
    const std::string out = GetCapturedStdout();
    // Destroyed before the file is read, so the check does not hang on when lines are flushed.
    eng::destroyAppenders();

    const auto lines = readLines(file);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Layout: ui/Layout.cpp: Info: value 3 of x", afterStamp(lines[0]));
    // Output lines carry no level name, and the logger made without a path has no path part
    // either. The console lines below leave the path out even for the logger that has one.
    EXPECT_EQ("Layout: ui/Layout.cpp: always", afterStamp(lines[1]));
    EXPECT_EQ("tq.layout.bare: Error: no path", afterStamp(lines[2]));

    const auto console = splitLines(out);
    ASSERT_EQ(3u, console.size()) << out;
    EXPECT_EQ("Layout: Info: value 3 of x", afterStamp(console[0]));
    EXPECT_EQ("Layout: always", afterStamp(console[1]));
}

TEST_F(LoggerTest, FileRollsOverOnEachConfiguration) {
    eng::Logger logger("tq.roll.Logger");
    const std::string file = dir.file("roll.log");
    // With an index of 2 each start moves .1 to .2 and the log to .1. After three runs the log
    // holds the third, .1 the second and .2 the first.
    const Properties props = {{"log4j.logger", "error"},
                              {"log4j.appender.A", "FileAppender"},
                              {"log4j.appender.A.File", file},
                              {"log4j.appender.A.MaxBackupIndex", "2"}};
    for (const char* run : {"first run", "second run", "third run"}) {
        eng::configureLogging(props);
        ENG_LOG_ERROR(logger, "%s", run);
        // The first run has no log to keep: no empty backup is made.
        if (std::string(run) == "first run") {
            EXPECT_FALSE(exists(file + ".1"));
        }
    }
    eng::destroyAppenders();

    const struct {
        std::string path;
        const char* run;
    } files[] = {{file, "third run"}, {file + ".1", "second run"}, {file + ".2", "first run"}};
    for (const auto& f : files) {
        const auto lines = readLines(f.path);
        ASSERT_EQ(1u, lines.size()) << f.path;
        EXPECT_NE(std::string::npos, lines[0].find(f.run)) << f.path << ": " << lines[0];
    }
    EXPECT_FALSE(exists(file + ".3"));
}

// A second copy of the program started over the same folder finds the log
// held by the first copy, which goes on writing it: the file keeps its name
// and its lines, and the second copy logs into "<name>-another-copy.log",
// whose first line says why. A backup held by another process is a rotation
// under way in a copy starting at the same moment: the same holds. Once the
// holder has gone, the next start rolls the log over as before.
TEST_F(LoggerTest, ALogHeldByAnotherProcessKeepsItsNameAndLines) {
    eng::Logger logger("tq.held.Logger");
    // The lock sits on the log in the first pass and on its backup in the second; what the second
    // copy does must be the same.
    for (const char* held : {"x.log", "x.log.1"}) {
        SCOPED_TRACE(held);
        testsupport::TempDir own;
        const std::string file = own.file("x.log");
        const Properties props = {{"log4j.appender.A", "FileAppender"},
                                  {"log4j.appender.A.File", file},
                                  {"log4j.appender.A.MaxBackupIndex", "1"}};
        writeFile(file, "the first copy's line\n");
        writeFile(file + ".1", "the backup\n");
        {
            OtherProcessHolding holder(own.file(held));
            ASSERT_TRUE(holder.held());
            CaptureStderr();
            eng::configureLogging(props);
            ENG_LOG_ERROR(logger, "the second copy's line");
            eng::destroyAppenders();
            EXPECT_EQ("", GetCapturedStderr());
            EXPECT_EQ("the first copy's line\n", readFile(file));
            EXPECT_EQ("the backup\n", readFile(file + ".1"));
            const auto lines = readLines(own.file("x-another-copy.log"));
            // The notice comes first, at Info and under the name Logger, even though no level is
            // configured and the root starts at Error; the test's own line follows.
            ASSERT_EQ(2u, lines.size());
            EXPECT_EQ("Logger: Info: `" + file +
                          "' is written by another running copy over the same folder: this copy logs here and "
                          "leaves that file as it is",
                      afterStamp(lines[0]));
            EXPECT_EQ("tq.held.Logger: Error: the second copy's line", afterStamp(lines[1]));
        }
        eng::configureLogging(props);
        ENG_LOG_ERROR(logger, "the next start's line");
        eng::destroyAppenders();
        // With one backup allowed, the old log takes the place of the earlier backup, whose text
        // is gone, and the new log has just this run's line.
        EXPECT_EQ(1u, readLines(file).size());
        EXPECT_NE(std::string::npos, readFile(file).find("the next start's line"));
        EXPECT_EQ("the first copy's line\n", readFile(file + ".1"));
    }
}

// A third copy finds the second copy's log held as well: it writes no log
// file, says so in one line, and its lines go to standard error.
TEST_F(LoggerTest, WithBothLogsHeldACopyLogsToStandardErrorOnly) {
    eng::Logger logger("tq.third.Logger");
    const std::string file = dir.file("x.log"), other = dir.file("x-another-copy.log");
    writeFile(file, "first\n");
    writeFile(other, "second\n");
    // Two children, one for each name. The second is destroyed first, which matters because its
    // child has inherited the first one's pipe.
    OtherProcessHolding first(file), second(other);
    ASSERT_TRUE(first.held() && second.held());
    CaptureStderr();
    eng::configureLogging({{"log4j.appender.A", "FileAppender"},
                           {"log4j.appender.A.File", file},
                           {"log4j.appender.A.MaxBackupIndex", "1"}});
    ENG_LOG_ERROR(logger, "the third copy's line");
    const std::string err = GetCapturedStderr();
    const auto lines = splitLines(err);
    ASSERT_EQ(2u, lines.size()) << err;
    EXPECT_EQ("the log files `" + file + "' and `" + other +
                  "' are in use by other running copies: this copy writes no log file",
              lines[0]);
    EXPECT_EQ("tq.third.Logger: Error: the third copy's line", afterStamp(lines[1]));
    EXPECT_EQ("first\n", readFile(file));
    EXPECT_EQ("second\n", readFile(other));
    EXPECT_FALSE(exists(file + ".1"));
}

// A library's own log (OpenAL's) follows the same rule: the file another
// running copy writes is left to it, and its writer in this process is
// pointed at the other copy's name, or at none. Nothing is truncated here.
TEST_F(LoggerTest, AnOwnLogFileIsTheOneNoOtherCopyHolds) {
    const std::string file = dir.file("lib.log"), other = dir.file("lib-another-copy.log");
    writeFile(file, "the first copy's line\n");
    {
        OtherProcessHolding first(file);
        ASSERT_TRUE(first.held());
        {
            OtherProcessHolding second(other);
            ASSERT_TRUE(second.held());
            EXPECT_EQ("", eng::holdOwnLogFile(file));
        }
        // The inner holder has ended, so the second name is free again while the first is still
        // held.
        EXPECT_EQ(other, eng::holdOwnLogFile(file));
        EXPECT_EQ("the first copy's line\n", readFile(file));
    }
    // Once the first copy has gone the file is this process's, and stays so: another process
    // finds it held, and this one holds it still.
    EXPECT_EQ(file, eng::holdOwnLogFile(file));
    EXPECT_EQ("the first copy's line\n", readFile(file));
    // The child opens the file anew, and its lock attempt is refused although it was forked from
    // the process that holds the file.
    OtherProcessHolding later(file);
    EXPECT_FALSE(later.held());
    EXPECT_EQ(file, eng::holdOwnLogFile(file));
}

TEST_F(LoggerTest, AppendOnlyWhenExactlyTrue) {
    eng::Logger logger("tq.append.Logger");
    // The value is compared as it stands, case included. With true the second run adds to the
    // first and leaves 2 lines; with the others the file is started again and 1 is left.
    const struct {
        const char* append;
        std::size_t linesAfterTwoRuns;
    } cases[] = {{"true", 2}, {"TRUE", 1}, {"false", 1}, {"yes", 1}};
    for (const auto& c : cases) {
        const std::string file = dir.file(std::string("append-") + c.append + ".log");
        const Properties props = {{"log4j.appender.A", "FileAppender"},
                                  {"log4j.appender.A.File", file},
                                  {"log4j.appender.A.Append", c.append},
                                  {"log4j.appender.A.MaxBackupIndex", "1"}};
        for (int run = 0; run < 2; ++run) {
            eng::configureLogging(props);
            ENG_LOG_ERROR(logger, "run %d", run);
        }
        eng::destroyAppenders();
        EXPECT_EQ(c.linesAfterTwoRuns, readLines(file).size()) << c.append;
        // With "Append" given, no backups are made.
        EXPECT_FALSE(exists(file + ".1")) << c.append;
    }
}

TEST_F(LoggerTest, FilePathExpandsFirstEnvironmentReference) {
    eng::Logger logger("tq.env.Logger");
    // A known variable is replaced by its value, while an unknown one stays in the path as
    // written, percent signs included. The second file name checked below therefore still contains
    // the reference.
    testsupport::ScopedEnv set("THQ_LOGTEST_DIR", dir.path());
    testsupport::ScopedEnv unset("THQ_LOGTEST_UNSET");
    eng::configureLogging({{"log4j.appender.A", "FileAppender"},
                           {"log4j.appender.A.File", "%THQ_LOGTEST_DIR%/expanded.log"},
                           {"log4j.appender.B", "FileAppender"},
                           {"log4j.appender.B.File", dir.path() + "/%THQ_LOGTEST_UNSET%.log"}});
    ENG_LOG_ERROR(logger, "hello");
    eng::destroyAppenders();
    EXPECT_EQ(1u, readLines(dir.file("expanded.log")).size());
    EXPECT_EQ(1u, readLines(dir.file("%THQ_LOGTEST_UNSET%.log")).size());
}

// The step-by-step configuration: properties, then createAppenders, which
// adds to the live list; destroyAppenders keeps the configuration.
TEST_F(LoggerTest, AppendersFromPropertiesOneByOne) {
    eng::Logger logger("tq.steps.Logger");
    const std::string file = dir.file("steps.log");
    eng::setAppenderProperty("A", "FileAppender");
    eng::setAppenderProperty("A.File", file);
    // Needed for the count below: the appender is created twice, and without this the second would
    // not add to the first one's line.
    eng::setAppenderProperty("A.Append", "true");
    eng::createAppenders();
    ENG_LOG_ERROR(logger, "one");
    eng::destroyAppenders();
    // The file appender is gone at this point, so the file must not get this line.
    ENG_LOG_ERROR(logger, "unheard");
    eng::createAppenders();
    ENG_LOG_ERROR(logger, "two");
    eng::destroyAppenders();

    const auto lines = readLines(file);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("tq.steps.Logger: Error: one", afterStamp(lines[0]));
    EXPECT_EQ("tq.steps.Logger: Error: two", afterStamp(lines[1]));

    // With nothing configured, creating the appenders still gives logging a destination.
    eng::shutdownLogging();
    eng::Logger again("tq.steps.Again");
    CaptureStderr();
    eng::createAppenders();
    ENG_LOG_ERROR(again, "fallback");
    const std::string err = GetCapturedStderr();
    EXPECT_EQ("tq.steps.Again: Error: fallback", afterStamp(splitLines(err).back())) << err;
}

TEST_F(LoggerTest, BadAppendersAreReportedAndLoggingFallsBackToStandardError) {
    eng::Logger logger("tq.bad.Logger");
    CaptureStderr();
    // Three failures: an unknown type, a folder that does not exist, and a type in the wrong case,
    // which shows that types are matched with case. None of them may keep the others from being
    // reported.
    eng::configureLogging({{"log4j.appender.A", "Bogus"},
                           {"log4j.appender.B", "FileAppender"},
                           {"log4j.appender.B.File", dir.file("no/such/folder/x.log")},
                           {"log4j.appender.C", "fileappender"}});
    ENG_LOG_ERROR(logger, "still %s", "heard");
    const std::string err = GetCapturedStderr();

    EXPECT_NE(std::string::npos, err.find("unknown appender: `Bogus'\n")) << err;
    EXPECT_NE(std::string::npos, err.find("unknown appender: `fileappender'\n")) << err;
    EXPECT_NE(std::string::npos, err.find("Error creating appender:\n")) << err;
    EXPECT_NE(std::string::npos,
              err.find("FileAppender: failed to open file `" + dir.file("no/such/folder/x.log") +
                       "': error: `No such file or directory'"))
        << err;
    // The fallback writes the file appender's line on standard error.
    const auto errLines = splitLines(err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ("tq.bad.Logger: Error: still heard", afterStamp(errLines.back()));
}

TEST_F(LoggerTest, FailedWritesAreReportedOncePerStreak) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    eng::Logger logger("tq.full.Logger");
    // /dev/full refuses each write for lack of space. Append is given because it also turns off
    // the backups, so the device is not renamed.
    eng::configureLogging({{"log4j.appender.A", "FileAppender"},
                           {"log4j.appender.A.File", "/dev/full"},
                           {"log4j.appender.A.Append", "true"}});
    CaptureStderr();
    for (int i = 0; i < 3; ++i) ENG_LOG_ERROR(logger, "line %d", i);
    const std::string err = GetCapturedStderr();
    eng::destroyAppenders();
    const std::string report = "fwrite failed: `No space left on device'\n";
    ASSERT_NE(std::string::npos, err.find(report)) << err;
    // Searches again from one character past the first report: three failed lines in a row may
    // give one report.
    EXPECT_EQ(std::string::npos, err.find(report, err.find(report) + 1)) << err;
}

TEST_F(LoggerTest, NullHandleAbortProperty) {
    testsupport::CaptureAppender capture;
    // Here 1 and 7 turn the flag on and 0 turns it off, each from the opposite state. An absent
    // property leaves it as it was, tried from both states, and yes does not clear a flag that is
    // on.
    const struct {
        const char* value; // nullptr: property absent
        bool before;
        bool after;
    } cases[] = {{"1", false, true}, {"0", true, false}, {"7", false, true}, {nullptr, true, true},
                 {nullptr, false, false}, {"yes", true, true}};
    for (const auto& c : cases) {
        eng::setNullHandleAbort(c.before);
        Properties props;
        if (c.value) props["NullHandleAbort"] = c.value;
        CaptureStderr();
        eng::configureLogging(props);
        GetCapturedStderr();
        EXPECT_EQ(c.after, eng::nullHandleAbort()) << (c.value ? c.value : "(absent)") << " from " << c.before;
    }
}

TEST_F(LoggerTest, RegistryTracksLoggerLifetimes) {
    testsupport::CaptureAppender capture;
    // Captures from before the first logger to after the duplicate. The one expected line
    // therefore also proves that second was not taken for a duplicate of the destroyed first.
    CaptureStderr();
    {
        eng::Logger first("tq.life.Logger");
        eng::Logger child("tq.life.Logger.Child");
    }
    // The destroyed logger must be gone: no duplicate, and configuring its
    // name reaches the new one (and touches no freed memory).
    eng::Logger second("tq.life.Logger");
    eng::setLoggerLevel("tq.life.Logger", eng::LEVEL_DEBUG);
    EXPECT_EQ(eng::LEVEL_DEBUG, second.threshold());

    // A true duplicate is reported, yet still follows configuration.
    eng::Logger duplicate("tq.life.Logger");
    const std::string err = GetCapturedStderr();
    EXPECT_EQ("duplicate logger: tq.life.Logger\n", err);
    eng::setLoggerLevel("tq.life.Logger", eng::LEVEL_FATAL);
    EXPECT_EQ(eng::LEVEL_FATAL, second.threshold());
    EXPECT_EQ(eng::LEVEL_FATAL, duplicate.threshold());

    // A copy keeps the threshold it had but is not registered.
    eng::Logger copy(second);
    eng::setLoggerLevel("tq.life.Logger", eng::LEVEL_INFO);
    EXPECT_EQ(eng::LEVEL_FATAL, copy.threshold());
    EXPECT_EQ(eng::LEVEL_INFO, second.threshold());
}

TEST_F(LoggerTest, RemovedAndShutDownAppendersReceiveNothing) {
    eng::Logger logger("tq.remove.Logger");
    auto capture = std::make_unique<testsupport::CaptureAppender>();
    testsupport::CaptureAppender survivor;
    ENG_LOG_ERROR(logger, "one");
    capture.reset();
    ENG_LOG_ERROR(logger, "two");
    eng::destroyAppenders(); // added appenders outlive the configured ones
    ENG_LOG_ERROR(logger, "three");
    // Unlike destroyAppenders this also drops appenders that were added by hand, so survivor does
    // not see the fourth message.
    eng::shutdownLogging();
    ENG_LOG_ERROR(logger, "four");
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), survivor.messages());
}

// Lines from many threads at once stay whole in every appender.
TEST_F(LoggerTest, ConcurrentLinesNeverInterleave) {
    const std::string file = dir.file("threads.log");
    eng::Logger logger("com.corvane.eng.Threads");
    eng::configureLogging({{"log4j.logger", "debug"},
                           {"log4j.appender.A", "FileAppender"},
                           {"log4j.appender.A.File", file},
                           {"log4j.appender.B", "ConsoleAppender"}});
    // 8 threads of 300 lines make the 2400 lines expected in each output. The long payload gives a
    // split write more chance to show.
    const int kThreads = 8, kLines = 300;
    const std::string payload(200, 'x');
    CaptureStdout();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) ENG_LOG_DEBUG(logger, "thread %d line %04d %s end", t, i, payload);
            });
        for (auto& th : threads) th.join();
    }
    const std::string out = GetCapturedStdout();
    eng::destroyAppenders();


    for (const auto& lines : {readLines(file), splitLines(out)}) {
        ASSERT_EQ(static_cast<std::size_t>(kThreads * kLines), lines.size());
        // The next line number expected from each thread. Threads may mix as they like, but within
        // one the numbers go up by one from 0.
        std::vector<int> next(kThreads, 0);
        for (const auto& line : lines) {
            int t = -1, i = -1;
            const std::string rest = afterStamp(line);
            ASSERT_EQ(2, std::sscanf(rest.c_str(), "Threads: Debug: thread %d line %d", &t, &i)) << line;
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            // sscanf looks at the start of the line alone. Building the full text again from the
            // two numbers and comparing it catches a payload cut short or mixed with another line.
            ASSERT_EQ(eng::formatString("Threads: Debug: thread %d line %04d %s end", t, i, payload), rest);
            // Each thread's lines arrive in its own order.
            EXPECT_EQ(next[t]++, i);
        }
    }
}

// Reconfiguration, registration and appender changes while other threads log.
// Run under THQ_TSAN as well.
TEST_F(LoggerTest, ReconfiguringWhileLoggingIsSafe) {
    eng::Logger logger("com.corvane.eng.Busy");
    std::atomic<bool> stop(false);
    std::atomic<int> logged(0);
    std::vector<std::thread> threads;
    // Four threads log through one shared logger while its threshold and the appenders change
    // under them. The fifth, below, registers and destroys loggers and appenders.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                ENG_LOG_ERROR(logger, "busy %d", t);
                ENG_LOG_DEBUG(logger, "debug %d", t);
                logged.fetch_add(1);
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            eng::Logger churn("com.corvane.eng.Busy.Churn" + std::to_string(i % 3));
            ENG_LOG_ERROR(churn, "churn %d", i);
            testsupport::CaptureAppender capture;
            ENG_LOG_ERROR(churn, "captured");
        }
    });

    const std::string a = dir.file("a.log"), b = dir.file("b.log");
    std::string last;
    for (int i = 0; i < 101; ++i) {
        // Alternates between two files, so both get rolled over again and again. i ends at 100,
        // which is even, so last is then b.
        last = i % 2 ? a : b;
        // An empty value leaves Busy to inherit, and warn is set in each third pass. Error
        // messages pass under all of these settings, so the busy and churn lines are not filtered
        // out.
        eng::configureLogging({{"log4j.logger", i % 2 ? "debug" : "error"},
                               {"log4j.logger.com.corvane.eng.Busy", i % 3 ? "" : "warn"},
                               {"log4j.appender.A", "FileAppender"},
                               {"log4j.appender.A.File", last},
                               {"log4j.appender.A.MaxBackupIndex", "1"}});
        eng::setLoggerLevel("com.corvane.eng", i % 2 ? eng::LEVEL_ALL : eng::LEVEL_UNSET);
    }
    // Let the loggers run against the last configuration before stopping.
    const int before = logged.load();
    while (logged.load() < before + 100) std::this_thread::yield();
    // By now the threads have counted 100 more rounds since the last configuration; without that
    // wait the last file could be empty.
    stop.store(true);
    for (auto& th : threads) th.join();
    eng::destroyAppenders();

    for (const std::string& f : {a, a + ".1", b, b + ".1"}) {
        for (const auto& line : readLines(f)) {
            const std::string rest = afterStamp(line);
            char name[32] = "", level[8] = "", text[16] = "";
            int n = -1, end = -1;
            // %n stores how many characters were read and does not add to the count of 4; matching
            // it with the size shows that nothing follows the number. Building the line again
            // catches what scanning lets through, such as extra spaces.
            const bool parsed =
                std::sscanf(rest.c_str(), "%31[^:]: %7[^:]: %15[a-z] %d%n", name, level, text, &n, &end) == 4 &&
                end == static_cast<int>(rest.size()) &&
                rest == eng::formatString("%s: %s: %s %d", name, level, text, n) &&
                (std::string(name) == "Busy" || std::string(name).rfind("Busy.Churn", 0) == 0) &&
                (std::string(level) == "Error" || std::string(level) == "Debug") &&
                (std::string(text) == "busy" || std::string(text) == "debug" || std::string(text) == "churn");
            // These messages carry no number, so they do not fit the pattern above and are
            // compared whole, one for each churn name.
            const bool captured = rest == "Busy.Churn0: Error: captured" || rest == "Busy.Churn1: Error: captured" ||
                                  rest == "Busy.Churn2: Error: captured";
            ASSERT_TRUE(parsed || captured) << f << ": " << line;
        }
    }
    // The threads went on logging into the last configuration's file.
    EXPECT_FALSE(readLines(last).empty());
}

} // namespace
