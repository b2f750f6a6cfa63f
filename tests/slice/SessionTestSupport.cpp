/*
 * Supplies the server and client halves that the session tests run against, all within one
 * process. A Loopback publishes stub servants on a local port; the session manager creates stub
 * sessions, which answer with fixed data or fixed exceptions and keep little more than the
 * callback and the user name. Calls made back to the client end in a recorder that stores them
 * through a Waiter. Ice runs the servants on its own threads while the test thread reads their
 * state, so shared state is guarded by mutexes, and tests wait on the Waiter before they look at
 * recorded calls.
 */
#include "SessionTestSupport.h"

#include <Ice/UUID.h>

#include <stdexcept>

using namespace GameContract;

namespace sessiontest {

// The properties start out empty, so no configuration file or command line affects a test. The
// caller has to destroy the communicator it gets.
Ice::CommunicatorPtr makeCommunicator() {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // Refused connections are part of several tests; keep them out of the output.
    init.properties->setProperty("Ice.Warn.Connections", "0");
    // Endpoints written without a host also stay on the loopback interface.
    init.properties->setProperty("Ice.Default.Host", "127.0.0.1");
    // Passing the version of the headers lets Ice reject a library that doesn't match them.
    return Ice::initialize(init, ICE_INT_VERSION);
}

// The adapter is active before it has any servants, so a caller has to add them before it hands
// out the port.
Loopback::Loopback(const std::string& adapterName) : m_communicator(makeCommunicator()) {
    m_adapter = m_communicator->createObjectAdapterWithEndpoints(adapterName, "tcp -h 127.0.0.1 -p 0");
    m_adapter->activate();
}

Loopback::~Loopback() {
    // Destroying the communicator also destroys the adapter and waits for requests still running,
    // so no servant is called afterwards.
    m_communicator->destroy();
}

int Loopback::port() const {
    // The adapter was created with port 0, but its endpoints report the port the system actually
    // assigned. There is only one endpoint, so the first is the right one.
    Ice::EndpointSeq endpoints = m_adapter->getEndpoints();
    Ice::IPEndpointInfoPtr info = Ice::IPEndpointInfoPtr::dynamicCast(endpoints.at(0)->getInfo());
    // The cast fails for an endpoint that isn't IP based, and the result is then 0.
    return info ? info->port : 0;
}

Ice::ObjectPrx Loopback::add(const Ice::ObjectPtr& servant, const std::string& identity) {
    // The text may carry a category before a slash: "test/verifier" becomes category "test" and
    // name "verifier". Adding the same identity twice makes Ice throw.
    return m_adapter->add(servant, Ice::stringToIdentity(identity));
}

bool Waiter::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The condition runs with the mutex held, so it must not call anything that locks this Waiter
    // again.
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first sleep, so a change made earlier isn't missed. On a
    // timeout the result is whatever the condition gives at that moment.
    return m_changed.wait_for(lock, timeout, done);
}

void Waiter::update(const std::function<void()>& change) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The change happens under the same mutex the waiting side uses, so a waiter never sees it
        // half done.
        change();
    }
    // Waking the waiters after the lock is released spares them from blocking on it at once.
    m_changed.notify_all();
}

// Encodes the exception as Ice would for a reply and throws what it decodes, so a test can check
// the fields and type without a server.
void throwThroughWire(const Ice::UserException& ex) {
    Ice::OutputStream out;
    out.writeException(ex);
    Ice::ByteSeq bytes;
    out.finished(bytes);
    Ice::InputStream in(bytes);
    in.throwException();
    // Reached only if decoding returns without throwing, so the function never returns normally.
    throw std::logic_error("no exception was read back");
}

// The two entries differ in every field. The mage has an empty skin, a zero upgrade and the dead
// flag set, so default-like values are covered next to ordinary ones.
CharacterDescSeq sampleCharacters() {
    CharacterDesc knight;
    knight.sgoId = "character.knight.01";
    knight.skin = "skin.knight.iron";
    knight.healthUpgrade = 2;
    knight.attackUpgrade = 5;
    knight.dead = false;
    CharacterDesc mage;
    mage.sgoId = "character.mage.01";
    mage.skin = "";
    mage.healthUpgrade = 0;
    mage.attackUpgrade = 1;
    mage.dead = true;
    return CharacterDescSeq{knight, mage};
}

