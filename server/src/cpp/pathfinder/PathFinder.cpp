/*
 * Answers movement questions on a grid of quarter-unit cells, each holding four obstruction bits
 * and, when a height map is given, a 16-bit height. A world position is turned into a cell, the
 * cell's bits are tested against a mask for the entity type, and lines are walked cell by cell; a
 * cell found this way goes back as its centre with the ground height. Dynamic obstructions are
 * written into the same cell bits, with counts per cell in m_marks, so queries see them at once
 * and removal brings back the earlier bits. The last part offers a set of the queries to Lua
 * scripts.
 */
#include "pathfinder/PathFinder.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "util/Shape.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace LevelServer {

static eng::Logger pathFinderLogger("com.corvane.server.pathfinding.PathFinder", __FILE__);

namespace {

// Positions farther out than this many cells are held here. It keeps every cell index and every
// difference of two indices far from overflow, and lies well beyond any grid.
const double CELL_LIMIT = 1073741824.0; // 2^30

// Single-precision 2^-52: two coordinates closer than this are the same.
const float COINCIDENCE = 2.220446049250313e-16f;

// A name's position is its enum value: parseEntityType casts the index and entityTypeName looks up
// by value. Reordering this list, or changing its length without changing the 5 in both functions,
// breaks that match.
const char* const ENTITY_TYPE_NAMES[] = {"Character", "Monster", "SceneObject", "SceneObjectAllowMonsters",
                                         "SpawnPoint"};

// The bits that block each entity type; other values are never blocked inside the grid.
unsigned blockingMask(PathFinder::EntityType type) {
    switch (type) {
    // CHARACTER_ONLY is the bit set by an obstruction that allows monsters: it stops these two
    // types and lets a MONSTER through.
    case PathFinder::CHARACTER:
    case PathFinder::SCENE_OBJECT:
        return PathFinder::TERRAIN | PathFinder::OBJECT | PathFinder::CHARACTER_ONLY;
    case PathFinder::MONSTER:
        return PathFinder::TERRAIN | PathFinder::OBJECT | PathFinder::MONSTER_ONLY;
    // Spawn points look at terrain alone, so a dynamic obstruction never blocks them.
    case PathFinder::SPAWN_POINT:
        return PathFinder::TERRAIN;
    default:
        return 0;
    }
}

// Four cells make one world unit: position 3.6 with origin 1.0 differs by 2.6, scales to 10.4 and
// falls in cell 10.
int32_t cellCoordinate(float position, float origin) {
    const float difference = position - origin;
    const double scaled = static_cast<double>(difference) * 4.0;
    // Tested first because NaN fails both range checks below and would reach the integer cast,
    // where the result is undefined.
    if (std::isnan(scaled))
        return -1; // just before the grid: blocked
    if (scaled >= CELL_LIMIT)
        return static_cast<int32_t>(CELL_LIMIT);
    if (scaled <= -CELL_LIMIT)
        return -static_cast<int32_t>(CELL_LIMIT);
    return static_cast<int32_t>(scaled); // truncates towards zero
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

// A Bresenham line from one cell to another. Along the major axis every step moves one cell; the
// minor axis moves with the steps on which the accumulator, started at major / 2 and raised by
// minor per step, reaches major. After k steps that has happened floor((major / 2 + k * minor) /
// major) times, which lets a walk start at any step.
struct LineWalk {
    // From (0, 0) to (5, 2) x is the major axis with major 5 and minor 2. The accumulator starts
    // at 2, and z over steps 0 to 5 is 0, 0, 1, 1, 2, 2.
    LineWalk(const PathFinder::Cell& from, const PathFinder::Cell& to) {
        const int64_t dx = static_cast<int64_t>(to.x) - from.x;
        const int64_t dz = static_cast<int64_t>(to.z) - from.z;
        xMajor = std::llabs(dx) > std::llabs(dz); // ties go to z
        major = xMajor ? std::llabs(dx) : std::llabs(dz);
        minor = xMajor ? std::llabs(dz) : std::llabs(dx);
        majorStart = xMajor ? from.x : from.z;
        minorStart = xMajor ? from.z : from.x;
        majorSign = sign(xMajor ? dx : dz);
        minorSign = sign(xMajor ? dz : dx);
    }

    // Diagonal steps among the first k.
    int64_t diagonals(int64_t k) const {
        // Both ends are the same cell: there is only step 0, and the division below must not run.
        if (major == 0)
            return 0;
        // Two 32-bit indices can lie almost 2^32 apart, so k * minor can go past 64 bits; the
        // quotient fits again.
        const __int128 sum = static_cast<__int128>(major / 2) + static_cast<__int128>(k) * minor;
        return static_cast<int64_t>(sum / major);
    }
    // The remainder that belongs to the quotient in diagonals(k), which lets a walk begin at step
    // k as if it had made all earlier steps. For the line (0, 0) to (5, 2), step 2 gives 6 % 5 =
    // 1.
    int64_t accumulatorAt(int64_t k) const {
        if (major == 0)
            return 0;
        const __int128 sum = static_cast<__int128>(major / 2) + static_cast<__int128>(k) * minor;
        return static_cast<int64_t>(sum % major);
    }
    int64_t majorAt(int64_t k) const { return majorStart + majorSign * k; }
    int64_t minorAt(int64_t k) const { return minorStart + minorSign * diagonals(k); }

    // Narrows [first, last] to the steps whose cells lie in [0, majorSize) x [0, minorSize);
    // false when there are none. Both coordinates are monotonic in the step.
    bool clip(int64_t majorSize, int64_t minorSize, int64_t& first, int64_t& last) const {
        first = 0;
        last = major;
        if (!clipAxis(first, last, majorSize, [this](int64_t k) { return majorAt(k); }))
            return false;
        // Works on the range the major axis has left, so the result satisfies both axes.
        return clipAxis(first, last, minorSize, [this](int64_t k) { return minorAt(k); });
    }

    // Narrows the inclusive range by bisection, so a line that starts far off the grid costs a few
    // dozen evaluations instead of a walk. `at` must be monotonic over the range. With the
    // coordinate k - 3, steps 0 to 10 and size 5, the range becomes 3 to 7.
    template <class Coordinate>
    static bool clipAxis(int64_t& first, int64_t& last, int64_t size, Coordinate at) {
        if (first > last)
            return false;
        const int64_t a = at(first);
        const int64_t b = at(last);
        // A coordinate that does not change counts as rising; the same tests then either keep the
        // whole range or reject it.
        const bool rising = b >= a;
        // The first step at which the coordinate has come in from its entry side...
        int64_t lo = first;
        int64_t hi = last;
        if (rising ? a < 0 : a >= size) {
            // The far end has not come in either, so by monotonicity no step between them has.
            if (rising ? b < 0 : b >= size)
                return false;
            while (lo < hi) {
                // Rounds down, so mid is below hi and `hi = mid` always shrinks the range.
                const int64_t mid = lo + (hi - lo) / 2;
                const int64_t v = at(mid);
                if (rising ? v >= 0 : v < size)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            first = lo;
        }
        // ...and the last one before it leaves on the other side.
        lo = first;
        hi = last;
        if (rising ? b >= size : b < 0) {
            // The first remaining step is already past the exit side, and later ones can only be
            // farther out.
            if (rising ? at(first) >= size : at(first) < 0)
                return false;
            while (lo < hi) {
                // Rounds up, because `lo = mid` would never end with mid equal to lo: for lo 4 and
                // hi 5 this gives 5.
                const int64_t mid = lo + (hi - lo + 1) / 2;
                const int64_t v = at(mid);
                if (rising ? v < size : v >= 0)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            last = lo;
        }
        return first <= last;
    }

    PathFinder::Cell cellAt(int64_t k) const {
        const int64_t m = majorAt(k);
        const int64_t n = minorAt(k);
        // Major and minor are put back into x and z order.
        return xMajor ? PathFinder::Cell(static_cast<int32_t>(m), static_cast<int32_t>(n))
                      : PathFinder::Cell(static_cast<int32_t>(n), static_cast<int32_t>(m));
    }

    bool xMajor;
    // The number of steps, and so the index of the last one: step 0 is `from`, step `major` is
    // `to`, and the line has major + 1 cells.
    int64_t major;
    int64_t minor;
    int64_t majorStart;
    int64_t minorStart;
    int majorSign;
    int minorSign;
};


} // namespace

// The bits a cell must show now: those it had before any dynamic mark, plus one bit for each kind
// of obstruction whose count is not zero.
unsigned PathFinder::markedBits(const CellMarks& marks) {
    return marks.baseBits | (marks.objectCount ? unsigned(OBJECT) : 0u) |
           (marks.characterOnlyCount ? unsigned(CHARACTER_ONLY) : 0u);
}

// The match is exact, case included, and an unknown name is an exception; entityTypeName answers
// an unknown value with "" instead.
PathFinder::EntityType PathFinder::parseEntityType(const std::string& name) {
    for (int i = 0; i < 5; ++i) {
        if (name == ENTITY_TYPE_NAMES[i])
            return static_cast<EntityType>(i);
    }
    throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %s", name));
}

const char* PathFinder::entityTypeName(int type) {
    return type >= 0 && type < 5 ? ENTITY_TYPE_NAMES[type] : "";
}

PathFinder::PathFinder(const std::string& name, const eng::Handle<eng::Buffer<unsigned char> >& obstructionCells,
                       const eng::Handle<eng::Buffer<unsigned short> >& heights, int32_t width, int32_t depth,
                       float originX, float originZ)
    : m_name(name), m_originX(originX), m_originZ(originZ), m_cells(obstructionCells), m_heights(heights),
      m_width(width), m_depth(depth) {
    // Must come before the unsigned casts below, which would turn a negative size into a huge one.
    if (width < 0 || depth < 0)
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("%s: negative grid size %d x %d", name, width, depth));
    // Multiplied in 64 bits, since 70000 x 70000 is already beyond 32. Two cells share a byte,
    // rounded up, so 3 x 3 cells need 5 bytes. Either buffer may be absent, and its size is
    // checked only when it is there.
    const uint64_t cellCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(depth);
    if (m_cells && m_cells->size() < (cellCount + 1) / 2)
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__,
            eng::formatString("%s: %d obstruction bytes for %d x %d cells", name, m_cells->size(), width, depth));
    if (m_heights && m_heights->size() < cellCount)
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("%s: %d heights for %d x %d cells", name, m_heights->size(), width, depth));
}

