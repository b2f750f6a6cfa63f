// The player HUD's small squares on the level's HUD under a display (skipped without one): a relic
// ability panel filled by a real ability icon manager, the swap-character panel, and the power-up
// panel with the power-up icon manager flying icons from the level scene's projection into it.
// Frames run the UI manager's updaters on the harness's manual clock; pixels are compared with the
// colours the skin tool gave each sprite.
#include "ui/AbilityIcon.h"
#include "ui/AbilityIconManager.h"
#include "ui/ClientHud.h"
#include "ui/PowerUpIcon.h"
#include "ui/PowerUpIconManager.h"
#include "ui/PowerUpPanel.h"
#include "ui/RelicAbilityPanel.h"
#include "ui/SwapCharacterPanel.h"
#include "ui/TextureAtlas.h"

#include "client/ui/support/HudHarness.h"
#include "scene/node/CharacterNode.h"
#include "util/Configuration.h"

#include <eng/Key>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace HudPanelsTest {

using GameClient::AbilityIconManager;
using GameClient::AbilityObject;
using GameClient::PlayerAction;
using GameClient::PowerUpIconManager;
using GameClient::PowerUpIconPtr;
using GameClient::PowerUpPanel;
using GameClient::RelicAbilityPanel;
using GameClient::SwapCharacterPanel;

// The flat colour the skin tool painted the sprite with.
skintool::Rgba spriteFill(const std::string& name) {
    // The colour is worked out from the sprite's entry and its index in the list, so the loop has
    // to keep the list's own order and pass that index on.
    const std::vector<skintool::AtlasSprite> sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
    for (size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i].name == name) return skintool::spriteFill(sprites[i], static_cast<int>(i));
    // A helper that returns a value can't use the fatal ASSERT macros, so an unknown name records
    // a failure and hands back a default colour; the test then runs on.
    ADD_FAILURE() << name << " is not in the sprite list";
    return skintool::Rgba{};
}

// A component without a backdrop gives an empty string, so a comparison with an expected name
// fails as an ordinary check instead of dereferencing null.
std::string backdropName(const eng::UIComponent& component) {
    return component.backdrop ? component.backdrop->name : std::string();
}

// Looks the child up by pointer identity, not by content, and gives -1 when it is absent. The
// background is at index 0, so the tests expect an icon at index 1.
int indexOf(const eng::UIContainer& parent, const eng::UIComponent* child) {
    const eng::UIContainer::ComponentList& children = parent.getComponents();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) return static_cast<int>(i);
    return -1;
}

