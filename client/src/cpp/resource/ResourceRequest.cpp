/*
 * Compares requests by the same four fields in its order and its equality, so the two agree and a
 * request can serve as a map key, and prints a request for logs.
 */
#include "resource/ResourceRequest.h"

#include "resource/ResourceLocation.h"

#include <functional>
#include <ostream>
#include <tuple>

namespace GameClient {

bool operator<(const ResourceRequest& a, const ResourceRequest& b) {
    // std::less gives a total order over pointers to unrelated objects.
    if (a.location != b.location) return std::less<const ResourceLocation*>()(a.location, b.location);
    // The sign of one compare call decides both whether the names differ and which comes first;
    // equal names fall through to the base name.
    int byName = a.name.compare(b.name);
    if (byName != 0) return byName < 0;
    int byBase = a.baseName.compare(b.baseName);
    if (byBase != 0) return byBase < 0;
    return std::less<const ResourceCache*>()(a.cache, b.cache);
}

bool operator==(const ResourceRequest& a, const ResourceRequest& b) {
    return a.location == b.location && a.cache == b.cache && a.name == b.name && a.baseName == b.baseName;
}

std::ostream& operator<<(std::ostream& os, const ResourceRequest& request) {
    os << request.baseName << '[';
    // A request without a location prints empty brackets, as in "name[]".
    if (request.location) os << request.location->name;
    return os << ']';
}

} // namespace GameClient
