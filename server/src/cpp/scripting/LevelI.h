// One running level instance of the level server: the hub of a running level. It keeps every
// entity of the level by id, the players' characters, the entrances, the level-wide effects,
// auras and camera state, and it is the object that the level script sees as its level ("LevelI"
// in Lua).
//
// The level builder makes it; the level manager then calls activate, whose task (on the level's
// queue) loads the scripts of every builder, builds the scripts, scene objects, monsters and
// props, starts the scene's tick, serves the level as a GameServer::Level on the level server's
// nameless adapter and starts its metrics. destroy undoes all of it once.
//
// A level made with the default constructor is a bare level without scene, topic or scripts:
// its questions get neutral answers. Code that runs entities without a whole level derives
// from it to answer what it needs.
//
// Every operation runs on the level's task-queue thread; the level takes no lock.
#ifndef LEVELSERVER_SCRIPTING_LEVELI_H
#define LEVELSERVER_SCRIPTING_LEVELI_H

#include "level/LevelInfo.h"
#include "scripting/Scriptable.h"
#include "scripting/ScriptedObject.h"
#include "util/Utils.h"

#include <eng/Handle>

#include <GameContract/Level.h>
#include <GameContract/Session.h>

#include <Ice/ProxyF.h>
#include <IceUtil/Time.h>

#include <glm/vec3.hpp>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace Database {
class Player;
}

namespace LevelServer {

class AnimationDurations;
class Character;
class CharacterFacade;
class GameTask;
class GameTaskQueue;
class LSInstance;
class LevelBuilder;
class LevelMetricsObserver;
class LevelObserver;
class LevelTopic;
class Lobby;
class LevelView;
class LuaInvocation;
class Monster;
class PathFinder;
class Polygon;
class Prop;
class Scene;
class SceneObject;
class Script;
class ScriptingManager;
class Shape;
class SubscriberInitializer;

class LevelI : public Scriptable {
public:
    // A bare level (see above).
    LevelI();
    // The level of `info`, from its builder's parts. id becomes the instance key; the topic
    // makes the level's view; at checkpoint 0 the start entrances make entrance group 1. The
    // proxy's identity is the one the level is served under. Logs "%s: created" at Debug.
    LevelI(const LevelBuilder& builder, const eng::Handle<LSInstance>& levelServer, const eng::Handle<Scene>& scene,
           const Ice::ObjectPrx& levelProxy, const LevelInfo& info, bool publicFlag, bool hardcore,
           const eng::Handle<LevelTopic>& topic, const eng::Handle<ScriptingManager>& scriptingManager,
           const Ice::ObjectPrx& assetCache, const eng::Handle<PathFinder>& pathFinder,
           const eng::Handle<AnimationDurations>& animationDurations,
           const std::vector<eng::Handle<AccessPoint> >& startEntrances);
    ~LevelI() override;
    LevelI(const LevelI&) = delete;
    LevelI& operator=(const LevelI&) = delete;

    // "production" or "master", the level's name, the checkpoint and the instance id, joined by
    // '/': the level's id.
    static std::string instanceKey(const LevelInfo& info);

    // Runs the level script's "initialize" with the level.
    void initialize() override;
    // The level script's companion, or null before activation and after teardown; not counted.
    LevelScriptedObject* getScriptedObject() override;

    // Posts the activation task with the builder. A level whose activation failed, or that is
    // torn down, refuses with GameContract::FailureException.
    void activate(const eng::Handle<LevelBuilder>& builder);
    // Tears the level down, once (see the algorithm in LevelI.cpp).
    void destroy();
    // Makes the level's topic send every subscriber the updates queued for it.
    virtual void flushTopic();
    // Fills the level-wide fields of a new subscriber's snapshot (effects, auras, camera,
    // destroyed props, countdown, joinable) from the level's state.
    virtual void describeState(SubscriberInitializer& initializer);
    // Whether the level's monsters may move under their steering (on at the start).
    virtual bool isMonsterMovementEnabled() const;
    void setMonsterMovement(bool enabled) { m_monsterMovement = enabled; }
    // Whether some player's character stands closer than `distance` to the position. False
    // without players.
    virtual bool isAnyPlayerWithin(float distance, const glm::vec3& position) const;

