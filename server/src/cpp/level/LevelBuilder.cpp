/*
 * Turns one level description into a level instance in fixed stages. The scene is built first,
 * then the level data is walked by a visitor that makes the path finder and topic and fills the
 * builder's lists. Only after the walk can the level be constructed, and the monster and prop
 * builders, which hold it, follow from the elements the visitor kept. A failure after the scene
 * exists empties the builder lists and tears down the level or, if there is none yet, the scene.
 * The level script is loaded separately, through a request whose answer comes back to the builder,
 * and can query the builder through the Lua method table.
 */
#include "level/LevelBuilder.h"

#include "database/DatabaseBatch.h"
#include "level/LevelManagerI.h"
#include "level/MonsterBuilder.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "level/Script.h"
#include "leveldata/AccessPointElement.h"
#include "leveldata/LevelData.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/PathElement.h"
#include "leveldata/SceneBuilder.h"
#include "leveldata/ScriptInstanceElement.h"
#include "leveldata/ScriptableElement.h"
#include "leveldata/ShapeElement.h"
#include "levelscene/Scene.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "listeners/LevelTopic.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptableTraits.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/AnimationDurations.h"
#include "util/Shape.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>

#include <Ice/Instrumentation.h>

#include <exception>

namespace LevelServer {

namespace {

eng::Logger levelBuilderLogger("com.corvane.server.level.LevelBuilder", "server/src/cpp/level/LevelBuilder");

class LevelBuilderTraits : public ScriptableBuilderTraits {
public:
    typedef LevelBuilder Class;
    const char* className() const override { return "LevelBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        // The base's arrays go in before the builder's own, the same order the entity traits keep.
        ScriptableBuilderTraits::getMethods(arrays);
        arrays.push_back(LevelBuilder::luaMethods);
    }
};

// Builders are made by the level manager only: scripts cannot construct one.
LuaAdapter<LevelBuilderTraits> levelBuilderAdapter;

// Passes the handle through so that a call can be chained on it, and turns an empty one into the
// null-handle failure. The result refers to the argument itself, so it is valid only as long as
// the caller's handle.
const eng::Handle<LSInstance>& required(const eng::Handle<LSInstance>& server) {
    if (!server)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return server;
}

} // namespace

Ice::Instrumentation::ObserverPtr LevelMetricsObserverFactory::observeLevelSession(
    const eng::Handle<Database::Player>&, const LevelInfo&) {
    return nullptr;
}

// The null entry closes the list, since the header declares the array without a length. New
// methods go before it.
LuaInvocation* LevelBuilder::luaMethods[] = {
    luaMethod("setZoom", &LevelBuilder::setZoom),
    luaMethod("getScene", &LevelBuilder::getScene),
    luaMethod("isHardcore", &LevelBuilder::isHardcore),
    luaMethod("isIosServer", &LevelBuilder::isIosServer),
    luaMethod("isPS4Server", &LevelBuilder::isPS4Server),
    luaMethod("isSteamServer", &LevelBuilder::isSteamServer),
    luaMethod("getLevelName", &LevelBuilder::getLevelName),
    luaMethod("getFlushTimeout", &LevelBuilder::getFlushTimeout),
    nullptr};

// Collects what the level takes from its description while the level data is walked. Monsters
// and props wait in the element lists: their builders need the level, which is made after the
// walk.
class LevelBuilder::Visitor : public LevelDataVisitor {
public:
    Visitor(LevelBuilder& builder, SceneBuilder& sceneBuilder) : m_builder(builder), m_sceneBuilder(sceneBuilder) {}

    // Makes the path finder and the topic before any element is visited: visit(ModelElement&)
    // hands both to its builders, which would otherwise get empty handles.
    bool begin(LevelData& data) override {
        const eng::Handle<PathFinderFactory>& factory = required(m_builder.m_server)->getPathFinderFactory();
        if (!factory)
            throw eng::NullHandleException(__FILE__, __LINE__);
        m_builder.m_pathFinder = factory->createPathFinder(data.getName(), data.getGridData());
        // The name the level instance gives itself.
        m_builder.m_topic = new LevelTopic(LevelI::instanceKey(m_builder.m_info), m_builder.m_scene);
        return true;
    }

    void visit(AccessPointElement& element) override {
        // Exactly "Entrance": other render types, in any spelling, are exits and markers.
        if (element.getRenderType() != "Entrance")
            return;
        // LevelI takes the collected list in its constructor, so an entrance has to be found
        // during the walk to count.
        m_builder.m_entrances.push_back(
            new AccessPoint(std::string(), element.getNode()->getWorldTranslation(), element.getHeading()));
    }