// The obstruction map goes without unmarking anything: the bits die with the path finder.
PathFinder::~PathFinder() {}

PathFinder::Cell PathFinder::cellOf(const glm::vec3& position) const {
    return Cell(cellCoordinate(position.x, m_originX), cellCoordinate(position.z, m_originZ));
}

// The inverse of cellOf up to the position within the cell: with origin 10, cell 3 has its centre
// at 10 + 0.75 + 0.125 = 10.875. The height is left at 0 for cellPoint to fill in.
glm::vec3 PathFinder::cellCentre(const Cell& cell) const {
    const double x = static_cast<double>(m_originX) + cell.x * 0.25 + 0.125;
    const double z = static_cast<double>(m_originZ) + cell.z * 0.25 + 0.125;
    return glm::vec3(static_cast<float>(x), 0.0f, static_cast<float>(z));
}

glm::vec3 PathFinder::cellPoint(const Cell& cell) const {
    glm::vec3 p = cellCentre(cell);
    p.y = getHeightAtCell(cell);
    return p;
}

bool PathFinder::isInside(const Cell& cell) const {
    return cell.x >= 0 && cell.x < m_width && cell.z >= 0 && cell.z < m_depth;
}

const unsigned char* PathFinder::cellBytes() const {
    if (!m_cells || !m_cells->hasData())
        eng::throwNullHandleException(__LINE__);
    return m_cells->data();
}

