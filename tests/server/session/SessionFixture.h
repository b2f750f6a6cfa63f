// A session server as the in-process host runs it, over real Ice loopback on 127.0.0.1: the
// "LevelAdapter" with "Game/SessionManager", the nameless adapter of the callback bridges, a
// player database in a temporary folder and the catalogue archive of the server tests; beside
// it, fake level managers, level sessions and a lobby factory served on an adapter of their
// own, and clients on communicators of their own that log in as the local client does.
#ifndef THQ_TESTS_SERVER_SESSION_SESSIONFIXTURE_H
#define THQ_TESTS_SERVER_SESSION_SESSIONFIXTURE_H

#include "../server/CatalogueFixture.h"

#include "server/SSInstance.h"
#include "session/SessionCallbackBridgeI.h"
#include "session/SessionManagerI.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/File>

#include <GameContract/LobbyToken.h>
#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <Ice/Ice.h>
#include <IceUtil/UUID.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

// Waits, on real time, for something another thread or process delivers over Ice; the deadline is
// for a loaded machine and costs nothing when the thing comes.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 30000) {
    // The steady clock does not jump when the system's time is set, so the deadline holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is asked before the deadline is looked at, so it runs at least once even with
    // 0 milliseconds. It runs on the calling thread and must itself lock what other threads write.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(2));
    }
    return true;
}

// The file names and bytes of a folder.
inline std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    // A missing folder gives an empty map, the same answer as a folder with nothing in it.
    if (!eng::directoryExists(folder)) return contents;
    for (const std::string& path : eng::listDirectory(folder)) {
        std::ifstream in(path, std::ios::binary);
        // Binary mode and the stream-buffer iterator keep every byte, line ends and blanks
        // included, so two results can be compared exactly. A file that cannot be opened appears
        // with empty contents.
        contents[eng::baseName(path)] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

// The level's end of a seated player: it notes what the session server asks of it, and answers
// from fields a test sets beforehand.
class FakeLevelSession : public GameServer::LevelSession {
public:
    // The rejoin flag is noted before anything is answered, so a caller that has its answer finds
    // the entry in destroyed.
    void destroy_async(const GameServer::AMD_LevelSession_destroyPtr& cb, bool rejoin, const Ice::Current&) override {
        std::function<void(const GameServer::AMD_LevelSession_destroyPtr&)> ending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            destroyed.push_back(rejoin);
            // The hook is copied under the lock and run without it. It may send calls that come
            // back to this servant, and those would wait for the mutex forever if it were still
            // held.
            ending = onDestroy;
        }
        // A hook takes over the answer: the destroy stays pending until it, or something it passed
        // cb to, responds.
        if (ending)
            ending(cb);
        else
            cb->ice_response();
    }
    void getPlayerEncoding_async(const GameServer::AMD_LevelSession_getPlayerEncodingPtr& cb,
                                 const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (encoding.empty())
            cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        else
            cb->ice_response(encoding);
    }
    // Texts are kept in order of arrival and do not change what getPlayerEncoding answers, which
    // is the test's to set.
    void setPlayerEncoding(const std::string& text, const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(text);
    }
    void updateBlocked(const Ice::StringSeq&, const Ice::StringSeq&, const Ice::Current&) override {}
    void reviveCharacter_async(const GameServer::AMD_LevelSession_reviveCharacterPtr& cb, const std::string&,
                               const Ice::Current&) override {
        cb->ice_response(std::string());
    }

    // Guards the four fields below, since Ice delivers requests on its own threads while the test
    // reads and sets them.
    std::mutex mutex;
    std::vector<bool> destroyed;
    std::vector<std::string> received;
    std::string encoding; // answered by getPlayerEncoding; empty: the call fails
    // The level's part of the end, as the level server plays it: what it hands the session's
    // bridge before it answers the destroy. Empty: answered at once.
    std::function<void(const GameServer::AMD_LevelSession_destroyPtr&)> onDestroy;
};

