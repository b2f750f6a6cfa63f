// Helpers of the resource tests: locators registered for one test, and a cache whose load a test
// scripts.
#ifndef THQ_TESTS_CLIENT_RESOURCE_RESOURCEFIXTURES_H
#define THQ_TESTS_CLIENT_RESOURCE_RESOURCEFIXTURES_H

#include "resource/ResourceCache.h"
#include "resource/ResourceLocation.h"

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace resourcetest {

// A locator that has the names it was given (as file sources named like them) and counts the
// look-ups; names can be added while it is registered.
class NameLocator : public eng::ResourceLocator {
public:
    explicit NameLocator(const std::set<std::string>& names = std::set<std::string>(), bool listed = true)
        : m_names(names), m_listed(listed), asked(0) {}

    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        ++asked;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_names.count(name)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::FileResourceSource(name));
    }
    void listResources(std::vector<eng::Handle<eng::ResourceSource> >& list, const std::string& prefix) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_listed) return;
        for (const std::string& name : m_names)
            if (name.compare(0, prefix.size(), prefix) == 0)
                list.push_back(eng::Handle<eng::ResourceSource>(new eng::FileResourceSource("cgo/" + name)));
    }
    void add(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.insert(name);
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_names;
    // A locator of definitions made in memory answers look-ups but lists nothing.
    bool m_listed;

public:
    std::atomic<int> asked;
};

// Registers a locator for the kinds of the given locations for the scope of a test.
class ScopedLocator {
public:
    ScopedLocator(const std::vector<const GameClient::ResourceLocation*>& locations,
                  const std::set<std::string>& names, bool listed = true)
        : locator(new NameLocator(names, listed)) {
        for (const GameClient::ResourceLocation* l : locations) {
            m_kinds.push_back(l->kind);
            eng::ResourceLocatorTool::addLocator(l->kind, locator);
        }
    }
    ~ScopedLocator() {
        for (int kind : m_kinds) eng::ResourceLocatorTool::removeLocator(kind, locator);
    }
    ScopedLocator(const ScopedLocator&) = delete;
    ScopedLocator& operator=(const ScopedLocator&) = delete;

    eng::Handle<NameLocator> locator;

private:
    std::vector<int> m_kinds;
};

// A resource that remembers the name it was loaded for.
class NamedResource : public virtual EngObject {
public:
    explicit NamedResource(const std::string& n) : name(n) {}
    const std::string name;
};

// A cache whose load a test scripts; by default it makes a NamedResource of the base name. Its
// substitute is "error.afe" under Model when withDefault is set.
class ScriptedCache : public GameClient::ResourceCache {
public:
    typedef std::function<Resource(const GameClient::ResourceRequest&, GameClient::ResourceLoaderBucket*)> LoadFn;

    explicit ScriptedCache(bool withDefault = false) : m_withDefault(withDefault), loads(0) {}

    Resource load(const GameClient::ResourceRequest& request, const Source&,
                  GameClient::ResourceLoaderBucket* bucket) override {
        ++loads;
        if (loadFn) return loadFn(request, bucket);
        return Resource(new NamedResource(request.baseName));
    }
    GameClient::ResourceRequest makeRequest() override {
        if (!m_withDefault) return ResourceCache::makeRequest();
        return request(GameClient::ResourceLocation::Model, "error.afe");
    }

    GameClient::ResourceRequest request(const GameClient::ResourceLocation& location, const std::string& name,
                                        int32_t flag = 1) {
        return GameClient::ResourceRequest{this, &location, name, location.stripExtension(name), flag};
    }
    size_t loadedCount() {
        Lock lock(*this);
        return loaded.size();
    }
    size_t sourceCount() {
        Lock lock(*this);
        return sources.size();
    }

    LoadFn loadFn;

private:
    bool m_withDefault;

public:
    std::atomic<int> loads;
};

inline std::string nameOf(const eng::Handle<EngObject>& resource) {
    const NamedResource* r = dynamic_cast<const NamedResource*>(resource.get());
    return r ? r->name : std::string("(none)");
}

} // namespace resourcetest

#endif
