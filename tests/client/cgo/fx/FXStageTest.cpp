// The stage itself: what it draws with nothing deployed and where its projection lands.
#include "client/cgo/fx/support/FXStage.h"

#include <gtest/gtest.h>

namespace fxstagetest {

class FXStageGLCheck : public fxstage::FXStageGLTest {};

TEST_F(FXStageGLCheck, AnEmptySceneIsBackgroundAndTheOriginIsInTheMiddle) {
    EXPECT_EQ(0, stage->render().countOther(0, 0, 0, 8));
    const glm::vec2 origin = stage->screenPoint(glm::vec3(0.0f));
    EXPECT_NEAR(32.0f, origin.x, 0.5f);
    EXPECT_NEAR(32.0f, origin.y, 0.5f);
}

} // namespace fxstagetest
