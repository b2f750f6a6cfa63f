// The low-health overlay on the HUD of a running level: the kit's hero loses and regains health as
// the level observer sets it, heroes swap through the level scene, and the UI manager's frames run
// the fade and the heartbeat. The picture comes from the skin tool's "ui.lowhealth.dds" through the
// UIWidget location and a resource manager, loaded as the level's loading asks for it, and is drawn
// on GL under a display (skipped without one).
#include "client/ui/support/HudHarness.h"

#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/ClientHud.h"
#include "ui/LowHealthOverlay.h"

#include <eng/Node>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lowhealthoverlaytest {

using GameClient::LowHealthOverlay;
using GameClient::MainCharacterNode;

// Counts the keyframe hits of one name on a node.
class KeyframeCount : public GameClient::KeyframeListener {
public:
    explicit KeyframeCount(const std::string& name) : name(name) {}
    void keyframeReached(int, const std::string&, const std::string& keyframe) override {
        if (keyframe == name) ++count;
    }
    std::string name;
    int count = 0;
};

class LowHealthOverlayTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session->setReloading(true);
        hero = kit->mainCharacter;
        hero->maxHealth = 1000.0f;
        hero->health = 1000.0f;
        fx = new KeyframeCount("lowHealth");
        hero->getKeyframeFXManager()->addListener(fx);
    }
    void TearDown() override {
        if (hero && hero->getKeyframeFXManager()) hero->getKeyframeFXManager()->removeListener(fx);
        hero = nullptr;
        overlay = nullptr;
        HudTest::TearDown();
        bucket = nullptr;
        resources = nullptr;
        if (widgets) eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::UIWidget.kind, widgets);
    }
    void start() {
        makeUi();
        hidePlayerHud();
        overlay = ui->getLowHealthOverlay();
        ASSERT_TRUE(overlay);
    }
    // The level's resources with the HUD's loaded, as the level's loading leaves them.
    void loadHudResources() {
        makeResources();
        requestHudResources();
    }
    // The level's resources, nothing loaded yet.
    void makeResources() {
        widgets = new eng::DirectoryResourceLocator(std::string(THQ_TEXTURE_DIR) + "/../ui/widget");
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::UIWidget.kind, widgets);
        resources = new GameClient::ResourceManager(GameClient::ResourceServices());
        level->resourceManager = resources.get();
    }
    // What the level's loading asks for the HUD.
    void requestHudResources() {
        bucket = resources->createBucket();
        GameClient::UIManager::requestResources(*bucket);
    }
    // A pixel of the overlay drawn over black at half opacity: the vignette's red at its corner.
    void expectRedCorner() {
        draw();
        const std::vector<int> corner = target->pixel(2, 2);
        EXPECT_NEAR(128, corner[0], 8);
        EXPECT_LE(corner[1], 8);
        EXPECT_LE(corner[2], 8);
    }
    eng::Handle<MainCharacterNode> addHero(const std::string& id, float maximum, float health) {
        eng::Handle<MainCharacterNode> node(new MainCharacterNode(kit->scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id));
        node->maxHealth = maximum;
        node->health = health;
        return node;
    }
    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i) frame(dt);
    }
    void draw() {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
    }

    eng::Handle<MainCharacterNode> hero;
    eng::Handle<KeyframeCount> fx;
    eng::Handle<LowHealthOverlay> overlay;
    eng::Handle<eng::ResourceLocator> widgets;
    eng::Handle<GameClient::ResourceManager> resources;
    GameClient::ResourceLoaderBucketPtr bucket;
};

