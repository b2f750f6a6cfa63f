// The ability icons on the level's HUD under a display (skipped without one): a real ability of the
// main character drives its icon manager, whose icon sits in a slot on the HUD root; frames run the
// UI manager's updaters and the window's main-thread queue runs the ready pulses, all on the
// harness's manual clock.
#include "ui/AbilityIcon.h"
#include "ui/AbilityIconManager.h"
#include "ui/AbilityIconSlot.h"
#include "ui/ClientHud.h"
#include "ui/PlayerHUD.h"
#include "ui/TextureAtlas.h"
#include "ui/TextureComponent.h"
#include "ui/UIIcon.h"

#include "client/ui/support/HudHarness.h"
#include "client/uires/UIResources.h"
#include "util/GameTask.h"

#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/RenderedText>
#include <eng/UILabel>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace AbilityIconTest {

using GameClient::AbilityIcon;
using GameClient::AbilityIconManager;
using GameClient::AbilityIconPtr;
using GameClient::AbilityObject;
using GameClient::AttackAbilityCGO;

// A HUD holder of one icon: the icon at (200, 150) on the HUD root; records what the manager tells it.
class RecordingSlot : public GameClient::AbilityIconSlot {
public:
    explicit RecordingSlot(GameClient::ClientHud* hud) : hud(hud) {}
    // The icon becomes a child of the HUD root here, so whatever walks the root's children meets
    // it too; ringsOnHud tells it from the rings by type.
    void setIcon(const AbilityIconPtr& value) override {
        icon = value;
        hud->addComponent(icon);
        icon->setLocation(200, 150);
    }
    // Lets go of the slot's handle only; the icon is not taken off the HUD root here.
    void clearIcon() override { icon = nullptr; }
    void getIconBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
        x = icon->getX();
        y = icon->getY();
        w = icon->getOuterWidth();
        h = icon->getOuterHeight();
    }
    void setAbilityInfo(bool none, bool canPerform, int32_t energy) override {
        noAbility = none;
        performable = canPerform;
        energyRequired = energy;
    }
    bool isRelicSlot() override { return true; }
    void setModeProgress(float progress) override { modeProgress = progress; }
    float getModeProgress() override { return modeProgress; }
    std::string getPulseTextureName() override { return "playerHud.ability.pulse"; }
    void onCooldownStart() override { ++cooldownStarts; }
    void onCooldownEnd() override { ++cooldownEnds; }

    GameClient::ClientHud* hud;
    AbilityIconPtr icon;
    bool noAbility = false;
    bool performable = false;
    // Starts at -1, which no test expects from a binding, so a test can put -1 back and see
    // whether setAbilityInfo was called again.
    int32_t energyRequired = -1;
    float modeProgress = 0.0f;
    int cooldownStarts = 0;
    int cooldownEnds = 0;
};

class AbilityIconTest : public hudtest::HudTest {
protected:
    // A skip or fatal failure in the base SetUp returns only from that function, so it is checked
    // again before anything touches the UI. The order matters: the material types and the text
    // factory are in place before makeUi builds the UI, the slot needs the HUD that makeUi made,
    // and the manager needs both the UI and the slot.
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameClient::PlayerHUD::createMaterialTypes();
        GameClient::UIIcon::createMaterialType();
        // The countdown's font at the size the label asks for.
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("opensans-semibold-dropshadow-stroke", 24, false, false), "dejavusans-16");
        // Kept so that TearDown can put the shared factory back; the pointer is global and would
        // otherwise carry this test's font into the next test.
        savedFactory = eng::TextFactory::sharedInstance;
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        makeUi();
        slot.reset(new RecordingSlot(ui->getHud().get()));
        manager = new AbilityIconManager(ui.get(), new GameClient::RelicAbilityIconFactory(eng::Handle<GameClient::RelicCGO>()),
                                         slot.get());
    }

    // Also runs when SetUp returned early, hence the null checks. The manager detaches while the
    // UI and the slot still exist, and the slot goes last because the manager holds it as a plain
    // pointer. The ready sound and the text factory are shared statics, so both are reset for the
    // tests that follow.
    void TearDown() override {
        if (manager) manager->detach();
        manager = nullptr;
        if (ui) destroyUi();
        slot.reset();
        GameClient::UIResources::relicReadySound = nullptr;
        if (scope && eng::TextFactory::sharedInstance != savedFactory) {
            delete eng::TextFactory::sharedInstance;
            eng::TextFactory::sharedInstance = savedFactory;
        }
        HudTest::TearDown();
    }

    // An ability of that recharge and energy need, bound to the manager.
    eng::Handle<AbilityObject> bind(float recharge, float energyRequired = 0.0f) {
        // Each call makes a new definition and a new ability, so a second bind is never taken for
        // the same ability. With a recharge of 0 a started cooldown does not run out by itself:
        // the tests end it with cooldownEnded.
        eng::Handle<AttackAbilityCGO> definition(new AttackAbilityCGO);
        definition->recharge = recharge;
        definition->energyRequired = energyRequired;
        eng::Handle<AbilityObject> ability(new AbilityObject(definition));
        manager->setAbility(ability, "knight");
        return ability;
    }

    // A frame of that length on the manual clock, then the main-thread queue as the window runs it.
    void step(float dt) {
        // The clock moves first, so that the queue, run last, already finds the pulses due at the
        // new time, after the updaters had their frame.
        advance(dt);
        frame(dt);
        hudWindow->getMainQueue()->run();
    }

    // Frames until the manager stopped animating.
    void settle() {
        // At most 100 frames of 0.05 s, so an animation that never ends fails the assertion after
        // 5 s of frame time instead of hanging. It calls frame alone and leaves the main-thread
        // queue unrun, so queued pulses stay queued. A failing ASSERT leaves only this helper; the
        // calling test goes on.
        for (int i = 0; i < 100 && ui->updaters.count(manager); ++i) frame(0.05f);
        ASSERT_FALSE(ui->updaters.count(manager));
    }

    int ringsOnHud() const {
        int rings = 0;
        for (const auto& child : ui->getHud()->getChildren())
            if (dynamic_cast<GameClient::TextureComponent*>(child.get())) ++rings;
        return rings;
    }

    std::string labelText() const { return manager->getIcon()->getCountdownLabel()->getText(); }

    eng::TextFactory* savedFactory = nullptr;
    std::unique_ptr<RecordingSlot> slot;
    eng::Handle<AbilityIconManager> manager;
};

