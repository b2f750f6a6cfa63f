// A headless client of the in-process server, as the game client talks to it: a communicator of
// its own, one bidirectional adapter that serves its callbacks on every connection it opens
// ("s" session callback, "v" lobby observer, "o" level observer, "l" level callback, "a" asset
// callback), and the login of local play: probe the router, fall back to the session manager.
//
// Everything the server sends is recorded, with the raw "u" batches, so that tests wait for it;
// `decode` reads the batches back into the moves and actions they announce.
#ifndef THQ_TESTS_CLIENT_SERVER_LOCALCLIENT_H
#define THQ_TESTS_CLIENT_SERVER_LOCALCLIENT_H

#include <GameContract/Asset.h>
#include <GameContract/Level.h>
#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <GameContract/StateUpdateBatch.h>

#include <Glacier2/Router.h>
#include <Ice/Ice.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace localclient {

// Polls, on real time (the server runs on threads of its own), until `condition` holds.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 30000) {
    // The steady clock never jumps, so a change of the system's date neither stretches nor cuts
    // the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0. It runs on the caller's thread with no lock held, so it must do its own
    // locking, as `decode` does.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        IceUtil::ThreadControl::sleep(IceUtil::Time::milliSeconds(5));
    }
    return true;
}

// What reached the client, in order of arrival.
struct Events : public IceUtil::Shared {
    // Takes `mutex` itself, and a std::mutex cannot be locked twice by one thread: a callback that
    // also stores a payload does so in a block of its own and lets go before it calls this. The
    // payload goes in first, so whoever wakes for the event finds it there.
    void record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    std::vector<std::string> all() {
        // A copy, so that the test can walk through it while callbacks go on appending.
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Waits, on real time (the server runs on its own threads), until `condition` holds.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
        // The condition runs with `mutex` held: it must read the fields directly, since calling
        // `all`, `find` or `record` from it would lock the mutex a second time. On a timeout the
        // answer is whatever the condition gives at that moment.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), condition);
    }
    // Events are never taken out, so one that came before the call counts too, and a second wait
    // for the same prefix returns at once. To wait for a further occurrence, count the events in a
    // `waitFor` condition.
    bool waitForPrefix(const std::string& prefix, int milliseconds = 30000) {
        return waitFor([&] { return findPrefixLocked(prefix) != events.end(); }, milliseconds);
    }
    // The first event that begins with `prefix`; empty when none did.
    std::string find(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = findPrefixLocked(prefix);
        return it == events.end() ? std::string() : *it;
    }

