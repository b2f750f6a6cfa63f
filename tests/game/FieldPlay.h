// The field as a player plays it, shared by the game tests that go through its lobby or a whole
// level: the choice of a hero in the lobby, into the field through a lobby whose countdown runs
// out, and the fight that drives the wolf out.
#ifndef THQ_TESTS_GAME_FIELDPLAY_H
#define THQ_TESTS_GAME_FIELDPLAY_H

#include "GamePlayer.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace gametest {

// A visible control of that path and text in the listing as it stands.
inline bool shown(const GamePlayer& player, const std::string& path, const std::string& text) {
    for (const Control& c : player.controls())
        if (GamePlayer::endsWith(c.path, path) && c.text == text) return true;
    return false;
}

// The player's hero and the wolf where the window last listed them; false while either is missing.
inline bool heroAndWolf(GamePlayer& player, Entity& hero, Entity& wolf) {
    if (!player.requestEntities(5)) return false;
    bool haveHero = false, haveWolf = false;
    for (const Entity& e : player.entities()) {
        if (e.name == "wolf") {
            wolf = e;
            haveWolf = true;
        } else if (!haveHero) {
            hero = e; // the characters come first: the player's hero
            haveHero = true;
        }
    }
    return haveHero && haveWolf;
}

// The hero walks up or down the screen (W or S, in short steps) while the wolf is out of a
// slash's reach, and the player presses on the wolf a little above its feet while it is within
// it, until three strikes have driven the wolf out and the results show. Both places are asked
// for afresh before each step: the wolf runs at the hero and about it.
inline bool driveTheWolfOut(GamePlayer& player, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    while (GamePlayer::clock::now() < deadline) {
        if (shown(player, "EndGamePanel/TitleLabel", "YOU WIN!")) return true;
        Entity hero, wolf;
        if (!heroAndWolf(player, hero, wolf)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const int dx = wolf.x - hero.x, dy = wolf.y - hero.y;
        if (dx * dx + dy * dy > 60 * 60) {
            player.hold(dy > 0 ? "s" : "w", 150);
        } else {
            player.press(wolf.x, wolf.y - 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
    }
    return shown(player, "EndGamePanel/TitleLabel", "YOU WIN!");
}

// CHANGE HERO of the main hero's box, the hero's button in the chooser (named after the hero),
// and OK.
inline void chooseMainHero(GamePlayer& player, const std::string& heroId) {
    ASSERT_TRUE(player.click("MainPlayerPanel/MinimalButton", "CHANGE HERO"));
    ASSERT_TRUE(player.click(heroId, "", 10)) << heroId << " is not offered";
    ASSERT_TRUE(player.click("CharacterConfigurator/StandardButton", "OK"));
    ASSERT_TRUE(player.waitForGone("CharacterConfigurator", 10));
}

// START GAME opens a new lobby of the field, and the player waits its countdown out instead of
// pressing ENTER LEVEL: at 0 the game starts, and the loading panel comes by itself. LAUNCH and
// START then bring the hero into the field, which the countdown's end has opened.
inline void waitOutTheLobbyIntoTheField(GamePlayer& player) {
    ASSERT_TRUE(player.click("PartyFrame/Content/SpecialButton", "START GAME"));
    Control seconds;
    ASSERT_TRUE(player.waitFor("TeamFrame/Content/CountdownPanel/CountdownLabel", "", 30, &seconds)) << player.log();
    EXPECT_GT(std::atoi(seconds.text.c_str()), 0);
    Control launch;
    ASSERT_TRUE(waitForLaunch(player, 90, &launch)) << player.log();
    player.click(launch);
    ASSERT_TRUE(player.click("GameMenu/StandardButton", "START", 60)) << player.log();
    ASSERT_TRUE(player.waitForGone("GameMenu", 10));
}

} // namespace gametest

#endif
