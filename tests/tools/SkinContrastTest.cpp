// The sample skin as the game reads it: every text of the reference screens against the fill
// behind it, at a contrast of at least 4.5 to 1 (WCAG 2 relative luminance). Text colours come
// from what the build wrote — the skin image's palette ("DefaultSkin.png": the labels' and the
// buttons' colours) and the style table ("style.txt": a label's own colour under its style key) —
// or, where the client sets a colour itself, from that colour. Fills come from the written
// pictures too: the UI atlas's pages (a sprite's middle piece), the skin image's regions, the
// loading screen's picture, or the colour the client fills a panel with.
//
// Texts of disabled controls (the client greys them to 110, 110, 110) are left out, as the
// contrast rule leaves out inactive controls; texts drawn over the level's world (name tags, the
// start countdown) have their own stroke and shadow and are left out as well.
#include "support/PngSupport.h"

#include <skintool/SkinTheme.h>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace skincontrasttest {

using skintool::Rgba;

const std::string CONTENT = THQ_SAMPLE_CONTENT_DIR;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An RGBA picture, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    Rgba at(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
};

bool readPng(const std::string& path, Picture& picture) {
    uint32_t width = 0, height = 0;
    if (!testsupport::readPngFile(path, width, height, picture.rgba)) return false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    return true;
}