    // The caller must hold `mutex`, and keep it for as long as it uses the iterator: a `push_back`
    // from a callback can move the whole vector.
    std::vector<std::string>::iterator findPrefixLocked(const std::string& prefix) {
        // `compare` looks at no more than the prefix's length, and an event shorter than the
        // prefix is simply unequal. With "lobby " the event "lobby 7 ada" matches and
        // "lobbyDestroyed" does not; an empty prefix matches the first event.
        return std::find_if(events.begin(), events.end(),
                            [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    }

    // Guards the fields below, which the callbacks write on Ice's threads while the test reads
    // them on its own.
    std::mutex mutex;
    // Notified by `record` alone: a payload stored without an event after it wakes nobody.
    std::condition_variable changed;
    std::vector<std::string> events;
    // One entry for each `initialize` of the lobby observer, oldest first.
    std::vector<GameContract::LobbyInfo> lobbies;
    // Raw copies in order of arrival, which `decode` reads from the first one on.
    std::vector<Ice::ByteSeq> batches;
    GameContract::LevelPlayerInfoSeq players;   // of the last init
    GameContract::MonsterInfoSeq monsters;      // of the last init
    // Null until the lobby's `launched` arrives.
    GameContract::LevelFacadePrx facade;
    // Null until the first endLevel, then replaced by each later one.
    GameContract::LevelStatsPtr stats;
    GameContract::RewardInfoSeq rewards;        // of the last endLevel
    GameContract::LevelGoals goals;             // of the last endLevel
    std::vector<GameContract::PlayerInfo> changes;   // every infoChanged, in order
};
// Counted references: the client and its recording servants share one Events, which lives until
// the last of them lets go.
typedef IceUtil::Handle<Events> EventsPtr;

// Session callbacks turned into events. The operations with empty bodies leave no trace, so a wait
// for one of them would run into its timeout.
class SessionCallbackI : public GameContract::SessionCallback {
public:
    explicit SessionCallbackI(const EventsPtr& events) : m_events(events) {}
    void lobbyInvite(const GameContract::PlayerIdentity&, const std::string&, const std::string&,
                     const Ice::Current&) override {}
    void removeLobbyInvite(const std::string&, const Ice::Current&) override {}
    void moveToLobby(const std::string& lobbyId, const Ice::Current&) override {
        m_events->record("moveToLobby " + lobbyId);
    }
    void joinLobbyByToken(const GameContract::LobbyFactoryPrx&, const Ice::ByteSeq&, const Ice::Current&) override {}
    void joinLobbyById(const std::string&, const Ice::Current&) override {}
    void endLevel(const std::string& next, const GameContract::LevelStatsPtr& stats,
                  const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                  const Ice::Current&) override {
        {
            // The three results change under one lock, so a reader that holds the mutex never sees
            // one level's stats beside another level's rewards.
            std::lock_guard<std::mutex> lock(m_events->mutex);
            m_events->stats = stats;
            m_events->rewards = rewards;
            m_events->goals = goals;
        }
        // With `next` "cave" and two rewards the event reads "endLevel cave rewards=2".
        m_events->record("endLevel " + next + " rewards=" + std::to_string(rewards.size()));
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
    void globalChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override {}
    void friendChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override {}
    void synchronize(const GameContract::IPadVariables&, const Ice::Current&) override {
        // Tells that the call came; the variables it carried are dropped.
        m_events->record("synchronize");
    }

private:
    const EventsPtr m_events;
};

// Lobby news turned into events, in the same list as the session's and the level's, so a test can
// check the order between them.
class LobbyObserverI : public GameContract::LobbyObserver {
public:
    explicit LobbyObserverI(const EventsPtr& events) : m_events(events) {}
    void initialize(const GameContract::LobbyInfo& info, const Ice::Current&) override {
        std::string players;
        // Each id brings its own leading space: lobby "7" with players "ada" and "bob" is recorded
        // as "lobby 7 ada bob", and without players as "lobby 7".
        for (const GameContract::PlayerInfo& player : info.players) players += " " + player.userId;
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            // Stored before the event is recorded, because `openPublicLobby` wakes on "lobby " and
            // reads the list straight away.
            m_events->lobbies.push_back(info);
        }
        m_events->record("lobby " + info.id + players);
    }
    void initTimer(Ice::Int seconds, const Ice::Current&) override {
        m_events->record("initTimer " + std::to_string(seconds));
    }
    void add(const GameContract::PlayerInfo& player, const Ice::Current&) override {
        m_events->record("add " + player.userId);
    }
    // "infoChanged <user id>", the record kept in `changes`.
    void infoChanged(const GameContract::PlayerInfo& player, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            m_events->changes.push_back(player);
        }
        m_events->record("infoChanged " + player.userId);
    }
    void remove(const std::string& userId, const Ice::Current&) override { m_events->record("remove " + userId); }
    void launched(const GameContract::LevelFacadePrx& facade, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            // Set before "launched" is recorded, so that `facade()` answers a proxy to a test that
            // has waited for that event.
            m_events->facade = facade;
        }
        m_events->record("launched");
    }
    // A player's chat line, as "chat <sender id>: <text>".
    void message(const std::string& senderId, const std::string& text, const Ice::Current&) override {
        m_events->record("chat " + senderId + ": " + text);
    }
    void voip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override {}
    // Written without a space after "lobby", so a wait for the prefix "lobby " does not take the
    // end of a lobby for its description.
    void destroyed(const Ice::Current&) override { m_events->record("lobbyDestroyed"); }

private:
    const EventsPtr m_events;
};

