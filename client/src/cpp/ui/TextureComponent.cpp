/*
 * Draws one atlas picture on a quad with a material built for it in the constructor. Layout code
 * changes only the component's size and opacity; drawContent carries both, with the world
 * transform, over to the quad before rendering.
 */
#include "ui/TextureComponent.h"

#include "ui/HudMaterial.h"
#include "ui/PlayerHUD.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/SubTex>
#include <eng/UIBackdrop>

namespace GameClient {

TextureComponent::TextureComponent(const eng::Handle<eng::SubTex>& image, const std::string& name, float scale)
    : opacityUniform(nullptr), scale(scale) {
    const eng::SubTex& picture = *image;
    const HudMaterial::UVRect uv = HudMaterial::uvRect(picture);
    // Made at the unscaled size: a 64-pixel image at scale 1.5 starts as a quad of 64 and grows to
    // the component's 96 at the first draw.
    quad = new eng::UIQuad(static_cast<float>(picture.width), static_cast<float>(picture.height), name, uv.left,
                           uv.top, uv.right, uv.bottom);
    // Opacity is a uniform of the material, so components sharing one would overwrite each other's
    // value.
    eng::Handle<eng::Material> material(new eng::Material(PlayerHUD::textureMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    HudMaterial::setPageTexture(*material, picture);
    opacityUniform = material->getUniform(eng::opacityUniformName());
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Sized by its image alone: the engine's 10-pixel minimum would blow small images up.
    minimumWidth = minimumHeight = 0;
    setWidth(static_cast<int32_t>(static_cast<float>(picture.width) * scale));
    setHeight(static_cast<int32_t>(static_cast<float>(picture.height) * scale));
}

TextureComponent::~TextureComponent() {}

void TextureComponent::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void TextureComponent::drawContent(eng::Renderer& renderer) {
    // The size is set again only after a change; whole pixel counts of this range convert to float
    // exactly, so comparing with != is enough.
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    HudMaterial::setFloat(opacityUniform, opacity);
    quad->render(renderer);
}

} // namespace GameClient