// A DXT1 page (one level, rows from the top) decoded whole.
bool readDxt1(const std::string& path, Picture& picture) {
    const std::string bytes = readAll(path);
    if (bytes.size() < 128 || bytes.compare(0, 4, "DDS ") != 0 || bytes.compare(84, 4, "DXT1") != 0) return false;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    picture.height = static_cast<int>(u32(12));
    picture.width = static_cast<int>(u32(16));
    const size_t blocks = static_cast<size_t>(picture.width / 4) * (picture.height / 4);
    if (bytes.size() < 128 + blocks * 8) return false;
    picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 255);
    auto colour = [](uint16_t c) {
        return Rgba{static_cast<unsigned char>((c >> 11) * 255 / 31), static_cast<unsigned char>(((c >> 5) & 63) * 255 / 63),
                    static_cast<unsigned char>((c & 31) * 255 / 31), 255};
    };
    for (size_t b = 0; b < blocks; ++b) {
        const size_t at = 128 + b * 8;
        const uint16_t c0 = static_cast<uint16_t>(u32(at) & 0xffff), c1 = static_cast<uint16_t>(u32(at) >> 16);
        const uint32_t indices = u32(at + 4);
        const Rgba a = colour(c0), z = colour(c1);
        Rgba palette[4] = {a, z, skintool::mixed(a, z, 1.0f / 3.0f), skintool::mixed(a, z, 2.0f / 3.0f)};
        if (c0 <= c1) palette[2] = skintool::mixed(a, z, 0.5f), palette[3] = Rgba{0, 0, 0, 0};
        const int bx = static_cast<int>(b % (picture.width / 4)) * 4, by = static_cast<int>(b / (picture.width / 4)) * 4;
        for (int i = 0; i < 16; ++i) {
            const Rgba c = palette[(indices >> (2 * i)) & 3];
            unsigned char* p = &picture.rgba[(static_cast<size_t>(by + i / 4) * picture.width + bx + i % 4) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    return true;
}

// The UI atlases as the game loads them: every sprite's page and rectangle.
class Atlases {
public:
    Atlases() {
        for (const char* set : {"common", "panels", "hud"})
            for (const char* kind : {"compress", "nocompress"}) read(std::string("ui.atlas.") + set + "." + kind + ".0");
    }
    // The colour at (px, py) of the sprite; the middle when px is negative.
    bool pixel(const std::string& name, int px, int py, Rgba& colour) const {
        const auto found = sprites.find(name);
        if (found == sprites.end()) return false;
        const Sprite& s = found->second;
        if (px < 0) px = s.w / 2, py = s.h / 2;
        colour = pages.at(s.page).at(s.x + px, s.y + py);
        return true;
    }

private:
    struct Sprite {
        std::string page;
        int x, y, w, h;
    };
    void read(const std::string& base) {
        const std::string xml = readAll(CONTENT + "/texture/" + base + ".xml");
        const std::string::size_type image = xml.find("imagePath=\"");
        if (image == std::string::npos) return;
        const std::string page = xml.substr(image + 11, xml.find('"', image + 11) - image - 11);
        Picture picture;
        const bool dds = page.size() > 4 && page.compare(page.size() - 4, 4, ".dds") == 0;
        if (!(dds ? readDxt1(CONTENT + "/texture/" + page, picture) : readPng(CONTENT + "/texture/" + page, picture)))
            return;
        pages[page] = picture;
        std::istringstream lines(xml);
        std::string line;
        while (std::getline(lines, line)) {
            char name[256] = {0};
            Sprite s{page, 0, 0, 0, 0};
            if (std::sscanf(line.c_str(), " <sprite n=\"%255[^\"]\" x=\"%d\" y=\"%d\" w=\"%d\" h=\"%d\"", name, &s.x, &s.y, &s.w,
                            &s.h) == 5)
                sprites.emplace(name, s);
        }
    }
    std::map<std::string, Picture> pages;
    std::map<std::string, Sprite> sprites;
};

class SkinContrastTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(readPng(CONTENT + "/texture/DefaultSkin.png", skin)) << "the skin tool's DefaultSkin.png";
        styles = Ice::createProperties();
        styles->load(CONTENT + "/style.txt");
    }

    // The skin's palette colour of an index, sampled where the skin samples it.
    Rgba palette(int x, int y) const { return skin.at(x, y); }
    Rgba labelColour() const { return palette(68, 508); }  // index 2, the labels' normal colour
    Rgba buttonColour() const { return palette(20, 508); } // index 21, the toolkit buttons' normal text
    // A label's colour: its style key's ".Color" entry, else the labels' normal colour.
    Rgba styled(const std::string& key) const {
        const std::string value = styles->getProperty(key + ".Color");
        if (value.empty()) return labelColour();
        unsigned r = 0, g = 0, b = 0, a = 255;
        if (value[0] == '#' && (value.size() == 7 || value.size() == 9)) {
            std::sscanf(value.c_str() + 1, "%2x%2x%2x", &r, &g, &b);
            if (value.size() == 9) std::sscanf(value.c_str() + 7, "%2x", &a);
        } else if (std::sscanf(value.c_str(), "%u,%u,%u,%u", &r, &g, &b, &a) < 3) {
            ADD_FAILURE() << key << ": " << value;
        }
        return Rgba{static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                    static_cast<unsigned char>(a)};
    }
    Rgba sprite(const std::string& name, int px = -1, int py = -1) const {
        Rgba colour{0, 0, 0, 0};
        EXPECT_TRUE(atlases.pixel(name, px, py, colour)) << name << " is in no atlas";
        EXPECT_EQ(255, colour.a) << name << ": a text's fill is opaque";
        return colour;
    }
    Rgba region(int x, int y, int w, int h) const { return skin.at(x + w / 2, y + h / 2); }

    struct Case {
        const char* screen;
        const char* text;
        Rgba colour;
        Rgba fill;
    };
    void expectReadable(const std::vector<Case>& cases) const {
        for (const Case& c : cases) {
            const double ratio = skintool::contrastRatio(c.colour, c.fill);
            EXPECT_GE(ratio, 4.5) << c.screen << ": " << c.text << " (" << int(c.colour.r) << "," << int(c.colour.g) << ","
                                  << int(c.colour.b) << " on " << int(c.fill.r) << "," << int(c.fill.g) << ","
                                  << int(c.fill.b) << ") at " << ratio << ":1";
        }
    }

    Picture skin;
    Ice::PropertiesPtr styles;
    Atlases atlases;
};

// What the client sets itself.
const Rgba CLIENT_GREY = {110, 110, 110, 255};     // unselected tabs, empty slots
const Rgba LOCAL_NAME = {255, 216, 0, 255};        // the player's own row of the results
const Rgba BEST_VALUE = {171, 230, 69, 255};       // a row's best statistic
const Rgba HUD_WHITE = {255, 255, 255, 255};       // the HUD's texts
const Rgba HEADER_BLACK = {22, 22, 22, 255};       // the options' header bar

