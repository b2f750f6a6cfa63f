// Small helpers that the whole client shares: the per-user data folder and the resources
// folder, asset-type and other enumeration names, text functions, character ids, the packed
// positions of the level contract, the fixed camera's input rotations, a random variation, a
// stopwatch and the one-pixel placeholder image.
//
// Everything here is stateless and may be called from any thread, apart from the two classes
// and setResourcesPath, which start-up and tests call before the resources are used.
#ifndef GAMECLIENT_UTIL_UTILS_H
#define GAMECLIENT_UTIL_UTILS_H

#include <eng/Clock>
#include <eng/Handle>
#include <eng/Image>
#include <eng/ResourceLocator>

#include <IceUtil/Mutex.h>
#include <IceUtil/Time.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace GameContract {
struct AssetId;
struct Vector;
} // namespace GameContract

namespace GameClient {

// --- Paths

// The per-user data folder (eng/UserDataFolder), created with its missing parents when it does
// not exist yet. A folder that cannot be created is logged at Warn and its path returned all the
// same: whoever writes there next reports the failure. eng::IOException when no usable base is
// set at all.
std::string getUserDataPath();

// The content folder: simplified "resources", relative to the working directory, unless
// setResourcesPath pointed it elsewhere.
std::string getResourcesPath();
// Points getResourcesPath at another folder (a test tree); the empty text restores "resources".
// Call it before anything locates resources.
void setResourcesPath(const std::string& path);

// A directory locator over getResourcesPath() + "/" + folder; the empty folder gives the
// resources folder itself.
eng::Handle<eng::ResourceLocator> createResourceLocator(const std::string& folder);

// --- Names

// The contract's name of an asset type ("MODEL" ... "DEPENDENCY"); empty outside 0 to 27.
std::string assetTypeName(int assetType);
// The asset's name, "/" and its type's name: "level.a/LEVEL".
std::string makeAssetPath(const GameContract::AssetId& id);

// Kinds of ability targets, as game-object definitions name them in "targetTypes".
enum TargetKind {
    TARGET_NONE = 0,
    TARGET_POSITION = 1,
    TARGET_CHARACTER = 2,
    TARGET_MONSTER = 3,
    TARGET_PROP = 4,
    TARGET_SCENEOBJECT = 5,
    TARGET_AREA = 6,
    TARGET_DIRECTION = 7
};
// "NONE" ... "DIRECTION", exactly; TARGET_NONE for any other text.
int parseTargetKind(const std::string& text);

// "WALK" ... "BACKUP" for the contract's movement types 0 to 6, else "unknown value: N".
std::string movementKindName(int value);

// The character an id stands for: without its two-digit number suffix, and the alternate
// forms of a hero ("character.ostrelleFlying" ...) as the hero itself.
std::string baseCharacterId(const std::string& id);

// --- Text

// Byte by byte through the C library's tolower / toupper.
std::string toLower(const std::string& text);
std::string toUpper(const std::string& text);
// Removes leading and trailing blanks, tabs, form feeds, vertical tabs and line ends.
void trim(std::string& text);
// "x.png" -> "x" for the image extensions ".png", ".pvr", ".dds" and ".gnf" (lower case only),
// when a name of at least one character remains.
std::string stripImageExtension(const std::string& name);
// "monster.a.02" -> "monster.a": a dot and two digits go when something remains before them.
std::string stripNumberSuffix(const std::string& name);
// The prefix, then the value in decimal with a comma before every third digit from the right:
// formatNumber(1234567, "XP ") is "XP 1,234,567".
std::string formatNumber(int value, const std::string& prefix = std::string());

// --- Geometry and numbers

// Positions of the level contract: each coordinate is a 16-bit value v standing for v/32 - 1024.
std::vector<glm::vec3> decodePackedPoints(const std::vector<GameContract::Vector>& packed);
// The contract's packing (GameContract/Packing.h): truncated, and clamped to -1024 .. 1023.96875
// (a value that is not a number packs to -1024) rather than wrapped.
std::vector<GameContract::Vector> encodePackedPoints(const std::vector<glm::vec3>& points);

// The angle brought into [-pi, pi] by whole turns; 0 for an angle that is not finite.
float wrapAngle(float radians);

// base * (1 + spread * (2u - 1)) with u uniform in [0, 1) from the engine's shared generator.
float randomVariation(float base, float spread);

// The fixed camera looks along the world's diagonal: these turn a stick or key direction
// (a right, b up) into the ground plane's axes and back. They use the engine's parabolic sine,
// so their factor is 0.75 where the true one would be 0.7071:
//     rotateInputToWorld2D(1, 0) is about (-0.75, 0.75).
glm::vec2 rotateInputToWorld2D(float a, float b);
glm::vec2 rotateWorldToInput2D(float a, float b);
// As rotateInputToWorld2D, on the ground plane (y 0): about (0.75(a - b), 0, -0.75(a + b)).
glm::vec3 rotateInputToWorld(float a, float b);

// --- Classes

// The clock that stopwatches read by default: the monotonic clock, counted from the moment
// the program started.
eng::Handle<eng::Clock> processClock();

// A deadline a fixed duration after its start, on a clock (tests hand in an eng::ManualClock).
// Users compare now() with deadline() (the chat window times its messages so).
class Stopwatch : public virtual EngObject, public IceUtil::Mutex {
public:
    explicit Stopwatch(const IceUtil::Time& duration, const eng::Handle<eng::Clock>& clock = processClock());

    // Starts again: the deadline becomes now + duration.
    void reset();
    IceUtil::Time deadline() const;
    IceUtil::Time now() const { return m_clock->now(); }
    const IceUtil::Time& duration() const { return m_duration; }

private:
    const IceUtil::Time m_duration;
    const eng::Handle<eng::Clock> m_clock;
    IceUtil::Time m_deadline; // guarded by the mutex
};

// The texture cache's placeholder: one opaque grey pixel (127, 127, 127, 255), RGBA bytes.
class ColorImage : public eng::Image {
public:
    ColorImage();

    // The pixel for level 0; null for other levels and once released.
    const unsigned char* getData(int32_t level) const override;
    // 4 until released, then 0.
    size_t getDataSize(int32_t level) const override;
    void releaseData() override;

private:
    std::vector<unsigned char> m_pixel;
};

} // namespace GameClient

#endif
