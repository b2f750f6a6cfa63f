// The lobby of one level instance: the players of the level before and while they play it.
//
// The level manager makes it with its level (through LevelManagerServices::makeLobby; the
// server's services call makeLobbyI). Players enter through the manager: each member gets a
// level session (level/LevelSessionI.h) and, once its client has connected, its own
// GameContract::Lobby servant, bound as "l" on that client's connection. The lobby relays
// character choices, relics, skins, stat upgrades, chat and voice between its members, launches
// each member into the level, expires stale places, drops members whose sessions time out, and
// destroys itself with its level when nobody is left.
//
// Places: `reservations` (players expected to enter, kept 30 s), `returning` (members who left
// and may come back, 300 s) and `rejoinables` (members who lost their session, shown to the
// others with state Disconnected, 300 s). Members, reservations and rejoin places count against
// the capacity; returning places do not.
//
// Open lobbies (the level manager's) also take players who hold no place, while there is room.
// A public one is listed for the session service and offered to its matchmaking; a prepared one
// (made for the next level of a finished one) only once its countdown has started. Their level
// does not start with the lobby: a 60 s countdown opens its start gate, at once for a lobby made
// to be played, on the first member's setReady for a prepared one; a full lobby whose members
// are all in the level opens it earlier. A closed lobby admits only players with a place and
// opens its level's start gate when it takes the level over.
//
// Times come from the level's task queue's clock (ages of places, the maintenance rhythm, the
// launch, the countdown), except the level's start time, which is a date from the level-server
// instance's wall clock. The maintenance task runs every 5 s and does its work once more than
// 60 s have passed since its last pass.
//
// Threads: the servants only post tasks; every operation runs on the level's task-queue thread,
// except the accessors and checks that ManagedLobby marks "any thread". The lobby's recursive
// mutex guards `closed`, the place lists, the members, the level handle and the countdown's start
// against those; the queue thread changes them only under it.
//
// Every log line begins with the lobby id.
#ifndef LEVELSERVER_LEVEL_LOBBYI_H
#define LEVELSERVER_LEVEL_LOBBYI_H

#include "level/LevelManagerI.h"
#include "level/LevelSessionI.h"
#include "level/ManagedLobby.h"
#include "util/ClientInput.h"
#include "util/GameTaskQueue.h"

#include <eng/Handle>

#include <GameContract/Lobby.h>

#include <IceUtil/RecMutex.h>
#include <IceUtil/Time.h>

#include <map>
#include <string>
#include <vector>

namespace LevelServer {

class LobbyImpl : public ManagedLobby {
public:
    // Takes the level over (its lobby; the start gate opened when closed, the countdown started
    // when open and not prepared) and starts the maintenance. Logs "lobby created" at Debug.
    // `facades` makes the members' level facades.
    LobbyImpl(const LobbyParameters& parameters, const eng::Handle<SessionFacadeFactory>& facades);
    ~LobbyImpl() override;
    LobbyImpl(const LobbyImpl&) = delete;
    LobbyImpl& operator=(const LobbyImpl&) = delete;

    // Lobby (the level's side).
    std::vector<GameServer::SessionCallbackBridgePrx> getMemberBridges() override;
    // Records the level's start date and tells every member's bridge.
    void startLevel() override;
    // The level ended: every place is forgotten and every member leaves without a place.
    void disband() override;
    std::string getLobbyText() const override { return m_text; }

