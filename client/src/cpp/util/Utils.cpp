/*
 * Gathers small helpers for the client: data folders, name lookups, text and number formatting,
 * packed points, angles, rotations between input and world axes, process time and a one-pixel
 * image. Most are plain functions of their arguments. The shared state is the resources path, kept
 * under a mutex, and a few objects built on first use, such as the process clock and the two fixed
 * rotations. Stopwatch guards its deadline with its own lock and takes its time from the clock it
 * is given.
 */
#include "util/Utils.h"

#include <eng/EngMath>
#include <eng/EnumNames>
#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Random>
#include <eng/StringUtil>
#include <eng/UserDataFolder>

#include <GameContract/AssetPath.h>
#include <GameContract/Packing.h>

#include <cctype>
#include <cmath>
#include <mutex>

static eng::Logger utilsLogger("com.corvane.client.util.Utils", __FILE__);

namespace GameClient {

namespace {

// Sorted in byte order, for the engine's name tables.
const char* const TARGET_KIND_NAMES[] = {"AREA", "CHARACTER", "DIRECTION", "MONSTER",
                                         "NONE", "POSITION",  "PROP",      "SCENEOBJECT"};
// Paired with the names by position, so a new kind goes into both arrays at the same index, where
// its name sorts.
const int TARGET_KIND_VALUES[] = {TARGET_AREA, TARGET_CHARACTER, TARGET_DIRECTION, TARGET_MONSTER,
                                  TARGET_NONE, TARGET_POSITION,  TARGET_PROP,      TARGET_SCENEOBJECT};
static_assert(sizeof(TARGET_KIND_NAMES) / sizeof(TARGET_KIND_NAMES[0]) ==
                  sizeof(TARGET_KIND_VALUES) / sizeof(TARGET_KIND_VALUES[0]),
              "one value per target kind name");
const eng::EnumNameTable TARGET_KINDS = {TARGET_KIND_NAMES, TARGET_KIND_VALUES,
                                         sizeof(TARGET_KIND_VALUES) / sizeof(TARGET_KIND_VALUES[0])};

// The contract's movement types (GameContract::MovementType), by name.
const char* const MOVEMENT_KIND_NAMES[] = {"BACKUP", "CHARGE", "DASH", "LEAP", "RUN", "SLIDE", "WALK"};
// The values follow the names' order, not their own: "RUN" at index 4 is 1, "WALK" at index 6 is
// 0.
const int MOVEMENT_KIND_VALUES[] = {6, 4, 2, 3, 1, 5, 0};
static_assert(sizeof(MOVEMENT_KIND_NAMES) / sizeof(MOVEMENT_KIND_NAMES[0]) ==
                  sizeof(MOVEMENT_KIND_VALUES) / sizeof(MOVEMENT_KIND_VALUES[0]),
              "one value per movement kind name");
const eng::EnumNameTable MOVEMENT_KINDS = {MOVEMENT_KIND_NAMES, MOVEMENT_KIND_VALUES,
                                           sizeof(MOVEMENT_KIND_VALUES) / sizeof(MOVEMENT_KIND_VALUES[0])};

// Heroes with a second form that the game treats as the hero itself.
const struct {
    // Written without a number suffix, because baseCharacterId strips that before it compares.
    const char* alternate;
    const char* base;
} ALTERNATE_CHARACTERS[] = {
    {"character.ostrelleFlying", "character.ostrelle"},
    {"character.tavemontTornado", "character.tavemont"},
    {"character.varossaWrath", "character.varossa"},
    {"character.haskorinFlying", "character.haskorin"},
};

// Beyond this many turns, stepping turn by turn takes long and means nothing: float has lost
// the fraction of a turn long before.
const float MANY_TURNS = 64.0f * eng::TWO_PI;

// Cosine and sine of the camera's fixed angle, from the same parabola as every fast rotation of
// the client (-0.75000024, 0.75 for 3pi/4).
struct FixedAngle {
    explicit FixedAngle(float angle) : c(eng::fastCos(angle)), s(eng::fastSin(angle)) {}
    float c;
    float s;
};

// Built on the first call and then kept. The angle is 3pi/4, and worldToInput turns by the same
// amount the other way.
const FixedAngle& inputToWorld() {
    static const FixedAngle angle(2.3561945f);
    return angle;
}

const FixedAngle& worldToInput() {
    static const FixedAngle angle(-2.3561945f);
    return angle;
}

std::mutex resourcesPathMutex;
std::string resourcesPathOverride; // guarded by resourcesPathMutex; empty: "resources"

class ProcessClock : public eng::Clock {
public:
    // The start is read once, so now() gives the time since construction and not a time of day.
    ProcessClock() : m_start(eng::monotonicClock()->now()) {}
    IceUtil::Time now() const override { return eng::monotonicClock()->now() - m_start; }

private:
    const IceUtil::Time m_start;
};

// Made while static objects are built, so that process time counts from start-up.
const eng::Handle<eng::Clock> startupClock = processClock();

} // namespace

std::string getUserDataPath() {
    const std::string folder = eng::userDataFolder();
    if (!eng::directoryExists(folder)) {
        try {
            eng::createDirectories(folder);
        } catch (const eng::IOException& e) {
            // A failure is only logged and the path is returned all the same, so callers can be
            // handed a folder that does not exist.
            ENG_LOG_WARN(utilsLogger, "cannot create the user data folder `%s': %s", folder, e.message());
        }
    }
    return folder;
}

std::string getResourcesPath() {
    // The lock covers the copy of the string, which setResourcesPath may be replacing on another
    // thread.
    std::lock_guard<std::mutex> lock(resourcesPathMutex);
    return eng::simplifyPath(resourcesPathOverride.empty() ? std::string("resources") : resourcesPathOverride);
}

void setResourcesPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(resourcesPathMutex);
    resourcesPathOverride = path;
}