// Fixture that owns the icon managers the tests create through relicSlot() and powerUpSlot().
// Keeping them here lets bind() reach the relic manager and lets TearDown() detach whichever one a
// test made.
class HudPanelsTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before the level, window and session are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(TextureAtlas::findInfo("playerHud.main.relic.locked"));
        ASSERT_TRUE(TextureAtlas::findInfo("powerUp.sample.crop"));
        // The client's settings, where the level reads the key bindings.
        level->configuration = hudWindow->getConfiguration();
        // The HUD root drawn from the start, as when the level skips its spawn menu.
        session->setReloading(true);
        // Comes last so that the UI is built with the configuration and the reloading flag already
        // in place.
        makeUi();
    }

    // The managers are detached before the base class takes the UI down, because detaching
    // unregisters them from the UI manager's updaters. The null checks matter: a test makes at
    // most one of the two managers, and this also runs after a skipped or failed SetUp.
    void TearDown() override {
        if (relicManager) relicManager->detach();
        relicManager = nullptr;
        if (powerUps) powerUps->detach();
        powerUps = nullptr;
        HudTest::TearDown();
    }

    // A panel on the HUD root at (x, y), its world position known.
    template <class Panel> eng::Handle<Panel> place(const eng::Handle<Panel>& panel, int x, int y) {
        // The geometric update follows the adding because a world position depends on the parent.
        // Hit tests and getIconBounds() rely on it before any frame has run.
        panel->setLocation(x, y);
        ui->getHud()->addComponent(panel);
        ui->getHud()->updateGeometricState(0.0f, true);
        return panel;
    }

    // The relic panel of "RELIC2" at (100, 100), filled by an icon manager of an empty relic.
    eng::Handle<RelicAbilityPanel> relicSlot() {
        eng::Handle<RelicAbilityPanel> panel =
            place(eng::Handle<RelicAbilityPanel>(new RelicAbilityPanel(ui.get(), 13)), 100, 100);
        // Stored in the fixture, so relicSlot() must run before bind(). The manager is given a raw
        // pointer to the panel and doesn't receive a handle of its own here.
        relicManager = new AbilityIconManager(
            ui.get(), new GameClient::RelicAbilityIconFactory(eng::Handle<GameClient::RelicCGO>()), panel.get());
        return panel;
    }

    // An ability of that recharge and energy need, bound to the relic manager.
    eng::Handle<AbilityObject> bind(float recharge, float energyRequired) {
        // Needs relicManager, so relicSlot() must have been called. Each call builds a fresh
        // definition and ability, and a second call replaces the ability the manager had before.
        eng::Handle<GameClient::AttackAbilityCGO> definition(new GameClient::AttackAbilityCGO);
        definition->recharge = recharge;
        definition->energyRequired = energyRequired;
        eng::Handle<AbilityObject> ability(new AbilityObject(definition));
        relicManager->setAbility(ability, "knight");
        return ability;
    }

    // Call it once per test: a second call would overwrite powerUps, and TearDown() would detach
    // only the newer manager.
    eng::Handle<PowerUpPanel> powerUpSlot() {
        eng::Handle<PowerUpPanel> panel = place(eng::Handle<PowerUpPanel>(new PowerUpPanel(ui.get())), 150, 20);
        powerUps = new PowerUpIconManager(ui.get(), kit->scene.get(), panel.get());
        return panel;
    }

    // Each call returns a new definition object with the same names, so two shown power-ups are
    // distinct objects. The icon name is the base name; the docked icon uses it with ".crop"
    // appended.
    GameClient::PowerUpCGOPtr samplePowerUp() {
        GameClient::PowerUpCGOPtr definition(new GameClient::PowerUpCGO);
        definition->name = "prop.powerUp.sample";
        definition->iconName = "powerUp.sample";
        return definition;
    }

    // A character at that place, its world transform and bound up to date.
    eng::Handle<GameClient::EntityNode> entityAt(const std::string& id, const glm::vec3& position) {
        // The update is done at once because showPowerUp() is called with this entity before any
        // frame, and the icon's start is taken from the centre of its world bound.
        eng::Handle<GameClient::CharacterNode> character = kit->addCharacter(id, position);
        character->getSpatial()->updateGeometricState(0.0f, true);
        return eng::Handle<GameClient::EntityNode>(character.get());
    }

    // Clears to opaque black first, so a pixel nothing drew on reads as 0, 0, 0, 255. The
    // geometric update before drawing picks up components that were moved or swapped since the
    // last frame.
    void draw() {
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
    }
    // Counted from the bottom left, as the HUD counts.
    std::vector<int> at(int x, int y) const { return target->pixel(x, y); }
    // Neighbouring channels may differ by 3, and red must exceed 20 so that the black clear colour
    // doesn't count as grey. 100, 102, 104 passes; 10, 10, 10 fails.
    static bool grey(const std::vector<int>& p) {
        return std::abs(p[0] - p[1]) <= 3 && std::abs(p[1] - p[2]) <= 3 && p[0] > 20;
    }

    // Null until relicSlot() runs. The handle also serves as the key when a test looks the manager
    // up in the UI manager's updaters.
    eng::Handle<AbilityIconManager> relicManager;
    eng::Handle<PowerUpIconManager> powerUps;
};

