// The full-screen warning over the player's character at low health: when the character's health
// falls to 35 % of its maximum or below (but above 0), the image "ui.lowhealth.dds" (resource
// location UIWidget) fades in over a third of a second and beats like a heart (opacity 0.5 of the
// fade level, swelling to 1.0 half a second into each 2.5 s cycle, back at 0.5 after a second,
// then resting), and the character plays its "lowHealth" FX. Above the threshold, at health 0 or
// without a character it fades out over a second and hides.
//
// Two small listeners feed it: one on the character's stats, one on the level scene that moves
// the first to the new character on every hero swap. The UI manager builds the overlay over its
// viewport and calls teardown when the HUD goes. The HUD is built before the level's loading has
// brought the image (the cache then answers its placeholder): the overlay takes the image again
// each time it starts to show. Main thread only.
#ifndef GAMECLIENT_UI_LOWHEALTHOVERLAY_H
#define GAMECLIENT_UI_LOWHEALTHOVERLAY_H

#include "scene/node/MainCharacterListener.h"
#include "scene/node/StatListener.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace GameClient {

class LevelScene;
class LowHealthOverlay;
class MainCharacterNode;
class ResourceManager;
class UIManager;

class LowHealthStatListener : public StatListener {
public:
    explicit LowHealthStatListener(LowHealthOverlay* overlay) : overlay(overlay) {}
    void statsChanged(float maxHealth, float health, float energyCapacity, float energy) override;
    void statChanged(int32_t kind, float value) override;

private:
    LowHealthOverlay* overlay;
};

class LowHealthMainCharacterListener : public MainCharacterListener {
public:
    explicit LowHealthMainCharacterListener(LowHealthOverlay* overlay) : overlay(overlay) {}
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override;

private:
    LowHealthOverlay* overlay;
};

class LowHealthOverlay : public eng::UIContainer, public RemovableUpdater {
public:
    static const char* const IMAGE;
    // At or below this share of the maximum health the overlay shows.
    static const float THRESHOLD;
    static const float CYCLE;

    // Covers the manager's viewport, hidden; follows the scene's main character from now on. A
    // missing image leaves the overlay without a picture (Warn). The resource manager may be null
    // (no picture then).
    LowHealthOverlay(UIManager* uiManager, ResourceManager* resources, LevelScene* scene);
    ~LowHealthOverlay() override;

    // Over the viewport frame.
    void doLayout() override;
    void reset() override {}
    // The fade and the heartbeat; never finished.
    bool update(float dt) override;
    // Enters or leaves the low band from the stored health.
    void updateHealth();
    // The UI manager's destroy: off the character, the scene and the updaters.
    void teardown();

    bool isActive() const { return active; }
    float getFade() const { return fade; }
    float getPulseTime() const { return pulseTime; }
    const eng::Handle<MainCharacterNode>& getCharacter() const { return character; }

private:
    friend class LowHealthStatListener;
    friend class LowHealthMainCharacterListener;
    void setCharacter(const eng::Handle<MainCharacterNode>& node);
    // The image as the level's resources have it now, as the backdrop when it changed.
    void takePicture();

    UIManager* uiManager;
    // The level's; null after teardown.
    ResourceManager* resources;
    eng::Handle<eng::TextureKey> picture;
    eng::Handle<MainCharacterNode> character;
    bool active;
    float pulseTime;
    float fade;
    float health;
    float maxHealth;
    eng::Handle<LowHealthStatListener> statListener;
    eng::Handle<LowHealthMainCharacterListener> characterListener;
    LevelScene* scene;
};
typedef eng::Handle<LowHealthOverlay> LowHealthOverlayPtr;

} // namespace GameClient

#endif
