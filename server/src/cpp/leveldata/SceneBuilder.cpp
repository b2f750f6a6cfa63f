#include "leveldata/SceneBuilder.h"

#include "leveldata/LevelData.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/ScriptInstanceElement.h"
#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include <eng/Node>
#include <eng/Spatial>

namespace LevelServer {

namespace {

// Makes the static nodes and remembers the navigation model; every other element is ignored.
class Visitor : public LevelDataVisitor {
public:
    explicit Visitor(std::map<std::string, eng::Handle<SceneNode> >& nodes) : m_nodes(nodes) {}

    using LevelDataVisitor::visit;

    void visit(ModelElement& model) override {
        if (model.getGoId().empty() || m_nodes.count(model.getId())) return;
        const eng::Handle<SceneNode> node(new SceneObjectNode(model.getId(), model.getNode(), model.getDynamicTree(),
                                                              model.getAlternateTree(), model.getOtherParts()));
        m_nodes.emplace(model.getId(), node);
    }

    void visit(ScriptInstanceElement& script) override {
        if (m_nodes.count(script.getId())) return;
        const eng::Handle<SceneNode> node(new ScriptNode(script.getId(), script.getNode()));
        m_nodes.emplace(script.getId(), node);
    }

    void visit(NavigationElement& navigation) override { m_navigationModel = navigation.getModel(); }

    const eng::Handle<eng::Spatial>& getNavigationModel() const { return m_navigationModel; }

private:
    std::map<std::string, eng::Handle<SceneNode> >& m_nodes;
    eng::Handle<eng::Spatial> m_navigationModel;
};

eng::Handle<ServerBIHTree> buildNavigationTree(eng::Handle<eng::Spatial> model) {
    if (model) {
        // A freshly loaded model's world transforms are still the identity; without this its
        // meshes would be merged where their own node transforms do not put them.
        model->updateWorldTransform(true);
    } else {
        model = new eng::Node();
    }
    return buildLevelCollisionTree(model);
}

} // namespace

SceneBuilder::SceneBuilder(const eng::Handle<LSInstance>& instance, const eng::Handle<GameTaskQueue>& taskQueue,
                           const eng::Handle<ScriptingManager>& scriptingManager, const std::string& levelKey)
    : m_instance(instance), m_taskQueue(taskQueue), m_scriptingManager(scriptingManager), m_levelKey(levelKey) {}

SceneBuilder::~SceneBuilder() {}

eng::Handle<Scene> SceneBuilder::build(const eng::Handle<LevelData>& levelData) {
    Visitor visitor(m_nodes);
    levelData->walk(visitor);

    StaticSceneManager& cache = *m_instance->getStaticSceneManager();
    eng::Handle<ServerBIHTree> tree = cache.get(m_levelKey);
    if (!tree) {
        // Another level may add the key meanwhile; its tree then stays in the cache and this
        // scene keeps the one built here.
        tree = buildNavigationTree(visitor.getNavigationModel());
        cache.add(m_levelKey, tree);
    }

    lua_State* luaState = m_scriptingManager->getLuaState().getState();
    return new Scene(m_instance, m_taskQueue, luaState, m_levelKey, tree, m_nodes);
}

SceneNode* SceneBuilder::findNode(const std::string& id) const {
    const NodeMap::const_iterator found = m_nodes.find(id);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

} // namespace LevelServer