// --- relic ability panel ---

TEST_F(HudPanelsTest, ARelicSlotWithoutRelicShowsTheLockedFrameAndNoCost) {
    const eng::Handle<RelicAbilityPanel> panel = relicSlot();
    EXPECT_EQ("relic.playerHud.main.relic.locked", backdropName(*panel->getLockFrame()));
    EXPECT_FALSE(panel->getCostLabel()->visible);
    EXPECT_EQ(52, panel->width) << "the square is the locked frame's size";
    EXPECT_EQ(54, panel->height);
    // (110, 110) lies inside the square, which starts at (100, 100). Hitting nothing or some other
    // HUD component is fine; only a hit that belongs to this panel fails.
    eng::UIComponent* hit = ui->getHud()->findComponentAt(110, 110);
    EXPECT_TRUE(!hit || hit->getRootComponent() != panel.get()) << "the mouse passes through the square";

    draw();
    // The first sample, (102, 127), is 2 pixels in from the left edge at half the height of 54, so
    // it falls on the frame's border. The other two are taken at the middle of the square.
    const skintool::Rgba locked = spriteFill("playerHud.main.relic.locked");
    EXPECT_TRUE(near(at(102, 127), locked)) << "the frame's band";
    EXPECT_FALSE(near(at(100 + 26, 100 + 27), locked)) << "the frame is clear inside";
    EXPECT_FALSE(near(at(100 + 26, 100 + 27), {0, 0, 0, 255})) << "the background or icon shows inside";
}

TEST_F(HudPanelsTest, TheCostShowsTheTruncatedNeedExceptDuringACooldown) {
    const eng::Handle<RelicAbilityPanel> panel = relicSlot();
    eng::Handle<AbilityObject> ability = bind(2.0f, 12.7f);
    // The reference stays on the panel's one label while abilities come and go, so the later
    // checks see each change without fetching it again.
    const eng::UILabel& cost = *panel->getCostLabel();
    // 12.7 gives "12"; rounding to the nearest would give "13".
    EXPECT_EQ("12", cost.getText());
    EXPECT_TRUE(cost.visible);
    EXPECT_EQ("relic.playerHud.main.relic.unlocked", backdropName(*panel->getLockFrame()));
    // A label 10 wide in a panel 52 wide would sit at 52 - 10 - 2 = 40, leaving 2 pixels on its
    // right.
    EXPECT_EQ(panel->width - cost.width - 2, cost.getX()) << "in the bottom-right corner";
    EXPECT_EQ(2, cost.getY());

    ability->startCooldown();
    EXPECT_FALSE(cost.visible) << "the icon's digits replace the cost";
    // Five frames of 0.5 make 2.5 seconds, past the recharge of 2, so the cooldown has ended and
    // the cost is back.
    for (int i = 0; i < 5; ++i) frame(0.5f);
    EXPECT_TRUE(cost.visible);

    // An ability that needs no energy never shows a cost, not even after its cooldown.
    ability = bind(1.0f, 0.0f);
    EXPECT_FALSE(cost.visible);
    ability->startCooldown();
    // 1.5 seconds against a recharge of 1: the end of the cooldown must not switch the label on
    // when the need is 0.
    for (int i = 0; i < 3; ++i) frame(0.5f);
    EXPECT_FALSE(cost.visible);

    // Back to no relic: locked again.
    relicManager->setAbility(eng::Handle<AbilityObject>(), "");
    EXPECT_EQ("relic.playerHud.main.relic.locked", backdropName(*panel->getLockFrame()));
    EXPECT_FALSE(cost.visible);
}

