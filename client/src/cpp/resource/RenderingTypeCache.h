// Turns model and animation assets into rendering types and keeps them by request: every model,
// navigation mesh, obstruction mesh and animation that a level, a definition or a menu needs
// comes through it, by way of a loader bucket. An asset that cannot be imported is answered with
// the cache's default, the model "error.afe", once the preload has fetched it.
#ifndef GAMECLIENT_RESOURCE_RENDERINGTYPECACHE_H
#define GAMECLIENT_RESOURCE_RENDERINGTYPECACHE_H

#include "resource/ResourceCache.h"

namespace GameClient {

class RenderingTypeCache : public ResourceCache {
public:
    RenderingTypeCache();
    ~RenderingTypeCache() override;

    // A RenderingType named after the request's base name (an AnimatedRenderingType under the
    // Animation location), whose initialization is added to the bucket; the default for an asset
    // that cannot be read or decoded (Error "error while importing `SOURCE': WHY"), or for an
    // animation request whose asset holds no animation (Error "error while importing `SOURCE'").
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;
    // "error.afe" under Model.
    ResourceRequest makeRequest() override;

private:
    Resource currentDefault();
};

} // namespace GameClient

#endif
