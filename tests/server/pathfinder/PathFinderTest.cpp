/*
 * Exercises the path finder on small grids drawn as text, where the string picks x and the
 * character in it picks z, with cells a quarter of a unit wide. The tests go from positions to
 * cells, heights and blocking bits, then to line walks, ring searches and random points, and last
 * to obstructions that are added and removed at run time. Two plain reference searches give the
 * expected results on random grids, while far-off coordinates and huge radii run under a time
 * limit. Tests that draw random points seed the shared generator first, and those that check log
 * output use a fixture that captures it.
 */
#include "GridSupport.h"

#include "pathfinder/PathFinder.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include <support/CaptureAppender.h>

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

using namespace LevelServer;
using gridtest::makeGrid;
using gridtest::openGrid;
using ::testing::HasSubstr;

namespace {

typedef PathFinder::Cell Cell;

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// Cells are stored x-major, so in a grid of depth 3 cell (1, 2) has index 1 * 3 + 2 = 5. There is
// no bounds check here: the cell must lie inside the grid.
void setHeight(PathFinder& pf, const Cell& c, unsigned short value) {
    (*pf.getHeights())[static_cast<size_t>(c.x) * pf.getDepth() + c.z] = value;
}

// The line walk exactly as the rule reads, one step at a time, without any clipping.
bool referenceTraceLine(const PathFinder& pf, PathFinder::EntityType type, Cell from, Cell to, Cell& out,
                        bool seekFree) {
    const int dx = to.x - from.x;
    const int dz = to.z - from.z;
    // The sign of each difference, -1, 0 or 1, which is the move a diagonal step makes on that
    // axis.
    const int sx = (dx > 0) - (dx < 0);
    const int sz = (dz > 0) - (dz < 0);
    int major, minor, stepX, stepZ;
    // Equal lengths go to the z branch, but the choice makes no difference there: minor equals
    // major, so the remainder overflows at each step and each move is diagonal.
    if (std::abs(dx) > std::abs(dz)) {
        major = std::abs(dx);
        minor = std::abs(dz);
        stepX = sx;
        stepZ = 0;
    } else {
        major = std::abs(dz);
        minor = std::abs(dx);
        stepX = 0;
        stepZ = sz;
    }
    out = from;
    // The remainder starts at half the major length, which puts the sideways steps around the
    // middle. From (0, 0) to (3, 1), major is 3, minor 1 and acc starts at 1: the cells are (0,
    // 0), (1, 0), (2, 1), (3, 1).
    int acc = major / 2;
    Cell c = from;
    // Both ends are tested, so a line of length zero still looks at its one cell.
    for (int step = 0; step <= major; ++step) {
        // The order of test and assignment differs on purpose. Looking for an obstruction, out is
        // set after the test and so stays on the last free cell, or on the start if that is
        // blocked. Looking for a free cell, out is set first and so ends on the free cell itself.
        // In both modes false means that the walk found what it was looking for.
        if (!seekFree) {
            if (pf.isCellBlocked(c, type))
                return false;
            out = c;
        } else {
            out = c;
            if (!pf.isCellBlocked(c, type))
                return false;
        }
        acc += minor;
        if (acc >= major) {
            acc -= major;
            c.x += sx;
            c.z += sz;
        } else {
            c.x += stepX;
            c.z += stepZ;
        }
    }
    out = to;
    return true;
}

// The ring search exactly as the rule reads, without clipping to the grid.
Cell referenceFreeCell(const PathFinder& pf, PathFinder::EntityType type, Cell c, int rings) {
    if (!pf.isCellBlocked(c, type))
        return c;
    // With zero or negative rings the loop does not run and the blocked start comes back, as it
    // does when no ring holds a free cell. A caller therefore has to test the returned cell to
    // tell success from failure.
    for (int r = 1; r <= rings; ++r) {
        for (int dx = -r; dx <= r; ++dx) {
            // The two outer columns of a ring are scanned in full from low z to high z; the
            // columns between them have only their two end cells on the ring. This order decides
            // which of several equally near cells wins, so the tested search has to keep it.
            if (dx == -r || dx == r) {
                for (int dz = -r; dz <= r; ++dz) {
                    if (!pf.isCellBlocked(Cell(c.x + dx, c.z + dz), type))
                        return Cell(c.x + dx, c.z + dz);
                }
            } else {
                if (!pf.isCellBlocked(Cell(c.x + dx, c.z - r), type))
                    return Cell(c.x + dx, c.z - r);
                if (!pf.isCellBlocked(Cell(c.x + dx, c.z + r), type))
                    return Cell(c.x + dx, c.z + r);
            }
        }
    }
    return c;
}

// Each character is drawn from a string of 14, ten of them dots, so about five cells in seven are
// free. The size is reduced by one to leave out the terminating zero, which is no cell kind.
eng::Handle<PathFinder> randomGrid(std::mt19937& random, int width, int depth) {
    std::vector<std::string> rows(width, std::string(depth, '.'));
    const char kinds[] = "..........##ob";
    for (std::string& row : rows)
        for (char& c : row)
            c = kinds[random() % (sizeof(kinds) - 1)];
    return makeGrid(rows);
}

// Captures the path finder's log lines at error level, so that a test can count those containing a
// given text. Tests that check several steps clear the capture in between.
class PathFinderLogTest : public ::testing::Test {
protected:
    testsupport::ScopedLogLevel level{"com.corvane.server.pathfinding.PathFinder", eng::LEVEL_ERROR};
    testsupport::CaptureAppender capture;
};

} // namespace