    // The next id of the level's own id generator; ids are unique within one level.
    virtual std::string generateId();
    // The level's name (its description's name).
    virtual std::string getLevelName() const;
    virtual eng::Handle<ScriptingManager> getScriptingManager() const;
    // The queue on which every task of the level runs.
    virtual eng::Handle<GameTaskQueue> getTaskQueue() const;

    // Players (LevelPlayers.cpp).
    //
    // Enters the player with the record's last main and alternate characters: checks both
    // (GameContract::FailureException "Selected characters are not valid: %s/%s" for an unknown
    // game object, "Selected characters are not both unlocked: %s/%s" for one the record does not
    // hold, "The level is full" when four other players are in), replaces an older character of
    // the same player, picks the start position and the lowest free player index, builds and
    // initialises the character and files it under the player's id (the record's user id). A
    // refused player leaves the level as it was; a torn-down level does nothing.
    void enter(const eng::Handle<Database::Player>& player, const eng::Handle<CharacterFacade>& levelFacade,
               const GameContract::LevelCallbackPrx& levelCallback, eng::Handle<Character>& character);
    // Where the next player starts (and getStartOrientation its facing): a random entrance of the
    // first non-empty group from nextEntranceGroup on; without entrances, near a living player
    // (up to 5 random tries within 5 units on a clear grid line), else on that player, else the
    // origin. `advance` uses the choice up: the next group comes first next time, and the only
    // non-empty group is emptied. The first call starts the monsters' AI.
    glm::vec3 getStartPosition(bool advance);
    float getStartOrientation() const { return m_startOrientation; }
    // The player's character leaves the level (removeFromLevel with `flag`), ends the
    // resurrections it takes part in, and its record leaves the database batch after a last
    // write. The last player out leaves an entrance where it stood when no group has one.
    void leave(const eng::Handle<Database::Player>& player, bool flag);
    // Subscribes the client's observer to the level's topic; `observer` receives the new one.
    void subscribe(const GameContract::LevelObserverPrx& proxy, eng::Handle<LevelObserver>& observer);
    // The player character whose id is exactly `id`, or null.
    eng::Handle<Character> findPlayerByName(const std::string& id) const;
    // Automatic revival: ends a resurrection aimed at the character, then its script's
    // "resurrect" at getRevivePosition with cause "automatic".
    void revive(const eng::Handle<Character>& character);
    // One player reviving another: accepted only for a dead target that nobody revives yet; the
    // reviver is rooted and the target shows the "resurrecting" effect until abortResurrect or
    // endResurrect. The reviver's client is told whether it was accepted.
    void startResurrect(const eng::Handle<Character>& reviver, const std::string& targetId);
    // A character that is killed stops reviving anybody.
    virtual void abortResurrect(const eng::Handle<Character>& reviver);
    void endResurrect(const eng::Handle<Character>& reviver);
    // A character that is resurrected is no longer anybody's target.
    virtual void cancelResurrectionsOf(const eng::Handle<Character>& target);
    // Where a dead character comes back: where it was last, when a living player is reachable
    // from there on a straight grid line (or nobody else lives); else near the nearest living
    // player.
    glm::vec3 getRevivePosition(const eng::Handle<Character>& character);
    // Adds the entrance to group 1..4 when it belongs to the current checkpoint.
    void registerEntrance(int group, const eng::Handle<AccessPoint>& entrance);
    // Removes the first entrance of the group with that id.
    void deregisterEntrance(int group, const std::string& id);
    // The checkpoint restore of every character: the dead come back (not on platform kind 1),
    // health and energy refill, and the players see SAFullRestore.
    void restoreCharacters();