// StubSession

SessionCallbackPrx StubSession::callback() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null until initialize has been called with the right version.
    return m_callback;
}

std::string StubSession::userName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userName;
}

void StubSession::destroy(const Ice::Current& current) {
    // The session was added under a random UUID, so the identity is taken from the request itself.
    current.adapter->remove(current.id);
}

bool StubSession::synchronize(const IPadVariables&, GameInfo&, GameInfo&, const Ice::Current&) {
    // Both GameInfo outputs are left as they were.
    return false;
}

void StubSession::initialize_async(const AMD_Session_initializePtr& cb, Ice::Int protocolVersion,
                                   const SessionCallbackPrx& callback, const std::string& userName, bool,
                                   const IPadVariables&, const StringSeq&, const Ice::Current&) {
    // The check comes before any state is stored, so a refused client leaves neither callback nor
    // name behind.
    if (protocolVersion != ProtocolVersion) {
        cb->ice_exception(IncompatibleVersionException());
        return;
    }
    {
        // The lock covers just the two stored members and is released before the reply is sent.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = callback;
        m_userName = userName;
    }
    PlayerProfile profile;
    profile.userName = userName;
    profile.avatar = "avatar.owl";
    profile.admin = false;
    UnlockedLevels levels;
    levels.levels = {"level.crypt", "level.marsh"};
    levels.hardcore = true;
    CompletedGoals goals;
    goals["crypt"] = {"goal.crypt.speed"};
    // Left at its defaults: empty level and lobby names tell the client there is nothing to
    // rejoin.
    RejoinableLevel rejoinable;
    IPadVariables current;
    current.lives = 3;
    current.coins = 0;
    current.tutorialCoinsPending = false;
    current.tutorialCompleted = true;
    // The arguments follow the order of the operation's outputs: the 120 is the coin balance, and
    // the two equal relic lists are the unlocked and the selected ones.
    cb->ice_response(profile, sampleCharacters(), 120, levels, goals, StringSeq{"relic.amber"},
                     StringSeq{"relic.amber"}, rejoinable, StringSeq(), current);
}

void StubSession::remoteInitialize_async(const AMD_Session_remoteInitializePtr& cb, Ice::Int, const std::string&, bool,
                                         const Ice::Current&) {
    // Unlike initialize, this accepts any version and stores nothing.
    cb->ice_response(IPadVariables());
}

ActivePlayerSeq StubSession::getActivePlayers(const Ice::Current&) {
    return ActivePlayerSeq();
}

void StubSession::getActiveLevels_async(const AMD_Session_getActiveLevelsPtr& cb, const Ice::Current&) {
    cb->ice_response(ActiveLevelSeq());
}

void StubSession::clearRejoinableLevel(const Ice::Current&) {}

void StubSession::getCharacterList(CharacterDescSeq& characters, Ice::Int& coins, const Ice::Current&) {
    // The same characters and coins as in the reply to initialize, so the two calls agree.
    characters = sampleCharacters();
    coins = 120;
}

void StubSession::getFriends_async(const AMD_Session_getFriendsPtr& cb, const Ice::Current&) {
    cb->ice_response(FriendInfoSeq());
}

void StubSession::setFriends_async(const AMD_Session_setFriendsPtr& cb, const StringSeq&, const Ice::Current&) {
    // The list is acknowledged but not kept, so getFriends stays empty afterwards.
    cb->ice_response();
}

PlayerIdentitySeq StubSession::getFriendRequests(const Ice::Current&) {
    return PlayerIdentitySeq();
}

void StubSession::addFriend_async(const AMD_Session_addFriendPtr& cb, const std::string&, const Ice::Current&) {
    cb->ice_response();
}

void StubSession::removeFriend(const std::string&, const Ice::Current&) {}
void StubSession::acceptFriendRequest(const std::string&, const Ice::Current&) {}
void StubSession::rejectFriendRequest(const std::string&, const Ice::Current&) {}

PlayerIdentitySeq StubSession::getBlockedList(const Ice::Current&) {
    return PlayerIdentitySeq();
}

void StubSession::block(const std::string&, const std::string&, const Ice::Current&) {}
void StubSession::unblock(const std::string&, const Ice::Current&) {}

StringSeq StubSession::getUnlockedRelics(const Ice::Current&) {
    return StringSeq{"relic.amber"};
}

