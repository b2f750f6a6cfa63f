// The power-up record: an immediate power-up ends by its own countdown in the HUD once the summed
// frame times exceed its duration, and only its own kind and id end a record.
#include "client/PowerupManager.h"
#include "scene/node/LevelScene.h"
#include "ui/UIManager.h"

#include "support/scene/SceneKit.h"

#include <gtest/gtest.h>

namespace PowerupManagerTest {

using namespace GameClient;
using eng::Handle;

class PowerupManagerTest : public ::testing::Test {
protected:
    PowerupManagerTest() : hud(new UIManager), powerups(kit.scene->getPowerupManager()) { kit.scene->uiManager = hud; }
    void frames(float dt, int count) {
        for (int i = 0; i < count; ++i) hud->updateRemovables(dt);
    }

    testsupport::SceneKit kit;
    Handle<UIManager> hud;
    Handle<PowerupManager> powerups;
};

TEST_F(PowerupManagerTest, AnImmediatePowerUpEndsOnceTheSummedTimesExceedItsDuration) {
    powerups->setPowerup(true, "prop.haste", 1, 10.0f);
    EXPECT_EQ(1, powerups->kind);
    EXPECT_EQ(1u, hud->updaters.size());
    frames(2.5f, 4);
    EXPECT_TRUE(powerups->active);
    EXPECT_EQ(1u, hud->updaters.size());
    frames(0.001f, 1);
    EXPECT_FALSE(powerups->active);
    EXPECT_EQ(-1, powerups->kind);
    EXPECT_EQ("", powerups->powerupId);
    EXPECT_TRUE(hud->updaters.empty());
}

TEST_F(PowerupManagerTest, OnlyItsOwnKindAndIdEndARecord) {
    powerups->setPowerup(true, "prop.shield", 3, 0.0f);
    powerups->setPowerup(false, "prop.other", 3, 0.0f);
    powerups->setPowerup(false, "prop.shield", 1, 0.0f);
    EXPECT_TRUE(powerups->active);
    EXPECT_TRUE(hud->updaters.empty());
    powerups->setPowerup(false, "prop.shield", 3, 0.0f);
    EXPECT_FALSE(powerups->active);

    // A second immediate power-up of another id outlives the first one's countdown.
    powerups->setPowerup(true, "prop.a", 1, 1.0f);
    frames(0.6f, 1);
    powerups->setPowerup(true, "prop.b", 1, 1.0f);
    frames(0.6f, 1);
    EXPECT_EQ("prop.b", powerups->powerupId);
    EXPECT_EQ(1u, hud->updaters.size());
    frames(0.6f, 1);
    EXPECT_FALSE(powerups->active);

    // The same one picked up twice ends when the first duration has run out.
    powerups->setPowerup(true, "prop.a", 1, 1.0f);
    frames(0.6f, 1);
    powerups->setPowerup(true, "prop.a", 1, 1.0f);
    frames(0.6f, 1);
    EXPECT_FALSE(powerups->active);
}

} // namespace PowerupManagerTest
