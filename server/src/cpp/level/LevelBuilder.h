// What a level instance takes from its builder when it activates: the level script, the
// builders of its scripts, scene objects, monsters and props, its named shapes and paths, the
// starting camera zoom and the factory of its metrics observer. The builder's reading of a level
// description fills these; levels put together in code fill them directly.
//
// The level's metrics: every 5 seconds the level hands its observer a record with the twelve
// counts of GameServer::Metrics::Level.
#ifndef LEVELSERVER_LEVEL_LEVELBUILDER_H
#define LEVELSERVER_LEVEL_LEVELBUILDER_H

#include "scripting/Scriptable.h"
#include "scripting/ScriptedObject.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <GameServer/Metrics.h>

#include <string>
#include <utility>
#include <vector>

namespace LevelServer {

class MonsterBuilder;
class PropBuilder;
class SceneObjectBuilder;
class ScriptBuilder;
class Shape;

class LevelMetricsObserver : public virtual EngObject {
public:
    virtual void attach() = 0;
    virtual void update(const GameServer::Metrics::LevelPtr& record) = 0;
    virtual void detach() = 0;
};

class LevelMetricsObserverFactory : public virtual EngObject {
public:
    // The observer of one level (its instance key and name), or null when metrics are off.
    virtual eng::Handle<LevelMetricsObserver> getObserver(const std::string& instanceKey,
                                                          const std::string& levelName) = 0;
};

class LevelBuilder : public ScriptableBuilder {
public:
    // The level script: the server game object `sgoId` of kind "level", with the overrides text.
    LevelBuilder(const std::string& sgoId, const std::string& overrides);
    ~LevelBuilder() override;
    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;

    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new LevelScriptedObject.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for level '<id>': <message>" at Error and throws
    // ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;

    const eng::Handle<LevelScriptedObject>& getScriptedObject() const { return m_scriptedObject; }
    const std::string& getSgoId() const { return m_sgoId; }

    // The objects of the level, built at its activation in this order.
    std::vector<eng::Handle<ScriptBuilder> > scriptBuilders;
    std::vector<eng::Handle<SceneObjectBuilder> > sceneObjectBuilders;
    std::vector<eng::Handle<MonsterBuilder> > monsterBuilders;
    std::vector<eng::Handle<PropBuilder> > propBuilders;
    // The named shapes and paths of the level description.
    std::vector<std::pair<std::string, eng::Handle<Shape> > > shapes;
    std::vector<std::pair<std::string, std::vector<glm::vec3> > > paths;
    // The camera zoom the level starts with (the level script's setZoom).
    float defaultZoom = 0.0f;
    // Null: the level reports no metrics.
    eng::Handle<LevelMetricsObserverFactory> metricsObserverFactory;

private:
    std::string m_sgoId;
    std::string m_overrides;
    eng::Handle<LevelScriptedObject> m_scriptedObject;
};

} // namespace LevelServer

#endif
