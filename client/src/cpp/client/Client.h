// The client application object: it builds every long-lived service of the client in a fixed
// order, runs the window's frame tick until the window asks to quit, and takes the services down
// again at shutdown. main (ClientMain) creates one, runs it and shuts it down.
//
// Construction, in this order (everything on the main thread):
//   network statistics; the Ice initialisation data of the connections (the Ice logger bridge,
//   the command line's properties, then the client's own Ice and logging settings, which win
//   over the command line); the persona registry; the configuration, which reads the per-user
//   "tqv.properties" and configures logging from it, and the empty audio meta data; the resource
//   locations and the asset cache; the window, opened; the GUI material type and the window's GUI;
//   the UI resources (style table, interface sounds, menu music); the audio meta data read from
//   "audio.xml" (a Warn when there is none); the worker executor; the Ice dispatcher onto the
//   window's mainQueue; the post effects' shaders; the resource manager; the GUI scene, which the
//   window then shows (its canvas is empty until the menus exist).
//
// A failure to create or open the window ends the program with exit code 1 without a shutdown
// (WindowCreationException, whose plain reason main logs once as the start's failure; the
// exception with its stack is logged at Debug); any other exception leaves the constructor as it
// is.
#ifndef GAMECLIENT_CLIENT_CLIENT_H
#define GAMECLIENT_CLIENT_CLIENT_H

#include "client/ClientConstants.h"
#include "client/SessionClient.h"
#include "client/StartupCheck.h"
#include "client/SteamWorks.h"
#include "panels/MenuPanel.h"
#include "ui/FontLibrary.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Handle>

#include <GameContract/Session.h>
#include <Ice/Initialize.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {
class Service;
}

namespace eng {
class Scene;
}

namespace LevelServer {
struct CollocatedServerOptions;
}

namespace GameServer {
class CollocatedServer;
}

namespace GameClient {

class AssetCache;
class AudioMetaDB;
class Configuration;
class CreditsCGO;
class FriendsFrame;
class GameTaskExecutor;
class GameWindow;
class GWENScene;
class LoginAssistant;
class LoginMenus;
class NetworkStats;
class PersonaRegistry;
class ResourceLoaderBucket;
class ResourceManager;
class Session;
class SessionFactoryHelper;
class SessionHelper;

// The window could not be created or opened; the message is the plain reason. main logs it and
// ends with exit code 1.
class WindowCreationException : public eng::Exception {
public:
    WindowCreationException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// What the client takes from main besides the command line.
struct ClientServices {
    // The started platform service, whose callbacks the frame tick delivers; may be null
    // (tests). Outlives the client.
    Platform::Service* platform = nullptr;
    // Called with the name of each step of construction and shutdown just before the step runs
    // (see Client.cpp: "configuration", "window", "shutdown.window", ...). Tests make a step fail
    // by throwing from here; empty in the program.
    std::function<void(const char* step)> beforeStep;
    // The menu hub, as the session and the connection control see it; until the menus are built
    // by the client itself, tests hand in recording ones. May be null.
    eng::Handle<MenuPanel> menu;
    LoginMenus* loginMenus = nullptr;
    // Further players the in-process server of local play admits beside the player this client
    // was started for: pairs of a user id ("s:" and digits) and that player's own secret, which
    // its login must send as the password (tests put a second session without a window into the
    // client's lobby). Empty in the program.
    std::vector<std::pair<std::string, std::string> > guestLogins;
    // The port on 127.0.0.1 that local play logs in on; 0: the in-process server's own. Tests
    // point it at a scripted session server of their own (the in-process server still starts).
    int localSessionPort = 0;
    // The clock of the window's frame timer and task queues; empty: the monotonic clock.
    eng::Handle<eng::Clock> clock;
    // What the in-process server's levels and lobbies measure time on (a lobby's countdown among
    // them); empty: the monotonic clock.
    eng::Handle<eng::Clock> serverClock;
    // Warnings of the program's start that came before the settings' logging applied, so that
    // they reached standard error only (a player id taken back from the records, say): the
    // client logs them again once it applies, so that "tqv.log" holds them too.
    std::vector<std::string> startWarnings;
};

class Client : public virtual EngObject, public SessionClient, public SteamWorksHost {
public:
    // Builds everything listed above. Ice consumes the options it knows from argc/argv.
    Client(int& argc, char* argv[], const ClientServices& services = ClientServices());
    // Logs "~Client" at Debug and releases the services in the reverse order of their making.
    ~Client() override;

