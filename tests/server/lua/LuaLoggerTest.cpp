/*
 * Runs short Lua scripts that create and use LuaLogger objects, then checks what arrives in the
 * engine's log. The fixture registers the bindings in the sandboxed state and installs an appender
 * that copies log calls into a vector the test body shares; the tests read it through a filter on
 * the "scripts." name prefix. A test sets the log threshold before it runs its script, since a
 * record held back by the threshold leaves no trace in the vector. The last test logs nothing
 * itself and checks the error texts that bad arguments raise in Lua.
 */
#include "LuaTestSupport.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaLogger.h"

#include <support/CaptureAppender.h>

#include <eng/Logger>

#include <gmock/gmock.h>

#include <memory>
#include <mutex>
#include <vector>

namespace lualoggertest {

using namespace LevelServer;
using ::testing::HasSubstr;

namespace {

struct Record {
    int level;
    std::string logger;
    std::string sourcePath;
    int line;
    std::string message;
};

// Keeps the line number too, which the shared capture drops.
class RecordingAppender : public eng::Appender {
public:
    // Shares ownership of the vector with the fixture, so the test can read and clear the records
    // without going through the appender.
    explicit RecordingAppender(std::shared_ptr<std::vector<Record> > records) : m_records(std::move(records)) {}
    void append(int level, const std::string& logger, const std::string& sourcePath, int line,
                const std::string& message) override {
        // Serialises appends against each other. The fixture reads and clears the vector without
        // this lock, so it must do so after the script has returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records->push_back(Record{level, logger, sourcePath, line, message});
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<std::vector<Record> > m_records;
};

class LuaLoggerTest : public luatest::LuaTest {
protected:
    // The base class has already built `state`, so the bindings can be registered here, before a
    // script names LuaLogger.
    LuaLoggerTest() : records(std::make_shared<std::vector<Record> >()), appender(new RecordingAppender(records)) {
        linkLuaLogger();
        registerAll(state);
        eng::addAppender(appender);
    }
    // Without the removal the appender would stay installed and go on collecting during later
    // tests.
    ~LuaLoggerTest() override { eng::removeAppender(appender); }

    // The records written by script loggers (the binding's own Error lines left out).
    std::vector<Record> scriptRecords() const {
        // Compares eight characters, the dot included, so a line from the plain "scripts" logger
        // is left out as well. Returns a copy, which a later clear of `records` does not touch.
        std::vector<Record> out;
        for (const Record& r : *records)
            if (r.logger.compare(0, 8, "scripts.") == 0)
                out.push_back(r);
        return out;
    }

