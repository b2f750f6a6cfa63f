/*
 * Turns health events into a full-screen pulsing image, split between an event side and a frame
 * side. The two listeners write health, maximum and character into the overlay and have
 * updateHealth decide whether the low band is entered or left. That only flips the active flag
 * and, on entry, shows the image, restarts the beat and fires the effect. The per-frame update
 * then moves the fade toward the flag and hides the overlay once a fade-out passes zero. Listeners
 * hold the overlay by plain pointer, so teardown has to detach them before it goes.
 */
#include "ui/LowHealthOverlay.h"

#include "fx/SimpleEntityTargetFXContext.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/Texture>
#include <eng/UIBackdrop>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger lowHealthOverlayLogger("com.corvane.client.ui.LowHealthOverlay", __FILE__);

const char* const LOW_HEALTH_FX = "lowHealth";
// Seconds of the beat at the start of each cycle.
const float LOW_HEALTH_BEAT = 1.0f;
const float LOW_HEALTH_FADE_IN = 3.0f;
const float LOW_HEALTH_FADE_OUT = 1.0f;
const float LOW_HEALTH_BASE_OPACITY = 0.5f;

const float LOW_HEALTH_PI = 3.14159265f;

// The fast parabolic sine over [-pi, pi).
float heartbeatSine(float x) {
    // fmod keeps the sign of its dividend, so a negative remainder is moved up one full turn
    // before the shift back by pi.
    float b = std::fmod(x + LOW_HEALTH_PI, 2.0f * LOW_HEALTH_PI);
    if (b < 0.0f) b += 2.0f * LOW_HEALTH_PI;
    b -= LOW_HEALTH_PI;
    // The factors are 4/pi and 4/pi². At pi/2 this gives 2 - 1 = 1, at pi/4 it gives 1 - 0.25 =
    // 0.75 where the true sine is about 0.71.
    return 1.2732395f * b - 0.4052847f * b * std::fabs(b);
}

} // namespace

const char* const LowHealthOverlay::IMAGE = "ui.lowhealth.dds";
const float LowHealthOverlay::THRESHOLD = 0.35f;
const float LowHealthOverlay::CYCLE = 2.5f;

// Both values are stored before the check, so the ratio never mixes a new maximum with an old
// health.
void LowHealthStatListener::statsChanged(float maxHealth, float health, float, float) {
    overlay->maxHealth = maxHealth;
    overlay->health = health;
    overlay->updateHealth();
}

void LowHealthStatListener::statChanged(int32_t kind, float value) {
    if (kind == StatListener::HEALTH)
        overlay->health = value;
    else if (kind == StatListener::MAX_HEALTH)
        overlay->maxHealth = value;
    overlay->updateHealth();
}

void LowHealthMainCharacterListener::mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) {
    overlay->setCharacter(node);
}

LowHealthOverlay::LowHealthOverlay(UIManager* manager, ResourceManager* resourceManager, LevelScene* levelScene)
    : uiManager(manager),
      resources(resourceManager),
      active(false),
      pulseTime(0.0f),
      fade(0.0f),
      health(0.0f),
      maxHealth(1.0f),
      statListener(new LowHealthStatListener(this)),
      characterListener(new LowHealthMainCharacterListener(this)),
      scene(levelScene) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    layout = nullptr;
    takePicture();
    if (!picture) ENG_LOG_WARN(lowHealthOverlayLogger, "Missing low-health image \"%s\"", IMAGE);
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
    minimumWidth = minimumHeight = 0;
    doLayout();

    // Follows the hidden start above: registering can report a low health at once and show the
    // overlay, which a later setVisible(false) would undo. A character that already exists is
    // passed on by hand.
    if (scene) {
        scene->addSceneListener(characterListener);
        if (scene->getMainCharacter()) characterListener->mainCharacterChanged(scene->getMainCharacter());
    }
    uiManager->addUpdater(this);
}

LowHealthOverlay::~LowHealthOverlay() {}

void LowHealthOverlay::takePicture() {
    const eng::Handle<eng::TextureKey> texture =
        resources ? resources->getTexture(ResourceLocation::UIWidget, IMAGE) : eng::Handle<eng::TextureKey>();
    // With no texture, or the same one, the present backdrop stays.
    if (!texture || texture == picture) return;
    picture = texture;
    // Stretched over the whole overlay.
    backdrop = new eng::ImageBackdrop("LowHealthOverlay", eng::Handle<eng::SubTex>(new eng::SubTex(texture)),
                                      eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
}

void LowHealthOverlay::doLayout() {
    if (!uiManager) return;
    const UIManager::ScreenFrame::Rect& view = uiManager->getScreenFrame().viewport;
    setLocation(view.x, view.y);
    setSize(view.width, view.height);
}

void LowHealthOverlay::setCharacter(const eng::Handle<MainCharacterNode>& node) {
    if (character) character->removeHealthListener(statListener);
    character = node;
    // Tells the current values at once.
    if (character) character->addHealthListener(statListener);
    // Needed for a null node too: no listener reports then, and the stored health is still the
    // former character's.
    updateHealth();
}

void LowHealthOverlay::updateHealth() {
    // The maximum is tested before it divides. Health 30 of 100 gives 0.3 and is low, 40 of 100 is
    // not.
    const bool low = character && maxHealth > 0.0f && health > 0.0f && health / maxHealth <= THRESHOLD;
    if (!low) {
        // Visibility is left alone so that update can still play the fade-out.
        active = false;
        return;
    }
    // Further damage inside the band restarts neither beat nor effect. Coming back during a
    // fade-out does, while the fade climbs on from its current level.
    if (active) return;
    active = true;
    // Built before the level had loaded, the overlay may hold the cache's placeholder.
    takePicture();
    setVisible(true);
    pulseTime = 0.0f;
    const eng::Handle<EntityNode> self(character.get());
    character->fireKeyframe(LOW_HEALTH_FX, AttachmentType::DEFAULT,
                            eng::Handle<FXContext>(new SimpleEntityTargetFXContext(self, self)));
}

bool LowHealthOverlay::update(float dt) {
    if (!visible) return false;
    pulseTime += dt;
    // Subtracting keeps the overshoot, so 2.6 s becomes 0.1 s and the rhythm does not drift.
    if (pulseTime > CYCLE) pulseTime -= CYCLE;
    const float beat = pulseTime < LOW_HEALTH_BEAT ? heartbeatSine(LOW_HEALTH_PI * pulseTime) : 0.0f;
    if (active) {
        if (fade < 1.0f) fade = std::min(fade + LOW_HEALTH_FADE_IN * dt, 1.0f);
    } else if (fade > 0.0f) {
        fade -= LOW_HEALTH_FADE_OUT * dt;
        if (fade < 0.0f) {
            fade = 0.0f;
            setVisible(false);
        }
    }
    // A quarter second into the cycle the beat is 0.75, so at full fade the opacity is 0.5 + 0.375
    // = 0.875.
    setOpacity((LOW_HEALTH_BASE_OPACITY + LOW_HEALTH_BASE_OPACITY * beat) * fade);
    return false;
}

void LowHealthOverlay::teardown() {
    if (character) {
        character->removeHealthListener(statListener);
        character = nullptr;
    }
    if (scene) scene->removeSceneListener(characterListener);
    resources = nullptr;
    if (uiManager) {
        uiManager->removeUpdater(this);
        uiManager = nullptr;
    }
}

} // namespace GameClient