TEST_F(AbilityIconTest, ACooldownCountsWholeSecondsUpAndEndsInTheFrameItRunsOut) {
    eng::Handle<AbilityObject> ability = bind(5.5f);
    EXPECT_FALSE(slot->noAbility);
    ability->startCooldown();
    const AbilityIcon& icon = *manager->getIcon();
    EXPECT_EQ(1, slot->cooldownStarts);
    EXPECT_EQ("6", labelText()) << "the truncated 5 is replaced by the seconds left rounded up";
    EXPECT_TRUE(icon.getCountdownLabel()->visible);
    EXPECT_EQ(0.0f, icon.getSaturation());
    EXPECT_TRUE(ui->updaters.count(manager->getIcon()));

    // Steps of 0.5 s are exact in binary, so rounding up is not upset by float error. Half 1
    // leaves 5.0 s and shows 5, half 2 leaves 4.5 s and still shows 5, half 10 leaves 0.5 s and
    // shows 1. The wipe is the elapsed share: 0.5 / 5.5, about 0.09, after the first step.
    for (int half = 1; half <= 10; ++half) {
        frame(0.5f);
        EXPECT_EQ(std::to_string(static_cast<int>(std::ceil(5.5 - 0.5 * half))), labelText()) << half * 0.5 << " s";
        EXPECT_TRUE(icon.getCountdownLabel()->visible);
        EXPECT_NEAR(half * 0.5f / 5.5f, icon.wipePercent, 1e-5);
    }
    EXPECT_EQ(0, slot->cooldownEnds);
    // The eleventh half second brings the total to exactly 5.5 s, and label, saturation, wipe and
    // slot all change in this one frame.
    frame(0.5f);
    EXPECT_FALSE(icon.getCountdownLabel()->visible);
    EXPECT_EQ(1.0f, icon.getSaturation());
    EXPECT_EQ(1.0f, icon.wipePercent);
    EXPECT_EQ(1, slot->cooldownEnds);
    EXPECT_FALSE(ui->updaters.count(manager->getIcon())) << "the icon leaves the updaters in its last frame";
}

TEST_F(AbilityIconTest, OnlyAChangeOfDigitCountLaysTheIconOutAgain) {
    eng::Handle<AbilityObject> ability = bind(10.0f);
    ability->startCooldown();
    const AbilityIcon& icon = *manager->getIcon();
    // Taken after the start, so the layouts that binding and starting caused do not count. The
    // first frame leaves 9.5 s, still "10"; the second leaves 9.0 s, and the step from two digits
    // to one costs the single layout.
    const int afterStart = icon.layouts;
    frame(0.5f);
    EXPECT_EQ("10", labelText());
    frame(0.5f);
    EXPECT_EQ("9", labelText());
    EXPECT_EQ(afterStart + 1, icon.layouts);
    // Centred as the layout places it.
    const eng::UILabel& label = *icon.getCountdownLabel();
    EXPECT_EQ((icon.getOuterWidth() - label.width) / 2 + 3, label.getX());
    EXPECT_EQ((icon.getOuterHeight() - label.height) / 2 - 1, label.getY());
    // Without this an empty label of width 0 could satisfy the centring checks as well.
    EXPECT_GT(label.width, 0);
    frame(1.0f);
    EXPECT_EQ("8", labelText());
    EXPECT_EQ(afterStart + 1, icon.layouts) << "9 to 8 only resizes the label";
}

