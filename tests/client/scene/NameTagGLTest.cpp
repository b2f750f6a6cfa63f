// The name tag that the character builder hangs over another player's hero, drawn for real: the
// sample knight with its tag shows light pixels above its head that it does not show with the tag
// hidden, and none of the tag's pixels fall on the knight's body.
#include "client/cgo/fx/support/FXStage.h"

#include "client/PersonaRegistry.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"

#include <eng/BMText>
#include <eng/Camera>
#include <eng/SceneHints>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace nametaggltest {

using namespace GameClient;
using eng::Handle;

const int SIZE = 128;
// Channel differences below this are the renderer's noise, not a different picture.
const int TOLERANCE = 24;

struct TagPixels {
    int aboveHead = 0;
    int belowHead = 0;
    // Of those above the head, how many are light (every channel above 128).
    int light = 0;
};

// The pixels that differ between the pictures by more than the tolerance, split at the row of the
// head.
TagPixels tagPixels(const fxstage::Picture& withTag, const fxstage::Picture& without, int headRow) {
    TagPixels counted;
    for (int y = 0; y < withTag.height; ++y) {
        for (int x = 0; x < withTag.width; ++x) {
            const std::vector<int> p = withTag.pixel(x, y), q = without.pixel(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(p[c] - q[c]) > TOLERANCE;
            if (!differs) continue;
            if (y > headRow) {
                ++counted.aboveHead;
                if (p[0] > 128 && p[1] > 128 && p[2] > 128) ++counted.light;
            } else {
                ++counted.belowHead;
            }
        }
    }
    return counted;
}

class NameTagGLTest : public fxstage::FXStageGLTest {
protected:
    void SetUp() override {
        fxstage::FXStageGLTest::SetUp();
        if (IsSkipped()) return;
        fxstage::FXStage::Options options;
        options.realGL = true;
        options.width = options.height = SIZE;
        stage.reset();
        stage.reset(new fxstage::FXStage(options));
        stage->kit.level->resourceManager = stage->bucket->getManager();
        eng::Camera& camera = *stage->scene->getCamera();
        camera.location = glm::vec3(0.0f, 2.0f, 10.0f);
        camera.lookAt(glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.update();
    }

    std::string logged() const {
        std::string text;
        for (const std::string& line : stage->log.messages()) text += line + "\n";
        return text;
    }
};

TEST_F(NameTagGLTest, TheKnightsNameTagShowsAboveItsHead) {
    PersonaRegistry registry;
    registry.setName("s:7", "Wren");
    GameContract::SAAddCharacter update;
    update.info.playerId = "s:7";
    update.info.characterId = "knight";
    update.info.state.sgoId = "character.knight.01";
    update.info.state.maxHealth = update.info.state.health = 120;
    update.info.state.scale = 1.0f;
    update.info.state.position.x = update.info.state.position.y = update.info.state.position.z =
        static_cast<short>(1024 * 32);
    const Handle<CharacterBuilder> builder(new CharacterBuilder(stage->scene.get(), update, false, false));
    builder->build();
    const Handle<CharacterNode> knight(stage->scene->findCharacter("knight"));
    ASSERT_TRUE(knight) << logged();
    eng::BMText* tag = dynamic_cast<eng::BMText*>(knight->getNode()->findChild("nameTag").get());
    ASSERT_TRUE(tag);
    EXPECT_EQ("Wren", tag->getText());
    stage->run(0.5f);

    const fxstage::Picture withTag = stage->render();
    tag->getSceneHints()->cullHint = eng::CullHint::Always;
    const fxstage::Picture without = stage->render();

    // The top of the knight: its tag hangs half a unit over it.
    const float top = tag->getTranslation().y - 0.5f;
    const int headRow = static_cast<int>(std::lround(stage->screenPoint(glm::vec3(0.0f, top, 0.0f)).y));
    ASSERT_GT(headRow, SIZE / 2);
    ASSERT_LT(headRow, SIZE - 4) << "the tag's place is in the picture";
    const TagPixels counted = tagPixels(withTag, without, headRow);
    EXPECT_GT(counted.aboveHead, 15) << "the tag shows";
    // White letters; the font's drop shadow darkens the rest.
    EXPECT_GT(counted.light, counted.aboveHead / 4);
    EXPECT_EQ(0, counted.belowHead) << "nothing of it over the knight";
}

} // namespace nametaggltest