// Redeems tokens of the fake level manager: the client's lobby observer "v", on the
// connection that presents the token, learns its lobby.
class FakeLobbyFactory : public GameContract::LobbyFactory {
public:
    // A token works once. Look-up and removal happen under one lock, so of two requests with the
    // same token just one gets the seat.
    void create_async(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                      const Ice::Current& current) override {
        GameContract::LobbyInfo info;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto seat = seats.find(token);
            if (seat == seats.end()) {
                // An unknown token and one already redeemed get the same answer.
                cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
                return;
            }
            info = seat->second;
            seats.erase(seat);
        }
        Ice::Identity observer;
        observer.name = "v";
        // The proxy is bound to the connection the request came on, so the call goes back over it
        // and needs no address of the client. It is made with the lock released and waits for its
        // reply, so the client has the lobby before create returns.
        GameContract::LobbyObserverPrx::uncheckedCast(current.con->createProxy(observer))->initialize(info);
        // The lobby proxy is null: what the client learns comes through its observer.
        cb->ice_response(GameContract::LobbyPrx());
    }

    std::mutex mutex;
    std::map<Ice::ByteSeq, GameContract::LobbyInfo> seats;
};

// A level manager that seats every player in lobbies of its own making and reports the lobby
// to the player's bridge, as the level server does.
class FakeLevelManager : public GameServer::LevelManager {
public:
    // Only the factory is served here. The manager cannot put itself on the adapter before it is
    // built, so whoever makes it must add it and set self before the first request.
    FakeLevelManager(const Ice::ObjectAdapterPtr& adapter, const std::string& name) : adapter(adapter), name(name) {
        factoryServant = new FakeLobbyFactory();
        factory = GameContract::LobbyFactoryPrx::uncheckedCast(adapter->addWithUUID(factoryServant));
    }

    // Prepares everything one player's entry needs: a new level session, a token and the seat that
    // the token redeems. Callers run it before they report the lobby to the bridge, and without
    // holding the manager's mutex.
    GameServer::LevelSessionPrx seat(const std::string& record, const std::string& lobbyId, const std::string& level,
                                     Ice::ByteSeq& token) {
        // The record is parsed as the level server would parse it, so the member's id and name in
        // the lobby are those the session server sent.
        const Database::PlayerHandle player = new Database::Player(record);
        // Each seat replaces the servant remembered here; the earlier ones stay on the adapter and
        // go on answering.
        levelSessionServant = new FakeLevelSession();
        levelSession = GameServer::LevelSessionPrx::uncheckedCast(adapter->addWithUUID(levelSessionServant));
        token = GameContract::makeLobbyToken();
        GameContract::LobbyInfo info;
        info.id = lobbyId;
        info.level = level;
        GameContract::PlayerInfo member;
        member.userId = player->getUserId();
        member.userName = player->getUserName();
        info.players.push_back(member);
        // This is the factory's mutex, not the manager's. The seat is stored before the token
        // leaves this method, so whoever receives the token can redeem it at once.
        std::lock_guard<std::mutex> lock(factoryServant->mutex);
        factoryServant->seats[token] = info;
        return levelSession;
    }