TEST(PathFinderGrid, CellsAroundTheOriginTruncateTowardsZero) {
    eng::Handle<PathFinder> pf = openGrid(4, 4, 10.0f, 20.0f);
    struct Case {
        float x;
        int32_t cell;
        bool blocked;
    } cases[] = {{9.9f, 0, false}, {9.76f, 0, false}, {9.7f, -1, true}, {10.24f, 0, false}, {10.25f, 1, false},
                 {10.99f, 3, false}, {11.0f, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const glm::vec3 p(c.x, 5.0f, 20.5f);
        EXPECT_EQ(Cell(c.cell, 2), pf->cellOf(p));
        EXPECT_EQ(c.blocked, pf->isBlocked(p, PathFinder::SCENE_OBJECT_ALLOW_MONSTERS));
        EXPECT_EQ(0.0f, pf->getHeightAtPosition(p)); // inside: stored 32768; outside: 0
    }
    EXPECT_EQ(glm::vec3(10.125f, 0.0f, 20.625f), pf->cellCentre(Cell(0, 2)));
}

// A height is (stored - 32768) / 32, so 0 gives -1024 and 65535 gives 32767 / 32 = 1023.96875.
// These values are exact in a float, which is why they can be compared without a tolerance.
TEST(PathFinderGrid, StoredHeightsReadInThirtySecondSteps) {
    eng::Handle<PathFinder> pf = openGrid(1, 3);
    setHeight(*pf, Cell(0, 0), 0);
    setHeight(*pf, Cell(0, 1), 32768);
    setHeight(*pf, Cell(0, 2), 65535);
    EXPECT_EQ(-1024.0f, pf->getHeightAtCell(Cell(0, 0)));
    EXPECT_EQ(0.0f, pf->getHeightAtCell(Cell(0, 1)));
    EXPECT_EQ(1023.96875f, pf->getHeightAtCell(Cell(0, 2)));
    // A cell outside the grid has height 0, the same as stored 32768, so the height alone does not
    // tell whether a cell exists.
    EXPECT_EQ(0.0f, pf->getHeightAtCell(Cell(0, 3)));
    EXPECT_EQ(glm::vec3(0.125f, 1023.96875f, 0.625f), pf->cellPoint(Cell(0, 2)));

    // Without a height buffer the ground is level at 0. The obstruction cells are shared with the
    // first grid.
    PathFinder flat("flat", pf->getObstructionCells(), nullptr, 1, 3, 0.0f, 0.0f);
    EXPECT_EQ(0.0f, flat.getHeightAtCell(Cell(0, 0)));
}

TEST(PathFinderGrid, EachEntityTypeIsBlockedByItsOwnBits) {
    // A value that is none of the named types. No cell bits block it, yet it still may not leave
    // the grid.
    const PathFinder::EntityType OTHER = static_cast<PathFinder::EntityType>(7);
    const PathFinder::EntityType types[] = {PathFinder::CHARACTER, PathFinder::MONSTER, PathFinder::SCENE_OBJECT,
                                            PathFinder::SCENE_OBJECT_ALLOW_MONSTERS, PathFinder::SPAWN_POINT, OTHER};
    // Blocked for: Character, Monster, SceneObject, SceneObjectAllowMonsters, SpawnPoint, other.
    struct Case {
        char cell;
        bool blocked[6];
    } cases[] = {{'.', {false, false, false, false, false, false}},
                 {'#', {true, true, true, false, true, false}},
                 {'o', {true, true, true, false, false, false}},
                 {'b', {true, false, true, false, false, false}},
                 {'m', {false, true, false, false, false, false}}};
    for (const Case& c : cases) {
        // Cell (0, 0) has an even index (high nibble), (0, 1) an odd one (low nibble).
        eng::Handle<PathFinder> even = makeGrid({std::string(1, c.cell) + "."});
        eng::Handle<PathFinder> odd = makeGrid({std::string(".") + c.cell});
        // Two cells share a byte, so each kind is tried in both halves, and the free neighbour is
        // checked as well to show that no bits leak from one half into the other.
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE(testing::Message() << "cell '" << c.cell << "' type " << types[t]);
            EXPECT_EQ(c.blocked[t], even->isCellBlocked(Cell(0, 0), types[t]));
            EXPECT_FALSE(even->isCellBlocked(Cell(0, 1), types[t]));
            EXPECT_EQ(c.blocked[t], odd->isCellBlocked(Cell(0, 1), types[t]));
            EXPECT_FALSE(odd->isCellBlocked(Cell(0, 0), types[t]));
            EXPECT_TRUE(even->isCellBlocked(Cell(0, 2), types[t])) << "outside is blocked for every type";
        }
    }
}

