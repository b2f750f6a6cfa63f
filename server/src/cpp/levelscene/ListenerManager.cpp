/*
 * Turns the changes of one scene pass into entered and left events. update bundles the scene's
 * maps into a ListenerPass and runs evaluate on each listener, which first drops the removed
 * nodes, then chooses the nodes worth testing; test compares the filter's verdict with m_inside
 * and reports the difference. The manager indexes the same listeners twice, by owner for the order
 * of evaluation and by id for removal and filter lookups, so adding and removing must change both
 * maps. Line-of-sight filters can be shared between listeners, and their pending sets are cleared
 * only when their last listener goes or the manager dies.
 */
#include "levelscene/ListenerManager.h"

#include "levelscene/EntityNodes.h"
#include "levelscene/ListenerFilters.h"
#include "levelscene/LuaBatchRequest.h"

namespace LevelServer {

namespace {

// The scene lists only entity nodes under a kind; a node of another class is skipped.
EntityNode* asEntityNode(SceneNode* node) { return dynamic_cast<EntityNode*>(node); }

} // namespace

// The cast to InLosFilter is made once here, so passes only test a handle. The owner is not looked
// up yet: a listener may be added before its node is in the scene.
ListenerManagerListener::ListenerManagerListener(int32_t id, const std::string& name,
                                                 const eng::Handle<ListenerFilter>& filter, uint8_t flags)
    : m_name(name), m_owner(nullptr), m_filter(filter), m_losFilter(dynamic_cast<InLosFilter*>(filter.get())),
      m_id(id), m_flags(flags), m_ownerIsBeing(false) {}

ListenerManagerListener::~ListenerManagerListener() {}

void ListenerManagerListener::evaluate(const ListenerPass& pass) {
    bool firstPass = false;
    // Until the owner turns up, every pass stops here and retries at the next. Nothing is lost by
    // skipping the removed nodes, as m_inside is still empty.
    if (!m_owner) {
        const Scene::NodesByName::const_iterator found = pass.nodesByName.find(m_name);
        if (found == pass.nodesByName.end() || !found->second.node) return;
        // Found once and never looked up again, so the owner node has to live as long as its
        // listener is evaluated. The static_cast further down relies on m_ownerIsBeing being set
        // together with it.
        m_owner = found->second.node.get();
        m_ownerIsBeing = dynamic_cast<BeingNode*>(m_owner) != nullptr;
        firstPass = true;
    }
    ListenerFilter& filter = *m_filter;

    for (const Scene::NodePointersByKind::value_type& kind : pass.removed) {
        if (!filter.matchesKind(kind.first)) continue;
        for (SceneNode* removed : kind.second) {
            if (removed == m_owner) continue;
            EntityNode* node = asEntityNode(removed);
            if (!node) continue;
            // The erase stands first in the condition so that the node goes even when leaving is
            // not reported; its result also tells whether there is anything to report.
            if (m_inside.erase(node) != 0 && (m_flags & REPORT_LEFT)) report(pass.batch, node, REPORT_LEFT);
            if (m_losFilter) m_losFilter->forgetPending(node);
        }
    }

    const bool recheck = m_losFilter && m_losFilter->advanceThrottle();

    if (firstPass) {
        testKinds(pass.entitiesByKind, pass.batch, true);
    } else if (m_ownerIsBeing && static_cast<BeingNode*>(m_owner)->getMoveState() != BeingNode::STILL) {
        // Everything looks different from an owner that moved.
        testKinds(pass.entitiesByKind, pass.batch, false);
    } else {
        // A node in both maps is tested twice, and the later test, with fullCheck set, decides
        // where it ends up.
        testKinds(pass.moved, pass.batch, false);
        testKinds(pass.addedOrChanged, pass.batch, true);
    }

    if (recheck) {
        // The loop runs over a local set, so a test that changes the filter's own pending set
        // cannot disturb it.
        const InLosFilter::NodeSet pending = m_losFilter->takePending();
        for (EntityNode* node : pending) {
            if (!node->isRemoved()) test(node, pass.batch, false);
        }
    }
}

// Leaves out the kind test on purpose: it would go through m_filter, and an empty filter may be
// what made the pass fail. Erasing a node that is not in the set does nothing, so a listener that
// got halfway can be treated again.
void ListenerManagerListener::forgetRemoved(const Scene::NodePointersByKind& removed) {
    for (const Scene::NodePointersByKind::value_type& kind : removed) {
        for (SceneNode* node : kind.second) {
            EntityNode* entity = asEntityNode(node);
            if (!entity) continue;
            m_inside.erase(entity);
            if (m_losFilter) m_losFilter->forgetPending(entity);
        }
    }
}

void ListenerManagerListener::testKinds(const Scene::EntitiesByKind& nodes, const eng::Handle<LuaBatchRequest>& batch,
                                        bool fullCheck) {
    for (const Scene::EntitiesByKind::value_type& kind : nodes) {
        if (!m_filter->matchesKind(kind.first)) continue;
        for (const eng::Handle<EntityNode>& node : kind.second) test(node.get(), batch, fullCheck);
    }
}

void ListenerManagerListener::testKinds(const Scene::NodePointersByKind& nodes,
                                        const eng::Handle<LuaBatchRequest>& batch, bool fullCheck) {
    for (const Scene::NodePointersByKind::value_type& kind : nodes) {
        if (!m_filter->matchesKind(kind.first)) continue;
        for (SceneNode* node : kind.second) {
            if (EntityNode* entity = asEntityNode(node)) test(entity, batch, fullCheck);
        }
    }
}

// Only a change of verdict makes an event, while m_inside follows the verdict whatever the flags.
// With flags = 1, a node that passes, fails and passes again gives two entered events and no left
// event, yet it is taken out in between.
void ListenerManagerListener::test(EntityNode* node, const eng::Handle<LuaBatchRequest>& batch, bool fullCheck) {
    if (!node || static_cast<SceneNode*>(node) == m_owner) return;
    const std::set<EntityNode*>::iterator found = m_inside.find(node);
    const bool wasInside = found != m_inside.end();
    // A removed node is never offered to the filter.
    const bool passes = !node->isRemoved() && m_filter->accepts(*m_owner, *node, wasInside, fullCheck);
    if (wasInside && !passes) {
        m_inside.erase(found);
        if (m_flags & REPORT_LEFT) report(batch, node, REPORT_LEFT);
    } else if (!wasInside && passes) {
        // Reported before it is inserted: if the batch throws, the node still counts as outside
        // and a later test can report it. Leaving works the other way round, so a failed report
        // never keeps the pointer.
        if (m_flags & REPORT_ENTERED) report(batch, node, REPORT_ENTERED);
        m_inside.insert(node);
    }
}

void ListenerManagerListener::report(const eng::Handle<LuaBatchRequest>& batch, const EntityNode* node,
                                     uint8_t flag) {
    batch->add(m_id, node->getId(), flag);
}

ListenerManager::ListenerManager() : m_nextId(1) {}

ListenerManager::~ListenerManager() {
    for (const ListenersById::value_type& entry : m_listenersById) {
        if (const eng::Handle<InLosFilter>& los = entry.second->getLosFilter()) los->clearPending();
    }
}

int32_t ListenerManager::addListener(const std::string& name, const eng::Handle<ListenerFilter>& filter,
                                     uint8_t flags) {
    const int32_t id = m_nextId++;
    const eng::Handle<ListenerManagerListener> listener = new ListenerManagerListener(id, name, filter, flags);
    // A multimap inserts after the entries of an equal key: listeners of one owner keep their order.
    m_listenersByOwner.insert(ListenersByOwner::value_type(name, listener));
    m_listenersById.insert(ListenersById::value_type(id, listener));
    return id;
}

void ListenerManager::removeAllListeners(const std::string& name) {
    const std::pair<ListenersByOwner::iterator, ListenersByOwner::iterator> range = m_listenersByOwner.equal_range(name);
    std::vector<eng::Handle<ListenerManagerListener> > removed;
    for (ListenersByOwner::iterator it = range.first; it != range.second; ++it) {
        m_listenersById.erase(it->second->getId());
        removed.push_back(it->second);
    }
    m_listenersByOwner.erase(range.first, range.second);
    // Runs after the whole range has left m_listenersById, because released searches that map for
    // other users. Two listeners of this owner sharing a filter would otherwise keep each other's
    // pending set alive.
    for (const eng::Handle<ListenerManagerListener>& listener : removed) released(listener);
}

void ListenerManager::removeListeners(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        const ListenersById::iterator found = m_listenersById.find(id);
        if (found == m_listenersById.end()) continue;
        // This copy keeps the listener, and the name used for the range below, alive once both
        // maps have let go. An id listed twice is simply not found the second time.
        const eng::Handle<ListenerManagerListener> listener = found->second;
        m_listenersById.erase(found);
        const std::pair<ListenersByOwner::iterator, ListenersByOwner::iterator> range =
            m_listenersByOwner.equal_range(listener->getName());
        for (ListenersByOwner::iterator it = range.first; it != range.second; ++it) {
            if (it->second->getId() == id) {
                m_listenersByOwner.erase(it);
                break;
            }
        }
        released(listener);
    }
}

