#include "audio/AudioManager.h"
#include "audio/AudioUtil.h"
#include "client/Client.h"
#include "client/ClientMain.h"
#include "client/GameWindow.h"
#include "client/NetworkStats.h"
#include "client/PersonaRegistry.h"
#include "client/QuitSignal.h"
#include "platform/PlatformService.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "resource/TextureCache.h"

#include <Ice/Ice.h>

#include "ClientFixture.h"
#include "support/MachineLacks.h"
#include "support/AssetSupport.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clientobjecttest {

using clienttest::ClientFixture;
using clienttest::haveDisplay;

// argv as main receives it, from texts the test owns.
struct CommandLine {
    explicit CommandLine(std::vector<std::string> args) : texts(std::move(args)) {
        for (std::string& text : texts) pointers.push_back(&text[0]);
        pointers.push_back(nullptr);
        argc = static_cast<int>(texts.size());
    }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int argc;
    char** argv() { return pointers.data(); }
};

class ClientProperties : public ClientFixture {};

TEST_F(ClientProperties, TheClientsSettingsWinOverTheCommandLine) {
    CommandLine line({"thornquill", "--Ice.MessageSizeMax=1", "--Ice.Trace.Network=3", "--Ice.Default.Host=10.0.0.1",
                      "--other"});
    Ice::InitializationData data = GameClient::makeClientInitializationData(line.argc, line.argv());
    ASSERT_TRUE(data.logger);
    EXPECT_FALSE(data.dispatcher) << "the dispatcher joins once the window's queue exists";
    const Ice::PropertiesPtr p = data.properties;
    EXPECT_EQ("4096", p->getProperty("Ice.MessageSizeMax"));
    EXPECT_EQ("0", p->getProperty("Ice.Trace.Network"));
    EXPECT_EQ("10.0.0.1", p->getProperty("Ice.Default.Host")) << "what the client does not set stands";
    EXPECT_EQ("30000", p->getProperty("Ice.Override.ConnectTimeout"));
    EXPECT_EQ("30000", p->getProperty("Ice.Override.CloseTimeout"));
    EXPECT_EQ("0", p->getProperty("Ice.NullHandleAbort"));
    EXPECT_EQ("ALL", p->getProperty("log4j.logger.com.zeroc.ice"));
    EXPECT_EQ("WARN", p->getProperty("log4j.logger"));
    EXPECT_EQ("FileAppender", p->getProperty("log4j.appender.A"));
    EXPECT_EQ(dir.path() + "/" + folder() + "/tqv.log", p->getProperty("log4j.appender.A.File"));
    // Ice took its own options out of the command line and left the rest.
    ASSERT_EQ(2, line.argc);
    EXPECT_STREQ("--other", line.argv()[1]);
}

// main over a client whose construction or shutdown is made to fail at a named step. What a
// failed start shows the player besides standard error is recorded, not shown.
class MainGuards : public ClientFixture {
protected:
    MainGuards() {
        main.showStartFailure = [this](const std::string& reason) { shown.push_back(reason); };
    }
    // run, with what it wrote on standard error.
    int runCapturingStandardError(std::string& standardError) {
        ::testing::internal::CaptureStderr();
        const int code = main.run();
        standardError = ::testing::internal::GetCapturedStderr();
        return code;
    }
    // The plain line of a failed start: the reason alone, no source file or stack.
    static void expectPlainLine(const std::string& standardError, const std::string& reason) {
        const std::string line = "Thornquill cannot start: " + reason + "\n";
        const std::string::size_type at = standardError.find(line);
        ASSERT_NE(std::string::npos, at) << standardError;
        EXPECT_EQ(standardError.size(), at + line.size()) << "the plain line comes last:\n" << standardError;
        EXPECT_EQ(std::string::npos, line.find(".cpp")) << line;
    }

    CommandLine line{{"thornquill"}};
    GameClient::ClientMain main{line.argc, line.argv()};
    std::vector<std::string> steps;
    std::vector<std::string> shown;
    Ice::CommunicatorPtr assetCommunicator;

