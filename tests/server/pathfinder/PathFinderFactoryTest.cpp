/*
 * Builds small PNG images and elevation assets in memory and checks the path finding grid made
 * from them. buildPathFinderGrid turns both into a PathFinderGridData, from which the factory
 * creates path finders; decodeObstructionCells reads an image alone and lists the cells it marks.
 * Two by two pixels make one cell in both, but white means free in a grid and marks an obstruction
 * in a model image. Heights are stored as 32768 + 32 * metres-like units in 16 bits, and the tests
 * compare those raw values as well as the ones read back.
 */
#include "pathfinder/PathFinderFactory.h"

#include <support/AssetSupport.h>
#include <support/PngSupport.h>

#include <eng/Exception>
#include <eng/IOModel.h>
#include <eng/IOWriter>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <limits>

using namespace LevelServer;
using testsupport::rgbaPng;
using ::testing::HasSubstr;

namespace {

typedef PathFinder::Cell Cell;
typedef std::vector<unsigned char> Bytes;
typedef std::vector<Cell> Cells;

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Packs the heights with the low x edge and the high z edge of the grid. The grid's own z origin
// is worked out later from the second.
Bytes elevationAsset(const std::vector<float>& heights, float originX, float maxZ) {
    eng::Handle<eng::Buffer<float> > buffer(new eng::Buffer<float>(heights.data(), heights.data() + heights.size()));
    return eng::writeAssetContainer(new GameContract::IO::ElevationData(buffer, originX, maxZ));
}

Bytes flatElevation(size_t count) { return elevationAsset(std::vector<float>(count, 0.0f), 0.0f, 0.0f); }

// The image with the width and height of its header replaced, and the header's CRC made good.
Bytes withSize(Bytes png, uint32_t width, uint32_t height) {
    // Signature (8), IHDR length (4) and type (4), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    // libpng checks this sum when it reads the header, so a stale one would stop it there and the
    // size limits would not be reached.
    const uLong crc = crc32(0, png.data() + 12, 17); // type and 13 data bytes
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return png;
}

// Starts from empty grid data and expects a failed build to leave it empty, so a caller does not
// end up with half a grid.
std::string ioFailure(const Bytes& image, const Bytes& elevation) {
    PathFinderGridData data;
    try {
        buildPathFinderGrid(image, elevation, data);
    } catch (const eng::IOException& e) {
        EXPECT_FALSE(data.obstructionCells) << "the grid data is left as it was";
        return e.message();
    }
    // FAIL() returns without a value and does not compile in a function that returns a string,
    // hence the plain failure and the empty result.
    ADD_FAILURE() << "no IOException";
    return std::string();
}

std::string decodeFailure(const Bytes& image) {
    try {
        decodeObstructionCells(image);
    } catch (const eng::IOException& e) {
        return e.message();
    }
    ADD_FAILURE() << "no IOException";
    return std::string();
}

class GridDataTest : public ::testing::Test {
protected:
    // The path finder of a grid built from the rows, on flat ground.
    eng::Handle<PathFinder> build(const std::vector<std::string>& rows) {
        PathFinderGridData data;
        // Passes one height per pixel, four times what the cells need; surplus heights are
        // accepted.
        buildPathFinderGrid(rgbaPng(rows), flatElevation(rows.size() * rows[0].size()), data);
        return factory.createPathFinder("level", data);
    }

    testsupport::AssetReaderScope reader;
    PathFinderFactory factory;
};

} // namespace

TEST_F(GridDataTest, BlocksOfFourPixelsBecomeCells) {
    // x grows down the image, z from the right edge leftwards.
    eng::Handle<PathFinder> pf = build({"........",
                                        "........",
                                        ".......#", // cell (1, 0)
                                        "........",
                                        "........",
                                        "B.......", // cell (2, 3)
                                        "........",
                                        "...R...."}); // cell (3, 2)
    ASSERT_EQ(4, pf->getWidth());
    ASSERT_EQ(4, pf->getDepth());
    for (int x = 0; x < 4; ++x) {
        for (int z = 0; z < 4; ++z) {
            // In an 8 x 8 image, row r and column c fall into cell (r / 2, (7 - c) / 2). The '#'
            // at row 2, column 7 gives (1, 0), the 'B' at row 5, column 0 gives (2, 3), and the
            // 'R' at row 7, column 3 gives (3, 2). Red counts as terrain, like black; blue blocks
            // for characters only.
            unsigned expected = 0;
            if (Cell(x, z) == Cell(1, 0) || Cell(x, z) == Cell(3, 2))
                expected = PathFinder::TERRAIN;
            if (Cell(x, z) == Cell(2, 3))
                expected = PathFinder::CHARACTER_ONLY;
            EXPECT_EQ(expected, pf->cellBits(Cell(x, z))) << x << "," << z;
        }
    }
}

