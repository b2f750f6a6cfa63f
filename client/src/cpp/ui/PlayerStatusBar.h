// The local player's health and energy bars on the player HUD: an atlas image filled to
// current / maximum by the status shader, with the number "current/maximum" (each truncated toward
// zero) centred on it. A new current value moves the fill linearly from the previous target to
// the new one over one second of frame time, while the number changes at once; the UI manager's
// updaters drive it.
#ifndef GAMECLIENT_UI_PLAYERSTATUSBAR_H
#define GAMECLIENT_UI_PLAYERSTATUSBAR_H

#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace eng {
class MaterialUniform;
class SubTex;
class UILabel;
class UIQuad;
} // namespace eng

namespace GameClient {

class PlayerStatusBar : public eng::UIContainer, public RemovableUpdater {
public:
    // `image` normally comes from TextureAtlas::getTexture; the bar takes its pixel size. Needs
    // PlayerHUD's material types.
    explicit PlayerStatusBar(const eng::Handle<eng::SubTex>& image);
    ~PlayerStatusBar() override;

    // Both at once, without animation; negative values count as 0.
    void setValues(float current, float maximum);
    // Animates the fill from the previous target to the new one.
    void setCurrent(float value);
    // Moves the target; a running animation keeps its start and time.
    void setMaximum(float value);
    void updateLabel();
    // Moves the animation on by dt seconds.
    void advance(float dt);

    void reset() override {}
    // Advances a running animation; always false (the bar stays registered).
    bool update(float dt) override;

    void setOpacity(float opacity) override;
    // The bar image, then the label.
    void drawContent(eng::Renderer& renderer) override;

    float getCurrent() const { return current; }
    float getMaximum() const { return maximum; }
    float getDisplayedFraction() const { return displayedFraction; }
    bool isAnimating() const { return animating; }
    const eng::Handle<eng::UILabel>& getLabel() const { return label; }
    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }

private:
    float targetFraction() const;
    // Snaps to the target when it is within 0.00001 of the fill drawn, else animates.
    void snapOrAnimate();

    eng::Handle<eng::UIQuad> quad;
    eng::Handle<eng::UILabel> label;
    eng::MaterialUniform* opacityUniform;
    eng::MaterialUniform* percentUniform;
    float maximum;
    float current;
    float animationTime;
    float startFraction;
    float displayedFraction;
    bool animating;
};
typedef eng::Handle<PlayerStatusBar> PlayerStatusBarPtr;

class PlayerHealthBar : public PlayerStatusBar {
public:
    // The image "playerHud.main.health".
    PlayerHealthBar();
};

class PlayerEnergyBar : public PlayerStatusBar {
public:
    // The image "playerHud.main.energy".
    PlayerEnergyBar();
};

// Places the label centred on a bar of the given size, 2 pixels lower, after setting its text.
void placeBarLabel(eng::UILabel& label, int32_t barWidth, int32_t barHeight, float current, float maximum);

} // namespace GameClient

#endif