    // Runs frame ticks until the window's quit flag is set. A SIGINT or SIGTERM (QuitSignal.h)
    // sets that flag as closing the window does.
    void run();
    // Shuts a running preload down, stops the worker executor, empties the resource caches,
    // closes the window (queues, music, audio), clears "runStatus" and saves the configuration.
    // Called once, after run.
    void shutdown();

    // The start-up preload (the intro menu starts it): a bucket filled on the worker, then worked
    // off on the main thread a slice per frame. Main thread.
    void startPreload();
    // True when preloading is switched off, never started or finished (a finished bucket is
    // released here); the level loader waits for it.
    bool isPreloadDone();

    // Stores, for the key, now in whole seconds since the epoch plus `seconds`.
    void setExpiry(const std::string& key, int64_t seconds);
    const std::map<std::string, int64_t>& getExpiries() const { return expiries; }
    // The first offered product whose name is exactly `productName`; null when none is.
    GameContract::PurchaseInfoPtr getPurchaseInfo(const std::string& productName) const;
    void setPurchaseInfos(const std::vector<GameContract::PurchaseInfoPtr>& infos) { purchaseInfos = infos; }
    const std::vector<GameContract::PurchaseInfoPtr>& getPurchaseInfos() const { return purchaseInfos; }
    // The level a restore purchase would buy back ("" when there is none).
    const std::string& getRestoreLevel() const { return syncVariables.restoreLevel; }
    void setRestoreLevel(const std::string& levelId) { syncVariables.restoreLevel = levelId; }

    // The initialisation data from which every communicator of the client's connections is made:
    // the Ice logger bridge, the dispatcher onto mainQueue and the client's properties.
    const Ice::InitializationData& getInitializationData() const { return initData; }
    const eng::Handle<GameTaskExecutor>& getExecutor() const { return executor; }
    const eng::Handle<NetworkStats>& getNetworkStats() const { return networkStats; }
    const eng::Handle<AssetCache>& getAssetCache() const { return assetCache; }
    const eng::Handle<ResourceManager>& getResourceManager() const { return resourceManager; }
    // Rate, channels and duration of every sound ("audio.xml"), for the audio manager.
    const eng::Handle<AudioMetaDB>& getAudioMetaDB() const { return audioMetaDB; }
    // The credits definition "config.credits"; empty when there is none.
    eng::Handle<CreditsCGO> getCredits() const;
    bool isProduction() const { return production; }
    bool isReturnToLogin() const { return returnToLogin; }
    const GameContract::IPadVariables& getSyncVariables() const { return syncVariables; }

    // Connection control: the login, the session helper's events, the initialise answer, the
    // loss of the connection and logout. Main thread.
    //
    // Starts a connection attempt, ending the one before: local play starts the in-process
    // server allowing the platform account with a secret made for this run on the configured
    // "localPort" (4063) and logs in with it at "localhost" there; online play logs in through
    // the router over SSL with a verified peer on "onlinePort" (4064), with the platform's
    // ticket; without the certificate authority
    // "prodca_cert.pem" an online login is refused before a ticket is asked for. A server that
    // cannot start gives the "Error" box and the login dialog. When the in-process server must
    // stop first while an attempt before still ends its session there, the press waits for that
    // end (helperEnded), without a frame waiting; a newer press or a logout drops it.
    void OnConnect(LoginAssistant* assistant);
    // Starts the in-process server on a thread of its own while the login dialog shows, so that
    // a SINGLE PLAYER press finds it running and logs in at once; the press then takes it (one
    // that failed to start is started again by the press, whose failure is reported). Nothing happens while a server or a
    // session exists or when the platform or the session factory is missing. OnConnect for online
    // play and every stop wait for the start to end first. The menus post it as a frame task,
    // after whatever showed the login dialog has stopped the last login's server. The first call
    // tells the player of the game's files found missing or damaged (reportStartupProblems); with
    // a content archive that cannot be opened no server starts, and the press says so again.
    void startServerAhead(bool cancelled = false);
    // True while the running in-process server was started ahead and no login has used it yet.
    bool isServerAhead() const { return serverAhead; }
    // Starts the login of one session helper; the user name is kept in lower case.
    void connect(const std::string& user, const std::string& password) override;
    void createdCommunicator(const eng::Handle<SessionHelper>& helper);
    void connected(const eng::Handle<SessionHelper>& helper);
    void disconnected(const eng::Handle<SessionHelper>& helper);
    // Some helper's disconnected or connectFailed has been handled: a stop of the in-process
    // server that waited for the helpers to end is tried again, and a press that waited for the
    // stop goes on once it is done.
    void helperEnded();
    void initializeReply(const Ice::AsyncResultPtr& result);
    // Back to the login dialog (once per attempt) with an "Error" box.
    void connectionFailed(const std::string& message);
    void showLoginError(const std::string& message) override;
    void sessionLost(bool showMessage, const std::string& message) override;
    void returnToMenus() override;
    void logout();
    // The message box; every call is logged at Error.
    void menuMessage(const std::string& title, const std::string& message, const std::string& details,
                     MainMenu* panelOnClose) override;
    // The "Info" message that purchases need a connection to the server.
    void showPurchaseRequiresNetwork();

