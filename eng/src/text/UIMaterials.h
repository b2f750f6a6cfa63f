// The materials and texture metrics the text and UI meshes are drawn with.
#ifndef ENG_TEXT_UIMATERIALS_H
#define ENG_TEXT_UIMATERIALS_H

#include <eng/Handle>

namespace eng {

class Material;
class TextureKey;

namespace text {

// A new material of the shared textured (or vertex-coloured) material type
// with technique "default"; the texture, when given, on unit 0.
Handle<Material> newTextureMaterial(const Handle<TextureKey>& texture);
Handle<Material> newColorMaterial();

// The pixel size of a texture key; 0 by 0 for an empty key.
void textureSize(const Handle<TextureKey>& texture, float& width, float& height);

} // namespace text
} // namespace eng

#endif
