// The resurrection on the level's HUD under a display (skipped without one): the server's approval
// opens the state through the level's player control while the use key is held; each frame the
// level updates the control, then the UI manager; the HUD root is drawn into the fixture's target
// and the bar's pixels are compared with the colours the skin tool gave its two images (a DXT1
// page), within a few levels.
#include "ui/ClientHud.h"
#include "ui/ResurrectMinigame.h"
#include "ui/TextureAtlas.h"

#include "client/TriggerActions.h"

#include "client/ui/support/HudHarness.h"

#include <eng/Exception>
#include <eng/MaterialType>
#include <eng/Technique>
#include <eng/UIHud>

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ResurrectMinigameTest {

using GameClient::ResurrectICS;
using GameClient::ResurrectProgress;

// The requests of the resurrection, in order.
class ResurrectLog : public testsupport::RecordingLevelFacade {
public:
    void abortResurrect() override { sent.push_back("abortResurrect"); }
    void endResurrect() override { sent.push_back("endResurrect"); }
    std::vector<std::string> sent;
};

// The sprite's fill colour as the skin tool painted it.
skintool::Rgba resurrectFill(const std::string& name) {
    const std::vector<skintool::AtlasSprite> sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
    for (size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].name == name) return skintool::spriteFill(sprites[i], static_cast<int>(i));
    ADD_FAILURE() << name << " is not in the sprite list";
    return skintool::Rgba{};
}

class ResurrectMinigameTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A frame whose inset height (230) is no multiple of 4.
        hudWindow->setSize(SIDE, 250);
        makeUi();
        hidePlayerHud();
        log = new ResurrectLog;
        kit->scene->levelFacade = log;
        control = level->control;
        hero = kit->mainCharacter;
        control->mainCharacterChanged(hero);
        fallen = kit->addCharacter("character.squire.01", glm::vec3(1.0f, 0.0f, 0.0f));
        fallen->alive = false;
    }
    void TearDown() override {
        log = nullptr;
        hero = nullptr;
        fallen = nullptr;
        HudTest::TearDown();
    }

    // The server agreed with the use key held: the state opens.
    eng::Handle<ResurrectICS> begin() {
        control->useHeld = true;
        control->beginResurrection("character.squire.01");
        return control->resurrectState;
    }
    // A frame of the level: the player control, then the HUD.
    void step(float dt) {
        level->levelClock += dt;
        control->update(dt);
        frame(dt);
    }
    // The HUD root drawn over black.
    void draw() {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->draw(ownRenderer);
    }
    // The pixel at (x, y) from the bottom left, as the engine UI counts.
    std::vector<int> at(int x, int y) const { return target->pixel(x, y); }
    static skintool::Rgba scaled(const skintool::Rgba& c, float k) {
        return skintool::Rgba{static_cast<unsigned char>(c.r * k), static_cast<unsigned char>(c.g * k),
                              static_cast<unsigned char>(c.b * k), c.a};
    }
    bool onHud(const eng::Handle<ResurrectICS>& state) const {
        const eng::Node::ChildList& children = ui->getHud()->getChildren();
        return std::find(children.begin(), children.end(), eng::Handle<eng::Spatial>(state.get())) != children.end();
    }

    eng::Handle<ResurrectLog> log;
    hudtest::CountingPlayerControl* control = nullptr;
    eng::Handle<GameClient::MainCharacterNode> hero;
    eng::Handle<GameClient::CharacterNode> fallen;
};

