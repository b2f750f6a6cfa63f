// Kinds of the level description's element tags, for tags that the root element does not
// handle by name.
#ifndef LEVELSERVER_LEVELDATA_ELEMENTKIND_H
#define LEVELSERVER_LEVELDATA_ELEMENTKIND_H

#include <string>

namespace LevelServer {

enum ElementKind {
    KIND_ACCESS_POINT = 0, // "accessPoint"
    KIND_DEPENDENT = 1,    // "dependent"
    KIND_EMPTY = 2,        // "empty"
    KIND_GROUP = 3,        // "group"
    KIND_MODEL = 4,        // "model"
    KIND_SCRIPT = 5,       // "script"
    KIND_STATIC_FX = 6,    // "staticFx"
    KIND_TRIP_ZONE = 7,    // "tripZone"
    KIND_TRIP_VERT = 8,    // "tripVert"
    KIND_TRIP_WIRE = 9,    // "tripWire"
    KIND_PREFAB = 10,      // "prefab"
    KIND_MONSTER = 11,     // "monster"
    KIND_PATH_NODE = 12,   // "pathNode"
    KIND_QUEST = 13        // "quest"
};

// The kind of the first name of the table, in byte order, that is not less than the tag: an
// exact name gives its own kind, any other tag the kind of the next name ("tripX" gives
// KIND_TRIP_ZONE, "Model" KIND_ACCESS_POINT). A tag that sorts after "tripZone" throws
// eng::IllegalArgumentException "unknown enumeration value <tag>".
ElementKind elementKindFromName(const std::string& tag);

} // namespace LevelServer

#endif