unsigned char* PathFinder::cellBytes() {
    if (!m_cells || !m_cells->hasData())
        eng::throwNullHandleException(__LINE__);
    return m_cells->data();
}

// An even index sits in the high half of its byte and an odd one in the low half: byte 0x41 holds
// 4 for the even cell and 1 for the odd. A cell off the grid gives 0, so isCellBlocked has to test
// the bounds itself.
unsigned PathFinder::cellBits(const Cell& cell) const {
    if (!isInside(cell))
        return 0;
    const int64_t i = linearIndex(cell);
    const unsigned char byte = cellBytes()[i / 2];
    return (i & 1) ? (byte & 0x0f) : (byte >> 4);
}

// Replaces one half of the byte and keeps the neighbouring cell's half. There is no bounds check:
// callers test isInside before they compute the index.
void PathFinder::setCellBits(int64_t index, unsigned bits) {
    unsigned char& byte = cellBytes()[index / 2];
    if (index & 1)
        byte = static_cast<unsigned char>((byte & 0xf0) | (bits & 0x0f));
    else
        byte = static_cast<unsigned char>((byte & 0x0f) | ((bits & 0x0f) << 4));
}

// Off the grid everything is blocked, even for a type whose mask is 0.
bool PathFinder::isCellBlocked(const Cell& cell, EntityType type) const {
    if (!isInside(cell))
        return true;
    return (cellBits(cell) & blockingMask(type)) != 0;
}