TEST(PathFinderGrid, EntityTypeNamesAreExact) {
    EXPECT_EQ(PathFinder::CHARACTER, PathFinder::parseEntityType("Character"));
    EXPECT_EQ(PathFinder::MONSTER, PathFinder::parseEntityType("Monster"));
    EXPECT_EQ(PathFinder::SCENE_OBJECT, PathFinder::parseEntityType("SceneObject"));
    EXPECT_EQ(PathFinder::SCENE_OBJECT_ALLOW_MONSTERS, PathFinder::parseEntityType("SceneObjectAllowMonsters"));
    EXPECT_EQ(PathFinder::SPAWN_POINT, PathFinder::parseEntityType("SpawnPoint"));
    // Wrong case, an empty name and a trailing blank are all refused; names are neither trimmed
    // nor folded.
    for (const char* bad : {"monster", "", "Character "}) {
        try {
            PathFinder::parseEntityType(bad);
            ADD_FAILURE() << bad;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + bad, e.message());
        }
    }
}

TEST(PathFinderGrid, RefusesBuffersTooSmallForItsSize) {
    // Two bytes hold four cells and each cell has a height of its own, so these buffers are just
    // large enough for a 2 x 2 grid. A 5 x 1 grid has five cells and is refused.
    eng::Handle<eng::Buffer<unsigned char> > cells(new eng::Buffer<unsigned char>(2));
    eng::Handle<eng::Buffer<unsigned short> > heights(new eng::Buffer<unsigned short>(4));
    EXPECT_NO_THROW(PathFinder("ok", cells, heights, 2, 2, 0, 0));
    EXPECT_THROW(PathFinder("cells", cells, heights, 5, 1, 0, 0), eng::IllegalArgumentException);
    eng::Handle<eng::Buffer<unsigned short> > shortHeights(new eng::Buffer<unsigned short>(3));
    EXPECT_THROW(PathFinder("heights", cells, shortHeights, 2, 2, 0, 0), eng::IllegalArgumentException);
    EXPECT_THROW(PathFinder("negative", cells, heights, -1, 2, 0, 0), eng::IllegalArgumentException);

    // Missing buffers are accepted by the constructor. The bounds test comes before the cell data
    // is read, so (5, 5) is simply blocked, while (1, 1) needs the data and throws.
    PathFinder bare("bare", nullptr, nullptr, 2, 2, 0, 0);
    EXPECT_TRUE(bare.isCellBlocked(Cell(5, 5), PathFinder::CHARACTER));
    EXPECT_THROW(bare.isCellBlocked(Cell(1, 1), PathFinder::CHARACTER), eng::NullHandleException);
}

TEST(PathFinderGrid, NonFinitePositionsAreBlockedWithHeightZero) {
    // This origin places the grid from -0.5 to 0.5 on both axes, so a coordinate of 0 is well
    // inside and only the odd coordinate can cause the blocking. The value 3e38 is finite, but at
    // four cells per unit it no longer fits a float.
    eng::Handle<PathFinder> pf = openGrid(4, 4, -0.5f, -0.5f);
    for (const glm::vec3& p : {glm::vec3(NOT_A_NUMBER, 0, 0), glm::vec3(0, 0, NOT_A_NUMBER), glm::vec3(INF, 0, 0),
                               glm::vec3(0, 0, -INF), glm::vec3(3e38f, 0, 0)}) {
        EXPECT_TRUE(pf->isBlocked(p, PathFinder::SCENE_OBJECT_ALLOW_MONSTERS)) << p.x << " " << p.z;
        EXPECT_EQ(0.0f, pf->getHeightAtPosition(p));
    }
    EXPECT_FALSE(pf->isBlocked(glm::vec3(0, NOT_A_NUMBER, 0), PathFinder::CHARACTER)) << "y never matters";
}

TEST(PathFinderGrid, TraceLineOverOneCell) {
    eng::Handle<PathFinder> pf = makeGrid({".#"});
    // Starting from a cell that is no possible answer shows that out is written even when the walk
    // ends at once.
    Cell out(9, 9);
    EXPECT_TRUE(pf->traceLine(PathFinder::CHARACTER, Cell(0, 0), Cell(0, 0), out, false));
    EXPECT_EQ(Cell(0, 0), out);
    out = Cell(9, 9);
    EXPECT_FALSE(pf->traceLine(PathFinder::CHARACTER, Cell(0, 1), Cell(0, 1), out, false));
    EXPECT_EQ(Cell(0, 1), out);
    EXPECT_FALSE(pf->traceLine(PathFinder::CHARACTER, Cell(0, 0), Cell(0, 0), out, true));
    EXPECT_EQ(Cell(0, 0), out);
    EXPECT_TRUE(pf->traceLine(PathFinder::CHARACTER, Cell(0, 1), Cell(0, 1), out, true));
    EXPECT_EQ(Cell(0, 1), out);
}

