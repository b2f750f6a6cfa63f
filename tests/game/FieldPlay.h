// The field as a player plays it, shared by the game tests that go through its lobby or a whole
// level: the choice of a hero in the lobby, into the field through a lobby whose countdown runs
// out, and the fight that drives the wolf out, getting up again when the wolf fells the hero.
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
// for afresh before each step: the wolf runs at the hero and about it. A failure, once the wolf
// has felled the hero (the death menu shows) or after `seconds`, says how the fight went (the steps
// and presses, where the two last stood) and what the screen listed.
inline ::testing::AssertionResult driveTheWolfOut(GamePlayer& player, int seconds) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    int steps = 0, presses = 0, unseen = 0;
    Entity lastHero, lastWolf;
    bool felled = false;
    while (GamePlayer::clock::now() < deadline) {
        if (shown(player, "EndGamePanel/TitleLabel", "YOU WIN!")) return ::testing::AssertionSuccess();
        if (shown(player, "GameMenu/TitleLabel", "YOU ARE DEAD")) {
            felled = true;
            break;
        }
        Entity hero, wolf;
        if (!heroAndWolf(player, hero, wolf)) {
            ++unseen;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        lastHero = hero;
        lastWolf = wolf;
        const int dx = wolf.x - hero.x, dy = wolf.y - hero.y;
        if (dx * dx + dy * dy > 60 * 60) {
            player.hold(dy > 0 ? "s" : "w", 150);
            ++steps;
        } else {
            player.press(wolf.x, wolf.y - 30);
            ++presses;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
    }
    if (shown(player, "EndGamePanel/TitleLabel", "YOU WIN!")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (felled ? "the wolf felled the hero" : "the wolf was not driven out")
                                         << " within " << seconds << " s: " << steps
                                         << " steps toward it, " << presses << " presses on it, " << unseen
                                         << " looks that did not find both; last seen the hero at " << lastHero.x
                                         << "," << lastHero.y << ", the wolf at " << lastWolf.x << "," << lastWolf.y
                                         << "\n"
                                         << player.screenReport();
}

// The wolf driven out, the hero got up at the checkpoint (the death menu's CHECKPOINT) whenever
// the wolf felled it meanwhile: on a slow machine the player's strikes come far apart, and the
// wolf's bites may fell the hero first, as they would a slow player's. `falls`, when given, gets
// how often the hero got up. A failure after `seconds` says that and how the last try went.
inline ::testing::AssertionResult winTheField(GamePlayer& player, int seconds, int* fallsOut = nullptr) {
    const auto deadline = GamePlayer::clock::now() + std::chrono::seconds(seconds);
    int ignored = 0;
    int& falls = fallsOut ? *fallsOut : ignored;
    falls = 0;
    std::string lastTry = "no time to fight";
    while (GamePlayer::clock::now() < deadline) {
        const ::testing::AssertionResult won = driveTheWolfOut(player, 15);
        if (won) return won;
        lastTry = won.message();
        Control checkpoint;
        if (shown(player, "GameMenu/TitleLabel", "YOU ARE DEAD") &&
            player.waitFor("GameMenu/StandardButton", "CHECKPOINT", 5, &checkpoint, 0)) {
            player.click(checkpoint);
            // The death menu takes a moment to go: until it has, the fight would see the same fall
            // again. A press that did not take is pressed again on the next round.
            if (player.waitForGone("GameMenu", 20)) ++falls;
        }
    }
    return ::testing::AssertionFailure() << "the field was not won within " << seconds << " s, CHECKPOINT pressed "
                                         << falls << " times; the last try: " << lastTry;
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