// The level's broadcasts: the opening state is kept in part, and the "u" batches are kept raw, to
// be decoded on the test's thread.
class LevelObserverI : public GameContract::LevelObserver {
public:
    explicit LevelObserverI(const EventsPtr& events) : m_events(events) {}
    void init(const GameContract::LevelPlayerInfoSeq& players, const GameContract::MonsterInfoSeq& monsters,
              const GameContract::SceneObjectInfoSeq&, const GameContract::PropInfoSeq& props, const Ice::StringSeq&,
              const GameContract::LevelEffectSeq&, const GameContract::EntityEffectInfoSeq&, Ice::Float,
              const GameContract::SAStartCameraPanSeq&, const GameContract::SAAddPolygonAuraSeq&,
              const GameContract::SAAddEntityAuraSeq&, Ice::Int, bool, const Ice::Current&) override {
        {
            // A later init replaces both lists. Of the other arguments the props are counted in
            // the event and the rest is dropped, so two players, five monsters and three props
            // give "init players=2 monsters=5 props=3".
            std::lock_guard<std::mutex> lock(m_events->mutex);
            m_events->players = players;
            m_events->monsters = monsters;
        }
        m_events->record("init players=" + std::to_string(players.size()) +
                         " monsters=" + std::to_string(monsters.size()) + " props=" + std::to_string(props.size()));
    }
    void u(const std::pair<const Ice::Byte*, const Ice::Byte*>& data, const Ice::Current&) override {
        {
            std::lock_guard<std::mutex> lock(m_events->mutex);
            // The two pointers mark the start and end of bytes in the request's own buffer, which
            // is good only during this call, so the batch is copied.
            m_events->batches.emplace_back(data.first, data.second);
        }
        // Every batch records the same bare "u", so a wait for that prefix ends with the first
        // one. To wait for a certain action, poll `decode` through `eventually`, as the level's
        // opening does.
        m_events->record("u");
    }
    void destroy(const Ice::Current&) override { m_events->record("observerDestroyed"); }

private:
    const EventsPtr m_events;
};

