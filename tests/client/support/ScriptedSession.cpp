/*
 * Runs an in-process server whose answers a test writes itself. A request reaches a
 * ScriptedServant as raw bytes; the servant records it, lets an observer look at it, then hands it
 * to the test's script or answers with the default results for that operation. ScriptedSession
 * puts such servants behind two local ports, one for login and session and one for the lobby, and
 * keeps the proxies on which a test calls the client back. Servants are registered before their
 * adapters start, and state shared with Ice's threads is read and written under a mutex.
 */
#include "client/support/ScriptedSession.h"

#include <algorithm>

namespace testsupport {

namespace {

// Packs results the way a raw answer must carry them. An empty writer is allowed and gives an
// encapsulation with nothing in it, which suits an operation without results.
std::vector<Ice::Byte> encapsulate(const Ice::CommunicatorPtr& communicator, const ResultWriter& write) {
    Ice::OutputStream out(communicator);
    out.startEncapsulation();
    if (write) write(out);
    // Class instances may be held back by the stream until this call; it has to come before the
    // end of the encapsulation so that they land inside.
    out.writePendingValues();
    out.endEncapsulation();
    std::vector<Ice::Byte> bytes;
    out.finished(bytes);
    return bytes;
}

// Writes default-constructed results of the given types, in order.
template <class... T>
ResultWriter results() {
    // The types must follow the operation's out parameters in order, with the return value last:
    // `results<std::string, std::string>()` writes two empty strings.
    return [](Ice::OutputStream& out) { writeEach(out, T()...); };
}

} // namespace

Script answer(const ResultWriter& write) {
    // The writer is copied into the script and runs anew for each request, long after `answer` has
    // returned.
    return [write](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&, const Ice::Current& current) {
        // `true` marks a normal result, as opposed to a user exception.
        cb->ice_response(true, encapsulate(current.adapter->getCommunicator(), write));
    };
}

GameContract::FailureException failure(const std::string& reason) {
    // Built and returned, not thrown, so the caller decides how it is delivered.
    GameContract::FailureException ex;
    ex.reason = reason;
    return ex;
}

// --- the recording servant ---

ScriptedServant::ScriptedServant(const std::map<std::string, ResultWriter>& defaults) : defaults(defaults) {}

void ScriptedServant::ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                                       const Ice::Current& current) {
    // Copies to work with after the lock is gone. Observer and script run unlocked, so they may
    // ask this servant for its records, change its scripts or wait, without blocking other
    // requests.
    Script script;
    ResultWriter fallback;
    std::function<void(const Ice::Current&)> seen;
    {
        std::lock_guard<std::mutex> lock(mutex);
        communicator = current.adapter->getCommunicator();
        // Recorded before anything is answered: once the client has its reply, the call is already
        // counted. `inputs` keeps the latest request per operation, `calls` keeps them all.
        calls.push_back(current.operation);
        inputs[current.operation] = in;
        auto s = scripts.find(current.operation);
        if (s != scripts.end()) script = s->second;
        auto d = defaults.find(current.operation);
        if (d != defaults.end()) fallback = d->second;
        auto o = observers.find(current.operation);
        if (o != observers.end()) seen = o->second;
    }
    // Runs before the answer goes out, so what it notes, such as the client's callback, is in
    // place when the client's call returns.
    if (seen) seen(current);
    if (script) {
        // From here the script owes the client its answer through `cb`, and may give it later from
        // another thread.
        script(cb, in, current);
        return;
    }
    // An operation with neither script nor default still succeeds, with empty results.
    cb->ice_response(true, encapsulate(current.adapter->getCommunicator(), fallback));
}

void ScriptedServant::script(const std::string& operation, const Script& s) {
    std::lock_guard<std::mutex> lock(mutex);
    // An empty script removes the entry, which brings the default answer back.
    if (s) scripts[operation] = s;
    else scripts.erase(operation);
}

void ScriptedServant::observe(const std::string& operation, const std::function<void(const Ice::Current&)>& seen) {
    std::lock_guard<std::mutex> lock(mutex);
    // One observer per operation: a new one for the session's "initialize" or the factory's
    // "create" replaces the constructor's, and `callback` or `observer` is then no longer filled
    // in.
    observers[operation] = seen;
}

