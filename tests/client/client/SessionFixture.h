// A client session as the client makes it, logged in through the connection layer to small
// scripted Ice servants on 127.0.0.1 (a session manager, a session, a lobby factory and a lobby),
// with a recording client, menu hub and level stand-in.
//
// The scripted servants answer every operation they have no script for with an empty success;
// a script answers with values, a user exception, or holds the answer back. The client side runs
// as the client runs it: the helper's communicator dispatches onto the window's mainQueue, which
// the test pumps as frames would.
#ifndef THQ_TESTS_CLIENT_CLIENT_SESSIONFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_SESSIONFIXTURE_H

#include "client/GameWindow.h"
#include "client/IceBridge.h"
#include "client/LevelInstance.h"
#include "client/LobbyInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SessionClient.h"
#include "client/SessionInstance.h"
#include "network/SessionFactoryHelper.h"
#include "network/SessionHelper.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/Logger>

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <Ice/Ice.h>

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

using GameClient::MainMenu;

// What happened, in order, on the client's side ("menuMessage Error|Failed to join level|...").
struct Log {
    // There is no lock here, unlike in ScriptedServant and HelperEvents, so lines must be added
    // and read by one thread at a time. Pumping the main queue from the test's thread gives that.
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    // Compares whole lines, so the text has to be complete: "setLives 3" does not count a line
    // "setLives 30". Use hasPrefix where the tail of a line varies.
    int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    bool has(const std::string& line) const { return count(line) > 0; }
    bool hasPrefix(const std::string& prefix) const {
        // A line shorter than the prefix compares unequal, so it is no match. With no lines at all
        // the answer is false, even for an empty prefix.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
    }
};

// ---------------------------------------------------------------- the servers' side

// One answer to a request; `bytes` is the encapsulation of the results or of a user exception.
typedef std::function<void(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                           const Ice::Current& current)>
    Script;

// A blobject gets the operation's name and its parameters as undecoded bytes, so this one class
// can stand for any interface. It also receives Ice's built-in operations, which is how a test can
// count or refuse "ice_ping". Requests come in on the servers' thread pool while the test's thread
// scripts and inspects, so both sides go through the mutex.
class ScriptedServant : public Ice::BlobjectAsync {
public:
    void ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                          const Ice::Current& current) override {
        // The script is copied under the lock and called after it is released. It may therefore
        // block, or call count() or script() on this same servant, without deadlocking on the
        // mutex, which is not recursive.
        Script script;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the script runs, so a test can wait for count() to rise and know
            // that the request has arrived while its answer is still held back.
            calls.push_back(current.operation);
            // Only the latest request's bytes are kept for each operation; a second call
            // overwrites those of the first.
            inputs[current.operation] = in;
            auto it = scripts.find(current.operation);
            if (it != scripts.end()) script = it->second;
        }
        // An empty Script counts as none, so scripting an operation with Script() brings its
        // default answer back.
        if (script) {
            script(cb, in, current);
            return;
        }
        // True marks a normal return. The empty body suits operations without results; a caller
        // that expects a value fails to decode it, so such an operation needs a script.
        cb->ice_response(true, emptyEncapsulation(current));
    }

    // Even a result without values must be a well-formed encapsulation, because Ice expects the
    // bytes given to ice_response to be one. The stream takes the adapter's communicator so that
    // it encodes with that communicator's settings.
    static std::vector<Ice::Byte> emptyEncapsulation(const Ice::Current& current) {
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        return bytes;
    }

    // Replaces an earlier script for the operation and holds from the next request on. A request
    // that has already copied its script finishes with the old one.
    void script(const std::string& operation, const Script& s) {
        std::lock_guard<std::mutex> lock(mutex);
        scripts[operation] = s;
    }
    // Counts requests as they arrive, so those that were refused or are still waiting for an
    // answer are included.
    int count(const std::string& operation) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(calls.begin(), calls.end(), operation));
    }
    // Returns a copy made under the lock, since a request may append to calls while the test walks
    // through the result.
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // The bytes are still encapsulated, so a reader has to open the encapsulation before reading
    // parameters. An operation that was not called yields an empty vector, which holds no
    // encapsulation at all.
    std::vector<Ice::Byte> input(const std::string& operation) {
        std::lock_guard<std::mutex> lock(mutex);
        return inputs[operation];
    }

