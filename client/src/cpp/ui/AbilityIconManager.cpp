/*
 * Decides when an ability counts as usable and animates the change. Changes of readiness, mode and
 * energy are stored and go through refresh, which combines them; when the ability becomes usable
 * while no fade is running, three rings are scheduled on the window's main queue. wake registers
 * the manager for frame updates, where update fades the energy tint and the mode overlay and
 * leaves once both are done. The idle flag links these steps: it is clear while a fade runs. After
 * detach, neither refresh nor wake starts anything.
 */
#include "ui/AbilityIconManager.h"

#include "audio/Sound.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/uires/UIResources.h"
#include "ui/AbilityIconSlot.h"
#include "ui/ClientHud.h"
#include "ui/TextureAtlas.h"
#include "ui/TextureComponent.h"
#include "ui/UIManager.h"
#include "util/GameTask.h"

#include <eng/SubTex>

#include <IceUtil/Time.h>

#include <algorithm>

namespace GameClient {

namespace {

const float tintAlpha = 0.66f;
const float tintSeconds = 0.25f;
const float modeSeconds = 1.0f;
const float pulseSeconds = 0.75f;

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Null when a link between the UI manager and the window's queue is absent; callers then schedule
// or cancel nothing.
GameTaskQueue* mainQueue(UIManager* uiManager) {
    Level* level = uiManager ? uiManager->getLevel() : nullptr;
    GameWindow* window = level ? level->getWindow() : nullptr;
    return window ? window->getMainQueue().get() : nullptr;
}

} // namespace

// One ring over the icon: grows from a third to two thirds of its image in 0.75 s, fading in over
// the first tenth and out over the second half, then leaves the HUD root.
class AbilityIconManager::Pulse : public RemovableUpdater {
public:
    // The UI manager, its HUD and the slot are used unchecked here, so deployPulse tests all three
    // before it makes a ring.
    Pulse(AbilityIconManager* owner, UIManager* uiManager, AbilityIconSlot* slot)
        : owner(owner), uiManager(uiManager), slot(slot) {
        ring = new TextureComponent(TextureAtlas::getTexture(slot->getPulseTextureName()), "ability.pulse",
                                    uiManager->getScreenFrame().scale);
        ring->setOpacity(0.0f);
        uiManager->getHud()->addComponent(ring);
        // A step of zero seconds gives the ring its first scale and place before its first frame.
        advance(0.0f);
    }

    void reset() override {}
    bool update(float dt) override { return advance(dt); }

    // Takes the ring off the HUD root.
    void remove() {
        // Reached from the ring's own end and from detach; the parent check skips a ring that is
        // in no container.
        if (ring && ring->getParent() && uiManager->getHud()) uiManager->getHud()->removeComponent(ring, true);
    }

    // Compared by detach, to tell this manager's rings from those of the other managers in the
    // same updater set.
    AbilityIconManager* const owner;
    TextureComponentPtr ring;

private:
    bool advance(float dt) {
        elapsed += dt;
        const float x = std::min(std::max(elapsed, 0.0f), pulseSeconds);
        // Half way, at 0.375 s, the scale is 0.495 and the opacity starts down from 1; at 0.5625 s
        // the opacity is 0.5.
        const float s = x / pulseSeconds * 0.33f + 0.33f;
        ring->setScale(glm::vec3(s, s, s));
        float opacity = 1.0f;
        if (x < 0.075f)
            opacity = x / 0.075f;
        else if (x >= 0.375f)
            opacity = 1.0f - (x - 0.375f) / 0.375f;
        ring->setOpacity(opacity);
        int32_t bx = 0, by = 0, bw = 0, bh = 0;
        // Read again at every step, so the ring follows an icon that moves. An icon 64 wide at x
        // 100 and a ring 128 wide at scale 0.33 give (64 - 42.24) / 2 + 100, cut off to 110.
        slot->getIconBounds(bx, by, bw, bh);
        ring->setLocation(static_cast<int32_t>((static_cast<float>(bw) - static_cast<float>(ring->width) * s) * 0.5f + bx),
                          static_cast<int32_t>((static_cast<float>(bh) - static_cast<float>(ring->height) * s) * 0.5f + by));
        if (x < pulseSeconds) return false;
        remove();
        return true;
    }