TEST(PathFinderGrid, TraceLineMatchesTheStepByStepWalk) {
    // Lines of every direction, on and off the grid (which the walk skips over), for every type.
    std::mt19937 random(20240611);
    for (int g = 0; g < 20; ++g) {
        eng::Handle<PathFinder> pf = randomGrid(random, 3 + random() % 12, 3 + random() % 12);
        for (int i = 0; i < 400; ++i) {
            // The draws are unsigned, so they are cast before the subtraction to give coordinates
            // from -25 to 34. The grids are 3 to 14 cells a side, which leaves many lines
            // starting, ending or running wholly outside.
            const Cell from(static_cast<int>(random() % 60) - 25, static_cast<int>(random() % 60) - 25);
            const Cell to(static_cast<int>(random() % 60) - 25, static_cast<int>(random() % 60) - 25);
            const bool seekFree = random() % 2;
            const PathFinder::EntityType type = static_cast<PathFinder::EntityType>(random() % 5);
            // Result and end cell are both compared, because out has a meaning for either result.
            // The assertions stop at the first mismatch and print the line that caused it.
            Cell expectedOut, out;
            const bool expected = referenceTraceLine(*pf, type, from, to, expectedOut, seekFree);
            const bool result = pf->traceLine(type, from, to, out, seekFree);
            ASSERT_EQ(expected, result) << from.x << "," << from.z << " -> " << to.x << "," << to.z << " seek "
                                        << seekFree;
            ASSERT_EQ(expectedOut, out) << from.x << "," << from.z << " -> " << to.x << "," << to.z << " seek "
                                        << seekFree;
        }
    }
}

TEST(PathFinderGrid, LineWalksFromFarAwayCostNoMoreThanTheGrid) {
    eng::Handle<PathFinder> pf = makeGrid({"####", "##..", "####", "####"});
    const auto start = std::chrono::steady_clock::now();
    // From a thousand million cells away along z towards the free cells of row 1: the first free
    // cell on the way in is (1, 3).
    const glm::vec3 far(0.375f, 0.0f, 3e8f);
    const glm::vec3 inside(0.375f, 0.0f, 0.125f);
    // The walk comes from high z, so it meets (1, 3) before (1, 2), although both are free.
    EXPECT_EQ(pf->cellPoint(Cell(1, 3)), pf->nearestUnobstructedInDirection(PathFinder::CHARACTER, far, inside));
    // A line that never meets the grid is blocked all along.
    EXPECT_EQ(glm::vec3(-3e8f, 0.0f, 2.0f),
              pf->nearestUnobstructedInDirection(PathFinder::CHARACTER, glm::vec3(3e8f, 0, 2), glm::vec3(-3e8f, 0, 2)));
    Cell out;
    // The difference in x is 4294967295, which a 32-bit integer cannot hold, so lengths and
    // remainders need wider arithmetic than the cells themselves.
    EXPECT_TRUE(pf->traceLine(PathFinder::CHARACTER, Cell(INT32_MIN, INT32_MIN), Cell(INT32_MAX, INT32_MIN), out, true));
    EXPECT_EQ(Cell(INT32_MAX, INT32_MIN), out);
    // The start is outside and therefore blocked, so the search for an obstruction ends on its
    // first cell.
    EXPECT_FALSE(pf->traceLine(PathFinder::CHARACTER, Cell(INT32_MAX, INT32_MAX), Cell(0, 0), out, false));
    // The diagonal x + z = 3 from two thousand million cells away: (0, 3) is blocked, (1, 2) free.
    EXPECT_FALSE(pf->traceLine(PathFinder::CHARACTER, Cell(-(1 << 30), (1 << 30) + 3), Cell(1 << 30, -(1 << 30) + 3),
                               out, true));
    EXPECT_EQ(Cell(1, 2), out);
    // The lines above span billions of cells, so this limit is there to catch a walk that visits
    // them one by one instead of skipping to the grid.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PathFinderGrid, NearestObstructionStopsBeforeTheFirstBlockedCell) {
    // The blocked cells are (0, 1) and (2, 0). The y of 7 passed in below never appears in a
    // result, as y is taken from the ground. A walk that is stopped gives a cell centre, whereas
    // one that gets through keeps the exact x and z of the target.
    eng::Handle<PathFinder> pf = makeGrid({".#.", "...", "#.."});
    setHeight(*pf, Cell(0, 0), 32800); // 1.0
    setHeight(*pf, Cell(1, 2), 32832); // 2.0
    const std::string id = "monster.1";
    // Two cells away with the middle one blocked: the start cell's centre and height.
    EXPECT_EQ(glm::vec3(0.125f, 1.0f, 0.125f),
              pf->nearestObstruction(id, PathFinder::CHARACTER, glm::vec3(0.1f, 7, 0.1f), glm::vec3(0.1f, 7, 0.6f)));
    // Nothing blocked: the target's own x and z with the ground height of its cell.
    EXPECT_EQ(glm::vec3(0.3f, 2.0f, 0.6f),
              pf->nearestObstruction(id, PathFinder::CHARACTER, glm::vec3(0.3f, 7, 0.1f), glm::vec3(0.3f, 7, 0.6f)));
    // A blocked start gives the start cell's centre.
    EXPECT_EQ(glm::vec3(0.625f, 0.0f, 0.125f),
              pf->nearestObstruction(id, PathFinder::CHARACTER, glm::vec3(0.6f, 0, 0.1f), glm::vec3(0.1f, 0, 0.6f)));
    // The first free cell on the line from a blocked start.
    EXPECT_EQ(glm::vec3(0.375f, 0.0f, 0.125f), pf->nearestUnobstructedInDirection(PathFinder::CHARACTER,
                                                                                  glm::vec3(0.6f, 0, 0.1f),
                                                                                  glm::vec3(0.1f, 0, 0.1f)));
}