UnlockedLevels StubSession::getLevels(const Ice::Current&) {
    UnlockedLevels levels;
    levels.levels = {"level.crypt", "level.marsh"};
    levels.hardcore = true;
    return levels;
}

void StubSession::getJoinableLevels_async(const AMD_Session_getJoinableLevelsPtr& cb, const Ice::Current&) {
    cb->ice_response(StringSeq());
}

CompletedGoals StubSession::getCompletedGoals(const Ice::Current&) {
    return CompletedGoals();
}

void StubSession::createLobby_async(const AMD_Session_createLobbyPtr& cb, const std::string&, bool, bool, bool,
                                    const Ice::Current&) {
    // The first argument becomes a null factory proxy and the token is empty, so the call succeeds
    // but leads to no lobby.
    cb->ice_response(0, Ice::ByteSeq());
}

void StubSession::joinLobby_async(const AMD_Session_joinLobbyPtr& cb, const std::string&, const Ice::Current&) {
    // Refuses whatever lobby is named; the loopback test compares this text word for word.
    cb->ice_exception(FailureException("The lobby no longer exists"));
}

void StubSession::joinLevel_async(const AMD_Session_joinLevelPtr& cb, const std::string&, bool, bool,
                                  const std::string&, const Ice::Current&) {
    cb->ice_response(0, Ice::ByteSeq());
}

void StubSession::joinPlayer_async(const AMD_Session_joinPlayerPtr& cb, const std::string&, const Ice::Current&) {
    cb->ice_response("", "");
}

void StubSession::joinGame_async(const AMD_Session_joinGamePtr& cb, const Ice::Current&) {
    cb->ice_response(0, Ice::ByteSeq());
}

void StubSession::groupCreate_async(const AMD_Session_groupCreatePtr& cb, const std::string&, bool, bool,
                                    const std::string&, const std::string&, const Ice::Current&) {
    // The group operations only acknowledge. They send nothing to the stored callback, so a test
    // that wants a group message must send it itself.
    cb->ice_response();
}

void StubSession::groupInvite_async(const AMD_Session_groupInvitePtr& cb, const std::string&, const std::string&,
                                    const Ice::Current&) {
    cb->ice_response();
}

void StubSession::groupJoin_async(const AMD_Session_groupJoinPtr& cb, const std::string&, const Ice::Current&) {
    cb->ice_response();
}

void StubSession::groupLeave(const Ice::Current&) {}
void StubSession::groupChat(const std::string&, const Ice::Current&) {}
void StubSession::groupSelectLevel(const std::string&, const Ice::Current&) {}
void StubSession::groupSetPublic(bool, const Ice::Current&) {}
void StubSession::groupSetHardcore(bool, const Ice::Current&) {}
void StubSession::submitSurveyResults(const StringMap&, const Ice::Current&) {}
void StubSession::submitCrashLogs(const StringMap&, const Ice::Current&) {}
void StubSession::globalChat(const std::string&, const Ice::Current&) {}

void StubSession::friendChat_async(const AMD_Session_friendChatPtr& cb, const std::string& friendId,
                                   const std::string&, const Ice::Current&) {
    // The given ID goes into the exception, so a caller can tell which friend the refusal is
    // about.
    cb->ice_exception(FriendChatException(friendId, "is offline"));
}

void StubSession::setAvatar(const std::string&, const Ice::Current&) {}

void StubSession::purchase_async(const AMD_Session_purchasePtr& cb, const IPadVariables&, const std::string& itemId,
                                 const Ice::Current&) {
    // One known item is enough to cover both outcomes: "relic.amber" succeeds and any other ID is
    // refused.
    if (itemId != "relic.amber") {
        cb->ice_exception(UnknownPurchaseException());
        return;
    }
    // The reply is declared with the base class; sending a derived object tests that its type
    // survives.
    RelicPurchaseResultPtr result = new RelicPurchaseResult();
    // A negative amount also checks that the sign survives the trip.
    result->coins = -5;
    result->relic = itemId;
    cb->ice_response(result);
}

void StubSession::processPurchase(const PurchaseResultPtr&, bool, const Ice::Current&) {}

void StubSession::purchaseCoins_async(const AMD_Session_purchaseCoinsPtr& cb, const CoinPurchase&,
                                      const Ice::Current&) {
    // This exception is sent although the operation doesn't declare it, so Ice reports
    // UnknownUserException to the caller.
    cb->ice_exception(InsufficientFundsException());
}