    void visit(ModelElement& element) override {
        // A model without a game object is scenery, which the scene's static geometry covers.
        if (element.getGoId().empty())
            return;
        // The lookup needs the scene already built by the same SceneBuilder. A node of another
        // type makes the cast null, and the builder is then made with an empty node handle.
        const eng::Handle<SceneObjectNode> node(
            dynamic_cast<SceneObjectNode*>(m_sceneBuilder.findNode(element.getId())));
        m_builder.sceneObjectBuilders.push_back(new SceneObjectBuilder(
            eng::Handle<ModelElement>(&element), m_builder.m_pathFinder, m_builder.m_topic, node, m_builder.m_scene));
    }

    void visit(MonsterElement& element) override { monsters.push_back(&element); }

    void visit(PropElement& element) override { props.push_back(&element); }

    // Paths, like shapes, are appended in element order as pairs. A repeated id is neither merged
    // nor rejected here, so both entries stay in the list.
    void visit(PathElement& element) override {
        m_builder.paths.push_back(std::make_pair(element.getId(), element.getPoints()));
    }

    void visit(ScriptInstanceElement& element) override {
        const eng::Handle<ScriptNode> node(dynamic_cast<ScriptNode*>(m_sceneBuilder.findNode(element.getId())));
        m_builder.scriptBuilders.push_back(
            new ScriptBuilder(eng::Handle<ScriptInstanceElement>(&element), node, m_builder.m_scene));
    }

    void visit(ShapeElement& element) override {
        m_builder.shapes.push_back(std::make_pair(element.getId(), element.getShape()));
    }

