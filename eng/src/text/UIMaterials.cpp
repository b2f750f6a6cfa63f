/*
 * Builds the materials that text and UI meshes are drawn with, a new object for each call, and
 * reads the pixel size of a texture.
 */
#include "UIMaterials.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/Texture>

namespace eng {
namespace text {

Handle<Material> newTextureMaterial(const Handle<TextureKey>& texture) {
    Handle<Material> material(new Material(defaultTextureMaterialType()));
    material->setTechnique("default");
    // Without a texture, unit 0 is left unset and the caller can fill it later.
    if (texture) material->setTexture(0, texture);
    return material;
}

Handle<Material> newColorMaterial() {
    Handle<Material> material(new Material(defaultColorMaterialType()));
    material->setTechnique("default");
    return material;
}

void textureSize(const Handle<TextureKey>& texture, float& width, float& height) {
    width = texture ? static_cast<float>(texture->width) : 0.0f;
    height = texture ? static_cast<float>(texture->height) : 0.0f;
}

} // namespace text
} // namespace eng