TEST_F(HudPanelsTest, TheIconIsAlwaysTheChildRightAfterTheBackground) {
    const eng::Handle<RelicAbilityPanel> panel = relicSlot();
    // This count already includes an icon, put there when the slot was filled. That is why setting
    // icons leaves it unchanged and clearing gives one less.
    const size_t count = panel->getComponents().size();
    const GameClient::AbilityIconPtr first(new GameClient::AbilityIcon(ui.get(), "relic.tbd"));
    const GameClient::AbilityIconPtr second(new GameClient::AbilityIcon(ui.get(), "relic.tbd"));
    panel->setIcon(first);
    panel->setIcon(second);
    EXPECT_EQ(1, indexOf(*panel, second.get()));
    EXPECT_EQ(-1, indexOf(*panel, first.get())) << "the first icon was replaced";
    EXPECT_EQ(count, panel->getComponents().size());
    EXPECT_EQ(5, second->getX());
    EXPECT_EQ(6, second->getY());
    EXPECT_EQ(41, second->getOuterWidth());
    int32_t x = 0, y = 0, w = 0, h = 0;
    // The bounds come in HUD coordinates, not panel ones: the panel's (100, 100) plus the icon's
    // offset (5, 6) gives (105, 106).
    panel->getIconBounds(x, y, w, h);
    EXPECT_EQ(105, x);
    EXPECT_EQ(106, y);
    EXPECT_EQ(41, w);
    EXPECT_EQ(41, h);
    panel->clearIcon();
    EXPECT_EQ(-1, indexOf(*panel, second.get()));
    EXPECT_EQ(count - 1, panel->getComponents().size());
}

TEST_F(HudPanelsTest, TheBlueOverlayFadesInAndOutOverASecond) {
    const eng::Handle<RelicAbilityPanel> panel = relicSlot();
    eng::Handle<AbilityObject> ability = bind(0.0f, 0.0f);
    // Runs for at most 20 frames, one second, until the manager drops out of the updaters.
    // Anything it was still animating is then finished before the overlay is timed.
    for (int i = 0; i < 20 && ui->updaters.count(relicManager); ++i) frame(0.05f);
    const eng::UIComponent& overlay = *panel->getModeOverlay();
    EXPECT_FALSE(overlay.visible);

    ability->setModeState(true);
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.5f, overlay.opacity);
    EXPECT_TRUE(overlay.visible);
    // 0.5 plus 0.75 would be 1.25, so this frame checks that the opacity stops at exactly 1. The
    // same overshoot on the way out checks that it stops at 0 and hides the overlay.
    frame(0.75f);
    EXPECT_EQ(1.0f, overlay.opacity);
    draw();
    EXPECT_TRUE(near(at(100 + 26, 100 + 27), spriteFill("playerHud.main.relic.blue"))) << "over the icon";

    ability->setModeState(false);
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.5f, overlay.opacity);
    EXPECT_TRUE(overlay.visible);
    frame(0.75f);
    EXPECT_EQ(0.0f, overlay.opacity);
    EXPECT_FALSE(overlay.visible);
}

// --- key captions ---

