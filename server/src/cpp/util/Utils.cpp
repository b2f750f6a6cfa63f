/*
 * Turns asset ids into bytes, converts between names and numbers for assets and movements, writes
 * object ids, and supplies the process-wide random generator and wall clock. The asset helpers
 * meet in loadAsset: assetResourceType picks the type to search under, the engine's locator yields
 * a source, and describeAssetId words the warning when there is none. Type names and their reverse
 * lookup share one table indexed by number. The generator and the clock are function-local statics
 * made on first use, while an IdGenerator carries its own counter.
 */
#include <util/Utils.h>

#include <GameContract/Asset.h>

#include <eng/Exception>
#include <eng/InputStream>
#include <eng/Logger>
#include <eng/Random>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <cmath>

static eng::Logger utilsLogger("com.corvane.server.util.Utils", __FILE__);

namespace LevelServer {

namespace {

// Indexed by asset type; 9, 10 and 11 have no name on the server.
const char* const ASSET_TYPE_NAMES[] = {
    "MODEL",        "TEXTURE",       "LEVEL",        "NAVMESH",      "OBSTRUCTION", "THUMBNAIL",
    "EDITOR",       "PATHFINDING_PREPROCESS",        "UNKNOWN",      "",            "",
    "",             "SGO",           "DEPRECATED_0", "PARTICLE",     "DEPRECATED_1", "LEVEL_TEXTURE",
    "DEPRECATED_2", "FOLEY",         "SCRIPTS",      "ANIMATION",    "CGO",         "PREFAB",
    "CLIENT_LEVEL", "SERVER_LEVEL",  "SOUND",        "MUSIC",        "DEPENDENCY"};
const int ASSET_TYPE_COUNT = sizeof(ASSET_TYPE_NAMES) / sizeof(ASSET_TYPE_NAMES[0]);
// Names are found by position, so a dropped or added entry would shift the names after it. This
// catches a changed count, but not two entries swapped.
static_assert(sizeof(ASSET_TYPE_NAMES) / sizeof(ASSET_TYPE_NAMES[0]) == 28, "asset types 0..27");

const char ID_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Must equal the number of characters in ID_DIGITS: 10 + 26 + 26.
const uint32_t ID_BASE = 62;

class WallClock : public eng::Clock {
public:
    IceUtil::Time now() const override { return IceUtil::Time::now(IceUtil::Time::Realtime); }
};

} // namespace

int assetResourceType(int assetType) {
    switch (assetType) {
    case GameContract::MODEL:
        return RESOURCE_MODEL;
    case GameContract::OBSTRUCTION:
        return RESOURCE_OBSTRUCTION;
    case GameContract::PATHFINDING_PREPROCESS:
        return RESOURCE_PATHFINDING_PREPROCESS;
    case GameContract::SGO:
        return RESOURCE_SGO;
    case GameContract::CGO:
        return RESOURCE_CGO;
    case GameContract::SERVER_LEVEL:
        return RESOURCE_SERVER_LEVEL;
    case GameContract::ANIMATION:
        return RESOURCE_ANIMATION;
    default:
        return -1;
    }
}

// The content is gathered in a local buffer and swapped in at the end, so a read that throws also
// leaves `bytes` untouched.
void loadAsset(const GameContract::AssetId& id, std::vector<unsigned char>& bytes) {
    int resourceType = assetResourceType(id.type);
    if (resourceType < 0) return;

    eng::ResourceSourceHandle source = eng::ResourceLocatorTool::locate(resourceType, id.name);
    if (!source) {
        ENG_LOG_WARN(utilsLogger, "Could not load asset: %s", describeAssetId(id));
        return;
    }

    eng::InputStreamHandle stream = source->openStream();
    const int32_t size = stream->size();
    std::vector<unsigned char> content(size > 0 ? static_cast<size_t>(size) : 0);
    // A stream may deliver less than asked per call (an inflating archive entry does), so
    // read until the size is reached or the stream ends; only a stream that ends early fails.
    int32_t total = 0;
    while (total < size) {
        int32_t n = stream->read(content.data() + total, size - total);
        // Stops on the end (0) and on a failed read (negative) alike; the check after the loop
        // turns both into the exception.
        if (n <= 0) break;
        total += n;
    }
    // The sign needs its own test: with a size of -1 the total of 0 is not below it, and the asset
    // would pass as empty. A size of 0 is valid and empties `bytes`.
    if (size < 0 || total < size) {
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("couldn't read '%llu' bytes from '%s'",
                                                 static_cast<unsigned long long>(size < 0 ? 0 : size), source));
    }
    bytes.swap(content);
}