eng::Handle<eng::ResourceLocator> createResourceLocator(const std::string& folder) {
    // The path is joined here, once, so a later setResourcesPath does not redirect a locator that
    // already exists.
    return eng::Handle<eng::ResourceLocator>(new eng::DirectoryResourceLocator(getResourcesPath() + "/" + folder));
}

std::string assetTypeName(int assetType) { return GameContract::assetTypeName(assetType); }

std::string makeAssetPath(const GameContract::AssetId& id) { return GameContract::makeAssetPath(id); }

int parseTargetKind(const std::string& text) {
    // Unknown text gives TARGET_NONE, the same result as the text "NONE".
    int kind = TARGET_NONE;
    return eng::findEnumName(TARGET_KINDS, text, kind) ? kind : TARGET_NONE;
}

std::string movementKindName(int value) {
    // For example 1 gives "RUN", while 9 is in no entry and gives "unknown value: 9".
    if (const char* name = eng::findEnumValue(MOVEMENT_KINDS, value)) return name;
    return eng::formatString("unknown value: %d", value);
}

std::string baseCharacterId(const std::string& id) {
    // Stripping first lets numbered ids match the table: "character.ostrelleFlying.01" becomes
    // "character.ostrelleFlying" and then "character.ostrelle". An id outside the table still
    // loses its suffix.
    const std::string stripped = stripNumberSuffix(id);
    for (const auto& entry : ALTERNATE_CHARACTERS) {
        if (stripped == entry.alternate) return entry.base;
    }
    return stripped;
}

