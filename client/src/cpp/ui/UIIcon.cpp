/*
 * Draws one atlas image on a quad whose material takes its look from the icon's fields. All icons
 * share one material type, which createMaterialType must build before the first icon finds an
 * image; each icon then makes its own material from it. The show method picks the image, builds
 * the quad the first time and afterwards only retargets it, while drawContent copies size,
 * transform and look into the quad before rendering. Setters therefore mostly just store a value,
 * which takes effect at the next draw.
 */
#include "ui/UIIcon.h"

#include "ui/HudMaterial.h"
#include "ui/TextureAtlas.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialUniformName>
#include <eng/SubTex>
#include <eng/UIBackdrop>

namespace {

eng::Logger uiIconLogger("com.corvane.client.ui.UIIcon", __FILE__);

// These handles are the keys both for declaring the uniforms on the type and for finding them
// again on each icon's material, so the two uses cannot drift apart.
const eng::Handle<eng::MaterialUniformName> texUVsName(new eng::MaterialUniformName("texUVs"));
const eng::Handle<eng::MaterialUniformName> atlasName(new eng::MaterialUniformName("atlas"));
const eng::Handle<eng::MaterialUniformName> radiusSqName(new eng::MaterialUniformName("radiusSq"));
const eng::Handle<eng::MaterialUniformName> iconOpacityName(new eng::MaterialUniformName("iconOpacity"));
const eng::Handle<eng::MaterialUniformName> wipePercentName(new eng::MaterialUniformName("wipePercent"));
const eng::Handle<eng::MaterialUniformName> backgroundColorName(new eng::MaterialUniformName("backgroundColor"));
const eng::Handle<eng::MaterialUniformName> highlightColorName(new eng::MaterialUniformName("highlightColor"));
const eng::Handle<eng::MaterialUniformName> wipeColorName(new eng::MaterialUniformName("wipeColor"));

eng::Handle<eng::MaterialType> iconMaterialType;

void setColour(eng::MaterialUniform* uniform, const eng::ColorRGBA& c) {
    GameClient::HudMaterial::setVec4(uniform, c.r, c.g, c.b, c.a);
}

} // namespace

namespace GameClient {

// The values given here are defaults of the type. An icon replaces the texture rectangle in show
// and the look in drawContent; gamma is not uploaded by this class. Icons that already have a quad
// keep the material they made when a second call replaces the type.
void UIIcon::createMaterialType() {
    eng::Handle<eng::MaterialType> type = HudMaterial::newType("ui.material.frag", uiIconLogger);
    HudMaterial::setVec4(type->addUniform(texUVsName), 0.0f, 0.0f, 1.0f, 1.0f);
    // The sampler reads texture unit 0.
    type->addUniform(atlasName)->setInt(0);
    type->addUniform(radiusSqName)->setFloat(1.0f);
    type->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    type->addUniform(eng::saturationUniformName())->setFloat(0.0f);
    type->addUniform(iconOpacityName)->setFloat(1.0f);
    type->addUniform(wipePercentName)->setFloat(0.0f);
    HudMaterial::setVec4(type->addUniform(backgroundColorName), 0.0f, 0.0f, 0.0f, 0.0f);
    HudMaterial::setVec4(type->addUniform(highlightColorName), 0.0f, 0.0f, 0.0f, 0.0f);
    HudMaterial::setVec4(type->addUniform(wipeColorName), 0.0f, 0.0f, 0.0f, 0.0f);
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*type);
    // Published only once finished, so getMaterialType does not hand out a half-built type.
    iconMaterialType = type;
}

// Drops the shared handle; createMaterialType has to run again before another icon builds its
// quad.
void UIIcon::releaseMaterialType() { iconMaterialType = nullptr; }

const eng::Handle<eng::MaterialType>& UIIcon::getMaterialType() { return iconMaterialType; }

UIIcon::UIIcon(const std::string& imageName, int32_t w, int32_t h)
    : backgroundColor(0.0f, 0.0f, 0.0f, 0.0f),
      highlightColor(0.0f, 0.0f, 0.0f, 0.0f),
      wipeColor(0.0f, 0.0f, 0.0f, 0.0f),
      iconOpacity(1.0f),
      wipePercent(0.0f),
      radius(1.0f),
      highlighted(false),
      saturation(1.0f),
      opacityUniform(nullptr),
      iconOpacityUniform(nullptr),
      saturationUniform(nullptr),
      backgroundColorUniform(nullptr),
      highlightColorUniform(nullptr),
      wipeColorUniform(nullptr),
      wipePercentUniform(nullptr),
      radiusSqUniform(nullptr),
      texUVsUniform(nullptr) {
    // Runs after the uniform pointers are nulled, since it fills them in. The quad it builds has
    // the size the container holds at this moment; the first draw corrects it to w by h.
    show(imageName, nullptr);
    // Sized by its owner alone, however small.
    minimumWidth = minimumHeight = 0;
    setWidth(w);
    setHeight(h);
}

