/*
 * Follows one monster's health and turns it into a fading, draining and pulsing portrait panel.
 * The scene's monster notices choose the target through setTarget, and the target's stat notices
 * then change health and maximum. Those notices only change numbers, flags and the name; update
 * turns them into opacity, fill and pulse once a frame. The panel is registered by raw pointer in
 * several places, so detach has to run before it goes.
 */
#include "ui/TargetHealth.h"

#include "scene/node/BeingNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MonsterNode.h"
#include "ui/BossPortrait.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UILabel>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger targetHealthLogger("com.corvane.client.ui.TargetHealth", __FILE__);

const char* const TARGET_NAME_FONT = "opensans-semibold-dropshadow-stroke";
// A change smaller than this snaps the fill to its value.
const float TARGET_SNAP = 0.00001f;

} // namespace

const double TargetHealth::LOW_HEALTH = 0.2;
const float TargetHealth::PULSE_PERIOD = 1.2f;
const float TargetHealth::DRAIN_TIME = 1.0f;

TargetHealth::TargetHealth()
    : uiManager(nullptr),
      scene(nullptr),
      health(1.0f),
      maximum(1.0f),
      startFraction(0.0f),
      displayedFraction(0.0f),
      pulse(1.0f),
      active(false),
      animating(false),
      animationClock(0.0f),
      fade(0.0f),
      pulseClock(0.0f),
      lowHealth(false),
      listening(false) {
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

TargetHealth::TargetHealth(UIManager* manager, Level*, LevelScene* levelScene) : TargetHealth() {
    if (!manager) throw eng::NullHandleException(__FILE__, __LINE__);
    uiManager = manager;
    scene = levelScene;
    const float s = uiManager->getScreenFrame().scale;

    nameLabel = new eng::UILabel("TARGET");
    nameLabel->setName("TargetHealth.name");
    nameLabel->fontStyle =
        eng::FontStyle(TARGET_NAME_FONT, static_cast<int32_t>(16.0f * s), false, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    // Positions and font size are laid out for scale 1 and cut to whole pixels after scaling: at
    // scale 1.5 the font is 24 high and the label sits at 118, 70 (from 118.5 and 70.5).
    nameLabel->updateStyle();
    nameLabel->setLocation(static_cast<int32_t>(79.0f * s), static_cast<int32_t>(47.0f * s));
    nameLabel->setOpacity(0.0f);

    portrait = new BossPortrait(s);
    portrait->setName("TargetHealth.portrait");
    portrait->setOpacity(0.0f);
    // The plate is opaque: the name goes over it.
    add(portrait);
    add(nameLabel);

    minimumWidth = minimumHeight = 0;
    setSize(portrait->getOuterWidth(), portrait->getOuterHeight());
    setVisible(false);
    // Comes after setSize, because the position is worked out from the panel's outer size.
    place();

    uiManager->addUpdater(this);
    // The scene is joined last: its notices for monsters already present run monsterAdded and
    // setTarget inside this constructor, and those need the portrait and the label.
    if (scene) {
        listening = true;
        // Tells of every monster already in the scene at once.
        scene->addMonsterListener(this);
    }
}

TargetHealth::~TargetHealth() {}

void TargetHealth::place() {
    if (!uiManager) return;
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    // y grows upward here, so the top edge is the inset's y plus its height. An inset of 1000 by
    // 700 at 10, 20 puts a panel of 300 by 100 at 360, 620, with its upper edge at 720.
    setLocation((inset.width - getOuterWidth()) / 2 + inset.x, inset.height + inset.y - getOuterHeight());
    invalidate();
}

void TargetHealth::doLayout() { place(); }

void TargetHealth::detach() {
    if (uiManager) uiManager->removeUpdater(this);
    // Neither the scene nor the last target may reach the panel once the HUD has gone.
    if (scene && listening) scene->removeMonsterListener(this);
    // Cleared so that a second detach does not ask the scene again.
    listening = false;
    if (target) target->removeHealthListener(this);
}

void TargetHealth::monsterAdded(const eng::Handle<BeingNode>& node) {
    const MonsterNode* monster = dynamic_cast<const MonsterNode*>(node.get());
    if (monster && monster->getMonsterCGO() && monster->getMonsterCGO()->getShowHealthBar())
        setTarget(eng::Handle<EntityNode>(node.get()));
}

void TargetHealth::monsterRemoved(const eng::Handle<BeingNode>& node) {
    // Only the shown target counts; other monsters may leave unnoticed. There is no way back to an
    // earlier monster that is still in the scene: the panel fades out instead.
    if (static_cast<EntityNode*>(node.get()) == target.get()) setTarget(eng::Handle<EntityNode>());
}

void TargetHealth::setTarget(const eng::Handle<EntityNode>& node) {
    if (node == target) return;
    // The old target has to let go first, or its health notices would go on moving the fill that
    // now belongs to the new one.
    if (target) target->removeHealthListener(this);
    target = node;
    if (!target) {
        // Health, name and picture are left as they are, so the panel fades out with its last
        // contents instead of going blank at once.
        active = false;
        return;
    }
    // Heard at once through statsChanged.
    target->addHealthListener(this);
    if (target->isMonster()) {
        const MonsterNode* monster = dynamic_cast<const MonsterNode*>(target.get());
        if (portrait && monster && monster->getMonsterCGO()) portrait->setPortrait(monster->getMonsterCGO()->getPortraitName());
    }
    animationClock = 0.0f;
    pulseClock = 0.0f;
    active = true;
}

void TargetHealth::statsChanged(float maxHealth, float value, float, float) {
    // A maximum of zero or less becomes 1, so neither fraction() nor checkLowHealth divides by
    // zero.
    maximum = maxHealth > 0.0f ? maxHealth : 1.0f;
    displayedFraction = fraction();
    advance(0.0f);
    startFraction = fraction();
    animationClock = 0.0f;
    health = value >= 0.0f ? value : 0.0f;
    // With start and shown value both equal to the new fraction, advance finds no distance left
    // and clears animating, which also ends a drain that was under way.
    startFraction = displayedFraction = fraction();
    advance(0.0f);
    checkLowHealth();

    // A panel from the default constructor has no label. Otherwise the label must be measured
    // again after its text changes, as no layout does it here.
    if (nameLabel) {
        nameLabel->setText(toUpper(target ? target->getDisplayName() : std::string()));
        nameLabel->updateMinimumSize();
        nameLabel->setSize(nameLabel->minimumWidth, nameLabel->minimumHeight);
        place();
    }
}

void TargetHealth::statChanged(int32_t kind, float value) {
    if (kind == StatListener::HEALTH) {
        setHealth(value, true);
    } else if (kind == StatListener::MAX_HEALTH) {
        maximum = value > 0.0f ? value : 1.0f;
        // The drain goes on from where it started toward the new fraction.
        if (std::fabs(fraction() - displayedFraction) < TARGET_SNAP) {
            displayedFraction = fraction();
            animating = false;
        } else {
            animating = true;
        }
    }
    invalidate();
}

void TargetHealth::setHealth(float value, bool animated) {
    // Taken before health changes, so the drain starts at the old fraction. With a maximum of 200,
    // a fall from 100 to 50 drains from 0.5 to 0.25.
    startFraction = fraction();
    animationClock = 0.0f;
    health = value >= 0.0f ? value : 0.0f;
    if (animated) {
        if (std::fabs(fraction() - displayedFraction) < TARGET_SNAP) {
            displayedFraction = fraction();
            animating = false;
        } else {
            animating = true;
        }
    } else {
        startFraction = displayedFraction = fraction();
        advance(0.0f);
    }
    checkLowHealth();
}

// Linear blend from startFraction to the current fraction, with k capped at 1 so a long frame
// cannot overshoot. In a drain from 0.5 to 0.25, half a second gives k = 0.5 and shows 0.375. A dt
// of 0 just recomputes the shown value.
void TargetHealth::advance(float dt) {
    animationClock += dt;
    const float k = std::min(animationClock / DRAIN_TIME, 1.0f);
    displayedFraction = startFraction + (fraction() - startFraction) * k;
    if (std::fabs(fraction() - displayedFraction) < TARGET_SNAP) {
        displayedFraction = fraction();
        animating = false;
    } else {
        animating = true;
    }
}

void TargetHealth::checkLowHealth() {
    // Divided in double on purpose: 20 of 100 then equals LOW_HEALTH exactly and counts as low,
    // while a float quotient would come out slightly above 0.2 and miss it.
    const double share = static_cast<double>(health) / static_cast<double>(maximum);
    if (lowHealth && share > LOW_HEALTH) {
        // update stops writing pulse once lowHealth is off, so full opacity has to be restored
        // here.
        pulse = 1.0f;
        lowHealth = false;
    } else if (!lowHealth && share <= LOW_HEALTH) {
        // Restarted only on crossing into low health; further hits below the limit leave the pulse
        // running without a jump.
        pulseClock = 0.0f;
        lowHealth = true;
    }
}

bool TargetHealth::update(float dt) {
    if (portrait) {
        if (active) {
            if (!visible) setVisible(true);
            // The opacity is set before fade moves on, so with frames of 0.25 s it goes 0, 0.25,
            // 0.5, 0.75, 1. Both directions share fade, so a target that is set or lost midway
            // reverses the fade from where it stands.
            if (portrait->opacity < 1.0f) {
                if (fade >= 1.0f) {
                    portrait->setOpacity(1.0f);
                    fade = 1.0f;
                } else {
                    portrait->setOpacity(fade);
                    fade += dt;
                }
                nameLabel->setOpacity(portrait->opacity);
            }
        } else if (portrait->opacity > 0.0f) {
            if (fade <= 0.0f) {
                portrait->setOpacity(0.0f);
                // Hidden only once the fade has reached zero; the branch above shows the panel
                // again for the next target.
                setVisible(false);
                fade = 0.0f;
            } else {
                portrait->setOpacity(fade);
                fade -= dt;
            }
            nameLabel->setOpacity(portrait->opacity);
        }
    }
    if (lowHealth) {
        // A triangle wave: clock 0 gives 0.6 + 0.4 = 1.0, clock 0.6 gives 0.4, and clock 1.2 wraps
        // round to 1.0. Since the clock starts at 0, a pulse begins at full opacity.
        pulse = std::fabs(std::fmod(pulseClock, PULSE_PERIOD) - PULSE_PERIOD / 2.0f) + 0.4f;
        pulseClock += dt;
    }
    if (animating) advance(dt);
    if (portrait) {
        // Passed on last, so the portrait gets the pulse and drain values of this same frame.
        portrait->setPercent(displayedFraction);
        portrait->setPortraitOpacity(pulse);
    }
    return false;
}

} // namespace GameClient