TEST_F(PathFinderLogTest, NearestFreeCellSearchesLowerColumnsFirst) {
    eng::Handle<PathFinder> pf = makeGrid({"#####", "###.#", "#####", "#.###", "#####"});
    // Both (1, 3) and (3, 1) lie on the first ring, and column 1 is scanned before column 3.
    EXPECT_EQ(Cell(1, 3), pf->findNearestFreeCell(PathFinder::CHARACTER, Cell(2, 2), 1));
    EXPECT_EQ(Cell(2, 2), pf->findNearestFreeCell(PathFinder::MONSTER, Cell(2, 2), 0));
    // Only the search with zero rings logs, as the first one succeeded. The text is cut after
    // "0.6" so that the number of printed digits does not matter.
    EXPECT_EQ(1u, capture.count("testlevel: Unable to find unobstructed point near cell(2, 2) pos(0.6"));
}

TEST_F(PathFinderLogTest, NearestUnobstructedRandomRings) {
    // Only (1, 1) is blocked. Despite the method's name the expected points are exact: the ring
    // order picks the cell, so one ring around (1, 1) gives (0, 0), the first cell of its lowest
    // column.
    eng::Handle<PathFinder> pf = makeGrid({"....", ".#..", "....", "...."});
    const glm::vec3 onBlocked(0.3f, 4.0f, 0.3f);
    // Radius 0 on a blocked cell: no ring is searched, the blocked centre comes back with a log line.
    EXPECT_EQ(glm::vec3(0.375f, 0.0f, 0.375f), pf->nearestUnobstructedRandom(PathFinder::CHARACTER, onBlocked, 0.0f));
    EXPECT_EQ(1u, capture.count("Unable to find unobstructed point"));
    capture.clear();
    // On a free cell, its centre, without a log line.
    EXPECT_EQ(glm::vec3(0.625f, 0.0f, 0.625f),
              pf->nearestUnobstructedRandom(PathFinder::CHARACTER, glm::vec3(0.6f, 3, 0.6f), 0.0f));
    // 0.25 searches one ring; radii that are no number search none.
    EXPECT_EQ(glm::vec3(0.125f, 0.0f, 0.125f),
              pf->nearestUnobstructedRandom(PathFinder::CHARACTER, onBlocked, 0.25f));
    EXPECT_EQ(0u, capture.size());
    EXPECT_EQ(glm::vec3(0.375f, 0.0f, 0.375f), pf->nearestUnobstructedRandom(PathFinder::CHARACTER, onBlocked, NOT_A_NUMBER));
    EXPECT_EQ(glm::vec3(0.375f, 0.0f, 0.375f), pf->nearestUnobstructedRandom(PathFinder::CHARACTER, onBlocked, -3.0f));
    EXPECT_EQ(2u, capture.count("Unable to find unobstructed point"));
}