// Messages meant for this one player. Health, energy, currency and the other empty operations are
// accepted without an event.
class LevelCallbackI : public GameContract::LevelCallback {
public:
    explicit LevelCallbackI(const EventsPtr& events) : m_events(events) {}
    void message(const std::string& text, const Ice::Current&) override { m_events->record("message " + text); }
    void updateHealth(Ice::Int, const std::string&, const Ice::Current&) override {}
    void updateEnergy(Ice::Int, const std::string&, const Ice::Current&) override {}
    void updateModeAbilityState(Ice::Byte, bool, const Ice::Current&) override {}
    void givePowerup(const std::string&, const Ice::Current&) override {}
    void moveFailed(const std::string& reason, const Ice::Current&) override { m_events->record("moveFailed " + reason); }
    // The position is dropped. "moveToLobby <id>" begins with the same letters and lands in the
    // same list, so compare the whole event to tell the two apart.
    void moveTo(const GameContract::Vector&, const Ice::Current&) override { m_events->record("moveTo"); }
    void updateCurrency(Ice::Int, const Ice::Current&) override {}
    void achievementCompleted(const std::string&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void achievementFailed(const std::string&, const Ice::Current&) override {}
    void achievementUpdated(const std::string&, Ice::Int, Ice::Int, const Ice::Current&) override {}
    void goalState(const GameContract::GoalInfoSeq&, const Ice::Current&) override {}
    void usePowerupResponse(bool, const Ice::Current&) override {}
    void applyEnergyPowerup(const Ice::Current&) override {}
    // "resurrect <target id> <1 or 0>": the server's answer to this player's startResurrect.
    void resurrect(const std::string& targetId, bool accepted, const Ice::Current&) override {
        // An accepted request for "bob" reads "resurrect bob 1", a refused one "resurrect bob 0".
        m_events->record("resurrect " + targetId + " " + (accepted ? "1" : "0"));
    }
    void exitLevel(const Ice::Current&) override { m_events->record("exitLevel"); }
    void checkpoint(const Ice::Current&) override {}
    void swapPending(const std::string&, const Ice::Current&) override {}
    void airlockPending(Ice::Int, const Ice::Current&) override {}
    void airlockCanceled(const Ice::Current&) override {}
    void resetAbilityCooldown(Ice::Byte, const Ice::Current&) override {}
    // "addLives <delta>"
    void addLives(Ice::Int delta, const Ice::Current&) override { m_events->record("addLives " + std::to_string(delta)); }
    void addCoins(Ice::Int, const Ice::Current&) override {}

private:
    const EventsPtr m_events;
};

// Gives asset calls an object to arrive at. It holds no Events, so neither data nor errors show up
// in the list.
class AssetCallbackI : public GameContract::AssetCallback {
public:
    void stream(const GameContract::AssetId&, Ice::Int, const std::pair<const Ice::Byte*, const Ice::Byte*>&,
                const Ice::Current&) override {}
    void error(const GameContract::AssetId&, const std::string&, const Ice::Current&) override {}
};

// The whole state `initialize` answers.
struct InitialState {
    // The fields stand in the order of the out parameters that `LocalClient::initialize` passes to
    // the session.
    GameContract::PlayerProfile profile;
    GameContract::CharacterDescSeq characters;
    // Set to 0 here because a plain integer, unlike the members of class type, has no default of
    // its own.
    Ice::Int coins = 0;
    GameContract::UnlockedLevels levels;
    GameContract::CompletedGoals goals;
    GameContract::StringSeq unlockedRelics;
    GameContract::StringSeq relics;
    GameContract::RejoinableLevel rejoin;
    GameContract::StringSeq achievements;
    GameContract::IPadVariables variables;
};

// Calls go in order: `login` first, since `session` is null until then, next `initialize`, which
// hands over the callback, then `openPublicLobby`, or `redeem` with a factory and token obtained
// elsewhere. Callbacks arrive on Ice's threads and meet the test in `events`.
class LocalClient {
public:
    explicit LocalClient(int port) : m_endpoint("tcp -h 127.0.0.1 -p " + std::to_string(port)) {
        Ice::InitializationData init;
        // A fresh, empty property set, so that the client runs on the settings made here.
        init.properties = Ice::createProperties();
        // Idle lobby and level connections must stay open.
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        init.properties->setProperty("Ice.ACM.Client.Close", "0");
        communicator = Ice::initialize(init);
        // An adapter without a name has no endpoints and listens nowhere: calls reach it only over
        // connections that the client opened and tied to it with `setAdapter`.
        adapter = communicator->createObjectAdapter("");
        // One object for all the recording servants, which keeps a single order of arrival across
        // session, lobby and level.
        events = new Events();
        // The names are part of the protocol: the server calls back by identity, and a call to a
        // name that is not registered here finds no object. `callback` must use the same "s".
        adapter->add(new SessionCallbackI(events), Ice::stringToIdentity("s"));
        adapter->add(new LobbyObserverI(events), Ice::stringToIdentity("v"));
        adapter->add(new LevelObserverI(events), Ice::stringToIdentity("o"));
        adapter->add(new LevelCallbackI(events), Ice::stringToIdentity("l"));
        adapter->add(new AssetCallbackI(), Ice::stringToIdentity("a"));
        // Active before any login, so that a callback sent while a request is still waiting for
        // its answer is served.
        adapter->activate();
    }
    // Destroying the communicator closes its connections and takes the adapter down with it.
    ~LocalClient() { communicator->destroy(); }
    // Not copyable: two copies would share one communicator, and the first to go would destroy it
    // for the other.
    LocalClient(const LocalClient&) = delete;
    LocalClient& operator=(const LocalClient&) = delete;

