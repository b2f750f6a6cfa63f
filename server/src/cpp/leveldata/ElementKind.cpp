#include "leveldata/ElementKind.h"

#include <eng/Exception>
#include <eng/Format>

#include <algorithm>
#include <iterator>

namespace LevelServer {

namespace {

struct KindName {
    const char* name;
    ElementKind kind;
};

// Sorted by name in byte order (upper case before lower case): the lookup bisects it.
const KindName KIND_NAMES[] = {
    {"accessPoint", KIND_ACCESS_POINT}, {"dependent", KIND_DEPENDENT}, {"empty", KIND_EMPTY},
    {"group", KIND_GROUP},              {"model", KIND_MODEL},         {"monster", KIND_MONSTER},
    {"pathNode", KIND_PATH_NODE},       {"prefab", KIND_PREFAB},       {"quest", KIND_QUEST},
    {"script", KIND_SCRIPT},            {"staticFx", KIND_STATIC_FX},  {"tripVert", KIND_TRIP_VERT},
    {"tripWire", KIND_TRIP_WIRE},       {"tripZone", KIND_TRIP_ZONE},
};

} // namespace

ElementKind elementKindFromName(const std::string& tag) {
    const KindName* end = std::end(KIND_NAMES);
    // std::string's comparison is byte-wise, a prefix sorting first.
    const KindName* found = std::lower_bound(std::begin(KIND_NAMES), end, tag,
                                             [](const KindName& entry, const std::string& t) { return t.compare(entry.name) > 0; });
    if (found == end) {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %s", tag));
    }
    return found->kind;
}

} // namespace LevelServer