    // ManagedLobby (the level manager's side).
    std::string getLobbyId() const override { return m_id; }
    std::string getLevelName() const override { return m_levelName; }
    bool isProduction() const override { return m_production; }
    bool isPublic() const override { return m_public; }
    bool isHardcore() const override { return m_hardcore; }
    bool isStarted() const override;
    IceUtil::Time getCreationTime() const override { return m_createdAt; }
    IceUtil::Time getGameStartTime() const override;
    int getCapacity() const override { return m_capacity; }
    int getTakenPlaces() const override;
    LevelInfo getLevelInfo() const override;
    eng::Handle<GameTaskQueue> getTaskQueue() const override { return m_queue; }
    eng::Handle<ScriptingManager> getScriptingManager() const override;
    GameContract::LobbyInfo getLobbyInfo() const override { return getInfo(); }
    // A reservation or a rejoin place.
    bool hasPlace(const std::string& playerId) const override;
    // A returning, reserved or rejoin place.
    bool knowsPlayer(const std::string& userId) const override;
    bool isJoinable(const std::string& levelName, int groupSize, bool hardcore) const override;
    // Open, offered and not closed, with room for one more.
    bool describeForListing(GameContract::ActiveLevel& description) const override;
    void reservePlace(const std::string& playerId) override;
    bool isRejoinable(const std::string& playerId) const override;
    void clearRejoinable(const std::string& playerId) override;
    Joined join(const Ice::ByteSeq& token, int sessionTimeout, const eng::Handle<Database::Player>& player,
                const GameServer::SessionCallbackBridgePrx& bridge) override;
    void joinPlayer(const std::string& friendId, const std::string& joiningId) override;
    // The level replaced at a checkpoint: the members are sent into the new one.
    void setLevel(const eng::Handle<LevelI>& level) override;
    // Tells every member's client the level is being checkpointed, drops the facades and
    // destroys the level.
    void destroyLevel() override;

    GameContract::LobbyInfo getInfo() const;

    // Members leaving.
    // Removes the member; with `rejoin` (a lost session) it may keep a rejoin place, otherwise a
    // returning place, as the level allows. The last member out destroys the lobby.
    void sessionDestroyed(const eng::Handle<LevelSessionImpl>& session, bool rejoin);
    void requestDestroy(bool cancelled, eng::Handle<LevelSessionImpl> session, bool rejoin);
    // Destroys the lobby, its members' sessions and its level.
    void destroy() override;
    void abandon() override;
    // Every 5 s on the queue: expires places and drops members whose sessions must go.
    void maintain(bool cancelled);
    // One pass of the maintenance at `time` on the queue's clock, due or not.
    void maintenancePass(const IceUtil::Time& time);

    // The tasks of a member's lobby servant.
    void invite(bool cancelled, GameContract::AMD_Lobby_invitePtr callback, eng::Handle<LevelSessionImpl> session,
                std::string playerId);
    void selectCharacter(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string characterId);
    void selectAlternateCharacter(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string characterId);
    void swapCharacters(bool cancelled, eng::Handle<LevelSessionImpl> session);
    // Also the chat of a member's level facade.
    void message(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string text);
    void voip(bool cancelled, eng::Handle<LevelSessionImpl> session, std::string playerId, Ice::ByteSeq data);
    // An open prepared lobby whose level waits starts its countdown and tells every member.
    void setReady(bool cancelled, eng::Handle<LevelSessionImpl> session);
    void launch(bool cancelled, eng::Handle<LevelSessionImpl> session);
    void setRelics(bool cancelled, eng::Handle<LevelSessionImpl> session, GameContract::AMD_Lobby_setRelicsPtr callback,
                   Ice::StringSeq relics);
    void setSkin(bool cancelled, eng::Handle<LevelSessionImpl> session, GameContract::AMD_Lobby_setSkinPtr callback,
                 std::string characterId, std::string skin);
    void upgradeStat(bool cancelled, eng::Handle<LevelSessionImpl> session,
                     GameContract::AMD_Lobby_upgradeStatPtr callback, std::string characterId, std::string stat,
                     int amount, int cost);

    // A member's character is in the level (its facade was activated): an open lobby that is
    // full, with every member in, opens its level's start gate without waiting for the countdown.
    void memberActivated(const eng::Handle<LevelSessionImpl>& session);
    // The countdown's task: opens the level's start gate and tells the subscribers.
    void countdownEnded(bool cancelled);

    // The servant of a member's lobby, bound as "l" on the member's connection, behind a
    // GuardedServant (util/ClientFailure.h).
    Ice::ObjectPtr createServant(const eng::Handle<LevelSessionImpl>& session);

