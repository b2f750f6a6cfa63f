// The level server's cache of level collision trees, one per level key, shared by every level
// the server runs. Building a level's tree from its navigation model is the costly step of a
// scene build; with the cache it happens once per key for the life of the level-server
// instance, and every later level with that key takes the cached tree.
//
// The only object of the level data and navigation that levels share across threads: levels may
// be built and torn down on different threads, so get and add hold the mutex for the whole
// operation. Between a get that finds nothing and the add, another level may add the same key;
// the earlier tree then stays in the cache, and the later builder goes on with its own.
//
// The class is defined in this header so that every holder of the level-server instance, which
// makes one, links without further libraries.
#ifndef LEVELSERVER_LEVELSCENE_STATICSCENEMANAGER_H
#define LEVELSERVER_LEVELSCENE_STATICSCENEMANAGER_H

#include "levelscene/ServerBIHTree.h"

#include <eng/Handle>

#include <map>
#include <mutex>
#include <string>

namespace LevelServer {

class StaticSceneManager : public virtual EngObject {
public:
    StaticSceneManager() {}
    StaticSceneManager(const StaticSceneManager&) = delete;
    StaticSceneManager& operator=(const StaticSceneManager&) = delete;

    // The tree added under the key, or an empty handle.
    eng::Handle<ServerBIHTree> get(const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::map<std::string, eng::Handle<ServerBIHTree> >::const_iterator found = m_trees.find(key);
        return found == m_trees.end() ? eng::Handle<ServerBIHTree>() : found->second;
    }

    // Files the tree under the key unless the key has one already: the first tree stays. An
    // empty handle is not filed, so a later build can still file a tree.
    void add(const std::string& key, const eng::Handle<ServerBIHTree>& tree) {
        if (!tree) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_trees.emplace(key, tree);
    }

    // Called by a scene with its level key when it is torn down. Trees stay for the life of the
    // instance, so that a level built again later does not build its tree again: nothing changes.
    void release(const std::string&) {}

private:
    mutable std::mutex m_mutex;
    std::map<std::string, eng::Handle<ServerBIHTree> > m_trees;
};

} // namespace LevelServer

#endif