    // Checkpoints, timer and end (LevelCheckpoints.cpp).
    int getCheckpoint() const { return m_checkpoint; }
    void setCheckpoint(int checkpoint) { m_checkpoint = checkpoint; }
    // Asks the level manager, once, to restart the level at checkpoint `c` (-1: the current one)
    // with the restore data. Nothing on platform kind 1.
    void restoreFromCheckpoint(int c, bool timerRunning, int elapsedTime, const std::string& saveState);
    // The restore data the level was made with.
    bool isTimerRunning() const { return m_info.timerRunning; }
    int getElapsedTime() const { return m_info.elapsedTime; }
    // SASetLevelTimer to every player; nothing is kept.
    void setLevelTimer(bool running, int seconds);
    // SAFailLevel to every player.
    void failLevel(const std::string& messageCgo);
    // Posts the end of the level on the level's queue (see LevelCheckpoints.cpp).
    void luaEndLevel(const std::string& nextLevel, int result, const GameContract::LevelStatsPtr& stats,
                     const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                     const std::map<std::string, std::vector<float> >& values);
    void setLevelStats(int index, const GameContract::LevelStatsPtr& stats);
    // The lobby records the start of the level; then whether others may still join.
    void setJoinable(bool joinable);
    // The lobby that runs the level; it sets itself.
    void setLobby(const eng::Handle<Lobby>& lobby);
    const eng::Handle<Lobby>& getLobby() const { return m_lobby; }
    bool isEnding() const { return m_ending; }
    bool isRestoreRequested() const { return m_restoreRequested; }
    int getStatsIndex() const { return m_statsIndex; }
    const GameContract::LevelStatsPtr& getStats() const { return m_stats; }

    // Spawning (LevelSpawning.cpp).
    //
    // A prop of game object `sgoId` on the ground under the position, initialised, filed, given
    // its view (SAAddProp when `announce`) and, with `activateScript`, activated. Null, without
    // drawing an id, once the level is torn down or its scripts are deactivated; null when the
    // script does not load.
    eng::Handle<Prop> createProp(const glm::vec3& position, float orientation, const std::string& sgoId,
                                 int quantity, bool activateScript, bool announce, const std::string& announceText,
                                 const glm::vec3& sourcePos, bool useSourcePos);
    void activateProp(const eng::Handle<Prop>& prop, bool announce);
    void activatePropScripting(const eng::Handle<Prop>& prop);
    // Files the prop of `oldId` under `newId`, moves it exactly to the position and announces it
    // again with the text.
    void recreateProp(const std::string& oldId, const std::string& newId, const glm::vec3& position,
                      const std::string& announceText);
    // A monster built, activated and filed but unseen until spawn; null as createProp.
    // `extraPosition` is read and not used.
    eng::Handle<Monster> createMonster(const std::string& sgoId, const glm::vec3& position, float orientation,
                                       const glm::vec3& extraPosition, const std::string& spawnAnimation,
                                       float spawnDuration, const std::string& overrides,
                                       const std::string& parentSpawn, const std::string& parentBeing);
    void spawn(const eng::Handle<Monster>& monster, const std::string& animation, float time);
    void despawn(const eng::Handle<Monster>& monster, const std::string& animation, float time);
    // SAMonsterDied, then the monster leaves the level and is destroyed (SARemoveMonster when
    // `publishRemoval`).
    void killMonster(const eng::Handle<Monster>& monster, bool publishRemoval);
    void deactivateMonster(const eng::Handle<Monster>& monster);
    void destroySceneObject(const eng::Handle<SceneObject>& sceneObject);
    // The named path; empty when unknown.
    std::vector<glm::vec3> getPath(const std::string& name) const;
    eng::Handle<Shape> getShape(const std::string& name) const;
    // Files the shape under a new UUID, which becomes its id.
    void addShape(const eng::Handle<Shape>& shape);

    // What props and scene objects ask of their level.
    //
    // Forgets the prop filed under the id (an embedded one, from the level description, is
    // remembered among the destroyed props); an unknown id changes nothing.
    virtual void removeProp(const std::string& id);
    // Every character and monster re-checks its move under way against the grid, after a scene
    // object changed its obstruction (LevelSpawning.cpp).
    virtual void validatePaths();
    // Removes and destroys, with publishing, every lootable prop whose cell is now blocked for
    // monsters.
    virtual void sweepBuriedLoot();