void ListenerManager::released(const eng::Handle<ListenerManagerListener>& listener) {
    const eng::Handle<InLosFilter>& los = listener->getLosFilter();
    if (!los) return;
    for (const ListenersById::value_type& entry : m_listenersById) {
        if (entry.second->getLosFilter().get() == los.get()) return;
    }
    los->clearPending();
}

void ListenerManager::update(const Scene::NodesByName& nodesByName, const Scene::EntitiesByKind& entitiesByKind,
                             const Scene::NodePointersByKind& addedOrChanged, const Scene::NodePointersByKind& moved,
                             const Scene::NodePointersByKind& removed, const eng::Handle<LuaBatchRequest>& batch) {
    const ListenerPass pass = {nodesByName, entitiesByKind, addedOrChanged, moved, removed, batch};
    // Declared outside the try so that the handler resumes at the listener that threw. If the
    // second of three fails, the second and third forget the removed nodes; the first did so in
    // its own evaluate.
    ListenersByOwner::const_iterator it = m_listenersByOwner.begin();
    try {
        for (; it != m_listenersByOwner.end(); ++it) it->second->evaluate(pass);
    } catch (...) {
        // The removed nodes die with this pass; no set may keep them.
        for (; it != m_listenersByOwner.end(); ++it) it->second->forgetRemoved(removed);
        throw;
    }
}

void ListenerManager::forgetNode(const SceneNode* node) {
    EntityNode* entity = dynamic_cast<EntityNode*>(const_cast<SceneNode*>(node));
    if (!entity) return;
    for (const ListenersById::value_type& entry : m_listenersById) {
        if (const eng::Handle<InLosFilter>& los = entry.second->getLosFilter()) los->forgetPending(entity);
    }
}

} // namespace LevelServer
