// The level server's model of one running level: every scene node of the level by id, the
// entity nodes grouped by kind, and the level's collision tree for line-of-sight tests.
//
// Entity kinds group the entity nodes: 1 character, 2 monster, 4 scene object, 8 prop; a kind
// mask is their bitwise OR. The lists of the four kinds exist from construction.
//
// The scene builder (leveldata/SceneBuilder.h) constructs the scene with the static nodes of the
// level description: scene-object nodes, which join the kind-4 list, and script nodes, which are
// filed by id only. The level binds itself to the scene afterwards.
//
// Everything here runs on the worker thread of the level server's task queue and takes no lock;
// the level tree is shared with the other scenes of the same level key through the instance's
// static-scene cache (levelscene/StaticSceneManager.h).
#ifndef LEVELSERVER_LEVELSCENE_SCENE_H
#define LEVELSERVER_LEVELSCENE_SCENE_H

#include "levelscene/SceneNode.h"
#include "lua/LuaState.h"

#include <eng/Handle>

#include <IceUtil/Time.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace LevelServer {

class GameTaskQueue;
class LSInstance;
class ServerBIHTree;

class Scene : public virtual EngObject {
public:
    enum EntityKind : uint8_t { KIND_NONE = 0, KIND_CHARACTER = 1, KIND_MONSTER = 2, KIND_SCENE_OBJECT = 4, KIND_PROP = 8 };

    // The scene builder's nodes by element id.
    typedef std::map<std::string, eng::Handle<SceneNode> > NodeMap;
    typedef std::list<eng::Handle<EntityNode> > EntityList;
    typedef std::map<uint8_t, EntityList> EntitiesByKind;
    // A node filed by id: its kind, and for a node of a kind its place in that kind's list.
    struct NodeEntry {
        eng::Handle<SceneNode> node;
        uint8_t kind;
        EntityList::iterator position; // only for a kind other than KIND_NONE
    };
    typedef std::map<std::string, NodeEntry> NodesByName;
    // Node pointers that a listener pass reads; the scene keeps the nodes alive meanwhile.
    typedef std::map<uint8_t, std::vector<SceneNode*> > NodePointersByKind;

    // Files the builder's nodes in id order: a scene-object node in the kind-4 list, a script
    // node by id only, any other node by id only after a Warn ("unknown scene node `<id>'" and
    // the node as it prints itself). An empty node handle is logged the same way and not filed.
    // The luaState is not owned. The tick's clocks start at the task queue's current time; an
    // empty task queue is the null-handle failure.
    Scene(const eng::Handle<LSInstance>& levelServer, const eng::Handle<GameTaskQueue>& taskQueue,
          lua_State* luaState, const std::string& levelName, const eng::Handle<ServerBIHTree>& levelTree,
          const NodeMap& nodes);
    ~Scene() override;

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The node filed under the id, or null; not counted.
    SceneNode* findNode(const std::string& id) const;

    // Releases what the scene shares with others: tells the instance's static-scene cache that
    // the scene no longer uses its level tree, and lets go of the nodes filed by id.
    void shutdown();

    const eng::Handle<LSInstance>& getLevelServer() const { return m_levelServer; }
    const eng::Handle<GameTaskQueue>& getTaskQueue() const { return m_taskQueue; }
    const std::string& getLevelName() const { return m_levelName; }
    const eng::Handle<ServerBIHTree>& getLevelTree() const { return m_levelTree; }
    const NodesByName& getNodesByName() const { return m_nodesByName; }
    const EntitiesByKind& getEntitiesByKind() const { return m_entitiesByKind; }

private:
    eng::Handle<LSInstance> m_levelServer;
    eng::Handle<GameTaskQueue> m_taskQueue;
    std::string m_levelName;
    eng::Handle<ServerBIHTree> m_levelTree;
    // Collision trees of the scene objects that obstruct now, by scene-object id.
    std::map<std::string, eng::Handle<ServerBIHTree> > m_obstructionTrees;
    NodesByName m_nodesByName;
    EntitiesByKind m_entitiesByKind;
    IceUtil::Time m_lastTickTime;
    IceUtil::Time m_lastUpdateTime;
    IceUtil::Time m_lastPublishTime;
    // Nodes registered or removed since the last listener pass; removedNodes keeps the removed
    // ones alive until then.
    NodePointersByKind m_addedOrChanged;
    NodePointersByKind m_removed;
    std::vector<eng::Handle<SceneNode> > m_removedNodes;
    LuaState m_luaState;
    // The type codes that the scene's filter factories copy into their filters.
    std::vector<int32_t> m_anyTypes;
    std::vector<int32_t> m_beingTypes;
    std::vector<int32_t> m_monsterTypes;
    std::vector<int32_t> m_characterTypes;
    std::vector<int32_t> m_propTypes;
};

} // namespace LevelServer

#endif