    UIManager* uiManager;
    AbilityIconSlot* slot;
    float elapsed = 0.0f;
};

AbilityIconManager::AbilityIconManager(UIManager* uiManager, const AbilityIconFactoryPtr& iconFactory,
                                       AbilityIconSlot* slot)
    : uiManager(uiManager), iconFactory(iconFactory), slot(slot) {
    // A level in a window without a GUI (no Gwen HUD) draws no HUD: the manager still follows its
    // ability, without an icon.
    if (uiManager && uiManager->getGwenHud()) {
        icon = new AbilityIcon(uiManager, "relic.tbd");
        icon->setListener(this);
        if (slot) slot->setIcon(icon);
    }
    // Forced, because no ability equals no ability: a plain call would return before the slot is
    // told that it is empty.
    setAbility(eng::Handle<AbilityObject>(), std::string(), true);
}

void AbilityIconManager::setAbility(const eng::Handle<AbilityObject>& newAbility, const std::string& name, bool force) {
    // The name is not compared, so the same ability under another name keeps its icon unless the
    // call is forced.
    if (!force && (newAbility == ability || (!newAbility && !ability))) return;
    // Comes before addListener, so that a forced call with the same ability does not register this
    // manager twice.
    if (ability) ability->removeListener(this);
    ability = newAbility;
    bool performable = false;
    if (ability) {
        if (followsAbility) ability->addListener(this);
        const eng::Handle<AttackAbilityCGO>& definition = ability->getDefinition();
        energyRequired = definition ? definition->energyRequired : 0.0f;
        performable = definition ? definition->performable : false;
    } else {
        energyRequired = 0.0f;
    }
    iconName = iconFactory ? iconFactory->getIconName(ability, name) : std::string();
    if (icon) icon->setIcon(iconName);
    if (slot) slot->setAbilityInfo(!ability, performable, static_cast<int32_t>(energyRequired));
    wake();
}

void AbilityIconManager::setEnergy(float e) {
    if (e == energy) return;
    const float t = threshold();
    // Taken before the new value is stored, to tell a crossing from a mere change: with a
    // threshold of 50, going from 40 to 45 needs no tint fade, from 45 to 50 it does.
    const bool enoughBefore = energy >= t;
    energy = e;
    const bool enoughNow = e >= t;
    // Must come before wake, which clears idle: refresh schedules rings only while idle is set.
    refresh();
    if (enoughBefore != enoughNow) wake();
}

void AbilityIconManager::wake() {
    // A manager whose fade is running is registered already; idle keeps it from being added twice.
    if (!idle || detached) return;
    if (uiManager) uiManager->addUpdater(this);
    idle = false;
}

void AbilityIconManager::refresh() {
    // Without an icon this stays false, so a manager that draws nothing schedules no rings and no
    // ready sounds.
    const bool now = abilityReady && !modeActive && energy >= threshold() && icon && !icon->isCooling();
    if (now == usable) return;
    usable = now;
    // During a fade the new state is kept but brings no rings, and the manager is already
    // receiving frames.
    if (!idle || detached) return;
    if (usable) {
        // Three rings a quarter of a second apart, each with the ready sound.
        if (GameTaskQueue* queue = mainQueue(uiManager)) {
            // The list holds the latest three tasks for detach to cancel; an earlier one that runs
            // after detach stops at the check in deployPulse.
            pulseTasks.clear();
            for (int i = 0; i < 3; ++i) {
                const GameTaskPtr task(new GameTaskImpl<AbilityIconManager, AbilityIconManager>(
                    this, &AbilityIconManager::deployPulse));
                pulseTasks.push_back(task);
                queue->schedule(task, IceUtil::Time::milliSeconds(250 * i));
            }
        }
    }
    wake();
}

void AbilityIconManager::deployPulse(bool cancelled) {
    // A task that outlived the HUD: neither sound nor ring.
    if (cancelled || detached || !uiManager || uiManager->destroyed || !uiManager->getHud()) return;
    if (UIResources::relicReadySound) UIResources::relicReadySound->play();
    // Without a slot the sound plays alone, as there is no icon to place a ring over.
    if (!slot) return;
    uiManager->addUpdater(new Pulse(this, uiManager, slot));
}

void AbilityIconManager::detach() {
    // Once is enough: a second call may come after the UI manager it names is gone.
    if (detached) return;
    // Set before the clean-up, so that nothing called from here on can register the manager or
    // schedule rings again.
    detached = true;
    if (GameTaskQueue* queue = mainQueue(uiManager)) {
        for (const GameTaskPtr& task : pulseTasks) queue->cancel(task);
    }
    pulseTasks.clear();
    if (!uiManager) return;
    uiManager->removeUpdater(this);
    if (icon) uiManager->removeUpdater(icon);
    // A copy, because removeUpdater may take entries out of the set that the loop walks.
    const std::set<RemovableUpdaterPtr> running = uiManager->updaters;
    for (const RemovableUpdaterPtr& updater : running) {
        Pulse* pulse = dynamic_cast<Pulse*>(updater.get());
        if (!pulse || pulse->owner != this) continue;
        pulse->remove();
        uiManager->removeUpdater(updater);
    }
    idle = true;
}

void AbilityIconManager::abilityState(bool ready, float) {
    abilityReady = ready;
    refresh();
}

void AbilityIconManager::setReady(bool ready) {
    if (ready == abilityReady) return;
    abilityReady = ready;
    refresh();
}

void AbilityIconManager::cooldownDisplayFinished() {
    refresh();
    if (slot) slot->onCooldownEnd();
}

void AbilityIconManager::cooldownStarted(float seconds) {
    if (icon) icon->startCooldown(seconds);
    if (slot) slot->onCooldownStart();
}

void AbilityIconManager::modeStateChanged(bool on) {
    if (on == modeActive) return;
    modeActive = on;
    // The mode's start makes the ability not ready, and its end makes it ready without waiting for
    // abilityState.
    abilityReady = !on;
    refresh();
    // The overlay has to fade even when usable stayed the same and refresh therefore woke nothing.
    wake();
}

bool AbilityIconManager::update(float dt) {
    if (!icon) return true;
    const float t = elapsed + dt;
    elapsed = t;

    // The energy tint: the highlight's alpha goes to 0.66 while the energy is short, else to 0.
    float& a = icon->highlightColor.a;
    if (ability && threshold() > energy) {
        if (a < tintAlpha) {
            // The alpha follows the elapsed time, not its last value: 0.1 s gives 0.4 * 0.66 =
            // 0.264 here and 0.6 * 0.66 = 0.396 on the way out.
            a = t > tintSeconds ? tintAlpha : clamp01(4.0f * t) * tintAlpha;
            idle = a >= tintAlpha;
        } else {
            idle = true;
        }
    } else if (a > 0.0f) {
        a = t > tintSeconds ? 0.0f : (1.0f - clamp01(4.0f * t)) * tintAlpha;
        idle = a <= 0.0f;
    } else {
        idle = true;
    }

    // The slot's mode overlay fades in while the mode is on and out after it.
    if (slot && modeActive) {
        // Tint and overlay share t, so past 1 s the tint has also reached its end value and the
        // manager can stop its updates.
        if (t > modeSeconds) {
            slot->setModeProgress(1.0f);
            idle = true;
            return true;
        }
        slot->setModeProgress(clamp01(t / modeSeconds));
        // Overrides what the tint decided: at 0.5 s the tint is finished, but the overlay is only
        // half in and needs more frames.
        idle = false;
        return false;
    }
    if (slot && slot->getModeProgress() > 0.0f) {
        if (t > modeSeconds) {
            slot->setModeProgress(0.0f);
            idle = true;
            return true;
        }
        slot->setModeProgress(1.0f - clamp01(t / modeSeconds));
        idle = false;
        return false;
    }
    return idle;
}

} // namespace GameClient
