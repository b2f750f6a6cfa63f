// The configuration over the per-user properties file: defaults, the setters' dirty flag, the
// file as written and read back, failed writes, refused line breaks and secrets, logging reloads
// and snapshots.
#include "ConfigurationFixture.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Logger>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace configurationtest {

using GameClient::Configuration;
using GameClient::DisplayMode;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

} // namespace

TEST_F(ConfigurationFixture, WithoutAFileEveryGetterGivesItsDefaultAndSaveWritesNothing) {
    testsupport::CaptureAppender capture;
    eng::Handle<Configuration> config = make();
    EXPECT_TRUE(capture.contains("error reading tqv.properties"));

    EXPECT_EQ("", config->getAudioDevice());
    EXPECT_EQ(DisplayMode::FULLSCREEN, config->getDisplayMode());
    EXPECT_EQ(768, config->getScreenHeight());
    EXPECT_EQ("4:3", config->getAspectRatio());
    EXPECT_EQ("", config->getHost());
    EXPECT_TRUE(config->isProduction());
    EXPECT_EQ("login.thornquill.net", config->getProductionHost());
    config->getProperties()->setProperty(Configuration::PRODUCTION_HOST, "127.0.0.1");
    EXPECT_EQ("127.0.0.1", config->getProductionHost());
    config->getProperties()->setProperty(Configuration::PRODUCTION_HOST, "");
    EXPECT_EQ("login.thornquill.net", config->getProductionHost());
    EXPECT_EQ("", config->getLastLevel());
    EXPECT_EQ(60000, config->getSessionTimeout());
    EXPECT_EQ(4063, config->getLocalPort());
    EXPECT_EQ(4064, config->getOnlinePort());
    EXPECT_EQ("HIGH", config->getLod());
    EXPECT_TRUE(config->isPreload());
    EXPECT_FALSE(config->isStaticCacheZip());
    EXPECT_FLOAT_EQ(1.0f, config->getFloat(Configuration::AUDIO_GAIN, 1.0f));

    config->save();
    EXPECT_FALSE(std::filesystem::exists(filePath()));
}