    // State read by the level sessions and the tests.
    bool isClosed() const;
    const eng::Handle<LSInstance>& getInstance() const { return m_instance; }
    const eng::Handle<LevelI>& getLevel() const { return m_level; }
    const eng::Handle<SessionFacadeFactory>& getFacadeFactory() const { return m_facades; }
    LevelManagerI* getLevelManager() const { return m_levelManager; }
    // Seconds since the epoch when the level last started; 0 before.
    Ice::Long getStartTimeSeconds() const;
    std::vector<eng::Handle<LevelSessionImpl> > getMembers() const;

private:
    struct Place {
        std::string playerId;
        IceUtil::Time since;
    };
    struct Rejoinable {
        GameContract::PlayerInfo info;
        IceUtil::Time since;
    };

    IceUtil::Time now() const;
    bool hasSpace(int extra) const;
    // The member whose user id is the id, or null.
    eng::Handle<LevelSessionImpl> findMember(const std::string& userId) const;
    void broadcastInfoChanged(const GameContract::PlayerInfo& info);
    // A character the member may select: an id no longer than any id, among the member's
    // characters or a starting character of the level's catalogue.
    bool isSelectable(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId) const;
    // Stores a selection that is allowed (a starting character the member lacks joins its
    // characters, so that the level can enter it); whether it did. A refused one is logged at Warn
    // (its id quoted) and the member alone is sent its unchanged info.
    bool select(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId, bool alternative);
    // When the character is one of the two the member plays, the others see the change.
    void broadcastIfSelected(const eng::Handle<LevelSessionImpl>& session, const std::string& characterId);
    void unlockLevel();
    // Opens the level's start gate and tells its subscribers (SAUnlockLevel).
    void openLevel();
    void startCountdown();
    // Puts one of the lobby's own tasks on its queue (repeated or once); see LobbyI.cpp.
    void scheduleOwnTask(GameTaskPtr& task, const IceUtil::Time& delay, bool repeated);
    // Listed and offered to players without a place; the caller holds the mutex.
    bool isOffered() const;
    // LobbyInfo's countdown; the caller holds the mutex.
    int countdownSeconds() const;
    void removeFromView(const std::string& playerId);
    // The catalogue price of taking a stat from `from` to `to` levels; false when the
    // catalogue cannot say.
    bool upgradePrice(int from, int to, int& price);

    eng::Handle<LSInstance> m_instance;
    ServantLocatorIPtr m_servantLocator;
    LevelManagerI* m_levelManager;
    std::string m_id;
    std::string m_levelName;
    bool m_production;
    eng::Handle<LevelI> m_level;
    LevelInfo m_levelInfo;
    eng::Handle<GameTaskQueue> m_queue;
    bool m_hardcore;
    bool m_public;
    bool m_open;
    bool m_prepared;
    std::string m_text;
    bool m_closed;
    IceUtil::Time m_startTime;
    int m_capacity;
    std::vector<Place> m_returning;
    std::vector<Place> m_reservations;
    std::vector<Rejoinable> m_rejoinables;
    std::map<std::string, eng::Handle<LevelSessionImpl> > m_members;
    GameTaskPtr m_maintenanceTask;
    IceUtil::Time m_lastMaintenance;
    IceUtil::Time m_createdAt;
    bool m_launched;
    IceUtil::Time m_launchTime;
    // The countdown runs from its start until its task opens the level; once started it is never
    // started again.
    bool m_countdownStarted;
    IceUtil::Time m_countdownStart;
    GameTaskPtr m_countdownTask;
    eng::Handle<ScriptingManager> m_scriptingManager;
    eng::Handle<SessionFacadeFactory> m_facades;
    mutable IceUtil::RecMutex m_mutex;
};

// The lobby of the server's level manager services.
eng::Handle<ManagedLobby> makeLobbyI(const LobbyParameters& parameters,
                                     const eng::Handle<SessionFacadeFactory>& facades);

} // namespace LevelServer

#endif
