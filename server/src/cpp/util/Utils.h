// Helpers shared by the level server and the session server: asset bytes from the
// server's resource locators, asset and movement type names, per-level object ids,
// the shared random generator, headings and level-id order.
//
// Time on the server. Nothing on the server reads the time by itself: every object whose
// rules depend on time (the task queue, paths, steering, the scene, lobbies, the session
// reaper) takes an eng::Handle<eng::Clock> from its owner. Production passes
// eng::monotonicClock() for durations and deadlines (work running on the level server's task
// queue can take the queue's own, GameTaskQueue::clock()), and wallClock() where the wall time
// is meant (expiry tables, see util/ExpiryTable.h). Tests pass an eng::ManualClock and move it
// themselves; a GameTaskQueue waiting on a ManualClock wakes when the clock moves.
//
// Randomness on the server: every draw comes from sharedRandom(); nothing calls rand().
#ifndef LEVELSERVER_UTIL_UTILS_H
#define LEVELSERVER_UTIL_UTILS_H

#include <eng/Clock>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace eng {
class RandomGen;
}

namespace GameContract {
struct AssetId;
}

namespace LevelServer {

// Resource types under which the server's zip asset cache registers its locators, one per
// archive folder. loadAsset looks the loadable asset types up under these.
enum ServerResourceType {
    RESOURCE_SCRIPTS = 102,
    RESOURCE_CGO = 103,
    RESOURCE_SGO = 104,
    RESOURCE_CLIENT_SCRIPTS = 105,
    RESOURCE_SERVER_LEVEL = 106,
    RESOURCE_MODEL = 107,
    RESOURCE_OBSTRUCTION = 108,
    RESOURCE_PATHFINDING_PREPROCESS = 109,
    RESOURCE_ANIMATION = 110
};

// The resource type an asset type is located under: MODEL 107, OBSTRUCTION 108,
// PATHFINDING_PREPROCESS 109, SGO 104, CGO 103, SERVER_LEVEL 106, ANIMATION 110 (the
// animation durations of the level scripts read them); -1 for every other type, which the
// server cannot load.
int assetResourceType(int assetType);

// Fills `bytes` with the asset's content from the first source that a locator of its
// resource type finds. An asset type the server does not load returns at once, silently.
// A missing asset logs "Could not load asset: <name>/<TYPE>" at Warn. In both cases `bytes`
// is left as it was. eng::IOException when the source delivers fewer bytes than its size.
void loadAsset(const GameContract::AssetId& id, std::vector<unsigned char>& bytes);

// The server's name of an asset type ("MODEL", "SERVER_LEVEL", ...); "" for 9, 10, 11 and
// every number outside 0..27.
std::string serverAssetTypeName(int type);
// The asset type of an exact, case-sensitive name; 0 (MODEL) for any other name, "" included.
int parseAssetType(const std::string& name);
// "WALK" 0, "DASH" 2, "CHARGE" 4, "BACKUP" 6; 0 (WALK) for any other text, "RUN" included.
int parseMovementType(const std::string& name);
// The name, "/" and the type's server name: "foo/MODEL".
std::string describeAssetId(const GameContract::AssetId& id);
GameContract::AssetId makeAssetId(const std::string& name, int type);

// Ids of the objects a level creates: its counter written in base 62 with the digits
// "0-9a-zA-Z", most significant first, unpadded ("0", "1", ..., "Z", "10", ...).
// Each level keeps its own generator and uses it on the task queue's worker only.
class IdGenerator {
public:
    IdGenerator() : m_counter(0) {}

    // The id of the counter's value, then the counter moves on.
    std::string next();

private:
    int32_t m_counter;
};

// The level server's one random generator, created on first use and shared by every level.
// Not synchronised: it is drawn from on the task queue's worker thread only. Tests reseed it
// (sharedRandom().setSeed(n)) while the worker is idle, and print the seed when they fail.
eng::RandomGen& sharedRandom();

// A draw in [0, 1) from the shared generator.
float sharedUnitDraw();

// Whether every coordinate is finite.
bool isFinite(const glm::vec3& v);

// Heading in radians from one point towards another in the ground plane: 0 along +z,
// growing towards +x, in [0, 2pi]; y is ignored. Points closer than about 1.5e-8 (squared
// distance below 2^-52, y included) give `fallback` unchanged.
float headingAngle(const glm::vec3& from, const glm::vec3& to, float fallback);

// True when `candidate` has the shape of a level id ("level.t1.p2.q3.04": 17 characters with
// 't' at 6, '.' at 8, 'p' at 9, '.' at 11, 'q' at 12 and '.' at 14) and either `current` is
// empty or sorts before it byte-wise.
bool isLaterLevelId(const std::string& current, const std::string& candidate);

// The wall clock (IceUtil's realtime clock), for times that are meant as dates. Like
// eng::monotonicClock(), one object for the whole process, never released.
eng::Handle<eng::Clock> wallClock();

} // namespace LevelServer

#endif
