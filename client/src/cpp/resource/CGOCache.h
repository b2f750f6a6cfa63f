// The cache of game-object definitions: one instance per definition name, shared by every node,
// FX and menu that uses it. The definition reader turns a located definition into a CGO; the cache
// also takes definitions made elsewhere (the inline definitions of a level) under their names.
// There is no substitute: a definition that cannot be made is missing.
#ifndef GAMECLIENT_RESOURCE_CGOCACHE_H
#define GAMECLIENT_RESOURCE_CGOCACHE_H

#include "resource/ResourceCache.h"

#include <eng/Handle>

namespace GameClient {

class CGO;
class DefinitionReader;

class CGOCache : public ResourceCache {
public:
    explicit CGOCache(const eng::Handle<DefinitionReader>& definitions);
    ~CGOCache() override;

    // The reader's definition named by the request's base name; empty, with a warning, when it
    // gives none (its own failures it logs itself).
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;

    // Enters the definition under its own name in the CGO location; false, keeping the one held,
    // when the cache already has a resource for that name. An empty handle fails as empty handles do.
    bool add(const eng::Handle<CGO>& cgo);

private:
    eng::Handle<DefinitionReader> m_definitions;
};
typedef eng::Handle<CGOCache> CGOCachePtr;

} // namespace GameClient

#endif