float PathFinder::getHeightAtCell(const Cell& cell) const {
    if (!isInside(cell) || !m_heights || !m_heights->hasData())
        return 0.0f;
    const unsigned short value = (*m_heights)[static_cast<size_t>(linearIndex(cell))];
    // Heights are stored in steps of 1/32 from -1024: 32768 is 0.0, 33000 is 7.25, and 65535 is
    // the highest at 1023.96875.
    return static_cast<float>(value) * 0.03125f - 1024.0f;
}

bool PathFinder::isBlocked(const glm::vec3& position, EntityType type) const {
    return isCellBlocked(cellOf(position), type);
}

float PathFinder::getHeightAtPosition(const glm::vec3& position) const {
    return getHeightAtCell(cellOf(position));
}

// Returns true when the walk finishes without meeting what it looks for, with `out` set to `to`.
// Otherwise `out` is the last cell before the first blocked one, or with seekFree the first free
// cell. If cell 3 of a row is blocked, a walk from 0 to 5 returns false with `out` at 2.
bool PathFinder::traceLine(EntityType type, const Cell& from, const Cell& to, Cell& out, bool seekFree) const {
    const LineWalk line(from, to);
    // When the start cell itself is blocked, `out` keeps this value; clipSegment relies on it to
    // notice that no step was possible.
    out = from;
    int64_t first = 0;
    int64_t last = line.major;
    if (seekFree) {
        // Cells off the grid are blocked, so only the steps on the grid can end the search.
        const int64_t majorSize = line.xMajor ? m_width : m_depth;
        const int64_t minorSize = line.xMajor ? m_depth : m_width;
        if (!line.clip(majorSize, minorSize, first, last)) {
            out = to;
            return true;
        }
    }
    // Without seekFree the walk ends at the first blocked cell, at the latest one step off the grid.
    Cell c = line.cellAt(first);
    // Matches the step the walk starts from, which clipping may have moved past 0.
    int64_t accumulator = line.accumulatorAt(first);
    for (int64_t step = first; step <= last; ++step) {
        const bool blocked = isCellBlocked(c, type);
        if (!seekFree) {
            if (blocked)
                return false;
            out = c;
        } else {
            out = c;
            if (!blocked)
                return false;
        }
        // Leaves before the cell is advanced past the end of the range. A line of one cell ends
        // here too, so the stepping below never runs with a major of 0.
        if (step == last)
            break;
        accumulator += line.minor;
        int64_t major = line.majorSign;
        int64_t minor = 0;
        // One subtraction is enough, because the accumulator was below major and minor is at most
        // major.
        if (accumulator >= line.major) {
            accumulator -= line.major;
            minor = line.minorSign;
        }
        if (line.xMajor) {
            c.x = static_cast<int32_t>(c.x + major);
            c.z = static_cast<int32_t>(c.z + minor);
        } else {
            c.x = static_cast<int32_t>(c.x + minor);
            c.z = static_cast<int32_t>(c.z + major);
        }
    }
    out = to;
    return true;
}

// With a clear line the exact x and z of `to` come back, with the ground height of its cell.
// Otherwise the result is the centre of the last free cell, or of the start cell when that one is
// blocked.
glm::vec3 PathFinder::nearestObstruction(const std::string&, EntityType type, const glm::vec3& from,
                                         const glm::vec3& to) const {
    const Cell target = cellOf(to);
    Cell out;
    if (traceLine(type, cellOf(from), target, out, false))
        return glm::vec3(to.x, getHeightAtCell(target), to.z);
    return cellPoint(out);
}

glm::vec3 PathFinder::nearestObstructionIgnoring(const std::string& callerId, EntityType type, const glm::vec3& from,
                                                 const glm::vec3& to, const std::string& ignoredId) {
    if (ignoredId.empty())
        return nearestObstruction(callerId, type, from, to);
    // Declared before `lifted` so that it is destroyed after it: the handle keeps the obstruction
    // alive for as long as `lifted` refers to it.
    const eng::Handle<SceneObjectObstruction> ignored = findObstruction(ignoredId);
    LiftedObstruction lifted(*this, ignored.get());
    return nearestObstruction(callerId, type, from, to);
}