// Each square shows the short name of the key bound to its action, centred 2 pixels right of the
// middle, its top 6 pixels above the square's bottom; a binding that names no key shows "UNSET".
TEST_F(HudPanelsTest, KeyCaptionsFollowTheBindingsCentredBelowTheSquare) {
    // One row per panel. The panels are handled here only as containers, so each row carries its
    // own functions that cast back to the real class. The static casts hold because refresh and
    // label are only given a panel made by the same row.
    struct Case {
        const char* what;
        PlayerAction action;
        std::function<eng::Handle<eng::UIContainer>()> make;
        std::function<void(eng::UIContainer&)> refresh;
        std::function<const eng::UILabel&(eng::UIContainer&)> label;
    };
    const Case cases[] = {
        {"relic 2", PlayerAction::RELIC2,
         [this] { return eng::Handle<eng::UIContainer>(new RelicAbilityPanel(ui.get(), 13)); },
         [](eng::UIContainer& p) { static_cast<RelicAbilityPanel&>(p).updateKeyLabel(); },
         [](eng::UIContainer& p) -> const eng::UILabel& { return *static_cast<RelicAbilityPanel&>(p).getKeyLabel(); }},
        {"swap", PlayerAction::SWAP,
         [this] { return eng::Handle<eng::UIContainer>(new SwapCharacterPanel(&level->configuration)); },
         [](eng::UIContainer& p) { static_cast<SwapCharacterPanel&>(p).updateKeyLabel(); },
         [](eng::UIContainer& p) -> const eng::UILabel& { return *static_cast<SwapCharacterPanel&>(p).getKeyLabel(); }},
        {"power-up", PlayerAction::POWERUP,
         [this] { return eng::Handle<eng::UIContainer>(new PowerUpPanel(ui.get())); },
         [](eng::UIContainer& p) { static_cast<PowerUpPanel&>(p).updateKeyLabel(); },
         [](eng::UIContainer& p) -> const eng::UILabel& { return *static_cast<PowerUpPanel&>(p).getKeyLabel(); }},
    };
    GameClient::Configuration& settings = *level->configuration;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eng::Handle<eng::UIContainer> panel = c.make();
        const eng::UILabel& label = c.label(*panel);
        EXPECT_EQ(eng::Key::shortName(settings.getKeyBinding(c.action)), label.getText()) << "the default key";

        // Two different keys, so the caption has to be laid out again for new text, not just
        // changed in place.
        for (int32_t key : {eng::KEY_F, eng::KEY_LSHIFT}) {
            settings.setKeyBinding(c.action, key);
            c.refresh(*panel);
            EXPECT_EQ(eng::Key::shortName(key), label.getText());
            // With a panel 52 wide and a label 20 wide this is 32 / 2 + 2 = 18.
            EXPECT_EQ((panel->width - label.width) / 2 + 2, label.getX()) << "centred again";
            // Positions count upwards from the square's bottom, so a label 10 high sits at -4 and
            // its top reaches 6.
            EXPECT_EQ(6 - label.height, label.getY());
        }

        // The property is written directly because setKeyBinding() takes a key code and so can't
        // store a name that matches no key.
        settings.getProperties()->setProperty(std::string("bind.") + GameClient::Configuration::getActionName(c.action),
                                              "NO_SUCH_KEY");
        c.refresh(*panel);
        EXPECT_EQ("UNSET", label.getText());
        // The settings come from the window's configuration, so the unusable binding is taken out
        // again before the next row runs.
        settings.resetKeyBinding(c.action);
    }
}

// --- swap-character panel ---

TEST_F(HudPanelsTest, TheSwapPanelShowsThePartnerGreyWhileDead) {
    const eng::Handle<SwapCharacterPanel> panel =
        place(eng::Handle<SwapCharacterPanel>(new SwapCharacterPanel(&level->configuration)), 100, 100);
    EXPECT_EQ(52, panel->width);
    EXPECT_EQ(54, panel->height);
    // Two pixels inside the panel's corner. Unlike the relic square, this one must take the mouse.
    eng::UIComponent* hit = ui->getHud()->findComponentAt(102, 102);
    ASSERT_TRUE(hit) << "the square is pickable";
    EXPECT_EQ(panel.get(), hit->getRootComponent());

    // The second argument says whether the partner is alive; false must keep the portrait but draw
    // it with saturation 0.
    panel->setCharacter("character.knight", false);
    const eng::ImageBackdrop* image = dynamic_cast<eng::ImageBackdrop*>(panel->getPortrait()->backdrop.get());
    ASSERT_TRUE(image);
    EXPECT_EQ("character.portrait", image->name);
    EXPECT_EQ(0.0f, image->saturation);
    // The backdrop's name is the general "character.portrait", so it can't tell which sprite is
    // shown. Comparing the image's place in the atlas with the crop's entry does.
    const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo("character.knight.crop.02");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->x, image->image->x);
    EXPECT_EQ(info->y, image->image->y);
    // The portrait (40 x 42 at (5, 6)) under the frame's clear inside.
    draw();
    // (125, 127) is the middle of the portrait, which covers 105 to 145 across and 106 to 148 up.
    const std::vector<int> dead = at(100 + 25, 100 + 27);
    EXPECT_TRUE(grey(dead)) << dead[0] << " " << dead[1] << " " << dead[2];

    panel->setCharacter("character.knight", true);
    draw();
    EXPECT_TRUE(near(at(100 + 25, 100 + 27), spriteFill("character.knight.crop.02"))) << "revived: in colour";

    panel->setCharacter("", true);
    // The cast gives null both for no backdrop and for one of another kind, so this only requires
    // that no image is left.
    EXPECT_FALSE(dynamic_cast<eng::ImageBackdrop*>(panel->getPortrait()->backdrop.get())) << "no partner, no portrait";
}