TEST_F(SkinContrastTest, TheMainMenuLobbyAndOptionsTextsReadOnTheirFills) {
    const std::string play = "Main.Play.", lobby = "Main.Lobby.TeamFrame.Content.";
    expectReadable({
        {"main-create", "a chosen tab (CREATE)", styled("Main.MenuTab.Label"), sprite("tab.normal.selected")},
        {"main-create", "an unselected tab (HEROES), greyed", CLIENT_GREY, sprite("tab.normal")},
        {"main-create", "OPTIONS and LOGOUT", styled("Main.MinimalButton.Label"), sprite("button.minimal.normal")},
        {"main-create", "a frame's title (LEVEL)", styled(play + "LevelFrame.Label"), sprite("frame.main")},
        {"main-create", "the level's title", styled(play + "LevelFrame.Content.LevelTitle.LevelPartLabel"),
         sprite("frame.inner")},
        {"main-create", "LEVEL GOALS", styled(play + "LevelFrame.Content.GoalTitleLabel"), sprite("frame.inner")},
        {"main-create", "a goal", styled(play + "LevelFrame.Content.GoalLabel"), sprite("frame.goal.description")},
        {"main-create", "CHANGE LEVEL (toggled on)", styled(play + "LevelFrame.Content.StandardButton.Label"),
         sprite("button.black.normal.selected")},
        {"main-create", "the leader's slot (Player)", styled(play + "PartyFrame.Content.PartyPlayerFrame.NameLabel"),
         sprite("frame.party.player.yellow.background")},
        {"main-create", "a member's slot", styled(play + "PartyFrame.Content.PartyPlayerFrame.NameLabel"),
         sprite("frame.party.player.gray.background")},
        {"main-create", "an empty slot (Offline), greyed", CLIENT_GREY, sprite("frame.party.player.gray.background")},
        {"main-create", "GAME SETTINGS", styled(play + "PartyFrame.Content.GameOptions.TitleLabel"),
         sprite("frame.titledGroup", 15, 9)},
        {"main-create", "Level Difficulty", styled(play + "PartyFrame.Content.GameOptions.DifficultyLabel"),
         sprite("frame.titledGroup", 15, 14)},
        {"main-create", "NORMAL", styled(play + "PartyFrame.Content.GameOptions.NormalDifficultyCheck.Label"),
         sprite("frame.titledGroup", 15, 14)},
        {"main-create", "START GAME", styled(play + "PartyFrame.Content.SpecialButton.Label"), sprite("button.green.normal")},
        {"lobby", "GAME STARTS IN", styled(lobby + "CountdownPanel.TitleLabel"), sprite("frame.titledGroup", 15, 9)},
        {"lobby", "the countdown", styled(lobby + "CountdownPanel.CountdownLabel"), sprite("frame.titledGroup", 15, 14)},
        {"lobby", "the player's name and heroes", styled(lobby + "MainPlayerPanel.NameLabel"),
         sprite("frame.lobby.player.gray.background")},
        {"lobby", "XP", styled(lobby + "MainPlayerPanel.MoneyValueLabel"), sprite("frame.lobby.player.gray.background")},
        {"lobby", "CHOOSE RELIC", styled(lobby + "MainPlayerPanel.RelicButton.Hint1Label"),
         sprite("frame.lobby.player.gray.background")},
        {"lobby", "CHANGE HERO", styled(lobby + "MainPlayerPanel.MinimalButton.Label"), sprite("button.minimal.normal")},
        {"lobby", "an empty member's slot (Offline), greyed", CLIENT_GREY, sprite("frame.lobby.player.gray.background")},
        {"lobby", "a member in the lobby", styled(lobby + "TeamPlayerPanel.NameLabel"),
         sprite("frame.lobby.player.green.background")},
        {"lobby", "a member gone", styled(lobby + "TeamPlayerPanel.NameLabel"), sprite("frame.lobby.player.red.background")},
        {"lobby", "ENTER LEVEL", styled(lobby + "SpecialButton.Label"), sprite("button.green.normal")},
        {"lobby", "LEAVE LOBBY", styled(lobby + "SpecialButton.Label"), sprite("button.red.normal")},
        {"login", "SINGLE PLAYER", styled("Login.ButtonBox.SpecialButton.Label"), sprite("button.green.normal")},
        {"options-video", "OPTIONS", styled("Options.Header.TitleLabel"), HEADER_BLACK},
        {"options-video", "VIDEO (chosen)", styled("Options.StandardButton.Label"), sprite("button.black.normal.selected")},
        {"options-video", "AUDIO", styled("Options.StandardButton.Label"), sprite("button.black.normal")},
        {"options-video", "AUDIO, hovered", styled("Options.StandardButton.Label"), sprite("button.black.hover")},
        {"options-video", "a row (Display Mode*)", styled("Options.Video.Label"), sprite("frame.options")},
        {"options-video", "a combo box's choice", buttonColour(), region(384, 336, 127, 31)},
        {"options-video", "a combo box's item", styled("Options.Video.Combo.Item"), region(128, 128, 127, 63)},
        {"options-video", "Defaults", styled("Options.Video.Defaults.Label"), sprite("button.black.normal")},
        {"options-video", "OK", styled("Options.SpecialButton.Label"), sprite("button.green.normal")},
        {"in-level CONTROLS page", "a key cap", styled("Controls.KeyNameLabel"), sprite("button.black.disable")},
        {"in-level CONTROLS page", "a key's caption", styled("Controls.KeyNameDesc"), sprite("frame.options")},
    });
}