    // The login of local play: a router at the local endpoint would take the login; without one
    // (ObjectNotExistException, or an object that is no router) the session manager does.
    GameContract::SessionPrx login(const std::string& userId, const std::string& secret) {
        Glacier2::RouterPrx router;
        try {
            // `checkedCast` asks the remote object for its type, so this is a real call. It gives
            // null for an object of another type and throws when nothing has that identity; both
            // lead to the session manager. Other errors, such as a refused connection, leave
            // `login` as exceptions.
            router = Glacier2::RouterPrx::checkedCast(
                communicator->stringToProxy("\"Game.Glacier2/router\":" + m_endpoint));
        } catch (const Ice::ObjectNotExistException&) {
        }
        if (router) {
            usedRouter = true;
            // The router answers a general Glacier2 session; the cast changes its type without
            // another call.
            session = GameContract::SessionPrx::uncheckedCast(router->createSession(userId, secret));
        } else {
            // No call is made here either: a missing manager shows up at `create`.
            manager = GameContract::SessionManagerPrx::uncheckedCast(
                communicator->stringToProxy("\"" + GameContract::SessionManagerIdentity + "\":" + m_endpoint));
            session = manager->create(userId, secret);
        }
        // Ties the adapter to the connection the session is reached on, so that the server's calls
        // coming back over it find the servants. This must precede `initialize`, after which the
        // server may call.
        session->ice_getConnection()->setAdapter(adapter);
        return session;
    }

    // In local play the client sends a default record and stores nothing.
    InitialState initialize(const std::string& userName = "Ada") {
        InitialState state;
        // Needs `login` before it. The arguments from `state.profile` on are out parameters that
        // fill the answer; a refusal by the server leaves as an exception.
        session->initialize(GameContract::ProtocolVersion, callback(), userName, false, GameContract::IPadVariables(),
                            GameContract::StringSeq(), state.profile, state.characters, state.coins, state.levels,
                            state.goals, state.unlockedRelics, state.relics, state.rejoin, state.achievements,
                            state.variables);
        return state;
    }

    // Presents the token on a connection of its own to the lobby factory, whose callbacks reach
    // this client's adapter.
    GameContract::LobbyPrx redeem(const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& token) {
        lobbyFactory = factory;
        // Set on the factory's connection too, as it was on the session's, and before `create`,
        // because the lobby may speak to its observer as soon as the token is taken.
        factory->ice_getConnection()->setAdapter(adapter);
        // The second argument is an out parameter: it fills the member `lobby`, which a later
        // `redeem` overwrites.
        factory->create(token, lobby);
        return lobby;
    }

    // Opens a public lobby of `level` as CREATE does and joins it: the lobby's description as its
    // observer heard it, or one without an id when none came.
    GameContract::LobbyInfo openPublicLobby(const std::string& level) {
        GameContract::LobbyFactoryPrx factory;
        Ice::ByteSeq token;
        // Factory and token come back as out parameters. The session only hands them out; the
        // client enters the lobby through `redeem`.
        session->createLobby(level, false, true, false, factory, token);
        redeem(factory, token);
        // The description comes as a separate callback, not as the answer to `create`, hence the
        // wait of up to 30 seconds.
        if (!events->waitForPrefix("lobby ")) return GameContract::LobbyInfo();
        std::lock_guard<std::mutex> lock(events->mutex);
        // The first description this client ever received, so the call is meant for a client that
        // has been in no lobby before.
        return events->lobbies.at(0);
    }

    GameContract::SessionCallbackPrx callback() const {
        // The adapter has no endpoints, so this proxy carries little more than the identity "s":
        // the server can reach it over the client's own connection, not by dialling it.
        return GameContract::SessionCallbackPrx::uncheckedCast(adapter->createProxy(Ice::stringToIdentity("s")));
    }

    GameContract::LevelFacadePrx facade() {
        // The handle is copied under the lock, as the callback may be setting it at that moment;
        // null before "launched".
        std::lock_guard<std::mutex> lock(events->mutex);
        return events->facade;
    }