    // Joins a lobby by id. The level name is made from that id: a lobby "a1" is said to play
    // "level.a1", and the call is noted as "accept a1" followed by the refresh number.
    void accept_async(const GameServer::AMD_LevelManager_acceptPtr& cb, const std::string& record,
                      const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq&, Ice::Int refresh,
                      const std::string& lobbyId, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back("accept " + lobbyId + " " + std::to_string(refresh));
            // The request is noted first and refused afterwards, so a test can count refused calls
            // too. Nothing is seated and the bridge hears nothing.
            if (!failure.empty()) {
                cb->ice_exception(GameContract::FailureException(failure));
                return;
            }
        }
        Ice::ByteSeq token;
        const GameServer::LevelSessionPrx session = seat(record, lobbyId, "level." + lobbyId, token);
        // The bridge is called with the mutex released and before the answer is sent, so the
        // session server hears of the lobby while its request is still open.
        bridge->enterLobby(lobbyId, "level." + lobbyId, self, 0);
        cb->ice_response(session, factory, token, "level." + lobbyId);
    }

    // Opens a new lobby for the player and then follows the same path as accept: seat, report to
    // the bridge, answer. The answer also carries self, the manager that holds the lobby.
    void create_async(const GameServer::AMD_LevelManager_createPtr& cb, const std::string& record,
                      const GameServer::SessionCallbackBridgePrx& bridge, const Ice::StringSeq&, Ice::Int refresh,
                      const std::string& levelName, bool production, bool isPublic, bool hardcore,
                      const std::string&, const Ice::Current&) override {
        std::string lobbyId;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The three flags are written as digits without gaps: level "meadow", refresh 5 and a
            // lobby that is public only give "create meadow 5 010".
            calls.push_back("create " + levelName + " " + std::to_string(refresh) + " " + std::to_string(production) +
                            std::to_string(isPublic) + std::to_string(hardcore));
            if (!failure.empty()) {
                cb->ice_exception(GameContract::FailureException(failure));
                return;
            }
            // Numbers start at 1 and are taken after the failure check, so the first lobby of
            // "lm0" is "lm0-lobby1" even if a refused request came before it.
            lobbyId = name + "-lobby" + std::to_string(++lobbies);
        }
        Ice::ByteSeq token;
        const GameServer::LevelSessionPrx session = seat(record, lobbyId, levelName, token);
        bridge->enterLobby(lobbyId, levelName, self, 0);
        cb->ice_response(session, factory, token, lobbyId, self);
    }

    // Answered at once with an empty list and not noted in calls, as are the other look-ups here
    // that a test does not steer.
    void find_async(const GameServer::AMD_LevelManager_findPtr& cb, const std::string&, Ice::Int, bool,
                    const Ice::Current&) override {
        cb->ice_response(GameServer::LobbyEntrySeq());
    }
    // Noted with its filter even when it fails; otherwise it answers the list the test put into
    // activeLevels, whatever the filter says.
    void getActiveLevels_async(const GameServer::AMD_LevelManager_getActiveLevelsPtr& cb, const std::string& filter,
                               const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("getActiveLevels " + filter);
        if (!failure.empty())
            cb->ice_exception(GameContract::FailureException(failure));
        else
            cb->ice_response(activeLevels);
    }
    void getJoinableLevels_async(const GameServer::AMD_LevelManager_getJoinableLevelsPtr& cb, Ice::Int,
                                 const Ice::Current&) override {
        cb->ice_response(Ice::StringSeq());
    }
    void findGame_async(const GameServer::AMD_LevelManager_findGamePtr& cb, const Ice::StringSeq&, const std::string&,
                        const Ice::Current&) override {
        cb->ice_response(false, std::string(), std::string());
    }
    void findPlayer_async(const GameServer::AMD_LevelManager_findPlayerPtr& cb, const std::string&,
                          const std::string&, const std::string&, const Ice::Current&) override {
        cb->ice_response();
    }
    void prepare_async(const GameServer::AMD_LevelManager_preparePtr& cb, const Ice::StringSeq&, const std::string&,
                       bool, bool, bool, const std::string&, const Ice::Current&) override {
        cb->ice_response(std::string());
    }
    void checkpoint(const std::string&, Ice::Int, bool, Ice::Int, const std::string&, const Ice::Current&) override {}
    // The answer is the rejoinable flag, the same for every user and lobby; the note keeps the
    // lobby's id.
    void isRejoinable_async(const GameServer::AMD_LevelManager_isRejoinablePtr& cb, const std::string&,
                            const std::string& lobbyId, const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("isRejoinable " + lobbyId);
        cb->ice_response(rejoinable);
    }
    // Only noted: the rejoinable flag stays as the test set it.
    void clearRejoinable(const std::string&, const std::string& lobbyId, const Ice::Current&) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("clearRejoinable " + lobbyId);
    }
    void clearRejoinables(const Ice::StringSeq&, const std::string&, const Ice::Current&) override {}

    // Gives a copy, so a test can walk through it while further requests arrive.
    std::vector<std::string> getCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    const Ice::ObjectAdapterPtr adapter;
    const std::string name;
    // The manager's own proxy, handed out in enterLobby and in the answer of create. It is null
    // until the maker of this servant sets it.
    GameServer::LevelManagerPrx self;
    IceUtil::Handle<FakeLobbyFactory> factoryServant;
    GameContract::LobbyFactoryPrx factory;
    IceUtil::Handle<FakeLevelSession> levelSessionServant; // of the last seat
    // Written by seat before the request is answered, so a test reads it, and the servant beside
    // it, once its own call has returned.
    GameServer::LevelSessionPrx levelSession;

    // Guards the fields below it. It is released before any call to the bridge, because such a
    // call waits for another thread that may need this manager.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::string failure; // non-empty: every request fails with it
    GameContract::ActiveLevelSeq activeLevels;
    bool rejoinable = false;
    int lobbies = 0;
};
typedef IceUtil::Handle<FakeLevelManager> FakeLevelManagerPtr;

// What the client's session callback ("s") and lobby observer ("v") received.
struct ClientEvents : public IceUtil::Shared {
    // Takes the mutex itself, so callers must have let go of it first.
    void record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> getEvents() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Waits up to the default 30 seconds for an event. It searches everything recorded so far, so
    // an event that came earlier satisfies it at once and a second one of the same text is not
    // told apart.
    bool received(const std::string& event) {
        return eventually([&] {
            const std::vector<std::string> all = getEvents();
            return std::find(all.begin(), all.end(), event) != all.end();
        });
    }

