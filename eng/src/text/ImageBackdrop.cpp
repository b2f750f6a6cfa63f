/*
 * Draws a picture over the solid colour of a component's padding box, stretched or anchored within
 * it. Each draw lets the base class paint its colour, works out the picture's rectangle from the
 * component's current size, then places one textured quad there. That quad is made on the first
 * draw and kept, so the methods that touch it outside drawing check for it first.
 */
#include <eng/UIBackdrop>

#include "UIMaterials.h"

#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Material>
#include <eng/SubTex>

namespace eng {

ImageBackdrop::ImageBackdrop(const std::string& name, const Handle<SubTex>& image, const ColorRGBA& colour)
    : SolidBackdrop(name, colour), image(image), stretchAxis(Both), alignment(Center), opacityUniform(nullptr),
      saturationUniform(nullptr), saturation(1.0f) {}

// y points up, so the top row of the anchors sits at the top of the box.
void ImageBackdrop::computeImageRect(const UIComponent& component, float& x, float& y, float& w, float& h) const {
    const float boxWidth = static_cast<float>(component.padding.left + component.width + component.padding.right);
    const float boxHeight = static_cast<float>(component.padding.top + component.height + component.padding.bottom);
    x = y = w = h = 0.0f;
    if (stretchAxis == Both) {
        w = boxWidth;
        h = boxHeight;
        return;
    }
    // Both has already returned, so the values let through here run from Horizontal to None in the
    // enum's order; reordering the enum would change what passes.
    if (stretchAxis < Horizontal || stretchAxis > None)
        throw Exception(__FILE__, __LINE__, "Unsupported value for StretchAxis");
    const SubTex& picture = *image;
    w = stretchAxis == Horizontal ? boxWidth : static_cast<float>(picture.width);
    h = stretchAxis == Vertical ? boxHeight : static_cast<float>(picture.height);
    // An axis that is not stretched is anchored by alignment, 1 to 9 in rows of three from the top
    // left. A box 100 wide and a picture 40 wide give x = 0, 30 or 60 for the three columns.
    if (stretchAxis != Horizontal) {
        switch (alignment) {
        case 1: case 4: case 7: x = 0.0f; break;
        case 3: case 6: case 9: x = boxWidth - picture.width; break;
        case 2: case 5: case 8: x = boxWidth * 0.5f - static_cast<float>(picture.width / 2); break;
        default: throw Exception(__FILE__, __LINE__, "Unsupported value for Alignment");
        }
    }
    if (stretchAxis != Vertical) {
        switch (alignment) {
        case 7: case 8: case 9: y = 0.0f; break;
        case 4: case 5: case 6: y = boxHeight * 0.5f - static_cast<float>(picture.height / 2); break;
        case 1: case 2: case 3: y = boxHeight - picture.height; break;
        default: throw Exception(__FILE__, __LINE__, "Unsupported value for Alignment");
        }
    }
}

void ImageBackdrop::draw(Renderer& renderer, UIComponent& component) {
    SolidBackdrop::draw(renderer, component);
    float x, y, w, h;
    computeImageRect(component, x, y, w, h);
    // The rectangle is relative to the padding box; border and margin shift it to the component's
    // own origin.
    x += static_cast<float>((component.border ? component.border->left : 0) + component.margin.left);
    y += static_cast<float>((component.border ? component.border->bottom : 0) + component.margin.bottom);
    const SubTex& picture = *image;
    // Texture coordinates, material and uniforms are taken once, here; later draws only resize the
    // quad.
    if (!imageQuad) {
        imageQuad = new UIQuad(w, h, name + " standin", picture.getStartU(), picture.getStartV(), picture.getEndU(),
                               picture.getEndV());
        Handle<Material> material = text::newTextureMaterial(picture.texture);
        opacityUniform = material->getUniform(opacityUniformName());
        saturationUniform = material->getUniform(saturationUniformName());
        imageQuad->setMaterial(material, true);
        imageQuad->defaultColor = imageColour;
    } else if (w != imageQuad->getWidth() || h != imageQuad->getHeight()) {
        imageQuad->setSize(w, h);
    }
    const EngTransform& world = component.getWorldTransform();
    imageQuad->setWorldTransform(EngTransform(world.rotation, world.translation + glm::vec3(x, y, 0.0f), world.scale));
    if (opacityUniform) opacityUniform->setFloat(component.opacity);
    if (saturationUniform) saturationUniform->setFloat(saturation);
    imageQuad->render(renderer);
}

void ImageBackdrop::acceptVisitor(Visitor& visitor, bool preOrder) {
    SolidBackdrop::acceptVisitor(visitor, preOrder);
    if (imageQuad) imageQuad->acceptVisitor(visitor, preOrder);
}

// Before the first draw there is no quad, so the value is stored and picked up when draw makes
// one.
void ImageBackdrop::setImageColour(const ColorRGBA& value) {
    imageColour = value;
    if (imageQuad) imageQuad->defaultColor = value;
}

} // namespace eng
