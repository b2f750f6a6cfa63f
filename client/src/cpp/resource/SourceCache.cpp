/*
 * Answers a request with the very source handle it was given, reading nothing.
 */
#include "resource/SourceCache.h"

namespace GameClient {

ResourceCache::Resource SourceCache::load(const ResourceRequest&, const Source& source, ResourceLoaderBucket*) {
    return source;
}

} // namespace GameClient
