// The skin tool's sprite list (skintool/AtlasLayout.h): a list that includes another takes its
// sprites in that place and order, in the atlas of the including line, and refuses what would
// read outside the list's folder, loop or name a sprite twice; the arrow kind paints a downward
// arrow with an outline and leaves the rest of its sprite clear.
#include "support/TempDir.h"

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace skintoolspritestest {

std::vector<std::string> namesAndAtlases(const std::vector<skintool::AtlasSprite>& sprites) {
    std::vector<std::string> out;
    for (const skintool::AtlasSprite& sprite : sprites) out.push_back(sprite.name + "@" + sprite.atlas);
    return out;
}

TEST(SkinToolSprites, AnIncludedListTakesItsPlaceInTheOrderAndTheIncludingLinesAtlas) {
    testsupport::TempDir dir;
    dir.write("relics.txt", "relic.a 8 8 framed\natlas own.atlas\nrelic.b 8 8 whole\n");
    const std::string list = dir.write("sprites.txt", "first 4 4 whole\natlas ui.atlas.panels.nocompress\n"
                                                      "include relics.txt  # the relics\nlast 4 4 whole\n");
    EXPECT_EQ((std::vector<std::string>{"first@ui.atlas.panels.nocompress", "relic.a@ui.atlas.panels.nocompress",
                                        "relic.b@own.atlas", "last@ui.atlas.panels.nocompress"}),
              namesAndAtlases(skintool::readSpriteList(list)))
        << "an included list's atlas line holds only inside it";

    const struct {
        const char* included;
        const char* line;
    } refused[] = {
        {"relic.a 8 8 framed\n", "include ../relics.txt"},
        {"relic.a 8 8 framed\n", "include /etc/relics.txt"},
        {"relic.a 8 8 framed\n", "include"},
        {"relic.a 8 8 framed\n", "include missing.txt"},
        {"first 4 4 whole\n", "include relics.txt"},   // a name listed twice across the lists
        {"include relics.txt\n", "include relics.txt"}, // a list that includes itself
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        dir.write("relics.txt", c.included);
        const std::string bad = dir.write("bad.txt", std::string("first 4 4 whole\n") + c.line + "\n");
        EXPECT_THROW(skintool::readSpriteList(bad), std::runtime_error);
    }
}

TEST(SkinToolSprites, AnArrowIsPaintedPointingDownWithAnOutlineAndClearAroundIt) {
    testsupport::TempDir dir;
    const std::vector<skintool::AtlasSprite> sprites =
        skintool::readSpriteList(dir.write("sprites.txt", "arrow.golden 48 32 arrow\n"));
    ASSERT_EQ(1u, sprites.size());
    const skintool::AtlasSprite& arrow = sprites[0];
    const skintool::Rgba fill = skintool::theme::GOLD;
    const skintool::Rgba border = skintool::borderOf(fill);
    auto at = [&](int x, int y) { return skintool::atlasPixelColour(arrow, 0, x, y); };
    auto same = [](const skintool::Rgba& a, const skintool::Rgba& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    // Clear above a quarter and below three quarters of the height, and in the corners beside
    // the shaft.
    for (int x = 0; x < 48; ++x) {
        for (int y : {0, 7, 24, 31}) EXPECT_EQ(0, at(x, y).a) << x << "," << y;
    }
    EXPECT_EQ(0, at(2, 10).a);
    EXPECT_EQ(0, at(45, 10).a);
    // The shaft and the head filled inside their outline; the tip's last row is outline.
    EXPECT_TRUE(same(fill, at(24, 10)));
    EXPECT_TRUE(same(fill, at(24, 18)));
    EXPECT_TRUE(same(border, at(24, 8))) << "the shaft's top edge";
    EXPECT_TRUE(same(border, at(24, 23))) << "the tip";
    // Wider at the head's top than at the shaft.
    EXPECT_EQ(0, at(12, 10).a);
    EXPECT_NE(0, at(12, 15).a);

    EXPECT_THROW(skintool::readSpriteList(dir.write("small.txt", "arrow.tiny 4 4 arrow\n")), std::runtime_error);
}

} // namespace skintoolspritestest