private:
    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<std::string, std::vector<Ice::Byte> > inputs;
    std::map<std::string, Script> scripts;
};
typedef IceUtil::Handle<ScriptedServant> ScriptedServantPtr;

// Answers with the results `write` puts into the stream.
inline Script answer(const std::function<void(Ice::OutputStream&)>& write) {
    // The function is captured by value but runs anew for each request, on a server thread. What
    // it reads through a reference or pointer is read at that time, not when the script was set,
    // and must still exist then.
    return [write](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&, const Ice::Current& current) {
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        write(out);
        // Class instances written to the stream are only queued until this call, so it has to come
        // before the encapsulation is closed. Without any queued it does no harm.
        out.writePendingValues();
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        cb->ice_response(true, bytes);
    };
}

// Answers with a user exception.
template <class E>
Script refuse(const E& ex) {
    // The exception is copied as its static type E, because the request comes after refuse has
    // returned. Pass the concrete exception: one passed through a reference to its base would be
    // cut down to the base.
    return [ex](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&, const Ice::Current& current) {
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        out.writeException(ex);
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        // False tells Ice that the bytes hold a user exception, so the caller's proxy throws it
        // instead of decoding results.
        cb->ice_response(false, bytes);
    };
}

inline GameContract::FailureException failure(const std::string& reason) {
    GameContract::FailureException ex;
    ex.reason = reason;
    return ex;
}

class SessionManagerI : public GameContract::SessionManager {
public:
    explicit SessionManagerI(const GameContract::SessionPrx& session) : session(session) {}
    Ice::Long getSessionTimeout(const Ice::Current&) override { return 0; }
    // Both strings are ignored, so any login gets in, and each gets the same session proxy. Two
    // logins to one Servers object would share the session servant's scripts and recorded calls.
    GameContract::SessionPrx create(const std::string&, const std::string&, const Ice::Current&) override {
        return session;
    }

private:
    const GameContract::SessionPrx session;
};

// The servers: a communicator of their own on 127.0.0.1, port chosen by the system.
class Servers {
public:
    // The initializers run in the order the members are declared: the communicator has to come
    // first, since both adapters are made from it.
    Servers()
        : communicator(initialize()),
          adapter(communicator->createObjectAdapterWithEndpoints("Servers", "tcp -h 127.0.0.1 -p 0")),
          lobbyAdapter(communicator->createObjectAdapterWithEndpoints("Lobbies", "tcp -h 127.0.0.1 -p 0")),
          session(new ScriptedServant),
          factory(new ScriptedServant),
          lobby(new ScriptedServant) {
        // Unchecked casts, because a checked one would ask the servant for its type with ice_isA,
        // and the scripted servant's empty answer holds no bool to decode.
        sessionProxy = GameContract::SessionPrx::uncheckedCast(adapter->add(session, Ice::stringToIdentity("session")));
        factoryProxy = GameContract::LobbyFactoryPrx::uncheckedCast(
            lobbyAdapter->add(factory, Ice::stringToIdentity("lobbyFactory")));
        // Kept in a member because the factory's script captures this and writes the proxy each
        // time "create" is called. The proxy carries the lobby adapter's own endpoint, so a client
        // finds the lobby without being told a second port.
        lobbyProxy = GameContract::LobbyPrx::uncheckedCast(lobbyAdapter->add(lobby, Ice::stringToIdentity("lobby")));
        adapter->add(new SessionManagerI(sessionProxy), Ice::stringToIdentity("Game/SessionManager"));
        // Activated after the servants are added; a request that came in earlier would be told
        // that the object does not exist.
        adapter->activate();
        lobbyAdapter->activate();
        // Port 0 lets the system choose, so the real number has to be read back from the adapter.
        // The cast relies on the first endpoint being plain TCP; for another transport it would
        // give a null handle, and reading port through it would throw.
        port = Ice::TCPEndpointInfoPtr::dynamicCast(adapter->getEndpoints()[0]->getInfo())->port;
        // The lobby factory answers with the lobby.
        factory->script("create", answer([this](Ice::OutputStream& out) { out.write(lobbyProxy); }));
    }
    // Ice wants a communicator destroyed explicitly; letting go of the last handle does not shut
    // down its adapters and threads in an orderly way.
    ~Servers() { communicator->destroy(); }

