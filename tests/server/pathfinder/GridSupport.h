// Path finders made from character grids for the tests of the grid, paths and steering.
//
//     eng::Handle<PathFinder> pf = gridtest::makeGrid({"....",
//                                                      ".#b.",
//                                                      "...."});
//
// Row r is x = r, character c is z = c: '.' free, '#' terrain, 'o' object, 'b' character-only,
// 'm' monster-only.
#ifndef THQ_TESTS_SERVER_PATHFINDER_GRIDSUPPORT_H
#define THQ_TESTS_SERVER_PATHFINDER_GRIDSUPPORT_H

#include "pathfinder/PathFinder.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace gridtest {

inline unsigned bitsOf(char c) {
    switch (c) {
    case '.':
        return 0;
    case '#':
        return LevelServer::PathFinder::TERRAIN;
    case 'o':
        return LevelServer::PathFinder::OBJECT;
    case 'b':
        return LevelServer::PathFinder::CHARACTER_ONLY;
    case 'm':
        return LevelServer::PathFinder::MONSTER_ONLY;
    default:
        throw std::invalid_argument(std::string("grid: unknown cell '") + c + "'");
    }
}

// Every height is `height` (stored value 32768 is ground level 0).
inline eng::Handle<LevelServer::PathFinder> makeGrid(const std::vector<std::string>& rows, float originX = 0.0f,
                                                     float originZ = 0.0f, unsigned short height = 32768) {
    const int32_t width = static_cast<int32_t>(rows.size());
    const int32_t depth = width ? static_cast<int32_t>(rows[0].size()) : 0;
    const size_t count = static_cast<size_t>(width) * depth;
    eng::Handle<eng::Buffer<unsigned char> > cells(new eng::Buffer<unsigned char>((count + 1) / 2));
    std::memset(cells->data(), 0, cells->size());
    eng::Handle<eng::Buffer<unsigned short> > heights(new eng::Buffer<unsigned short>(count));
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t z = 0; z < depth; ++z) {
            const size_t i = static_cast<size_t>(x) * depth + z;
            const unsigned bits = bitsOf(rows[x].at(z));
            (*cells)[i / 2] |= static_cast<unsigned char>((i & 1) ? bits : bits << 4);
            (*heights)[i] = height;
        }
    }
    return new LevelServer::PathFinder("testlevel", cells, heights, width, depth, originX, originZ);
}

// A free grid of the given size.
inline eng::Handle<LevelServer::PathFinder> openGrid(int width, int depth, float originX = 0.0f,
                                                     float originZ = 0.0f) {
    return makeGrid(std::vector<std::string>(width, std::string(depth, '.')), originX, originZ);
}

} // namespace gridtest

#endif
