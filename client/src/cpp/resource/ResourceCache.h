// The base of the client's resource caches (textures, sources, shader sources, rendering types,
// definitions, sounds). A cache maps requests to loaded resources shared by handle, remembers the
// source it located for each request, and can return to a snapshot of what it held: the client
// keeps its start-up preload that way and drops a level's resources when the level ends.
//
// A subclass supplies load (and, for a cache with a substitute for missing names, makeRequest);
// requests normally reach it through a loader bucket, which calls getOrLoad:
//
//     eng::Handle<EngObject> r = cache.getOrLoad(request, bucket);   // loaded, or empty
//     eng::Handle<EngObject> t = cache.find(ResourceLocation::Texture, "a.dds"); // never loads
//
// Threads: loads run on the main thread and on the worker. The cache's lock guards its maps and
// its default; it is held for single map operations and while a source is located, never while
// load runs, so a load may request further resources from the same cache. Two threads asking for
// one unloaded request both load it; the first result stored stays, each caller gets its own.
#ifndef GAMECLIENT_RESOURCE_RESOURCECACHE_H
#define GAMECLIENT_RESOURCE_RESOURCECACHE_H

#include "resource/ResourceRequest.h"

#include <eng/Handle>
#include <eng/ResourceSource>

#include <IceUtil/Mutex.h>

#include <map>
#include <set>
#include <string>

namespace GameClient {

class ResourceLoaderBucket;

class ResourceCache : public IceUtil::Mutex, public virtual EngObject {
public:
    typedef eng::Handle<EngObject> Resource;
    typedef eng::Handle<eng::ResourceSource> Source;

    ResourceCache();
    ~ResourceCache() override;

    // Empties sources and loaded; the snapshot and the default stay.
    virtual void clear();
    // Forgets the request's source and resource.
    virtual void remove(const ResourceRequest& request);
    // Builds the resource from its source; may queue main-thread initializers on the bucket (null
    // when the caller works without one). Runs without the cache's lock. An empty result means
    // the resource cannot be made; an exception is logged by loadAndAdd (ShutdownException passes).
    virtual Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) = 0;
    // The request of the cache's substitute for missing names; the base's, under the Unknown
    // location with an empty name, means the cache has none.
    virtual ResourceRequest makeRequest();

    // The resource loaded under (location, name), else the default (which may be empty). Never
    // loads, never locates.
    Resource find(const ResourceLocation& location, const std::string& name);
    // The loaded resource, or a fresh load; empty when no locator has the name (nothing is stored
    // then, and the next call searches again) or when the load fails.
    Resource getOrLoad(const ResourceRequest& request, ResourceLoaderBucket* bucket);
    // The source remembered for the request, else the one its location finds (remembered when
    // found). The locators are asked under the cache's lock.
    Source locateSource(const ResourceRequest& request);
    Resource findLoaded(const ResourceRequest& request);
    // Loads and stores a non-empty result; an entry already stored for the request stays, and
    // the new resource still goes to this caller.
    Resource loadAndAdd(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket);

    // Remembers every request that has a located source.
    void snapshot();
    // Removes (through the virtual remove) every request that was not remembered by the last
    // snapshot; before any snapshot that is everything. Resources added without a source (CGOs
    // that a level defines inline) go at the first restore after they came.
    void restoreToSnapshot();

    // Every request the cache holds a located source or a resource for, as a snapshot compares them.
    std::set<ResourceRequest> getHeldRequests();

    // Requests the substitute through the bucket, when the cache has one.
    void requestDefault(ResourceLoaderBucket* bucket);
    // Makes the loaded substitute the default that find answers for missing names (an empty one
    // when it is not loaded) and returns it; empty for a cache without a substitute.
    Resource getDefault();

protected:
    typedef IceUtil::Mutex::Lock Lock;

    // Guarded by the cache's own lock (this object).
    std::map<ResourceRequest, Source> sources;
    std::map<ResourceRequest, Resource> loaded;
    std::set<ResourceRequest> snapshotRequests;
    Resource defaultResource;

private:
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;
};
typedef eng::Handle<ResourceCache> ResourceCachePtr;

} // namespace GameClient

#endif
