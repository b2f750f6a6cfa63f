// The hero and relic menus as a new player meets them, in the real executable under the virtual
// display, driven with X input: the relics page's cells name how to earn their relics when
// pointed at, its arrows leave the bonus boxes' names readable, and the hero chooser's tiles name
// their heroes when pointed at.
#include "GamePlayer.h"
#include "RunLog.h"

#include <skintool/AtlasLayout.h>

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace gamemenustest {

using gametest::Control;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;
using gametest::ScreenImage;

std::vector<Control> named(const std::vector<Control>& all, const std::string& path, const std::string& text = "") {
    std::vector<Control> found;
    for (const Control& c : all)
        if (GamePlayer::endsWith(c.path, path) && (text.empty() || c.text == text)) found.push_back(c);
    return found;
}

// The tooltip text that the listing shows under `owner` (a name path) once the pointer rests on
// it; empty after `seconds`.
std::string toolTipOf(GamePlayer& player, const std::string& owner, int seconds = 5) {
    Control tip;
    if (!player.waitFor(owner + "/ToolTip", "", seconds, &tip, 300)) return std::string();
    return tip.text;
}

// The colour the skin tool painted at (px, py) of the sprite.
skintool::Rgba painted(const std::string& sprite, int px, int py) {
    const std::vector<skintool::AtlasSprite> sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
    for (size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].name == sprite) return skintool::atlasPixelColour(sprites[i], static_cast<int>(i), px, py);
    ADD_FAILURE() << sprite << " is not in the sprite list";
    return skintool::Rgba{0, 0, 0, 0};
}

// Pixels of the rectangle within `tolerance` of the colour in every channel.
int pixelsOf(const ScreenImage& image, const Control& rect, const skintool::Rgba& colour, int tolerance = 6) {
    int count = 0;
    for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, image.height); ++y)
        for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, image.width); ++x) {
            const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            if (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
                std::abs(p[2] - colour.b) <= tolerance)
                ++count;
        }
    return count;
}

class GameMenus : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

TEST_F(GameMenus, ANewPlayersRelicCellsAndHeroTilesSayWhatTheyAreWhenPointedAt) {
    GamePlayer player(home.path());
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();

    // RELICS: four collections, none of their relics earned yet, each over its bonus box.
    ASSERT_TRUE(player.click("Main/MenuTab", "RELICS"));
    ASSERT_TRUE(player.waitForSettled("Main/Relic/Collection/TitleLabel", "ELITE COLLECTION", 30));
    ScreenImage relics;
    std::vector<Control> shown;
    ASSERT_TRUE(player.capture("relics-page", relics, shown));
    const std::vector<Control> titles = named(shown, "Main/Relic/Collection/TitleLabel");
    const std::vector<Control> collections = named(shown, "Main/Relic/Collection");
    const std::vector<Control> names = named(shown, "Main/Relic/BonusDetails/NameLabel");
    ASSERT_EQ(4u, titles.size());
    ASSERT_EQ(4u, collections.size());
    ASSERT_EQ(4u, names.size());
    // The arrow is drawn with its transparency: no pixel of its fill or outline on a bonus
    // box's name, which it overlaps by the Part's layout.
    const skintool::Rgba fill = painted("arrow.golden", 24, 16);
    const skintool::Rgba outline = painted("arrow.golden", 24, 8);
    for (const Control& name : names) {
        SCOPED_TRACE(name.x);
        EXPECT_EQ("Unknown Relic", name.text);
        EXPECT_EQ(0, pixelsOf(relics, name, fill) + pixelsOf(relics, name, outline))
            << "pixels of the arrow over the bonus box's name";
    }

    // The first cell under each collection's title: its hint shows while the pointer rests on it.
    const char* const hints[] = {"Complete goals in the Mall to unlock this Relic.",
                                 "Complete goals in the Hobo Colony to unlock this Relic.",
                                 "Complete goals in the Bunker to unlock this Relic.",
                                 "Complete goals in general to unlock this Relic."};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(titles[k].text);
        player.hover(titles[k].x + titles[k].w / 4, titles[k].y + titles[k].h + 40);
        EXPECT_EQ(hints[k], toolTipOf(player, "Main/Relic/Collection"));
    }
    // A click on a cell keeps the hint (a locked relic reports nothing to the page).
    player.click(Control{"", "", titles[0].x + titles[0].w / 4, titles[0].y + titles[0].h + 40, 1, 1, "-"});
    EXPECT_EQ(hints[0], toolTipOf(player, "Main/Relic/Collection"));

    // CHANGE HERO in the lobby: each hero's tile names its hero while the pointer rests on it.
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(player.click("MainPlayerPanel/MinimalButton", "CHANGE HERO", 30)) << player.log();
    const struct {
        const char* id;
        const char* name;
    } heroes[] = {{"character.knight.01", "Knight"}, {"character.squire.01", "Squire"}};
    for (const auto& hero : heroes) {
        SCOPED_TRACE(hero.id);
        Control tile;
        ASSERT_TRUE(player.waitFor(std::string("CharacterConfigurator/") + hero.id, "", 10, &tile));
        player.hover(tile);
        EXPECT_EQ(hero.name, toolTipOf(player, std::string("CharacterConfigurator/") + hero.id));
    }
    ASSERT_TRUE(player.click("CharacterConfigurator/StandardButton", "CANCEL"));
    ASSERT_TRUE(player.waitForGone("CharacterConfigurator", 10));

    // CHOOSE RELIC on the first of the three empty slots: the relic choice opens on a new
    // player's empty slots, and Cancel closes it.
    ASSERT_TRUE(player.click("MainPlayerPanel/RelicButton/Hint1Label", "CHOOSE", 10));
    ASSERT_TRUE(player.waitFor("RelicConfigurator/TitleLabel", "RELIC 1", 10))
        << GamePlayer::readFile(player.listingPath());
    ASSERT_TRUE(player.click("RelicConfigurator/StandardButton", "CANCEL"))
        << GamePlayer::readFile(player.listingPath());
    ASSERT_TRUE(player.waitForGone("RelicConfigurator", 10));
    // The menus and both choosers said nothing that looks like trouble without being trouble.
    EXPECT_EQ(std::vector<std::string>(), gametest::falseAlarms(player.log()));
}

} // namespace gamemenustest