TEST_F(ResurrectMinigameTest, TheBarFadesInAQuarterUpFillsForTwoSecondsAndTheNextFrameEndsTheResurrectionOnce) {
    const eng::Handle<ResurrectICS> state = begin();
    ASSERT_TRUE(state);
    const eng::Handle<ResurrectProgress>& bar = state->getProgressBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(onHud(state));
    EXPECT_EQ(96, bar->width);
    EXPECT_EQ(12, bar->height);
    // The inset frame is (10, 10, 236, 230): centred across, 230 / 4 = 57 (truncated) up.
    const GameClient::UIManager::ScreenFrame::Rect& inset = ui->getScreenFrame().inset;
    ASSERT_EQ(230, inset.height);
    EXPECT_EQ(inset.x + (inset.width - 96) / 2, state->getX());
    EXPECT_EQ(inset.y + 57, state->getY());
    const int x0 = state->getX();
    const int y = state->getY() + 6;
    const skintool::Rgba full = resurrectFill(ResurrectProgress::FULL_IMAGE);
    const skintool::Rgba empty = resurrectFill(ResurrectProgress::EMPTY_IMAGE);

    draw();
    EXPECT_TRUE(near(at(x0 + 70, y), skintool::Rgba{0, 0, 0, 255}, 3)) << "transparent before the first frame";
    // Linear over 0.2 s.
    const float opacities[] = {0.25f, 0.5f, 0.75f};
    for (float opacity : opacities) {
        step(0.05f);
        EXPECT_NEAR(opacity, state->opacity, 1e-5f);
        draw();
        EXPECT_TRUE(near(at(x0 + 70, y), scaled(empty, opacity), 6)) << opacity;
    }
    step(0.05f);
    EXPECT_FLOAT_EQ(1.0f, state->opacity);

    // At one second: the full image over the left half, the empty one over the right.
    for (int frames = 0; frames < 40 && state->getProgress() < 0.5f; ++frames) step(0.05f);
    ASSERT_GE(state->getProgress(), 0.5f);
    draw();
    EXPECT_TRUE(near(at(x0 + 20, y), full, 6));
    EXPECT_TRUE(near(at(x0 + 70, y), empty, 6));

    // The frame that passes full still fills; the next one ends the resurrection.
    for (int frames = 0; frames < 40 && state->getProgress() < 1.0f; ++frames) step(0.05f);
    ASSERT_GE(state->getProgress(), 1.0f);
    EXPECT_TRUE(log->sent.empty());
    EXPECT_TRUE(onHud(state));
    step(0.05f);
    EXPECT_EQ((std::vector<std::string>{"endResurrect"}), log->sent);
    EXPECT_FALSE(onHud(state));
    EXPECT_FALSE(control->inputState);
    for (int i = 0; i < 5; ++i) step(0.05f);
    EXPECT_EQ(1u, log->sent.size());
    draw();
    EXPECT_TRUE(near(at(x0 + 20, y), skintool::Rgba{0, 0, 0, 255}, 3)) << "the bar is gone";
}

TEST_F(ResurrectMinigameTest, AnInterruptionAbortsOnceAndTakesTheBarAway) {
    struct Case {
        const char* name;
        // The fill reached before the interruption.
        float fill;
        // 0: the teammate is revived by someone else; 1: the reviver dies; 2: the use key is let go.
        int what;
    };
    GameClient::TriggerActionArgs args;
    args.level = level.get();
    args.control = control;
    const eng::Handle<eng::TriggerAction> useRelease =
        GameClient::makePlayerControlActions()->make(GameClient::TriggerActionKind::UseRelease, args);
    const eng::Handle<eng::InputState> released = eng::InputState::initial();
    const Case cases[] = {
        {"revived elsewhere halfway", 0.5f, 0},
        {"the reviver dies at full", 1.0f, 1},
        {"the use key let go halfway", 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->sent.clear();
        hero->alive = true;
        fallen->alive = false;
        const eng::Handle<ResurrectICS> state = begin();
        ASSERT_TRUE(state);
        for (int frames = 0; frames < 100 && state->getProgress() < c.fill; ++frames) step(0.05f);
        ASSERT_TRUE(onHud(state));
        if (c.what == 0) fallen->alive = true;
        if (c.what == 1) hero->alive = false;
        if (c.what == 2) useRelease->perform(eng::Handle<EngObject>(), eng::TwoInputStates(released, released), 0.0f);
        step(0.05f);
        EXPECT_EQ((std::vector<std::string>{"abortResurrect"}), log->sent);
        EXPECT_FALSE(onHud(state));
        EXPECT_FALSE(control->inputState);
        step(0.05f);
        EXPECT_EQ(1u, log->sent.size()) << "once";
    }
}

TEST_F(ResurrectMinigameTest, TheMaterialTypeDrawsWithItsOwnShaderAndUniforms) {
    const eng::Handle<eng::MaterialType>& type = ResurrectProgress::getMaterialType();
    ASSERT_TRUE(type);
    ASSERT_EQ(1u, type->techniques.size());
    EXPECT_TRUE(type->techniques[0]->fragmentSource) << "ui.resurrect.frag was found";
    std::vector<std::string> names;
    for (const auto& name : type->uniformNames) names.push_back(name->name);
    EXPECT_EQ((std::vector<std::string>{"opacity", "percent", "background", "foreground", "gamma"}), names);
    EXPECT_EQ(1u, type->updaterFactories.size()) << "the gamma updater";
    ResurrectProgress::releaseMaterialType();
    EXPECT_THROW(eng::Handle<ResurrectProgress>(new ResurrectProgress()), eng::NullHandleException);
    ResurrectProgress::createMaterialType();
}

} // namespace ResurrectMinigameTest
