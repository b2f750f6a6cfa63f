// Loopback servers and stub servants for the lobby and session contract tests.
// Every server binds 127.0.0.1 on a port the system picks.
#ifndef THQ_TESTS_SESSIONTESTSUPPORT_H
#define THQ_TESTS_SESSIONTESTSUPPORT_H

#include <GameContract/LobbyToken.h>
#include <GameContract/Lobby.h>
#include <GameContract/Session.h>
#include <Ice/Ice.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

// A communicator of its own, as a separate process would have.
Ice::CommunicatorPtr makeCommunicator();

// A communicator with one active adapter on 127.0.0.1, destroyed with the object.
class Loopback {
public:
    // The argument only names the adapter, so tests with one server can leave it out. A test that
    // runs several can give each its own name. The constructor is explicit, so a plain string
    // never turns into a running server by accident.
    explicit Loopback(const std::string& adapterName = "Loopback");
    ~Loopback();
    // Copying is ruled out because the destructor destroys the communicator: the first of two
    // copies to go would shut down the server under the other.
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Returns a reference to the member, so it must not outlive this object. A handle copied from
    // it keeps the memory alive, but the communicator behind it is still destroyed with the
    // Loopback.
    const Ice::CommunicatorPtr& communicator() const { return m_communicator; }
    const Ice::ObjectAdapterPtr& adapter() const { return m_adapter; }
    // The system picks the port, so a test cannot know it beforehand and has to ask here before it
    // can write an endpoint for a client.
    int port() const;
    // The proxy comes back untyped, so a caller narrows it to the interface it wants, such as
    // SessionManagerPrx, before calling operations. Within one adapter an identity can stand for
    // only one servant at a time.
    Ice::ObjectPrx add(const Ice::ObjectPtr& servant, const std::string& identity);

private:
    // Both members are reference-counted handles. Dropping them does not stop Ice: a communicator
    // has to be destroyed explicitly, which is why this class needs a destructor of its own.
    Ice::CommunicatorPtr m_communicator;
    Ice::ObjectAdapterPtr m_adapter;
};

// Waits, at most `timeout`, until `done()` holds under the object's lock.
class Waiter {
public:
    // `done` runs with the mutex held, and std::mutex is not recursive, so it must not call
    // update() or lock() on the same Waiter. It should read only state that is changed through
    // update(), because a change made elsewhere wakes nobody. The 30 seconds are an upper bound
    // for a condition that never comes true, not a fixed delay.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Runs `change` under the lock and wakes the waiters.
    void update(const std::function<void()>& change);
    // Holds the lock, to read what the updates changed.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }

private:
    // The mutex makes a Waiter impossible to copy, and with it any class that has one as a member,
    // such as RecordingSessionCallback.
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// What a stub session answers from initialize.
GameContract::CharacterDescSeq sampleCharacters();

// Marshals the exception and throws what unmarshalling it gives back.
[[noreturn]] void throwThroughWire(const Ice::UserException& ex);

// A session that answers initialize with fixed state, refuses any protocol
// version but the current one, and keeps the callback the client handed over.
// Every other operation answers empty.
class StubSession : public GameContract::Session {
public:
    // Null until a client has handed one over through initialize. The proxy is returned by value,
    // so the caller can go on using its copy while another dispatch thread replaces the member.
    GameContract::SessionCallbackPrx callback() const;
    std::string userName() const;

