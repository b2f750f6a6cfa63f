// Login: "Game/SessionManager" turns a user id and a password into a session.
//
// Only the local client may log in. The host that starts the in-process server hands the
// session manager the user id the client was started for and a random secret made for this
// run (LocalLogin), and the client sends that secret as its password; any other user, or the
// right user with another password, is refused before a record is read or written. The secret
// is compared in constant time and is never logged or stored: accounts keep an empty password
// block.
//
// The session manager finds the user's account (creating the account and, when needed, the
// player on the first login), prepares the player record, builds the session servant,
// registers it and has it reaped once it has been idle for more than twice the session
// timeout.
//
// A login reads the user's records, and keeps a copy of each damaged one, before it changes or ends
// anything: a record the system cannot read, or a damaged one that cannot be kept aside, refuses the
// login with nothing set aside, written or ended.
//
// One live session per user: a login of a user who has a live session (a reconnect before the
// old session was reaped, a second machine) ends that session once the records have read, and
// waits (5 s at most, for all such sessions together) until the old session's level has let go of
// the player and handed back its copy of the record and what it gave the player as it did (lives,
// coins; SessionI::awaitHandBack). Only then does it read the records again, so that the new
// session starts from the newest of them and the old one writes nothing more over it
// (SessionI::endForNewerLogin). A session ended just before by a logout or the reaper is waited
// for the same way. The old session's client is told with loggedOut, unless it is the very client
// that logs in: one that calls back on the connection the login came on, where the notice would
// reach its new session.
//
// Logins of one user take turns (the user's turn, by the account key), so that two of them make
// one account and the later one ends the earlier's session. The reads, writes and the making of
// sessions of every login are serialised by the login lock, which is never held while a login
// waits for a level: one player's level that does not let go keeps no other player waiting.
//
// Left open: a login whose first read succeeds, whose older session is then ended, and whose
// second read fails (an I/O error in between) is refused after the older session has ended. Its
// client was told loggedOut; the new one gets the refusal with the reason. Nothing is lost: what
// the ended session and its level kept is on disk or kept for a retry, and the next login reads it.
//
// No damaged record keeps the player out. A record file whose bytes make no record (or something
// other than a file in its place) is set aside as "<file>.damaged" (or ".damaged.2" and so on,
// never over an earlier copy; logged at Error) and made anew: an account around the player record
// that exists, so that the progress stays, keeping what still reads of the damaged account (its
// lives, purchases and friends, where readable); a player as a fresh one under the id its account
// names. Members of a record that hold a kind the session cannot read are dropped (the file set
// aside all the same; a dropped "lives" starts again at the starting count), a "userId" naming
// another user is put right, and values outside their range are held to it
// (session/PlayerBounds.h). When the player's progress was lost in whole or in part, the player's
// next session tells the player once after its initialize, naming every copy kept
// (SessionI::setLoginNotice). Every damaged file is set aside before anything is written; a
// damaged file that cannot be set aside fails the login rather than be written over, and the copy
// made of the other record goes again. A record file that the system will not open or read (no
// file descriptor left, an I/O error) is no damage: its bytes may be whole, so the login is refused
// with the reason and the file (CannotCreateSessionException, a plain sentence naming the step
// that fits: SINGLE PLAYER in local play, MULTIPLAYER through the router; logged at Error),
// nothing is set aside or written, and a login once the cause is gone reads it. Reaping runs on the session-server
// instance's timer every session timeout; the idle time is read from a clock that tests may set,
// and checkSessions runs what the timer runs.
#ifndef SESSIONSERVER_SESSION_SESSIONMANAGERI_H
#define SESSIONSERVER_SESSION_SESSIONMANAGERI_H

#include "database/Account.h"
#include "session/SessionI.h"
#include "session/SessionMetrics.h"

#include <eng/Clock>
#include <eng/Handle>

#include <GameContract/Session.h>

#include <IceUtil/Mutex.h>
#include <IceUtil/Timer.h>

#include <json/json.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace SessionServer {

class SSInstance;
class GameMetadata;

// Who may log in: pairs of a user id and the secret that user's client sends.
class LocalLogin {
public:
    // A fresh secret: 32 bytes from OpenSSL's generator, as 64 lower-case hex digits (the form
    // in which the client sends it). eng::Exception when the generator fails.
    static std::string newSecret();

    // The user id must be one that names record files ("s:" and 1 to 20 digits) and the secret
    // must not be empty; eng::IllegalArgumentException otherwise.
    void allow(const std::string& userId, const std::string& secret);

    // True for an allowed user id (exact text) with its secret; the secret is compared in
    // constant time.
    bool accepts(const std::string& userId, const std::string& password) const;

private:
    std::vector<std::pair<std::string, std::string> > m_users;
};

class SessionManagerImpl;

// Watches one session: a timer task that reaps it once it has been idle too long.
class CheckSessionTask : public IceUtil::TimerTask {
public:
    CheckSessionTask(SessionManagerImpl* manager, const SessionIPtr& session, const IceUtil::Time& timeout);
    void runTimerTask() override;