    // Threads enough for a script that calls the client back while a request waits.
    static Ice::CommunicatorPtr initialize() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.ThreadPool.Server.Size", "4");
        return Ice::initialize(init);
    }

    Ice::CommunicatorPtr communicator;
    Ice::ObjectAdapterPtr adapter;
    // The lobby's server on an endpoint of its own, as a level server's would be.
    Ice::ObjectAdapterPtr lobbyAdapter;
    ScriptedServantPtr session;
    ScriptedServantPtr factory;
    ScriptedServantPtr lobby;
    GameContract::SessionPrx sessionProxy;
    GameContract::LobbyFactoryPrx factoryProxy;
    GameContract::LobbyPrx lobbyProxy;
    int port;
};

// ---------------------------------------------------------------- the client's side

class Window : public GameClient::GameWindow {
public:
    explicit Window(const GameClient::GameWindowServices& services) : GameWindow(nullptr, services) {}
    // A fixed 1024 by 768 desktop, with empty overrides below for display mode, events and
    // buffers, so none of these calls depends on the machine's screen.
    int getDesktopWidth() override { return 1024; }
    int getDesktopHeight() override { return 768; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}
};

class RecordingMainMenu : public MainMenu {
public:
    explicit RecordingMainMenu(Log& log) : log(log) {}
    void showLobby() override { log.add("showLobby"); }
    void showHome(bool flag) override { log.add(std::string("showHome ") + (flag ? "1" : "0")); }
    void hideTabContent() override { log.add("hideTabContent"); }
    // Logged as "setActiveLevels", not under the method's own name: three levels give
    // "setActiveLevels 3", and a test that looks for "updateLevels" finds nothing.
    void updateLevels(const GameContract::ActiveLevelSeq& levels) override {
        log.add("setActiveLevels " + std::to_string(levels.size()));
    }
    Log& log;
};

// One object plays all five roles, so the getters for the play menu, the chat manager, the
// character model and the loading adapter return this. Whoever keeps one of those raw pointers
// depends on the menu staying alive.
class RecordingMenu : public GameClient::MenuPanel,
                      public GameClient::PlayMenu,
                      public GameClient::FriendChatManager,
                      public GameClient::CharacterConfigModel,
                      public GameClient::LoadingAdapter {
public:
    explicit RecordingMenu(Log& log) : log(log), mainMenu(log) {}

    // With hasMainMenu set to false, a test sees how the session copes when there is no main menu.
    MainMenu* getMainMenu() override { return hasMainMenu ? &mainMenu : nullptr; }
    GameClient::LoadingAdapter* getLoadingAdapter() override { return this; }
    Gwen::Controls::Base* getControl() override { return nullptr; }
    void setTexture(const std::string&) override {}
    void setStatus(const std::string&) override {}
    void setStream(const std::string&) override {}
    void loadingComplete() override {}
    GameClient::PlayMenu* getPlayMenu() override { return this; }
    GameClient::FriendsFrame* getFriendsFrame() override { return nullptr; }
    GameClient::FriendChatManager* getFriendChatManager() override { return this; }
    GameClient::CharacterConfigModel* getCharacterConfigModel() override { return this; }
    bool isLobbyRevealed() const override { return lobbyRevealed; }
    void setLobbyRevealed(bool revealed) override { lobbyRevealed = revealed; }
    bool isGroupFlag() const override { return groupFlag; }
    void setGroupFlag(bool flag) override { groupFlag = flag; }
    void setCurrentPanel(MainMenu* panel) override { log.add(panel == &mainMenu ? "currentPanel main" : "currentPanel ?"); }
    void updateCharacters(const GameContract::CharacterDescSeq& heroes, int coins) override {
        log.add("updateCharacters " + std::to_string(heroes.size()) + " " + std::to_string(coins));
    }
    void setLevels(const GameContract::UnlockedLevels& levels) override {
        log.add("setLevels " + std::to_string(levels.levels.size()));
    }
    void setCompletedGoals(const GameContract::CompletedGoals& goals) override {
        log.add("setCompletedGoals " + std::to_string(goals.size()));
    }
    void updateUnlockedRelics(const Ice::StringSeq& relics) override {
        log.add("updateUnlockedRelics " + std::to_string(relics.size()));
    }
    void upgradeStat(const std::string& heroId, const std::string& stat, int level, int coins) override {
        log.add("upgradeStat " + heroId + " " + stat + " " + std::to_string(level) + " " + std::to_string(coins));
    }
    void setFriendRequests(const GameContract::PlayerIdentitySeq& requests) override {
        log.add("setFriendRequests " + std::to_string(requests.size()));
    }
    void offerJoinPlayer(const std::string& levelId, const std::string& lobbyId) override {
        log.add("offerJoinPlayer " + levelId + " " + lobbyId);
    }
    void setInGroup(bool inGroup) override { log.add(std::string("setInGroup ") + (inGroup ? "1" : "0")); }
    void setBlockedPlayers(const GameContract::PlayerIdentitySeq& blocked) override {
        log.add("setBlockedPlayers " + std::to_string(blocked.size()));
    }
    void showMessage(const std::string& friendId, const std::string& text) override {
        log.add("showMessage " + friendId + " " + text);
    }
    // The relics are joined in the order given: "a" and "b" log "setRelics a b", and an empty
    // sequence logs "setRelics" without a trailing space.
    void setRelics(const Ice::StringSeq& relics) override {
        std::string line = "setRelics";
        for (const std::string& relic : relics) line += " " + relic;
        log.add(line);
    }

    Log& log;
    RecordingMainMenu mainMenu;
    bool hasMainMenu = true;
    // This flag and the next are stored but not logged, so a test checks them through the menu
    // rather than the log. They start out different: the lobby is not revealed, the group flag is
    // set.
    bool lobbyRevealed = false;
    bool groupFlag = true;
};