// The opposite search to nearestObstruction: the centre of the first free cell from `from`
// onwards, which is the start cell's own centre if that is free. With no free cell on the line it
// gives the x and z of `to`.
glm::vec3 PathFinder::nearestUnobstructedInDirection(EntityType type, const glm::vec3& from,
                                                     const glm::vec3& to) const {
    const Cell target = cellOf(to);
    Cell out;
    if (traceLine(type, cellOf(from), target, out, true))
        return glm::vec3(to.x, getHeightAtCell(target), to.z);
    return cellPoint(out);
}

// Searches square rings outwards and returns the first free cell in order of ring, then x, then z.
// Within a ring that order decides and not the straight distance: a corner with the smallest x is
// tried before the middle of a side.
PathFinder::Cell PathFinder::findNearestFreeCell(EntityType type, const Cell& cell, int32_t rings) const {
    if (!isCellBlocked(cell, type))
        return cell;
    if (rings >= 1 && m_width > 0 && m_depth > 0) {
        const int64_t cx = cell.x;
        const int64_t cz = cell.z;
        const int64_t width = m_width;
        const int64_t depth = m_depth;
        // Only the rings that cross the grid can hold a free cell, and within a ring only the
        // cells on the grid: searching those keeps the order and costs no more than the grid.
        const int64_t gapX = cx < 0 ? -cx : (cx >= width ? cx - (width - 1) : 0);
        // The gaps say how far the cell lies outside the grid, the far values how distant the
        // remotest column and row are. With width 10, cx = 12 has a gap of 3, so rings 1 and 2
        // cannot touch the grid.
        const int64_t gapZ = cz < 0 ? -cz : (cz >= depth ? cz - (depth - 1) : 0);
        const int64_t farX = std::max(std::llabs(cx), std::llabs(cx - (width - 1)));
        const int64_t farZ = std::max(std::llabs(cz), std::llabs(cz - (depth - 1)));
        const int64_t firstRing = std::max<int64_t>(1, std::max(gapX, gapZ));
        const int64_t lastRing = std::min<int64_t>(rings, std::max(farX, farZ));
        // x is already kept on the grid by the loop, but cz - r and cz + r may be off it. z is
        // tested before the cast to 32 bits.
        auto freeAt = [&](int64_t x, int64_t z) {
            return z >= 0 && z < depth && !isCellBlocked(Cell(static_cast<int32_t>(x), static_cast<int32_t>(z)), type);
        };
        for (int64_t r = firstRing; r <= lastRing; ++r) {
            const int64_t firstX = std::max(cx - r, int64_t(0));
            const int64_t lastX = std::min(cx + r, width - 1);
            for (int64_t x = firstX; x <= lastX; ++x) {
                // The two outer columns belong to the ring in full; a column between them adds
                // only its two end cells. Ring 1 thus has 3 + 2 + 3 = 8 cells.
                if (x == cx - r || x == cx + r) {
                    const int64_t firstZ = std::max(cz - r, int64_t(0));
                    const int64_t lastZ = std::min(cz + r, depth - 1);
                    for (int64_t z = firstZ; z <= lastZ; ++z) {
                        if (freeAt(x, z))
                            return Cell(static_cast<int32_t>(x), static_cast<int32_t>(z));
                    }
                } else {
                    if (freeAt(x, cz - r))
                        return Cell(static_cast<int32_t>(x), static_cast<int32_t>(cz - r));
                    if (freeAt(x, cz + r))
                        return Cell(static_cast<int32_t>(x), static_cast<int32_t>(cz + r));
                }
            }
        }
    }
    ENG_LOG_ERROR(pathFinderLogger, "%s: Unable to find unobstructed point near cell(%f, %f) pos(%s)", m_name, cell.x, cell.z,
                  cellPoint(cell));
    // With nothing free in reach the caller gets its own cell back, still blocked.
    return cell;
}

// The radius becomes a count of rings: 2.6 scales to 10.4 and gives 10. Below a quarter unit, or
// for NaN, there are no rings and only the position's own cell is tried. The result follows from
// the grid and the search order; nothing is drawn at random.
glm::vec3 PathFinder::nearestUnobstructedRandom(EntityType type, const glm::vec3& position, float radius) const {
    const float r4 = radius * 4.0f;
    int32_t rings = 0;
    if (r4 >= 2147483647.0f)
        rings = std::numeric_limits<int32_t>::max();
    else if (r4 >= 1.0f)
        rings = static_cast<int32_t>(r4);
    return cellPoint(findNearestFreeCell(type, cellOf(position), rings));
}