    const SessionIPtr& getSession() const { return m_session; }

private:
    // Not counted: the host destroys the timer before it releases the manager.
    SessionManagerImpl* const m_manager;
    const SessionIPtr m_session;
    const IceUtil::Time m_threshold;
};

typedef IceUtil::Handle<CheckSessionTask> CheckSessionTaskPtr;

class SessionManagerImpl : public virtual EngObject {
public:
    // `clock` measures idle time (the monotonic clock unless a test passes its own); the
    // sessions made here read it too.
    explicit SessionManagerImpl(const eng::Handle<SSInstance>& instance,
                                const eng::Handle<eng::Clock>& clock = eng::monotonicClock());
    ~SessionManagerImpl() override;

    // What a login reads of the user's records, before it changes anything.
    struct StoredRecords {
        std::string userId;              // as the login names the user
        std::string key;                 // the account's key: lower case unless kept
        Database::AccountHandle account; // null: no account file, or a damaged one
        bool accountDamaged = false;     // its bytes make no account (or no file stands there)
        std::string accountDamage;       // the reader's reason
        Json::Value readableAccount{Json::objectValue}; // what still reads of a damaged account
        Database::PlayerHandle player;   // null: no player file, or a damaged one
        bool playerDamaged = false;
        std::string playerDamage;
        std::vector<std::string> accountDropped; // members dropped from the account read: it is damaged
        std::vector<std::string> playerDropped;
        std::string accountAside;        // where the damaged account file is kept, once it is
        std::string playerAside;
        bool playerChanged = false;      // set by keepRecords: the player read must be written back

        // Whether the record file of `kind` ('a', 'p') is damaged and is to be kept aside.
        bool needsAside(char kind) const {
            return kind == 'a' ? accountDamaged || !accountDropped.empty() : playerDamaged || !playerDropped.empty();
        }
    };

    // Reads the user's account (by the account key: lower case unless `keepCase`) and player,
    // changing nothing on disk; members that cannot be converted are dropped in memory.
    // Glacier2::CannotCreateSessionException, with the sentence for the player, when the system
    // cannot read one of them (`localPlay` picks the step it names).
    StoredRecords readRecords(const std::string& userId, bool keepCase, bool localPlay);
    // Keeps every damaged file of the records read aside (logged at Error), before anything is
    // written or ended. `earlier`: the same login's read before, whose copies serve again for files
    // still damaged and go for files written whole since. Glacier2::CannotCreateSessionException
    // when a file cannot be kept aside: then every copy made for the login goes again.
    void setAsideDamaged(StoredRecords& records, StoredRecords* earlier);
    // Takes back the copies kept aside for `records`.
    void takeBackAsides(StoredRecords& records);
    // Keeps the records read for the login, their damaged files set aside: the readable ones
    // mended and written back, the account made anew (and `markEnabled`) around the player when
    // there is none. The account; `records.player` becomes the player the session starts from
    // (null: a fresh one under the id the account names).
    Database::AccountHandle keepRecords(StoredRecords& records, bool markEnabled);

    // Builds, registers and watches the session of the account, whose player is `player`: null
    // for a missing or damaged one, which starts afresh under the id the account names (logged at
    // Error); `playerChanged`: it was mended and is written. The session servant is registered
    // behind a LevelServer::GuardedServant, so that no failure of the server's own reaches the
    // client with more than a plain sentence.
    // `localPlay`: the session of the player of this machine, logged in without the router
    // (see SessionI::setLocalPlay). `requestStarted`: when the login request arrived, on the
    // monotonic clock (its account looked up or made since); zero means now.
    GameContract::SessionPrx create(const Database::AccountHandle& account, const Database::PlayerHandle& player,
                                    bool playerChanged, const Glacier2::IdentitySetPrx& identitySet,
                                    const Ice::IPConnectionInfoPtr& connectionInfo, bool localPlay = false,
                                    const IceUtil::Time& requestStarted = IceUtil::Time());

    // A login of `userId` as a whole, in the user's turn: reads the records (readRecords), ends
    // the user's older sessions (endSessionsOf), waits for their levels (awaitHandBacks) and, when
    // there were any, reads them again; keeps them (keepRecords) and builds the session (create).
    // All but the wait under the login lock. `loginConnection`: the connection the login request
    // came on, or null. Glacier2::CannotCreateSessionException when no session can be had.
    GameContract::SessionPrx login(const std::string& userId, bool keepCase, const Glacier2::IdentitySetPrx& identitySet,
                                   const Ice::IPConnectionInfoPtr& connectionInfo,
                                   const Ice::ConnectionPtr& loginConnection, bool localPlay,
                                   const IceUtil::Time& requestStarted = IceUtil::Time());
    // Ends every live session of the user (by the account key: lower case unless `keepCase`);
    // their clients hear loggedOut, but for a client that calls back on `loginConnection`.
    // `handingBack` gets the user's ended sessions, these and any that ended before, whose levels
    // still hand back what they hold of the player. True when there was any session of the user,
    // live or ending. Waits for nothing. The caller holds the login lock, or logs in no one else.
    bool endSessionsOf(const std::string& userId, bool keepCase, const Ice::ConnectionPtr& loginConnection,
                       std::vector<SessionIPtr>& handingBack);
    // Waits until each of the sessions holds what its level hands back (SessionI::awaitHandBack),
    // 5 s at most for all of them together; a Warn names the user when one did not. Holds no lock
    // of the manager's.
    void awaitHandBacks(const std::string& userId, const std::vector<SessionIPtr>& sessions);
    // Whether the user has a live session, or an ended one whose level still hands back.
    bool hasSessionsOf(const std::string& userId, bool keepCase) const;