UIIcon::~UIIcon() {}

void UIIcon::setIcon(const std::string& name) { show(name, nullptr); }

void UIIcon::setIcon(const std::string& name, const std::string& fallback) { show(name, &fallback); }

void UIIcon::show(const std::string& name, const std::string* fallback) {
    // The current name starts empty, so an empty name given at construction ends here and no quad
    // is made. The same name with a different fallback also changes nothing.
    if (name == iconName) return;
    eng::Handle<eng::SubTex> image;
    if (name.empty())
        image = TextureAtlas::getTexture("transparent", "");
    else if (fallback)
        image = TextureAtlas::getTexture(name, *fallback);
    else
        image = TextureAtlas::findSubTexture(name);
    // Leaves before the name is recorded, so asking again for an image that was not found repeats
    // the lookup.
    if (!image) return;
    // Records the name asked for, even when the fallback was shown. Asking for it again does not
    // look for the real image; another name has to be set in between.
    iconName = name;
    const HudMaterial::UVRect uv = HudMaterial::uvRect(*image);
    // The material stays the same, so the stored uniform pointers remain valid. Page texture, quad
    // coordinates and the texUVs uniform have to change together, or the icon would sample the
    // wrong part of an atlas page.
    if (quad) {
        HudMaterial::setPageTexture(*quad->getMaterial(), *image);
        quad->setTexCoords(uv.left, uv.top, uv.right, uv.bottom);
        HudMaterial::setVec4(texUVsUniform, uv);
        return;
    }
    quad = new eng::UIQuad(static_cast<float>(width), static_cast<float>(height), "tablet.icon", uv.left, uv.top,
                           uv.right, uv.bottom);
    eng::Handle<eng::Material> material(new eng::Material(iconMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    HudMaterial::setPageTexture(*material, *image);
    // Uniforms are looked up once and kept as plain pointers into this material, which the quad
    // holds from setMaterial on. Giving the quad another material would require fetching them all
    // again.
    texUVsUniform = material->getUniform(texUVsName);
    HudMaterial::setVec4(texUVsUniform, uv);
    opacityUniform = material->getUniform(eng::opacityUniformName());
    iconOpacityUniform = material->getUniform(iconOpacityName);
    saturationUniform = material->getUniform(eng::saturationUniformName());
    backgroundColorUniform = material->getUniform(backgroundColorName);
    highlightColorUniform = material->getUniform(highlightColorName);
    wipeColorUniform = material->getUniform(wipeColorName);
    wipePercentUniform = material->getUniform(wipePercentName);
    radiusSqUniform = material->getUniform(radiusSqName);
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
}

void UIIcon::setActive(bool enabled) {
    eng::UIContainer::setActive(enabled);
    // Overwrites whatever saturation a subclass had set; the next draw uploads it.
    saturation = enabled ? 1.0f : 0.0f;
}

void UIIcon::setOpacity(float value) {
    // Stores the value without calling the base class; the uniform receives it in drawContent.
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void UIIcon::drawContent(eng::Renderer& renderer) {
    if (quad) {
        // Exact comparison works here because both sides come from the same integer-to-float
        // conversion, so an unchanged size skips the resize.
        if (static_cast<float>(width) != quad->getWidth() || static_cast<float>(height) != quad->getHeight())
            quad->setSize(static_cast<float>(width), static_cast<float>(height));
        const eng::EngTransform& world = getWorldTransform();
        // The quad is not attached as a child, so it gets the icon's world transform by hand
        // before each render.
        quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
        HudMaterial::setFloat(opacityUniform, opacity);
        HudMaterial::setFloat(iconOpacityUniform, iconOpacity);
        HudMaterial::setFloat(saturationUniform, saturation);
        setColour(backgroundColorUniform, backgroundColor);
        // Switching the highlight off uploads a transparent colour and leaves highlightColor
        // untouched, ready for the next time it is switched on.
        setColour(highlightColorUniform, highlighted ? highlightColor : eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        setColour(wipeColorUniform, wipeColor);
        HudMaterial::setFloat(wipePercentUniform, wipePercent);
        // A radius of 0.5 is uploaded as 0.25.
        HudMaterial::setFloat(radiusSqUniform, radius * radius);
        quad->render(renderer);
    }
    // Comes last so that children lie over the icon, and runs even without a quad, so they are
    // still drawn.
    eng::UIContainer::drawContent(renderer);
}

} // namespace GameClient