glm::vec3 PathFinder::randomPointInArea(EntityType type, const glm::vec3& centre, float radius) const {
    return randomUnobstructedPointInShape(type, eng::Handle<Shape>(new Circle(centre, radius)));
}

// Ten points are tried at most. After that the centre is returned without a test, so the result
// can be a blocked position.
glm::vec3 PathFinder::randomUnobstructedPointInShape(EntityType type, const eng::Handle<Shape>& shape) const {
    for (int i = 0; i < 10; ++i) {
        const glm::vec3 p = shape->getRandomInternalPoint();
        if (!isBlocked(p, type))
            return p;
    }
    return shape->getCenter();
}

// Collects the cells whose index distance from the centre cell is below the radius in cells. A
// radius of 0.5 makes r4 2 and gives the 3 x 3 block around the centre; below 0.25 there are none.
// New cells are appended to `cells`.
void PathFinder::cellsInCircle(float radius, const glm::vec3& centre, std::vector<Cell>& cells) const {
    const float scaled = radius * 4.0f;
    int64_t r4 = 0;
    if (scaled >= 2147483647.0f)
        r4 = std::numeric_limits<int32_t>::max();
    else if (scaled >= 1.0f)
        r4 = static_cast<int64_t>(scaled);
    if (r4 == 0)
        return;
    const Cell c = cellOf(centre);
    const float limit = static_cast<float>(r4);
    // The range is cut to the grid plus one cell on each side. A huge radius then costs no more
    // than the grid, while a circle that crosses the edge can still yield cells outside it for
    // markObstruction to report.
    const int64_t firstX = std::max<int64_t>(c.x - r4, -1);
    const int64_t lastX = std::min<int64_t>(c.x + r4 - 1, m_width);
    const int64_t firstZ = std::max<int64_t>(c.z - r4, -1);
    const int64_t lastZ = std::min<int64_t>(c.z + r4 - 1, m_depth);
    for (int64_t x = firstX; x <= lastX; ++x) {
        for (int64_t z = firstZ; z <= lastZ; ++z) {
            const double dx = static_cast<double>(c.x - x);
            const double dz = static_cast<double>(c.z - z);
            if (limit > std::sqrt(dx * dx + dz * dz))
                cells.push_back(Cell(static_cast<int32_t>(x), static_cast<int32_t>(z)));
        }
    }
}

void PathFinder::addObstruction(const std::string& id, const std::vector<Cell>& cells, bool allowMonsters) {
    // An obstruction already held under this id is unmarked first; otherwise its counts would stay
    // on the cells with nothing left to take them away.
    removeObstruction(id);
    eng::Handle<SceneObjectObstruction> obstruction(new SceneObjectObstruction(cells, allowMonsters));
    markObstruction(*obstruction);
    m_obstructions[id] = obstruction;
}

void PathFinder::removeObstruction(const std::string& id) {
    const auto it = m_obstructions.find(id);
    if (it == m_obstructions.end())
        return;
    // A handle of its own, because erasing the entry drops the map's handle while the cell list is
    // still needed for unmarking.
    const eng::Handle<SceneObjectObstruction> obstruction = it->second;
    m_obstructions.erase(it);
    unmarkObstruction(*obstruction);
}

eng::Handle<PathFinder::SceneObjectObstruction> PathFinder::findObstruction(const std::string& id) const {
    const auto it = m_obstructions.find(id);
    return it == m_obstructions.end() ? eng::Handle<SceneObjectObstruction>() : it->second;
}

// Counts the obstruction on each of its cells and returns whether at least one lies on the grid.
// Two obstructions over one cell make the count 2, and the bit stays until both are gone. Cells
// outside are skipped and logged once per call.
bool PathFinder::markObstruction(const SceneObjectObstruction& obstruction) {
    bool inside = false;
    bool reported = false;
    for (const Cell& cell : obstruction.cells()) {
        if (!isInside(cell)) {
            if (!reported) {
                ENG_LOG_ERROR(pathFinderLogger, "%s: Attempt to add pathfinding obstruction out of bounds: obstruction(%s) bounds(%d, %d)",
                              m_name, eng::formatString("%d %d", cell.x, cell.z), m_width, m_depth);
                reported = true;
            }
            continue;
        }
        inside = true;
        const int64_t index = linearIndex(cell);
        auto it = m_marks.find(index);
        if (it == m_marks.end()) {
            // No dynamic mark covers the cell yet, so its bits are the image's.
            CellMarks marks = {0, 0, cellBits(cell)};
            it = m_marks.emplace(index, marks).first;
        }
        CellMarks& marks = it->second;
        if (obstruction.allowMonsters())
            ++marks.characterOnlyCount;
        else
            ++marks.objectCount;
        setCellBits(index, markedBits(marks));
    }
    return inside;
}

