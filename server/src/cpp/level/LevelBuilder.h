// The level builder turns the level data of one level description into a level instance
// (build) and then holds, until the level activates, what the level takes from it: the level
// script, the builders of its scripts, scene objects, monsters and props, its named shapes and
// paths, the starting camera zoom and the factory of its metrics observer. Levels put together
// in code fill these directly and skip build.
//
// The level script is the server game object "level.<level name>" of kind "level"; while it is
// made it sees the builder as the Lua class "LevelBuilder" (getId, getEid, getLevel, setZoom,
// getScene, isHardcore, isIosServer, isPS4Server, isSteamServer, getLevelName,
// getFlushTimeout). A level whose script does not load, not even as the generic level script,
// has no level script object; that is logged, never thrown.
//
// The level's metrics: every 5 seconds the level hands its observer a record with the twelve
// counts of GameServer::Metrics::Level (level/LevelMetrics.h has the observers of the metrics
// maps).
//
// build runs once, on the thread that creates the level; afterwards the builder is used on the
// level's task-queue thread only. It takes no lock.
#ifndef LEVELSERVER_LEVEL_LEVELBUILDER_H
#define LEVELSERVER_LEVEL_LEVELBUILDER_H

#include "level/LevelInfo.h"
#include "scripting/Scriptable.h"
#include "scripting/ScriptedObject.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <GameServer/Metrics.h>

#include <Ice/InstrumentationF.h>
#include <Ice/ProxyF.h>

#include <string>
#include <utility>
#include <vector>

namespace Database {
class Player;
}

namespace LevelServer {

class GameTaskQueue;
class LSInstance;
struct BuiltLevel;
struct LevelBuildContext;
class LevelData;
class LevelI;
class LevelTopic;
class LuaInvocation;
class MonsterBuilder;
class PathFinder;
class PropBuilder;
class Scene;
class SceneObjectBuilder;
class ScriptBuilder;
class ScriptingManager;
class Shape;

class LevelMetricsObserver : public virtual EngObject {
public:
    virtual void attach() = 0;
    virtual void update(const GameServer::Metrics::LevelPtr& record) = 0;
    virtual void detach() = 0;
};

// Hands out the metrics observers of levels and of players' level sessions. A null answer
// means that nothing counts the object: its owner then makes no metrics call at all.
class LevelMetricsObserverFactory : public virtual EngObject {
public:
    // The observer of one level (its instance key and description). By default the answer of
    // getObserver for the level's name.
    virtual eng::Handle<LevelMetricsObserver> observeLevel(const std::string& instanceKey, const LevelInfo& info) {
        return getObserver(instanceKey, info.level);
    }
    // The observer of a level by its instance key and name only; null unless overridden.
    virtual eng::Handle<LevelMetricsObserver> getObserver(const std::string& instanceKey,
                                                          const std::string& levelName) {
        return nullptr;
    }
    // The observer of a player's level session in the level of `info` (attach, failed,
    // detach); null unless overridden.
    virtual Ice::Instrumentation::ObserverPtr observeLevelSession(const eng::Handle<Database::Player>& player,
                                                                  const LevelInfo& info);
};

class LevelBuilder : public ScriptableBuilder {
public:
    // The builder of a level description: build makes the level. Every handle may be empty
    // until build needs it (the null-handle failure then).
    LevelBuilder(const eng::Handle<LSInstance>& server, const eng::Handle<GameTaskQueue>& taskQueue,
                 const eng::Handle<ScriptingManager>& scriptingManager,
                 const eng::Handle<LevelMetricsObserverFactory>& metricsObserverFactory);
    // For a level put together in code: the level script is the server game object `sgoId`
    // of kind "level", with the overrides text.
    LevelBuilder(const std::string& sgoId, const std::string& overrides);
    ~LevelBuilder() override;
    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;