std::string toLower(const std::string& text) {
    std::string result(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string toUpper(const std::string& text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

void trim(std::string& text) {
    static const char BLANKS[] = " \t\f\v\n\r";
    const std::string::size_type first = text.find_first_not_of(BLANKS);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // At least one character is not blank here, so the search succeeds. Cutting the tail first
    // leaves the index in `first` valid for the second erase.
    text.erase(text.find_last_not_of(BLANKS) + 1);
    text.erase(0, first);
}

std::string stripImageExtension(const std::string& name) {
    // Five characters is the least that leaves a name: "a.png" becomes "a", while ".png" alone is
    // kept.
    if (name.size() < 5) return name;
    for (const char* extension : {".png", ".pvr", ".dds", ".gnf"}) {
        if (eng::endsWith(name, extension)) return name.substr(0, name.size() - 4);
    }
    return name;
}

std::string stripNumberSuffix(const std::string& name) {
    const std::string::size_type n = name.size();
    // Only a dot and exactly two digits count, and something must stand before them: "tree.07"
    // becomes "tree", but "tree.7" and "tree.123" stay. One suffix is removed per call, so
    // "a.01.02" gives "a.01".
    if (n > 3 && name[n - 3] == '.' && std::isdigit(static_cast<unsigned char>(name[n - 2])) &&
        std::isdigit(static_cast<unsigned char>(name[n - 1])))
        return name.substr(0, n - 3);
    return name;
}

std::string formatNumber(int value, const std::string& prefix) {
    // Commas go in from the right, so an insertion does not shift the positions still to come.
    // 1234567 has 7 digits: position 4 gives "1234,567", then position 1 gives "1,234,567".
    std::string text = eng::formatString("%d", value);
    // Positions counted over the whole text, sign included; callers format counts.
    for (int position = static_cast<int>(text.size()) - 3; position > 0; position -= 3) text.insert(position, 1, ',');
    return prefix + text;
}

std::vector<glm::vec3> decodePackedPoints(const std::vector<GameContract::Vector>& packed) {
    std::vector<glm::vec3> points;
    points.reserve(packed.size());
    for (const GameContract::Vector& v : packed) points.push_back(GameContract::unpackPosition(v));
    return points;
}

std::vector<GameContract::Vector> encodePackedPoints(const std::vector<glm::vec3>& points) {
    std::vector<GameContract::Vector> packed;
    packed.reserve(points.size());
    for (const glm::vec3& p : points) packed.push_back(GameContract::packPosition(p));
    return packed;
}

float wrapAngle(float radians) {
    // Stepping would never end for an infinite angle.
    if (!std::isfinite(radians)) return 0.0f;
    // fmod keeps the sign and leaves less than one turn, so at most one step follows. Smaller
    // angles are only stepped: 4.0 becomes about -2.283. Both -pi and pi are left as they are.
    if (std::fabs(radians) > MANY_TURNS) radians = std::fmod(radians, eng::TWO_PI);
    while (radians > eng::PI) radians -= eng::TWO_PI;
    while (radians < -eng::PI) radians += eng::TWO_PI;
    return radians;
}

float randomVariation(float base, float spread) {
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor scales them by 2
    // to the power -53. With base 10 and spread 0.2, u = 0.5 gives 10 and u = 0.75 gives 11.
    const double u = static_cast<double>(eng::globalThreadSafeRandom().nextLong() >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>(static_cast<double>(base) * (1.0 + static_cast<double>(spread) * (2.0 * u - 1.0)));
}

glm::vec2 rotateInputToWorld2D(float a, float b) {
    const FixedAngle& r = inputToWorld();
    // A plain rotation by the fixed angle: (1, 0) gives about (-0.75, 0.75).
    return glm::vec2(a * r.c - b * r.s, b * r.c + a * r.s);
}

glm::vec2 rotateWorldToInput2D(float a, float b) {
    const FixedAngle& r = worldToInput();
    return glm::vec2(a * r.c - b * r.s, b * r.c + a * r.s);
}

glm::vec3 rotateInputToWorld(float a, float b) {
    const FixedAngle& r = inputToWorld();
    // The same rotation with `a` negated first, laid on the ground plane as x and z with y at 0:
    // (1, 0) gives about (0.75, 0, -0.75).
    return glm::vec3(-(a * r.c) - b * r.s, 0.0f, b * r.c - a * r.s);
}

eng::Handle<eng::Clock> processClock() {
    // A function-local static is ready whenever it is first asked for, even by another static
    // object's constructor, so the order in which files are initialised does not matter.
    static const eng::Handle<eng::Clock> clock(new ProcessClock());
    return clock;
}

// The clock must not be null, as it is read at once to set the first deadline.
Stopwatch::Stopwatch(const IceUtil::Time& duration, const eng::Handle<eng::Clock>& clock)
    : m_duration(duration), m_clock(clock), m_deadline(clock->now() + duration) {}

void Stopwatch::reset() {
    // The clock is read before the lock is taken, so the lock is held only for the assignment that
    // deadline() must not see half done.
    const IceUtil::Time deadline = m_clock->now() + m_duration;
    IceUtil::Mutex::Lock lock(*this);
    m_deadline = deadline;
}

IceUtil::Time Stopwatch::deadline() const {
    IceUtil::Mutex::Lock lock(*this);
    return m_deadline;
}

ColorImage::ColorImage()
    : eng::Image(eng::ImageDataFormat::RGBA, eng::ImageDataType::UnsignedByte, 1, 1),
      // Grey 0.5 times 255, truncated.
      m_pixel{127, 127, 127, 255} {}

const unsigned char* ColorImage::getData(int32_t level) const {
    // There is one level; others give null, as does level 0 once releaseData has emptied the
    // pixel.
    return level == 0 && !m_pixel.empty() ? m_pixel.data() : nullptr;
}

// The level is ignored: 4 bytes, or 0 after releaseData.
size_t ColorImage::getDataSize(int32_t) const { return m_pixel.size(); }

// Pointers obtained from getData earlier must not be used after this.
void ColorImage::releaseData() { m_pixel.clear(); }

} // namespace GameClient
