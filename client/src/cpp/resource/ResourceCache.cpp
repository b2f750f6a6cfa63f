/*
 * Keeps located sources and loaded resources in two maps, both keyed by request and guarded by the
 * object's own lock. getOrLoad returns a loaded resource if there is one; otherwise it finds the
 * source and has the subclass's load build the resource, without holding the lock during that
 * step. snapshot and restoreToSnapshot bring the cache back to an earlier set of requests. For the
 * default, requestDefault has to come first and its load has to finish before getDefault can store
 * the result.
 */
#include "resource/ResourceCache.h"

#include "resource/ResourceLocation.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ShutdownException.h"

#include <eng/Logger>

#include <exception>
#include <vector>

namespace GameClient {

namespace {
eng::Logger resourceCacheLogger("com.corvane.client.resource.ResourceCache", __FILE__);
}

ResourceCache::ResourceCache() {}

ResourceCache::~ResourceCache() { ENG_LOG_TRACE(resourceCacheLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

// Leaves the snapshot and the default in place, so find goes on answering with the default
// afterwards.
void ResourceCache::clear() {
    Lock lock(*this);
    sources.clear();
    loaded.clear();
}

void ResourceCache::remove(const ResourceRequest& request) {
    Lock lock(*this);
    sources.erase(request);
    loaded.erase(request);
}

ResourceRequest ResourceCache::makeRequest() {
    return ResourceRequest{this, &ResourceLocation::Unknown, std::string(), std::string(), 1};
}

// Looks only among loaded resources and starts no load. A miss gives the default, which is empty
// until getDefault has stored one.
ResourceCache::Resource ResourceCache::find(const ResourceLocation& location, const std::string& name) {
    ResourceRequest request{this, &location, name, location.stripExtension(name), 1};
    Lock lock(*this);
    std::map<ResourceRequest, Resource>::const_iterator it = loaded.find(request);
    return it != loaded.end() ? it->second : defaultResource;
}

ResourceCache::Resource ResourceCache::getOrLoad(const ResourceRequest& request, ResourceLoaderBucket* bucket) {
    Resource resource = findLoaded(request);
    if (resource) return resource;
    Source source = locateSource(request);
    if (!source) return Resource();
    return loadAndAdd(request, source, bucket);
}

ResourceCache::Source ResourceCache::locateSource(const ResourceRequest& request) {
    Lock lock(*this);
    std::map<ResourceRequest, Source>::const_iterator it = sources.find(request);
    if (it != sources.end()) return it->second;
    // The lock is held during locate, so two threads do not search for the same source at once. A
    // source that was not found is not remembered, and the next call searches again.
    Source source = request.location->locate(request);
    if (source) sources.insert(std::make_pair(request, source));
    return source;
}

ResourceCache::Resource ResourceCache::findLoaded(const ResourceRequest& request) {
    Lock lock(*this);
    std::map<ResourceRequest, Resource>::const_iterator it = loaded.find(request);
    return it != loaded.end() ? it->second : Resource();
}

ResourceCache::Resource ResourceCache::loadAndAdd(const ResourceRequest& request, const Source& source,
                                                  ResourceLoaderBucket* bucket) {
    ENG_LOG_TRACE(resourceCacheLogger, "loading `%s' (source = `%s')", request, source);
    Resource resource;
    try {
        resource = load(request, source, bucket);
    } catch (const ShutdownException&) {
        // Caught ahead of the general handlers so that a shutdown reaches the caller instead of
        // turning into an empty resource.
        throw;
    } catch (const std::exception& e) {
        ENG_LOG_WARN(resourceCacheLogger, "loading of `%s' raised unexpected exception: %s", request, e.what());
        return Resource();
    } catch (...) {
        ENG_LOG_WARN(resourceCacheLogger, "loading of `%s' raised unknown exception", request);
        return Resource();
    }
    if (resource) {
        ENG_LOG_TRACE(resourceCacheLogger, "adding `%s' to cache", request);
        Lock lock(*this);
        // insert keeps an entry that is already there, so the first resource stored for a request
        // is the one later lookups get.
        loaded.insert(std::make_pair(request, resource));
    }
    return resource;
}

void ResourceCache::snapshot() {
    size_t count;
    {
        Lock lock(*this);
        snapshotRequests.clear();
        // The requests come from the sources, not from the loaded resources: one that is located
        // but not yet loaded belongs to the snapshot, and its resource survives a restore even if
        // it is loaded later.
        for (std::map<ResourceRequest, Source>::const_iterator it = sources.begin(); it != sources.end(); ++it)
            snapshotRequests.insert(snapshotRequests.end(), it->first);
        count = snapshotRequests.size();
    }
    ENG_LOG_DEBUG(resourceCacheLogger, "snapshot stored %llu assets", static_cast<unsigned long long>(count));
}

void ResourceCache::restoreToSnapshot() {
    size_t before;
    std::set<ResourceRequest> stale;
    {
        Lock lock(*this);
        before = loaded.size();
        // Both maps are searched because either can hold a request that the other lacks. With a
        // snapshot of {A, B}, a later C found in both maps enters the set once and is removed
        // once.
        for (std::map<ResourceRequest, Source>::const_iterator it = sources.begin(); it != sources.end(); ++it)
            if (!snapshotRequests.count(it->first)) stale.insert(it->first);
        for (std::map<ResourceRequest, Resource>::const_iterator it = loaded.begin(); it != loaded.end(); ++it)
            if (!snapshotRequests.count(it->first)) stale.insert(it->first);
    }
    // Without the lock: a subclass's remove takes it itself (and may do more, such as giving a
    // sound buffer back).
    for (std::set<ResourceRequest>::const_iterator it = stale.begin(); it != stale.end(); ++it) remove(*it);
    size_t after;
    {
        Lock lock(*this);
        after = loaded.size();
    }
    // Other threads may add resources while the lock is free during the removals. The comparison
    // keeps the unsigned difference from wrapping: 5 before and 6 after logs 0.
    ENG_LOG_DEBUG(resourceCacheLogger, "restoreToSnapshot: erased %llu assets",
                  static_cast<unsigned long long>(before >= after ? before - after : 0));
}

std::set<ResourceRequest> ResourceCache::getHeldRequests() {
    Lock lock(*this);
    std::set<ResourceRequest> held;
    for (std::map<ResourceRequest, Source>::const_iterator it = sources.begin(); it != sources.end(); ++it)
        held.insert(it->first);
    for (std::map<ResourceRequest, Resource>::const_iterator it = loaded.begin(); it != loaded.end(); ++it)
        held.insert(it->first);
    return held;
}

void ResourceCache::requestDefault(ResourceLoaderBucket* bucket) {
    ResourceRequest request = makeRequest();
    // Unknown is what the base class's makeRequest gives, and it stands for a cache without a
    // default.
    if (request.location == &ResourceLocation::Unknown || !bucket) return;
    bucket->request(request);
}

ResourceCache::Resource ResourceCache::getDefault() {
    ResourceRequest request = makeRequest();
    if (request.location == &ResourceLocation::Unknown) return Resource();
    // This only looks the default up. If it has not been loaded yet, an empty resource is stored
    // and returned.
    Resource resource = findLoaded(request);
    // find reads the default on other threads (the main thread looks textures up while the
    // preload is still running on the worker).
    Lock lock(*this);
    defaultResource = resource;
    return resource;
}

} // namespace GameClient