TEST_F(GridDataTest, TheFirstPixelThatIsNotOpaqueWhiteDecides) {
    // A one-cell image is examined (0, 1), (0, 0), (1, 1), (1, 0).
    struct Case {
        // Cases with both '#' and 'B' pin the order: in {"..", "#B"} the right pixel of the lower
        // row is met first, so the blue one decides. Translucent white, blanks and green count as
        // terrain.
        std::vector<std::string> rows;
        unsigned bits;
    } cases[] = {{{"..", ".."}, 0},
                 {{".#", "B."}, PathFinder::TERRAIN},
                 {{"B.", ".#"}, PathFinder::CHARACTER_ONLY},
                 {{"..", "#B"}, PathFinder::CHARACTER_ONLY},
                 {{"..", "B#"}, PathFinder::TERRAIN},
                 {{".w", ".."}, PathFinder::TERRAIN},
                 {{"  ", "  "}, PathFinder::TERRAIN},
                 {{"..", "G."}, PathFinder::TERRAIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0] + "|" + c.rows[1]);
        EXPECT_EQ(c.bits, build(c.rows)->cellBits(Cell(0, 0)));
    }
}

TEST_F(GridDataTest, OddSizesDropTheLastRowAndTheFirstColumn) {
    // Three rows give 3 / 2 = 1 cell in x and five columns give 5 / 2 = 2 in z. Pairs are taken
    // from the right edge, so column 0 is left over; its '#' does not reach cell (0, 1), while the
    // one in column 4 blocks cell (0, 0).
    eng::Handle<PathFinder> pf = build({"#...#",
                                        "#....",
                                        "#####"});
    ASSERT_EQ(1, pf->getWidth());
    ASSERT_EQ(2, pf->getDepth());
    EXPECT_EQ(unsigned(PathFinder::TERRAIN), pf->cellBits(Cell(0, 0)));
    EXPECT_EQ(0u, pf->cellBits(Cell(0, 1)));
}

TEST_F(GridDataTest, HeightsRunFromHighZToLowZWithinEachRow) {
    // 2 x 3 cells; the elevation list holds one more value than needed.
    std::vector<float> heights = {10, 11, NaN, 13, -2.5f, 15, 99};
    PathFinderGridData data;
    buildPathFinderGrid(rgbaPng({"......", "......", "......", "......"}), elevationAsset(heights, 4.0f, 7.0f), data);
    ASSERT_EQ(2, data.width);
    ASSERT_EQ(3, data.depth);
    EXPECT_EQ(4.0f, data.originX);
    // Three cells of 0.25 lie below the high edge: 7 - 3 * 0.25 = 6.25.
    EXPECT_EQ(6.25f, data.originZ) << "the elevation's z is the high-z edge";
    // Cell (x, z) takes element x * 3 + (2 - z). Cell (0, 1) takes element 1, which is 11, and
    // stores 32768 + 11 * 32 = 33120; cell (1, 1) takes element 4, which is -2.5, and stores 32768
    // - 80 = 32688.
    const unsigned short expected[] = {32768, 33120, 33088, 33248, 32688, 33184};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], (*data.heights)[i]) << i;

    eng::Handle<PathFinder> pf = factory.createPathFinder("level", data);
    // (4.1 - 4) / 0.25 = 0.4 falls into x = 0, and (6.6 - 6.25) / 0.25 = 1.4 into z = 1.
    EXPECT_EQ(11.0f, pf->getHeightAtPosition(glm::vec3(4.1f, 0.0f, 6.6f))); // cell (0, 1)
    EXPECT_EQ(0.0f, pf->getHeightAtCell(Cell(0, 0))) << "NaN is stored as ground level";
    EXPECT_EQ(-2.5f, pf->getHeightAtCell(Cell(1, 1)));
}

