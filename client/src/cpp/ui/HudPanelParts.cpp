/*
 * Makes and updates the image components and key captions of the HUD's panels. makeImage creates a
 * component and fills it through showImage, which can be called again later to swap the image.
 * makeLabel and setLabelText leave a label as large as its text, which placeKeyCaption relies on
 * to centre it. keyCaption supplies the text of such a caption.
 */
#include "ui/HudPanelParts.h"

#include "ui/TextureAtlas.h"
#include "util/Configuration.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Key>
#include <eng/Logger>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

namespace GameClient {
namespace HudPanelParts {

namespace {
eng::Logger hudPanelPartsLogger("com.corvane.client.ui.HudPanelParts", __FILE__);
} // namespace

eng::FontStyle keyCaptionStyle() {
    return eng::FontStyle("opensans-semibold-dropshadow", 12, false, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

void showImage(eng::UIComponent& component, const std::string& backdropName, const std::string& imageName) {
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(imageName);
    component.backdrop = new eng::ImageBackdrop(backdropName, image, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    component.setOuterWidth(image->width);
    component.setOuterHeight(image->height);
}

eng::Handle<eng::UIComponent> makeImage(const std::string& backdropName, const std::string& imageName) {
    eng::Handle<eng::UIComponent> component(new eng::UIComponent(backdropName));
    // Cleared before showImage sets the size, so that no minimum stands against the size of a
    // small image.
    component->minimumWidth = component->minimumHeight = 0;
    showImage(*component, backdropName, imageName);
    return component;
}

eng::Handle<eng::UILabel> makeLabel(const std::string& text, const eng::FontStyle& style) {
    eng::Handle<eng::UILabel> label(new eng::UILabel(text));
    label->fontStyle = style;
    // The order counts: the style is applied, the minimum size is worked out with it, and that
    // size is then copied to the label.
    label->updateStyle();
    label->updateMinimumSize();
    label->setSize(label->minimumWidth, label->minimumHeight);
    return label;
}

void setLabelText(eng::UILabel& label, const std::string& text) {
    label.setText(text);
    label.updateMinimumSize();
    label.setSize(label.minimumWidth, label.minimumHeight);
}

std::string keyCaption(const Configuration* configuration, int32_t action) {
    if (!configuration) return eng::Key::shortName(eng::KEY_UNSET);
    try {
        return eng::Key::shortName(configuration->getKeyBinding(static_cast<PlayerAction>(action)));
    } catch (const eng::Exception& e) {
        // A hand-edited binding that names no key: the caption says so rather than the HUD failing.
        ENG_LOG_WARN(hudPanelPartsLogger, "no key for the binding of action %d: %s", action, e.what());
        return eng::Key::shortName(eng::KEY_UNSET);
    }
}

void placeKeyCaption(eng::UILabel& label, int32_t panelWidth) {
    // For a panel 64 wide and a label of 20 by 14, x = (64 - 20) / 2 + 2 = 24 and y = 6 - 14 = -8,
    // so the label's top is at 6.
    label.setLocation((panelWidth - label.width) / 2 + 2, 6 - label.height);
}

} // namespace HudPanelParts
} // namespace GameClient
