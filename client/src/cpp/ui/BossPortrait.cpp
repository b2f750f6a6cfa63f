/*
 * Draws a boss's portrait plate as one quad, whose material gets the atlas rectangles of the
 * frame, the background, the portrait and the health fill. createMaterialType has to run before
 * the first portrait is built, because the constructor makes its material from that shared type.
 * The setters for the opacities and the percentage store values that drawContent writes to the
 * uniforms at each draw, while setPortrait changes the material at once. The quad is a plain
 * member, so visits, size and world transform are passed on to it by hand.
 */
#include "ui/BossPortrait.h"

#include "ui/HudMaterial.h"
#include "ui/TextureAtlas.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialUniformName>
#include <eng/SubTex>
#include <eng/Technique>
#include <eng/Texture>
#include <eng/TextureSettings>
#include <eng/UIBackdrop>

namespace GameClient {

namespace {

eng::Logger bossPortraitLogger("com.corvane.client.ui.BossPortrait", __FILE__);

// createMaterialType declares the uniforms with these name objects and the constructor looks them
// up with the same ones, so a new uniform needs its name here and its use in both places.
const eng::Handle<eng::MaterialUniformName> portraitOpacityName(new eng::MaterialUniformName("portraitOpacity"));
const eng::Handle<eng::MaterialUniformName> percentName(new eng::MaterialUniformName("percent"));
const eng::Handle<eng::MaterialUniformName> skinAtlasName(new eng::MaterialUniformName("skinAtlas"));
const eng::Handle<eng::MaterialUniformName> portraitAtlasName(new eng::MaterialUniformName("portraitAtlas"));
const eng::Handle<eng::MaterialUniformName> frameUVsName(new eng::MaterialUniformName("frameUVs"));
const eng::Handle<eng::MaterialUniformName> backgroundUVsName(new eng::MaterialUniformName("backgroundUVs"));
const eng::Handle<eng::MaterialUniformName> portraitUVsName(new eng::MaterialUniformName("portraitUVs"));
const eng::Handle<eng::MaterialUniformName> healthUVsName(new eng::MaterialUniformName("healthUVs"));
const eng::Handle<eng::MaterialUniformName> healthOffsetName(new eng::MaterialUniformName("healthOffset"));

// One type shared by all portraits; null before createMaterialType and after releaseMaterialType.
eng::Handle<eng::MaterialType> targetMaterialType;

// Texture unit 1 of the material's current technique: the portrait's page, smoothed.
void setBossPortraitTexture(eng::Material& material, const eng::SubTex& image) {
    material.setTexture(1, image.texture);
    // The filter and wrap settings belong to the technique, so without a current one just the
    // texture is set. Callers that want the settings must choose the technique first.
    if (!material.currentTechnique) return;
    eng::TextureUnitSettings& unit = material.currentTechnique->textureSettings->units[1];
    unit.minificationFilter = eng::MinificationFilter::BilinearNoMipMaps;
    unit.magnificationFilter = eng::MagnificationFilter::Bilinear;
    // Clamping keeps filtering at the page's border from blending in texels of the opposite edge.
    unit.wrapS = eng::WrapMode::EdgeClamp;
    unit.wrapT = eng::WrapMode::EdgeClamp;
}

} // namespace

const char* const BossPortrait::FRAME_IMAGE = "playerHud.boss.frame";
const char* const BossPortrait::BACKGROUND_IMAGE = "playerHud.boss.portrait.background";
const char* const BossPortrait::HEALTH_IMAGE = "playerHud.boss.health";
const char* const BossPortrait::DEFAULT_PORTRAIT = "character.qelturan.crop.02";

void BossPortrait::createMaterialType() {
    eng::Handle<eng::MaterialType> type = HudMaterial::newType("ui.target.frag", bossPortraitLogger);
    // Neutral starting values: full opacity, a full bar, rectangles covering the whole page and no
    // offset. The constructor replaces the rectangles and the offset for each portrait.
    type->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    type->addUniform(portraitOpacityName)->setFloat(1.0f);
    type->addUniform(percentName)->setFloat(1.0f);
    // Samplers hold texture unit numbers. The 1 for the portrait page must agree with the unit
    // that setBossPortraitTexture fills.
    type->addUniform(skinAtlasName)->setInt(0);
    type->addUniform(portraitAtlasName)->setInt(1);
    HudMaterial::setVec4(type->addUniform(frameUVsName), 0.0f, 0.0f, 1.0f, 1.0f);
    HudMaterial::setVec4(type->addUniform(backgroundUVsName), 0.0f, 0.0f, 1.0f, 1.0f);
    HudMaterial::setVec4(type->addUniform(portraitUVsName), 0.0f, 0.0f, 1.0f, 1.0f);
    HudMaterial::setVec4(type->addUniform(healthUVsName), 0.0f, 0.0f, 1.0f, 1.0f);
    HudMaterial::setVec2(type->addUniform(healthOffsetName), 0.0f, 0.0f);
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*type);
    // Stored last, so getMaterialType never hands out a type that is still being set up.
    targetMaterialType = type;
}

// Drops the handle kept here, which would otherwise last until the statics are destroyed at exit.
// No portrait can be built afterwards until createMaterialType runs again.
void BossPortrait::releaseMaterialType() { targetMaterialType = nullptr; }