class RecordingTracker : public GameClient::LoadingTracker {
public:
    explicit RecordingTracker(Log& log) : log(log) {}
    void setLoadingAdapter(GameClient::LoadingAdapter* panel) override {
        log.add(panel ? "setLoadingAdapter panel" : "setLoadingAdapter none");
    }
    Log& log;
};

// The level as the session drives it: destroy asks for the teardown, which the next update
// carries out by answering false.
class StandInLevel : public GameClient::Level {
public:
    explicit StandInLevel(Log& log) : log(log), tracker(new RecordingTracker(log)) {}
    // A null facade is logged as "level enter -", so entering without a facade can be told apart
    // from entering with one.
    void enter(const GameClient::SessionHelperPtr&, const GameContract::LevelFacadePrx& facade) override {
        log.add("level enter " + (facade ? Ice::identityToString(facade->ice_getIdentity()) : std::string("-")));
    }
    bool update(float) override {
        // Counted before the check for destruction, so the final update, the one that answers
        // false, is included.
        ++updates;
        if (destroyed) {
            log.add("level gone");
            return false;
        }
        return true;
    }
    void destroy() override {
        log.add("level destroy");
        destroyed = true;
    }
    const GameClient::LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }

    Log& log;
    GameClient::LoadingTrackerPtr tracker;
    bool destroyed = false;
    int updates = 0;
};

// Holds the values a session reads back (lives, coins, online state) and logs what it is told to
// do. The session is given a raw pointer to this object, so the client must outlive any session
// still in use.
class RecordingClient : public GameClient::SessionClient {
public:
    RecordingClient(Log& log, const eng::Handle<GameClient::GameWindow>& window,
                    const eng::Handle<GameClient::Configuration>& configuration)
        : log(log),
          window(window),
          configuration(configuration),
          personas(new GameClient::PersonaRegistry),
          menu(new RecordingMenu(log)) {}