    void destroy(const Ice::Current&) override;
    // In Ice's C++ mapping, out parameters are non-const references, so the two GameInfo arguments
    // are results for the client, and the bool is the operation's return value.
    bool synchronize(const GameContract::IPadVariables&, GameContract::GameInfo&, GameContract::GameInfo&,
                     const Ice::Current&) override;
    // An asynchronously dispatched operation: the client's call completes when `cb` gets a
    // response or an exception, not when this function returns. A refused protocol version
    // therefore reaches the client as the outcome of the call. The callback and user name are what
    // callback() and userName() report to the test.
    void initialize_async(const GameContract::AMD_Session_initializePtr& cb, Ice::Int protocolVersion,
                          const GameContract::SessionCallbackPrx& callback, const std::string& userName, bool flag,
                          const GameContract::IPadVariables& variables, const GameContract::StringSeq& achievements,
                          const Ice::Current&) override;
    void remoteInitialize_async(const GameContract::AMD_Session_remoteInitializePtr& cb, Ice::Int, const std::string&,
                                bool, const Ice::Current&) override;
    GameContract::ActivePlayerSeq getActivePlayers(const Ice::Current&) override;
    // Even an empty answer has to be sent through `cb`. An _async operation that merely returned
    // would leave the client waiting, unlike a synchronous one, whose reply goes out on return.
    void getActiveLevels_async(const GameContract::AMD_Session_getActiveLevelsPtr& cb, const Ice::Current&) override;
    void clearRejoinableLevel(const Ice::Current&) override;
    void getCharacterList(GameContract::CharacterDescSeq& characters, Ice::Int& coins, const Ice::Current&) override;
    void getFriends_async(const GameContract::AMD_Session_getFriendsPtr& cb, const Ice::Current&) override;
    void setFriends_async(const GameContract::AMD_Session_setFriendsPtr& cb, const GameContract::StringSeq&,
                          const Ice::Current&) override;
    GameContract::PlayerIdentitySeq getFriendRequests(const Ice::Current&) override;
    void addFriend_async(const GameContract::AMD_Session_addFriendPtr& cb, const std::string&,
                         const Ice::Current&) override;
    void removeFriend(const std::string&, const Ice::Current&) override;
    void acceptFriendRequest(const std::string&, const Ice::Current&) override;
    void rejectFriendRequest(const std::string&, const Ice::Current&) override;
    GameContract::PlayerIdentitySeq getBlockedList(const Ice::Current&) override;
    void block(const std::string&, const std::string&, const Ice::Current&) override;
    void unblock(const std::string&, const Ice::Current&) override;
    GameContract::StringSeq getUnlockedRelics(const Ice::Current&) override;
    GameContract::UnlockedLevels getLevels(const Ice::Current&) override;
    void getJoinableLevels_async(const GameContract::AMD_Session_getJoinableLevelsPtr& cb,
                                 const Ice::Current&) override;
    GameContract::CompletedGoals getCompletedGoals(const Ice::Current&) override;
    void createLobby_async(const GameContract::AMD_Session_createLobbyPtr& cb, const std::string&, bool, bool, bool,
                           const Ice::Current&) override;
    void joinLobby_async(const GameContract::AMD_Session_joinLobbyPtr& cb, const std::string&,
                         const Ice::Current&) override;
    void joinLevel_async(const GameContract::AMD_Session_joinLevelPtr& cb, const std::string&, bool, bool,
                         const std::string&, const Ice::Current&) override;
    void joinPlayer_async(const GameContract::AMD_Session_joinPlayerPtr& cb, const std::string&,
                          const Ice::Current&) override;
    void joinGame_async(const GameContract::AMD_Session_joinGamePtr& cb, const Ice::Current&) override;
    void groupCreate_async(const GameContract::AMD_Session_groupCreatePtr& cb, const std::string&, bool, bool,
                           const std::string&, const std::string&, const Ice::Current&) override;
    void groupInvite_async(const GameContract::AMD_Session_groupInvitePtr& cb, const std::string&,
                           const std::string&, const Ice::Current&) override;
    void groupJoin_async(const GameContract::AMD_Session_groupJoinPtr& cb, const std::string&,
                         const Ice::Current&) override;
    void groupLeave(const Ice::Current&) override;
    void groupChat(const std::string&, const Ice::Current&) override;
    void groupSelectLevel(const std::string&, const Ice::Current&) override;
    void groupSetPublic(bool, const Ice::Current&) override;
    void groupSetHardcore(bool, const Ice::Current&) override;
    void submitSurveyResults(const GameContract::StringMap&, const Ice::Current&) override;
    void submitCrashLogs(const GameContract::StringMap&, const Ice::Current&) override;
    void globalChat(const std::string&, const Ice::Current&) override;
    // Refuses every line: the friend is offline.
    void friendChat_async(const GameContract::AMD_Session_friendChatPtr& cb, const std::string& friendId,
                          const std::string& text, const Ice::Current&) override;
    void setAvatar(const std::string&, const Ice::Current&) override;
    void purchase_async(const GameContract::AMD_Session_purchasePtr& cb, const GameContract::IPadVariables&,
                        const std::string& itemId, const Ice::Current&) override;
    // PurchaseResultPtr is a handle to a Slice class, and such a handle may arrive null, so code
    // that starts reading it has to test it first.
    void processPurchase(const GameContract::PurchaseResultPtr&, bool, const Ice::Current&) override;
    // Raises InsufficientFundsException, which this operation does not declare.
    void purchaseCoins_async(const GameContract::AMD_Session_purchaseCoinsPtr& cb, const GameContract::CoinPurchase&,
                             const Ice::Current&) override;
    GameContract::IPadVariables resetGame(const Ice::Current&) override;
    void updatePlayer(const GameContract::IPadVariables&, const Ice::Current&) override;
    void clearRewardedCoins(const Ice::Current&) override;
    GameContract::IPadVariables getSyncVariables(const Ice::Current&) override;
    void reviveCharacter_async(const GameContract::AMD_Session_reviveCharacterPtr& cb, const std::string&,
                               const Ice::Current&) override;
    void matchMake(const Ice::Current&) override;
    void cancelMatchMake(const Ice::Current&) override;
    // The pair marks the start and the end of the bytes, so their number is second - first. They
    // are not owned by the servant and are valid only during the call; a stub that wants to keep
    // them must copy them.
    void voip(const std::string&, const std::pair<const Ice::Byte*, const Ice::Byte*>&, const Ice::Current&) override;

private:
    // Guards the two members below, which Ice's dispatch threads write while the test thread reads
    // them. It is mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    GameContract::SessionCallbackPrx m_callback;
    std::string m_userName;
};
// The count lives inside the servant, so the test and the object adapter can share one instance.
// Create it with new and hold it in this handle; an instance on the stack would be deleted when
// the last handle goes.
typedef IceUtil::Handle<StubSession> StubSessionPtr;

// Makes a StubSession under a fresh UUID for every login; refuses the user id
// "s:0" with an empty reason.
class StubSessionManager : public GameContract::SessionManager {
public:
    // The timeout is a number of seconds, as getSessionTimeout reports it to the client. It is
    // fixed for the manager's lifetime, so a test that needs another value makes another manager.
    explicit StubSessionManager(Ice::Long timeoutSeconds = 60) : m_timeout(timeoutSeconds) {}