    // Operator commands and lookups.
    void deactivateScripts();
    std::vector<eng::Handle<Character> > listPlayers() const;
    std::vector<eng::Handle<Monster> > listMonsters() const;
    eng::Handle<Monster> findMonster(const std::string& id) const;
    eng::Handle<Prop> findProp(const std::string& id) const;
    // Opens the start gate once: the level script's "unlock", and SAUnlockLevel when publish.
    void unlock(bool publish);

    // Read-only Lua methods of the level.
    GameContract::AssetId getLevelAssetId() const { return m_assetId; }
    std::string getInstanceName() const { return m_info.instance; }
    std::vector<std::string> getAchievementList() const { return m_achievements; }
    eng::Handle<PathFinder> getPathFinder() const;
    std::map<std::string, float> getAnimationDurations(const std::string& name) const;
    void logPlayerDeath(const eng::Handle<Character>& character) {}
    std::string getSaveState() const { return m_info.saveState; }
    std::string getLobbyId() const { return m_info.lobbyId; }

    // Effects, auras, camera and messages that the level script drives.
    void addLevelEffects(const GameContract::LevelEffectSeq& effects);
    void addEntityEffects(const std::string& entityId, const GameContract::EntityEffectSeq& effects);
    void updateEffects(const GameContract::EffectUpdateSeq& updates);
    void removeEffects(const std::vector<std::string>& ids, bool publish);
    void addPolygonAura(const std::string& id, const std::string& entityId, const eng::Handle<Polygon>& polygon,
                        bool flag);
    void addEntityAura(const std::string& id, const std::string& entityId, float radius, int angle);
    void removeAura(const std::string& id);
    void forceToPolygonAura(const std::string& id);
    void setCameraZoom(float zoom);
    void startCameraPan(const std::string& id, bool flag, const glm::vec3& target, float zoom,
                        bool disableInteractions, bool disableDamage);
    void stopCameraPan(const std::string& id);
    void broadcastMessage(const std::string& first, const std::string& second, const std::string& third);
    void serverMessage(const std::string& message);
    void displayGoal(const std::string& goal);
    void notifyHitConfirm(const std::string& resultId, bool hit, int health);

    // State read by the lobby, the players and the tests.
    const LevelInfo& getInfo() const { return m_info; }
    const eng::Handle<Scene>& getScene() const { return m_scene; }
    const eng::Handle<LevelTopic>& getTopic() const { return m_topic; }
    const eng::Handle<LevelView>& getView() const { return m_view; }
    const eng::Handle<LSInstance>& getLevelServer() const { return m_levelServer; }
    bool isHardcore() const { return m_hardcore; }
    bool isPublic() const { return m_publicFlag; }
    bool isDestroyed() const { return m_destroyed; }
    bool isActivationFailed() const { return m_activationFailed; }
    bool isUnlocked() const { return m_unlocked; }
    // Any thread: the level manager asks its lobbies from the threads that dispatch its requests.
    bool isJoinable() const { return m_joinable; }
    bool areScriptsDeactivated() const { return m_scriptsDeactivated; }
    float getCameraZoom() const { return m_cameraZoom; }
    const GameContract::SAStartCameraPanSeq& getCameraPans() const { return m_cameraPans; }
    // End of the lobby's launch countdown on the task queue's clock; zero until it starts.
    void setCountdownEnd(const IceUtil::Time& end) { m_countdownEnd = end; }
    const std::vector<eng::Handle<AccessPoint> >& getEntranceGroup(int group) const;
    int getNextEntranceGroup() const { return m_nextEntranceGroup; }
    const std::vector<std::string>& getDestroyedProps() const { return m_destroyedProps; }
    const std::map<std::string, eng::Handle<Script> >& getScripts() const { return m_scripts; }
    const std::map<std::string, eng::Handle<SceneObject> >& getSceneObjects() const { return m_sceneObjects; }
    const std::map<std::string, eng::Handle<Monster> >& getMonsters() const { return m_monsters; }
    const std::map<std::string, eng::Handle<Prop> >& getProps() const { return m_props; }
    const std::map<std::string, eng::Handle<Shape> >& getShapes() const { return m_shapes; }
    // The player characters by player id (filled as players enter).
    std::map<std::string, eng::Handle<Character> >& getPlayers() { return m_players; }

