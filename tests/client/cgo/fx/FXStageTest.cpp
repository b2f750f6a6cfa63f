// The stage itself: what it draws with nothing deployed and where its projection lands.
#include "client/cgo/fx/support/FXStage.h"

#include "audio/AudioData.h"
#include "scene/node/GridNode.h"

#include <gtest/gtest.h>

namespace fxstagetest {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class FXStageGLCheck : public fxstage::FXStageGLTest {};

TEST_F(FXStageGLCheck, AnEmptySceneIsBackgroundAndTheOriginIsInTheMiddle) {
    EXPECT_EQ(0, stage->render().countOther(0, 0, 0, 8));
    // The projection gives picture coordinates, and a middle at 32, 32 means a picture of 64 by
    // 64.
    const glm::vec2 origin = stage->screenPoint(glm::vec3(0.0f));
    EXPECT_NEAR(32.0f, origin.x, 0.5f);
    EXPECT_NEAR(32.0f, origin.y, 0.5f);
}

} // namespace fxstagetest

namespace fxstagetest {

TEST(FXStage, WithAudioTheWindowAndTheLoaderShareOneManagerOnTheNullDriver) {
    fxstage::FXStage::Options options;
    options.audio = true;
    fxstage::FXStage stage(options);
    ASSERT_NE(nullptr, stage.audio);
    // Compares the pointers themselves, since a second manager set up in the same way would not
    // do.
    EXPECT_EQ(stage.audio, stage.window->getAudioManager().get());
    EXPECT_TRUE(stage.bucket->requestAudioData("test.tone.ogg", 25)) << "the sound tool's tone, through the loader";

    // Audio has to be asked for: with default options the stage has no manager at all.
    fxstage::FXStage silent;
    EXPECT_EQ(nullptr, silent.audio);
}

TEST(FXStage, TheSceneHasItsCastAndItsProjectedTile) {
    fxstage::FXStage stage;
    EXPECT_TRUE(stage.hero->isMainCharacter());
    EXPECT_TRUE(stage.otherHero->isCharacter() && !stage.otherHero->isMainCharacter());
    EXPECT_EQ(stage.monster.get(), stage.scene->findMonster("monster.wolf.01"));
    EXPECT_TRUE(stage.monster->isAlive());
    EXPECT_TRUE(stage.prop->isProp());
    // The projected tile is the one under (3, 0, 7). Its mirror image at x = -3 must be another
    // tile, so a test can tell whether an effect hit the right one.
    EXPECT_EQ(stage.projectedTile, stage.scene->getGridNode()->findTile(glm::vec3(3.0f, 0.0f, 7.0f)));
    EXPECT_FALSE(stage.projectedTile->getTextures().empty());
    EXPECT_NE(stage.projectedTile, stage.scene->getGridNode()->findTile(glm::vec3(-3.0f, 0.0f, 7.0f)));
    // A point off the grid gives a null tile, which callers have to check for.
    EXPECT_FALSE(stage.scene->getGridNode()->findTile(glm::vec3(25.0f, 0.0f, 0.0f))) << "outside the grid";
}

} // namespace fxstagetest