    // Cancels the task and destroys its session through the session's proxy.
    void reap(const CheckSessionTaskPtr& task, const SessionIPtr& session);

    // Runs every watching task once, as the timer does every session timeout.
    void checkSessions();

    const eng::Handle<eng::Clock>& getClock() const { return m_clock; }

    // The text a player is told after its login when its progress could not be read (in whole
    // or in part), with the paths of the damaged files kept beside the records.
    static std::string lostProgressNotice(bool whole, const std::vector<std::string>& damagedPaths);

private:
    // The player read, mended: its user id put right, and with members dropped (`dropped`, its
    // file set aside as `aside`) written at once and the player told. True when it changed.
    bool keepPlayer(StoredRecords& records, const std::vector<std::string>& dropped, const std::string& aside);
    // The account read, mended the same way and written back when it changed.
    void keepAccount(StoredRecords& records, const std::vector<std::string>& dropped, const std::string& aside);
    // A new account around the player read (or a new player), with what still read of a damaged
    // account; the player is written before the account that names it (a write that fails is
    // retried by the connection and does not stop the login). `records.player` becomes the player.
    Database::AccountHandle createAccount(StoredRecords& records, bool markEnabled);
    // Sets the user's record file of `kind` aside; Glacier2::CannotCreateSessionException with the
    // plain sentence when it cannot be, so that nothing is written over the damaged bytes. The
    // path of the file set aside.
    std::string setAside(char kind, const std::string& userId);
    // Keeps for the user's next session that progress was lost (`whole`: all of it) and where
    // the damaged file was kept.
    void tell(const std::string& userId, bool whole, const std::string& damagedPath);
    // The notice kept for the user's next session, taken: empty when there is none.
    std::string takeNotice(const std::string& userId);
    // A new player of the account with the game's starting characters: under `id`, or a fresh
    // id when it is empty. Not written.
    static Database::PlayerHandle newPlayer(const std::string& id, const std::string& userName,
                                            const Database::Account& account, const GameMetadata& metadata);

    const eng::Handle<SSInstance> m_instance;
    const eng::Handle<eng::Clock> m_clock;
    const Metrics::SessionManagerObserverPtr m_observer;
    // The turn of one user's logins: held across a whole login of that user, the wait for the
    // levels of its ended sessions included.
    struct UserTurn {
        std::mutex mutex;
        int holders = 0; // logins holding or awaiting the turn, under m_turnsMutex
    };
    class TurnOfUser;
    IceUtil::Mutex m_turnsMutex;
    std::map<std::string, std::shared_ptr<UserTurn> > m_turns; // by account key
    // Held across a login's reads, the end of the user's older sessions, finding or making the
    // account and the making of the session, but never across the wait for a level. Taken inside
    // the user's turn, and before a session's mutex.
    IceUtil::Mutex m_loginMutex;
    IceUtil::Mutex m_tasksMutex;
    std::map<CheckSessionTask*, CheckSessionTaskPtr> m_tasks;
    // User id (lower case) -> what the user's next session tells the player after its initialize.
    struct LostProgress {
        bool whole = false;
        std::vector<std::string> damagedPaths;
    };
    IceUtil::Mutex m_noticesMutex;
    std::map<std::string, LostProgress> m_notices;
};

class DirectSessionManagerI : public GameContract::SessionManager {
public:
    DirectSessionManagerI(const eng::Handle<SSInstance>& instance, const LocalLogin& login,
                          const eng::Handle<eng::Clock>& clock = eng::monotonicClock());

    Ice::Long getSessionTimeout(const Ice::Current&) override;
    // Glacier2::CannotCreateSessionException for a login that LocalLogin refuses, an account
    // that cannot be made, or any other failure (its details logged at Error, the client told
    // UNEXPECTED_FAILURE); IceUtil::NullHandleException for a request without a connection.
    GameContract::SessionPrx create(const std::string& userId, const std::string& password,
                                    const Ice::Current& current) override;

    const eng::Handle<SessionManagerImpl>& getManager() const { return m_manager; }

private:
    const eng::Handle<SSInstance> m_instance;
    const LocalLogin m_login;
    const eng::Handle<SessionManagerImpl> m_manager;
};

typedef IceUtil::Handle<DirectSessionManagerI> DirectSessionManagerIPtr;

} // namespace SessionServer

#endif