TEST_F(GridDataTest, HeightsBeyondTheStoredRangeAreHeldAtItsEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    PathFinderGridData data;
    // One row of three cells: cell (0, z) takes element 2 - z.
    buildPathFinderGrid(rgbaPng({"......", "......"}), elevationAsset({5000.0f, -2000.0f, 1023.96875f}, 0, 0), data);
    // Three pixel columns pairs in one row pair give three heights, stored in the reverse of the
    // list's order.
    ASSERT_EQ(3u, data.heights->size());
    EXPECT_EQ(65535, (*data.heights)[0]) << "the highest height there is";
    EXPECT_EQ(0, (*data.heights)[1]);
    EXPECT_EQ(65535, (*data.heights)[2]) << "5000 would wrap around to 61696";

    // Builds into the same data again, which replaces the earlier heights. The two infinities swap
    // places because z runs against the list.
    buildPathFinderGrid(rgbaPng({"....", "...."}), elevationAsset({inf, -inf}, 0, 0), data);
    EXPECT_EQ(0, (*data.heights)[0]);
    EXPECT_EQ(65535, (*data.heights)[1]);
}

TEST_F(GridDataTest, ModelCellsNeedTwoOpaqueWhitePixels) {
    // Cells (0, 1) (0, 0) / (1, 1) (1, 0) from left to right, top to bottom; '#' marks nothing.
    const Cells cells = decodeObstructionCells(rgbaPng({"#.##",
                                                        "##.#",
                                                        "..#.",
                                                        "##.."}));
    // The upper blocks hold one white pixel each and drop out. The lower right block has three and
    // the lower left two, so (1, 0) and (1, 1) remain, in rising z.
    EXPECT_EQ((Cells{Cell(1, 0), Cell(1, 1)}), cells) << "one white pixel is not enough; three and two are";
    // The upper left block has two white pixels beside the blue and translucent ones, which is
    // enough. The lower right has just one.
    EXPECT_EQ((Cells{Cell(0, 0), Cell(0, 1), Cell(1, 1)}),
              decodeObstructionCells(rgbaPng({"B...", "w...", "..##", "...#"})))
        << "four white pixels count; blue and translucent white do not";
}

TEST_F(GridDataTest, InterlacedImagesReadLikePlainOnes) {
    const std::vector<std::string> rows = {"#.##", "##.#", "..#.", "##.."};
    Bytes pixels;
    for (const std::string& row : rows) {
        for (char c : row) {
            // The colour is written from its top byte down, giving the four bytes per pixel that
            // the encoder takes.
            const uint32_t colour = testsupport::defaultPngPalette().at(c);
            for (int shift = 24; shift >= 0; shift -= 8)
                pixels.push_back(static_cast<unsigned char>(colour >> shift));
        }
    }
    // The last argument turns interlacing on. The pixels then arrive in several passes, and a
    // reader that took the first pass as the whole image would get other cells.
    const Bytes interlaced = testsupport::encodePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels, true);
    EXPECT_EQ(decodeObstructionCells(rgbaPng(rows)), decodeObstructionCells(interlaced));
    EXPECT_EQ((Cells{Cell(1, 0), Cell(1, 1)}), decodeObstructionCells(interlaced));
}

