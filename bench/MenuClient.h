// The client as the program builds it (its own menu hub, the local platform service, the asset
// reader), on a window of 1024 x 768 without vsync in a per-user folder of its own, driven frame by
// frame: through the intro to the login screen, SINGLE PLAYER pressed as the button's action,
// frames until the main menu has been drawn, and the logout back to the login screen. The
// in-process server's own time for each login (its "initialize answered N ms after the session's
// create" line) is caught from the log.
//
// For a closer look at a login: THQ_BENCH_FRAMES=1 prints each login's time line (every log line
// and the end of every frame, in milliseconds from the press) on standard error;
// THQ_BENCH_SETTINGS adds settings lines, separated by ";" (loggers at Debug, say);
// THQ_BENCH_PERF_CONTROL names the control fifo of `perf record --control=fifo:...`, which is then
// enabled for the first login of each client only.
//
// The in-process server of local play listens on its fixed port: run the benchmarks that use this
// in a network namespace of their own when other runs may hold it (scripts/bench-report does).
// Needs a display: run it under xvfb-run where there is none.
#ifndef THQ_BENCH_MENUCLIENT_H
#define THQ_BENCH_MENUCLIENT_H

#include "client/Client.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "panels/IntroMenu.h"
#include "panels/LoginDialog.h"
#include "panels/MainMenu.h"
#include "panels/MenuInterface.h"
#include "panels/MenuPanel.h"
#include "panels/MessageDialog.h"
#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "util/GameTask.h"
#include "util/Utils.h"

#include <eng/IO>
#include <eng/Logger>
#include <eng/ShaderManager>

#include <Ice/Initialize.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace benchclient {

typedef std::chrono::steady_clock Clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Keeps the in-process server's own time of the last login it answered, from its log line. While
// a time line is kept (THQ_BENCH_FRAMES), every line logged is noted in it with its time.
class ServerLoginTime : public eng::Appender {
public:
    void append(int, const std::string& logger, const std::string&, int, const std::string& message) override {
        static const std::string mark = "initialize answered ";
        const std::string::size_type at = message.find(mark);
        std::lock_guard<std::mutex> lock(mutex);
        if (timeline) timeline->push_back(std::make_pair(Clock::now(), logger + ": " + message));
        if (at != std::string::npos) milliseconds = std::strtod(message.c_str() + at + mark.size(), nullptr);
    }
    void note(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (timeline) timeline->push_back(std::make_pair(Clock::now(), text));
    }
    void keep(std::vector<std::pair<Clock::time_point, std::string> >* lines) {
        std::lock_guard<std::mutex> lock(mutex);
        timeline = lines;
    }
    // The time of the last answer since the last take; 0 when none came.
    double take() {
        std::lock_guard<std::mutex> lock(mutex);
        const double taken = milliseconds;
        milliseconds = 0.0;
        return taken;
    }

private:
    std::mutex mutex;
    double milliseconds = 0.0;
    std::vector<std::pair<Clock::time_point, std::string> >* timeline = nullptr;
};

inline std::string settingLines(const char* settings) {
    std::string lines = settings ? settings : "";
    for (char& c : lines)
        if (c == ';') c = '\n';
    return lines.empty() ? lines : lines + "\n";
}