std::vector<std::string> ScriptedServant::requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

int ScriptedServant::count(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(calls.begin(), calls.end(), operation));
}

bool ScriptedServant::lastInput(const std::string& operation, std::vector<Ice::Byte>& bytes,
                                Ice::CommunicatorPtr& owner) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = inputs.find(operation);
    // False until the operation has been called, with both outputs left as they were. The
    // communicator goes along because proxies in the bytes cannot be read without one.
    if (it == inputs.end() || !communicator) return false;
    bytes = it->second;
    owner = communicator;
    return true;
}

// --- the session server ---

class ScriptedSession::Manager : public GameContract::SessionManager {
public:
    explicit Manager(ScriptedSession& owner) : owner(owner) {}
    Ice::Long getSessionTimeout(const Ice::Current&) override { return 0; }
    // Takes any user id and ignores the second argument. Each login is noted, and all get the same
    // session.
    GameContract::SessionPrx create(const std::string& userId, const std::string&, const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.users.push_back(userId);
        return owner.sessionProxy;
    }

private:
    ScriptedSession& owner;
};

namespace {

Ice::CommunicatorPtr serversCommunicator() {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Threads enough for a script that calls the client back while a request waits.
    init.properties->setProperty("Ice.ThreadPool.Server.Size", "4");
    // Idle connections to the client stay: the callbacks travel on them.
    init.properties->setProperty("Ice.ACM.Timeout", "0");
    init.properties->setProperty("Ice.ACM.Close", "0");
    return Ice::initialize(init);
}

} // namespace

