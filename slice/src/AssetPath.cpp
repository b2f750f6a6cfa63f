/*
 * Turns asset kinds into names and back, and writes an asset's path as its name, a slash and the
 * name of its kind. One table serves both directions, so a name given by assetTypeName is read
 * back by parseAssetType as the same kind. Printing an AssetId gives the text of makeAssetPath.
 */
#include <GameContract/AssetPath.h>

#include <eng/Logger>

#include <ostream>

static eng::Logger logger("com.corvane.contract.AssetPath", __FILE__);

namespace GameContract {

namespace {

// Indexed by the kind's value.
const char* const kAssetTypeNames[] = {
    "MODEL",        "TEXTURE",       "LEVEL",         "NAVMESH",      "OBSTRUCTION",
    "THUMBNAIL",    "EDITOR",        "PATHFINDING_PREPROCESS",        "UNKNOWN",
    "ANIMATION_JAVASCRIPT",          "ANIMATION_KEYFRAME",            "ANIMATION_MODEL",
    "SGO",          "DEPRECATED_0",  "PARTICLE",      "DEPRECATED_1", "LEVEL_TEXTURE",
    "DEPRECATED_2", "FOLEY",         "SCRIPTS",       "ANIMATION",    "CGO",
    "PREFAB",       "CLIENT_LEVEL",  "SERVER_LEVEL",  "SOUND",        "MUSIC",
    "DEPENDENCY",
};
const int kAssetTypeCount = static_cast<int>(sizeof(kAssetTypeNames) / sizeof(kAssetTypeNames[0]));
static_assert(sizeof(kAssetTypeNames) / sizeof(kAssetTypeNames[0]) == DEPENDENCY + 1,
              "one name per asset kind");

} // namespace

std::string assetTypeName(int type) {
    if (type < 0 || type >= kAssetTypeCount)
        return std::string();
    return kAssetTypeNames[type];
}

// The comparison is exact, case included. When no name matches, `type` keeps the value it had, so
// the result must be tested before `type` is used.
bool parseAssetType(const std::string& name, AssetType& type) {
    for (int i = 0; i < kAssetTypeCount; ++i) {
        if (name == kAssetTypeNames[i]) {
            type = static_cast<AssetType>(i);
            return true;
        }
    }
    return false;
}

// A kind outside the table has an empty name, so an asset named "a" then gives "a/".
std::string makeAssetPath(const AssetId& id) {
    std::string path = id.name;
    path += '/';
    path += assetTypeName(static_cast<int>(id.type));
    return path;
}

std::ostream& operator<<(std::ostream& os, const AssetId& id) { return os << makeAssetPath(id); }

} // namespace GameContract
