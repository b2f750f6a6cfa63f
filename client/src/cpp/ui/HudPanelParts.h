// Pieces shared by the player HUD's small square panels (relic, swap-character and power-up):
// components that show one atlas image at its own pixel size, and the key captions below them.
#ifndef GAMECLIENT_UI_HUDPANELPARTS_H
#define GAMECLIENT_UI_HUDPANELPARTS_H

#include <eng/Handle>
#include <eng/TextTypes>

#include <cstdint>
#include <string>

namespace eng {
class UIComponent;
class UILabel;
} // namespace eng

namespace GameClient {

class Configuration;

namespace HudPanelParts {

// The caption style of the keys: white "opensans-semibold-dropshadow" 12, not scaled.
eng::FontStyle keyCaptionStyle();

// Gives the component a new backdrop, the image (no fallback) over a transparent fill, and the
// image's pixel size as its outer size.
void showImage(eng::UIComponent& component, const std::string& backdropName, const std::string& imageName);
// A new component showing the image as above.
eng::Handle<eng::UIComponent> makeImage(const std::string& backdropName, const std::string& imageName);

// A label of that text and style, sized to its text.
eng::Handle<eng::UILabel> makeLabel(const std::string& text, const eng::FontStyle& style);
// Sets the text and sizes the label to it.
void setLabelText(eng::UILabel& label, const std::string& text);

// The short name of the key bound to the player action, "UNSET" when there is no configuration,
// no key, or the stored binding names no key.
std::string keyCaption(const Configuration* configuration, int32_t action);
// The caption below a panel of that width: centred 2 pixels right of the middle, its top edge 6
// pixels above the panel's bottom edge.
void placeKeyCaption(eng::UILabel& label, int32_t panelWidth);

} // namespace HudPanelParts
} // namespace GameClient

#endif