TEST_F(PathFinderLogTest, RingSearchMatchesTheFullSearchAndHugeRadiiCostNoMoreThanTheGrid) {
    std::mt19937 random(77);
    for (int g = 0; g < 20; ++g) {
        eng::Handle<PathFinder> pf = randomGrid(random, 2 + random() % 10, 2 + random() % 10);
        for (int i = 0; i < 200; ++i) {
            const Cell c(static_cast<int>(random() % 50) - 20, static_cast<int>(random() % 50) - 20);
            // From -2 to 42, which covers searches without any ring as well as rings that reach
            // right across the grid.
            const int rings = static_cast<int>(random() % 45) - 2;
            const PathFinder::EntityType type = static_cast<PathFinder::EntityType>(random() % 5);
            ASSERT_EQ(referenceFreeCell(*pf, type, c, rings), pf->findNearestFreeCell(type, c, rings))
                << c.x << "," << c.z << " rings " << rings;
        }
    }
    // Searches above may have failed and logged, and the final check expects no line from the ones
    // below.
    capture.clear();
    eng::Handle<PathFinder> pf = makeGrid({"####", "####", "###.", "####"});
    const auto start = std::chrono::steady_clock::now();
    // There is a single free cell, so the expected answer does not depend on the scan order. The
    // start is 900 million cells off on both axes, and trying the rings one at a time would exceed
    // the time limit.
    EXPECT_EQ(Cell(2, 3), pf->findNearestFreeCell(PathFinder::CHARACTER, Cell(-900000000, 900000000), INT32_MAX));
    EXPECT_EQ(pf->cellPoint(Cell(2, 3)),
              pf->nearestUnobstructedRandom(PathFinder::CHARACTER, glm::vec3(-1e30f, 0, 1e30f), 1e30f));
    // An infinite radius still finds the cell, unlike one that is not a number, which searches no
    // ring at all.
    EXPECT_EQ(pf->cellPoint(Cell(2, 3)), pf->nearestUnobstructedRandom(PathFinder::CHARACTER, glm::vec3(0), INF));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(0u, capture.size());
}

TEST(PathFinderGrid, RandomPointInABlockedAreaIsItsCentreAfterTenSamples) {
    eng::Handle<PathFinder> pf = makeGrid({"###", "###", "###"});
    const uint64_t seed = 4711;
    sharedRandom().setSeed(seed);
    // The circle reaches from 0.1 to 0.7 in x and z, inside the 0.75 wide grid, so each sample
    // lands on a blocked cell. The centre then comes back unchanged, y included, even though it is
    // blocked too.
    const glm::vec3 centre(0.4f, 9.0f, 0.4f);
    EXPECT_EQ(centre, pf->randomPointInArea(PathFinder::CHARACTER, centre, 0.3f));
    // A second generator with the same seed is moved on by 20 draws. If the next values agree, the
    // search used exactly that many; stopping early or sampling once more would put the two out of
    // step.
    eng::RandomGen expected(seed);
    for (int i = 0; i < 20; ++i) // ten samples of two draws each
        expected.nextInt();
    EXPECT_EQ(expected.nextInt(), sharedRandom().nextInt()) << "seed " << seed;

    // On free ground the first sample is taken as it is, y included.
    eng::Handle<PathFinder> open = openGrid(8, 8);
    sharedRandom().setSeed(seed);
    const glm::vec3 p = open->randomPointInArea(PathFinder::MONSTER, glm::vec3(1, 9, 1), 0.5f);
    sharedRandom().setSeed(seed);
    // Drawing straight from the circle with the same seed gives the sample that the path finder
    // must have taken.
    EXPECT_EQ(Circle(glm::vec3(1, 9, 1), 0.5f).getRandomInternalPoint(), p);
    EXPECT_EQ(9.0f, p.y);
    EXPECT_THROW(open->randomUnobstructedPointInShape(PathFinder::MONSTER, nullptr), eng::NullHandleException);
}

TEST(PathFinderGrid, CellsInCircle) {
    eng::Handle<PathFinder> pf = openGrid(8, 8);
    const glm::vec3 centre(1.1f, 0.0f, 1.1f); // cell (4, 4)
    std::vector<Cell> cells;
    // The radius is counted in whole cells, so 0.24 gives 0 and an empty result, while 0.25 gives
    // 1 and just the centre cell.
    pf->cellsInCircle(0.24f, centre, cells);
    EXPECT_TRUE(cells.empty());
    pf->cellsInCircle(0.25f, centre, cells);
    EXPECT_EQ(std::vector<Cell>{Cell(4, 4)}, cells);
    cells.clear();
    // With a reach of 2 the corner offset (1, 1) has the squared distance 2, below 4, and belongs
    // to the disc; offset (2, 0) has exactly 4 and does not.
    pf->cellsInCircle(0.5f, centre, cells); // r4 = 2: the 3 x 3 block, x-major
    EXPECT_EQ((std::vector<Cell>{Cell(3, 3), Cell(3, 4), Cell(3, 5), Cell(4, 3), Cell(4, 4), Cell(4, 5), Cell(5, 3),
                                 Cell(5, 4), Cell(5, 5)}),
              cells);
    // A disc larger than the grid stops one cell beyond it.
    for (float radius : {1e30f, INF}) {
        cells.clear();
        pf->cellsInCircle(radius, centre, cells);
        // The 8 x 8 grid with one more cell on each side makes 10 x 10 cells. The result may thus
        // hold cells outside the grid, and callers have to cope with them.
        ASSERT_EQ(100u, cells.size());
        EXPECT_EQ(Cell(-1, -1), cells.front());
        EXPECT_EQ(Cell(8, 8), cells.back());
    }
    cells.clear();
    pf->cellsInCircle(NOT_A_NUMBER, centre, cells);
    EXPECT_TRUE(cells.empty());
}

