// A session server of the tests' own on 127.0.0.1: the session contract's login entry
// ("Game/SessionManager"), a session, a lobby factory and a lobby, each a servant that records
// every request it receives and answers it by script, or else with default-valued results. The
// client logs in against it as against a server without a router; the test then reads what the
// client asked for and sends the client any session callback or lobby news through the proxies
// the client handed over, on the client's own connections.
//
// The servants run on a communicator of their own; a test on the client's main thread pumps its
// queue while it waits for the client's side.
#ifndef THQ_TESTS_CLIENT_SUPPORT_SCRIPTEDSESSION_H
#define THQ_TESTS_CLIENT_SUPPORT_SCRIPTEDSESSION_H

#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <Ice/Ice.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// One answer to a request: `in` is the encapsulation of its parameters.
typedef std::function<void(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                           const Ice::Current& current)>
    Script;
// Writes an operation's results (out parameters in order, then the return value).
typedef std::function<void(Ice::OutputStream&)> ResultWriter;

// Answers with the results that `write` puts into the stream.
Script answer(const ResultWriter& write);
// Answers with a user exception.
template <class E>
Script refuse(const E& ex) {
    return [ex](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&, const Ice::Current& current) {
        Ice::OutputStream out(current.adapter->getCommunicator());
        out.startEncapsulation();
        out.writeException(ex);
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        cb->ice_response(false, bytes);
    };
}
GameContract::FailureException failure(const std::string& reason);

// Writes the values in order.
inline void writeEach(Ice::OutputStream&) {}
template <class T, class... Rest>
void writeEach(Ice::OutputStream& out, const T& value, const Rest&... rest) {
    out.write(value);
    writeEach(out, rest...);
}

class ScriptedServant : public Ice::BlobjectAsync {
public:
    // `defaults`: the results of the operations that have any, written when no script answers.
    explicit ScriptedServant(const std::map<std::string, ResultWriter>& defaults = {});

    void ice_invoke_async(const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>& in,
                          const Ice::Current& current) override;

    // The answer to every later request of the operation; an empty script restores the default.
    void script(const std::string& operation, const Script& script);
    // Runs before the answer of every request of the operation (on the servants' thread).
    void observe(const std::string& operation, const std::function<void(const Ice::Current&)>& seen);

    // The operations received, in order.
    std::vector<std::string> requests();
    int count(const std::string& operation);
    // The leading parameters of the last request of the operation, decoded in order; false when
    // there was none or they do not decode.
    template <class... T>
    bool read(const std::string& operation, T&... values) {
        std::vector<Ice::Byte> bytes;
        Ice::CommunicatorPtr communicator;
        if (!lastInput(operation, bytes, communicator)) return false;
        try {
            Ice::InputStream in(communicator, bytes);
            in.startEncapsulation();
            readEach(in, values...);
            // The leading parameters may be all a test wants: the rest stays unread.
            in.readPendingValues();
        } catch (const Ice::Exception&) {
            return false;
        }
        return true;
    }

private:
    static void readEach(Ice::InputStream&) {}
    template <class T, class... Rest>
    static void readEach(Ice::InputStream& in, T& value, Rest&... rest) {
        in.read(value);
        readEach(in, rest...);
    }
    bool lastInput(const std::string& operation, std::vector<Ice::Byte>& bytes, Ice::CommunicatorPtr& communicator);

    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<std::string, std::vector<Ice::Byte> > inputs;
    std::map<std::string, Script> scripts;
    std::map<std::string, std::function<void(const Ice::Current&)> > observers;
    std::map<std::string, ResultWriter> defaults;
    Ice::CommunicatorPtr communicator;
};
typedef IceUtil::Handle<ScriptedServant> ScriptedServantPtr;

// What the session's initialize answers.
struct InitialState {
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq heroes;
    int coins = 0;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    Ice::StringSeq unlockedRelics;
    Ice::StringSeq selectedRelics;
    GameContract::RejoinableLevel rejoinable;
    GameContract::IPadVariables variables;
};

class ScriptedSession {
public:
    // Initialize answers `state`; joinLevel, joinLobby, createLobby and joinGame answer with the
    // lobby factory and a token, whose create answers with the lobby.
    explicit ScriptedSession(const InitialState& state = InitialState());
    ~ScriptedSession();

    int port() const { return sessionPort; }
    // The user ids that logged in, in order.
    std::vector<std::string> logins();

    // The client's session callback as its initialize handed it over, bound to the client's
    // connection and oneway, as a session server calls it (a twoway call from the client's main
    // thread would wait for the main queue it blocks); null until then, or what attach set.
    GameContract::SessionCallbackPrx callback();
    // The client's lobby observer ("v") on the connection that opened the lobby, oneway; null
    // until then.
    GameContract::LobbyObserverPrx observer();
    // Makes the callback that send-tests use (for tests that hold the client's callback otherwise).
    void attach(const GameContract::SessionCallbackPrx& callback);

    Ice::CommunicatorPtr communicator;
    ScriptedServantPtr session;
    ScriptedServantPtr lobbyFactory;
    ScriptedServantPtr lobby;
    GameContract::SessionPrx sessionProxy;
    GameContract::LobbyFactoryPrx lobbyFactoryProxy;
    GameContract::LobbyPrx lobbyProxy;

private:
    class Manager;

    Ice::ObjectAdapterPtr adapter;
    // The lobby on an endpoint (and so a connection) of its own, as a level server's would be.
    Ice::ObjectAdapterPtr lobbyAdapter;
    int sessionPort = 0;
    std::mutex mutex;
    std::vector<std::string> users;
    GameContract::SessionCallbackPrx sessionCallback;
    GameContract::LobbyObserverPrx lobbyObserver;
};

} // namespace testsupport

#endif
