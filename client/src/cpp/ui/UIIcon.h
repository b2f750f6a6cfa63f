// The engine-UI component behind the HUD's square icons that can show a cooldown (ability and
// power-up icons derive from it): one atlas image on a quad drawn with the HUD icon material
// ("ui.material.frag"), inside a round mask, over a background colour, greyed while the icon is
// disabled, with a coloured wipe over a fraction of it and an optional highlight. Subclasses set
// the look's fields; every draw uploads them. Children are drawn over the icon.
//
// The engine's setActive is the icon's enabled switch.
#ifndef GAMECLIENT_UI_UIICON_H
#define GAMECLIENT_UI_UIICON_H

#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/MaterialType>
#include <eng/UIContainer>

#include <string>

namespace eng {
class MaterialUniform;
class UIQuad;
} // namespace eng

namespace GameClient {

class UIIcon : public eng::UIContainer {
public:
    // Shows the image (no fallback) at the given size. An empty name, or one that no atlas holds,
    // leaves the icon without a quad until an image is found.
    UIIcon(const std::string& imageName, int32_t width, int32_t height);
    ~UIIcon() override;

    // Builds the HUD icon material type (a second call replaces it). A missing "ui.material.frag"
    // is logged at Error.
    static void createMaterialType();
    static void releaseMaterialType();
    static const eng::Handle<eng::MaterialType>& getMaterialType();

    // Another image: nothing when `name` is the current one; the empty name shows "transparent".
    // Without a fallback an image that no atlas holds leaves the icon as it was; with one (even
    // an empty one) it shows the fallback, else the error texture.
    void setIcon(const std::string& name);
    void setIcon(const std::string& name, const std::string& fallback);

    // Enabled shows the image in colour (saturation 1), disabled in grey (0).
    void setActive(bool enabled) override;
    void setOpacity(float opacity) override;
    // The quad with the current look, then the children.
    void drawContent(eng::Renderer& renderer) override;

    const std::string& getIconName() const { return iconName; }
    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }

    eng::ColorRGBA backgroundColor;
    eng::ColorRGBA highlightColor;
    eng::ColorRGBA wipeColor;
    float iconOpacity;
    float wipePercent;
    float radius; // uploaded squared
    bool highlighted;

protected:
    float saturation;

private:
    void show(const std::string& name, const std::string* fallback);

    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform;
    eng::MaterialUniform* iconOpacityUniform;
    eng::MaterialUniform* saturationUniform;
    eng::MaterialUniform* backgroundColorUniform;
    eng::MaterialUniform* highlightColorUniform;
    eng::MaterialUniform* wipeColorUniform;
    eng::MaterialUniform* wipePercentUniform;
    eng::MaterialUniform* radiusSqUniform;
    eng::MaterialUniform* texUVsUniform;
    std::string iconName;
};
typedef eng::Handle<UIIcon> UIIconPtr;

} // namespace GameClient

#endif