    // Makes the level of `info` from its level data: the scene (named after the level), the
    // level's path finder and topic, its entrances (access points whose render type is exactly
    // "Entrance"; the level takes them at checkpoint 0), the paths and shapes, and the builders
    // of script instances, scripted models, monsters and props, in the order of their elements.
    // The level is made, not activated. Called once.
    //
    // Failures: SceneBuilderException when the scene cannot be built (level/LevelManagerI.h);
    // a missing server, task queue, scripting manager, level data or path-finder factory is the
    // null-handle failure; the failures of the path finder and the entity builders pass out.
    // What was made by then is let go: the builders' lists are emptied, and the level is torn
    // down or, before it was made, the scene shut down.
    eng::Handle<LevelI> build(const LevelInfo& info, const Ice::ObjectPrx& levelProxy, bool publicFlag, bool hardcore,
                              const eng::Handle<LevelData>& levelData);

    // The level manager's build of a level (level/LevelManagerI.h): a builder over the
    // context's server, queue, scripting manager and metrics factory, and the level it builds.
    static BuiltLevel buildLevel(const LevelBuildContext& context, const LevelInfo& info,
                                 const Ice::ObjectPrx& levelProxy, bool publicFlag, bool hardcore,
                                 const eng::Handle<LevelData>& levelData);

    // Asks the loader for the level script (kind "level", the game-object id, the overrides).
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new LevelScriptedObject, replacing an earlier one.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for level '<level>': <message>" at Error; nothing else
    // changes, so the level has no level script object.
    void onScriptError(const std::string& message) override;

    const eng::Handle<LevelScriptedObject>& getScriptedObject() const { return m_scriptedObject; }
    const std::string& getSgoId() const { return m_sgoId; }

    // What the level script sees (Lua methods of the same names).
    void setZoom(float zoom) { defaultZoom = zoom; }
    eng::Handle<Scene> getScene() const;
    bool isHardcore() const { return m_hardcore; }
    // The level server's platform kind is 1, 2 or 3; the null-handle failure without a server.
    bool isIosServer() const;
    bool isPS4Server() const;
    bool isSteamServer() const;
    std::string getLevelName() const { return m_info.level; }
    // How long the database batch lets a dirty record wait for its write, in milliseconds.
    int getFlushTimeout() const { return m_flushTimeout; }

    // What build made, for the level and the tests.
    const LevelInfo& getInfo() const { return m_info; }
    bool isPublic() const { return m_publicFlag; }
    const eng::Handle<PathFinder>& getPathFinder() const { return m_pathFinder; }
    const eng::Handle<LevelTopic>& getTopic() const { return m_topic; }
    const std::vector<eng::Handle<AccessPoint> >& getEntrances() const { return m_entrances; }

    // The objects of the level, built at its activation in this order.
    std::vector<eng::Handle<ScriptBuilder> > scriptBuilders;
    std::vector<eng::Handle<SceneObjectBuilder> > sceneObjectBuilders;
    std::vector<eng::Handle<MonsterBuilder> > monsterBuilders;
    std::vector<eng::Handle<PropBuilder> > propBuilders;
    // The named shapes and paths of the level description.
    std::vector<std::pair<std::string, eng::Handle<Shape> > > shapes;
    std::vector<std::pair<std::string, std::vector<glm::vec3> > > paths;
    // The camera zoom the level starts with (the level script's setZoom); 0 until set.
    float defaultZoom = 0.0f;
    // Null: the level reports no metrics.
    eng::Handle<LevelMetricsObserverFactory> metricsObserverFactory;

    static LuaInvocation* luaMethods[];

private:
    class Visitor;

    eng::Handle<LSInstance> m_server;
    eng::Handle<GameTaskQueue> m_taskQueue;
    eng::Handle<ScriptingManager> m_scriptingManager;
    std::string m_sgoId;
    std::string m_overrides;
    eng::Handle<Scene> m_scene;
    eng::Handle<PathFinder> m_pathFinder;
    std::vector<eng::Handle<AccessPoint> > m_entrances;
    eng::Handle<LevelTopic> m_topic;
    int m_flushTimeout;
    eng::Handle<LevelScriptedObject> m_scriptedObject;
    LevelInfo m_info;
    bool m_publicFlag;
    bool m_hardcore;
    Ice::ObjectPrx m_levelProxy;
};

} // namespace LevelServer

#endif