TEST_F(ConfigurationFixture, SettersMarkDirtyOnlyWhenTheyChangeAValueUnlessTheyAlwaysWrite) {
    struct Case {
        const char* name;
        std::function<void(Configuration&)> call;
        bool marksDirty;
    };
    const std::vector<Case> cases = {
        // Set on change, given the value in effect (the default).
        {"setAudioMute(false)", [](Configuration& c) { c.setAudioMute(false); }, false},
        {"setScreenWidth(1024)", [](Configuration& c) { c.setScreenWidth(1024); }, false},
        {"setScreenHeight(768)", [](Configuration& c) { c.setScreenHeight(768); }, false},
        {"setAspectRatio(4:3)", [](Configuration& c) { c.setAspectRatio("4:3"); }, false},
        {"setGammaCorrected(false)", [](Configuration& c) { c.setGammaCorrected(false); }, false},
        {"setVsync(true)", [](Configuration& c) { c.setVsync(true); }, false},
        {"setBloom(false)", [](Configuration& c) { c.setBloom(false); }, false},
        {"setSSAO(false)", [](Configuration& c) { c.setSSAO(false); }, false},
        {"setFXAA(false)", [](Configuration& c) { c.setFXAA(false); }, false},
        {"setHost()", [](Configuration& c) { c.setHost(""); }, false},
        {"setLastLevel()", [](Configuration& c) { c.setLastLevel(""); }, false},
        {"setHardcore(false)", [](Configuration& c) { c.setHardcore(false); }, false},
        {"clearRunStatus", [](Configuration& c) { c.clearRunStatus(); }, false},
        {"resetGamma (absent)", [](Configuration& c) { c.resetGamma(); }, false},
        {"resetDisplayMode (absent)", [](Configuration& c) { c.resetDisplayMode(); }, false},
        // The same setters given another value.
        {"setAudioMute(true)", [](Configuration& c) { c.setAudioMute(true); }, true},
        {"setScreenHeight(600)", [](Configuration& c) { c.setScreenHeight(600); }, true},
        {"setVsync(false)", [](Configuration& c) { c.setVsync(false); }, true},
        {"setHost(h)", [](Configuration& c) { c.setHost("h"); }, true},
        // Flags that change once.
        {"clearFirstLogin", [](Configuration& c) { c.clearFirstLogin(); }, true},
        {"setScreenAuto", [](Configuration& c) { c.setScreenAuto(); }, true},
        // Always written.
        {"setAudioDevice()", [](Configuration& c) { c.setAudioDevice(""); }, true},
        {"setDisplayMode(FULLSCREEN)", [](Configuration& c) { c.setDisplayMode(DisplayMode::FULLSCREEN); }, true},
        {"setBool", [](Configuration& c) { c.setBool(Configuration::PUSH_TO_TALK, true); }, true},
        {"setInt", [](Configuration& c) { c.setInt(Configuration::AUDIO_MAX_CHANNELS, 32); }, true},
        {"setFloat", [](Configuration& c) { c.setFloat(Configuration::GAMMA, 1.0f); }, true},
        {"resetProperty", [](Configuration& c) { c.resetProperty(Configuration::GAMMA); }, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        eng::Handle<Configuration> config = make();
        test.call(*config);
        EXPECT_EQ(test.marksDirty, dirty(*config));
    }

    // A flag, once set, stays clean when set again.
    eng::Handle<Configuration> config = make();
    config->clearFirstLogin();
    config->setScreenAuto();
    config->save();
    config->clearFirstLogin();
    config->setScreenAuto();
    EXPECT_FALSE(dirty(*config));
}

TEST_F(ConfigurationFixture, SavedFileIsSortedWithoutSecretsAndReadsBackToTheSameValues) {
    communicator->setProperty("Ice.Default.Host", "127.0.0.1");
    communicator->setProperty("Ice.NullHandleAbort", "1");
    communicator->setProperty("IceSSL.Password", "p1");
    communicator->setProperty("IceSSL.KeystorePassword", "p2");
    communicator->setProperty("Game.LoginSecret", "s1");
    communicator->setProperty("log4j.logger", "WARN");
    eng::Handle<Configuration> config = make();
    config->setHost("srv#1 \\share");
    config->setAudioDevice("  padded device ");
    config->setFloat(Configuration::GAMMA, 1.25f);
    config->setDisplayMode(DisplayMode::WINDOWED);
    config->setBool("odd=key#", true);
    config->save();
    EXPECT_FALSE(dirty(*config));

    EXPECT_EQ("Ice.Default.Host=127.0.0.1\n"
              "audio.device=\\ \\ padded device\\ \n"
              "displaymode=WINDOWED\n"
              "gamma=1.2500\n"
              "host=srv\\#1 \\\\share\n"
              "log4j.logger=WARN\n"
              "odd\\=key\\#=1\n",
              readFile());

    // Read back by a configuration made from an empty property set.
    communicator = Ice::createProperties();
    eng::Handle<Configuration> reread = make();
    EXPECT_EQ("srv#1 \\share", reread->getHost());
    EXPECT_EQ("  padded device ", reread->getAudioDevice());
    EXPECT_FLOAT_EQ(1.25f, reread->getFloat(Configuration::GAMMA, 1.0f));
    EXPECT_EQ(DisplayMode::WINDOWED, reread->getDisplayMode());
    Ice::PropertyDict expected = config->getProperties()->getPropertiesForPrefix("");
    for (const char* left : {"Ice.NullHandleAbort", "IceSSL.Password", "IceSSL.KeystorePassword", "Game.LoginSecret"})
        expected.erase(left);
    EXPECT_EQ(expected, reread->getProperties()->getPropertiesForPrefix(""));
    EXPECT_FALSE(dirty(*reread));
}

TEST_F(ConfigurationFixture, AFailedWriteKeepsTheChangesDirtyAndTheNextSaveWritesThem) {
    eng::Handle<Configuration> config = make();
    config->setHost("first");
    config->save();
    config->setHost("second");

    // A folder where the file should be: the rename over it fails.
    std::filesystem::remove(filePath());
    std::filesystem::create_directories(filePath() + "/blocked");
    {
        testsupport::CaptureAppender capture;
        config->save();
        EXPECT_TRUE(capture.contains("Cannot write " + eng::simplifyPath(filePath())));
    }
    EXPECT_TRUE(dirty(*config));
    // No temporary file is left behind.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.file(folder())),
                               std::filesystem::directory_iterator()));

    std::filesystem::remove_all(filePath());
    config->save();
    EXPECT_FALSE(dirty(*config));
    EXPECT_EQ("host=second\n", readFile());
}