// Port 0 lets the system pick free ports. With an adapter for each, the lobby is reached on a
// connection other than the session's, as `LocalClient::redeem` expects.
ScriptedSession::ScriptedSession(const InitialState& state)
    : communicator(serversCommunicator()),
      adapter(communicator->createObjectAdapterWithEndpoints("ScriptedSession", "tcp -h 127.0.0.1 -p 0")),
      lobbyAdapter(communicator->createObjectAdapterWithEndpoints("ScriptedLobby", "tcp -h 127.0.0.1 -p 0")) {
    // The proxies come first because the default answers below carry them; making one needs an
    // adapter and an identity, not yet a servant.
    lobbyFactoryProxy = GameContract::LobbyFactoryPrx::uncheckedCast(
        lobbyAdapter->createProxy(Ice::stringToIdentity("lobbyFactory")));
    lobbyProxy = GameContract::LobbyPrx::uncheckedCast(lobbyAdapter->createProxy(Ice::stringToIdentity("lobby")));
    sessionProxy = GameContract::SessionPrx::uncheckedCast(adapter->createProxy(Ice::stringToIdentity("session")));

    const GameContract::LobbyFactoryPrx factory = lobbyFactoryProxy;
    const ResultWriter lobbyEntry = [factory](Ice::OutputStream& out) {
        out.write(factory);
        // A token of the right length with every byte 7; the scripted factory takes it without
        // looking.
        out.write(Ice::ByteSeq(GameContract::LobbyTokenSize, 7));
    };
    std::map<std::string, ResultWriter> sessionResults = {
        {"initialize",
         [state](Ice::OutputStream& out) {
             // The order is that of initialize's out parameters; the empty sequence in ninth place
             // stands for the achievements.
             writeEach(out, state.profile, state.heroes, state.coins, state.levels, state.goals, state.unlockedRelics,
                          state.selectedRelics, state.rejoinable, Ice::StringSeq(), state.variables);
         }},
        {"synchronize", results<GameContract::GameInfo, GameContract::GameInfo, bool>()},
        {"remoteInitialize", results<GameContract::IPadVariables>()},
        {"getActivePlayers", results<GameContract::ActivePlayerSeq>()},
        {"getActiveLevels", results<GameContract::ActiveLevelSeq>()},
        {"getCharacterList", [state](Ice::OutputStream& out) { writeEach(out, state.heroes, state.coins); }},
        {"getFriends", results<GameContract::FriendInfoSeq>()},
        {"getFriendRequests", results<GameContract::PlayerIdentitySeq>()},
        {"getBlockedList", results<GameContract::PlayerIdentitySeq>()},
        {"getUnlockedRelics", [state](Ice::OutputStream& out) { out.write(state.unlockedRelics); }},
        {"getLevels", [state](Ice::OutputStream& out) { out.write(state.levels); }},
        {"getJoinableLevels", results<Ice::StringSeq>()},
        {"getCompletedGoals", [state](Ice::OutputStream& out) { out.write(state.goals); }},
        {"createLobby", lobbyEntry},
        {"joinLobby", lobbyEntry},
        {"joinLevel", lobbyEntry},
        {"joinGame", lobbyEntry},
        {"joinPlayer", results<std::string, std::string>()},
        {"purchase", results<GameContract::PurchaseResultPtr>()},
        {"purchaseCoins", results<Ice::Int>()},
        {"resetGame", results<GameContract::IPadVariables>()},
        {"getSyncVariables", results<GameContract::IPadVariables>()},
        {"reviveCharacter", [](Ice::OutputStream& out) { out.write(true); }},
    };
    session = new ScriptedServant(sessionResults);
    const GameContract::LobbyPrx member = lobbyProxy;
    lobbyFactory = new ScriptedServant({{"create", [member](Ice::OutputStream& out) { out.write(member); }}});
    lobby = new ScriptedServant({
        {"setRelics", results<Ice::StringSeq>()},
        {"setSkin", results<std::string, std::string>()},
        {"upgradeStat", results<std::string, std::string, Ice::Int, Ice::Int>()},
    });

    // The client's callback and observer travel back on the connection it called in on.
    session->observe("initialize", [this](const Ice::Current& current) {
        Ice::Int version = 0;
        GameContract::SessionCallbackPrx handed;
        // Reads the arguments back in the order they were sent, version before callback. Without a
        // callback or a connection there is nothing to call back on.
        if (!session->read("initialize", version, handed) || !handed || !current.con) return;
        std::lock_guard<std::mutex> lock(mutex);
        // The client's adapter has no endpoints, so its identity is put on the connection it
        // called in on. Oneway calls do not wait for the client to answer.
        sessionCallback = GameContract::SessionCallbackPrx::uncheckedCast(
            current.con->createProxy(handed->ice_getIdentity())->ice_oneway());
    });
    lobbyFactory->observe("create", [this](const Ice::Current& current) {
        if (!current.con) return;
        std::lock_guard<std::mutex> lock(mutex);
        // `create` brings a token but no observer, so the observer is addressed by its agreed
        // name.
        lobbyObserver = GameContract::LobbyObserverPrx::uncheckedCast(
            current.con->createProxy(Ice::stringToIdentity(GameContract::LobbyObserverName))->ice_oneway());
    });

    adapter->add(session, sessionProxy->ice_getIdentity());
    adapter->add(new Manager(*this), Ice::stringToIdentity(GameContract::SessionManagerIdentity));
    lobbyAdapter->add(lobbyFactory, lobbyFactoryProxy->ice_getIdentity());
    lobbyAdapter->add(lobby, lobbyProxy->ice_getIdentity());
    adapter->activate();
    lobbyAdapter->activate();
    // The endpoint asked for port 0; the adapter's endpoints hold the port that was really bound.
    sessionPort = Ice::TCPEndpointInfoPtr::dynamicCast(adapter->getEndpoints()[0]->getInfo())->port;
}

// Ends the servants' work before the members they refer to are gone.
ScriptedSession::~ScriptedSession() { communicator->destroy(); }

std::vector<std::string> ScriptedSession::logins() {
    std::lock_guard<std::mutex> lock(mutex);
    return users;
}

GameContract::SessionCallbackPrx ScriptedSession::callback() {
    std::lock_guard<std::mutex> lock(mutex);
    // Null until a client has called `initialize` or a test has used `attach`.
    return sessionCallback;
}

GameContract::LobbyObserverPrx ScriptedSession::observer() {
    std::lock_guard<std::mutex> lock(mutex);
    return lobbyObserver;
}

void ScriptedSession::attach(const GameContract::SessionCallbackPrx& callback) {
    std::lock_guard<std::mutex> lock(mutex);
    // Holds until the next `initialize`, whose observer puts that client's callback in its place.
    sessionCallback = callback;
}

} // namespace testsupport
