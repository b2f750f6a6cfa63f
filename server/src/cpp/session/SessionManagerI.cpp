#include "session/SessionManagerI.h"

#include "database/Connection.h"
#include "database/Document.h"
#include "database/RecordFile.h"
#include "server/SSInstance.h"
#include "session/Metadata.h"
#include "session/PlayerBounds.h"
#include "session/SessionLog.h"
#include "util/ClientFailure.h"
#include "util/ClientInput.h"
#include "util/ExpiryTable.h"
#include "util/Password.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <Ice/Ice.h>
#include <IceUtil/UUID.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

static eng::Logger sessionManagerILogger("com.corvane.server.session.SessionManagerI", "server/src/cpp/session/SessionManagerI");

namespace SessionServer {

namespace {

// Gives the player the game's starting characters, the first as its main character and the
// second as its alternative; the ids of the starting characters.
std::vector<std::string> giveStartingCharacters(Database::Player& player, const GameMetadata& metadata) {
    const std::vector<std::string> starting = metadata.getStartingCharacters();
    std::vector<Database::PlayerCharacter> characters;
    for (size_t i = 0; i < starting.size(); ++i) {
        Database::PlayerCharacter character;
        character.sgoId = starting[i];
        characters.push_back(character);
    }
    player.setCharacters(characters);
    if (!starting.empty()) player.setLastCharacterId(starting[0]);
    if (starting.size() > 1) player.setLastAlternativeCharacterId(starting[1]);
    return starting;
}

// The session's operations that declare FailureException answer it for a failure of the server's
// own; the others get Ice's unknown exception with the same plain sentence.
void refuseSessionRequest(const std::string& operation) {
    static const char* const declaring[] = {
        "addFriend", "createLobby", "joinLobby", "joinLevel", "joinPlayer", "groupCreate", "groupInvite",
        "groupJoin", "groupSelectLevel", "groupSetPublic", "groupSetHardcore", "purchase", "purchaseCoins",
        "reviveCharacter"};
    for (const char* name : declaring)
        if (operation == name) throw GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE);
}

// The lives of a new account, and of one whose count could not be read.
const int STARTING_LIVES = 3;

// The longest a login waits for the level of the user's ended session to let go of the player. The
// level answers within a tick or two of its queue; a level server that is stuck does not keep the
// player out for longer than this.
const IceUtil::Time HAND_BACK_WAIT = IceUtil::Time::seconds(5);

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a, b, c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A record file the system would not open or read (no descriptor left, an I/O error) may hold the
// player's whole progress: the login is refused, with the reason and the file, and nothing is set
// aside or written, so that a login once the cause is gone reads it as it was. The step it names is
// the one the player takes: the button of local play, or online the next login once the host of
// the server has seen to its disk.
[[noreturn]] void refuseUnreadable(const char* record, const std::string& userId,
                                   const Database::UnreadableRecordException& e, bool localPlay) {
    ENG_LOG_ERROR(sessionManagerILogger, "The %s record of `%s' cannot be read, so the login is refused; nothing is "
                  "set aside or written\n%s", record, userId, e.message());
    const char* const step = localPlay ? "Press SINGLE PLAYER again once that is mended."
                                       : "Press MULTIPLAYER again once the server's host has mended that.";
    throw Glacier2::CannotCreateSessionException(eng::formatString(
        "This player's saved progress cannot be read: %s (%s).\nIt is left as it is. %s",
        std::strerror(e.errorNumber()), e.path(), step));
}

// The account's "playerId", or empty when it holds none that reads as text.
std::string playerIdOf(const Database::Account& account) {
    try {
        return Database::getMemberString(account.document(), "playerId");
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

// ---- LocalLogin ------------------------------------------------------------------------

std::string LocalLogin::newSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw eng::Exception(__FILE__, __LINE__, "cannot make a login secret: the random generator failed");
    static const char digits[] = "0123456789abcdef";
    std::string secret;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        secret += digits[bytes[i] >> 4];
        secret += digits[bytes[i] & 15];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return secret;
}

void LocalLogin::allow(const std::string& userId, const std::string& secret) {
    // Exactly the form that names record files, in lower case: the id is compared as sent.
    if (!Database::isValidUserId(userId) || userId.compare(0, 2, "s:") != 0)
        throw eng::IllegalArgumentException(__FILE__, __LINE__, "a local login needs a user id of the form s:<digits>");
    if (secret.empty()) throw eng::IllegalArgumentException(__FILE__, __LINE__, "a local login needs a secret");
    m_users.push_back(std::make_pair(userId, secret));
}

bool LocalLogin::accepts(const std::string& userId, const std::string& password) const {
    bool accepted = false;
    for (size_t i = 0; i < m_users.size(); ++i) {
        const std::string& secret = m_users[i].second;
        // The user id is no secret; the secret's bytes are compared in constant time.
        const bool sameSize = password.size() == secret.size();
        const bool sameSecret = sameSize && CRYPTO_memcmp(password.data(), secret.data(), secret.size()) == 0;
        accepted = accepted || (m_users[i].first == userId && sameSecret);
    }
    return accepted;
}

// ---- CheckSessionTask ------------------------------------------------------------------

CheckSessionTask::CheckSessionTask(SessionManagerImpl* manager, const SessionIPtr& session,
                                   const IceUtil::Time& timeout)
    : m_manager(manager), m_session(session), m_threshold(timeout * 2) {}

void CheckSessionTask::runTimerTask() {
    const IceUtil::Time idle = m_manager->getClock()->now() - m_session->getLastActivity();
    if (idle > m_threshold) m_manager->reap(this, m_session);
}

// ---- SessionManagerImpl ----------------------------------------------------------------

SessionManagerImpl::SessionManagerImpl(const eng::Handle<SSInstance>& instance, const eng::Handle<eng::Clock>& clock)
    : m_instance(instance), m_clock(clock),
      m_observer(Metrics::SessionManagerObserver::install(instance->getCommunicator(), instance->getName())) {}

SessionManagerImpl::~SessionManagerImpl() {}

SessionManagerImpl::StoredRecords SessionManagerImpl::readRecords(const std::string& userId, bool keepCase,
                                                                  bool localPlay) {
    const eng::Handle<Database::Connection>& connection = m_instance->getConnectionManager()->getConnection();
    StoredRecords records;
    records.userId = userId;
    records.key = keepCase ? userId : lowerCase(userId);
    try {
        records.account = connection->readAccount(records.key);
    } catch (const Database::UnreadableRecordException& e) {
        refuseUnreadable("account", records.key, e, localPlay);
    } catch (const eng::ReadException& e) {
        records.accountDamaged = true;
        records.accountDamage = e.message();
        try {
            std::string text;
            if (connection->readText('a', records.key, text))
                records.readableAccount = Database::Account::readableMembers(text);
        } catch (const Database::UnreadableRecordException& again) {
            // Made anew now, the account would lose the lives and coins that may still read.
            refuseUnreadable("account", records.key, again, localPlay);
        } catch (const eng::ReadException&) {
            // Something other than a file has nothing more to give.
        }
    }
    try {
        records.player = connection->readPlayer(userId);
    } catch (const Database::UnreadableRecordException& e) {
        refuseUnreadable("player", userId, e, localPlay);
    } catch (const eng::ReadException& e) {
        records.playerDamaged = true;
        records.playerDamage = e.message();
    }
    // Members of a kind their readers cannot convert are dropped here, in memory; their file is
    // kept aside as damaged.
    if (records.account) records.accountDropped = records.account->dropUnreadableMembers();
    if (records.player) records.playerDropped = records.player->dropUnreadableMembers();
    return records;
}

std::string SessionManagerImpl::setAside(char kind, const std::string& userId) {
    const eng::Handle<Database::Connection>& connection = m_instance->getConnectionManager()->getConnection();
    const std::string aside = connection->setAside(kind, userId);
    if (aside.empty()) throw Glacier2::CannotCreateSessionException(LevelServer::UNEXPECTED_FAILURE);
    return aside;
}

std::string SessionManagerImpl::lostProgressNotice(bool whole, const std::vector<std::string>& damagedPaths) {
    std::string notice = whole ? "The saved progress could not be read, so the game starts afresh."
                               : "Part of the saved progress could not be read and starts afresh.";
    if (damagedPaths.size() == 1) return notice + " The damaged file was kept as " + damagedPaths[0] + ".";
    notice += " The damaged files were kept as ";
    for (size_t i = 0; i < damagedPaths.size(); ++i) {
        if (i > 0) notice += i + 1 == damagedPaths.size() ? " and " : ", ";
        notice += damagedPaths[i];
    }
    return notice + ".";
}

void SessionManagerImpl::tell(const std::string& userId, bool whole, const std::string& damagedPath) {
    IceUtil::Mutex::Lock lock(m_noticesMutex);
    LostProgress& lost = m_notices[lowerCase(userId)];
    lost.whole = lost.whole || whole;
    lost.damagedPaths.push_back(damagedPath);
}

std::string SessionManagerImpl::takeNotice(const std::string& userId) {
    IceUtil::Mutex::Lock lock(m_noticesMutex);
    const std::map<std::string, LostProgress>::iterator found = m_notices.find(lowerCase(userId));
    if (found == m_notices.end()) return std::string();
    const std::string notice = lostProgressNotice(found->second.whole, found->second.damagedPaths);
    m_notices.erase(found);
    return notice;
}

void SessionManagerImpl::setAsideDamaged(StoredRecords& records, StoredRecords* earlier) {
    // A copy that an earlier read of the same login made serves again while its file is still
    // damaged; one whose file has since been written whole (by the ended session's last save) goes.
    const auto keepAside = [&](char kind, const std::string& userId, bool damaged, const std::string& reason,
                               std::string& aside, std::string* made) {
        if (made && !made->empty()) {
            if (records.needsAside(kind)) aside.swap(*made);
            else m_instance->getConnectionManager()->getConnection()->takeBack(kind, userId, *made);
            made->clear();
        }
        if (!aside.empty() || !records.needsAside(kind)) return;
        if (damaged)
            ENG_LOG_ERROR(sessionManagerILogger, "The %s record of `%s' cannot be read; it is set aside as damaged\n%s",
                          kind == 'a' ? "account" : "player", userId, reason);
        aside = setAside(kind, userId);
    };
    try {
        keepAside('a', records.key, records.accountDamaged, records.accountDamage, records.accountAside,
                  earlier ? &earlier->accountAside : nullptr);
        keepAside('p', records.userId, records.playerDamaged, records.playerDamage, records.playerAside,
                  earlier ? &earlier->playerAside : nullptr);
    } catch (...) {
        // Refused: every copy made for this login goes again, so that the next attempt keeps one
        // copy of each damaged file, not one more at every attempt.
        takeBackAsides(records);
        if (earlier) takeBackAsides(*earlier);
        throw;
    }
}

void SessionManagerImpl::takeBackAsides(StoredRecords& records) {
    const eng::Handle<Database::Connection>& connection = m_instance->getConnectionManager()->getConnection();
    if (!records.accountAside.empty()) connection->takeBack('a', records.key, records.accountAside);
    if (!records.playerAside.empty()) connection->takeBack('p', records.userId, records.playerAside);
    records.accountAside.clear();
    records.playerAside.clear();
}

Database::AccountHandle SessionManagerImpl::keepRecords(StoredRecords& records, bool markEnabled) {
    const std::string& key = records.key;
    const std::string& userId = records.userId;
    if (records.accountDamaged) {
        // A damaged account must not keep the player out for good: it is made anew around the
        // player record, whose progress stays, with what still reads of this one.
        ENG_LOG_ERROR(sessionManagerILogger, "The damaged account record of `%s' is kept as %s", key,
                      records.accountAside);
        if (!records.readableAccount.empty())
            ENG_LOG_WARN(sessionManagerILogger, "%s: the account made anew keeps what still reads of the damaged one: %s",
                         key, listed(records.readableAccount.getMemberNames()));
    }
    if (records.account) keepAccount(records, records.accountDropped, records.accountAside);
    if (records.playerDamaged) {
        // A damaged player file must not keep the player out for good either: a fresh player takes
        // its place, the old bytes are kept beside the records, and the player is told.
        ENG_LOG_ERROR(sessionManagerILogger, "The damaged player record of `%s' is kept as %s", userId,
                      records.playerAside);
        tell(userId, true, records.playerAside);
    }
    const bool playerMended = keepPlayer(records, records.playerDropped, records.playerAside);
    if (records.account) {
        // A mended player is written by create, with whatever else the login changes in it.
        records.playerChanged = playerMended;
        return records.account;
    }
    return createAccount(records, markEnabled);
}

bool SessionManagerImpl::keepPlayer(StoredRecords& records, const std::vector<std::string>& dropped,
                                    const std::string& aside) {
    const Database::PlayerHandle& player = records.player;
    if (!player) return false;
    const std::string& userId = records.userId;
    bool mended = false;
    for (const std::string& member : dropped)
        ENG_LOG_ERROR(sessionManagerILogger, "%s: the player record's `%s' could not be read; it is dropped", userId,
                      member);
    // The record names its own file: one naming another user would be written over that user's.
    const std::string stored = player->getUserId();
    if (lowerCase(stored) != lowerCase(userId)) {
        ENG_LOG_ERROR(sessionManagerILogger, "%s: the player record names the user `%s'; it is put right", userId,
                      LevelServer::quoted(stored));
        player->setUserId(userId);
        mended = true;
    }
    if (!dropped.empty()) {
        // The rest of the progress stays, written at once in place of the bytes as they were,
        // which are kept for whoever wants them; the player is told.
        ENG_LOG_ERROR(sessionManagerILogger, "The damaged player record of `%s' is kept as %s", userId, aside);
        m_instance->getConnectionManager()->getConnection()->write(Database::ObjectHandle(player.get()));
        tell(userId, false, aside);
        mended = true;
    }
    return mended;
}

void SessionManagerImpl::keepAccount(StoredRecords& records, const std::vector<std::string>& dropped,
                                     const std::string& aside) {
    const Database::AccountHandle& account = records.account;
    const std::string& key = records.key;
    bool mended = false;
    for (const std::string& member : dropped)
        ENG_LOG_ERROR(sessionManagerILogger, "%s: the account record's `%s' could not be read; it is dropped", key, member);
    if (!dropped.empty()) {
        // As for the player record: the file as it was is kept for whoever wants it, the rest of the
        // account is written at once in its place, and the player is told.
        ENG_LOG_ERROR(sessionManagerILogger, "The damaged account record of `%s' is kept as %s", key, aside);
        if (std::find(dropped.begin(), dropped.end(), "lives") != dropped.end())
            Database::setMemberInt(account->document(), "lives", STARTING_LIVES);
        tell(key, false, aside);
        mended = true;
    }
    // The account names its own file: one naming another user would be written over that user's.
    const std::string stored = account->getUserId();
    if (lowerCase(stored) != lowerCase(key)) {
        ENG_LOG_ERROR(sessionManagerILogger, "%s: the account record names the user `%s'; it is put right",
                      key, LevelServer::quoted(stored));
        Database::setMemberString(account->document(), "userId", records.userId);
        mended = true;
    }
    if (mended) m_instance->getConnectionManager()->getConnection()->write(Database::ObjectHandle(account.get()));
}

Database::PlayerHandle SessionManagerImpl::newPlayer(const std::string& id, const std::string& userName,
                                                    const Database::Account& account, const GameMetadata& metadata) {
    const Database::PlayerHandle player = Database::Player::create(id);
    player->setUserId(userName);
    player->setUserName(userName);
    player->setAccountId(account.getId());
    giveStartingCharacters(*player, metadata);
    return player;
}

Database::AccountHandle SessionManagerImpl::createAccount(StoredRecords& records, bool markEnabled) {
    const std::string& userName = records.userId;
    ENG_LOG_OUTPUT(sessionManagerILogger, "Creating new account for `%s'", userName);
    const eng::Handle<Database::Connection>& connection = m_instance->getConnectionManager()->getConnection();
    Database::PlayerHandle& player = records.player;
    // An account made anew around a player that exists (a first login cut short between its two
    // writes, or an account file set aside as damaged) takes the id that the player names, so that
    // the two records name each other again.
    std::string accountId = player ? player->getAccountId() : std::string();
    if (!LevelServer::isStorableName(accountId)) accountId.clear();
    const Database::AccountHandle account = Database::Account::create(accountId);
    if (player) {
        ENG_LOG_OUTPUT(sessionManagerILogger, "The account of `%s' is made around its player record `%s'", userName,
                       LevelServer::quoted(player->getId()));
        player->setAccountId(account->getId());
    } else {
        player = newPlayer(std::string(), userName, *account, *m_instance->getMetadata());
    }

    Json::Value& document = account->document();
    // An account made anew in place of a damaged one keeps what still read of it.
    const Json::Value& readable = records.readableAccount;
    for (Json::Value::const_iterator it = readable.begin(); it != readable.end(); ++it) document[it.name()] = *it;
    Database::setMemberString(document, "userId", userName);
    Database::setMemberString(document, "playerId", player->getId());
    account->setPassword(LevelServer::PasswordHash());
    if (!document.isMember("lives")) Database::setMemberInt(document, "lives", STARTING_LIVES);
    if (markEnabled) Database::setMemberBool(document, "enabled", true);

    // The account names the player, so the player goes first: a crash between the two writes
    // leaves a player without an account, which the next login links to a new one, never an
    // account without its player. A write that fails does not stop the login: the connection
    // retries it (the player first, as written here), and the player is told after the login
    // that the progress is not saved yet.
    connection->write(Database::ObjectHandle(player.get()));
    connection->write(Database::ObjectHandle(account.get()));
    return account;
}

GameContract::SessionPrx SessionManagerImpl::create(const Database::AccountHandle& account,
                                                    const Database::PlayerHandle& storedPlayer, bool playerChanged,
                                                    const Glacier2::IdentitySetPrx& identitySet,
                                                    const Ice::IPConnectionInfoPtr& info, bool localPlay,
                                                    const IceUtil::Time& requestStarted) {
    const IceUtil::Time started =
        requestStarted != IceUtil::Time() ? requestStarted : IceUtil::Time::now(IceUtil::Time::Monotonic);
    const std::string userId = account->getUserId();
    ENG_LOG_OUTPUT(sessionManagerILogger, "Creating session for %s\n    remote host = %s, port = %d\n    local host = %s, port = %d",
                   userId, info ? info->remoteAddress : std::string(), info ? info->remotePort : 0,
                   info ? info->localAddress : std::string(), info ? info->localPort : 0);

    Ice::Identity id;
    id.name = IceUtil::generateUUID();
    const Ice::ObjectAdapterPtr& adapter = m_instance->getAdapter();
    const GameContract::SessionPrx proxy = GameContract::SessionPrx::uncheckedCast(adapter->createProxy(id));

    const eng::Handle<Database::Connection>& connection = m_instance->getConnectionManager()->getConnection();
    const GameMetadataHandle& metadata = m_instance->getMetadata();
    bool changed = playerChanged;
    Database::PlayerHandle player = storedPlayer;
    if (!player) {
        // A crash during a first login, or a file lost or damaged since: the account's player
        // starts afresh under the id the account names, and is initialised below.
        std::string playerId = playerIdOf(*account);
        ENG_LOG_ERROR(sessionManagerILogger, "The account of `%s' has no readable player record; a fresh player `%s' takes its place",
                      userId, playerId);
        player = newPlayer(playerId, userId, *account, *metadata);
    }

    if (!player->isInitialized()) {
        ENG_LOG_OUTPUT(sessionManagerILogger, "initializing account for `%s'", player->getUserId());
        player->setInitialized();
        player->setUnlocks(giveStartingCharacters(*player, *metadata));
        changed = true;
    }

    // A record that grew past what the game holds would fail every login at the message limit,
    // and a selected character the catalogue no longer offers every lobby: both are mended in
    // memory, and the record is written back below.
    try {
        const std::string trimmed = trimOversizedRecord(*player, *metadata);
        if (!trimmed.empty()) {
            ENG_LOG_WARN(sessionManagerILogger, "%s: %s", userId, trimmed);
            changed = true;
        }
        for (const std::string& line : repairSelection(*player, *metadata)) {
            ENG_LOG_WARN(sessionManagerILogger, "%s: %s", userId, line);
            changed = true;
        }
        RecordBounds bounds(*metadata);
        keepValuesInRange(*player, bounds);
        if (bounds.clamped() != 0) {
            ENG_LOG_WARN(sessionManagerILogger, "%s: the stored record held %d values out of their range (first: %s); "
                         "they are held to it", userId, bounds.clamped(), bounds.firstClamped());
            changed = true;
        }
    } catch (const std::exception& ex) {
        // Whatever else the checks meet: the player logs in with the record as it is.
        ENG_LOG_WARN(sessionManagerILogger, "%s: the stored record could not be checked: %s", userId, ex.what());
    }

    if (player->isSuperuser()) {
        // Super users hold everything the catalogue offers.
        std::vector<Database::PlayerCharacter> characters = player->getCharacters();
        Database::StringList unlocks = player->getUnlocks();
        const std::vector<std::string> catalogue = metadata->getCharacters();
        bool addedCharacter = false;
        for (size_t i = 0; i < catalogue.size(); ++i) {
            bool owned = false;
            for (size_t j = 0; j < characters.size() && !owned; ++j) owned = characters[j].sgoId == catalogue[i];
            if (owned) continue;
            Database::PlayerCharacter character;
            character.sgoId = catalogue[i];
            characters.push_back(character);
            unlocks.push_back(catalogue[i]);
            addedCharacter = true;
        }
        if (addedCharacter) {
            player->setCharacters(characters);
            player->setUnlocks(unlocks);
            changed = true;
        }
        Database::StringList held;
        for (size_t i = 0; i < unlocks.size(); ++i)
            if (unlocks[i].compare(0, 5, "relic") == 0) held.push_back(unlocks[i]);
        const std::vector<std::string> relics = metadata->getRelics();
        bool addedRelic = false;
        for (size_t i = 0; i < relics.size(); ++i) {
            if (std::find(held.begin(), held.end(), relics[i]) != held.end()) continue;
            unlocks.push_back(relics[i]);
            addedRelic = true;
        }
        if (addedRelic) {
            player->setUnlocks(unlocks);
            changed = true;
        }
    }

    LevelServer::ExpiryMap consumables = player->getConsumables();
    std::vector<std::string> expired;
    if (LevelServer::removeExpired(consumables, expired)) {
        player->setConsumables(consumables);
        connection->write(Database::ObjectHandle(player.get()));
    } else if (changed) {
        connection->write(Database::ObjectHandle(player.get()));
    }

    Metrics::SessionObserverPtr observer;
    if (m_observer) observer = m_observer->getSessionObserver(player);

    const SessionIPtr session =
        new SessionI(m_instance, info, identitySet, player, proxy, observer, account->getFriends(),
                     account->getFriendRequests(), account->getFriendInvites(), account->getBlocked(),
                     account->getBlockedBy(), account, m_clock);
    session->setLocalPlay(localPlay);
    session->setCreateStarted(started);
    session->setLoginNotice(takeNotice(userId));
    ENG_LOG_DEBUG(sessionManagerILogger, "created session: %s", session->describe());
    m_instance->addSession(session);
    adapter->add(new LevelServer::GuardedServant(session, sessionLogger(), refuseSessionRequest), id);
    if (identitySet) identitySet->add(Ice::IdentitySeq(1, id));

    const IceUtil::Time timeout = m_instance->getSessionTimeout();
    if (timeout > IceUtil::Time()) {
        const CheckSessionTaskPtr task = new CheckSessionTask(this, session, timeout);
        {
            IceUtil::Mutex::Lock lock(m_tasksMutex);
            m_tasks[task.get()] = task;
        }
        if (m_instance->getTimer()) m_instance->getTimer()->scheduleRepeated(task, timeout);
    }
    return proxy;
}

// One login's hold of its user's turn: logins of one user run one after the other.
class SessionManagerImpl::TurnOfUser {
public:
    TurnOfUser(SessionManagerImpl& manager, const std::string& key) : m_manager(manager), m_key(key) {
        {
            IceUtil::Mutex::Lock lock(m_manager.m_turnsMutex);
            std::shared_ptr<UserTurn>& turn = m_manager.m_turns[key];
            if (!turn) turn = std::make_shared<UserTurn>();
            ++turn->holders;
            m_turn = turn;
        }
        m_turn->mutex.lock();
    }
    ~TurnOfUser() {
        m_turn->mutex.unlock();
        IceUtil::Mutex::Lock lock(m_manager.m_turnsMutex);
        if (--m_turn->holders == 0) m_manager.m_turns.erase(m_key);
    }
    TurnOfUser(const TurnOfUser&) = delete;
    TurnOfUser& operator=(const TurnOfUser&) = delete;

private:
    SessionManagerImpl& m_manager;
    const std::string m_key;
    std::shared_ptr<UserTurn> m_turn;
};

GameContract::SessionPrx SessionManagerImpl::login(const std::string& userId, bool keepCase,
                                                   const Glacier2::IdentitySetPrx& identitySet,
                                                   const Ice::IPConnectionInfoPtr& connectionInfo,
                                                   const Ice::ConnectionPtr& loginConnection, bool localPlay,
                                                   const IceUtil::Time& requestStarted) {
    const TurnOfUser turn(*this, keepCase ? userId : lowerCase(userId));
    StoredRecords records;
    bool readAgain = false;
    std::vector<SessionIPtr> handingBack;
    {
        IceUtil::Mutex::Lock lock(m_loginMutex);
        // A session of the user that lives, or whose level still hands back, as the records are
        // read may write them after the read, even if it has gone by the time the older sessions
        // end below.
        const bool sessionsBefore = hasSessionsOf(userId, keepCase);
        // What the login starts from is read before anything changes: a record that cannot be read
        // refuses the login here, and the user's older session lives on, untold.
        records = readRecords(userId, keepCase, localPlay);
        // So is a damaged file that cannot be kept aside: the copies are made before anything ends.
        setAsideDamaged(records, nullptr);
        readAgain = endSessionsOf(userId, keepCase, loginConnection, handingBack) || sessionsBefore;
    }
    // The older sessions have ended; their levels hand back what they hold of the player before
    // the records are read again, so that the new session starts from the newest of them. Other
    // players' logins go on meanwhile.
    awaitHandBacks(userId, handingBack);
    IceUtil::Mutex::Lock lock(m_loginMutex);
    if (readAgain) {
        StoredRecords newest;
        try {
            newest = readRecords(userId, keepCase, localPlay);
        } catch (...) {
            takeBackAsides(records);
            throw;
        }
        setAsideDamaged(newest, &records);
        records = newest;
    }
    const Database::AccountHandle account = keepRecords(records, keepCase);
    return create(account, records.player, records.playerChanged, identitySet, connectionInfo, localPlay,
                  requestStarted);
}

namespace {

// Whether the session is one of `userId` (by the account key: lower case unless `keepCase`).
bool ownedBy(const SessionIPtr& session, const std::string& userId, bool keepCase) {
    const Database::PlayerHandle player = session->getPlayer();
    return player && (keepCase ? player->getUserId() == userId : lowerCase(player->getUserId()) == lowerCase(userId));
}

} // namespace

bool SessionManagerImpl::hasSessionsOf(const std::string& userId, bool keepCase) const {
    const auto ownedByUser = [&](const SessionIPtr& session) { return ownedBy(session, userId, keepCase); };
    const std::set<SessionIPtr> live = m_instance->getSessions();
    const std::set<SessionIPtr> ending = m_instance->getEndingSessions();
    return std::any_of(live.begin(), live.end(), ownedByUser) || std::any_of(ending.begin(), ending.end(), ownedByUser);
}

bool SessionManagerImpl::endSessionsOf(const std::string& userId, bool keepCase,
                                       const Ice::ConnectionPtr& loginConnection,
                                       std::vector<SessionIPtr>& handingBack) {
    const auto ownedByUser = [&](const SessionIPtr& session) { return ownedBy(session, userId, keepCase); };
    bool any = false;
    for (const SessionIPtr& session : m_instance->getSessions()) {
        if (!ownedByUser(session)) continue;
        // The same client logging in again on its connection gets no notice: it left that session
        // itself, and its callback there is its new session's.
        const bool sameClient = session->callsBackOn(loginConnection);
        ENG_LOG_INFO(sessionManagerILogger, "%s: a new login ends the session before it (%s)%s", userId,
                     session->describe(), sameClient ? "" : "; its client is told");
        session->endForNewerLogin(!sameClient);
        any = true;
    }
    // Sessions ended here or just before (a logout, a reap) whose levels still let go of the player.
    for (const SessionIPtr& session : m_instance->getEndingSessions()) {
        if (!ownedByUser(session)) continue;
        handingBack.push_back(session);
        any = true;
    }
    return any;
}

void SessionManagerImpl::awaitHandBacks(const std::string& userId, const std::vector<SessionIPtr>& sessions) {
    const std::chrono::steady_clock::time_point until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(HAND_BACK_WAIT.toMicroSeconds());
    for (const SessionIPtr& session : sessions) {
        if (session->awaitHandBack(until)) continue;
        ENG_LOG_WARN(sessionManagerILogger, "%s: the level of the ended session did not let go of the player within "
                     "%d s; what it hands back later is not kept", userId, static_cast<int>(HAND_BACK_WAIT.toSeconds()));
    }
}

void SessionManagerImpl::reap(const CheckSessionTaskPtr& task, const SessionIPtr& session) {
    if (m_instance->getTimer()) m_instance->getTimer()->cancel(task);
    {
        IceUtil::Mutex::Lock lock(m_tasksMutex);
        m_tasks.erase(task.get());
    }
    try {
        // Through the session's own proxy, as a logout would: the adapter dispatches the destroy.
        Glacier2::SessionPrx::uncheckedCast(session->getProxy())->destroy();
        ENG_LOG_DEBUG(sessionManagerILogger, "session has timed out: %s", session->describe());
    } catch (const Ice::ObjectNotExistException&) {
        ENG_LOG_DEBUG(sessionManagerILogger, "session was logged out: %s", session->describe());
    } catch (const Ice::Exception& ex) {
        ENG_LOG_DEBUG(sessionManagerILogger, "reaping a session failed: %s\n%s", session->describe(), ex.what());
    }
}

void SessionManagerImpl::checkSessions() {
    std::vector<CheckSessionTaskPtr> tasks;
    {
        IceUtil::Mutex::Lock lock(m_tasksMutex);
        for (std::map<CheckSessionTask*, CheckSessionTaskPtr>::const_iterator it = m_tasks.begin(); it != m_tasks.end(); ++it)
            tasks.push_back(it->second);
    }
    for (size_t i = 0; i < tasks.size(); ++i) tasks[i]->runTimerTask();
}

// ---- DirectSessionManagerI -------------------------------------------------------------

DirectSessionManagerI::DirectSessionManagerI(const eng::Handle<SSInstance>& instance, const LocalLogin& login,
                                             const eng::Handle<eng::Clock>& clock)
    : m_instance(instance), m_login(login), m_manager(new SessionManagerImpl(instance, clock)) {}

Ice::Long DirectSessionManagerI::getSessionTimeout(const Ice::Current&) {
    if (!m_instance) eng::throwNullHandleException(__LINE__);
    return m_instance->getSessionTimeout().toSeconds();
}

GameContract::SessionPrx DirectSessionManagerI::create(const std::string& userId, const std::string& password,
                                                       const Ice::Current& current) {
    const IceUtil::Time started = IceUtil::Time::now(IceUtil::Time::Monotonic);
    if (!current.con) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    if (!m_login.accepts(userId, password)) {
        // Neither the password nor its length goes to the log.
        ENG_LOG_WARN(sessionManagerILogger, "refusing a login as `%s': not the local player or not its secret",
                     Database::isValidUserId(userId) ? userId : std::string("(invalid user id)"));
        throw Glacier2::CannotCreateSessionException("login refused");
    }
    try {
        const Ice::IPConnectionInfoPtr info = Ice::IPConnectionInfoPtr::dynamicCast(current.con->getInfo());
        const bool keepCase = m_instance->getServerKind() == LevelServer::IosServer;
        return m_manager->login(userId, keepCase, Glacier2::IdentitySetPrx(), info, current.con, true, started);
    } catch (const Glacier2::CannotCreateSessionException&) {
        throw;
    } catch (const std::exception& e) {
        // A record file that can be neither read nor written, say: the details are for the log,
        // not for the client.
        LevelServer::logUnexpected(sessionManagerILogger, "login of `" + userId + "'", e);
        throw Glacier2::CannotCreateSessionException(LevelServer::UNEXPECTED_FAILURE);
    }
}

} // namespace SessionServer
