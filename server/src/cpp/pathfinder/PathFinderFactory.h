// The path-finding data files and the factory of path finders.
//
// A level's grid is built once per level description from two assets named after the level:
//   "<level>.ppp"  the obstruction image, an 8-bit RGBA PNG;
//   "<level>.afe"  the elevation asset, an asset container holding GameContract::IO::ElevationData.
// Models' obstruction images ("<level>.<model>.dynamic.ppp", "<level>.<model>.alternate.ppp")
// decode into lists of grid cells, which scene objects register with their level's path finder.
// The factory makes one path finder per running level: private obstruction bits over the level
// description's shared heights.
//
// Image geometry (both decoders): W and H are the image's width and height in pixels; the grid
// has H / 2 cells along x and W / 2 along z. Cell (x, z) is the 2 x 2 block of rows 2x, 2x + 1
// and columns W - 1 - 2z, W - 2 - 2z: x grows down the image, z from the right edge leftwards.
// An odd last row and an odd first column are ignored.
//
// Both decoders work on a byte buffer and read nothing else. Every size is checked before
// anything is allocated: an input that is not a PNG, not 8-bit RGBA, or larger than
// MAX_IMAGE_SIDE pixels along a side or MAX_IMAGE_PIXELS in all is refused with
// eng::IOException, and so is an elevation list shorter than the grid.
#ifndef LEVELSERVER_PATHFINDER_PATHFINDERFACTORY_H
#define LEVELSERVER_PATHFINDER_PATHFINDERFACTORY_H

#include "pathfinder/PathFinder.h"

#include <eng/Buffer>
#include <eng/Handle>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace LevelServer {

// Largest obstruction image accepted: 8192 pixels along a side, 16M pixels in all (a grid of
// 2048 x 2048 cells, 512 units square).
const uint32_t MAX_IMAGE_SIDE = 8192;
const uint32_t MAX_IMAGE_PIXELS = 16u * 1024u * 1024u;

// The grid of a level description, kept by its level data.
struct PathFinderGridData {
    eng::Handle<eng::Buffer<unsigned char> > obstructionCells; // four bits per cell
    eng::Handle<eng::Buffer<unsigned short> > heights;         // one per cell
    int32_t width;                                             // cells along x (image height / 2)
    int32_t depth;                                             // cells along z (image width / 2)
    float originX;                                             // world x of the low-x edge
    float originZ;                                             // world z of the low-z edge

    PathFinderGridData() : width(0), depth(0), originX(0.0f), originZ(0.0f) {}
};

// The elevation asset holds no elevation data.
class PathFinderFailureException : public std::exception {
public:
    const char* what() const noexcept override;
};

// Decodes the level's obstruction image and elevation asset into `data`, replacing its buffers.
// Image pixels: a block of four opaque white pixels is free; otherwise the first pixel that is not
// opaque white (in the order (2x, W-1-2z), (2x, W-2-2z), (2x+1, W-1-2z), (2x+1, W-2-2z)) decides:
// opaque blue (0, 0, 255, 255) sets the character-only bit, anything else the terrain bit.
// Heights: cell (x, z) takes element (x + 1) * depth - z - 1 of the elevation list (NaN is 0),
// stored as trunc((h + 1024) * 32), held to 0..65535. originX is the elevation's x, originZ its
// maxZ - depth * 0.25.
// Failures: eng::IOException for an image or elevation list refused as above, or for an elevation
// asset that is not a valid container; PathFinderFailureException when the asset's object is not
// elevation data; Ice's exceptions for a payload that does not decode. `data` is left as it was.
// The asset reader must be initialised (eng::initAssetReader).
void buildPathFinderGrid(const unsigned char* image, size_t imageSize, const unsigned char* elevation,
                         size_t elevationSize, PathFinderGridData& data);
void buildPathFinderGrid(const std::vector<unsigned char>& image, const std::vector<unsigned char>& elevation,
                         PathFinderGridData& data);

// The cells of a model's obstruction image: those with at least two opaque white pixels, in
// increasing x and, within x, increasing z. The cells are grid cells as they stand (a model's
// image has the size and placement of the level's). Refusals as for buildPathFinderGrid.
std::vector<PathFinder::Cell> decodeObstructionCells(const unsigned char* image, size_t imageSize);
std::vector<PathFinder::Cell> decodeObstructionCells(const std::vector<unsigned char>& image);

// Owned by the level-server instance for its whole life; has no state.
class PathFinderFactory : public virtual EngObject {
public:
    // A new path finder whose obstruction bits are a copy of the grid data's and whose heights
    // are the grid data's own buffer.
    eng::Handle<PathFinder> createPathFinder(const std::string& levelName, const PathFinderGridData& data) const;
};

} // namespace LevelServer

#endif
