// The navigation grid of one running level.
//
// The ground plane (x and z; y is up) is covered with square cells of 0.25 units, four per
// unit along each axis. Every cell has four obstruction bits and a ground height. There is no
// route search: every query is a point test, a straight walk over the cells (Bresenham), a
// search of square rings around a cell, or a bounded number of random samples. Beings move as
// successions of straight moves (level/Path.h), monsters by steering (level/SteeringBehavior.h).
//
// Cells and coordinates:
//   cellOf(p)       x = trunc((p.x - originX) * 4), z = trunc((p.z - originZ) * 4); the
//                   difference in single precision, the product in double. Truncation towards
//                   zero makes cell 0 twice as wide as the others (-0.25 .. +0.25).
//   cellCentre(c)   (originX + x * 0.25 + 0.125, originZ + z * 0.25 + 0.125).
//   linear index    x * depth + z.
// A position that is not finite falls into a cell outside the grid, and far-away positions are
// held to cells a little beyond 2^30, so every position maps to a blocked cell or a real one
// without integer overflow.
//
// Obstruction bits, four per cell, two cells per byte (even index in the high nibble):
//   bit 0 (1) terrain: blocks every kind of entity; from the level's image.
//   bit 1 (2) object: dynamic obstructions that block monsters too.
//   bit 2 (4) character-only: blocks characters and scene objects, lets monsters pass; from the
//             image's blue pixels and from dynamic obstructions that allow monsters.
//   bit 3 (8) monster-only: tested for monsters, set by nothing.
// Dynamic obstructions are counted per cell: a dynamic bit is set while the image sets it or at
// least one registered obstruction covers the cell, so lifting one obstruction never frees a
// cell that the image or another obstruction still blocks.
//
// Heights: value * 0.03125 - 1024 (32768 is height 0), shared by every path finder of a level
// description and never written after building.
//
// Cells outside the grid are blocked for every entity type and have height 0.
//
// A path finder is used on its level's task-queue thread only; nothing here locks.
#ifndef LEVELSERVER_PATHFINDER_PATHFINDER_H
#define LEVELSERVER_PATHFINDER_PATHFINDER_H

#include <eng/Buffer>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace LevelServer {

class LuaInvocation;
class Shape;

class PathFinder : public virtual EngObject {
public:
    struct Cell {
        int32_t x;
        int32_t z;

        Cell() : x(0), z(0) {}
        Cell(int32_t cx, int32_t cz) : x(cx), z(cz) {}
        bool operator==(const Cell& o) const { return x == o.x && z == o.z; }
        bool operator!=(const Cell& o) const { return !(*this == o); }
    };

    // For whom a cell is tested. Scripts name the types ("Character", "Monster", "SceneObject",
    // "SceneObjectAllowMonsters", "SpawnPoint"). Any other value is never blocked inside the grid.
    enum EntityType {
        CHARACTER = 0,                   // blocked by bits 0, 1, 2
        MONSTER = 1,                     // blocked by bits 0, 1, 3
        SCENE_OBJECT = 2,                // blocked by bits 0, 1, 2
        SCENE_OBJECT_ALLOW_MONSTERS = 3, // never blocked inside the grid
        SPAWN_POINT = 4                  // blocked by terrain only
    };

    enum ObstructionBit {
        TERRAIN = 1,
        OBJECT = 2,
        CHARACTER_ONLY = 4,
        MONSTER_ONLY = 8
    };

    // The entity type of its exact, case-sensitive name; eng::IllegalArgumentException
    // "unknown enumeration value <name>" for any other text.
    static EntityType parseEntityType(const std::string& name);
    // The name of an entity type; "" for a value outside the table.
    static const char* entityTypeName(int type);

    // A dynamic obstruction: its own copy of the cells it covers.
    class SceneObjectObstruction : public virtual EngObject {
    public:
        SceneObjectObstruction(const std::vector<Cell>& cells, bool allowMonsters)
            : m_cells(cells), m_allowMonsters(allowMonsters) {}
        const std::vector<Cell>& cells() const { return m_cells; }
        bool allowMonsters() const { return m_allowMonsters; }