TEST_F(ConfigurationFixture, LineBreaksAreRefusedBySettersAndLeftOutOfTheFile) {
    eng::Handle<Configuration> config = make();
    const std::vector<std::function<void()>> setters = {
        [&] { config->setHost("a\nb"); },
        [&] { config->setAudioDevice("a\rb"); },
        [&] { config->setAspectRatio("16:9\n"); },
        [&] { config->setLastLevel("\rlevel"); },
        [&] { config->setBool("key\nwith.break", true); },
    };
    for (const auto& set : setters) EXPECT_THROW(set(), eng::IllegalArgumentException);
    EXPECT_FALSE(dirty(*config));
    EXPECT_EQ("", config->getHost());
    EXPECT_EQ("4:3", config->getAspectRatio());

    // A value put on the property set directly is left out when saving, with a warning.
    config->getProperties()->setProperty("injected", "x\nhost=evil");
    config->setHost("good");
    testsupport::ScopedLogLevel warn("", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    config->save();
    EXPECT_TRUE(capture.contains("not saving property injected"));
    EXPECT_FALSE(capture.contains("evil"));
    EXPECT_EQ("host=good\n", readFile());
}

TEST_F(ConfigurationFixture, LoadingReplacesLoggingLevelsAndAppendersAsAWhole) {
    struct Case {
        const char* line;
        const char* logger;
        int level;
    };
    const std::vector<Case> cases = {
        {"log4j.logger=DEBUG", "", eng::LEVEL_DEBUG},
        {"log4j.logger=dEbUg", "", eng::LEVEL_DEBUG},
        {"log4j.logger.com.corvane.client=off", "com.corvane.client", eng::LEVEL_OFF},
        {"log4j.logger.com.corvane.client=", "com.corvane.client", eng::LEVEL_UNSET},
        {"log4j.logger.com.corvane.client=loud", "com.corvane.client", eng::LEVEL_UNSET},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        writeFile(std::string(test.line) + "\n");
        make();
        EXPECT_EQ(test.level, eng::configuredLoggerLevel(test.logger));
    }

    // A reload takes the appenders' new settings and forgets levels no longer in the file.
    static eng::Logger probe("com.corvane.client.util.ConfigurationProbe", __FILE__);
    writeFile("log4j.logger.com.corvane.client.a=off\n"
              "log4j.appender.F=FileAppender\n"
              "log4j.appender.F.File=" + dir.file("one.log") + "\n");
    eng::Handle<Configuration> config = make();
    ENG_LOG_ERROR(probe, "first line");
    writeFile("log4j.appender.F=FileAppender\n"
              "log4j.appender.F.File=" + dir.file("two.log") + "\n");
    config->load();
    ENG_LOG_ERROR(probe, "second line");
    EXPECT_EQ(eng::LEVEL_UNSET, eng::configuredLoggerLevel("com.corvane.client.a"));
    EXPECT_NE(std::string::npos, readText(dir.file("one.log")).find("first line"));
    EXPECT_EQ(std::string::npos, readText(dir.file("one.log")).find("second line"));
    EXPECT_NE(std::string::npos, readText(dir.file("two.log")).find("second line"));

    // The null-handle abort flag follows "NullHandleAbort".
    writeFile("NullHandleAbort=1\n");
    config->load();
    EXPECT_TRUE(eng::nullHandleAbort());
    writeFile("NullHandleAbort=0\n");
    config->load();
    EXPECT_FALSE(eng::nullHandleAbort());
}

TEST_F(ConfigurationFixture, WorksOnItsOwnCopyAndLoadDropsUnsavedChanges) {
    communicator->setProperty("host", "from.command.line");
    writeFile("lastLevel=level.b\n");
    eng::Handle<Configuration> config = make();
    EXPECT_EQ("from.command.line", config->getHost());
    EXPECT_EQ("level.b", config->getLastLevel());
    config->setHost("typed.host");
    EXPECT_EQ("from.command.line", communicator->getProperty("host"));
    EXPECT_EQ("", communicator->getProperty("lastLevel"));

    config->load();
    EXPECT_EQ("from.command.line", config->getHost());
    EXPECT_TRUE(dirty(*config)); // load leaves the flag alone
}

TEST_F(ConfigurationFixture, ReadersParseAndFallBackAsTheirKeysSay) {
    writeFile("displaymode=WINDOWD\n"
              "gamma=bright\n"
              "audio.gain=0.5\n"
              "timeout.session=5\n"
              "staticCache=ZIP\n");
    eng::Handle<Configuration> config = make();
    // Loading dropped the name that names no mode: its reader finds the default.
    EXPECT_EQ(DisplayMode::FULLSCREEN, config->getDisplayMode());
    // The getter itself still refuses such a name, should one be put on the set directly.
    config->getProperties()->setProperty(Configuration::DISPLAY_MODE, "WINDOWD");
    try {
        config->getDisplayMode();
        ADD_FAILURE() << "no exception";
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("unknown enumeration value WINDOWD", e.message());
    }
    config->getProperties()->setProperty(Configuration::DISPLAY_MODE, "");
    EXPECT_FLOAT_EQ(1.0f, config->getFloat(Configuration::GAMMA, 1.0f));
    EXPECT_FLOAT_EQ(0.5f, config->getFloat(Configuration::AUDIO_GAIN, 1.0f));
    EXPECT_EQ(5000, config->getSessionTimeout());
    EXPECT_FALSE(config->isStaticCacheZip());
    config->getProperties()->setProperty(Configuration::STATIC_CACHE, "zip");
    EXPECT_TRUE(config->isStaticCacheZip());

    for (DisplayMode mode : {DisplayMode::FULLSCREEN, DisplayMode::WINDOWED, DisplayMode::BORDERLESS_WINDOWED}) {
        config->setDisplayMode(mode);
        EXPECT_EQ(mode, config->getDisplayMode());
    }
    config->resetDisplayMode();
    EXPECT_EQ(DisplayMode::FULLSCREEN, config->getDisplayMode());
    // A mode without a name is refused rather than stored as text that cannot be read back.
    EXPECT_THROW(config->setDisplayMode(static_cast<DisplayMode>(7)), eng::IllegalArgumentException);
    EXPECT_TRUE(eng::isEnumTableSorted(eng::enumNameTable<DisplayMode>()));
}

// A port setting that names no port reads as the default: 0 is a port only for local play,
// where the system then picks a free one.
TEST_F(ConfigurationFixture, PortsOutsideTheirRangeReadAsTheDefaults) {
    struct Case {
        const char* text;
        int local, online;
    };
    const Case cases[] = {
        {"0", 0, 4064},       {"1", 1, 1},         {"40123", 40123, 40123}, {"65535", 65535, 65535},
        {"65536", 4063, 4064}, {"-1", 4063, 4064}, {"port", 4063, 4064},    {"", 4063, 4064},
    };
    eng::Handle<Configuration> config = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        config->getProperties()->setProperty(Configuration::LOCAL_PORT, c.text);
        config->getProperties()->setProperty(Configuration::ONLINE_PORT, c.text);
        EXPECT_EQ(c.local, config->getLocalPort());
        EXPECT_EQ(c.online, config->getOnlinePort());
    }
}