TEST_F(GridDataTest, ImagesThatAreNotSmallEightBitRgbaAreRefusedBeforeReading) {
    // Each body has the right length for 2 x 2 pixels, such as 4 * 4 channels * 2 bytes = 32 for
    // the 16-bit image, so the format is the reason for refusal.
    const Bytes grey = testsupport::encodePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, Bytes(4, 255));
    const Bytes rgb = testsupport::encodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 255));
    const Bytes rgba16 = testsupport::encodePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, Bytes(32, 255));
    const Bytes palette = testsupport::encodePng(2, 2, PNG_COLOR_TYPE_PALETTE, 8, Bytes(4, 1));
    const Bytes good = rgbaPng({"..", ".."});
    // Twenty bytes are more than the 12-byte end chunk, so the cut reaches into what comes before
    // it.
    const Bytes truncated(good.begin(), good.end() - 20);
    // The header claims a size that the body does not hold: only the header is read.
    const Bytes tooWide = withSize(good, MAX_IMAGE_SIDE + 1, 2);
    // Each side is within the side limit, but 4097 * 4097 = 16785409 exceeds the limit on the
    // number of pixels.
    const Bytes tooMany = withSize(good, 4097, 4097);
    // Meets both limits exactly: the longest side, and as many rows as the pixel limit then
    // allows.
    const Bytes largest = withSize(good, MAX_IMAGE_SIDE, MAX_IMAGE_PIXELS / MAX_IMAGE_SIDE);
    struct Case {
        const char* name;
        Bytes image;
        const char* message;
    } cases[] = {{"empty", Bytes(), "obstruction image: not a PNG image"},
                 {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'}, "not a PNG image"},
                 {"grey", grey, "not 8-bit RGBA (bit depth 8, colour type 0)"},
                 {"rgb", rgb, "not 8-bit RGBA (bit depth 8, colour type 2)"},
                 {"rgba16", rgba16, "not 8-bit RGBA (bit depth 16, colour type 6)"},
                 {"palette", palette, "colour type 3"},
                 {"too wide", tooWide, "8193 x 2 pixels is too large"},
                 {"too many pixels", tooMany, "4097 x 4097 pixels is too large"},
                 {"truncated", truncated, "obstruction image: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(ioFailure(c.image, flatElevation(4)), HasSubstr(c.message));
        EXPECT_THAT(decodeFailure(c.image), HasSubstr(c.message));
    }
    // The largest image allowed passes the size check; the grid's heights are checked before any
    // pixel is read, and a model image's pixels fail to read from the short body.
    EXPECT_THAT(ioFailure(largest, flatElevation(4)), HasSubstr("elevation data: 4 heights for a grid of 1024 x 4096"));
    EXPECT_THAT(decodeFailure(largest), HasSubstr("obstruction image: "));
    EXPECT_THAT(decodeFailure(largest), ::testing::Not(HasSubstr("too large")));
}

TEST_F(GridDataTest, ElevationFailures) {
    const Bytes image = rgbaPng({"........", "........", "........", "........"}); // 2 x 4 cells
    // Eight cells need eight heights; one too few is refused, and the message gives both numbers.
    EXPECT_THAT(ioFailure(image, flatElevation(7)), HasSubstr("elevation data: 7 heights for a grid of 2 x 4 cells"));
    PathFinderGridData data;
    EXPECT_THROW(buildPathFinderGrid(image, Bytes(), data), eng::IOException) << "not an asset container";
    eng::IO::ShortIndexBufferDataPtr other = new eng::IO::ShortIndexBufferData;
    other->indices = new eng::Buffer<unsigned short>(1);
    // A readable container with the wrong object, or with none, raises a different exception from
    // bytes that cannot be read at all.
    EXPECT_THROW(buildPathFinderGrid(image, eng::writeAssetContainer(other), data), PathFinderFailureException);
    EXPECT_THROW(buildPathFinderGrid(image, eng::writeAssetContainer(nullptr), data), PathFinderFailureException);
    EXPECT_FALSE(data.obstructionCells);
}

TEST_F(GridDataTest, EachPathFinderOwnsItsBitsAndSharesTheHeights) {
    PathFinderGridData data;
    // One row of two cells, which share a single byte at four bits each.
    buildPathFinderGrid(rgbaPng({"....", "...."}), flatElevation(2), data);
    eng::Handle<PathFinder> first = factory.createPathFinder("first", data);
    eng::Handle<PathFinder> second = factory.createPathFinder("second", data);
    first->addObstruction("crate", {Cell(0, 1)}, false);
    EXPECT_TRUE(first->isCellBlocked(Cell(0, 1), PathFinder::MONSTER));
    EXPECT_FALSE(second->isCellBlocked(Cell(0, 1), PathFinder::MONSTER));
    // The obstruction went into the first path finder's own copy, so the source byte stays 0 and
    // path finders created later start without it.
    EXPECT_EQ(0, (*data.obstructionCells)[0]);
    EXPECT_EQ(data.heights.get(), first->getHeights().get());
    EXPECT_EQ(data.heights.get(), second->getHeights().get());
    EXPECT_EQ("first", first->getName());

    // The buffer keeps its size but loses its contents. Creation still works and carries that
    // state over; the exception comes when a cell is looked up.
    data.obstructionCells->discardData();
    eng::Handle<PathFinder> bare = factory.createPathFinder("bare", data);
    EXPECT_FALSE(bare->getObstructionCells()->hasData());
    EXPECT_EQ(1u, bare->getObstructionCells()->size());
    EXPECT_THROW(bare->isCellBlocked(Cell(0, 0), PathFinder::MONSTER), eng::NullHandleException);

    // A null buffer is passed on as null instead of failing the creation.
    data.obstructionCells = nullptr;
    EXPECT_FALSE(factory.createPathFinder("none", data)->getObstructionCells());
}
