// One image of the UI texture atlases as an engine UI component: a flat quad drawn with the HUD
// texture material, sized to the image times a scale (truncated toward zero). The quad follows
// later size changes of the component on the next draw. The player HUD's plates, the pulse over an
// ability icon and the like.
#ifndef GAMECLIENT_UI_TEXTURECOMPONENT_H
#define GAMECLIENT_UI_TEXTURECOMPONENT_H

#include <eng/Handle>
#include <eng/UIComponent>

#include <string>

namespace eng {
class MaterialUniform;
class SubTex;
class UIQuad;
} // namespace eng

namespace GameClient {

class TextureComponent : public eng::UIComponent {
public:
    // `image` normally comes from TextureAtlas::getTexture; an empty one throws
    // eng::NullHandleException. `name` names the quad's mesh. Needs PlayerHUD's material types.
    TextureComponent(const eng::Handle<eng::SubTex>& image, const std::string& name, float scale);
    ~TextureComponent() override;

    // Not clamped; reaches the quad's "opacity" at the next draw.
    void setOpacity(float opacity) override;
    void drawContent(eng::Renderer& renderer) override;

    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }
    float getScale() const { return scale; }

private:
    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform;
    float scale;
};
typedef eng::Handle<TextureComponent> TextureComponentPtr;

} // namespace GameClient

#endif