// A value that a key's reader cannot use is dropped at loading with a Warn naming the key and the
// value, so the reader finds its default; the game never stops on a setting.
TEST_F(ConfigurationFixture, UnreadableSettingsAreDroppedWithAWarnAndReadAsTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
        bool kept;
    } cases[] = {
        {"displaymode", "windowed", false},
        {"displaymode", "BORDERLESS_WINDOWED", true},
        {"idleTimeout", "0", false},
        {"idleTimeout", "-1", false},
        {"idleTimeout", "1", true},
        {"timeout.level", "2147484", false}, // its milliseconds overflow an int
        {"timeout.level", "2147483", true},
        {"timeout.session", "0", false},
        {"timeout.session", "99999999999", false},
        {"screenwidth", "0", false},
        // Below 800 x 600 the menus do not fit the window.
        {"screenwidth", "1", false},
        {"screenwidth", "799", false},
        {"screenwidth", "800", true},
        {"screenheight", "1", false},
        {"screenheight", "599", false},
        {"screenheight", "16385", false},
        {"screenheight", "600", true},
        {"vsync", "yes", false},
        {"vsync", "2", true},
        {"preload", "1.5", false},
        {"gamma", "nan", false},
        {"gamma", "0", false},
        {"gamma", "2.2", true},
        {"audio.gain", "1.5", false},
        {"audio.music.gain", "0.25", true},
        {"audio.maxchannels", "0", false},
        {"bind.USE", "KEY_NOPE", false},
        {"bind.USE", "KEY_Q", true},
        {"bind.DASH", "UNSET", true},
        {"controller.SWAP", "XBOX_BUTTON_A||XBOX_BUTTON_X", false},
        {"controller.SWAP", "XBOX_BUTTON_A|XBOX_BUTTON_X|", true},
        {"controller.USE", "NONE", true},
        {"controller.USE", "none", false},
        // Text settings are the player's to write.
        {"localPort", "0", true}, // a port the system picks
        {"localPort", "65536", false},
        {"onlinePort", "0", false},
        {"onlinePort", "65535", true},
        {"host", "any host at all", true},
        {"lod", "ULTRA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // The warnings are logged once the file's own logging settings are in force.
        writeFile(std::string(c.key) + "=" + c.value + "\nlog4j.logger=WARN\n");
        testsupport::CaptureAppender capture;
        eng::Handle<Configuration> config = make();
        EXPECT_EQ(c.kept ? c.value : "", config->getProperties()->getProperty(c.key));
        EXPECT_EQ(!c.kept, capture.contains(std::string("Setting ") + c.key + "=" + c.value + " cannot be read"));
        // Every reader answers.
        config->getDisplayMode();
        config->getKeyBinding(GameClient::PlayerAction::USE);
        config->getControllerBinding(GameClient::PlayerAction::SWAP);
        EXPECT_GT(config->getSessionTimeout(), 0);
    }

    // The readers of the three faults a player met find the defaults.
    writeFile("displaymode=windowed\nidleTimeout=0\ntimeout.level=3000000\nbind.USE=KEY_NOPE\n");
    eng::Handle<Configuration> config = make();
    EXPECT_EQ(DisplayMode::FULLSCREEN, config->getDisplayMode());
    EXPECT_EQ(300, config->getProperties()->getPropertyAsIntWithDefault(Configuration::IDLE_TIMEOUT, 300));
    EXPECT_EQ(10, config->getProperties()->getPropertyAsIntWithDefault(Configuration::LEVEL_TIMEOUT, 10));
    EXPECT_EQ(eng::KEY_E, config->getKeyBinding(GameClient::PlayerAction::USE));
    // A value from the command line is held to the same rules.
    communicator->setProperty(Configuration::IDLE_TIMEOUT, "0");
    writeFile("");
    EXPECT_EQ("", make()->getProperties()->getProperty(Configuration::IDLE_TIMEOUT));
}