    void failAt(const std::string& failing) {
        main.clientServices.beforeStep = [this, failing](const char* step) {
            steps.push_back(step);
            // The asset communicator is released by main; keep it to see that it was destroyed.
            if (!assetCommunicator) assetCommunicator = main.assetCommunicator();
            if (failing == step) throw std::runtime_error("made to fail at " + failing);
        };
    }
    bool sawShutdown() const {
        return std::any_of(steps.begin(), steps.end(),
                           [](const std::string& s) { return s.rfind("shutdown.", 0) == 0; });
    }
    void expectTornDown() {
        EXPECT_FALSE(main.platform().isStarted());
        ASSERT_TRUE(assetCommunicator);
        EXPECT_THROW(assetCommunicator->stringToProxy("x:tcp -h 127.0.0.1 -p 1"), Ice::CommunicatorDestroyedException);
        EXPECT_FALSE(main.assetCommunicator());
    }
};

TEST_F(MainGuards, ConstructorFailingBeforeTheWindowExitsOneWithoutShutdown) {
    failAt("assetCache");
    std::string standardError;
    EXPECT_EQ(1, runCapturingStandardError(standardError));
    EXPECT_FALSE(sawShutdown());
    EXPECT_EQ(steps.end(), std::find(steps.begin(), steps.end(), "window"));
    expectTornDown();
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("Client starting up"));
    EXPECT_NE(std::string::npos, text.find("made to fail at assetCache"));
    EXPECT_NE(std::string::npos, text.find("The game cannot start: made to fail at assetCache"));
    EXPECT_NE(std::string::npos, text.find("Client starting shutting down"));
    EXPECT_NE(std::string::npos, settings().find("runStatus=1")) << "no shutdown cleared it";
    expectPlainLine(standardError, "made to fail at assetCache");
    EXPECT_EQ(std::vector<std::string>{"made to fail at assetCache"}, shown);
}

// Before the client's configuration the settings' logging does not apply yet: the failure still
// reaches "tqv.log", and standard error gets the plain line rather than a stack.
TEST_F(MainGuards, ConstructorFailingBeforeTheConfigurationStillLogsIntoTheLogFile) {
    failAt("personaRegistry");
    std::string standardError;
    EXPECT_EQ(1, runCapturingStandardError(standardError));
    EXPECT_EQ(steps.end(), std::find(steps.begin(), steps.end(), "configuration"));
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("The game cannot start: made to fail at personaRegistry")) << text;
    expectPlainLine(standardError, "made to fail at personaRegistry");
    EXPECT_EQ(std::string::npos, standardError.find("Exception")) << standardError;
    EXPECT_EQ(std::vector<std::string>{"made to fail at personaRegistry"}, shown);
}

TEST_F(MainGuards, FailingShutdownStillDestroysTheCommunicatorAndStopsThePlatform) {
    if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
    failAt("shutdown.configuration");
    // Ask to quit before the loop starts: run returns at once.
    GameClient::requestQuit();
    EXPECT_EQ(1, main.run());
    EXPECT_TRUE(sawShutdown());
    expectTornDown();
    EXPECT_NE(std::string::npos, log().find("made to fail at shutdown.configuration"));
}

TEST_F(MainGuards, PlatformServiceThatCannotStartEndsMainWithOne) {
    // The per-user folder lies below a file: the platform service cannot make its files there.
    testsupport::ScopedEnv below("LOCALAPPDATA", dir.write("plain", "not a folder"));
    failAt("none");
    std::string standardError;
    EXPECT_EQ(1, runCapturingStandardError(standardError));
    EXPECT_TRUE(steps.empty()) << "no client is made";
    EXPECT_FALSE(main.platform().isStarted());
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].find(dir.file("plain"))) << shown[0];
    expectPlainLine(standardError, shown[0]);
    EXPECT_EQ(std::string::npos, standardError.find("StartException")) << standardError;
}

// A damaged id whose player cannot be told from the records stops the start with the reason in
// "tqv.log" as well as on standard error; the file is left as it was.
TEST_F(MainGuards, ADamagedIdThatCannotBeTakenBackStopsTheStartWithTheReasonInTheLog) {
    writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "platform.userId 95250\n");
    const std::string before = settings();
    dir.write(folder() + "/serverDB/ps7", "{}");
    dir.write(folder() + "/serverDB/ps8", "{}");
    failAt("none");
    std::string standardError;
    EXPECT_EQ(1, runCapturingStandardError(standardError));
    EXPECT_TRUE(steps.empty()) << "no client is made";
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].find("holds the records of 2 players (7, 8)")) << shown[0];
    expectPlainLine(standardError, shown[0]);
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("The game cannot start: " + shown[0])) << text;
    // The settings' own reading names the damaged line too.
    EXPECT_NE(std::string::npos, text.find("platform.userId 95250")) << text;
    EXPECT_EQ(before, settings());
}

