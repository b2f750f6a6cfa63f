// The picture of the HUD's target panel: the boss plate with the target's portrait, its
// background and the health fill, drawn as one quad (mesh "BossPortrait") with the "ui.target.frag"
// material from four atlas images. The frame image "playerHud.boss.frame" sizes the quad (times
// the UI scale, truncated); the frame, background and health images must lie on one atlas page,
// the portrait may lie on any.
//
// The component's opacity fades the whole, the portrait opacity only the portrait (the target
// panel's low-health pulse), the percent fills the health image from the left. Main thread only.
#ifndef GAMECLIENT_UI_BOSSPORTRAIT_H
#define GAMECLIENT_UI_BOSSPORTRAIT_H

#include <eng/Handle>
#include <eng/MaterialType>
#include <eng/UIComponent>

#include <string>

namespace eng {
class MaterialUniform;
class UIQuad;
} // namespace eng

namespace GameClient {

class BossPortrait : public eng::UIComponent {
public:
    static const char* const FRAME_IMAGE;
    static const char* const BACKGROUND_IMAGE;
    static const char* const HEALTH_IMAGE;
    // Shown until the first monster target names its own.
    static const char* const DEFAULT_PORTRAIT;

    // Builds the target material type (a second call replaces it). Called once at start-up, with
    // the other HUD material types; a missing "ui.target.frag" is logged at Error.
    static void createMaterialType();
    static void releaseMaterialType();
    static const eng::Handle<eng::MaterialType>& getMaterialType();

    // Needs the material type and the atlases (a missing image gives the atlas's fallback).
    explicit BossPortrait(float scale);
    ~BossPortrait() override;

    // The quad is visited with the component: before it when parents go first, after it
    // otherwise.
    void acceptVisitor(eng::Visitor& visitor, bool preOrder) override;
    // Reaches the quad's "opacity" at the next draw.
    void setOpacity(float opacity) override;
    void drawContent(eng::Renderer& renderer) override;

    virtual void setPortraitOpacity(float value);
    // The atlas image on texture unit 1 and its UV rectangle in "portraitUVs".
    virtual void setPortrait(const std::string& imageName);
    virtual void setPercent(float value);

    float getPortraitOpacity() const { return portraitOpacity; }
    float getPercent() const { return percent; }
    const std::string& getPortraitName() const { return portraitName; }
    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }

private:
    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform;
    eng::MaterialUniform* portraitOpacityUniform;
    eng::MaterialUniform* percentUniform;
    float scale;
    float portraitOpacity;
    float percent;
    std::string portraitName;
};
typedef eng::Handle<BossPortrait> BossPortraitPtr;

} // namespace GameClient

#endif
