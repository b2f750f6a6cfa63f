#include "client/SessionInstance.h"

#include "client/ClientConstants.h"
#include "client/GameWindow.h"
#include "client/LobbyInstance.h"
#include "contract/SessionCallbackI.h"
#include "network/NetworkReply.h"
#include "network/SessionHelper.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "util/Configuration.h"

#include <eng/Logger>

#include <Ice/Ice.h>

namespace GameClient {

namespace {

eng::Logger sessionLogger(LoggerNames::SessionInstance, __FILE__);

// Seconds between two pings of the lobby's connection.
const float KEEP_ALIVE_PERIOD = 30.0f;

// Answers the client's callback category while its servants are not (or no longer) there: a
// oneway call is dropped without a trace, a twoway call gets ObjectNotExistException.
class ServantLocatorI : public Ice::ServantLocator {
public:
    class IgnoreONE : public Ice::BlobjectArray {
    public:
        bool ice_invoke(const std::pair<const Ice::Byte*, const Ice::Byte*>&, std::vector<Ice::Byte>&,
                        const Ice::Current&) override {
            return false;
        }
    };

    ServantLocatorI() : ignore(new IgnoreONE) {}

    Ice::ObjectPtr locate(const Ice::Current& current, Ice::LocalObjectPtr&) override {
        // A oneway request carries request id 0.
        return current.requestId == 0 ? ignore : Ice::ObjectPtr();
    }
    void finished(const Ice::Current&, const Ice::ObjectPtr&, const Ice::LocalObjectPtr&) override {}
    void deactivate(const std::string&) override {}

private:
    const Ice::ObjectPtr ignore;
};

// Runs logout, or disconnected, again once the level that was in the way is gone.
class LogoutTask : public GameTask {
public:
    explicit LogoutTask(Session* session) : session(session) {}
    void run(bool) override { session->logout(); }

private:
    const SessionPtr session;
};

class DisconnectedTask : public GameTask {
public:
    explicit DisconnectedTask(Session* session) : session(session) {}
    void run(bool) override { session->disconnected(); }

private:
    const SessionPtr session;
};

} // namespace

Session::Session(SessionClient* client, const std::string& userName, const eng::Handle<SessionHelper>& helper,
                 const GameContract::SessionPrx& proxy, const NetworkStatsPtr& stats)
    : client(client), sessionProxy(proxy), sessionHelper(helper), userName(userName) {
    if (!sessionProxy) throw IceUtil::NullHandleException(__FILE__, __LINE__);

    // The session callback "s"; once it is gone, the locator below answers its category.
    const Ice::ObjectAdapterPtr adapter = sessionHelper->objectAdapter();
    Ice::Identity identity;
    identity.name = "s";
    identity.category = sessionHelper->categoryForClient();
    callbackProxy = GameContract::SessionCallbackPrx::uncheckedCast(
        adapter->add(new SessionCallbackI(this, client->getMenu()), identity));

    chatModel = new ChatWindowModel(client->getWindow().get());
    networkStats = stats;

    idleLimit = static_cast<float>(
        client->getConfiguration()->getProperties()->getPropertyAsIntWithDefault(Configuration::IDLE_TIMEOUT, 300));

    objectFactory->install(sessionHelper->communicator());
    adapter->addServantLocator(new ServantLocatorI, identity.category);
}

const eng::Logger& Session::logger() { return sessionLogger; }

// A stand-in has no window: its chat model appends every message at once.
Session::Session() : chatModel(new ChatWindowModel(nullptr)) {}

Session::~Session() {
    ENG_LOG_DEBUG(sessionLogger, "~Session");
    // The factory stays installed on the communicator after the session: it must not keep the
    // last level alive.
    objectFactory->setLevel(LevelPtr());
    // The servant points back at this session: later calls must find none.
    if (sessionHelper && callbackProxy) {
        try {
            sessionHelper->objectAdapter()->remove(callbackProxy->ice_getIdentity());
        } catch (const IceUtil::Exception&) {
            // The adapter is gone, and the servant with it; without a connection the helper
            // answers SessionNotExistException, which must not leave a destructor.
        }
    }
}

void Session::tick(float dt) {
    if (lobbyTimer > 0.0f) {
        lobbyTimer -= dt;
        if (lobbyTimer < 0.0f) lobbyTimer = 0.0f;
    }

    if (keepAliveProxy) {
        keepAliveTimer -= dt;
        if (keepAliveTimer < 0.0f) {
            try {
                // Its answer is posted to the main queue like every other reply: the handler reads
                // keepAliveProxy, which this thread releases when the lobby or the level goes.
                keepAliveProxy->begin_ice_ping(replyTo(&Session::keepAlivePinged));
            } catch (const IceUtil::Exception& ex) {
                networkError(ex);
            }
            keepAliveTimer = KEEP_ALIVE_PERIOD;
        }
    }

    idleTime += dt;
    if (idleTime > idleLimit) {
        if (disconnectReason == None) disconnectReason = Inactive;
        // The session ends through disconnected once the helper reports the loss.
        destroyHelper();
    }

    if (level) {
        if (level->update(dt)) return;
        levelEnded();
    }
}

void Session::keepAlivePinged(const Ice::AsyncResultPtr& result) {
    // A lobby left meanwhile no longer matters. Main thread, as the writers of keepAliveProxy.
    if (!keepAliveProxy) return;
    result->getProxy()->end_ice_ping(result);
}

void Session::levelEnded() {
    ENG_LOG_DEBUG(sessionLogger, "levelDestroyed");
    client->getWindow()->resetLevelQueue();
    objectFactory->setLevel(LevelPtr());
    level = nullptr;
    keepAliveProxy = 0;
    keepAliveTimer = 0.0f;
    if (pendingTask) {
        // Runs logout or disconnected again on a later frame, when no level is held any more.
        client->getWindow()->getMainQueue()->enqueue(pendingTask);
        pendingTask = nullptr;
    }
    if (!reloading) {
        client->restoreResourceSnapshot();
        client->returnToMenus();
    }
    leavingLevel = false;
}

void Session::destroy() {
    ENG_LOG_TRACE(sessionLogger, "destroy");
    // A logout or disconnection that waits for the level's end would never run now, and its task
    // holds the session.
    pendingTask = nullptr;
    if (!level) return;
    // No frame updates the level once it is dropped: its teardown cannot wait for one.
    level->tearDown();
    objectFactory->setLevel(LevelPtr());
    level = nullptr;
}

void Session::logout() {
    loggingOut = true;
    if (level) {
        leavingLevel = true;
        level->destroy();
        pendingTask = new LogoutTask(this);
        return;
    }
    networkStats->setLoading(true);
    destroyHelper();
    client->clearPresence();
    client->stopCollocatedServer();
}

void Session::leaveLevel() {
    leavingLevel = true;
    level->destroy();
}

void Session::loggedOut() {
    // The loss is logged once, with its reason, when the helper reports it (Client::sessionLost).
    ENG_LOG_DEBUG(sessionLogger, "loggedOut");
    disconnectReason = LoggedInElsewhere;
    destroyHelper();
}

void Session::networkError(const IceUtil::Exception& ex) {
    if (!loggingOut) {
        if (disconnectReason == None) disconnectReason = NetworkFailure;
        ENG_LOG_WARN(sessionLogger, "network error\n%s", ex);
    }
    destroyHelper();
}

void Session::destroyHelper() { sessionHelper->destroy(); }

Ice::CallbackPtr Session::replyTo(ReplyHandler handler, bool postToMainThread) {
    const NetworkReplyPtr reply = new NetworkReplyImpl<Session>(this, this, handler, postToMainThread);
    return reply->getCallback();
}

void Session::disconnected() {
    // sessionLost drops the client's handle, which may be the last one.
    const SessionPtr self(this);
    if (level) {
        level->destroy();
        pendingTask = new DisconnectedTask(this);
        return;
    }
    std::string message;
    switch (disconnectReason) {
    case Inactive:
        message = "You were inactive for too long.\nPlease reconnect to continue playing.";
        break;
    case LoggedInElsewhere:
        message = "Your account just logged into\nour game from another device.";
        break;
    case NetworkFailure:
        message = "You experienced a networking error.";
        break;
    case None:
        break;
    }
    client->sessionLost(!loggingOut, message);
}

int Session::levelTimeoutMilliseconds() const {
    return client->getConfiguration()->getProperties()->getPropertyAsIntWithDefault(Configuration::LEVEL_TIMEOUT,
                                                                                     10) *
           1000;
}

MainMenu* Session::mainMenu() const {
    const eng::Handle<MenuPanel> menu = client->getMenu();
    return menu->getMainMenu();
}

void Session::failureMessage(const char* message, const GameContract::FailureException& ex) {
    client->menuMessage("Error", message, ex.reason, mainMenu());
}

void Session::setLobbyFactory(const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& ticket) {
    lobbyFactory = factory;
    lobbyTicket = ticket;
    try {
        connectLobbyFactory();
    } catch (const IceUtil::Exception& ex) {
        networkError(ex);
    }
}

void Session::connectLobbyFactory() {
    // The lobby left behind is pinged no more.
    keepAliveProxy = 0;
    // Straight to the lobby's server, not through the router, on a connection of this lobby's
    // own (its lobby and level proxies take the same connection id): the server binds a lobby's
    // servants to the connection that joined it, and closes a connection that addresses a lobby
    // it has let go, with whatever else is in flight on it.
    static int lobbyConnections = 0;
    lobbyFactory = GameContract::LobbyFactoryPrx::uncheckedCast(
        lobbyFactory->ice_router(Ice::RouterPrx())
            ->ice_timeout(levelTimeoutMilliseconds())
            ->ice_connectionId("lobby." + std::to_string(++lobbyConnections)));
    lobbyFactory->begin_ice_ping(replyTo(&Session::lobbyFactoryPinged, false));
}

void Session::lobbyFactoryPinged(const Ice::AsyncResultPtr& result) {
    ENG_LOG_TRACE(sessionLogger, "ping reply");
    const GameContract::LobbyFactoryPrx factory = GameContract::LobbyFactoryPrx::uncheckedCast(result->getProxy());
    factory->end_ice_ping(result);
    // The lobby's server calls the client's lobby observer back over this connection.
    factory->ice_getConnection()->setAdapter(sessionHelper->objectAdapter());
    factory->begin_create(lobbyTicket, replyTo(&Session::lobbyCreated, false));
}

void Session::lobbyCreated(const Ice::AsyncResultPtr& result) {
    const GameContract::LobbyFactoryPrx factory = GameContract::LobbyFactoryPrx::uncheckedCast(result->getProxy());
    GameContract::LobbyPrx created;
    try {
        factory->end_create(created, result);
    } catch (const GameContract::FailureException& ex) {
        failureMessage("Failed to create lobby", ex);
        return;
    }
    keepAliveProxy = GameContract::LobbyPrx::uncheckedCast(created->ice_router(Ice::RouterPrx())
                                                                ->ice_timeout(levelTimeoutMilliseconds())
                                                                ->ice_connectionId(factory->ice_getConnectionId()));
    keepAliveTimer = KEEP_ALIVE_PERIOD;
    lobby = new Lobby(client, this, keepAliveProxy);
    const eng::Handle<MenuPanel> menu = client->getMenu();
    menu->setLobbyRevealed(revealOnEntry);
    if (MainMenu* main = menu->getMainMenu()) main->hideTabContent();
    inLobby = true;
}

void Session::revealLobby() {
    revealOnEntry = true;
    if (!inLobby) return;
    const eng::Handle<MenuPanel> menu = client->getMenu();
    if (menu->isLobbyRevealed()) return;
    menu->setLobbyRevealed(true);
    if (MainMenu* main = menu->getMainMenu()) {
        main->showLobby();
        menu->setCurrentPanel(main);
    }
}

void Session::enterLevel(const GameContract::LevelFacadePrx& facade) {
    if (!lobby) {
        ENG_LOG_WARN(sessionLogger, "enterLevel called with no lobby");
        return;
    }
    // Only a launch this client asked for, or the reload of a checkpoint, makes a level.
    if (!lobby->isLaunchRequested() && !reloading) return;
    lobby->setLaunchRequested(false);
    const LevelPtr entered = client->makeLevel(this);
    if (!entered) {
        ENG_LOG_WARN(sessionLogger, "enterLevel: the client cannot make a level");
        return;
    }
    // The last level is still held when the launch notice of a checkpoint reload arrives before a
    // frame has ended it: it is torn down first, so that its servants make way for the new
    // level's and the callbacks reach the new one.
    if (level) level->tearDown();
    level = entered;
    objectFactory->setLevel(level);
    const eng::Handle<MenuPanel> menu = client->getMenu();
    if (LoadingAdapter* panel = menu->getLoadingAdapter()) level->getLoadingTracker()->setLoadingAdapter(panel);
    // The level's servant is bound to the lobby's connection too.
    const std::string connection = lobbyFactory ? lobbyFactory->ice_getConnectionId() : std::string();
    level->enter(sessionHelper, GameContract::LevelFacadePrx::uncheckedCast(facade->ice_connectionId(connection)));
}

void Session::setLobbyLevel(const std::string& levelId) {
    lobbyLevel = levelId;
    if (!client->isOnline()) return;
    client->setLobbyPresence(client->getLevelTitle(levelId));
}

void Session::leaveLobby() {
    keepAliveProxy = 0;
    lobbyTimer = 0.0f;
    lobby = nullptr;
    client->setMenuPresence();
    client->removeVoicePeers();
}

} // namespace GameClient