// A bit in the cell cannot tell how many obstructions set it, so (1, 2), covered by both, must
// stay blocked until the second one goes. Removing an unknown id does nothing.
TEST(PathFinderObstructions, OverlappingObstructionsAreCountedPerCell) {
    eng::Handle<PathFinder> pf = openGrid(3, 4);
    pf->addObstruction("a", {Cell(1, 1), Cell(1, 2)}, false);
    pf->addObstruction("b", {Cell(1, 2), Cell(1, 3)}, false);
    pf->removeObstruction("a");
    EXPECT_FALSE(pf->isCellBlocked(Cell(1, 1), PathFinder::MONSTER));
    EXPECT_TRUE(pf->isCellBlocked(Cell(1, 2), PathFinder::MONSTER)) << "b still covers it";
    EXPECT_TRUE(pf->isCellBlocked(Cell(1, 3), PathFinder::MONSTER));
    pf->removeObstruction("b");
    pf->removeObstruction("unknown");
    for (int z = 0; z < 4; ++z)
        EXPECT_EQ(0u, pf->cellBits(Cell(1, z)));
}

TEST(PathFinderObstructions, UnmarkingNeverClearsTheImagesBits) {
    eng::Handle<PathFinder> pf = makeGrid({"....", ".b..", "...."});
    // An obstruction that lets monsters pass marks its cells as character-only, the same bit that
    // the grid itself already has at (1, 1); the wall adds the object bit. When the obstruction
    // goes, the bit must be cleared at (1, 2) but kept at (1, 1).
    pf->addObstruction("lets.monsters", {Cell(1, 1), Cell(1, 2)}, true);
    pf->addObstruction("wall", {Cell(1, 1)}, false);
    EXPECT_EQ(unsigned(PathFinder::OBJECT | PathFinder::CHARACTER_ONLY), pf->cellBits(Cell(1, 1)));
    EXPECT_FALSE(pf->isCellBlocked(Cell(1, 2), PathFinder::MONSTER));
    EXPECT_TRUE(pf->isCellBlocked(Cell(1, 2), PathFinder::CHARACTER));

    pf->removeObstruction("lets.monsters");
    EXPECT_TRUE(pf->isCellBlocked(Cell(1, 1), PathFinder::MONSTER)) << "the wall is still there";
    EXPECT_EQ(unsigned(PathFinder::OBJECT | PathFinder::CHARACTER_ONLY), pf->cellBits(Cell(1, 1)))
        << "the image's blue cell keeps its character-only bit";
    EXPECT_EQ(0u, pf->cellBits(Cell(1, 2)));

    pf->removeObstruction("wall");
    EXPECT_EQ(unsigned(PathFinder::CHARACTER_ONLY), pf->cellBits(Cell(1, 1)));
    EXPECT_FALSE(pf->isCellBlocked(Cell(1, 1), PathFinder::MONSTER));
    EXPECT_TRUE(pf->isCellBlocked(Cell(1, 1), PathFinder::CHARACTER));
}

TEST(PathFinderObstructions, AddingUnderAUsedIdReplacesTheOldCells) {
    eng::Handle<PathFinder> pf = openGrid(2, 2);
    std::vector<Cell> cells = {Cell(0, 0)};
    pf->addObstruction("door", cells, false);
    cells[0] = Cell(1, 1); // the path finder keeps its own copy
    EXPECT_EQ(unsigned(PathFinder::OBJECT), pf->cellBits(Cell(0, 0)));
    EXPECT_EQ(0u, pf->cellBits(Cell(1, 1)));

    // The old cells are released before the new ones count. Had the first marking of (0, 0) been
    // forgotten instead, nothing could clear it later, as the id now leads only to (0, 1).
    pf->addObstruction("door", {Cell(0, 1)}, false);
    EXPECT_EQ(0u, pf->cellBits(Cell(0, 0)));
    EXPECT_EQ(unsigned(PathFinder::OBJECT), pf->cellBits(Cell(0, 1)));
    ASSERT_TRUE(pf->findObstruction("door"));
    EXPECT_EQ(std::vector<Cell>{Cell(0, 1)}, pf->findObstruction("door")->cells());

    pf->removeObstruction("door");
    for (const Cell& c : {Cell(0, 0), Cell(0, 1), Cell(1, 0), Cell(1, 1)})
        EXPECT_EQ(0u, pf->cellBits(c));
    EXPECT_FALSE(pf->findObstruction("door"));
}