    // A copy, so a test can walk through it while further logins add to the original.
    std::vector<std::string> userIds() const;
    // Null before the first successful login. The handle keeps the session object alive, so its
    // callback and user name can still be read after the client has ended the session.
    StubSessionPtr lastSession() const;

    Ice::Long getSessionTimeout(const Ice::Current&) override;
    // The class stores no adapter; `current` carries the one the login arrived on, where the new
    // session can be registered so that the client reaches it over the same endpoint.
    GameContract::SessionPrx create(const std::string& userId, const std::string& credential,
                                    const Ice::Current& current) override;

private:
    Ice::Long m_timeout;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_userIds;
    StubSessionPtr m_last;
};
typedef IceUtil::Handle<StubSessionManager> StubSessionManagerPtr;

// Records what a session server pushes to the client.
class RecordingSessionCallback : public GameContract::SessionCallback {
public:
    // The arguments of one endLevel call, kept together so that a test can compare them later.
    // `stats` is a handle and may be null, so check it before following it.
    struct EndLevel {
        std::string nextLevel;
        GameContract::LevelStatsPtr stats;
        GameContract::RewardInfoSeq rewards;
        GameContract::LevelGoals goals;
    };

    // Public because tests wait on it directly, for example with a condition that endedLevels is
    // not empty. The condition already runs under the lock, so it reads the vectors without
    // locking again.
    Waiter waiter;
    // Read and written under waiter's lock.
    std::vector<GameContract::IPadVariables> synchronized;
    std::vector<EndLevel> endedLevels;
    std::vector<std::string> calls;