TEST_F(AbilityIconTest, AResetCooldownEndsAtOnceAndTheSlotHearsIt) {
    eng::Handle<AbilityObject> ability = bind(5.0f);
    ability->startCooldown();
    frame(1.0f);
    ability->resetCooldown();
    const AbilityIcon& icon = *manager->getIcon();
    EXPECT_FALSE(icon.isCooling());
    EXPECT_FALSE(icon.getCountdownLabel()->visible);
    EXPECT_EQ(1.0f, icon.wipePercent);
    EXPECT_EQ(1.0f, icon.getSaturation());
    EXPECT_EQ(1, slot->cooldownEnds);
    // The reset itself is heard as a second start before the end, so one startCooldown and one
    // resetCooldown give two starts and one end.
    EXPECT_EQ(2, slot->cooldownStarts);
}

TEST_F(AbilityIconTest, EnergyShortOfTheNeedDarkensTheIconWithinAQuarterSecondAndReachingItClearsIt) {
    bind(0.0f, 10.0f);
    EXPECT_EQ(10, slot->energyRequired);
    manager->setEnergy(20.0f);
    settle();
    // A reference into the icon, read again after the second bind below; it relies on the manager
    // keeping the same icon from one ability to the next.
    float& alpha = manager->getIcon()->highlightColor.a;
    EXPECT_EQ(0.0f, alpha);

    // Full tint is 0.66 and takes 0.25 s. After 0.1 s the share is 0.1 / 0.25 = 0.4, after 0.2 s
    // it is 0.8, and the third frame would give 1.2 but stops at 1.
    manager->setEnergy(5.0f);
    frame(0.1f);
    EXPECT_NEAR(0.4f * 0.66f, alpha, 1e-5);
    frame(0.1f);
    EXPECT_NEAR(0.8f * 0.66f, alpha, 1e-5);
    frame(0.1f);
    EXPECT_FLOAT_EQ(0.66f, alpha);
    EXPECT_FALSE(ui->updaters.count(manager)) << "the run ends once the tint is reached";

    // Energy equal to the need is enough. Going back runs at the same rate: 0.125 s takes off
    // half, and the next 0.2 s would pass 0 but stops there.
    manager->setEnergy(10.0f);
    frame(0.125f);
    EXPECT_NEAR(0.5f * 0.66f, alpha, 1e-5);
    frame(0.2f);
    EXPECT_EQ(0.0f, alpha);

    // A need of 0 never darkens.
    bind(0.0f, 0.0f);
    manager->setEnergy(0.0f);
    settle();
    EXPECT_EQ(0.0f, alpha);
}

TEST_F(AbilityIconTest, AnAbilityTurningReadyPlaysTheSoundThriceAndShowsThreeRingsOfThreeQuartersOfASecond) {
    GameClient::UIResources::relicReadySound = audio->load(eng::Handle<GameClient::SoundConfig>());
    eng::Handle<AbilityObject> ability = bind(0.0f);
    ability->startCooldown();
    // The manager has to be at rest before the ability turns ready, because a manager still
    // animating gives no pulse.
    settle();
    ASSERT_FALSE(manager->isUsable());
    ability->cooldownEnded();
    ASSERT_TRUE(manager->isUsable());

    // Sixteen frames a second (exact in binary); pulses at 0, 0.25 and 0.5 s, each ring 0.75 s.
    const float dt = 0.0625f;
    // Runs the first pulse without moving the clock, which makes n = 0 the moment of readiness.
    hudWindow->getMainQueue()->run();
    for (int n = 0; n <= 24; ++n) {
        if (n > 0) step(dt);
        int rings = 0, plays = 0;
        // Starts are in frames: 0.25 s is 4 frames and a ring's 0.75 s is 12. At n = 8 all three
        // rings show, at n = 12 the first has gone and two remain, and from n = 20 there are none,
        // while the plays stay at 3.
        for (int start : {0, 4, 8}) {
            if (start <= n) ++plays;
            if (start <= n && n < start + 12) ++rings;
        }
        EXPECT_EQ(plays, audio->plays) << "frame " << n;
        EXPECT_EQ(rings, ringsOnHud()) << "frame " << n;
    }
    EXPECT_TRUE(ui->updaters.empty() || !ui->updaters.count(manager));
}

