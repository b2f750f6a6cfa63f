/*
 * Runs a timed hold-to-complete action and draws its bar. ResurrectICS::update is the driver: each
 * frame it turns elapsed time into a fill and a fade, and hands the fill to the ResurrectProgress
 * it owns, which writes it to the shader when drawn. The state is also the bar's container, so its
 * own opacity fades the bar. The shared material type has to be created before the first state is
 * opened on a level with a HUD, because the bar's constructor throws without it.
 */
#include "ui/ResurrectMinigame.h"

#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/ClientHud.h"
#include "ui/HudMaterial.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <eng/BuiltInMaterials>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UIHud>

namespace {

eng::Logger resurrectMinigameLogger("com.corvane.client.ui.ResurrectMinigame", __FILE__);

const eng::Handle<eng::MaterialUniformName> resurrectPercentName(new eng::MaterialUniformName("percent"));
const eng::Handle<eng::MaterialUniformName> resurrectBackgroundName(new eng::MaterialUniformName("background"));
const eng::Handle<eng::MaterialUniformName> resurrectForegroundName(new eng::MaterialUniformName("foreground"));

// Shared by every bar; empty before createMaterialType and again after releaseMaterialType.
eng::Handle<eng::MaterialType> resurrectMaterialType;

} // namespace

namespace GameClient {

const char* const ResurrectProgress::EMPTY_IMAGE = "resurrect.bar.empty";
const char* const ResurrectProgress::FULL_IMAGE = "resurrect.bar.full";
const char* const ResurrectProgress::QUAD_NAME = "resurrection.progress";

void ResurrectProgress::createMaterialType() {
    eng::Handle<eng::MaterialType> type = HudMaterial::newType("ui.resurrect.frag", resurrectMinigameLogger);
    // These values are the type's defaults. Each bar overwrites the two image rectangles in its
    // constructor, and opacity and percent at every draw.
    type->addUniform(eng::opacityUniformName())->setFloat(1.0f);
    type->addUniform(resurrectPercentName)->setFloat(0.0f);
    HudMaterial::setVec4(type->addUniform(resurrectBackgroundName), 0.0f, 0.0f, 1.0f, 1.0f);
    HudMaterial::setVec4(type->addUniform(resurrectForegroundName), 0.0f, 0.0f, 1.0f, 1.0f);
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    HudMaterial::finishType(*type);
    // Published only once finished, so getMaterialType never hands out a half-built type.
    resurrectMaterialType = type;
}

void ResurrectProgress::releaseMaterialType() { resurrectMaterialType = nullptr; }

const eng::Handle<eng::MaterialType>& ResurrectProgress::getMaterialType() { return resurrectMaterialType; }

ResurrectProgress::ResurrectProgress() {
    const eng::Handle<eng::SubTex> emptyImage = TextureAtlas::getTexture(EMPTY_IMAGE);
    const eng::Handle<eng::SubTex> fullImage = TextureAtlas::getTexture(FULL_IMAGE);
    const eng::SubTex& empty = *emptyImage;
    const eng::SubTex& full = *fullImage;
    const HudMaterial::UVRect emptyUV = HudMaterial::uvRect(empty);
    const HudMaterial::UVRect fullUV = HudMaterial::uvRect(full);
    quad = new eng::UIQuad(static_cast<float>(empty.width), static_cast<float>(empty.height), QUAD_NAME, emptyUV.left,
                           emptyUV.top, emptyUV.right, emptyUV.bottom);
    if (!resurrectMaterialType) eng::throwNullHandleException(__LINE__);
    eng::Handle<eng::Material> material(new eng::Material(resurrectMaterialType));
    material->setTechnique("default");
    material->rebuildProgram();
    // Only the empty image's page is bound: the full image is expected on the same page.
    HudMaterial::setPageTexture(*material, empty);
    // Both rectangles are coordinates in the one bound page, which is how a single quad can show
    // two images: the full image is the foreground, the empty one the background.
    HudMaterial::setVec4(material->getUniform(resurrectForegroundName), fullUV);
    HudMaterial::setVec4(material->getUniform(resurrectBackgroundName), emptyUV);
    // Plain pointers into this bar's material, kept so that drawing needs no lookup by name.
    // Giving the quad another material would mean fetching them again.
    opacityUniform = material->getUniform(eng::opacityUniformName());
    percentUniform = material->getUniform(resurrectPercentName);
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Sized by its image alone, however small.
    minimumWidth = minimumHeight = 0;
    setWidth(empty.width);
    setHeight(empty.height);
    percent = 0.0f;
}

ResurrectProgress::~ResurrectProgress() {}

void ResurrectProgress::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

void ResurrectProgress::drawContent(eng::Renderer& renderer) {
    // Comparing floats exactly is fine here, as both sides come from whole pixel sizes; the quad
    // is resized only after a real change.
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    // The quad is not a child component, so it follows the bar only through this copy at each
    // draw.
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    // The engine draws each component with its own opacity alone: the fade of the state that
    // holds the bar would never show. The containers' opacities are taken along.
    float shown = opacity;
    // For example, a bar at 1.0 inside a state at 0.5, under a HUD root at 1.0, is drawn at 0.5.
    for (const eng::UIComponent* parent = getParentComponent(); parent; parent = parent->getParentComponent())
        shown *= parent->opacity;
    HudMaterial::setFloat(opacityUniform, shown);
    HudMaterial::setFloat(percentUniform, percent);
    quad->render(renderer);
}

ResurrectICS::ResurrectICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& reviver,
                           const eng::Handle<CharacterNode>& target)
    : owner(owner), reviver(reviver), target(target) {
    // Set ahead of the early return below, so that a state without a bar can be updated like any
    // other.
    done = false;
    result = 0;
    MainCharacterNode& hero = *reviver;
    const Level* level = hero.getLevelScene() ? hero.getLevelScene()->getLevel() : nullptr;
    UIManager* ui = level ? level->uiManager.get() : nullptr;
    const eng::Handle<ClientHud> hud = ui ? ui->getHud() : eng::Handle<ClientHud>();
    if (!hud) return;

    progress = new ResurrectProgress();
    minimumWidth = minimumHeight = 0;
    add(progress);
    const UIManager::ScreenFrame::Rect& frame = ui->getScreenFrame().inset;
    const int32_t w = progress->width;
    const int32_t h = progress->height;
    // The container takes exactly the bar's size, so centring the container centres the bar. In a
    // frame at (0, 0) of 1280 by 720, a bar 200 wide lands at x = 540, y = 180.
    setSize(w, h);
    // Engine UI coordinates, y up: centred across, the lower edge a quarter of the height up.
    setLocation(frame.x + (frame.width - w) / 2, frame.y + frame.height / 4);
    markDirty(eng::DirtyEvent::TransformChanged);
    invalidate();
    setOpacity(0.0f);
    // Comes last, once size, place and opacity are set: from here the HUD can draw the state,
    // until the end of update removes it.
    hud->addComponent(eng::Handle<eng::UIComponent>(this));
}

