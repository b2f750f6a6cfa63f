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
// The level binds itself to the scene (setLevel), starts its tick once its scripts are set up
// and, at teardown, stops the tick and shuts the scene down. The tick runs every 50 ms on the
// level's task queue, measured on the queue's clock (the first tick measures from the scene's
// construction):
//
//   - every tick: the level script's "tick" with the elapsed whole milliseconds;
//   - at least 250 ms after the previous one, an update pass: the scene-object nodes, then the
//     character and monster nodes, are updated; the listener manager evaluates every listener
//     against what was added, moved, changed or removed since the previous pass; the events go
//     to the level script's "updateScene" in one batch (none: no call);
//   - at least 100 ms after the previous one, the level's topic flushes the state updates.
//
// Entity nodes come and go while the scene runs: the views add the nodes of characters, monsters
// and props and remove them again. A removed node stays alive until the next pass has reported
// it to the listeners.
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

#include <glm/vec3.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace LevelServer {

class Character;
class CharacterNode;
class GameTask;
class GameTaskQueue;
class LevelI;
class ListenerManager;
class LSInstance;
class LuaBatchRequest;
class Monster;
class MonsterNode;
class Prop;
class PropNode;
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

    // Binds the scene to its level, replacing an earlier one, and makes a new listener batch
    // for the level script's object (the level's scripted object must be there).
    void setLevel(const eng::Handle<LevelI>& level);
    // Schedules the tick, repeated every 50 ms on the task queue. The scene and its tick task
    // hold each other until stop.
    void start();
    // Cancels the tick, if it runs.
    void stop();
    // Releases what the scene shares with others and holds: tells the instance's static-scene
    // cache that the scene no longer uses its level tree, lets go of every node, the batch and
    // the level. Ends the scene's use.
    void shutdown();

    // The body of the tick task: nothing when cancelled or stopped. An exception from a node
    // update, the listener pass or a missing level or batch ends the tick where it arises (the
    // task queue logs it); what that pass had taken is dropped.
    void tick(bool cancelled);

    // Add the node of an entity that joins the scene and return it; the entity's view keeps it.
    // An id that is filed already is removed first (logged at Warn for monsters and props), so
    // that its old node is reported as removed at the next pass and never stays behind
    // unremovable. Character and monster nodes wait for the next listener pass as added; prop
    // nodes only join their kind list and the id map.
    eng::Handle<CharacterNode> addCharacterNode(const eng::Handle<Character>& character);
    eng::Handle<MonsterNode> addMonsterNode(const eng::Handle<Monster>& monster);
    eng::Handle<PropNode> addPropNode(const eng::Handle<Prop>& prop);
    // Files the node under its id with its kind and place in the kind list (an earlier entry of
    // the id stays) and marks it added for the next listener pass.
    eng::Handle<EntityNode> registerEntityNode(const eng::Handle<EntityNode>& node, uint8_t kind,
                                               EntityList::iterator position);
    // Takes the node of the id out of the scene: the next pass reports it removed, and every
    // listener it owns goes at once. An unknown id changes nothing. A node of no kind (a script
    // node) leaves the id map only.
    void removeNode(const std::string& id);

    // The node filed under the id, or null; not counted.
    SceneNode* findNode(const std::string& id) const;

    // The collision tree of a scene object while it obstructs; an empty tree forgets the id.
    void setObstructionTree(const std::string& id, const eng::Handle<ServerBIHTree>& tree);

    // Whether the level's geometry, or a scene object other than the target, blocks the line
    // from `point` to the target's eye point. The level tree counts triangles from either side,
    // scene objects only those the line meets from their front.
    bool isLineBlocked(const glm::vec3& point, const SceneNode& target) const;
    // False when either node is missing; otherwise whether the line from `from`'s eye point to
    // `to` is free.
    bool hasLineOfSight(const SceneNode* from, const SceneNode* to) const;

    const eng::Handle<LSInstance>& getLevelServer() const { return m_levelServer; }
    const eng::Handle<GameTaskQueue>& getTaskQueue() const { return m_taskQueue; }
    const std::string& getLevelName() const { return m_levelName; }
    const eng::Handle<ServerBIHTree>& getLevelTree() const { return m_levelTree; }
    const NodesByName& getNodesByName() const { return m_nodesByName; }
    const EntitiesByKind& getEntitiesByKind() const { return m_entitiesByKind; }
    const std::map<std::string, eng::Handle<ServerBIHTree> >& getObstructionTrees() const {
        return m_obstructionTrees;
    }
    const eng::Handle<ListenerManager>& getListenerManager() const { return m_listenerManager; }
    const eng::Handle<LuaBatchRequest>& getLuaBatch() const { return m_luaBatch; }
    const eng::Handle<LevelI>& getLevel() const { return m_level; }
    // The nodes waiting for the next listener pass.
    const NodePointersByKind& getAddedOrChanged() const { return m_addedOrChanged; }
    const NodePointersByKind& getRemoved() const { return m_removed; }
    LuaState& getLuaState() { return m_luaState; }

private:
    // The update pass of the tick; `dt` in seconds.
    void updatePass(float dt);
    // Files a new entity node at the end of its kind's list, after removing a node of the same
    // id; `warn` logs that removal.
    EntityList::iterator appendToKind(const eng::Handle<EntityNode>& node, uint8_t kind, bool warn);

    eng::Handle<LSInstance> m_levelServer;
    eng::Handle<GameTaskQueue> m_taskQueue;
    std::string m_levelName;
    eng::Handle<ServerBIHTree> m_levelTree;
    // Collision trees of the scene objects that obstruct now, by scene-object id.
    std::map<std::string, eng::Handle<ServerBIHTree> > m_obstructionTrees;
    eng::Handle<ListenerManager> m_listenerManager;
    NodesByName m_nodesByName;
    EntitiesByKind m_entitiesByKind;
    eng::Handle<GameTask> m_tickTask;
    IceUtil::Time m_lastTickTime;
    IceUtil::Time m_lastUpdateTime;
    IceUtil::Time m_lastPublishTime;
    // Nodes registered or removed since the last listener pass; removedNodes keeps the removed
    // ones alive until then.
    NodePointersByKind m_addedOrChanged;
    NodePointersByKind m_removed;
    std::vector<eng::Handle<SceneNode> > m_removedNodes;
    eng::Handle<LuaBatchRequest> m_luaBatch;
    LuaState m_luaState;
    eng::Handle<LevelI> m_level;
    // The type codes that the scene's filter factories copy into their filters.
    std::vector<int32_t> m_anyTypes;
    std::vector<int32_t> m_beingTypes;
    std::vector<int32_t> m_monsterTypes;
    std::vector<int32_t> m_characterTypes;
    std::vector<int32_t> m_propTypes;
};

} // namespace LevelServer

#endif