    static LuaInvocation* luaMethods[];

private:
    struct Resurrection {
        eng::Handle<Character> target;
        std::string effectId;
    };
    struct EndLevelRequest;

    void runActivation(bool cancelled, eng::Handle<LevelBuilder> builder);
    void activation(const eng::Handle<LevelBuilder>& builder);
    void teardown();
    void metricsTick(bool cancelled);
    void runEndLevel(bool cancelled, EndLevelRequest request);
    void endLevel(const EndLevelRequest& request);
    // The character's scripted object as a character's; null without one.
    static CharacterScriptedObject* characterScript(const eng::Handle<Character>& character);
    // The start position near a living player, or the origin without players.
    glm::vec3 startNearPlayers();
    std::map<eng::Handle<Character>, Resurrection>::iterator findResurrectionOf(const eng::Handle<Character>& target);
    // Posts through the level's view; the null-handle failure without one.
    LevelView& view() const;
    // The level topic; the null-handle failure without one.
    LevelTopic& topic() const;

    eng::Handle<LSInstance> m_levelServer;
    eng::Handle<Scene> m_scene;
    Ice::ObjectPrx m_levelProxy;
    LevelInfo m_info;
    bool m_publicFlag;
    bool m_hardcore;
    eng::Handle<GameTaskQueue> m_taskQueue;
    int32_t m_checkpoint;
    bool m_restoreRequested;
    bool m_subscriberInitialised;
    eng::Handle<LevelTopic> m_topic;
    eng::Handle<ScriptingManager> m_scriptingManager;
    eng::Handle<LevelMetricsObserver> m_metricsObserver;
    eng::Handle<GameTask> m_metricsTask;
    Ice::ObjectPrx m_assetCache;
    float m_cameraZoom;
    bool m_destroyed;
    bool m_activationFailed;
    bool m_ending;
    bool m_scriptsDeactivated;
    bool m_monsterAiStarted;
    bool m_monsterMovement;
    eng::Handle<LevelScriptedObject> m_levelScript;
    eng::Handle<PathFinder> m_pathFinder;
    int32_t m_nextEntranceGroup;
    IdGenerator m_idGenerator;
    eng::Handle<LevelView> m_view;
    std::map<std::string, eng::Handle<Character> > m_players;
    std::map<eng::Handle<Character>, Resurrection> m_resurrections;
    eng::Handle<Lobby> m_lobby;
    int32_t m_statsIndex;
    GameContract::LevelStatsPtr m_stats;
    std::map<std::string, eng::Handle<Monster> > m_monsters;
    std::map<std::string, eng::Handle<Script> > m_scripts;
    std::map<std::string, eng::Handle<SceneObject> > m_sceneObjects;
    std::map<std::string, eng::Handle<Shape> > m_shapes;
    std::map<std::string, std::vector<glm::vec3> > m_paths;
    std::map<std::string, eng::Handle<Prop> > m_props;
    std::vector<std::string> m_destroyedProps;
    std::vector<std::string> m_achievements;
    std::map<std::string, GameContract::LevelEffectPtr> m_levelEffects;
    std::map<std::string, GameContract::EntityEffectInfoPtr> m_entityEffects;
    std::map<std::string, GameContract::SAAddPolygonAura> m_polygonAuras;
    std::map<std::string, GameContract::SAAddEntityAura> m_entityAuras;
    GameContract::SAStartCameraPanSeq m_cameraPans;
    GameContract::AssetId m_assetId;
    std::vector<eng::Handle<AccessPoint> > m_entranceGroups[4];
    float m_startOrientation;
    std::atomic<bool> m_joinable;
    bool m_unlocked;
    IceUtil::Time m_countdownEnd;
    eng::Handle<AnimationDurations> m_animationDurations;
};

} // namespace LevelServer

#endif