    std::mutex mutex;
    std::vector<std::string> events;
    // Filled before the matching event is recorded: once received("synchronize") is true, the
    // variables are here.
    std::vector<GameContract::IPadVariables> synchronized;
    std::vector<GameContract::LobbyInfo> lobbies;
};
typedef IceUtil::Handle<ClientEvents> ClientEventsPtr;

// Turns the calls a test waits for into lines of text in the shared events; the other calls of the
// interface are accepted and dropped.
class ClientCallback : public GameContract::SessionCallback {
public:
    explicit ClientCallback(const ClientEventsPtr& events) : m_events(events) {}

    void lobbyInvite(const GameContract::PlayerIdentity&, const std::string&, const std::string&,
                     const Ice::Current&) override {}
    void removeLobbyInvite(const std::string&, const Ice::Current&) override {}
    void moveToLobby(const std::string& lobbyId, const Ice::Current&) override {
        m_events->record("moveToLobby " + lobbyId);
    }
    void joinLobbyByToken(const GameContract::LobbyFactoryPrx&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void joinLobbyById(const std::string&, const Ice::Current&) override {}
    // Keeps the next level alone, without statistics, rewards or goals; an empty name gives
    // "endLevel " with the blank at its end.
    void endLevel(const std::string& next, const GameContract::LevelStatsPtr&, const GameContract::RewardInfoSeq&,
                  const GameContract::LevelGoals&, const Ice::Current&) override {
        m_events->record("endLevel " + next);
    }
    void loggedOut(const Ice::Current&) override { m_events->record("loggedOut"); }
    void groupInvite(const GameContract::PlayerIdentity&, const std::string&, const Ice::Current&) override {}
    void removeGroupInvite(const std::string&, const Ice::Current&) override {}
    void groupInit(const GameContract::GroupInfo&, const Ice::Current&) override {}
    void groupMessage(const std::string&, const std::string&, const Ice::Current&) override {}
    void groupAdd(const GameContract::GroupMember&, const Ice::Current&) override {}
    void groupRemove(const std::string&, const Ice::Current&) override {}
    void groupDestroyed(const Ice::Current&) override {}
    void groupEnterLobby(const std::string&, const Ice::Current&) override {}
    void groupSelectLevel(const std::string&, const Ice::Current&) override {}
    void groupSetPublic(bool, const Ice::Current&) override {}
    void groupSetHardcore(bool, const Ice::Current&) override {}
    void groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void friendRequest(const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void friendAdded(const GameContract::PlayerIdentity&, const Ice::Current&) override {}
    void globalChat(const std::string& channel, const std::string& sender, const std::string& text,
                    const Ice::Current&) override {
        // Channel "all", sender "Ada" and text "hi" are recorded as "globalChat all Ada: hi".
        m_events->record("globalChat " + channel + " " + sender + ": " + text);
    }
    void friendChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override {}
    // The inner block ends the lock before record takes the same mutex, which is not recursive.
    // Storing first means that whoever sees the event finds the variables.
    void synchronize(const GameContract::IPadVariables& variables, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            m_events->synchronized.push_back(variables);
        }
        m_events->record("synchronize");
    }

private:
    const ClientEventsPtr m_events;
};

// The client's end of a lobby. Its initialize is what the lobby factory calls while a token is
// being redeemed.
class ClientLobbyObserver : public GameContract::LobbyObserver {
public:
    explicit ClientLobbyObserver(const ClientEventsPtr& events) : m_events(events) {}

    // Stores the whole lobby before the event is recorded, with the lock released in between, as
    // synchronize does.
    void initialize(const GameContract::LobbyInfo& info, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            m_events->lobbies.push_back(info);
        }
        m_events->record("lobby " + info.id);
    }
    void initTimer(Ice::Int, const Ice::Current&) override {}
    void add(const GameContract::PlayerInfo&, const Ice::Current&) override {}
    void infoChanged(const GameContract::PlayerInfo&, const Ice::Current&) override {}
    void remove(const std::string&, const Ice::Current&) override {}
    void launched(const GameContract::LevelFacadePrx&, const Ice::Current&) override {}
    void message(const std::string&, const std::string&, const Ice::Current&) override {}
    void voip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void destroyed(const Ice::Current&) override {}

private:
    const ClientEventsPtr m_events;
};

