// The key of one request for a resource: which cache serves it, the location it is looked up
// under, the name as asked for and that name without the location's extension.
#ifndef GAMECLIENT_RESOURCE_RESOURCEREQUEST_H
#define GAMECLIENT_RESOURCE_RESOURCEREQUEST_H

#include <cstdint>
#include <iosfwd>
#include <string>

namespace GameClient {

class ResourceCache;
class ResourceLocation;

struct ResourceRequest {
    // Not counted: the cache outlives its requests.
    ResourceCache* cache;
    // A static location.
    const ResourceLocation* location;
    std::string name;
    // name after location->stripExtension.
    std::string baseName;
    // Passed through to the cache's load; 1 unless a request sets 0.
    int32_t flag;
};

// Orders by location identity, name, base name, then cache identity. The flag takes no part: two
// requests that differ only in it are one key, so they share one loaded resource.
bool operator<(const ResourceRequest& a, const ResourceRequest& b);
bool operator==(const ResourceRequest& a, const ResourceRequest& b);
inline bool operator!=(const ResourceRequest& a, const ResourceRequest& b) { return !(a == b); }

// "<baseName>[<location name>]", as log lines show a request.
std::ostream& operator<<(std::ostream& os, const ResourceRequest& request);

} // namespace GameClient

#endif