IPadVariables StubSession::resetGame(const Ice::Current&) {
    return IPadVariables();
}

void StubSession::updatePlayer(const IPadVariables&, const Ice::Current&) {}
void StubSession::clearRewardedCoins(const Ice::Current&) {}

IPadVariables StubSession::getSyncVariables(const Ice::Current&) {
    return IPadVariables();
}

void StubSession::reviveCharacter_async(const AMD_Session_reviveCharacterPtr& cb, const std::string&,
                                        const Ice::Current&) {
    cb->ice_exception(FailureException("No lives left."));
}

void StubSession::matchMake(const Ice::Current&) {}
void StubSession::cancelMatchMake(const Ice::Current&) {}
void StubSession::voip(const std::string&, const std::pair<const Ice::Byte*, const Ice::Byte*>&, const Ice::Current&) {}

// StubSessionManager

std::vector<std::string> StubSessionManager::userIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can read it while further logins come in.
    return m_userIds;
}

StubSessionPtr StubSessionManager::lastSession() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null before the first successful login.
    return m_last;
}

Ice::Long StubSessionManager::getSessionTimeout(const Ice::Current&) {
    // The value given to the constructor; the loopback fixture passes 60.
    return m_timeout;
}

SessionPrx StubSessionManager::create(const std::string& userId, const std::string&, const Ice::Current& current) {
    // Thrown before anything is registered or noted, so a refused login does not appear in
    // userIds.
    if (userId == "s:0") throw Glacier2::CannotCreateSessionException("");
    StubSessionPtr session = new StubSession();
    Ice::Identity id;
    // Each login gets its own random identity, so several sessions can share one adapter.
    id.name = Ice::generateUUID();
    SessionPrx proxy = SessionPrx::uncheckedCast(current.adapter->add(session, id));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userIds.push_back(userId);
    // Only the newest session is remembered here; older ones remain reachable through their
    // proxies.
    m_last = session;
    return proxy;
}

// RecordingSessionCallback

void RecordingSessionCallback::record(const std::string& call) {
    // Appending through the Waiter locks the list and wakes any test waiting for it.
    waiter.update([&] { calls.push_back(call); });
}

void RecordingSessionCallback::lobbyInvite(const PlayerIdentity&, const std::string&, const std::string&,
                                           const Ice::Current&) {
    record("lobbyInvite");
}
void RecordingSessionCallback::removeLobbyInvite(const std::string&, const Ice::Current&) {
    record("removeLobbyInvite");
}
void RecordingSessionCallback::moveToLobby(const std::string& lobbyId, const Ice::Current&) {
    // The lobby ID is kept in the entry, giving for example "moveToLobby lobby-7", so a test can
    // check the argument without a separate list.
    record("moveToLobby " + lobbyId);
}
void RecordingSessionCallback::joinLobbyByToken(const LobbyFactoryPrx&, const Ice::ByteSeq&, const Ice::Current&) {
    record("joinLobbyByToken");
}
void RecordingSessionCallback::joinLobbyById(const std::string&, const Ice::Current&) {
    record("joinLobbyById");
}

void RecordingSessionCallback::endLevel(const std::string& nextLevel, const LevelStatsPtr& stats,
                                        const RewardInfoSeq& rewards, const LevelGoals& goals, const Ice::Current&) {
    // Both lists change in one update, so a test that waits for the call's name is sure to find
    // its data as well.
    waiter.update([&] {
        endedLevels.push_back(EndLevel{nextLevel, stats, rewards, goals});
        calls.push_back("endLevel");
    });
}