const eng::Handle<eng::MaterialType>& BossPortrait::getMaterialType() { return targetMaterialType; }

BossPortrait::BossPortrait(float uiScale)
    : opacityUniform(nullptr),
      portraitOpacityUniform(nullptr),
      percentUniform(nullptr),
      scale(uiScale),
      portraitOpacity(1.0f),
      percent(1.0f),
      portraitName(DEFAULT_PORTRAIT) {
    // All four images are dereferenced below without a test, so the atlas must hold them before a
    // portrait is built.
    const eng::Handle<eng::SubTex> frame = TextureAtlas::getTexture(FRAME_IMAGE, "");
    const eng::Handle<eng::SubTex> background = TextureAtlas::getTexture(BACKGROUND_IMAGE, "");
    const eng::Handle<eng::SubTex> health = TextureAtlas::getTexture(HEALTH_IMAGE, "");
    const eng::Handle<eng::SubTex> portrait = TextureAtlas::getTexture(DEFAULT_PORTRAIT, "");

    const HudMaterial::UVRect frameUV = HudMaterial::uvRect(*frame);
    quad = new eng::UIQuad(static_cast<float>(frame->width) * scale, static_cast<float>(frame->height) * scale,
                           "BossPortrait", frameUV.left, frameUV.top, frameUV.right, frameUV.bottom);
    eng::Handle<eng::Material> material(new eng::Material(targetMaterialType));
    // Comes before the textures are set, because setBossPortraitTexture changes the sampling of
    // the current technique.
    material->setTechnique("default");
    material->rebuildProgram();
    // Two pages are bound in all, the frame's and the portrait's. The background and health
    // rectangles carry no page of their own, so those images have to share a bound page.
    HudMaterial::setPageTexture(*material, *frame);
    setBossPortraitTexture(*material, *portrait);

    HudMaterial::setVec4(material->getUniform(frameUVsName), frameUV);
    HudMaterial::setVec4(material->getUniform(backgroundUVsName), HudMaterial::uvRect(*background));
    HudMaterial::setVec4(material->getUniform(portraitUVsName), HudMaterial::uvRect(*portrait));
    HudMaterial::setVec4(material->getUniform(healthUVsName), HudMaterial::uvRect(*health));
    // Where the fill lies on the plate, in the page's UV units.
    const float pageWidth = static_cast<float>(frame->texture->width);
    const float pageHeight = static_cast<float>(frame->texture->height);
    // The offsets are in unscaled image pixels, so the UI scale plays no part. On a page of 1024 ×
    // 512 they become about 0.073 and 0.068.
    HudMaterial::setVec2(material->getUniform(healthOffsetName), 75.0f / pageWidth, 35.0f / pageHeight);

    // Kept so that drawContent can write the values without looking the uniforms up by name at
    // each draw.
    opacityUniform = material->getUniform(eng::opacityUniformName());
    percentUniform = material->getUniform(percentName);
    portraitOpacityUniform = material->getUniform(portraitOpacityName);

    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Sized by its image alone.
    minimumWidth = minimumHeight = 0;
    // The component's size is whole pixels while the quad started with fractions: a frame 201 wide
    // at scale 0.75 gives a quad of 150.75 and a width of 150. drawContent then brings the quad to
    // the component's size.
    setWidth(static_cast<int32_t>(static_cast<float>(frame->width) * scale));
    setHeight(static_cast<int32_t>(static_cast<float>(frame->height) * scale));
}

BossPortrait::~BossPortrait() {}

// The quad encloses the component's own visit: first on the way in, last on the way out. A visitor
// therefore sees properly nested pairs.
void BossPortrait::acceptVisitor(eng::Visitor& visitor, bool preOrder) {
    if (preOrder && quad) quad->acceptVisitor(visitor, true);
    eng::UIComponent::acceptVisitor(visitor, preOrder);
    if (!preOrder && quad) quad->acceptVisitor(visitor, false);
}

void BossPortrait::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void BossPortrait::setPortraitOpacity(float value) {
    portraitOpacity = value;
    if (quad) quad->updateWorldBound(false);
}

// Stored as given, without clamping; 1, the starting value, stands for a full bar.
void BossPortrait::setPercent(float value) {
    percent = value;
    if (quad) quad->updateWorldBound(false);
}

void BossPortrait::setPortrait(const std::string& imageName) {
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(imageName, "");
    // An unknown image changes nothing: the previous portrait and its name stay together.
    if (!image || !quad) return;
    portraitName = imageName;
    eng::Material& material = *quad->getMaterial();
    // Page and rectangle have to change together, since the new image may lie on another atlas
    // page. The frame's page is not touched.
    setBossPortraitTexture(material, *image);
    HudMaterial::setVec4(material.getUniform(portraitUVsName), HudMaterial::uvRect(*image));
}

void BossPortrait::drawContent(eng::Renderer& renderer) {
    // Follows a size set from outside since the last draw; comparing first avoids resizing the
    // quad at every draw.
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    // The quad has no parent to inherit a position from, so it takes the component's world
    // transform before it renders.
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    // Written before render, so the last value set since the previous draw is the one that shows.
    HudMaterial::setFloat(portraitOpacityUniform, portraitOpacity);
    HudMaterial::setFloat(opacityUniform, opacity);
    HudMaterial::setFloat(percentUniform, percent);
    quad->render(renderer);
}

} // namespace GameClient