// --- power-up icons and panel ---

TEST_F(HudPanelsTest, APowerUpStartsAboveItsSourceHeldFiftyPixelsInsideTheWindow) {
    powerUpSlot();
    // The window is 256 x 256; the camera looks at the world origin from (0, 10, 10).
    struct Case {
        const char* what;
        std::function<eng::Handle<GameClient::EntityNode>()> entity;
        // The expected start. The icon is 96 wide and centred on the projected point, hence the 48
        // taken from x: 128 - 48 = 80 and 50 - 48 = 2. A y of -1 means the exact height isn't
        // checked, only its range.
        int x, y;
    } cases[] = {
        {"no entity: the world origin, in the middle", [] { return eng::Handle<GameClient::EntityNode>(); }, 128 - 48,
         128},
        {"far left: 50 pixels inside the left edge",
         [this] { return entityAt("character.left", glm::vec3(-500.0f, 0.0f, 0.0f)); }, 50 - 48, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second case shows its power-up while the first icon still exists, so getIcon() must
        // return the newest one.
        powerUps->showPowerUp(samplePowerUp(), c.entity());
        const PowerUpIconPtr icon = powerUps->getIcon();
        ASSERT_TRUE(icon);
        // Truncated: a projection a hair left of the middle gives one pixel less.
        EXPECT_NEAR(c.x, icon->getStartX(), 1);
        if (c.y >= 0) {
            EXPECT_NEAR(c.y, icon->getStartY(), 1);
        }
        // The height is held 50 pixels inside the window as well, between 50 and 206.
        EXPECT_GE(icon->getStartY(), 50);
        EXPECT_LE(icon->getStartY(), 256 - 50);
        EXPECT_EQ(icon->getStartX(), icon->getX());
        EXPECT_EQ(96, icon->width);
        EXPECT_EQ(0.0f, icon->iconOpacity) << "invisible until its first frame";
        EXPECT_EQ(ui->getHud().get(), icon->getParent()) << "on the HUD root";
    }
}

// A point on the camera's own plane projects with w = 0: it is taken as off screen, beyond the
// right and top edges, and held inside them like any other.
TEST_F(HudPanelsTest, ASourceOnTheCamerasPlaneStartsAtTheClampedEdge) {
    powerUpSlot();
    eng::Handle<GameClient::EntityNode> source = entityAt("character.eye", glm::vec3(0.0f, 10.0f, 10.0f));
    // Its bound's centre (where the icon starts) exactly at the camera.
    eng::Spatial& spatial = *source->getSpatial();
    const eng::Handle<eng::BoundingVolume>& bound = spatial.getWorldBound();
    // How far the bound's centre lies above the node's origin, or 0 without a bound. If it is 1,
    // the node goes to height 9 and the centre lands on the camera's 10.
    const float lift = bound ? bound->center.y - spatial.getTranslation().y : 0.0f;
    spatial.editLocalTransform().translation.y = 10.0f - lift;
    // The edit above changes only the local transform; without this update the world bound would
    // still be at its old place.
    spatial.updateGeometricState(0.0f, true);
    powerUps->showPowerUp(samplePowerUp(), source);
    ASSERT_TRUE(powerUps->getIcon());
    // The right edge held in by 50 gives 206, and half the icon's width less gives 158. The height
    // has no such shift and stays at 206.
    EXPECT_EQ(256 - 50 - 48, powerUps->getIcon()->getStartX());
    EXPECT_EQ(256 - 50, powerUps->getIcon()->getStartY());
}

TEST_F(HudPanelsTest, APowerUpFliesIntoThePanelInHalfASecondAndDocksAsItsCrop) {
    const eng::Handle<PowerUpPanel> panel = powerUpSlot();
    powerUps->showPowerUp(samplePowerUp(), entityAt("character.left", glm::vec3(-500.0f, 0.0f, 0.0f)));
    const PowerUpIconPtr icon = powerUps->getIcon();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(powerUps->isShowingPowerUp());
    EXPECT_EQ("prop.powerUp.sample", powerUps->getPowerUp()->name);

    frame(0.125f);
    EXPECT_FLOAT_EQ(0.5f, icon->iconOpacity) << "fading in over a quarter second";
    // A quarter second in total: the fade is complete, but the half-second flight is only half
    // done. The width is then -76 / 2 + 128 = 90.
    frame(0.125f);
    EXPECT_EQ(1.0f, icon->iconOpacity);
    // Halfway: between its start and the panel, between 128 and the panel's size.
    EXPECT_EQ((52 - 128) / 2 + 128, icon->width);
    EXPECT_FALSE(icon->isDocked());
    EXPECT_EQ(ui->getHud().get(), icon->getParent());

    // The flight's full half second is reached here. On docking the icon moves from the HUD root
    // into the panel and takes the crop's name and the slot's size and offset.
    frame(0.25f);
    EXPECT_TRUE(icon->isDocked());
    EXPECT_EQ(1, indexOf(*panel, icon.get())) << "drawn right after the background";
    EXPECT_NE(static_cast<eng::Node*>(ui->getHud().get()), icon->getParent()) << "off the HUD root";
    EXPECT_EQ("powerUp.sample.crop", icon->getIconName());
    EXPECT_EQ(41, icon->width);
    EXPECT_EQ(41, icon->height);
    EXPECT_EQ(5, icon->getX());
    EXPECT_EQ(6, icon->getY());
    frame(0.016f);
    draw();
    // Panel position, icon offset and 20 more pixels give (175, 46), close to the middle of the
    // 41-pixel icon.
    EXPECT_TRUE(near(at(150 + 5 + 20, 20 + 6 + 20), spriteFill("powerUp.sample.crop"), 8)) << "the crop is drawn";
}

TEST_F(HudPanelsTest, TheGlowIsFullOneSecondAfterShowingAndFadesOverOneAfterUse) {
    const eng::Handle<PowerUpPanel> panel = powerUpSlot();
    const eng::UIComponent& glow = *panel->getGlow();
    EXPECT_FALSE(glow.visible);
    powerUps->showPowerUp(samplePowerUp(), eng::Handle<GameClient::EntityNode>());
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.5f, glow.opacity);
    EXPECT_TRUE(glow.visible);
    frame(0.5f);
    EXPECT_EQ(1.0f, glow.opacity);
    // Two seconds after showing: the glow must stay at 1 instead of growing further, and the icon
    // has long since docked.
    frame(1.0f);
    EXPECT_EQ(1.0f, glow.opacity) << "full while the power-up is held";

    // Kept in a local handle because the manager's getIcon() is empty after hidePowerUp(), while
    // the fading icon still has to be inspected.
    const PowerUpIconPtr icon = powerUps->getIcon();
    powerUps->hidePowerUp();
    EXPECT_FALSE(powerUps->isShowingPowerUp());
    EXPECT_FALSE(powerUps->getIcon());
    // The two fades run at different speeds from the same moment: a quarter second takes 0.25 off
    // the glow and 0.5 off the icon.
    frame(0.25f);
    EXPECT_FLOAT_EQ(0.75f, glow.opacity);
    EXPECT_FLOAT_EQ(0.5f, icon->iconOpacity) << "the icon fades over half a second";
    frame(0.25f);
    EXPECT_TRUE(powerUps->getIcons().empty()) << "a faded icon is done";
    EXPECT_EQ(0.0f, icon->iconOpacity);
    // The panel lets the faded icon go: used power-ups do not pile up in it.
    EXPECT_FALSE(icon->getParent()) << "a faded docked icon leaves the panel";
    EXPECT_EQ(-1, indexOf(*panel, icon.get()));
    // Completes one second since the hiding, so the glow ends half a second after its icon has
    // gone.
    frame(0.5f);
    EXPECT_EQ(0.0f, glow.opacity);
    EXPECT_FALSE(glow.visible);
}