    const eng::Handle<GameClient::GameWindow>& getWindow() const override { return window; }
    const eng::Handle<GameClient::Configuration>& getConfiguration() const override { return configuration; }
    const eng::Handle<GameClient::PersonaRegistry>& getPersonaRegistry() const override { return personas; }
    eng::Handle<GameClient::MenuPanel> getMenu() const override { return menu; }
    bool isOnline() const override { return online; }
    int getLives() const override { return lives; }
    // Logs and also stores, so getLives answers with the new value afterwards; setCoinBalance
    // works the same way. A test that wants another starting value without a log line sets the
    // field directly.
    void setLives(int value) override {
        log.add("setLives " + std::to_string(value));
        lives = value;
    }
    int getCoinBalance() const override { return coins; }
    void setCoinBalance(int value) override {
        log.add("setCoinBalance " + std::to_string(value));
        coins = value;
    }
    void menuMessage(const std::string& title, const std::string& message, const std::string& details,
                     MainMenu* panelOnClose) override {
        // Title, message and details are divided by bars, then comes whether a panel follows:
        // "Error", "Failed" and no details or panel give "menuMessage Error|Failed||none". Which
        // panel it was is not told, only that there was one.
        log.add("menuMessage " + title + "|" + message + "|" + details + "|" + (panelOnClose ? "main" : "none"));
    }
    void sessionLost(bool showMessage, const std::string& message) override {
        log.add(std::string("sessionLost ") + (showMessage ? "1" : "0") + "|" + message);
        // Drops the client's handle and the window's. Once login has finished, the fixture still
        // holds its own, so the session object outlives this call and a test can go on asking it
        // for its state.
        session = nullptr;
        window->setSession(nullptr);
    }
    void returnToMenus() override { log.add("returnToMenus"); }
    void stopCollocatedServer() override { log.add("stopCollocatedServer"); }
    void clearPresence() override { log.add("clearPresence"); }
    void setMenuPresence() override { log.add("setMenuPresence"); }
    void setLobbyPresence(const std::string& levelName) override { log.add("setLobbyPresence " + levelName); }
    void removeVoicePeers() override { log.add("removeVoicePeers"); }
    void restoreResourceSnapshot() override { log.add("restoreResourceSnapshot"); }
    std::string getLevelTitle(const std::string& levelId) override { return "Title of " + levelId; }
    GameClient::LevelPtr makeLevel(GameClient::Session* owner) override {
        if (levelFactory) return levelFactory(owner);
        lastLevel = new StandInLevel(log);
        return lastLevel;
    }
    // What a level instance loads with: set by the tests that make one.
    const eng::Handle<GameClient::GameTaskExecutor>& getExecutor() const override { return executor; }
    bool isPreloadDone() override { return preloadDone; }

    Log& log;
    eng::Handle<GameClient::GameWindow> window;
    eng::Handle<GameClient::Configuration> configuration;
    eng::Handle<GameClient::PersonaRegistry> personas;
    eng::Handle<RecordingMenu> menu;
    eng::Handle<StandInLevel> lastLevel;
    // Makes the levels in place of the stand-in where set (a real level over the test's resources).
    std::function<GameClient::LevelPtr(GameClient::Session*)> levelFactory;
    GameClient::SessionPtr session;
    eng::Handle<GameClient::GameTaskExecutor> executor;
    bool preloadDone = true;
    bool online = false;
    int lives = 3;
    int coins = 100;
};