// A number with anything after it is no number, for decimal keys as for whole-number keys: the
// value is dropped with a Warn, its reader gets the default and the file never gets it back.
TEST_F(ConfigurationFixture, NumbersFollowedByOtherBytesAreRefusedAlikeAndNotWrittenBack) {
    const char* const keys[][2] = {
        {"audio.gain", "0.5"},  {"audio.music.gain", "0.25"}, {"audio.sound.gain", "0.75"}, {"gamma", "2.2"},
        {"screenwidth", "1024"}, {"audio.maxchannels", "32"},  {"vsync", "0"},           {"timeout.level", "10"},
    };
    const std::string tails[] = {"abc", std::string(1, '\0'), ".", " 5", "\x7f"};
    for (const auto& key : keys) {
        for (const std::string& tail : tails) {
            const std::string value = key[1] + tail;
            SCOPED_TRACE(std::string(key[0]) + "=" + key[1] + " and " + std::to_string(tail.size()) + " more bytes");
            writeFile(std::string(key[0]) + "=" + value + "\nlog4j.logger=WARN\n");
            testsupport::CaptureAppender capture;
            eng::Handle<Configuration> config = make();
            EXPECT_EQ("", config->getProperties()->getProperty(key[0]));
            // The Warn shows a control byte as '?'.
            std::string shown = value;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
            EXPECT_TRUE(capture.contains(std::string("Setting ") + key[0] + "=" + shown + " cannot be read"));
            config->setHardcore(true);
            config->save();
            EXPECT_EQ(std::string::npos, readFile().find(std::string(key[0]) + "=")) << readFile();
        }
        // The number alone stands.
        writeFile(std::string(key[0]) + "=" + key[1] + "\n");
        EXPECT_EQ(key[1], make()->getProperties()->getProperty(key[0]));
    }
    // getFloat reads the same way whatever put the text there.
    eng::Handle<Configuration> config = make();
    config->getProperties()->setProperty(Configuration::GAMMA, "2.5abc");
    EXPECT_FLOAT_EQ(1.0f, config->getFloat(Configuration::GAMMA, 1.0f));
    config->getProperties()->setProperty(Configuration::GAMMA, "2.5");
    EXPECT_FLOAT_EQ(2.5f, config->getFloat(Configuration::GAMMA, 1.0f));
}

