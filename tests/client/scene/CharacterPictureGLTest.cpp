// The sample knight drawn for real as another player's hero, built by the character builder from
// its add-character update: its death pose differs from its idle pose where it stands, while a
// teleport holds it hidden the picture is the background's, and a squire swapped in for it stands
// in its place.
#include "client/cgo/fx/support/FXStage.h"

#include "cgo/Animation.h"
#include "resource/ResourceLoaderBucket.h"
#include "fx/FXContext.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"

#include <eng/AnimationManager>
#include <eng/Camera>
#include <eng/RenderContext>
#include <eng/RenderSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace characterpicturegltest {

using namespace GameClient;
using eng::Handle;

const int SIZE = 128;
// Channel differences below this are the renderer's noise, not a different picture.
const int TOLERANCE = 24;

// The pixels of the box (x0, y0)-(x1, y1) that differ between the pictures by more than the
// tolerance in some channel.
int differingPixels(const fxstage::Picture& a, const fxstage::Picture& b, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = std::max(0, y0); y <= std::min(a.height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(a.width - 1, x1); ++x) {
            const std::vector<int> p = a.pixel(x, y), q = b.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                if (std::abs(p[c] - q[c]) > TOLERANCE) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

uint16_t packed(float value) { return static_cast<uint16_t>((value + 1024.0f) * 32.0f); }

class CharacterPictureGLTest : public fxstage::FXStageGLTest {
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
        // Close on the knight's place, from the front and a little above.
        eng::Camera& camera = *stage->scene->getCamera();
        camera.location = glm::vec3(0.0f, 2.0f, 6.0f);
        camera.lookAt(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera.update();
        background = stage->render();
    }

    // The update of another player's hero, standing at the origin; yaw 0 faces the camera.
    static GameContract::SAAddCharacter update(const std::string& definition, uint8_t yaw = 0) {
        GameContract::SAAddCharacter update;
        update.info.state.yaw = yaw;
        update.info.playerId = "s:7";
        update.info.characterId = "knight";
        update.info.state.sgoId = definition;
        update.info.state.maxHealth = update.info.state.health = 120;
        update.info.state.scale = 1.0f;
        update.info.state.position.x = update.info.state.position.y = update.info.state.position.z =
            static_cast<int16_t>(packed(0.0f));
        return update;
    }

    // The hero of another player, standing at the origin and facing the camera (or turned by yaw).
    Handle<CharacterNode> addKnight(const std::string& definition = "character.knight.01", uint8_t yaw = 0) {
        const Handle<CharacterBuilder> builder(
            new CharacterBuilder(stage->scene.get(), update(definition, yaw), false, false));
        builder->build();
        const Handle<CharacterNode> knight(stage->scene->findCharacter("knight"));
        if (knight) {
            // The knight's own name tag is another test's picture.
            if (const Handle<eng::Spatial> tag = knight->getNode()->findChild("nameTag")) tag->removeFromParent();
        }
        return knight;
    }

    // Where the knight stands on the picture: a box around its feet and head.
    void knightBox(int& x0, int& y0, int& x1, int& y1) {
        const glm::vec2 feet = stage->screenPoint(glm::vec3(0.0f, 0.0f, 0.0f));
        const glm::vec2 head = stage->screenPoint(glm::vec3(0.0f, 2.0f, 0.0f));
        const int half = static_cast<int>(std::lround(std::fabs(head.y - feet.y) * 0.6f));
        x0 = static_cast<int>(std::lround(feet.x)) - half;
        x1 = static_cast<int>(std::lround(feet.x)) + half;
        y0 = static_cast<int>(std::lround(std::min(feet.y, head.y))) - 4;
        y1 = static_cast<int>(std::lround(std::max(feet.y, head.y))) + 4;
    }

    std::string logged() const {
        std::string text;
        for (const std::string& line : stage->log.messages()) text += line + "\n";
        return text;
    }

    fxstage::Picture background;
};

TEST_F(CharacterPictureGLTest, TheKnightsDeathPoseDiffersFromItsIdlePoseWhereItStands) {
    const Handle<CharacterNode> knight = addKnight();
    ASSERT_TRUE(knight) << logged();
    stage->run(0.5f);
    const fxstage::Picture idle = stage->render();
    int x0, y0, x1, y1;
    knightBox(x0, y0, x1, y1);
    const int shown = differingPixels(idle, background, x0, y0, x1, y1);
    EXPECT_GT(shown, 20) << "the knight stands there";
    EXPECT_EQ(0, differingPixels(idle, background, 0, 0, SIZE - 1, SIZE - 1) - shown) << "and nowhere else";

    const Handle<FXController> death =
        knight->createDeathController(Handle<Animation>(new Animation("death")), Handle<FXContext>(), 0.0f);
    ASSERT_TRUE(death);
    death->deploy();
    stage->run(2.5f);
    EXPECT_FALSE(knight->isDestroyed()) << "a fallen hero stays";
    const fxstage::Picture dead = stage->render();
    EXPECT_GT(differingPixels(dead, idle, x0, y0, x1, y1), 20) << "the death pose is another picture";
    EXPECT_GT(differingPixels(dead, background, x0, y0, x1, y1), 0) << "the fallen knight still shows";
}

// A hero stands wherever it last walked to, facing where it went: turned away from the camera or
// side-on, it still shows.
TEST_F(CharacterPictureGLTest, AHeroShowsFromEverySide) {
    const struct {
        const char* definition;
        uint8_t yaw;  // 256 to the turn
        const char* side;
    } cases[] = {
        {"character.knight.01", 0, "front"},          {"character.knight.01", 128, "back"},
        {"character.knight.01", 64, "left side"},     {"character.knight.01", 192, "right side"},
        {"character.knight.01", 96, "back, turned"}, {"character.squire.01", 128, "back"},
        {"character.squire.01", 64, "left side"},
    };
    // The running client's frame draws its interface without face culling, so that every later
    // material that culls back faces turns culling on; here the record learns that it is off.
    eng::RenderSettings unculled;
    unculled.cullFace = eng::CullFace::None;
    ASSERT_TRUE(eng::RenderContext::current());
    unculled.apply(*eng::RenderContext::current());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " from the " + c.side);
        const Handle<CharacterNode> hero = addKnight(c.definition, c.yaw);
        ASSERT_TRUE(hero) << logged();
        stage->run(0.5f);
        int x0, y0, x1, y1;
        knightBox(x0, y0, x1, y1);
        EXPECT_GT(differingPixels(stage->render(), background, x0, y0, x1, y1), 20);
        // Gone before the next case stands in its place.
        hero->destroy();
        stage->run(0.1f);
        ASSERT_FALSE(stage->scene->findCharacter("knight"));
    }
}