// A client process: its own communicator, its callbacks served on the connection it opens.
struct Client {
    // Connects at once, so the server must already be listening. Callbacks are served before the
    // connection is pointed at their adapter, so none arrives without a servant.
    Client(const std::string& endpoint) {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // 0 switches off the closing of idle connections. The callbacks travel on this connection,
        // so a quiet client would otherwise stop hearing from the server.
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        communicator = Ice::initialize(init);
        manager = GameContract::SessionManagerPrx::uncheckedCast(
            communicator->stringToProxy("\"Game/SessionManager\":" + endpoint));
        // Without endpoints the client listens on no port; it can be called over the connection it
        // opened and in no other way.
        adapter = communicator->createObjectAdapter("");
        events = new ClientEvents();
        adapter->add(new ClientCallback(events), Ice::stringToIdentity("s"));
        // The name must stay "v", since the lobby factory addresses the observer by that fixed
        // identity.
        adapter->add(new ClientLobbyObserver(events), Ice::stringToIdentity("v"));
        adapter->activate();
        // ice_getConnection opens the connection if there is none yet and throws when the server
        // cannot be reached. setAdapter is what lets requests from the server be dispatched on it.
        manager->ice_getConnection()->setAdapter(adapter);
    }
    // Closes the connection without ending the session first, so a client destroyed before logout
    // looks to the server like one that went away.
    ~Client() { communicator->destroy(); }

    // A refused login comes out as an exception, and session then keeps the value it had.
    GameContract::SessionPrx login(const std::string& user, const std::string& secret) {
        session = manager->create(user, secret);
        return session;
    }

    // The end of the session, as the game's logout ends it.
    void logout() { session->destroy(); }

    // initialize with the protocol version; answers the profile and characters.
    void initialize(Ice::Int version = GameContract::ProtocolVersion,
                    const GameContract::IPadVariables& variables = GameContract::IPadVariables(),
                    const std::string& name = "Ada") {
        // The answer is written into the members of this client, so each call overwrites what the
        // one before it brought.
        session->initialize(version, callback(), name, false, variables, GameContract::StringSeq(), profile,
                            characters, coins, levels, goals, unlockedRelics, relics, rejoin, achievements,
                            currentVariables);
    }

    // The proxy carries the identity "s" and no address, because the adapter has no endpoints; the
    // connection is the way back to it.
    GameContract::SessionCallbackPrx callback() const {
        return GameContract::SessionCallbackPrx::uncheckedCast(adapter->createProxy(Ice::stringToIdentity("s")));
    }

    Ice::CommunicatorPtr communicator;
    GameContract::SessionManagerPrx manager;
    Ice::ObjectAdapterPtr adapter;
    ClientEventsPtr events;
    GameContract::SessionPrx session;

    // The fields from here on are the last answer of initialize; before the first call they hold
    // their defaults.
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq characters;
    Ice::Int coins = 0;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    GameContract::StringSeq unlockedRelics;
    GameContract::StringSeq relics;
    GameContract::RejoinableLevel rejoin;
    GameContract::StringSeq achievements;
    GameContract::IPadVariables currentVariables;
};

// The server side. `levelManagers` fake level managers are made (the first is the instance's
// level manager); a database folder may be shared between two servers one after the other.
class SessionServerFixture {
public:
    // Made once per process, on first use, and the same from then on. The default user of a
    // fixture and the login of a client agree because both ask here, and a second server accepts
    // it too.
    static const std::string& secret() {
        static const std::string value = SessionServer::LocalLogin::newSecret();
        return value;
    }

