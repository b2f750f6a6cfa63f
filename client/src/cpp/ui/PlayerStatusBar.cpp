/*
 * Draws a status bar as one textured quad whose shader fills it to a fraction, with a
 * "current/maximum" label on top. setValues jumps straight to the new fraction, while setCurrent
 * and setMaximum leave a gap between the displayed and the target fraction that update closes over
 * time. drawContent then hands the displayed fraction and the opacity to the material's uniforms.
 * The HUD's material types and the atlas images must exist before a bar is constructed.
 */
#include "ui/PlayerStatusBar.h"

#include "ui/HudMaterial.h"
#include "ui/PlayerHUD.h"
#include "ui/TextureAtlas.h"

#include <eng/BuiltInMaterials>
#include <eng/Format>
#include <eng/Material>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <cmath>

namespace GameClient {

namespace {

// Measured in fractions of the bar, not in health or energy points.
const float SNAP = 0.00001f;
const float ANIMATION_SECONDS = 1.0f;

} // namespace

// The casts drop decimals, so 99.9 of 100 reads "99/100". The minimum size depends on the new text
// and the position on the new size, so the order of these steps matters. A 60 x 16 label on a 200
// x 20 bar lands at x 70, y 0.
void placeBarLabel(eng::UILabel& label, int32_t barWidth, int32_t barHeight, float current, float maximum) {
    label.setText(eng::formatString("%d/%d", static_cast<int>(current), static_cast<int>(maximum)));
    label.updateMinimumSize();
    label.setSize(label.minimumWidth, label.minimumHeight);
    label.setX((barWidth - label.width) / 2);
    label.setY((barHeight - label.height) / 2 - 2);
}

PlayerStatusBar::PlayerStatusBar(const eng::Handle<eng::SubTex>& image)
    : opacityUniform(nullptr),
      percentUniform(nullptr),
      maximum(1.0f),
      current(0.0f),
      animationTime(0.0f),
      startFraction(0.0f),
      displayedFraction(0.0f),
      animating(false) {
    // The bar places its label itself.
    layout = nullptr;
    const eng::SubTex& picture = *image;
    const HudMaterial::UVRect uv = HudMaterial::uvRect(picture);
    quad = new eng::UIQuad(static_cast<float>(picture.width), static_cast<float>(picture.height), "playerHud.status",
                           uv.left, uv.top, uv.right, uv.bottom);
    eng::Handle<eng::Material> material(new eng::Material(PlayerHUD::statusMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    HudMaterial::setPageTexture(*material, picture);
    HudMaterial::setVec4(material->getUniform(HudUniformNames::barUV), uv);
    // Kept so that drawContent can write them without a lookup. They belong to this material, so
    // giving the quad another one means fetching both again.
    opacityUniform = material->getUniform(eng::opacityUniformName());
    percentUniform = material->getUniform(HudUniformNames::percent);
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

    label = new eng::UILabel(" ");
    label->setName("PlayerStatusBar.label");
    label->fontStyle = eng::FontStyle("opensans-semibold-dropshadow-stroke", 14, false, false,
                                      eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    label->updateStyle();
    add(label);
    // Sized by its image alone, however small.
    minimumWidth = minimumHeight = 0;
    setWidth(picture.width);
    setHeight(picture.height);
}

PlayerStatusBar::~PlayerStatusBar() {}

// A maximum of 0 gives an empty bar instead of a division by zero.
float PlayerStatusBar::targetFraction() const { return maximum > 0.0f ? current / maximum : 0.0f; }

void PlayerStatusBar::snapOrAnimate() {
    const float target = targetFraction();
    if (std::fabs(target - displayedFraction) < SNAP) {
        displayedFraction = target;
        animating = false;
    } else {
        animating = true;
    }
}

void PlayerStatusBar::setValues(float c, float m) {
    maximum = m > 0.0f ? m : 0.0f;
    current = c > 0.0f ? c : 0.0f;
    // Start, displayed and target fractions become equal, so no animation is left to run.
    startFraction = displayedFraction = targetFraction();
    animationTime = 0.0f;
    animating = false;
    updateLabel();
}

void PlayerStatusBar::setCurrent(float value) {
    // From the previous target, not from the fill on screen.
    startFraction = targetFraction();
    animationTime = 0.0f;
    current = value > 0.0f ? value : 0.0f;
    snapOrAnimate();
    updateLabel();
}

void PlayerStatusBar::setMaximum(float value) {
    maximum = value > 0.0f ? value : 0.0f;
    // The start fraction and the clock stay as they are, so a running animation keeps its pace and
    // only changes its target.
    snapOrAnimate();
    updateLabel();
}

void PlayerStatusBar::updateLabel() { placeBarLabel(*label, width, height, current, maximum); }

void PlayerStatusBar::advance(float dt) {
    animationTime += dt;
    const float target = targetFraction();
    // Capped at 1, so a long frame ends on the target instead of passing it. From 0.8 to 0.4, 0.25
    // s gives 0.8 - 0.4 * 0.25 = 0.7.
    const float k = animationTime < ANIMATION_SECONDS ? animationTime / ANIMATION_SECONDS : 1.0f;
    displayedFraction = startFraction + (target - startFraction) * k;
    snapOrAnimate();
}

bool PlayerStatusBar::update(float dt) {
    if (animating) advance(dt);
    return false;
}

void PlayerStatusBar::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void PlayerStatusBar::drawContent(eng::Renderer& renderer) {
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    // The quad is not added as a child, so it gets the bar's world transform by hand at each draw.
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    HudMaterial::setFloat(opacityUniform, opacity);
    HudMaterial::setFloat(percentUniform, displayedFraction);
    // Drawn before the container's content so that the label ends up over the bar.
    quad->render(renderer);
    eng::UIContainer::drawContent(renderer);
}

PlayerHealthBar::PlayerHealthBar() : PlayerStatusBar(TextureAtlas::getTexture("playerHud.main.health")) {}

PlayerEnergyBar::PlayerEnergyBar() : PlayerStatusBar(TextureAtlas::getTexture("playerHud.main.energy")) {}

} // namespace GameClient