TEST_F(LowHealthOverlayTest, ThirtyFivePercentIsLowAboveItAndZeroAreNot) {
    start();
    EXPECT_FALSE(overlay->isActive());
    EXPECT_FALSE(overlay->visible);
    EXPECT_EQ(hero, overlay->getCharacter()) << "the scene's hero from the start";

    struct Case {
        float health;
        bool low;
    } cases[] = {{351.0f, false}, {350.0f, true}, {1.0f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        hero->setHealth(c.health, false);
        EXPECT_EQ(c.low, overlay->isActive());
    }
    EXPECT_TRUE(overlay->visible) << "fading out after death";
}

TEST_F(LowHealthOverlayTest, EnteringTheBandPlaysTheFxOnceAndTheHeartBeats) {
    start();
    hero->setHealth(300.0f, false);
    EXPECT_EQ(1, fx->count);
    EXPECT_TRUE(overlay->visible);

    frame(0.5f);
    EXPECT_FLOAT_EQ(1.0f, overlay->getFade()) << "a frame of 0.5 s fades in at once";
    EXPECT_NEAR(1.0f, overlay->opacity, 0.01f) << "the beat's peak at 0.5 s";
    hero->setHealth(250.0f, false);
    EXPECT_EQ(1, fx->count) << "a change inside the band";
    EXPECT_FLOAT_EQ(0.5f, overlay->getPulseTime()) << "keeps the beat";

    // 0.25 s frames from 0.5 s into the cycle: the beat falls back to 0.5 at 1 s and rests until
    // the cycle ends at 2.5 s.
    const float expected[] = {0.875f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.875f, 1.0f};
    for (float value : expected) {
        frame(0.25f);
        EXPECT_NEAR(value, overlay->opacity, 0.01f) << "at " << overlay->getPulseTime();
    }

    // Leaving fades out over a second; a fade that ends at exactly 0 keeps the overlay shown.
    hero->setHealth(500.0f, false);
    EXPECT_FALSE(overlay->isActive());
    frames(4, 0.25f);
    EXPECT_FLOAT_EQ(0.0f, overlay->getFade());
    EXPECT_FLOAT_EQ(0.0f, overlay->opacity);
    EXPECT_TRUE(overlay->visible);
    frame(0.25f);
    EXPECT_FLOAT_EQ(0.0f, overlay->opacity) << "hidden only when the fade drops below 0";

    hero->setHealth(200.0f, false);
    EXPECT_EQ(2, fx->count) << "entering again plays it again";
    EXPECT_FLOAT_EQ(0.0f, overlay->getPulseTime());
}

TEST_F(LowHealthOverlayTest, AHeroSwapMovesTheOverlayToTheNewHero) {
    start();
    hero->setHealth(300.0f, false);
    frames(3, 0.25f);
    ASSERT_FLOAT_EQ(1.0f, overlay->getFade());

    const eng::Handle<MainCharacterNode> healthy = addHero("character.squire.01", 1000.0f, 900.0f);
    kit->scene->setMainCharacter(healthy);
    EXPECT_EQ(healthy, overlay->getCharacter());
    EXPECT_FALSE(overlay->isActive());
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.5f, overlay->getFade()) << "fading out";
    hero->setHealth(100.0f, false);
    EXPECT_FALSE(overlay->isActive()) << "the old hero is no longer heard";

    // A swap to a hero already in the band while the overlay is not active starts its FX.
    const eng::Handle<MainCharacterNode> wounded = addHero("character.knight.01", 1000.0f, 200.0f);
    const eng::Handle<KeyframeCount> woundedFx(new KeyframeCount("lowHealth"));
    wounded->getKeyframeFXManager()->addListener(woundedFx);
    kit->scene->setMainCharacter(wounded);
    EXPECT_TRUE(overlay->isActive());
    EXPECT_EQ(1, woundedFx->count);
    wounded->getKeyframeFXManager()->removeListener(woundedFx);
    kit->scene->setMainCharacter(hero);
}

TEST_F(LowHealthOverlayTest, TheTeardownLeavesTheHeroAndTheScene) {
    start();
    const eng::Handle<LowHealthOverlay> gone = overlay;
    destroyUi();
    EXPECT_FALSE(gone->getCharacter());
    hero->setHealth(100.0f, false);
    EXPECT_FALSE(gone->isActive());
    kit->scene->setMainCharacter(addHero("character.squire.01", 1000.0f, 100.0f));
    EXPECT_FALSE(gone->getCharacter()) << "the scene no longer tells it";
    kit->scene->setMainCharacter(hero);
}

TEST_F(LowHealthOverlayTest, ThePictureCoversTheViewportAtTheBeatsOpacity) {
    loadHudResources();
    start();
    ASSERT_TRUE(overlay->backdrop) << "the picture came through the UIWidget location";
    EXPECT_EQ(0, overlay->getX());
    EXPECT_EQ(+SIDE, overlay->width);
    EXPECT_EQ(+SIDE, overlay->height);

    hero->setHealth(300.0f, false);
    frame(0.5f);
    frame(0.5f); // at rest: 0.5
    ASSERT_NEAR(0.5f, overlay->opacity, 0.01f);
    // A red vignette: full red at the edges, dark red in the middle, at half opacity over black.
    expectRedCorner();
    const std::vector<int> middle = target->pixel(SIDE / 2, SIDE / 2);
    EXPECT_GT(middle[0], 10);
    EXPECT_LT(middle[0], 45);

    frame(0.5f);
    frame(0.5f);
    frame(0.5f); // 2.5 s: the cycle's end, still at rest
    hero->setHealth(600.0f, false);
    frames(4, 0.3f);
    EXPECT_FALSE(overlay->visible) << "the fade dropped below 0";
    draw();
    EXPECT_LE(target->pixel(2, 2)[0], 8);
}

// The level builds its HUD before its loading brings the picture (the cache answers its
// placeholder then): the overlay shows the picture the level has loaded by the time it first shows.
TEST_F(LowHealthOverlayTest, ThePictureLoadedAfterTheHudWasBuiltIsTheOneThatShows) {
    makeResources();
    start();
    requestHudResources();
    hero->setHealth(300.0f, false);
    frame(0.5f);
    frame(0.5f);
    ASSERT_NEAR(0.5f, overlay->opacity, 0.01f);
    expectRedCorner();
}

} // namespace lowhealthoverlaytest
