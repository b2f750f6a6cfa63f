// The path-finding data files: a level's obstruction image with its elevation asset
// (buildPathFinderGrid), or a model's obstruction image (decodeObstructionCells).
//
// Input: one selector byte (even: the grid, odd: the cells), the image's length as 4 bytes
// little-endian, the image, and the elevation asset in the rest. The decoders document
// eng::IOException, PathFinderFailureException and Ice's exceptions; anything else, and any
// memory fault, is a finding. So is grid data changed by a failure or sized unlike its grid, and
// cells outside the image or out of order.
#include "pathfinder/PathFinderFactory.h"

#include "FuzzSupport.h"

#include <eng/Exception>
#include <eng/IO>

#include <IceUtil/Exception.h>

#include <algorithm>

using namespace LevelServer;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::initAssetReader(fuzzsupport::communicator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InputReader input(data, size);
    const bool cells = input.byte() & 1;
    const size_t imageSize = std::min<size_t>(input.bits(4), input.left());
    const unsigned char* image = data + (size - input.left());
    const unsigned char* elevation = image + imageSize;
    const size_t elevationSize = input.left() - imageSize;

    try {
        if (cells) {
            const std::vector<PathFinder::Cell> found = decodeObstructionCells(image, imageSize);
            for (size_t i = 0; i < found.size(); ++i) {
                if (found[i].x < 0 || found[i].z < 0 || found[i].x >= 4096 || found[i].z >= 4096)
                    fuzzsupport::fail("a cell outside the largest image");
                if (i && (found[i - 1].x > found[i].x || (found[i - 1].x == found[i].x && found[i - 1].z >= found[i].z)))
                    fuzzsupport::fail("cells out of order");
            }
        } else {
            PathFinderGridData grid;
            const eng::Handle<eng::Buffer<unsigned char> > before = grid.obstructionCells;
            try {
                buildPathFinderGrid(image, imageSize, elevation, elevationSize, grid);
            } catch (...) {
                if (grid.obstructionCells != before || grid.heights || grid.width || grid.depth)
                    fuzzsupport::fail("a failed build changed the grid data");
                throw;
            }
            const size_t cellCount = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.depth);
            if (!grid.heights || !grid.obstructionCells || grid.heights->limit() != cellCount ||
                grid.obstructionCells->limit() * 2 < cellCount)
                fuzzsupport::fail("grid buffers sized unlike the grid");
        }
    } catch (const eng::IOException&) {
    } catch (const PathFinderFailureException&) {
    } catch (const IceUtil::Exception&) {
    }
    return 0;
}
