// A local login through the client's connection layer against the least a login can be.
//
//   BM_ClientLoginAgainstBareLogin  each iteration, in turn:
//     client: Client::OnConnect for local play (in-process server started for the player, the
//             session helper's communicator, its router probe and fallback, the session, then
//             initialise), frames ticked without vsync until the initialise answer has filled
//             the menus; then logout (not timed);
//     bare:   the in-process server started the same way, a fresh communicator, the contract's
//             loginSession and a synchronous initialise; then the communicator destroyed and the
//             server stopped (not timed).
//   Counters: the median of each and their ratio (goal: at most 2).
//
// Needs a display: run it under xvfb-run where there is none.
#include "client/Client.h"
#include "client/GameWindow.h"
#include "client/SteamWorks.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "util/Utils.h"

#include <GameContract/SessionLogin.h>
#include <Ice/Ice.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class UserFolder {
public:
    UserFolder() {
        char pattern[] = "/tmp/thq-login-bench-XXXXXX";
        m_path = mkdtemp(pattern);
        folder = m_path + "/Brindlemoor/Thornquill";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/tqv.properties")
            << "screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=640\nscreenheight=480\nvsync=0\n";
        setenv("LOCALAPPDATA", m_path.c_str(), 1);
    }
    ~UserFolder() {
        unsetenv("LOCALAPPDATA");
        std::filesystem::remove_all(m_path);
    }
    std::string folder;

private:
    std::string m_path;
};

class Local : public GameClient::LoginAssistant {
public:
    bool isMultiplayer() override { return false; }
    std::string getHost() override { return std::string(); }
};

class Menus : public GameClient::LoginMenus {
public:
    void activateScene() override {}
    void showLogin() override {}
    void showMessage(const std::string&, const std::string&, const std::string&,
                     const std::function<void()>&) override {
        failed = true;
    }
    std::string defaultAvatar(const std::string&) override { return "avatar.default"; }
    void setPlayerName(const std::string&) override {}
    void setLoginStrings(const std::string&, const std::string&) override {}
    void loggedIn() override { done = true; }
    void onJoinRequested() override {}
    bool done = false;
    bool failed = false;
};

double bareLogin(const std::string& userId) {
    const Clock::time_point start = Clock::now();
    LevelServer::CollocatedServerOptions options;
    const std::string secret = SessionServer::LocalLogin::newSecret();
    options.login.allow(userId, secret);
    Ice::InitializationData serverData;
    serverData.properties = Ice::createProperties();
    LevelServer::startCollocatedServer(serverData, Ice::LoggerPtr(), GameClient::getResourcesPath() + "/content/00000000",
                                       options);
    Ice::InitializationData data;
    data.properties = Ice::createProperties();
    data.properties->setProperty("Ice.Default.Host", "127.0.0.1");
    Ice::CommunicatorPtr communicator = Ice::initialize(data, ICE_INT_VERSION);
    GameContract::SessionEndpoint endpoint;
    endpoint.port = LevelServer::COLLOCATED_SERVER_PORT;
    GameContract::SessionLogin login = GameContract::loginSession(communicator, endpoint, userId, secret);
    Ice::ObjectAdapterPtr adapter = communicator->createObjectAdapter("");
    GameContract::SessionCallbackPrx callback =
        GameContract::SessionCallbackPrx::uncheckedCast(adapter->createProxy(login.sessionCallbackIdentity()));
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq heroes;
    Ice::Int coins = 0;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    Ice::StringSeq unlocked, relics, achievements;
    GameContract::RejoinableLevel rejoinable;
    GameContract::IPadVariables variables;
    login.session->initialize(81, callback, "Player", false, GameContract::IPadVariables(), Ice::StringSeq(), profile,
                              heroes, coins, levels, goals, unlocked, relics, rejoinable, achievements, variables);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    communicator->destroy();
    LevelServer::stopCollocatedServer();
    return seconds;
}

void BM_ClientLoginAgainstBareLogin(benchmark::State& state) {
    UserFolder user;
    GameClient::setResourcesPath(THQ_RUN_TREE);
    Platform::Service platform;
    Platform::Settings settings;
    settings.folder = user.folder;
    platform.start(settings);
    Menus menus;
    GameClient::ClientServices services;
    services.platform = &platform;
    services.loginMenus = &menus;
    int argc = 1;
    char name[] = "thornquill";
    char* argv[] = {name, nullptr};
    GameClient::ClientPtr client = new GameClient::Client(argc, argv, services);
    const std::string userId = client->getPlatformServices()->getAccountId();
    Local local;
    std::vector<double> clientTimes, bareTimes;

    for (auto _ : state) {
        menus.done = false;
        const Clock::time_point start = Clock::now();
        client->OnConnect(&local);
        while (!menus.done && !menus.failed) client->getWindow()->tick();
        clientTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (menus.failed) {
            state.SkipWithError("the client's login failed");
            break;
        }
        client->logout();
        while (client->getSession()) client->getWindow()->tick();

        bareTimes.push_back(bareLogin(userId));
    }
    if (!clientTimes.empty() && !bareTimes.empty()) {
        state.counters["client_ms"] = median(clientTimes) * 1000.0;
        state.counters["bare_ms"] = median(bareTimes) * 1000.0;
        state.counters["ratio"] = median(clientTimes) / median(bareTimes);
    }
    client->shutdown();
    client = nullptr;
    platform.shutdown();
}
BENCHMARK(BM_ClientLoginAgainstBareLogin)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