TEST_F(AbilityIconTest, AReadyAbilityWhileTheManagerStillRunsGetsNoPulse) {
    GameClient::UIResources::relicReadySound = audio->load(eng::Handle<GameClient::SoundConfig>());
    eng::Handle<AbilityObject> ability = bind(0.0f, 10.0f);
    manager->setEnergy(20.0f);
    settle();
    audio->plays = 0;
    ability->startCooldown();
    // Too little energy sets the manager animating the tint, and one short frame leaves it midway.
    // The energy returns and the cooldown ends while it is still among the updaters, which is the
    // case that must stay silent.
    manager->setEnergy(5.0f);
    frame(0.05f);
    manager->setEnergy(20.0f);
    ability->cooldownEnded();
    // Twelve steps are 0.75 s, past the 0, 0.25 and 0.5 s at which pulses would have come.
    for (int n = 0; n < 12; ++n) step(0.0625f);
    EXPECT_EQ(0, audio->plays);
    EXPECT_EQ(0, ringsOnHud());
}

TEST_F(AbilityIconTest, TheModeOverlayFadesInAndOutOverASecond) {
    eng::Handle<AbilityObject> ability = bind(0.0f);
    settle();
    ability->setModeState(true);
    EXPECT_FALSE(manager->abilityReady);
    frame(0.5f);
    EXPECT_FLOAT_EQ(0.5f, slot->modeProgress);
    // 0.5 + 0.75 would be 1.25, so this also checks the stop at 1; on the way out, 0.75 - 1.0
    // stops at 0 likewise.
    frame(0.75f);
    EXPECT_EQ(1.0f, slot->modeProgress);
    EXPECT_FALSE(ui->updaters.count(manager));
    ability->setModeState(false);
    frame(0.25f);
    EXPECT_FLOAT_EQ(0.75f, slot->modeProgress);
    frame(1.0f);
    EXPECT_EQ(0.0f, slot->modeProgress);
    EXPECT_FALSE(ui->updaters.count(manager));
}

TEST_F(AbilityIconTest, BindingTheSameAbilityAgainChangesNothingAndAnEmptyOneShowsNoAbility) {
    eng::Handle<AbilityObject> ability = bind(0.0f, 7.9f);
    // The need of 7.9 reaches the slot truncated, not rounded.
    EXPECT_EQ(7, slot->energyRequired);
    slot->energyRequired = -1;
    manager->setAbility(ability, "knight");
    EXPECT_EQ(-1, slot->energyRequired);
    manager->setAbility(eng::Handle<AbilityObject>(), "");
    EXPECT_TRUE(slot->noAbility);
    EXPECT_FALSE(slot->performable);
    EXPECT_EQ(0, slot->energyRequired);
    // The manager no longer listens: a cooldown of the old ability leaves the icon alone.
    ability->startCooldown();
    EXPECT_EQ(0, slot->cooldownStarts);
}

// Pulses still waiting when the level's HUD goes away neither sound nor reach the HUD root.
TEST_F(AbilityIconTest, PulsesPendingAtTeardownDoNothing) {
    GameClient::UIResources::relicReadySound = audio->load(eng::Handle<GameClient::SoundConfig>());
    // The UI manager's own relic slot, torn down by its destroy.
    const eng::Handle<AbilityIconManager> relic = ui->getRelicIconManagers()[0];
    eng::Handle<AbilityObject> own(new AbilityObject(eng::Handle<AttackAbilityCGO>(new AttackAbilityCGO)));
    relic->setAbility(own, "knight");
    eng::Handle<AbilityObject> ability = bind(0.0f);
    for (AbilityObject* a : {own.get(), ability.get()}) a->startCooldown();
    // Lets both managers come to rest, since a running one would give no pulse.
    for (int i = 0; i < 5; ++i) frame(0.05f);
    for (AbilityObject* a : {own.get(), ability.get()}) a->cooldownEnded();
    hudWindow->getMainQueue()->run();
    ASSERT_EQ(2, audio->plays) << "each played its first pulse";
    ASSERT_EQ(2, ringsOnHud()) << "one over each slot: the test's and the player HUD's relic panel";

    // Keeps the HUD root alive past destroyUi, so that its children can still be counted;
    // ringsOnHud goes through ui and cannot be used by then.
    const eng::Handle<GameClient::ClientHud> hud = ui->getHud();
    manager->detach();
    EXPECT_EQ(1, ringsOnHud()) << "a ring on screen leaves with its manager";
    destroyUi();
    // Clock and queue only, as there is no UI left for frame to run. The 0.75 s cover the second
    // and third pulses, due at 0.25 and 0.5 s.
    for (int n = 0; n < 12; ++n) {
        advance(0.0625);
        hudWindow->getMainQueue()->run();
    }
    EXPECT_EQ(2, audio->plays);
    int rings = 0;
    for (const auto& child : hud->getChildren())
        if (dynamic_cast<GameClient::TextureComponent*>(child.get())) ++rings;
    EXPECT_EQ(0, rings);
}

} // namespace AbilityIconTest