std::string serverAssetTypeName(int type) {
    if (type < 0 || type >= ASSET_TYPE_COUNT) return std::string();
    return ASSET_TYPE_NAMES[type];
}

// An unknown name and a real "MODEL" give the same result, so callers cannot tell them apart.
int parseAssetType(const std::string& name) {
    if (name.empty()) return GameContract::MODEL;
    for (int type = 0; type < ASSET_TYPE_COUNT; ++type) {
        if (name == ASSET_TYPE_NAMES[type]) return type;
    }
    return GameContract::MODEL;
}

// Nothing ties these numbers to the contract at compile time; a change to the enumeration has to
// be repeated here by hand.
int parseMovementType(const std::string& name) {
    // GameContract::MovementType numbers (WALK 0, DASH 2, CHARGE 4, BACKUP 6); the contract's
    // level header is not worth its compile cost for four constants.
    if (name == "WALK") return 0;
    if (name == "DASH") return 2;
    if (name == "BACKUP") return 6;
    if (name == "CHARGE") return 4;
    return 0;
}

std::string describeAssetId(const GameContract::AssetId& id) {
    return id.name + "/" + serverAssetTypeName(id.type);
}

GameContract::AssetId makeAssetId(const std::string& name, int type) {
    GameContract::AssetId id;
    id.name = name;
    // The number is not range-checked here; later, assetResourceType answers -1 and
    // serverAssetTypeName an empty name for one outside the table.
    id.type = static_cast<GameContract::AssetType>(type);
    return id;
}

std::string IdGenerator::next() {
    // The counter wraps through unsigned arithmetic, and its digits are taken from the
    // unsigned value, so even the 2^31st id indexes the alphabet correctly.
    uint32_t n = static_cast<uint32_t>(m_counter);
    m_counter = static_cast<int32_t>(n + 1u);
    // Zero would skip the digit loop and give an empty id.
    if (n == 0) return "0";
    // Six digits hold any 32-bit value, since 62^6 is about 5.7e10.
    char digits[8];
    int count = 0;
    while (n != 0) {
        // Division yields the lowest digit first, hence the reversed copy below: 100 gives 'C'
        // (38), then '1', and becomes "1C".
        digits[count++] = ID_DIGITS[n % ID_BASE];
        n /= ID_BASE;
    }
    std::string id;
    id.reserve(static_cast<size_t>(count));
    while (count > 0) id.push_back(digits[--count]);
    return id;
}

float sharedUnitDraw() { return eng::randomUnitFloat(sharedRandom()); }

bool isFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

eng::RandomGen& sharedRandom() {
    // Destroyed at exit, unlike the clock in wallClock(), so destructors of longer-lived statics
    // must not draw from it.
    static eng::RandomGen generator;
    return generator;
}

float headingAngle(const glm::vec3& from, const glm::vec3& to, float fallback) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    // Height counts here but not in the angle: a target straight above passes this test and gets
    // 0, not the fallback.
    if (dx * dx + dy * dy + dz * dz < 0x1p-52f) return fallback;
    const float twoPi = 6.2831855f;
    // With x as the first argument, +z is 0 and +x is pi/2. A target along -x gives -pi/2, which
    // one added turn makes about 4.71.
    float angle = static_cast<float>(std::atan2(static_cast<double>(dx), static_cast<double>(dz)));
    while (angle > twoPi) angle -= twoPi;
    while (angle < 0.0f) angle += twoPi;
    return angle;
}

bool isLaterLevelId(const std::string& current, const std::string& candidate) {
    // Tested first, so that the fixed positions read below exist.
    if (candidate.size() != 17) return false;
    if (candidate[6] != 't' || candidate[8] != '.' || candidate[9] != 'p' || candidate[11] != '.' ||
        candidate[12] != 'q' || candidate[14] != '.') {
        return false;
    }
    // Equal ids are not later. With the same prefix, "04" sorts before "10" because both are
    // zero-padded to two characters.
    return current.empty() || current < candidate;
}

eng::Handle<eng::Clock> wallClock() {
    // Never released, like eng::monotonicClock(): static destructors may still read it.
    static eng::Clock* const clock = [] {
        eng::Clock* c = new WallClock();
        // Handles are counted, so without this the last one returned would delete the clock while
        // the static pointer still refers to it.
        c->setNoDelete(true);
        return c;
    }();
    return eng::Handle<eng::Clock>(clock);
}

} // namespace LevelServer