TEST_F(PathFinderLogTest, CellsOutsideTheGridAreLoggedOncePerMark) {
    eng::Handle<PathFinder> pf = openGrid(4, 4);
    // All three cells are outside, (4, 0) by just one, but only the first is logged. The
    // obstruction is still kept under its id, as the lookup further down shows.
    pf->addObstruction("outside", {Cell(-1, 0), Cell(9, 9), Cell(4, 0)}, false);
    EXPECT_EQ(1u, capture.size());
    EXPECT_EQ(1u, capture.count(
                      "testlevel: Attempt to add pathfinding obstruction out of bounds: obstruction(-1 0) bounds(4, 4)"));
    for (int x = 0; x < 4; ++x)
        for (int z = 0; z < 4; ++z)
            EXPECT_EQ(0u, pf->cellBits(Cell(x, z)));

    capture.clear();
    // With depth 4, the cell (0, 4) would have the index 4, which belongs to (1, 0). Testing the
    // index alone would let it through, so both coordinates need their own check. Cells inside are
    // marked even though others of the same obstruction are not.
    PathFinder::SceneObjectObstruction partly({Cell(0, 0), Cell(0, 4), Cell(1, 1), Cell(0, -1)}, true);
    EXPECT_TRUE(pf->markObstruction(partly));
    EXPECT_EQ(unsigned(PathFinder::CHARACTER_ONLY), pf->cellBits(Cell(1, 1)));
    EXPECT_EQ(1u, capture.count("obstruction(0 4)"));
    EXPECT_EQ(1u, capture.size());
    // Marking reports whether any cell was inside the grid, so an obstruction wholly outside gives
    // false.
    EXPECT_FALSE(pf->markObstruction(*pf->findObstruction("outside")));
    // This obstruction was marked directly and has no id, so it is taken back with the same
    // object.
    EXPECT_TRUE(pf->unmarkObstruction(partly));
    EXPECT_EQ(0u, pf->cellBits(Cell(1, 1)));
}

TEST(PathFinderObstructions, NearestObstructionIgnoringLiftsOnlyForTheQuery) {
    eng::Handle<PathFinder> pf = openGrid(1, 8);
    pf->addObstruction("gate", {Cell(0, 4)}, false);
    const glm::vec3 from(0.1f, 0, 0.1f), to(0.1f, 0, 1.9f);
    // The gate is at z cell 4, so the walk stops in cell 3, whose centre is 3.5 * 0.25 = 0.875.
    const glm::vec3 stopped(0.125f, 0.0f, 0.875f);
    const glm::vec3 through(0.1f, 0.0f, 1.9f);
    EXPECT_EQ(stopped, pf->nearestObstructionIgnoring("c", PathFinder::CHARACTER, from, to, ""));
    EXPECT_EQ(stopped, pf->nearestObstructionIgnoring("c", PathFinder::CHARACTER, from, to, "nobody"));
    EXPECT_EQ(through, pf->nearestObstructionIgnoring("c", PathFinder::CHARACTER, from, to, "gate"));
    // The gate has to be back after the query that ignored it: the plain query stops again and the
    // cell bit is set as before.
    EXPECT_EQ(stopped, pf->nearestObstruction("c", PathFinder::CHARACTER, from, to));
    EXPECT_EQ(unsigned(PathFinder::OBJECT), pf->cellBits(Cell(0, 4)));
}

TEST(PathFinderGrid, ClipSegment) {
    // Only (1, 2) is blocked. The return value tells whether the segment was changed.
    eng::Handle<PathFinder> pf = makeGrid({".....", "..#..", "....."});
    glm::vec3 start(0.1f, 0, 0.1f), end(0.1f, 0, 1.1f);
    EXPECT_FALSE(pf->clipSegment(PathFinder::CHARACTER, start, end)) << "a free line";
    EXPECT_EQ(glm::vec3(0.1f, 0, 1.1f), end);

    start = glm::vec3(0.3f, 0, 0.1f);
    end = glm::vec3(0.3f, 0, 1.1f);
    EXPECT_TRUE(pf->clipSegment(PathFinder::CHARACTER, start, end));
    // The walk got from cell (1, 0) to (1, 1), so the start is left alone and only the end moves.
    EXPECT_EQ(glm::vec3(0.3f, 0, 0.1f), start);
    EXPECT_EQ(glm::vec3(0.375f, 0, 0.375f), end) << "ends before the blocked cell";

    // The first step is blocked: both ends move to the nearest free cell, the start's own here.
    start = glm::vec3(0.3f, 0, 0.4f);
    end = glm::vec3(0.3f, 0, 1.1f);
    EXPECT_TRUE(pf->clipSegment(PathFinder::CHARACTER, start, end));
    EXPECT_EQ(glm::vec3(0.375f, 0, 0.375f), start);
    EXPECT_EQ(start, end);

    // A move of length zero: unchanged on a free cell, moved off a blocked one.
    start = end = glm::vec3(0.1f, 3, 0.1f);
    EXPECT_FALSE(pf->clipSegment(PathFinder::CHARACTER, start, end));
    // The point lies in the blocked cell (1, 2). The first free cell of the ring around it is (0,
    // 1), and y changes from 3 to the ground height there.
    start = end = glm::vec3(0.3f, 3, 0.6f);
    EXPECT_TRUE(pf->clipSegment(PathFinder::CHARACTER, start, end));
    EXPECT_EQ(glm::vec3(0.125f, 0, 0.375f), start);
    EXPECT_EQ(start, end);
}
