// The fight as a player clicks it, in the real executable under the virtual display: a quick click
// of the left button (its press and release read within one of the window's frames, as a person's
// quick click comes on a slow machine) starts the hero's primary attack once, and quick clicks
// alone drive the wolf out of the field.
#include "FieldPlay.h"
#include "GamePlayer.h"

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace gamefighttest {

using gametest::Control;
using gametest::Entity;
using gametest::GamePlayer;
using gametest::machineLack;
using gametest::passIntroAndStory;
using gametest::shown;
using gametest::waitForLog;

// The attacks the hero has started so far: the player control's Debug line for each (the knight's
// slash, the only one that a click starts).
int slashesStarted(const GamePlayer& player) {
    const std::string log = player.log();
    const std::string line = ": set active ability: ";
    int count = 0;
    for (std::string::size_type at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

// Whether `count` slashes have started within `seconds`.
bool waitForSlashes(const GamePlayer& player, int count, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (slashesStarted(player) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return slashesStarted(player) >= count;
}

// The hero walks up or down the screen (W or S) while the wolf is out of a slash's reach, and the
// player quick-clicks on the wolf, a little above its feet, while it is within it, as fast as the
// window takes the clicks, until the results show.
bool quickClickTheWolfOut(GamePlayer& player, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (shown(player, "EndGamePanel/TitleLabel", "YOU WIN!")) return true;
        Entity hero, wolf;
        if (!gametest::heroAndWolf(player, hero, wolf)) continue;
        const int dx = wolf.x - hero.x, dy = wolf.y - hero.y;
        if (dx * dx + dy * dy > 60 * 60)
            player.hold(dy > 0 ? "s" : "w", 150);
        else
            player.quickClick(wolf.x, wolf.y - 30);
    }
    return shown(player, "EndGamePanel/TitleLabel", "YOU WIN!");
}

class GameFight : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string lack = machineLack(); !lack.empty()) THQ_MACHINE_LACKS(lack);
    }
    testsupport::TempDir home;
};

TEST_F(GameFight, AQuickClickStartsTheAttackOnceAndQuickClicksDriveTheWolfOut) {
    // The player control's line for each attack started, and the lobby's for the level's opening.
    GamePlayer player(home.path(), "log4j.logger.com.corvane.client.PlayerControl=DEBUG\n"
                                   "log4j.logger.com.corvane.server.lobby.LobbyI=DEBUG\n");
    player.start();
    ASSERT_TRUE(player.findWindow(60)) << player.log();
    ASSERT_TRUE(passIntroAndStory(player)) << player.log();
    ASSERT_TRUE(player.click("Login/ButtonBox/SpecialButton", "SINGLE PLAYER"));
    ASSERT_TRUE(player.waitFor("Main/MenuTab", "CREATE", 60)) << player.log();

    // CREATE, START GAME, ENTER LEVEL, LAUNCH once the field has loaded, and START.
    const std::string::size_type lobby = player.log().size();
    ASSERT_TRUE(player.click("Main/MenuTab", "CREATE"));
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    ASSERT_TRUE(player.click("Lobby/TeamFrame/Content/SpecialButton", "ENTER LEVEL", 30)) << player.log();
    Control launch;
    ASSERT_TRUE(gametest::waitForLaunch(player, 90, &launch)) << player.log();
    player.click(launch);
    ASSERT_TRUE(player.click("GameMenu/StandardButton", "START", 60)) << player.log();
    ASSERT_TRUE(player.waitForGone("GameMenu", 10));

    // One quick click toward the wolf, once the hero stands in the field: one slash. The level is
    // not open yet, so the slash harms nothing; it only has to start.
    Entity hero, wolf;
    const auto arrived = GamePlayer::clock::now() + std::chrono::seconds(30);
    while (!gametest::heroAndWolf(player, hero, wolf) && GamePlayer::clock::now() < arrived) {
    }
    ASSERT_TRUE(gametest::heroAndWolf(player, hero, wolf)) << GamePlayer::readFile(player.listingPath());
    ASSERT_EQ(0, slashesStarted(player));
    player.quickClick(wolf.x, wolf.y - 30);
    EXPECT_TRUE(waitForSlashes(player, 1, 30)) << "the quick click started no attack";
    // Two more of the window's frames, to see that no second slash follows.
    ASSERT_TRUE(player.requestEntities(30));
    ASSERT_TRUE(player.requestEntities(30));
    EXPECT_EQ(1, slashesStarted(player));

    // Once the lobby's countdown has opened the level, quick clicks alone win the fight.
    ASSERT_TRUE(waitForLog(player, ": level unlocked", 75, lobby)) << player.log();
    const int before = slashesStarted(player);
    EXPECT_TRUE(quickClickTheWolfOut(player, 120))
        << "slashes started by the fight's quick clicks: " << slashesStarted(player) - before;
}

} // namespace gamefighttest
