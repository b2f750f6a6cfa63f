/*
 * Draws the bar as one quad whose material holds the coordinates of both pictures, so that a
 * single fraction decides how much of the full one shows. The constructor builds quad, material
 * and hidden label and keeps pointers to the two uniforms that change. drawContent writes opacity
 * and fraction into them from the current fields, while the number changes only when updateLabel
 * is called.
 */
#include "ui/TeamPlayerHealthBar.h"

#include "ui/HudMaterial.h"
#include "ui/PlayerHUD.h"
#include "ui/PlayerStatusBar.h"
#include "ui/TextureAtlas.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/SubTex>
#include <eng/Texture>
#include <eng/UIBackdrop>
#include <eng/UILabel>

namespace GameClient {

TeamPlayerHealthBar::TeamPlayerHealthBar(const std::string& fullImage, const std::string& emptyImage, float scale)
    : current(0.0f), maximum(1.0f), opacityUniform(nullptr), percentUniform(nullptr) {
    // The bar places its label itself.
    layout = nullptr;
    const eng::Handle<eng::SubTex> full = TextureAtlas::getTexture(fullImage, "");
    const eng::Handle<eng::SubTex> empty = TextureAtlas::getTexture(emptyImage, "");
    const HudMaterial::UVRect emptyUV = HudMaterial::uvRect(*empty);
    const float w = static_cast<float>(empty->width) * scale;
    const float h = static_cast<float>(empty->height) * scale;
    quad = new eng::UIQuad(w, h, "playerHud.teamPlayerStatus", emptyUV.left, emptyUV.top, emptyUV.right,
                           emptyUV.bottom);
    eng::Handle<eng::Material> material(new eng::Material(PlayerHUD::verticalHealthMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    // One page texture is bound for both rectangles, so a full image from another page would show
    // that page's coordinates on the wrong picture.
    HudMaterial::setPageTexture(*material, *empty);
    HudMaterial::setVec4(material->getUniform(HudUniformNames::fullUVs), HudMaterial::uvRect(*full));
    HudMaterial::setVec4(material->getUniform(HudUniformNames::emptyUVs), emptyUV);
    // Two texels across and three down, on the empty image's page.
    const eng::TextureKey& page = *empty->texture;
    // Texels become texture coordinates here: on a 1024 x 512 page the padding is 2/1024 across
    // and 3/512 down.
    HudMaterial::setVec2(material->getUniform(HudUniformNames::padding), 2.0f / static_cast<float>(page.width),
                         3.0f / static_cast<float>(page.height));
    // Plain pointers into this material: giving the quad another material means fetching both
    // again.
    opacityUniform = material->getUniform(eng::opacityUniformName());
    percentUniform = material->getUniform(HudUniformNames::percent);
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

    label = new eng::UILabel(" ");
    label->fontStyle = eng::FontStyle("opensans-semibold-dropshadow-stroke", static_cast<int32_t>(scale * 14.0f), false,
                                      false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    label->updateStyle();
    label->setVisible(false);
    add(label);
    // Sized by its image alone, however small.
    minimumWidth = minimumHeight = 0;
    // The component's size is whole pixels while the quad was made with the fraction: 33 texels at
    // scale 1.5 give a quad of 49.5 and a width of 49, which the first draw carries over to the
    // quad.
    setWidth(static_cast<int32_t>(w));
    setHeight(static_cast<int32_t>(h));
}

TeamPlayerHealthBar::~TeamPlayerHealthBar() {}

void TeamPlayerHealthBar::updateLabel() { placeBarLabel(*label, width, height, current, maximum); }

void TeamPlayerHealthBar::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void TeamPlayerHealthBar::drawContent(eng::Renderer& renderer) {
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    HudMaterial::setFloat(opacityUniform, opacity);
    // Not clamped: 30 of 120 gives 0.25, and a maximum of 0 gives an empty bar instead of a
    // division by zero.
    HudMaterial::setFloat(percentUniform, maximum > 0.0f ? current / maximum : 0.0f);
    quad->render(renderer);
    // The base class draws the children, so the label comes after the quad and lies over it.
    eng::UIContainer::drawContent(renderer);
}

} // namespace GameClient