// The message box of a failed start cannot open (no display here; an X server without the box's
// fonts, say, on a player's machine): the log says so with SDL's reason, in "tqv.log" or, where
// the log file cannot be opened, on standard error ahead of the plain line, which stays the last.
TEST_F(MainGuards, AStartFailureBoxThatCannotOpenIsWarnedOfInTheLog) {
    testsupport::ScopedEnv noX("DISPLAY");
    testsupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
    writeSettings(std::string(clienttest::WINDOWED_SETTINGS) + "platform.userId 95250\n");
    dir.write(folder() + "/serverDB/ps7", "{}");
    dir.write(folder() + "/serverDB/ps8", "{}");
    const std::string warning = "Warn: The message box \"Thornquill cannot start\" cannot open: ";
    const std::string plain = "Thornquill cannot start: ";
    for (const bool logFile : {true, false}) {
        SCOPED_TRACE(logFile ? "into tqv.log" : "no log file");
        if (!logFile) {
            const std::string log = dir.path() + "/" + folder() + "/tqv.log";
            ASSERT_EQ(0, std::remove(log.c_str()));
            ASSERT_EQ(0, ::mkdir(log.c_str(), 0700));
        }
        // The platform's own box, not the fixture's record of it.
        GameClient::ClientMain withBox{line.argc, line.argv()};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(1, withBox.run());
        const std::string standardError = ::testing::internal::GetCapturedStderr();
        const std::string where = logFile ? log() : standardError;
        const std::string::size_type at = where.find(warning);
        ASSERT_NE(std::string::npos, at) << where;
        EXPECT_NE('\n', where[at + warning.size()]) << "SDL's reason follows:\n" << where;
        const std::string::size_type last = standardError.rfind(plain);
        ASSERT_NE(std::string::npos, last) << standardError;
        expectPlainLine(standardError, standardError.substr(last + plain.size(), standardError.size() - last - plain.size() - 1));
        if (!logFile) {
            EXPECT_LT(at, last) << standardError;
        }
    }
}

// A real client under Xvfb.
class ClientUnderDisplay : public ClientFixture {
protected:
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        client = new GameClient::Client(line.argc, line.argv());
    }
    void TearDown() override {
        if (client) client->shutdown();
        client = nullptr;
    }

    // main's asset reader, which the models of the resource caches are read with.
    testsupport::AssetReaderScope assets;
    CommandLine line{{"thornquill"}};
    GameClient::ClientPtr client;
};

class TickEchoServant : public Ice::Blobject {
public:
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>& out, const Ice::Current&) override {
        out = in;
        thread = std::this_thread::get_id();
        inTick = ticking->load();
        ++calls;
        return true;
    }
    const std::atomic<bool>* ticking = nullptr;
    std::atomic<int> calls{0};
    std::thread::id thread;
    bool inTick = false;
};

TEST_F(ClientUnderDisplay, ServantOfTheClientsCommunicatorRunsOnTheMainThreadInATick) {
    const Ice::InitializationData& data = client->getInitializationData();
    ASSERT_TRUE(data.dispatcher);
    Ice::CommunicatorHolder server(Ice::initialize(data, ICE_INT_VERSION));
    Ice::ObjectAdapterPtr adapter = server->createObjectAdapterWithEndpoints("Client", "tcp -h 127.0.0.1 -p 0");
    std::atomic<bool> ticking(false);
    IceUtil::Handle<TickEchoServant> servant = new TickEchoServant();
    servant->ticking = &ticking;
    Ice::ObjectPrx direct = adapter->add(servant, Ice::stringToIdentity("echo"));
    adapter->activate();

    Ice::CommunicatorHolder caller(Ice::initialize());
    // The call gives up after a while, so that the thread ends even when no tick runs it.
    Ice::ObjectPrx proxy = caller->stringToProxy(server->proxyToString(direct))
                               ->ice_invocationTimeout(static_cast<int>(
                                   std::chrono::milliseconds(testsupport::PATIENCE).count()));
    std::atomic<bool> answered(false);
    std::thread other([&] {
        try {
            proxy->ice_ping();
            answered = true;
        } catch (const Ice::InvocationTimeoutException&) {
        }
    });

    GameClient::GameWindow& window = *client->getWindow();
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PATIENCE;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        ticking = true;
        window.tick();
        ticking = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    other.join();
    EXPECT_EQ(1, servant->calls);
    EXPECT_EQ(std::this_thread::get_id(), servant->thread);
    EXPECT_TRUE(servant->inTick);
}