    // Builds the server from the inside out: communicator and adapters, fake level managers,
    // instance, login, session manager, and the adapters are activated at the very end. At least
    // one level manager is needed, since proxies[0] is read without a check.
    SessionServerFixture(const std::string& dbFolder, int levelManagers = 1,
                         const std::vector<std::pair<std::string, std::string> >& users = {{"s:42", secret()}})
        : timer(new IceUtil::Timer()), clock(new eng::ManualClock(IceUtil::Time::seconds(1000))) {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("VQM.ServerDB", dbFolder);
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        // A request here can call a fake level manager, which calls a bridge of this same
        // communicator while the first thread waits. With more threads allowed, such a nested call
        // finds one to run on.
        init.properties->setProperty("Ice.ThreadPool.Server.SizeMax", "10");
        communicator = Ice::initialize(init);
        // Port 0 gives each server a free port, so several can run side by side; endpoint() tells
        // which one it became.
        adapter = communicator->createObjectAdapterWithEndpoints("LevelAdapter", "tcp -h 127.0.0.1 -p 0");
        // Made without endpoints, because the instance refuses to serve its bridges on an adapter
        // that clients can reach.
        bridgeAdapter = communicator->createObjectAdapter("");
        fakeAdapter = communicator->createObjectAdapterWithEndpoints("FakeLevelServer", "tcp -h 127.0.0.1 -p 0");
        std::vector<GameServer::LevelManagerPrx> proxies;
        for (int i = 0; i < levelManagers; ++i) {
            FakeLevelManagerPtr manager = new FakeLevelManager(fakeAdapter, "lm" + std::to_string(i));
            // Adding the servant to the adapter yields the proxy it must know itself by; without
            // self it could not name itself in enterLobby.
            manager->self = GameServer::LevelManagerPrx::uncheckedCast(fakeAdapter->addWithUUID(manager));
            fakes.push_back(manager);
            proxies.push_back(manager->self);
        }
        connectionManager = new Database::ConnectionManager(init.properties);
        // The first fake appears twice, as the instance's level manager and as the first of the
        // whole list. The catalogue is loaded in this constructor, from the archive member built
        // before.
        instance = new SessionServer::SSInstance("thq", adapter, bridgeAdapter, timer, connectionManager,
                                                 Ice::stringToIdentity("Game/SessionManager"), proxies[0], proxies);
        SessionServer::LocalLogin login;
        // All users are admitted before the login is handed to the session manager.
        for (const auto& user : users) login.allow(user.first, user.second);
        managerServant = new SessionServer::DirectSessionManagerI(instance, login, clock);
        // The identity must equal the one given to the instance above and the one in the client's
        // proxy, or the requests would find no servant.
        adapter->add(managerServant, Ice::stringToIdentity("Game/SessionManager"));
        // Activation comes last: once it is active, an adapter takes requests, and by now every
        // servant is in its place.
        adapter->activate();
        bridgeAdapter->activate();
        fakeAdapter->activate();
    }

    // The timer stops first, so no timed task starts while the sessions are being dropped. The
    // communicator goes last, and its destruction ends the adapters and their remaining requests.
    ~SessionServerFixture() {
        timer->destroy();
        instance->clearSessions();
        communicator->destroy();
    }

    // Contains the port the system picked, so a client can be given this text directly.
    std::string endpoint() const { return adapter->getEndpoints()[0]->toString(); }

    // The servant of the live session of `userId`; null when there is none. A user has one live
    // session at most: a second one fails the test (and null is returned), since which of them
    // the set gives first is chance.
    SessionServer::SessionIPtr session(const std::string& userId = "s:42") const {
        const std::vector<SessionServer::SessionIPtr> found = sessionsOf(userId);
        if (found.size() > 1) {
            ADD_FAILURE() << userId << " has " << found.size() << " live sessions";
            return SessionServer::SessionIPtr();
        }
        return found.empty() ? SessionServer::SessionIPtr() : found.front();
    }

    // How many live sessions `userId` has.
    size_t sessionCount(const std::string& userId = "s:42") const { return sessionsOf(userId).size(); }

    // The live sessions of `userId`.
    std::vector<SessionServer::SessionIPtr> sessionsOf(const std::string& userId) const {
        std::vector<SessionServer::SessionIPtr> found;
        // getSessions returns a copy, so sessions may come and go on other threads during the
        // loop; the result shows one moment.
        for (const SessionServer::SessionIPtr& session : instance->getSessions())
            if (session->getPlayer()->getUserId() == userId) found.push_back(session);
        return found;
    }

    // Declared first, so the archive is there when the instance loads its catalogue and is taken
    // away after everything that used it.
    cataloguetest::ContentArchive archive;
    IceUtil::TimerPtr timer;
    // The time the session manager is given, starting at 1000 seconds. It is separate from the
    // real time that eventually waits on, so long waits on Ice do not age a session by this clock.
    eng::Handle<eng::ManualClock> clock;
    Ice::CommunicatorPtr communicator;
    Ice::ObjectAdapterPtr adapter;
    Ice::ObjectAdapterPtr bridgeAdapter;
    Ice::ObjectAdapterPtr fakeAdapter;
    // In the order of the proxies given to the instance: fakes[0] is its own level manager, "lm0".
    std::vector<FakeLevelManagerPtr> fakes;
    eng::Handle<Database::ConnectionManager> connectionManager;
    eng::Handle<SessionServer::SSInstance> instance;
    SessionServer::DirectSessionManagerIPtr managerServant;
};

} // namespace sessiontest

#endif