// The per-user folder, the asset reader and the catcher of the server's line, for the whole run
// (home() makes it, closeHome() ends it); clients come and go over them, each with the platform
// service started for it as the program starts it.
class Home {
public:
    Home() {
        char pattern[] = "/tmp/thq-menu-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("no temporary folder");
        m_path = made;
        folder = m_path + "/Brindlemoor/Thornquill";
        std::filesystem::create_directories(folder);
        // As the scripted player runs the game: windowed 1024 x 768 without vsync; the server's
        // own time of a login is an Info line.
        std::ofstream(folder + "/tqv.properties")
            << "screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=1024\nscreenheight=768\nvsync=0\n"
            << "log4j.logger.com.corvane.server.session.SessionI=INFO\n"
            // More settings for a closer look, e.g. loggers at Debug: lines separated by ";".
            << settingLines(std::getenv("THQ_BENCH_SETTINGS"));
        setenv("LOCALAPPDATA", m_path.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        GameClient::setResourcesPath(THQ_RUN_TREE);
        serverTime = new ServerLoginTime();
        eng::addAppender(serverTime);
        communicator = Ice::initialize(Ice::InitializationData(), ICE_INT_VERSION);
        eng::initAssetReader(communicator);
        GameClient::GWENScene::setMenuHubFactory(
            [](GameClient::GWENScene& scene, GameClient::Client* owner, GameClient::GameWindow& window) {
                return eng::Handle<GameClient::MenuPanel>(new GameClient::MenuPanel(scene, owner, window));
            });
    }
    ~Home() {
        GameClient::GWENScene::setMenuHubFactory(GameClient::GWENScene::MenuHubFactory());
        eng::shutdownAssetReader();
        communicator->destroy();
        eng::removeAppender(serverTime);
        unsetenv("LOCALAPPDATA");
        std::filesystem::remove_all(m_path);
    }

    std::string folder;
    ServerLoginTime* serverTime;

private:
    std::string m_path;
    Ice::CommunicatorPtr communicator;
};

// A press run from the main queue, as a click's handler runs inside the frame.
class Press : public GameClient::GameTask {
public:
    explicit Press(std::function<void()> action) : action(std::move(action)) {}
    void run(bool cancelled) override {
        if (!cancelled) action();
    }

private:
    const std::function<void()> action;
};

// One client, made and brought to its login screen by the constructor, shut down by the
// destructor. Each step raises std::runtime_error when it does not come within its bound.
class MenuClient {
public:
    explicit MenuClient(Home& home) : home(home) {
        Platform::Settings settings;
        settings.folder = home.folder;
        platform.start(settings);
        GameClient::ClientServices services;
        services.platform = &platform;
        int argc = 1;
        char name[] = "thornquill";
        char* argv[] = {name, nullptr};
        client = new GameClient::Client(argc, argv, services);
        hub = client->getMenu();
        if (!hub) throw std::runtime_error("the client made no menu hub");
        toLoginScreen();
    }
    ~MenuClient() {
        hub = nullptr;
        client->logout();
        try {
            frameUntil([this] { return !client->getSession(); }, 10.0);
        } catch (const std::exception&) {
            // The shutdown ends what the logout left.
        }
        client->shutdown();
        client = nullptr;
        LevelServer::stopCollocatedServer();
        platform.shutdown();
    }

    GameClient::GameWindow& window() { return *client->getWindow(); }

    // The intro (which loads the definitions and precompiles the shaders) is the player's wait
    // before the login screen: it runs at ten times its speed; the story after it is skipped, as
    // the player's key skips it. On the login screen the in-process server starts on a thread of
    // its own; the press waits for it, and for half a second of the screen, as a player looks at
    // it.
    void toLoginScreen() {
        window().setSimulationScale(10.0f);
        frameUntil([this] { return !hub->getIntroMenu() || hub->getCurrentPanel() != hub->getIntroMenu(); }, 60.0);
        window().setSimulationScale(1.0f);
        if (!loginCurrent()) hub->showLogin();
        frameUntil([this] { return loginCurrent() && LevelServer::isCollocatedServerRunning(); }, 30.0);
        const Clock::time_point shown = Clock::now();
        frameUntil([&] { return millisecondsSince(shown) > 500.0; }, 10.0);
    }