    const std::string& getUserName() const { return userName; }
    const eng::Handle<Session>& getSession() const { return session; }
    const eng::Handle<SessionHelper>& getSessionHelper() const { return sessionHelper; }
    const eng::Handle<SessionFactoryHelper>& getSessionFactory() const { return sessionFactory; }
    SteamWorks* getPlatformServices() const { return platform.get(); }

    // What the session asks of the client (SessionClient.h).
    const eng::Handle<PersonaRegistry>& getPersonaRegistry() const override { return personaRegistry; }
    const eng::Handle<GameWindow>& getWindow() const override { return window; }
    const eng::Handle<Configuration>& getConfiguration() const override { return configuration; }
    eng::Handle<MenuPanel> getMenu() const override;
    // The services' login menus, else the program's hub.
    LoginMenus* loginMenus() const;
    bool isOnline() const override { return online; }
    int getLives() const override { return syncVariables.lives; }
    void setLives(int lives) override { syncVariables.lives = lives; }
    int getCoinBalance() const override { return syncVariables.coins; }
    void setCoinBalance(int coins) override { syncVariables.coins = coins; }
    void stopCollocatedServer() override;
    void clearPresence() override;
    void setMenuPresence() override;
    void setLobbyPresence(const std::string& levelName) override;
    void setGamePresence() override;
    void removeVoicePeers() override;
    void restoreResourceSnapshot() override;
    std::string getLevelTitle(const std::string& levelId) override;
    LevelPtr makeLevel(Session* session) override;

    // What the platform services ask of the client (SteamWorks.h).
    std::vector<eng::Handle<Channel> > getVoiceChannels() override;
    void onJoinRequested() override;
    void setFriends(const std::vector<FriendEntry>& friends) override;
    Session* getPlatformSession() override { return session.get(); }
    FriendsList* getFriendsList() override;

private:
    // The GUI scene's input listener: every mouse-button or gamepad input that reaches the menus
    // resets the session's inactivity time.
    class TouchCallbackI;

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void build(int& argc, char* argv[]);
    // The hub's friends frame; null before the first main menu and without a hub.
    FriendsFrame* getFriendsFrame() const;
    void step(const char* name) const;
    // Takes the GUI scene off the window and drops the scene list (before the window goes).
    void dropScenes();
    void createWindow();
    void createResourceManager();
    // The preload's worker step, then its main-thread step.
    void fillPreload(bool cancelled, const eng::Handle<ResourceLoaderBucket>& bucket);
    void processPreload(bool cancelled, const eng::Handle<ResourceLoaderBucket>& bucket);
    // Until the preload is done, once a frame; then the hub's preloadComplete.
    void watchPreload(bool cancelled);
    void showLoginAgain();
    // OnConnect once the server it needed stopped is stopped.
    void beginAttempt(LoginAssistant* assistant);
    // The current helper's disconnected.
    void sessionEnded();
    // Destroys the current helper, kept among the ending ones until it has ended.
    void retireSessionHelper();
    // True while a helper of this client (the current one, or one of an attempt before) has not
    // ended: its connections to the in-process server may still be open.
    bool helpersStillEnding();
    void dropWaitingAttempt();
    // Stops the in-process server without waiting for the helpers (shutdown, once its bound is over).
    void stopCollocatedServerNow();
    // False, after an "Error" box, when an online login cannot verify its server.
    bool configureOnline(LoginAssistant* assistant);
    // False, after an "Error" box, when the in-process server could not start.
    bool configureLocal();
    // Who may log in to the in-process server: the platform account with a new secret (kept in
    // localSecret), and the guests a test hands in; the levels' clock.
    LevelServer::CollocatedServerOptions localServerOptions();
    // The property set and logger of the in-process server, with the SSL plug-in left out.
    Ice::InitializationData localServerData();
    // The server content archive "00000000" (logged when missing: the server starts without).
    std::string locateContentArchive() const;
    // Waits for a start made ahead to end; its failure, if any, is kept in serverAheadFailure.
    void awaitServerAhead();
    // Once, when the login dialog first shows: checks the content archive and tells the player
    // in the message box of every damaged or missing file found since the start.
    void reportStartupProblems();
    void loadAudioMetaData();