TEST_F(HudPanelsTest, ASecondPowerUpFadesTheFirstWhichFliesAgainWhileTheGlowKeepsRising) {
    powerUpSlot();
    powerUps->showPowerUp(samplePowerUp(), entityAt("character.left", glm::vec3(-500.0f, 0.0f, 0.0f)));
    const PowerUpIconPtr first = powerUps->getIcon();
    frame(0.25f);
    // The icon started at the left edge and the panel is at x = 150, so the flight goes rightwards
    // and a larger x means further along.
    const int halfway = first->getX();
    EXPECT_GT(halfway, first->getStartX());

    powerUps->showPowerUp(samplePowerUp(), eng::Handle<GameClient::EntityNode>());
    EXPECT_TRUE(first->isFadingOut());
    EXPECT_NE(first, powerUps->getIcon());
    EXPECT_EQ(2u, powerUps->getIcons().size());
    // An eighth of a new half-second flight, well short of the earlier halfway point, so x has to
    // drop. The glow isn't restarted: 0.25 + 0.0625 = 0.3125.
    frame(0.0625f);
    EXPECT_LT(first->getX(), halfway) << "its flight started over";
    EXPECT_FLOAT_EQ(0.3125f, powerUps->getReadyProgress());
    // The first icon has now been fading for 0.5625 seconds, past its half second, and the glow's
    // progress is 0.3125 + 0.5 = 0.8125.
    frame(0.5f);
    EXPECT_EQ(1u, powerUps->getIcons().size()) << "the first is gone after half a second";
    EXPECT_FALSE(first->getParent()) << "and off the HUD root";
    EXPECT_FLOAT_EQ(0.8125f, powerUps->getReadyProgress());
}

TEST_F(HudPanelsTest, HidingWithoutAnIconOnlyDropsThePowerUp) {
    // A manager without a HUD (a UI manager of no level) keeps the power-up and shows nothing.
    const eng::Handle<PowerUpIconManager> bare(new PowerUpIconManager);
    // Whether a power-up is held and whether an icon is shown are separate states: the first must
    // follow show and hide even when there is nowhere to put an icon.
    bare->showPowerUp(samplePowerUp(), eng::Handle<GameClient::EntityNode>());
    EXPECT_TRUE(bare->isShowingPowerUp());
    EXPECT_FALSE(bare->getIcon());
    bare->hidePowerUp();
    EXPECT_FALSE(bare->isShowingPowerUp());

    // On the HUD, once detached: nothing is registered or shown any more.
    powerUpSlot();
    // TearDown() detaches this manager once more, so detach() has to tolerate a second call.
    powerUps->detach();
    EXPECT_FALSE(ui->updaters.count(powerUps));
    powerUps->showPowerUp(samplePowerUp(), eng::Handle<GameClient::EntityNode>());
    EXPECT_TRUE(powerUps->isShowingPowerUp());
    EXPECT_FALSE(powerUps->getIcon());
}

} // namespace HudPanelsTest