TEST_F(CharacterPictureGLTest, DuringATeleportsHoldTheKnightsPixelsAreTheBackgrounds) {
    const Handle<CharacterNode> knight = addKnight();
    ASSERT_TRUE(knight) << logged();
    stage->run(0.5f);
    int x0, y0, x1, y1;
    knightBox(x0, y0, x1, y1);
    ASSERT_GT(differingPixels(stage->render(), background, x0, y0, x1, y1), 20);

    // 5 s: 1 s out, 3 s held hidden, 1 s in, at a place the camera does not see.
    knight->teleport(5.0f, glm::vec3(40.0f, 0.0f, 0.0f), false);
    stage->run(2.0f);
    ASSERT_TRUE(knight->teleporting);
    EXPECT_EQ(0, differingPixels(stage->render(), background, 0, 0, SIZE - 1, SIZE - 1));
}

TEST_F(CharacterPictureGLTest, ASquireSwappedInForTheKnightStandsInItsPlace) {
    const Handle<CharacterNode> knight = addKnight();
    ASSERT_TRUE(knight) << logged();
    stage->run(0.5f);
    int x0, y0, x1, y1;
    knightBox(x0, y0, x1, y1);
    const fxstage::Picture before = stage->render();
    ASSERT_GT(differingPixels(before, background, x0, y0, x1, y1), 20);

    // The level observer's swap: the builder's resources loaded, then handed to the hero.
    const Handle<CharacterBuilder> squire(
        new CharacterBuilder(stage->scene.get(), update("character.squire.01"), false, true));
    squire->loadResources(*stage->bucket);
    knight->requestSwap(squire);
    // Long enough for the swap's sparks to have gone.
    stage->run(3.0f);
    EXPECT_EQ("character.squire.01", knight->getCharacterName());
    EXPECT_TRUE(knight->getSwapOption());
    EXPECT_EQ(knight.get(), stage->scene->findCharacter("knight"));
    if (const Handle<eng::Spatial> tag = knight->getNode()->findChild("nameTag")) tag->removeFromParent();
    const fxstage::Picture after = stage->render();
    EXPECT_GT(differingPixels(after, background, x0, y0, x1, y1), 20) << "the squire stands there";
    EXPECT_EQ(0, differingPixels(after, background, 0, 0, SIZE - 1, SIZE - 1) -
                     differingPixels(after, background, x0, y0, x1, y1))
        << "and nowhere else";
    ASSERT_TRUE(knight->getAnimationController());
    EXPECT_TRUE(knight->getAnimationController()->getAnimationManager()->isPlaying("idle"));
}

} // namespace characterpicturegltest