TEST_F(SkinContrastTest, TheResultsAndTheLevelsTextsReadOnTheirFills) {
    Picture loading;
    ASSERT_TRUE(readPng(CONTENT + "/texture/levels/field.png", loading));
    // The level's title stands centred 16 pixels from the top of the 1024 × 768 screen: the
    // lightest pixel under it is its fill.
    Rgba underTitle{0, 0, 0, 255};
    for (int y = loading.height * 12 / 768; y < loading.height * 32 / 768; ++y)
        for (int x = loading.width * 300 / 1024; x < loading.width * 724 / 1024; ++x)
            if (skintool::relativeLuminance(loading.at(x, y)) > skintool::relativeLuminance(underTitle))
                underTitle = loading.at(x, y);
    expectReadable({
        {"loading", "the level's title", styled("LoadingPanel.LevelTitle"), underTitle},
        {"loading", "LAUNCH", styled("LoadingPanel.SpecialButton.Label"), sprite("button.green.normal")},
        {"results", "YOU WIN!", styled("EndGamePanel.TitleLabel"), sprite("frame.popup.green")},
        {"results", "the level's closing line", styled("EndGamePanel.DescriptionLabel"), sprite("frame.popup.green")},
        {"results", "GOALS", styled("EndGamePanel.GoalsPanel.HeaderLabel"), sprite("button.green.down")},
        {"results", "a goal met", styled("EndGamePanel.GoalsPanel.GoalItem.DescriptionLabel"),
         sprite("frame.goal.description.success")},
        {"results", "a goal's score", styled("EndGamePanel.GoalsPanel.GoalItem.ScoreLabel"),
         sprite("frame.goal.description.success")},
        {"results", "a statistic's name", styled("EndGamePanel.StatsPanel.FieldNameLabel"), sprite("button.green.down")},
        {"results", "the player's own name", LOCAL_NAME, sprite("frame.goal.description")},
        {"results", "another player's name", styled("EndGamePanel.StatsPanel.PlayerNameLabel"),
         sprite("frame.goal.description")},
        {"results", "a best value", BEST_VALUE, sprite("frame.goal.description")},
        {"results", "a value", styled("EndGamePanel.StatsPanel.StatValueLabel"), sprite("frame.goal.description")},
        {"results", "the experience gained", styled("EndGamePanel.XPLabel.Label"), sprite("frame.popup.green")},
        {"results", "Main Menu (toggled on)", styled("EndGamePanel.StandardButton.Label"),
         sprite("button.black.normal.selected")},
        {"level", "the target's name", HUD_WHITE, sprite("playerHud.boss.frame")},
        {"level", "the health", HUD_WHITE, sprite("playerHud.main.health")},
        {"level", "the energy", HUD_WHITE, sprite("playerHud.main.energy")},
        {"level", "the empty energy bar's count", HUD_WHITE, sprite("playerHud.main.solid")},
        {"level", "the ability keys (TAB, 1 to 4)", HUD_WHITE, sprite("playerHud.main.background")},
    });
}

// The check boxes show what they hold: the box is the same whether ticked or not, the mark over
// it is clear around a tick (or a cross) that stands out from the box.
TEST_F(SkinContrastTest, ACheckedBoxShowsATickAndAnUncheckedOneIsPlainlyEmpty) {
    for (const char* state : {"normal", "hover", "down"}) {
        SCOPED_TRACE(state);
        const Rgba box = sprite(std::string("button.check.") + state);
        for (const char* style : {"mark", "x"}) {
            SCOPED_TRACE(style);
            const std::string mark = std::string("button.check.") + style + "." + state;
            int covered = 0, clear = 0;
            Rgba strongest{0, 0, 0, 0};
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    Rgba c{0, 0, 0, 0};
                    ASSERT_TRUE(atlases.pixel(mark, x, y, c));
                    if (c.a == 0) ++clear;
                    if (c.a == 255) {
                        ++covered;
                        if (skintool::relativeLuminance(c) > skintool::relativeLuminance(strongest)) strongest = c;
                    }
                }
            // A stroke of some pixels, the box showing around it.
            EXPECT_GE(covered, 25);
            EXPECT_GE(clear, 200);
            EXPECT_GE(skintool::contrastRatio(strongest, box), 4.5);
        }
    }
}

} // namespace skincontrasttest