void RecordingSessionCallback::loggedOut(const Ice::Current&) {
    record("loggedOut");
}
void RecordingSessionCallback::groupInvite(const PlayerIdentity&, const std::string&, const Ice::Current&) {
    record("groupInvite");
}
void RecordingSessionCallback::removeGroupInvite(const std::string&, const Ice::Current&) {
    record("removeGroupInvite");
}
void RecordingSessionCallback::groupInit(const GroupInfo&, const Ice::Current&) {
    record("groupInit");
}
void RecordingSessionCallback::groupMessage(const std::string&, const std::string&, const Ice::Current&) {
    record("groupMessage");
}
void RecordingSessionCallback::groupAdd(const GroupMember&, const Ice::Current&) {
    record("groupAdd");
}
void RecordingSessionCallback::groupRemove(const std::string&, const Ice::Current&) {
    record("groupRemove");
}
void RecordingSessionCallback::groupDestroyed(const Ice::Current&) {
    record("groupDestroyed");
}
void RecordingSessionCallback::groupEnterLobby(const std::string&, const Ice::Current&) {
    record("groupEnterLobby");
}
void RecordingSessionCallback::groupSelectLevel(const std::string&, const Ice::Current&) {
    record("groupSelectLevel");
}
void RecordingSessionCallback::groupSetPublic(bool, const Ice::Current&) {
    record("groupSetPublic");
}
void RecordingSessionCallback::groupSetHardcore(bool, const Ice::Current&) {
    record("groupSetHardcore");
}
void RecordingSessionCallback::groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) {
    record("groupVoip");
}
void RecordingSessionCallback::friendRequest(const PlayerIdentity&, const Ice::Current&) {
    record("friendRequest");
}
void RecordingSessionCallback::friendAdded(const PlayerIdentity&, const Ice::Current&) {
    record("friendAdded");
}
void RecordingSessionCallback::globalChat(const std::string&, const std::string&, const std::string&,
                                          const Ice::Current&) {
    record("globalChat");
}
void RecordingSessionCallback::friendChat(const std::string&, const std::string&, const std::string&,
                                          const Ice::Current&) {
    record("friendChat");
}

void RecordingSessionCallback::synchronize(const IPadVariables& variables, const Ice::Current&) {
    // As with endLevel, one update covers both lists, so a test may wait on either: the router
    // test waits for the variables, the loopback test for the number of calls.
    waiter.update([&] {
        synchronized.push_back(variables);
        calls.push_back("synchronize");
    });
}

// StubLobby and StubLobbyFactory

void StubLobby::invite_async(const AMD_Lobby_invitePtr& cb, const std::string& userId, const Ice::Current&) {
    // A single user ID stands for a player who is already there; inviting anyone else succeeds.
    if (userId == "s:1") {
        cb->ice_exception(InvitationFailedException("Player is already in lobby"));
    } else {
        cb->ice_response();
    }
}

void StubLobby::setRelics_async(const AMD_Lobby_setRelicsPtr& cb, const Ice::StringSeq& relics, const Ice::Current&) {
    // Echoes the request, so a test can compare what it sent with what came back.
    cb->ice_response(relics);
}

void StubLobby::setSkin_async(const AMD_Lobby_setSkinPtr& cb, const std::string& characterId, const std::string& skin,
                              const Ice::Current&) {
    cb->ice_response(characterId, skin);
}

void StubLobby::upgradeStat_async(const AMD_Lobby_upgradeStatPtr& cb, const std::string&, const std::string&, Ice::Int,
                                  Ice::Int, const Ice::Current&) {
    // Every upgrade is refused, whatever character, stat or numbers are given.
    cb->ice_exception(FailureException("No such character available"));
}

void StubLobbyFactory::create_async(const AMD_LobbyFactory_createPtr& cb, const Ice::ByteSeq& token,
                                    const Ice::Current& current) {
    // The token decides who is admitted: consuming it yields the player it was issued for, or
    // nothing if it isn't accepted.
    std::optional<std::string> seat = seats.consume(token);
    if (!seat) {
        // A bad token is answered as if the factory didn't exist, using the identity, facet and
        // operation of the request.
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__, current.id, current.facet,
                                                       current.operation));
        return;
    }
    Ice::Identity lobby;
    // The name is fixed, so every admitted player ends up in the same lobby.
    lobby.name = LobbyName;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_admitted.push_back(*seat);
        // Looking and adding have to happen under one lock. Otherwise two players arriving
        // together could both find no lobby, and the second add would throw because the identity
        // is taken.
        if (!current.adapter->find(lobby)) current.adapter->add(new StubLobby(), lobby);
    }
    // Built from the identity alone, so it is the same proxy whether the lobby was just created or
    // already there.
    cb->ice_response(LobbyPrx::uncheckedCast(current.adapter->createProxy(lobby)));
}

std::vector<std::string> StubLobbyFactory::admitted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_admitted;
}

} // namespace sessiontest