// The log's file is a name in the per-user folder, never an absolute path: a profile copied or
// moved elsewhere must not log into, and rotate, the old folder's log. The absolute path that
// earlier versions wrote is not obeyed, and the file does not get it back.
TEST_F(ConfigurationFixture, TheLogFileIsANameInTheFolderAndAnAbsolutePathIsNotObeyed) {
    const std::string here = dir.file(folder());
    // As the client's properties name it.
    communicator->setProperty("log4j.appender.A", "FileAppender");
    communicator->setProperty("log4j.appender.A.File", here + "/tqv.log");
    // The folder the profile was copied from, with a log of its own that must stay as it is.
    testsupport::TempDir old;
    const std::string oldLog = old.write("Brindlemoor/Thornquill/tqv.log", "the old folder's own lines\n");
    struct Case {
        const char* why;
        std::string value; // empty: no line
        std::string log;   // the file logged into
        bool warned;
        std::string saved; // the line written back, empty: none
    } cases[] = {
        {"no line", "", here + "/tqv.log", false, ""},
        {"this folder's log by its absolute path", here + "/tqv.log", here + "/tqv.log", false, ""},
        {"the old folder's log", oldLog, here + "/tqv.log", true, ""},
        {"a name in the folder", "game.log", here + "/game.log", false, "log4j.appender.A.File=game.log\n"},
        {"a name out of the folder", "../escaped.log", here + "/tqv.log", true, ""},
        {"an environment variable's path", "%HOME%/home.log", here + "/tqv.log", true, ""},
    };
    static eng::Logger probe("com.corvane.client.util.LogFileProbe", __FILE__);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeFile((c.value.empty() ? std::string() : "log4j.appender.A.File=" + c.value + "\n") +
                  "log4j.logger=WARN\n");
        testsupport::CaptureAppender capture;
        eng::Handle<Configuration> config = make();
        EXPECT_EQ(c.log, config->getLogFile());
        ENG_LOG_ERROR(probe, "a line of %s", c.why);
        EXPECT_NE(std::string::npos, readText(c.log).find(std::string("a line of ") + c.why));
        EXPECT_EQ(c.warned, capture.contains("Setting log4j.appender.A.File=") && capture.contains("is not obeyed"));
        config->setHardcore(true);
        config->save();
        const std::string saved = readFile();
        if (c.saved.empty())
            EXPECT_EQ(std::string::npos, saved.find("log4j.appender.A.File")) << saved;
        else
            EXPECT_NE(std::string::npos, saved.find(c.saved)) << saved;
        EXPECT_EQ(here + "/tqv.log", communicator->getProperty("log4j.appender.A.File"));
    }
    eng::configureLogging(std::map<std::string, std::string>());
    EXPECT_EQ("the old folder's own lines\n", readText(oldLog));
    EXPECT_FALSE(eng::fileExists(oldLog + ".1"));
}