    // Must stay declared before `appender`: members are initialised in declaration order, and the
    // appender copies this pointer.
    std::shared_ptr<std::vector<Record> > records;
    RecordingAppender* appender;
};

TEST_F(LuaLoggerTest, ScriptNamesBecomeLoggerNamesUnderScripts) {
    // The threshold is set on the parent, because the loggers in the table have different names
    // but share that ancestor.
    testsupport::ScopedLogLevel open("scripts", eng::LEVEL_ALL);
    // Slashes turn into dots, a leading slash is dropped, and a name that already starts with
    // "scripts" plus a separator gets no second prefix. The bare 'scripts' has nothing after it,
    // so it is prefixed like other names. The number 42 is accepted as a name and read as text.
    const struct {
        const char* name;
        const char* logger;
    } cases[] = {
        {"'level/boss'", "scripts.level.boss"},  {"'/level/boss'", "scripts.level.boss"},
        {"'scripts.level.boss'", "scripts.level.boss"}, {"'scripts/level'", "scripts.level"},
        {"'scripts'", "scripts.scripts"},        {"42", "scripts.42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture; without the clear, the second one would find two records
        // instead of one.
        records->clear();
        run(std::string("LuaLogger(") + c.name + "):fatal('x')");
        const std::vector<Record> written = scriptRecords();
        ASSERT_EQ(1u, written.size());
        EXPECT_EQ(c.logger, written[0].logger);
    }
    // The colon form of new builds the same logger.
    records->clear();
    run("LuaLogger:new('level/boss'):fatal('x')");
    ASSERT_EQ(1u, scriptRecords().size());
    EXPECT_EQ("scripts.level.boss", scriptRecords()[0].logger);
}

TEST_F(LuaLoggerTest, LoggersOfOneNameAreTwoObjectsOverOneEngineLogger) {
    // Leaves a at -3, b at -2 and the comparison at -1. rawequal compares the objects themselves,
    // so a metamethod cannot make them look equal.
    run("local a, b = LuaLogger('ai'), LuaLogger('ai'); return a, b, rawequal(a, b)", 3);
    const eng::Handle<LuaLogger> a = state.get<eng::Handle<LuaLogger> >(-3);
    const eng::Handle<LuaLogger> b = state.get<eng::Handle<LuaLogger> >(-2);
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 3);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // Two script objects share one engine logger, so a threshold set for the name holds for both.
    EXPECT_EQ(&a->logger(), &b->logger());
    EXPECT_EQ("scripts.ai", a->logger().name());
    // The name-only "scripts" logger is registered, so script loggers hang below it.
    EXPECT_EQ("scripts", eng::parentLoggerName("scripts.ai"));
}

TEST_F(LuaLoggerTest, ThresholdInfoWritesInfoAndAboveWithoutSourceOrLine) {
    // Six calls are made and trace and debug lie below the threshold, which leaves four records.
    testsupport::ScopedLogLevel info("scripts.gate", eng::LEVEL_INFO);
    run("local log = LuaLogger('gate')\n"
        "log:trace('t') log:debug('d') log:info('i') log:warn('w') log:error('e') log:fatal('f')");
    const std::vector<Record> written = scriptRecords();
    ASSERT_EQ(4u, written.size());
    const int levels[] = {eng::LEVEL_INFO, eng::LEVEL_WARN, eng::LEVEL_ERROR, eng::LEVEL_FATAL};
    const char* messages[] = {"i", "w", "e", "f"};
    // The arrays are indexed like the records, so this checks the order of writing too.
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(levels[i], written[i].level);
        EXPECT_EQ(messages[i], written[i].message);
        EXPECT_EQ("scripts.gate", written[i].logger);
        EXPECT_EQ("", written[i].sourcePath);
        EXPECT_EQ(-1, written[i].line);
    }
}

TEST_F(LuaLoggerTest, TraceAndDebugWriteWhenTheThresholdAdmitsThem) {
    testsupport::ScopedLogLevel trace("scripts.chatty", eng::LEVEL_TRACE);
    run("local log = LuaLogger('chatty') log:trace('t') log:debug('%s %n')");
    const std::vector<Record> written = scriptRecords();
    ASSERT_EQ(2u, written.size());
    EXPECT_EQ(eng::LEVEL_TRACE, written[0].level);
    EXPECT_EQ(eng::LEVEL_DEBUG, written[1].level);
    EXPECT_EQ("%s %n", written[1].message); // the text is never a format
}

TEST_F(LuaLoggerTest, BadNamesMessagesAndSelvesAreLuaErrors) {
    testsupport::CaptureAppender quiet;
    // An explicit nil and a missing argument are told apart: 'nil' against 'no value'.
    EXPECT_THAT(failure("LuaLogger(nil)"), HasSubstr("found 'nil', expected 'string'"));
    EXPECT_THAT(failure("LuaLogger({})"), HasSubstr("found 'table', expected 'string'"));
    EXPECT_THAT(failure("LuaLogger()"), HasSubstr("found 'no value', expected 'string'"));
    // Unlike the logger's name, the message must be a real string: 5 is refused here, while 42
    // passes as a name above. The text names the failing method first, then the mismatch.
    const std::string message = failure("LuaLogger('m'):info(5)");
    EXPECT_THAT(message, HasSubstr("Lua->C++ uncaught std::exception: info"));
    EXPECT_THAT(message, HasSubstr("found 'number', expected 'string'"));
    // Called with a dot, the method gets 7 in the place of the object.
    EXPECT_THAT(failure("local log = LuaLogger('m') log.warn(7, 'x')"), HasSubstr("Not a C++ object"));
    EXPECT_THAT(failure("LuaLogger('m'):print('x')"), HasSubstr("undefined Lua/C++ method: LuaLogger::print()"));
}

} // namespace

} // namespace lualoggertest
