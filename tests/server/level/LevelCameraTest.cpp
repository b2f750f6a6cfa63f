// Camera pans of a level with players in it: a pan that disables interactions stops the
// characters' moves and locks them, and the next stop of any pan unlocks them all.
#include "CharacterFixture.h"

#include "level/LevelBuilder.h"
#include "level/Path.h"
#include "scripting/LevelI.h"
#include "util/AnimationDurations.h"

#include <gtest/gtest.h>

namespace {

class LevelCameraTest : public chartest::CharacterFixture {
protected:
    LevelCameraTest() {
        LevelServer::LevelInfo info;
        info.level = "forest";
        info.instance = "u";
        eng::Handle<LevelServer::LevelBuilder> builder = new LevelServer::LevelBuilder("level.forest", "");
        real = new LevelServer::LevelI(*builder, instance, scene, Ice::ObjectPrx(), info, false, false, topic, manager,
                                       Ice::ObjectPrx(), grid, nullptr, {});
    }
    ~LevelCameraTest() override { real->getPlayers().clear(); }

    eng::Handle<LevelServer::LevelI> real;
};

TEST_F(LevelCameraTest, APanThatDisablesInteractionsLocksThePlayersUntilAnyPanStops) {
    eng::Handle<LevelServer::Character> hero = enter(glm::vec3(1, 0, 1));
    eng::Handle<LevelServer::Character> other = enter(glm::vec3(3, 0, 3));
    real->getPlayers()["s:1"] = hero;
    real->getPlayers()["s:2"] = other;
    hero->getPath()->startMove(glm::vec3(1, 0, 1), glm::vec3(8, 0, 8));
    ASSERT_TRUE(hero->getPath()->isMoving());

    real->startCameraPan("free", false, glm::vec3(0), 1.0f, false, false);
    EXPECT_FALSE(hero->isMovementLocked());
    real->startCameraPan("intro", false, glm::vec3(2, 0, 2), 1.0f, true, false);
    EXPECT_FALSE(hero->getPath()->isMoving());
    EXPECT_TRUE(hero->isMovementLocked());
    EXPECT_TRUE(other->isMovementLocked());

    // Any stop unlocks, even of a pan that is not listed; the listed pans stay.
    real->stopCameraPan("unknown");
    EXPECT_FALSE(hero->isMovementLocked());
    EXPECT_FALSE(other->isMovementLocked());
    EXPECT_EQ(2u, real->getCameraPans().size());
}

} // namespace