bool PathFinder::unmarkObstruction(const SceneObjectObstruction& obstruction) {
    bool inside = false;
    for (const Cell& cell : obstruction.cells()) {
        if (!isInside(cell))
            continue;
        inside = true;
        const int64_t index = linearIndex(cell);
        const auto it = m_marks.find(index);
        if (it == m_marks.end())
            continue; // never marked: nothing of ours to take away
        CellMarks& marks = it->second;
        // Must pick the same counter as markObstruction did, which holds because the flag is read
        // from the same obstruction object.
        uint32_t& count = obstruction.allowMonsters() ? marks.characterOnlyCount : marks.objectCount;
        // The count is unsigned, and going below 0 would wrap to a huge value that keeps the cell
        // blocked.
        if (count > 0)
            --count;
        // Written before the erase, which would leave `marks` dangling. With both counts at 0 this
        // puts the base bits back, and the erase makes the next mark read them afresh.
        setCellBits(index, markedBits(marks));
        if (marks.objectCount == 0 && marks.characterOnlyCount == 0)
            m_marks.erase(it);
    }
    return inside;
}

// Returns true when it has changed the segment and false when the segment is clear as given.
bool PathFinder::clipSegment(EntityType type, glm::vec3& start, glm::vec3& end) const {
    const Cell s = cellOf(start);
    const bool coincide = std::fabs(end.x - start.x) < COINCIDENCE && std::fabs(end.z - start.z) < COINCIDENCE;
    if (coincide) {
        // Start and end coincide, so there is no line to walk and the one cell decides.
        if (!isCellBlocked(s, type))
            return false;
    } else {
        Cell out;
        if (traceLine(type, s, cellOf(end), out, false))
            return false;
        if (out != s) {
            // Only the end moves, to the last free cell; the start keeps its exact position.
            end = cellPoint(out);
            return true;
        }
    }
    // The start cell is blocked, or the first step after it is: stand on the nearest free cell.
    const Cell p = findNearestFreeCell(type, s, 20);
    start = end = cellPoint(p);
    return true;
}

} // namespace LevelServer

// Lua class "PathFinder". Scripts get path finders from the level and from beings; they cannot
// make one. An entity type is passed by its name.
namespace LevelServer {

// Stands before the method table because a specialisation must be declared before its first use.
// An argument is read as a string and then parsed, so an unknown name ends in the exception from
// parseEntityType.
template <>
struct LuaValue<PathFinder::EntityType> {
    static void get(LuaState& state, int index, PathFinder::EntityType& out) {
        std::string name;
        state.get(index, name);
        out = PathFinder::parseEntityType(name);
    }
    static void push(LuaState& state, PathFinder::EntityType value) {
        state.push(std::string(PathFinder::entityTypeName(value)));
    }
};

class PathFinderTraits : public LuaEngineObjectTraits {
public:
    typedef PathFinder Class;
    const char* className() const override { return "PathFinder"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(PathFinder::luaMethods); }
};

// The strings are the names scripts call. The null entry ends the array, so new methods go in
// front of it.
LuaInvocation* PathFinder::luaMethods[] = {
    luaMethod("isBlocked", &PathFinder::isBlocked),
    luaMethod("getHeightAtPosition", &PathFinder::getHeightAtPosition),
    luaMethod("nearestObstruction", &PathFinder::nearestObstruction),
    luaMethod("nearestUnobstructedInDirection", &PathFinder::nearestUnobstructedInDirection),
    luaMethod("nearestUnobstructedRandom", &PathFinder::nearestUnobstructedRandom),
    luaMethod("randomPointInArea", &PathFinder::randomPointInArea),
    nullptr};

// Defined after luaMethods on purpose of order: statics in one source file are initialised from
// top to bottom, so the table is filled before the adapter is constructed.
static LuaAdapter<PathFinderTraits> pathFinderAdapter;

} // namespace LevelServer