// Records the helper's notifications as they reach the main thread.
class HelperEvents : public GameClient::SessionHelperCallback {
public:
    void createdCommunicator(const GameClient::SessionHelperPtr&) override { add("createdCommunicator"); }
    void connected(const GameClient::SessionHelperPtr&) override { add("connected"); }
    // As the client does: a session learns of the loss of its connection.
    void disconnected(const GameClient::SessionHelperPtr&) override {
        // Recorded before the hook runs, and with the mutex free again, so the hook may itself
        // call count() or add().
        add("disconnected");
        if (onDisconnected) onDisconnected();
    }
    void connectFailed(const GameClient::SessionHelperPtr&, const IceUtil::Exception&, const std::string& message) override {
        add("connectFailed " + message);
    }
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    int count(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }
    // Needed because makeDispatcher can be overridden to run Ice's calls on other threads while
    // the test's thread counts events.
    std::mutex mutex;
    std::vector<std::string> events;
    std::function<void()> onDisconnected;
};

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() : localAppData("LOCALAPPDATA", dir.path()) {}
    ~SessionFixture() override {
        // The order matters. The helper ends while the servers and the main queue still work, the
        // session is destroyed while its raw client pointer is valid, and then the client and the
        // window go. Since this is the base destructor, pumpOnce here is this class's version,
        // even if a derived fixture overrides it: only the main queue is run.
        endHelper();
        if (session) session->destroy();
        session = nullptr;
        client.reset();
        if (window) window->close();
        eng::configureLogging(std::map<std::string, std::string>());
    }

    // Ends the helper's session and lets the teardown's notification run before the queue goes, and
    // before the servers stop: a server stopped under the teardown's request would wait for the
    // connection to close.
    void endHelper() {
        // The wait is over at once if there was no login, if it never connected, or if the loss
        // was already reported. Otherwise it lasts up to 3 seconds, and the result is ignored so
        // that a missing notification cannot hang the teardown.
        if (helper) helper->destroy();
        pumpUntil([this] { return !events || events->count("connected") == 0 || events->count("disconnected") > 0; },
                  3000);
    }

    // Logs in through the connection layer and makes the session, as the client's connected does.
    void login(const std::string& properties = std::string()) {
        // Written under the directory LOCALAPPDATA points to, before the configuration is made, so
        // that the file is already in place by then.
        dir.write("Brindlemoor/Thornquill/tqv.properties", properties);
        configuration = new GameClient::Configuration(Ice::createProperties());
        // After the configuration, which configures logging: the session's and lobby's lines,
        // which tests read.
        eng::setLoggerLevel("com.corvane.client", eng::LEVEL_TRACE);
        GameClient::GameWindowServices services;
        services.configuration = configuration;
        window = new Window(services);
        client.reset(new RecordingClient(log, window, configuration));

        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // The window must exist by now, as makeDispatcher takes its main queue. Calling it here
        // and not in the constructor is what lets a derived fixture's override take effect.
        init.dispatcher = makeDispatcher();
        events = new HelperEvents;
        const eng::Handle<GameClient::SessionFactoryHelper> factory = new GameClient::SessionFactoryHelper(init, events);
        Ice::Identity router;
        router.name = "router";
        router.category = "Game.Glacier2";
        factory->setRouterIdentity(router);
        factory->setSecure(false);
        factory->setHost("127.0.0.1");
        factory->setPort(servers.port);
        // Set before connect, so no notification can come too early for it. The client's session
        // is null until the end of login and again after sessionLost, hence the check.
        events->onDisconnected = [this] {
            if (client->session) client->session->disconnected();
        };
        helper = factory->connect("s:42", "secret");
        // The login completes through the dispatcher, so the queue has to be pumped for
        // "connected" to arrive. On a timeout the assertion returns from login only, not from the
        // calling test, and session stays null.
        ASSERT_TRUE(pumpUntil([this] { return events->count("connected") > 0; })) << "no login";
        session = new GameClient::Session(client.get(), "s:42", helper,
                                          GameContract::SessionPrx::uncheckedCast(helper->session()), new GameClient::NetworkStats);
        // From here on a lost connection reaches the session through the hook above.
        client->session = session;
        window->setSession(session);
    }

    // What delivers the helper's Ice calls and completions: onto the window's mainQueue, as the
    // client's dispatcher does.
    virtual Ice::DispatcherPtr makeDispatcher() { return new GameClient::DispatcherI(window->getMainQueue()); }

    // Runs the main queue, as frames do, until `condition` holds; false on timeout.
    bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
        // A steady clock, so that a change of the system's time neither cuts the wait short nor
        // stretches it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Checked before the first pump, so a condition that already holds runs nothing from the
        // queue. It is also checked before the deadline, so one fulfilled by the last pump still
        // counts as success.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pumpOnce();
            // Gives Ice's threads time to work between frames. As each round takes at least 2 ms,
            // pumpFor(20) pumps about ten times at most.
            IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(2));
        }
        return true;
    }
    // What one frame runs: the main queue, and whatever queue makeDispatcher chose besides.
    virtual void pumpOnce() {
        if (window) window->getMainQueue()->run();
    }
    // Runs the main queue for a while, for what must not happen.
    void pumpFor(int milliseconds) {
        // The condition never holds, so the full time always passes and the false result means
        // nothing. Such a check shows only that nothing happened within that time.
        pumpUntil([] { return false; }, milliseconds);
    }

    // Members are destroyed in reverse order, so the order here is part of the teardown: the
    // directory has to exist before the environment variable is set to its path, and the servers
    // and the log outlast the client's side, which uses both.
    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
    Servers servers;
    Log log;
    eng::Handle<GameClient::Configuration> configuration;
    eng::Handle<GameClient::GameWindow> window;
    std::unique_ptr<RecordingClient> client;
    eng::Handle<HelperEvents> events;
    GameClient::SessionHelperPtr helper;
    GameClient::SessionPtr session;
};

} // namespace sessiontest

#endif
