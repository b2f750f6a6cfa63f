// Turns a loaded level description into the level's scene (levelscene/Scene.h).
//
// The builder walks the element tree, makes a scene-object node for every model that names a
// script and a script node for every script instance, takes the level's collision tree from the
// instance's static-scene cache (building it from the navigation model when the cache has none
// for the level key) and constructs the scene over those nodes. The level builder makes one
// builder on its stack per level and, while it builds the level's entities, asks it for the
// node of each element.
//
// One thread at a time; only the static-scene cache is shared between builders.
#ifndef LEVELSERVER_LEVELDATA_SCENEBUILDER_H
#define LEVELSERVER_LEVELDATA_SCENEBUILDER_H

#include <eng/Handle>

#include <map>
#include <string>

namespace LevelServer {

class GameTaskQueue;
class LevelData;
class LSInstance;
class Scene;
class SceneNode;
class ScriptingManager;

class SceneBuilder {
public:
    // The level key names the level's tree in the static-scene cache and is the scene's name.
    // Nothing is read from the handles until build.
    SceneBuilder(const eng::Handle<LSInstance>& instance, const eng::Handle<GameTaskQueue>& taskQueue,
                 const eng::Handle<ScriptingManager>& scriptingManager, const std::string& levelKey);
    ~SceneBuilder();

    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    // Runs once per builder. Of two elements with one id, the first gets the node. Without a
    // navigation model the level's tree holds no triangle. An empty level data, a level data
    // without a root, an empty instance or scripting manager is the null-handle failure; a
    // closed scripting manager's LuaException and the tree build's failures pass out.
    eng::Handle<Scene> build(const eng::Handle<LevelData>& levelData);

    // The node made for the element id, or null. Not counted: valid while the builder lives.
    SceneNode* findNode(const std::string& id) const;

private:
    typedef std::map<std::string, eng::Handle<SceneNode> > NodeMap;

    eng::Handle<LSInstance> m_instance;
    eng::Handle<GameTaskQueue> m_taskQueue;
    eng::Handle<ScriptingManager> m_scriptingManager;
    std::string m_levelKey;
    NodeMap m_nodes;
};

} // namespace LevelServer

#endif