    // Read by build once the walk is over; holding handles keeps the elements available until
    // then.
    std::vector<eng::Handle<MonsterElement> > monsters;
    std::vector<eng::Handle<PropElement> > props;

private:
    LevelBuilder& m_builder;
    SceneBuilder& m_sceneBuilder;
};

// The base gets an empty level handle because the level does not exist yet. No argument is checked
// here: build does that. The script id, the level info and both flags have no real values until
// build sets them.
LevelBuilder::LevelBuilder(const eng::Handle<LSInstance>& server, const eng::Handle<GameTaskQueue>& taskQueue,
                           const eng::Handle<ScriptingManager>& scriptingManager,
                           const eng::Handle<LevelMetricsObserverFactory>& metricsObserverFactory)
    : ScriptableBuilder(eng::Handle<LevelI>()), metricsObserverFactory(metricsObserverFactory), m_server(server),
      m_taskQueue(taskQueue), m_scriptingManager(scriptingManager),
      m_flushTimeout(static_cast<int>(Database::DatabaseBatch::FULL_PASS_INTERVAL.toMilliSeconds())),
      m_publicFlag(false), m_hardcore(false) {}

// Leaves the server handle empty, so the platform queries end in the null-handle failure. The
// level info stays empty too, which is why onScriptError can fall back on the script id.
LevelBuilder::LevelBuilder(const std::string& sgoId, const std::string& overrides)
    : ScriptableBuilder(eng::Handle<LevelI>()), m_sgoId(sgoId), m_overrides(overrides),
      m_flushTimeout(static_cast<int>(Database::DatabaseBatch::FULL_PASS_INTERVAL.toMilliSeconds())),
      m_publicFlag(false), m_hardcore(false) {}

// Defined here, where the classes that the header only forward-declares are included, because the
// handles to them are released here.
LevelBuilder::~LevelBuilder() {}

eng::Handle<LevelI> LevelBuilder::build(const LevelInfo& info, const Ice::ObjectPrx& levelProxy, bool publicFlag,
                                        bool hardcore, const eng::Handle<LevelData>& levelData) {
    m_publicFlag = publicFlag;
    m_hardcore = hardcore;
    m_info = info;
    m_levelProxy = levelProxy;
    // A level named "town" gets the script id "level.town". requestScript uses this id, so with
    // the server constructor it has to come after build.
    m_sgoId = "level." + info.level;
    // Called for its check alone: further down the server is used without another test.
    required(m_server);
    if (!levelData)
        throw eng::NullHandleException(__FILE__, __LINE__);

    // Levels come from the local assets: the scene, and the level's collision tree in the
    // instance's cache, are named after the level.
    SceneBuilder sceneBuilder(m_server, m_taskQueue, m_scriptingManager, info.level);
    // Handlers are tried in order, so the null-handle one stands first to let that failure out
    // with its own type. Other exceptions derived from eng::Exception or std::exception become a
    // SceneBuilderException that carries only their message. Nothing needs releasing here, as
    // m_scene has not been assigned yet.
    try {
        m_scene = sceneBuilder.build(levelData);
    } catch (const eng::NullHandleException&) {
        throw;
    } catch (const eng::Exception& e) {
        throw SceneBuilderException(__FILE__, __LINE__, e.message());
    } catch (const std::exception& e) {
        throw SceneBuilderException(__FILE__, __LINE__, e.what());
    }

    // Declared outside the try block so that the handler can tell whether the level was already
    // made.
    eng::Handle<LevelI> level;
    try {
        Visitor visitor(*this, sceneBuilder);
        // Has to finish before the level is constructed: the topic, path finder and entrances
        // passed below are all set by the visitor.
        levelData->walk(visitor);

        // Without an asset loader the level gets an empty durations handle.
        const eng::Handle<AnimationDurations> durations(
            m_server->getAssetLoader() ? new AnimationDurations(m_server->getAssetLoader()) : nullptr);
        // The level receives this builder while its monster and prop lists are still empty; they
        // are filled just below.
        level = new LevelI(*this, m_server, m_scene, m_levelProxy, m_info, m_publicFlag, m_hardcore, m_topic,
                           m_scriptingManager, Ice::ObjectPrx(), m_pathFinder, durations, m_entrances);

        for (const eng::Handle<MonsterElement>& element : visitor.monsters)
            monsterBuilders.push_back(new MonsterBuilder(
                m_server, level, m_pathFinder, m_scene->getTaskQueue(), element->getId(), element->getEid(),
                element->getGoId(), element->getNode()->getWorldTranslation(), element->getHeading(), std::string(),
                0.0f, std::string(), std::string(), element->getParameters()));
        // Props of the description stand where the description puts them (embedded), not on the
        // ground below.
        for (const eng::Handle<PropElement>& element : visitor.props)
            propBuilders.push_back(new PropBuilder(level, m_pathFinder, element->getId(), element->getEid(),
                                                   element->getGoId(), 1, element->getNode()->getWorldTranslation(),
                                                   element->getNode()->getWorldScale(), element->getHeading(),
                                                   glm::vec3(0.0f), false, m_topic, element->getParameters(), true));
    } catch (...) {
        // Whatever was made holds the scene and the builders hold the level: let it all go.
        scriptBuilders.clear();
        sceneObjectBuilders.clear();
        monsterBuilders.clear();
        propBuilders.clear();
        // Only one of the two is called: a level that exists is destroyed, and the scene is shut
        // down directly only when no level was made.
        if (level)
            level->destroy();
        else
            m_scene->shutdown();
        // Rethrows the original exception with its type, so callers can still tell the failures
        // apart.
        throw;
    }
    return level;
}

// Returns the builder along with the level because activation still needs the builder's lists. If
// build throws, no pair is returned and the exception passes to the caller.
BuiltLevel LevelBuilder::buildLevel(const LevelBuildContext& context, const LevelInfo& info,
                                    const Ice::ObjectPrx& levelProxy, bool publicFlag, bool hardcore,
                                    const eng::Handle<LevelData>& levelData) {
    BuiltLevel built;
    built.builder = new LevelBuilder(context.instance, context.taskQueue, context.scriptingManager,
                                     context.metricsObserverFactory);
    built.level = built.builder->build(info, levelProxy, publicFlag, hardcore, levelData);
    return built;
}

// Passes this builder as the receiver of the answer, which arrives in onScriptLoaded or
// onScriptError.
void LevelBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    loader->loadSGO("level", m_sgoId, m_overrides, this);
}

void LevelBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new LevelScriptedObject(script);
}

void LevelBuilder::onScriptError(const std::string& message) {
    // The level name is empty for a builder that never ran build, so the script id names the level
    // in the log instead.
    ENG_LOG_ERROR(levelBuilderLogger, "couldn't load script for level '%s': %s", m_info.level.empty() ? m_sgoId : m_info.level,
                  message);
}

// Empty until build has made the scene.
eng::Handle<Scene> LevelBuilder::getScene() const { return m_scene; }

bool LevelBuilder::isIosServer() const { return required(m_server)->getPlatformKind() == LSInstance::PLATFORM_IOS; }

bool LevelBuilder::isPS4Server() const { return required(m_server)->getPlatformKind() == LSInstance::PLATFORM_PS4; }

bool LevelBuilder::isSteamServer() const {
    return required(m_server)->getPlatformKind() == LSInstance::PLATFORM_STEAM;
}

} // namespace LevelServer