    void lobbyInvite(const GameContract::PlayerIdentity&, const std::string&, const std::string&,
                     const Ice::Current&) override;
    void removeLobbyInvite(const std::string&, const Ice::Current&) override;
    void moveToLobby(const std::string&, const Ice::Current&) override;
    void joinLobbyByToken(const GameContract::LobbyFactoryPrx&, const Ice::ByteSeq&, const Ice::Current&) override;
    void joinLobbyById(const std::string&, const Ice::Current&) override;
    void endLevel(const std::string& nextLevel, const GameContract::LevelStatsPtr& stats,
                  const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                  const Ice::Current&) override;
    void loggedOut(const Ice::Current&) override;
    void groupInvite(const GameContract::PlayerIdentity&, const std::string&, const Ice::Current&) override;
    void removeGroupInvite(const std::string&, const Ice::Current&) override;
    void groupInit(const GameContract::GroupInfo&, const Ice::Current&) override;
    void groupMessage(const std::string&, const std::string&, const Ice::Current&) override;
    void groupAdd(const GameContract::GroupMember&, const Ice::Current&) override;
    void groupRemove(const std::string&, const Ice::Current&) override;
    void groupDestroyed(const Ice::Current&) override;
    void groupEnterLobby(const std::string&, const Ice::Current&) override;
    void groupSelectLevel(const std::string&, const Ice::Current&) override;
    void groupSetPublic(bool, const Ice::Current&) override;
    void groupSetHardcore(bool, const Ice::Current&) override;
    // Here the bytes come as a sequence, unlike the pointer pair in StubSession::voip.
    void groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) override;
    void friendRequest(const GameContract::PlayerIdentity&, const Ice::Current&) override;
    void friendAdded(const GameContract::PlayerIdentity&, const Ice::Current&) override;
    void globalChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override;
    void friendChat(const std::string&, const std::string&, const std::string&, const Ice::Current&) override;
    void synchronize(const GameContract::IPadVariables& variables, const Ice::Current&) override;

private:
    // Whoever records a push has to change `calls` through the waiter, or a test already blocked
    // in waitUntil might not notice it until its timeout.
    void record(const std::string& call);
};
typedef IceUtil::Handle<RecordingSessionCallback> RecordingSessionCallbackPtr;

// A member's lobby: invite refuses "s:1" as already in the lobby, setRelics
// answers what it got, the rest does nothing.
class StubLobby : public GameContract::Lobby {
public:
    // StubLobby has no data members, so calls dispatched on several threads at once share no state
    // here and need no mutex.
    void invite_async(const GameContract::AMD_Lobby_invitePtr& cb, const std::string& userId,
                      const Ice::Current&) override;
    // An empty body still counts as success: Ice sends the reply once the function returns, so the
    // client's call completes normally.
    void selectCharacter(const std::string&, const Ice::Current&) override {}
    void selectAlternateCharacter(const std::string&, const Ice::Current&) override {}
    void swapCharacters(const Ice::Current&) override {}
    void message(const std::string&, const Ice::Current&) override {}
    void voip(const std::string&, const std::pair<const Ice::Byte*, const Ice::Byte*>&, const Ice::Current&) override {}
    void setReady(const Ice::Current&) override {}
    void launch(const Ice::Current&) override {}
    void destroy(const Ice::Current&) override {}
    void setRelics_async(const GameContract::AMD_Lobby_setRelicsPtr& cb, const Ice::StringSeq& relics,
                         const Ice::Current&) override;
    void setSkin_async(const GameContract::AMD_Lobby_setSkinPtr& cb, const std::string& characterId,
                       const std::string& skin, const Ice::Current&) override;
    void upgradeStat_async(const GameContract::AMD_Lobby_upgradeStatPtr& cb, const std::string&, const std::string&,
                           Ice::Int, Ice::Int, const Ice::Current&) override;
    void setLevel(Ice::Int, const Ice::Current&) override {}
};

// Admits one lobby connection per token it issued, answering with the
// proxy of the member's lobby "l" on the adapter it is served on.
class StubLobbyFactory : public GameContract::LobbyFactory {
public:
    // Public so that a test can issue tokens itself and hand them to the client that will present
    // them to create.
    GameContract::LobbyTokenTable<std::string> seats;

    // Each token is good for one connection, so a test that connects twice needs two tokens.
    void create_async(const GameContract::AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                      const Ice::Current& current) override;

    std::vector<std::string> admitted() const;

private:
    // Guards m_admitted, and is mutable because admitted() is const.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_admitted;
};
typedef IceUtil::Handle<StubLobbyFactory> StubLobbyFactoryPtr;

} // namespace sessiontest

#endif