ResurrectICS::~ResurrectICS() {}

bool ResurrectICS::update(float seconds) {
    // An empty reviver counts as dead and an empty target as not down, so either one ends the
    // state with an abort.
    const bool reviverAlive = reviver && reviver->isAlive();
    const bool targetDown = target && !target->isAlive();
    // The fill tested here is the previous frame's. With frames of 0.5 s it reads 0.25, 0.5, 0.75
    // and 1.0 after four running frames, and the fifth call finishes.
    if (!done && percent < 1.0f && targetDown && reviverAlive) {
        elapsed += seconds;
        if (opacity < 1.0f) {
            fadeTime += seconds;
            // Capping keeps the opacity from passing 1: frames of 0.15 s give 0.75, then 0.3 s is
            // cut to 0.2 and the opacity is 1.0.
            if (fadeTime > FADE_TIME) {
                fadeTime = FADE_TIME;
                setOpacity(1.0f);
            } else {
                setOpacity(fadeTime / FADE_TIME);
            }
        }
        // Derived from the total time, not added up, and not clamped: the last running frame can
        // leave it slightly above 1, for instance 1.05 at 2.1 s.
        percent = elapsed * FILL_RATE;
        if (progress) progress->percent = percent;
        return true;
    }
    if (owner) {
        // Both characters are checked again because a full bar alone is not enough: a reviver who
        // dies on the final frame still causes an abort. The done flag is not asked, so a bar
        // already full when it is set still finishes.
        if (percent >= 1.0f && reviverAlive && targetDown) owner->finishResurrection();
        else owner->abortResurrection();
    }
    // Members are still written after the HUD lets go of the state, so the caller must hold its
    // own handle during this call.
    if (eng::UIHud* hud = getHud()) hud->removeComponent(eng::Handle<eng::UIComponent>(this), true);
    result = 0;
    return false;
}

} // namespace GameClient
