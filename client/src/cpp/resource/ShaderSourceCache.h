// Shader sources of the engine's shader manager, by request.
#ifndef GAMECLIENT_RESOURCE_SHADERSOURCECACHE_H
#define GAMECLIENT_RESOURCE_SHADERSOURCECACHE_H

#include "resource/ResourceCache.h"

namespace GameClient {

class ShaderSourceCache : public ResourceCache {
public:
    // The shader manager's source for it (vertex or fragment by its name); its failures are the
    // cache base's to log.
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;
};

} // namespace GameClient

#endif