// Lines that are no setting are dropped with a Warn naming the line, and so never written back;
// the file's settings around them stay.
TEST_F(ConfigurationFixture, LinesThatAreNoSettingAreDroppedWithAWarnAndNotWrittenBack) {
    writeFile("\xEF\xBB\xBFhost=first\n"         // a byte-order mark before the first line
              "just some words\n"                // line 2: no '='
              "=no key\n"                        // 3
              "key with blanks=1\n"              // 4
              "\x01\x02=\xff\n"                  // 5: control bytes for a name
              "lastLevel=a\rb\n"                 // 6: a carriage return inside a value
              "audio.device=x\\\t\n"             // 7: a tab the file could not give back
              "IceSSL.Key Password=hunter2\n"   // 8: not shown, it may be a secret
              "lastLevel=x\\\t\\ \n"            // 9: a tab before an escaped blank at the end
              "# a comment, and a blank line\n"
              "\n"
              "vsync=0\r\n"                       // a Windows line end is a blank at the end
              "log4j.logger=WARN\n");
    testsupport::CaptureAppender capture;
    eng::Handle<Configuration> config = make();
    for (int line : {2, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_TRUE(capture.contains("tqv.properties line " + std::to_string(line) + " dropped")) << line;
    EXPECT_TRUE(capture.contains("line 2 dropped, no key=value setting: just some words"));
    EXPECT_FALSE(capture.contains("hunter2"));
    EXPECT_FALSE(capture.contains("line 10"));
    EXPECT_FALSE(capture.contains("line 11"));
    EXPECT_EQ("first", config->getHost());
    EXPECT_EQ("0", config->getProperties()->getProperty(Configuration::VSYNC));

    config->setHardcore(true);
    config->save();
    EXPECT_EQ("hardcore=1\nhost=first\nlog4j.logger=WARN\nvsync=0\n", readFile());
}

// The reader drops unescaped blanks at a value's ends and only a space can be escaped, so a tab
// among the blanks at either end cannot be written back: such a value is left out of the file with
// a Warn. Every other value reads back as it was set, by this reader and by Ice's.
TEST_F(ConfigurationFixture, ValuesWithATabAmongTheBlanksAtAnEndAreLeftOutAndTheRestReadBack) {
    const struct {
        const char* value;
        bool held;
    } cases[] = {
        {"x\\\t ", false}, // once written with the tab bare before an escaped space, which dropped it
        {"x\t ", false},
        {" \tx", false},
        {"x\t", false},
        {"\t", false},
        {"tab\tinside", true},
        {"x \t y", true},
        {"x\\\ty", true},
        {"  ", true},
        {"x\\ ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.value)));
        writeFile("");
        eng::Handle<Configuration> config = make();
        config->setLastLevel(c.value);
        config->setHardcore(true);
        {
            testsupport::ScopedLogLevel warn("", eng::LEVEL_WARN);
            testsupport::CaptureAppender capture;
            config->save();
            EXPECT_EQ(!c.held, capture.contains("not saving property lastLevel"));
        }
        EXPECT_EQ(c.held, readFile().find("lastLevel=") != std::string::npos) << readFile();

        Ice::PropertiesPtr ice = Ice::createProperties();
        ice->load(filePath());
        EXPECT_EQ(c.held ? c.value : "", ice->getProperty(Configuration::LAST_LEVEL));
        EXPECT_EQ(c.held ? c.value : "", make()->getLastLevel());
    }
}

// The file is read in Ice's property-file syntax, as Ice's own reader reads it.
TEST_F(ConfigurationFixture, TheFileReadsAsIcesPropertyReaderReadsIt) {
    const std::string text = "a=plain\n"
                             "  b  =  padded value  \n"
                             "c=\\ \\ kept blanks\\ \n"
                             "d=one#comment\n"
                             "e=hash\\#and\\=equals\n"
                             "f=back\\\\slash and \\q\n"
                             "g\\=h=key with an equals\n"
                             "i\\#j=key with a hash\n"
                             "k=tab\tinside\n"
                             "l=a=b=c\n"
                             "m=trailing backslash\\\n"
                             "n=\n"
                             "o=x\\ \t\n"
                             "b=replaced\n";
    writeFile(text);
    Ice::PropertiesPtr ice = Ice::createProperties();
    ice->load(filePath());
    eng::Handle<Configuration> config = make();
    EXPECT_EQ(ice->getPropertiesForPrefix(""), config->getProperties()->getPropertiesForPrefix(""));
    EXPECT_EQ("replaced", config->getProperties()->getProperty("b"));
    EXPECT_EQ("  kept blanks ", config->getProperties()->getProperty("c"));
}

TEST_F(ConfigurationFixture, RestoreStateBringsBackTheSnapshotsValuesAndDirtyFlag) {
    eng::Handle<Configuration> config = make();
    config->setHost("snapshot.host");
    const GameClient::ConfigurationState state = config->saveState();
    config->save();
    config->setHost("changed.host");
    config->setBloom(true);

    config->restoreState(state);
    EXPECT_EQ("snapshot.host", config->getHost());
    EXPECT_EQ("0", config->getProperties()->getPropertyWithDefault(Configuration::BLOOM, "0"));
    EXPECT_TRUE(dirty(*config));

    // The snapshot is not changed by what follows its restore.
    config->setHost("again");
    config->save();
    config->restoreState(state);
    EXPECT_EQ("snapshot.host", config->getHost());
    EXPECT_TRUE(dirty(*config));
}

} // namespace configurationtest