    private:
        const std::vector<Cell> m_cells;
        const bool m_allowMonsters;
    };

    // The obstruction buffer becomes this path finder's own bits: it must hold
    // ceil(width * depth / 2) bytes, and the heights width * depth values, when they are given
    // (eng::IllegalArgumentException otherwise, also for a negative size). Without heights every
    // height is 0; without obstruction bits (or with a buffer whose storage was discarded) the
    // first cell test inside the grid raises eng::NullHandleException.
    PathFinder(const std::string& name, const eng::Handle<eng::Buffer<unsigned char> >& obstructionCells,
               const eng::Handle<eng::Buffer<unsigned short> >& heights, int32_t width, int32_t depth,
               float originX, float originZ);
    ~PathFinder() override;

    PathFinder(const PathFinder&) = delete;
    PathFinder& operator=(const PathFinder&) = delete;

    const std::string& getName() const { return m_name; }
    int32_t getWidth() const { return m_width; }
    int32_t getDepth() const { return m_depth; }
    float getOriginX() const { return m_originX; }
    float getOriginZ() const { return m_originZ; }
    const eng::Handle<eng::Buffer<unsigned char> >& getObstructionCells() const { return m_cells; }
    const eng::Handle<eng::Buffer<unsigned short> >& getHeights() const { return m_heights; }

    Cell cellOf(const glm::vec3& position) const;
    // The centre of the cell in x and z, with y 0.
    glm::vec3 cellCentre(const Cell& cell) const;
    // The centre of the cell with the cell's ground height as y.
    glm::vec3 cellPoint(const Cell& cell) const;
    bool isInside(const Cell& cell) const;
    // The four bits of a cell inside the grid; 0 outside.
    unsigned cellBits(const Cell& cell) const;

    bool isCellBlocked(const Cell& cell, EntityType type) const;
    float getHeightAtCell(const Cell& cell) const;
    bool isBlocked(const glm::vec3& position, EntityType type) const;
    float getHeightAtPosition(const glm::vec3& position) const;

    // Bresenham walk from `from` to `to`, both included.
    // Without seekFree: false at the first blocked cell, `out` being the last free cell before
    // it (or `from` when `from` is blocked); true when every cell is free, `out` = `to`.
    // With seekFree: false at the first free cell, `out` being that cell; true when every cell
    // is blocked, `out` = `to`.
    // The walk visits only the part of the line that lies on the grid, so a line between far
    // cells costs no more than the grid.
    bool traceLine(EntityType type, const Cell& from, const Cell& to, Cell& out, bool seekFree) const;

    // How far a straight move from `from` towards `to` gets: `to` (x and z, with the ground
    // height) when the whole line is free, else the centre of the last free cell with its
    // height. The caller id does not change the result.
    glm::vec3 nearestObstruction(const std::string& callerId, EntityType type, const glm::vec3& from,
                                 const glm::vec3& to) const;
    // nearestObstruction with the obstruction registered under `ignoredId` lifted for the
    // query; an empty or unknown id lifts nothing.
    glm::vec3 nearestObstructionIgnoring(const std::string& callerId, EntityType type, const glm::vec3& from,
                                         const glm::vec3& to, const std::string& ignoredId);
    // The centre (with height) of the first free cell on the line from `from` towards `to`;
    // `to` with the height of its cell when the whole line is blocked.
    glm::vec3 nearestUnobstructedInDirection(EntityType type, const glm::vec3& from, const glm::vec3& to) const;

    // `cell` when free; else the first free cell of the square rings 1..rings around it, each
    // ring column by column from low x to high x, within a column from low z to high z. With
    // none, logs "Unable to find unobstructed point" at Error and returns `cell`.
    Cell findNearestFreeCell(EntityType type, const Cell& cell, int32_t rings) const;
    // The centre with height of findNearestFreeCell from the position's cell with
    // trunc(radius * 4) rings (none for a radius below 0.25 or one that is not a number).
    glm::vec3 nearestUnobstructedRandom(EntityType type, const glm::vec3& position, float radius) const;