TEST_F(ClientUnderDisplay, StartsWithItsServicesAndShutsDownSavingRunStatus) {
    ASSERT_TRUE(client->getWindow());
    EXPECT_EQ(1024, client->getWindow()->getWidth());
    EXPECT_TRUE(client->getExecutor());
    EXPECT_TRUE(client->getNetworkStats()->isLoading());
    EXPECT_TRUE(client->isReturnToLogin());
    EXPECT_FALSE(client->isOnline());
    EXPECT_EQ(client->getPersonaRegistry().get(), GameClient::PersonaRegistry::instance());
    EXPECT_EQ("4096", client->getInitializationData().properties->getProperty("Ice.MessageSizeMax"));

    // "audio.xml" of the run tree was read, and names its sounds as the resource locators give them.
    GameClient::AudioMetaData meta;
    ASSERT_TRUE(client->getAudioMetaDB());
    EXPECT_TRUE(client->getAudioMetaDB()->find(
        new eng::FileResourceSource(GameClient::getResourcesPath() + "/sound/test.tone.ogg"), meta));
    EXPECT_EQ(44100, meta.sampleRate);

    // A name that is a prefix of a product's finds nothing; the exact name finds it.
    GameContract::PurchaseInfoPtr lives = new GameContract::LivesPurchaseInfo();
    lives->id = "store.lives.05";
    client->setPurchaseInfos({new GameContract::PurchaseInfo(), lives});
    EXPECT_FALSE(client->getPurchaseInfo("store.lives"));
    EXPECT_EQ(lives, client->getPurchaseInfo("store.lives.05"));

    const int64_t now = IceUtil::Time::now().toSeconds();
    client->setExpiry("boost", 3600);
    client->setExpiry("boost", 60);
    ASSERT_EQ(1u, client->getExpiries().count("boost"));
    EXPECT_NEAR(now + 60, client->getExpiries().at("boost"), 2);

    GameClient::requestQuit();
    client->run();
    EXPECT_TRUE(client->getWindow()->isQuit()) << "the signal ends the loop as closing the window does";
    client->shutdown();
    EXPECT_FALSE(client->getWindow());
    EXPECT_FALSE(client->getConfiguration());
    EXPECT_NE(std::string::npos, settings().find("runStatus=0"));
    client = nullptr;
}

// The start-up preload over the run tree: filled on the worker, worked off over frames; its
// substitutes (the error texture and model) are then resident.
TEST_F(ClientUnderDisplay, PreloadFinishesOverFramesWithItsSubstitutesResident) {
    EXPECT_TRUE(client->isPreloadDone()) << "nothing to wait for before the preload starts";
    client->startPreload();
    GameClient::GameWindow& window = *client->getWindow();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool done = false;
    while (!(done = client->isPreloadDone()) && std::chrono::steady_clock::now() < deadline) window.tick();
    ASSERT_TRUE(done) << log();
    // The shader warm-up draws may come before the first frame has made a camera current.
    EXPECT_EQ(std::string::npos, log().find("uncaught exception")) << log();
    const eng::Handle<GameClient::ResourceManager>& resources = client->getResourceManager();
    EXPECT_TRUE(resources->getDefaultRenderingType()) << log();
    EXPECT_TRUE(resources->getLoader()->getTextureCache()->getDefault()) << log();
}

// Quitting while the worker may still fill the bucket neither hangs nor leaves a task behind.
TEST_F(ClientUnderDisplay, ShutdownDuringThePreloadEndsIt) {
    client->startPreload();
    client->getWindow()->tick();
    client->shutdown();
    EXPECT_FALSE(client->getResourceManager());
    EXPECT_FALSE(client->getWindow());
    client = nullptr;
}

} // namespace clientobjecttest
