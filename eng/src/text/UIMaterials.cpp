#include "UIMaterials.h"

#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/Texture>

namespace eng {
namespace text {

Handle<Material> newTextureMaterial(const Handle<TextureKey>& texture) {
    Handle<Material> material(new Material(defaultTextureMaterialType()));
    material->setTechnique("default");
    if (texture) material->setTexture(0, texture);
    return material;
}

Handle<Material> newColorMaterial() {
    Handle<Material> material(new Material(defaultColorMaterialType()));
    material->setTechnique("default");
    return material;
}

void textureSize(const Handle<TextureKey>&, float& width, float& height) {
    width = 0.0f;
    height = 0.0f;
}

} // namespace text
} // namespace eng