    // Up to 10 random points of a circle (drawn from sharedRandom()); the first free one,
    // unchanged, else the centre.
    glm::vec3 randomPointInArea(EntityType type, const glm::vec3& centre, float radius) const;
    glm::vec3 randomUnobstructedPointInShape(EntityType type, const eng::Handle<Shape>& shape) const;

    // Appends the cells of a disc: r4 = trunc(radius * 4); (x, z) in [c - r4, c + r4) on both
    // axes with r4 > distance to the centre cell. Cells more than one cell beyond the grid are
    // left out: they would only be skipped when marked, so the list stays no larger than the
    // grid however large the radius.
    void cellsInCircle(float radius, const glm::vec3& centre, std::vector<Cell>& cells) const;

    // Registers a copy of the cells under the id and marks them; an obstruction registered under
    // the same id before is removed first.
    void addObstruction(const std::string& id, const std::vector<Cell>& cells, bool allowMonsters);
    // Unmarks and forgets the obstruction of the id; nothing for an unknown id.
    void removeObstruction(const std::string& id);
    // The obstruction registered under the id, or an empty handle.
    eng::Handle<SceneObjectObstruction> findObstruction(const std::string& id) const;
    bool hasObstruction(const std::string& id) const { return m_obstructions.count(id) != 0; }

    // Adds one to the object (or, allowing monsters, the character-only) count of each inside
    // cell and sets the bit; the first outside cell of the call is logged at Error. Returns
    // whether any cell lies inside the grid.
    bool markObstruction(const SceneObjectObstruction& obstruction);
    // Takes one from the counts; a bit is cleared only when no obstruction covers the cell any
    // more and the image does not set it.
    bool unmarkObstruction(const SceneObjectObstruction& obstruction);

    // Re-checks a move against the grid; see the source for the rules. Returns whether the
    // segment was changed.
    bool clipSegment(EntityType type, glm::vec3& start, glm::vec3& end) const;

    // The binding's method array (Lua class "PathFinder").
    static LuaInvocation* luaMethods[];

private:
    // Dynamic marks of one cell, kept only while some obstruction covers it.
    struct CellMarks {
        uint32_t objectCount;
        uint32_t characterOnlyCount;
        unsigned baseBits; // the cell's bits before its first dynamic mark
    };

    // A cell's bits: the image's, plus each dynamic bit that some obstruction still sets.
    static unsigned markedBits(const CellMarks& marks);
    int64_t linearIndex(const Cell& cell) const {
        return static_cast<int64_t>(cell.x) * m_depth + cell.z;
    }
    void setCellBits(int64_t index, unsigned bits);
    const unsigned char* cellBytes() const;
    unsigned char* cellBytes();

    std::string m_name;
    float m_originX;
    float m_originZ;
    eng::Handle<eng::Buffer<unsigned char> > m_cells;
    eng::Handle<eng::Buffer<unsigned short> > m_heights;
    int32_t m_width;
    int32_t m_depth;
    std::map<std::string, eng::Handle<SceneObjectObstruction> > m_obstructions;
    std::unordered_map<int64_t, CellMarks> m_marks;
};

// Lifts an obstruction from the grid for the length of a scope and marks it
// again on the way out, so a probe can ignore the object that asks.
class LiftedObstruction {
public:
    LiftedObstruction(PathFinder& pathFinder, const PathFinder::SceneObjectObstruction* obstruction)
        : m_pathFinder(pathFinder), m_obstruction(obstruction) {
        if (m_obstruction)
            m_pathFinder.unmarkObstruction(*m_obstruction);
    }
    ~LiftedObstruction() {
        if (m_obstruction)
            m_pathFinder.markObstruction(*m_obstruction);
    }
    LiftedObstruction(const LiftedObstruction&) = delete;
    LiftedObstruction& operator=(const LiftedObstruction&) = delete;

private:
    PathFinder& m_pathFinder;
    const PathFinder::SceneObjectObstruction* m_obstruction;
};

} // namespace LevelServer

#endif