    Ice::CommunicatorPtr communicator;
    Ice::ObjectAdapterPtr adapter;
    EventsPtr events;
    // Stays null when a router took the login.
    GameContract::SessionManagerPrx manager;
    GameContract::SessionPrx session;
    GameContract::LobbyFactoryPrx lobbyFactory;
    GameContract::LobbyPrx lobby;
    bool usedRouter = false;

private:
    const std::string m_endpoint;
};

// What the decoded "u" batches said about entities, moves and actions, in order.
struct Stream {
    // Each list keeps the order within its own kind of action; the order between two kinds is not
    // kept.
    std::vector<GameContract::SAAddCharacter> characters;
    std::vector<GameContract::SAAddMonster> monsters;
    std::vector<GameContract::SAMoved> moved;
    std::vector<GameContract::SAMonsterMovedDirect> monsterMovedDirect;
    std::vector<GameContract::SAMonsterMoved> monsterMoved;
    std::vector<GameContract::SAActionPerformed> actions;
    std::vector<GameContract::SAEmote> emotes;
    std::vector<GameContract::SASwapCharacter> swaps;
    std::vector<GameContract::SASetCurrentHealth> health;
    std::vector<GameContract::SANotifyHitConfirm> hitConfirms;
    std::vector<GameContract::SAMonsterDied> monsterDied;
    std::vector<GameContract::SAResurrectCharacter> resurrections;
    // Counted rather than stored.
    int fullRestores = 0;
    // `openTheLevel` waits for this to rise above 0.
    int unlocks = 0;

    // `readStateUpdateBatch` hands each decoded action to the overload for its type, so keeping a
    // further kind takes a list and an overload here.
    void operator()(GameContract::StateActionCode, const GameContract::SAAddCharacter& c) { characters.push_back(c); }
    void operator()(GameContract::StateActionCode, const GameContract::SASwapCharacter& s) { swaps.push_back(s); }
    void operator()(GameContract::StateActionCode, const GameContract::SAAddMonster& m) { monsters.push_back(m); }
    void operator()(GameContract::StateActionCode, const GameContract::SAMoved& m) { moved.push_back(m); }
    void operator()(GameContract::StateActionCode, const GameContract::SAMonsterMovedDirect& m) {
        monsterMovedDirect.push_back(m);
    }
    void operator()(GameContract::StateActionCode, const GameContract::SAMonsterMoved& m) { monsterMoved.push_back(m); }
    void operator()(GameContract::StateActionCode, const GameContract::SAActionPerformed& a) { actions.push_back(a); }
    void operator()(GameContract::StateActionCode, const GameContract::SAEmote& e) { emotes.push_back(e); }
    void operator()(GameContract::StateActionCode, const GameContract::SASetCurrentHealth& h) { health.push_back(h); }
    void operator()(GameContract::StateActionCode, const GameContract::SANotifyHitConfirm& c) {
        hitConfirms.push_back(c);
    }
    void operator()(GameContract::StateActionCode, const GameContract::SAMonsterDied& d) { monsterDied.push_back(d); }
    void operator()(GameContract::StateActionCode, const GameContract::SAResurrectCharacter& r) {
        resurrections.push_back(r);
    }
    void operator()(GameContract::StateActionCode, const GameContract::SAFullRestore&) { ++fullRestores; }
    void operator()(GameContract::StateActionCode, const GameContract::SAUnlockLevel&) { ++unlocks; }
    // Takes the kinds without an overload of their own: for an equal match the language prefers
    // the plain functions above to this template.
    template <class T>
    void operator()(GameContract::StateActionCode, const T&) {}
    // For codes that come without a value.
    void operator()(GameContract::StateActionCode) {}
};

// Every batch the client has received so far, decoded.
inline Stream decode(LocalClient& client) {
    std::vector<Ice::ByteSeq> batches;
    {
        // The lock is held for the copy alone, so callbacks are not kept waiting while the batches
        // are decoded.
        std::lock_guard<std::mutex> lock(client.events->mutex);
        batches = client.events->batches;
    }
    // Starts from nothing and reads the whole history each time: after one unlock, two calls both
    // answer `unlocks` 1, not 1 and then 0.
    Stream stream;
    for (const Ice::ByteSeq& batch : batches)
        GameContract::readStateUpdateBatch(client.communicator,
                                           std::make_pair(batch.data(), batch.data() + batch.size()), stream);
    return stream;
}

} // namespace localclient

#endif
