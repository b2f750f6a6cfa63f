// Level scripts watch the scene through listeners. A listener belongs to one scene node, its
// owner, named by the owner's id; it carries a filter (levelscene/ListenerFilters.h) and two
// report bits: 1 report entering, 2 report leaving. At every update pass of the scene the
// manager works out, for each listener, which entity nodes pass its filter now, compares that
// with the nodes that passed before, and adds one event per change to the scene's Lua batch:
// (listener id, entity id, 1 entered | 2 left).
//
// Listeners are evaluated by owner name (byte-wise), listeners of one owner in the order they
// were added; the events reach the batch in that order. A listener reports nothing before its
// first pass, which tests every entity of its kinds; after that it re-tests only the beings
// that moved, the nodes added or whose alive state changed, and the removed ones, unless its
// owner is a being that moved, which re-tests everything of its kinds. A listener never
// reports its own owner.
//
// The sets of nodes inside hold plain node pointers: the scene keeps a removed node alive until
// the pass after its removal, which takes it out of every set. The line-of-sight filters'
// pending sets, which outlive passes, are purged at once by forgetNode when the scene removes a
// node.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVELSCENE_LISTENERMANAGER_H
#define LEVELSERVER_LEVELSCENE_LISTENERMANAGER_H

#include "levelscene/Scene.h"

#include <eng/Handle>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace LevelServer {

class EntityNode;
class InLosFilter;
class ListenerFilter;
class LuaBatchRequest;
class SceneNode;

// What one listener pass reads of the scene: every node by id, the entity nodes of each kind,
// and, per kind, the nodes added (or whose alive state changed), the beings that moved and the
// nodes removed since the previous pass. Kinds ascend in every map.
struct ListenerPass {
    const Scene::NodesByName& nodesByName;
    const Scene::EntitiesByKind& entitiesByKind;
    const Scene::NodePointersByKind& addedOrChanged;
    const Scene::NodePointersByKind& moved;
    const Scene::NodePointersByKind& removed;
    const eng::Handle<LuaBatchRequest>& batch;
};

class ListenerManagerListener : public virtual EngObject {
public:
    enum Flags : uint8_t { REPORT_ENTERED = 1, REPORT_LEFT = 2 };

    ListenerManagerListener(int32_t id, const std::string& name, const eng::Handle<ListenerFilter>& filter,
                            uint8_t flags);
    ~ListenerManagerListener() override;

    ListenerManagerListener(const ListenerManagerListener&) = delete;
    ListenerManagerListener& operator=(const ListenerManagerListener&) = delete;

    // One pass. An empty filter or batch is the null-handle failure when the pass needs it.
    void evaluate(const ListenerPass& pass);
    // Takes the removed nodes out of the inside and pending sets without reporting them: what a
    // pass that failed does for the listeners it did not reach, since the removed nodes go with it.
    void forgetRemoved(const Scene::NodePointersByKind& removed);

    int32_t getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    const eng::Handle<ListenerFilter>& getFilter() const { return m_filter; }
    // The filter when it is a line-of-sight filter, else empty.
    const eng::Handle<InLosFilter>& getLosFilter() const { return m_losFilter; }
    uint8_t getFlags() const { return m_flags; }
    // The nodes that passed at their last test.
    const std::set<EntityNode*>& getInside() const { return m_inside; }
    // Null until the first pass finds the owner.
    SceneNode* getOwner() const { return m_owner; }

private:
    void test(EntityNode* node, const eng::Handle<LuaBatchRequest>& batch, bool fullCheck);
    void testKinds(const Scene::EntitiesByKind& nodes, const eng::Handle<LuaBatchRequest>& batch, bool fullCheck);
    void testKinds(const Scene::NodePointersByKind& nodes, const eng::Handle<LuaBatchRequest>& batch,
                   bool fullCheck);
    void report(const eng::Handle<LuaBatchRequest>& batch, const EntityNode* node, uint8_t flag);

    std::set<EntityNode*> m_inside; // not owning
    std::string m_name;
    SceneNode* m_owner; // not owning
    eng::Handle<ListenerFilter> m_filter;
    eng::Handle<InLosFilter> m_losFilter;
    int32_t m_id;
    uint8_t m_flags;
    bool m_ownerIsBeing;
};

class ListenerManager : public virtual EngObject {
public:
    ListenerManager();
    // Empties the pending sets of the line-of-sight filters of its listeners: filters that
    // scripts keep may outlive the scene's nodes.
    ~ListenerManager() override;

    ListenerManager(const ListenerManager&) = delete;
    ListenerManager& operator=(const ListenerManager&) = delete;

    // Adds a listener of the owner `name` and answers its id; ids start at 1 and are never
    // handed out twice. Only the low two bits of `flags` mean anything.
    int32_t addListener(const std::string& name, const eng::Handle<ListenerFilter>& filter, uint8_t flags);
    // Removes every listener of the owner; nothing is reported.
    void removeAllListeners(const std::string& name);
    // Removes the listeners of these ids; unknown ids are skipped.
    void removeListeners(const std::vector<int32_t>& ids);

    // Evaluates every listener once, by owner name, then order of addition. An exception ends
    // the pass (it reaches the scene); the listeners it did not reach still let go of the
    // removed nodes, unreported.
    void update(const Scene::NodesByName& nodesByName, const Scene::EntitiesByKind& entitiesByKind,
                const Scene::NodePointersByKind& addedOrChanged, const Scene::NodePointersByKind& moved,
                const Scene::NodePointersByKind& removed, const eng::Handle<LuaBatchRequest>& batch);

    // Takes a node that leaves the scene out of the pending set of every line-of-sight filter
    // of every listener, whatever kinds the listener accepts and however many listeners share
    // the filter. The scene calls it from removeNode; the sets of nodes inside keep the node
    // until the next pass reports it.
    void forgetNode(const SceneNode* node);

    typedef std::multimap<std::string, eng::Handle<ListenerManagerListener> > ListenersByOwner;
    typedef std::map<int32_t, eng::Handle<ListenerManagerListener> > ListenersById;
    const ListenersByOwner& getListenersByOwner() const { return m_listenersByOwner; }
    const ListenersById& getListenersById() const { return m_listenersById; }

private:
    // A line-of-sight filter that no listener here uses any more drops its pending nodes, which
    // forgetNode could no longer reach.
    void released(const eng::Handle<ListenerManagerListener>& listener);

    ListenersByOwner m_listenersByOwner;
    ListenersById m_listenersById;
    int32_t m_nextId;
};

} // namespace LevelServer

#endif