    // SINGLE PLAYER's action, as the button runs it on a click (its sound, then the login
    // dialog's login event: the busy dialog and the client's OnConnect), at the point of a frame
    // where a click is handled (the menu scene's update, which runs the main queue right after
    // its input), then frames until one has drawn the main menu. Answers the milliseconds from the
    // press to the end of that frame (its buffer swap); frameTimes gets each frame's, the press's
    // own first.
    double pressSinglePlayer(std::vector<double>* frameTimes = nullptr) {
        home.serverTime->take();
        const bool trace = std::getenv("THQ_BENCH_FRAMES") != nullptr;
        std::vector<std::pair<Clock::time_point, std::string> > timeline;
        if (trace) home.serverTime->keep(&timeline);
        GameClient::SpecialButton* button = hub->getLoginDialog()->buttonBox->singlePlayerButton;
        // A profiler's control fifo (perf record --control=fifo:...): it samples the first login of
        // each client only, the player's.
        const bool profiled = logins++ == 0;
        if (profiled) profiler("enable");
        const std::size_t programsBefore = eng::ShaderManager::programCount();
        Clock::time_point pressed;
        bool press = false;
        window().getMainQueue()->enqueue(new Press([&] {
            pressed = Clock::now();
            press = true;
            button->OnPress();
            home.serverTime->note("-- the press returned");
        }));
        const Clock::time_point start = Clock::now();
        while (!press || !mainMenuCurrent()) {
            const Clock::time_point frame = Clock::now();
            window().tick();
            if (window().isQuit()) throw std::runtime_error("the window was asked to quit");
            if (!press) throw std::runtime_error("the frame did not run its main queue");
            if (frameTimes) frameTimes->push_back(millisecondsSince(frame));
            home.serverTime->note("-- frame ended");
            if (millisecondsSince(start) > 30000.0) throw std::runtime_error("the main menu never showed");
            if (hub->getMessageDialog() && hub->getMessageDialog()->IsVisible())
                throw std::runtime_error("the login failed with a message");
        }
        const double taken = millisecondsSince(pressed);
        if (profiled) profiler("disable");
        programsLinked = eng::ShaderManager::programCount() - programsBefore;
        if (trace) {
            home.serverTime->keep(nullptr);
            for (const auto& line : timeline)
                std::fprintf(stderr, "%8.2f %s\n",
                             std::chrono::duration<double, std::milli>(line.first - pressed).count(), line.second.c_str());
        }
        return taken;
    }

    static void profiler(const char* command) {
        const char* fifo = std::getenv("THQ_BENCH_PERF_CONTROL");
        if (!fifo) return;
        std::ofstream control(fifo);
        control << command << std::endl;
    }

    // The server's own time of the login just made: from its session's create to its initialize
    // answer.
    double serverMilliseconds() { return home.serverTime->take(); }

    // LOGOUT from the main menu, back to the login screen with its server started again.
    void logout() {
        hub->logout();
        frameUntil([this] { return !client->getSession() && loginCurrent(); }, 30.0);
        frameUntil([this] { return LevelServer::isCollocatedServerRunning(); }, 30.0);
        const Clock::time_point shown = Clock::now();
        frameUntil([&] { return millisecondsSince(shown) > 500.0; }, 10.0);
    }

    bool loginCurrent() const {
        return hub->getLoginDialog() && hub->getCurrentPanel() == hub->getLoginDialog() &&
               hub->getLoginDialog()->IsVisible();
    }
    bool mainMenuCurrent() const {
        GameClient::MainMenu* menu = hub->getMainMenu();
        return menu && hub->getCurrentPanel() == menu && menu->IsVisible();
    }

    void frameUntil(const std::function<bool()>& done, double seconds) {
        const Clock::time_point start = Clock::now();
        while (!done()) {
            if (millisecondsSince(start) > seconds * 1000.0) throw std::runtime_error("a step of the client timed out");
            window().tick();
            if (window().isQuit()) throw std::runtime_error("the window was asked to quit");
        }
    }

    // The shader programs the last login linked (drawing what no screen before it drew).
    std::size_t programsLinked = 0;
    int logins = 0;

    Home& home;
    Platform::Service platform;
    GameClient::ClientPtr client;
    eng::Handle<GameClient::MenuPanel> hub;
};

inline std::unique_ptr<Home>& homeSlot() {
    static std::unique_ptr<Home> slot;
    return slot;
}

// The run's home, made on first use. Its player's account is made then, by one login and logout of
// a client of its own, as the player's first run of the game made it: the logins measured are a
// returning player's.
inline Home& home() {
    std::unique_ptr<Home>& slot = homeSlot();
    if (!slot) {
        slot.reset(new Home());
        MenuClient first(*slot);
        first.pressSinglePlayer();
        first.logout();
    }
    return *slot;
}

inline void closeHome() { homeSlot().reset(); }

} // namespace benchclient

#endif
