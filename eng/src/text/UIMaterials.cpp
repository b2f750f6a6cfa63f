#include "UIMaterials.h"

#include <eng/Material>
#include <eng/Texture>

namespace eng {
namespace text {

Handle<Material> newTextureMaterial(const Handle<TextureKey>&) { return Handle<Material>(); }

Handle<Material> newColorMaterial() { return Handle<Material>(); }

void textureSize(const Handle<TextureKey>&, float& width, float& height) {
    width = 0.0f;
    height = 0.0f;
}

} // namespace text
} // namespace eng
