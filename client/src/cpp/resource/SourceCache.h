// The resource sources themselves, by request: scripts and other text files that their readers
// open later.
#ifndef GAMECLIENT_RESOURCE_SOURCECACHE_H
#define GAMECLIENT_RESOURCE_SOURCECACHE_H

#include "resource/ResourceCache.h"

namespace GameClient {

class SourceCache : public ResourceCache {
public:
    // The source as its location found it.
    Resource load(const ResourceRequest& request, const Source& source, ResourceLoaderBucket* bucket) override;
};

} // namespace GameClient

#endif