    ClientServices services;

    eng::Handle<GameTaskExecutor> executor;
    eng::Handle<NetworkStats> networkStats;
    eng::Handle<PersonaRegistry> personaRegistry;
    eng::Handle<GameWindow> window;
    eng::Handle<Configuration> configuration;
    eng::Handle<AssetCache> assetCache;
    eng::Handle<ResourceManager> resourceManager;
    // Made once the GL context exists; it installs the process-wide text set-up.
    FontLibraryPtr fontLibrary;
    eng::Handle<ResourceLoaderBucket> preloadBucket;
    eng::Handle<AudioMetaDB> audioMetaDB;
    // The client's scenes; the GUI scene among them.
    std::vector<eng::Handle<eng::Scene> > scenes;
    eng::Handle<GWENScene> guiScene;
    bool production;
    bool online;
    bool returnToLogin;
    GameContract::IPadVariables syncVariables;
    std::vector<GameContract::PurchaseInfoPtr> purchaseInfos;
    std::map<std::string, int64_t> expiries;

    std::unique_ptr<SteamWorks> platform;
    eng::Handle<SessionFactoryHelper> sessionFactory;
    eng::Handle<SessionHelper> sessionHelper;
    eng::Handle<Session> session;
    GameContract::SessionPrx sessionProxy;
    eng::Handle<GameServer::CollocatedServer> collocatedServer;
    std::string userName;
    // The local login's secret, for the one run of the in-process server it was made for.
    std::string localSecret;
    // The start of the in-process server made ahead of the press, on a thread of its own, while
    // it runs; what it threw.
    std::future<void> serverStarting;
    std::exception_ptr serverAheadFailure;
    bool serverAhead = false;
    // Helpers of attempts before the current one, destroyed but not yet ended.
    std::vector<eng::Handle<SessionHelper> > endingHelpers;
    // The in-process server's stop waits until every helper has ended.
    bool stopWhenHelpersEnd = false;
    // A press that waits for that stop, and what it chose (null for a press without an assistant).
    bool attemptWaiting = false;
    std::unique_ptr<LoginAssistant> waitingAssistant;
    // Kept until the session factory, which will hold it for every connection, exists.
    Ice::InitializationData initData;
    // The game's own files found missing or damaged since the start.
    StartupCheck startupCheck;
};
typedef eng::Handle<Client> ClientPtr;

// The Ice initialisation data of the client's connections, before the dispatcher joins it: a new
// LoggerI and the properties of the command line (Ice removes the options it consumes from
// argc/argv) with the client's Ice and logging settings written over them; the log file is
// "tqv.log" in the per-user folder. eng::IOException when there is no per-user folder at all.
Ice::InitializationData makeClientInitializationData(int& argc, char* argv[]);

// Applies the logging of the client's settings (its defaults above with the logging keys of
// "tqv.properties" over them) without making a client, for a start that fails before the client's
// configuration applied it: what is logged then reaches "tqv.log" rather than standard error only.
// Does nothing when the per-user folder does not exist; never throws.
void applyLoggingSettings();

} // namespace GameClient

#endif
