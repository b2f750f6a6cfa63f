/*
 * Stacks a background, a portrait and a frame in one square sized to the frame picture, and hangs
 * a key caption on it. Nothing here polls: the portrait changes when setCharacter is called and
 * the caption when updateKeyLabel is called, which the constructor does once itself. A left click
 * goes out through the onClicked callback, and other clicks fall back to the base panel.
 */
#include "ui/SwapCharacterPanel.h"

#include "ui/HudPanelParts.h"
#include "ui/TextureAtlas.h"
#include "util/Configuration.h"

#include <eng/ColorRGBA>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

namespace GameClient {

namespace {
const int32_t SWAP_ACTION = static_cast<int32_t>(PlayerAction::SWAP);
} // namespace

SwapCharacterPanel::SwapCharacterPanel(const eng::Handle<Configuration>* configuration)
    : configuration(configuration) {
    layout = nullptr;
    frame = HudPanelParts::makeImage("swap.playerHud.main.relic.unlocked", "playerHud.main.relic.unlocked");
    background =
        HudPanelParts::makeImage("swap.playerHud.main.relic.background", "playerHud.main.relic.background");
    portrait = new eng::UIComponent("swap.portrait");
    portrait->minimumWidth = portrait->minimumHeight = 0;
    portrait->setSize(40, 42);
    portrait->setLocation(5, 6);
    // Children added later draw over earlier ones, so the frame comes last and lies on top of the
    // portrait.
    add(background);
    add(portrait);
    add(frame);

    minimumWidth = minimumHeight = 0;
    setSize(frame->getOuterWidth(), frame->getOuterHeight());

    keyLabel = HudPanelParts::makeLabel(" ", HudPanelParts::keyCaptionStyle());
    add(keyLabel);
    updateKeyLabel();
}

SwapCharacterPanel::~SwapCharacterPanel() {}

void SwapCharacterPanel::setCharacter(const std::string& baseName, bool alive) {
    // No partner known yet: an empty square rather than the atlas's error image.
    if (baseName.empty()) {
        portrait->backdrop = new eng::EmptyBackdrop();
        return;
    }
    eng::Handle<eng::ImageBackdrop> image(new eng::ImageBackdrop(
        "character.portrait", TextureAtlas::getTexture(baseName + ".crop.02"), eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f)));
    image->saturation = alive ? 1.0f : 0.0f;
    portrait->backdrop = image;
}

bool SwapCharacterPanel::mouseClicked(int32_t button, const eng::Handle<eng::InputState>& state) {
    // Button 1 is the left one, as the level's triggers number them.
    if (button == 1 && onClicked) {
        onClicked();
        return true;
    }
    return eng::UIPanel::mouseClicked(button, state);
}

void SwapCharacterPanel::updateKeyLabel() {
    // The member points at a handle, not at the settings, so a Configuration put into that handle
    // later is picked up on the next call.
    const Configuration* settings = configuration ? configuration->get() : nullptr;
    HudPanelParts::setLabelText(*keyLabel, HudPanelParts::keyCaption(settings, SWAP_ACTION));
    HudPanelParts::placeKeyCaption(*keyLabel, width);
}

} // namespace GameClient
