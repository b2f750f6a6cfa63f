/*
 * Marks interactives on screen with a pulsing icon above them or an arrow that turns toward them,
 * and shows the prompt of the current target. InteractOverlay registers with the UI manager for
 * updates and with the player's interaction tracker as a listener; it keeps its icons in a map by
 * node name. On an update every InteractIcon in the map projects its anchor through the scene's
 * camera, then places itself or hands the point to its InteractArrow. teardown has to undo the
 * registrations, which are made with handles to the overlay itself.
 */
#include "ui/InteractOverlay.h"

#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "ui/HudMaterial.h"
#include "ui/PlayerHUD.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <eng/BoundingBox>
#include <eng/Exception>
#include <eng/BoundingSphere>
#include <eng/BuiltInMaterials>
#include <eng/Camera>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/ParticleSystem>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger interactOverlayLogger("com.corvane.client.ui.InteractOverlay", __FILE__);

const float PI = 3.14159265358979f;
const char* const HINT_FONT = "opensans-semibold-dropshadow";
const char* const ARROW_IMAGE = "interact.arrow";
// Beyond this the projection has no meaningful direction: the point lies in the camera's plane.
const float MIN_W = 1e-6f;
// Icons farther off screen than this are drawn there: the projected point of a body behind the
// camera may be arbitrarily far away.
const float ICON_NDC_LIMIT = 2.0f;

// A non-finite coordinate counts as off screen on its own side (NaN to the far positive side).
float finiteOr(float value, float limit) {
    if (std::isfinite(value)) return value;
    return value < 0.0f ? -limit : limit;
}

// The result is the key of the overlay's icon map. An interactive without a node gives the empty
// string, so two of those share one entry.
std::string nodeNameOf(const Interactive& interactive) {
    const eng::Handle<SceneSpatial> node = interactive.getNode();
    return node ? node->getName() : std::string();
}

// Sized to the sprite times the scale, truncated.
void sizeTo(eng::UIComponent& component, const eng::SubTex& image, float scale) {
    // The minimum is cleared first so that it cannot stand against a small sprite's size. A sprite
    // 45 wide at scale 1.5 comes out 67 wide.
    component.minimumWidth = component.minimumHeight = 0;
    component.setOuterWidth(static_cast<int32_t>(static_cast<float>(image.width) * scale));
    component.setOuterHeight(static_cast<int32_t>(static_cast<float>(image.height) * scale));
}

// A kind that InteractImages does not know is logged but returned unchanged; InteractImages::of
// then picks its default pair.
int32_t checkedKind(const Interactive& interactive) {
    const int32_t kind = interactive.getIconKind();
    if (!InteractImages::known(kind))
        ENG_LOG_WARN(interactOverlayLogger, "Unknown interactive type %d of %s: shown as usable", kind,
                     nodeNameOf(interactive));
    return kind;
}

} // namespace

// Gives the names of two atlas images, the symbol drawn over the arrow and the icon shown without
// one. Kinds 0 and 2 have their own pair; any other value, known or not, gets the hand pair.
InteractImages InteractImages::of(int32_t kind) {
    switch (kind) {
    case 0:
        return InteractImages{"interact.arrow.skull", "character.dead"};
    case 2:
        return InteractImages{"interact.locked", "tablet.interact.locked"};
    default:
        return InteractImages{"interact.arrow.hand", "tablet.icon.interact"};
    }
}

// --- the arrow ---

InteractArrow::InteractArrow(float scale, int32_t kind)
    : arrowComponent(new eng::UIComponent("InteractArrow.arrow")),
      symbolComponent(new eng::UIComponent("InteractArrow.symbol")), scale(scale) {
    // The arrow's image stays the same for the object's life and is set here, while the symbol
    // depends on the kind and goes through setType. Both start hidden until the owning icon shows
    // them.
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(ARROW_IMAGE);
    arrowComponent->backdrop = new eng::ImageBackdrop(ARROW_IMAGE, image, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    arrowComponent->getSceneHints()->pickType = eng::PickType::NotPickable;
    sizeTo(*arrowComponent, *image, scale);
    arrowComponent->setVisible(false);
    symbolComponent->getSceneHints()->pickType = eng::PickType::NotPickable;
    setType(kind);
    symbolComponent->setVisible(false);
}

// Replaces the symbol's image and size but not its place; the next update centres it again by its
// new size.
void InteractArrow::setType(int32_t kind) {
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(InteractImages::of(kind).symbol);
    symbolComponent->backdrop = new eng::ImageBackdrop("InteractArrow", image, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    sizeTo(*symbolComponent, *image, scale);
}

// Takes the target's projected point, where the frame spans -1 to 1 both ways, and puts the
// arrow's tip on it. Well inside the frame the arrow points straight down at the target, near an
// edge it turns outward, and for a point off screen it stays at the edge and points toward it.
// Without a usable frame the last placement stays.
void InteractArrow::update(float nx, float ny, LevelScene* scene) {
    if (!scene || !scene->uiManager) return;
    const UIManager::ScreenFrame& frame = scene->uiManager->getScreenFrame();
    const int32_t hw = frame.inset.width / 2;
    const int32_t hh = frame.inset.height / 2;
    // The half sizes are divisors below.
    if (hw <= 0 || hh <= 0) return;
    const int32_t aw = arrowComponent->width;
    const int32_t ah = arrowComponent->height;
    const int32_t sw = symbolComponent->width;
    const int32_t sh = symbolComponent->height;

    // 2 lies beyond the visible range of 1, so a non-finite coordinate leads to the off-screen
    // branch.
    nx = finiteOr(nx, 2.0f);
    ny = finiteOr(ny, 2.0f);
    float theta;
    if (std::fabs(nx) <= 1.0f && std::fabs(ny) <= 1.0f) {
        // The inner box keeps the whole arrow on screen.
        const float bx = static_cast<float>(hw - aw / 2) / static_cast<float>(hw);
        const float by = static_cast<float>(hh - ah / 2) / static_cast<float>(hh);
        // In the upper left the arrow turns through "left" toward "down", never through "right".
        const float down = ny > 0.0f && nx < -bx ? 3.0f * PI / 2.0f : -PI / 2.0f;
        // w is the share of "down" in the angle: 1 inside the inner box, falling to 0 at the
        // frame's edge. With hw = 400 and aw = 80, bx is 0.9; a point at nx = 0.95, ny = 0 gives w
        // = 0.5, and the angle is halfway between right (0) and down (-PI / 2), which is -PI / 4.
        float w = 1.0f;
        float cx = nx;
        float cy = ny;
        if (std::fabs(nx) > bx) {
            w = bx < 1.0f ? 1.0f - (std::fabs(nx) - bx) / (1.0f - bx) : 0.0f;
            cx = std::max(-bx, std::min(bx, nx));
        }
        // The two shares multiply, so near a corner "down" fades faster: 0.5 across and 0.5 up
        // leave 0.25.
        if (std::fabs(ny) > by) {
            w *= by < 1.0f ? 1.0f - (std::fabs(ny) - by) / (1.0f - by) : 0.0f;
            cy = std::max(-by, std::min(by, ny));
        }
        theta = std::atan2(cy, cx);
        if (theta != down) theta = theta * (1.0f - w) + w * down;
    } else {
        // The angle is taken before the clamping, which would bend it: the point (3, 1) lies about
        // 18 degrees above the horizontal, but clamped to (1, 1) it would give 45.
        theta = std::atan2(ny, nx);
        nx = std::max(-1.0f, std::min(1.0f, nx));
        ny = std::max(-1.0f, std::min(1.0f, ny));
    }
    angle = theta;

    // From -1..1 to pixels from the inset's lower-left corner: nx = 0.5 with hw = 400 gives 600.
    const float tx = (nx + 1.0f) * static_cast<float>(hw);
    const float ty = (ny + 1.0f) * static_cast<float>(hh);
    // setLocation places the image's origin, not its tip, so the offset of the tip, (aw, ah / 2),
    // is turned by theta and subtracted. Pointing down with aw = 80 and ah = 40, rx is 20 and ry
    // is -80: the origin goes 20 left of the tip and 80 above it.
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // The middle of the arrow image's right edge is its tip: it lands on T.
    const float rx = static_cast<float>(aw) * c - (static_cast<float>(ah) / 2.0f) * s;
    const float ry = static_cast<float>(aw) * s + (static_cast<float>(ah) / 2.0f) * c;
    arrowComponent->setRotation(glm::angleAxis(theta, glm::vec3(0.0f, 0.0f, 1.0f)));
    arrowComponent->setLocation(static_cast<int32_t>(tx - rx), static_cast<int32_t>(ty - ry));
    // The symbol is centred half the arrow's height back from the tip.
    const float back = static_cast<float>(ah) / 2.0f;
    symbolComponent->setLocation(static_cast<int32_t>(tx - back * c - static_cast<float>(sw) / 2.0f),
                                 static_cast<int32_t>(ty - back * s - static_cast<float>(sh) / 2.0f));
}

// The symbol is added second so that it draws over the arrow.
void InteractArrow::addTo(eng::UIContainer& container) {
    container.add(arrowComponent);
    container.add(symbolComponent);
    arrowComponent->updateWorldTransform(false);
    symbolComponent->updateWorldTransform(false);
}

void InteractArrow::removeFrom(eng::UIContainer& container) {
    container.remove(arrowComponent, true);
    container.remove(symbolComponent, true);
}

// Icons call this on their updates, so a part is touched only when its state really changes.
void InteractArrow::setVisible(bool visible) {
    if (arrowComponent->visible != visible) arrowComponent->setVisible(visible);
    if (symbolComponent->visible != visible) symbolComponent->setVisible(visible);
}

// --- the icon ---

void InteractIcon::GatherNonPSMeshes::visitMesh(eng::Mesh* mesh) {
    // Meshes of particle systems are left out, so the extent of an effect does not raise the icon.
    // The pointers collected here are plain ones and serve only within setInteractive, which
    // clears the list before and after use.
    if (mesh && !dynamic_cast<eng::ParticleSystem*>(mesh->getParent())) meshes.push_back(mesh);
}

InteractIcon::InteractIcon(float scale, LevelScene* scene, const InteractivePtr& value)
    : eng::UIComponent("InteractIcon"), scene(scene), scale(scale) {
    // Checked first, since checkedKind dereferences the value further down.
    if (!value) throw eng::NullHandleException(__FILE__, __LINE__);
    m_sceneHints.pickType = eng::PickType::NotPickable;
    quad = new eng::UIQuad(1.0f, 1.0f, "icon.interact", 0.0f, 0.0f, 1.0f, 1.0f);
    eng::Handle<eng::Material> material(new eng::Material(PlayerHUD::textureMaterialType));
    // The technique must be current before setInteractive runs below: setPageTexture writes its
    // filter settings to the current technique and skips them without one.
    material->setTechnique("default");
    material->rebuildProgram();
    opacityUniform = material->getUniform(eng::opacityUniformName());
    saturationUniform = material->getUniform(eng::saturationUniformName());
    quad->setMaterial(material, true);
    quad->defaultColor = eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    arrow = new InteractArrow(scale, checkedKind(*value));
    minimumWidth = minimumHeight = 0;
    const int32_t side = static_cast<int32_t>(scale * 64.0f);
    setSize(side, side);
    // Comes last because it uses the quad's material and the arrow, and ends with a first update
    // that places the icon.
    setInteractive(value);
}

InteractIcon::~InteractIcon() {}

// With page false just the texture coordinates change, so the new icon must lie on the atlas page
// that is already bound.
void InteractIcon::showImages(int32_t kind, bool page) {
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(InteractImages::of(kind).icon);
    if (page) HudMaterial::setPageTexture(*quad->getMaterial(), *image);
    const HudMaterial::UVRect uv = HudMaterial::uvRect(*image);
    quad->setTexCoords(uv.left, uv.top, uv.right, uv.bottom);
}

// Ties the icon to an interactive: picks the images for its kind and measures how far above the
// node the icon belongs. The height is measured here and not on updates, which add the stored
// offset to the node's current position.
void InteractIcon::setInteractive(const InteractivePtr& value) {
    if (!value) throw eng::NullHandleException(__FILE__, __LINE__);
    const int32_t kind = checkedKind(*value);
    arrow->setType(kind);
    showImages(kind, true);
    interactive = value;
    // Minus infinity lets the first bound win whatever its height, and afterwards tells that no
    // bound was found. If the node or its spatial is missing, the value stays and makes project
    // fail, which keeps the icon hidden.
    topOffset = -std::numeric_limits<float>::infinity();

    const eng::Handle<SceneSpatial> node = interactive->getNode();
    if (!node || !node->getSpatial()) {
        ENG_LOG_ERROR(interactOverlayLogger, "Spatial not available for interacting %s", interactive);
        return;
    }
    const eng::Handle<eng::Spatial>& spatial = node->getSpatial();
    meshGatherer.meshes.clear();
    spatial->acceptVisitor(meshGatherer, true);
    for (eng::Mesh* mesh : meshGatherer.meshes) {
        const eng::Handle<eng::BoundingVolume>& bound = mesh->getWorldBound();
        if (!bound) continue;
        // The highest top of all bounds wins; a bound that is neither sphere nor box counts with
        // its centre. A box centred at y 5 with extent 1 gives 6, a sphere at 5.5 with radius 1
        // gives 6.5; for a node at y 4 the offset is 2.5 before the interactive's own icon offset.
        float top = bound->center.y;
        if (bound->getType() == eng::BoundingVolume::Sphere)
            top += static_cast<const eng::BoundingSphere&>(*bound).radius;
        else if (bound->getType() == eng::BoundingVolume::AABB)
            top += static_cast<const eng::BoundingBox&>(*bound).yExtent;
        topOffset = std::max(topOffset, top);
    }
    meshGatherer.meshes.clear();
    // Relative to the node; a node without bounded meshes anchors the icon at its own position.
    if (std::isfinite(topOffset))
        topOffset -= spatial->getWorldTranslation().y;
    else
        topOffset = 0.0f;
    topOffset += interactive->getIconOffset();
    // A step of zero places the icon at once without advancing its pulse.
    update(0.0f);
}

// Changes the images for the value's kind and leaves the held interactive and the measured height
// as they are.
void InteractIcon::refreshType(const InteractivePtr& value) {
    if (!value) return;
    const int32_t kind = checkedKind(*value);
    arrow->setType(kind);
    showImages(kind, false);
}

// Computes where the anchor above the node appears, with the frame spanning -1 to 1 both ways.
// Returns false and leaves nx and ny untouched when the scene, camera, node, spatial or a finite
// height is lacking.
bool InteractIcon::project(float& nx, float& ny) const {
    const eng::Handle<SceneSpatial> node = interactive ? interactive->getNode() : eng::Handle<SceneSpatial>();
    if (!scene || !scene->getCamera() || !node || !node->getSpatial() || !std::isfinite(topOffset)) return false;
    const glm::vec3 anchor = node->getWorldPosition() + glm::vec3(0.0f, topOffset, 0.0f);
    const glm::vec4 clip = scene->getCamera()->getViewProjectionMatrix() * glm::vec4(anchor, 1.0f);
    // A point in the camera's plane projects to no place: it is far off screen on its side.
    const float w = std::max(std::fabs(clip.w), MIN_W);
    // Dividing by the size of clip.w without its sign keeps a point behind the camera on its own
    // side: x = 3 with w = -2 gives 1.5, where the plain quotient would be -1.5.
    nx = finiteOr(clip.x / w, ICON_NDC_LIMIT);
    ny = finiteOr(clip.y / w, ICON_NDC_LIMIT);
    return true;
}

// Advances the pulse, then projects the anchor and shows either the arrow or the icon there. If
// there is no projection, both are hidden. pulseTime also drives the sideways motion of a shake.
void InteractIcon::update(float dt) {
    pulseTime += dt;
    // A triangle wave of period 1 s between 0 and 1: the size runs 64, 48, 64 at scale 1.
    const float d = std::fabs(std::fmod(2.0f * pulseTime, 2.0f) - 1.0f);
    // The second term is zero or negative, so subtracting it enlarges the icon: at scale 1, d = 1
    // gives 48 + 16 = 64 and d = 0.5 gives 48 + 8 = 56.
    const int32_t size = static_cast<int32_t>(48.0f * scale) -
                         2 * static_cast<int32_t>(d * static_cast<float>(static_cast<int32_t>(-8.0f * scale)));
    setSize(size, size);

    float nx = 0.0f;
    float ny = 0.0f;
    if (!project(nx, ny)) {
        if (visible) setVisible(false);
        arrow->setVisible(false);
        return;
    }
    // In marker mode 2 the arrow stands in for the icon. Whether it shows is decided anew on each
    // update, from the hidden flag and canInteract.
    if (interactive->getMarkerMode() == 2) {
        arrow->update(nx, ny, scene);
        if (visible) setVisible(false);
        arrow->setVisible(!hidden && interactive->canInteract(false));
        return;
    }
    if (!scene->uiManager) return;
    const UIManager::ScreenFrame& frame = scene->uiManager->getScreenFrame();
    // Limits the coordinates before they are cast to int32_t below; converting a float beyond the
    // integer's range is undefined.
    nx = std::max(-ICON_NDC_LIMIT, std::min(ICON_NDC_LIMIT, nx));
    ny = std::max(-ICON_NDC_LIMIT, std::min(ICON_NDC_LIMIT, ny));
    // The icon's lower edge sits on the projected anchor, centred across it.
    float x = (nx + 1.0f) * static_cast<float>(frame.inset.width) / 2.0f - static_cast<float>(height) / 2.0f;
    const float y = (ny + 1.0f) * static_cast<float>(frame.inset.height) / 2.0f;
    // The offset swings up to 5 pixels each way, about 9.5 times a second. The time runs down just
    // here, so it stands still while the icon cannot be projected or the arrow is in use.
    if (shaking && shakeTime > 0.0f) {
        shakeTime -= dt;
        if (shakeTime < 0.0f) shaking = false;
        x += 5.0f * std::cos(60.0f * pulseTime);
    }
    setLocation(static_cast<int32_t>(x), static_cast<int32_t>(y));
    // Shows the icon again after a failed projection. Because of this line, hiding it for longer
    // takes the hidden flag; setVisible(false) alone would last until the next update.
    if (!visible && !hidden) setVisible(true);
}

// A call during a shake starts the half second again.
void InteractIcon::shake() {
    shaking = true;
    shakeTime = 0.5f;
}

// The early return on an unchanged value keeps pushes and pops of the node's highlight in pairs;
// highlightKey carries the key from one to the other. saturation is just stored here and reaches
// the shader in drawContent.
void InteractIcon::setActive(bool value) {
    if (value == selected) return;
    selected = value;
    eng::UIComponent::setActive(value);
    const eng::Handle<SceneSpatial> node = interactive ? interactive->getNode() : eng::Handle<SceneSpatial>();
    if (selected) {
        if (node) highlightKey = node->pushHighlight();
        saturation = 1.0f;
    } else {
        if (node) node->popHighlight(highlightKey);
        saturation = 0.0f;
    }
}

void InteractIcon::setOpacity(float value) {
    opacity = value;
    if (quad) quad->updateWorldBound(false);
}

// The quad is rendered by hand, so it takes over the component's current size, world transform,
// opacity and saturation right before it draws.
void InteractIcon::drawContent(eng::Renderer& renderer) {
    if (quad->getWidth() != static_cast<float>(width) || quad->getHeight() != static_cast<float>(height))
        quad->setSize(static_cast<float>(width), static_cast<float>(height));
    const eng::EngTransform& world = getWorldTransform();
    quad->setWorldTransform(eng::EngTransform(world.rotation, world.translation, world.scale));
    HudMaterial::setFloat(opacityUniform, opacity);
    HudMaterial::setFloat(saturationUniform, saturation);
    quad->render(renderer);
}

// --- the overlay ---

InteractOverlay::InteractOverlay() { layout = nullptr; }

InteractOverlay::InteractOverlay(UIManager* manager, LevelScene* levelScene)
    : eng::UIPanel("InteractOverlay"), uiManager(manager), scene(levelScene) {
    if (!uiManager || !scene) throw eng::NullHandleException(__FILE__, __LINE__);
    // Children are placed by hand: the icons follow their interactives.
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
    minimumWidth = minimumHeight = 0;
    setLocation(frame.inset.x, frame.inset.y);
    setOuterWidth(frame.inset.width);
    setOuterHeight(frame.inset.height);

    hintBackdrop = new eng::UIComponent("HintBackdrop");
    hintBackdrop->backdrop = new eng::SolidBackdrop("HintBackdrop", eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.75f));
    hintBackdrop->minimumWidth = hintBackdrop->minimumHeight = 0;
    hintBackdrop->getSceneHints()->pickType = eng::PickType::NotPickable;
    hintBackdrop->setVisible(false);
    add(hintBackdrop);
    hintLabel = new eng::UILabel("");
    hintLabel->setName("InteractOverlay.hint");
    // The font size is 32 at scale 1 and is fixed here from the scale at construction.
    hintLabel->fontStyle = eng::FontStyle(HINT_FONT, static_cast<int32_t>(32.0f * frame.scale), false, false,
                                          eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    hintLabel->setVisible(false);
    // After the box: the text draws on top.
    add(hintLabel);

    // Registration follows the creation of the hint parts because listener calls use them. If the
    // level has no player control yet, just the updater is registered.
    const eng::Handle<InteractOverlay> self(this);
    uiManager->addUpdater(self);
    if (PlayerInteract* interactions = tracker()) {
        interactions->addInteractListener(self);
        interactions->addRangeListener(self);
    }
}

InteractOverlay::~InteractOverlay() {}

// Follows the chain from the scene to the tracker afresh at each call and gives null when a link
// is missing; callers test for that.
PlayerInteract* InteractOverlay::tracker() const {
    Level* level = scene ? scene->getLevel() : nullptr;
    return level && level->playerControl ? level->playerControl->interact.get() : nullptr;
}

// Fits the overlay to the current inset and places the hint by its label's size, so it must run
// again after the label is resized. After teardown it does nothing.
void InteractOverlay::doLayout() {
    if (!uiManager) return;
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    setLocation(inset.x, inset.y);
    setOuterWidth(inset.width);
    setOuterHeight(inset.height);
    if (!hintLabel) return;
    // A label of 200 by 30 gets a box of 210 by 34, which the offsets of -5 and -2 below centre
    // around the text.
    hintBackdrop->setSize(hintLabel->width + 10, hintLabel->height + 4);
    // Centred near the top edge (y runs up).
    hintLabel->setLocation((width - hintLabel->width) / 2, height - 2 * hintLabel->height);
    hintBackdrop->setLocation(
        static_cast<int32_t>(std::floor(static_cast<float>(hintLabel->getX()) + 0.5f)) - 5,
        static_cast<int32_t>(std::floor(static_cast<float>(hintLabel->getY()) + 0.5f)) - 2);
    hintBackdrop->updateWorldTransform(false);
}

bool InteractOverlay::update(float dt) {
    // A copy: an icon's update never changes the map, but a listener call in between might.
    const std::map<std::string, InteractIconPtr> current = icons;
    // The copied handles also keep an icon alive until the loop ends, even if its map entry goes
    // meanwhile.
    for (const auto& entry : current) entry.second->update(dt);
    return false;
}

void InteractOverlay::added(const std::vector<InteractivePtr>& interactives) {
    if (!uiManager) return;
    for (const InteractivePtr& interactive : interactives) {
        if (!interactive) continue;
        const std::string name = nodeNameOf(*interactive);
        const auto old = icons.find(name);
        // A node name already in the map has its icon replaced. The old icon and its arrow leave
        // the panel first, since without their entry they could no longer be found by name.
        if (old != icons.end()) {
            remove(old->second, true);
            old->second->getArrow()->removeFrom(*this);
            icons.erase(old);
        }
        const InteractIconPtr icon(new InteractIcon(uiManager->getScreenFrame().scale, scene, interactive));
        add(icon);
        // Over the icon.
        icon->getArrow()->addTo(*this);
        icon->update(0.0f);
        icons[name] = icon;
    }
}

void InteractOverlay::removed(const std::vector<InteractivePtr>& interactives) {
    for (const InteractivePtr& interactive : interactives) {
        if (!interactive) continue;
        const auto found = icons.find(nodeNameOf(*interactive));
        if (found == icons.end()) continue;
        // Hides the prompt along with the icon it belongs to. currentIcon keeps its handle until
        // setTarget selects another icon or none.
        if (found->second == currentIcon && hintLabel && !hintLabel->getText().empty()) showHint(false);
        remove(found->second, true);
        found->second->getArrow()->removeFrom(*this);
        // Erased last, because the calls before still reach the icon through this entry.
        icons.erase(found);
    }
}

// The lookup goes by node name, not by identity, and gives a null handle when there is no entry.
InteractIconPtr InteractOverlay::findIcon(const Interactive& interactive) const {
    const auto found = icons.find(nodeNameOf(interactive));
    return found == icons.end() ? InteractIconPtr() : found->second;
}

void InteractOverlay::showHint(bool show) {
    if (!hintLabel) return;
    hintLabel->setVisible(show);
    hintBackdrop->setVisible(show);
}

// Makes the target's icon the active one and shows its prompt; a null target clears both. A target
// without an icon is logged and leaves no icon active, but its prompt still appears.
void InteractOverlay::setTarget(const InteractivePtr& target) {
    std::string hint;
    InteractIconPtr found;
    if (target) {
        found = findIcon(*target);
        if (!found) ENG_LOG_ERROR(interactOverlayLogger, "setting unknown interactive: %s", target);
        hint = target->getPrompt();
    }
    // The old icon gives up its highlight before the new one takes its own; an unchanged icon
    // keeps it without a new push.
    if (found != currentIcon) {
        if (currentIcon) currentIcon->setActive(false);
        currentIcon = found;
        if (currentIcon) currentIcon->setActive(true);
    }
    if (currentIcon && currentIcon->getInteractive() == target) currentIcon->setInteractive(target);
    if (!hintLabel) return;
    if (!hint.empty()) {
        hintLabel->setText(hint);
        hintLabel->setSize(hintLabel->minimumWidth, hintLabel->minimumHeight);
        showHint(true);
        // Runs after the label has its new size, from which its position and the box follow.
        doLayout();
    } else {
        hintLabel->setText("");
        showHint(false);
    }
}

// While an interactive that does not complete on press is in use, its icon and prompt are put
// away. The hidden flag is set as well because the icon's update would otherwise show it again.
void InteractOverlay::useStarted(const InteractivePtr& use) {
    if (!currentIcon || !use) return;
    const InteractivePtr& target = currentIcon->getInteractive();
    if (target == use && !use->completesOnPress()) {
        currentIcon->setHidden(true);
        currentIcon->setVisible(false);
        showHint(false);
    }
    // Kind 2, the one with the locked images, answers with a shake.
    if (target && target->getIconKind() == 2) currentIcon->shake();
}

// Reverses the hiding done by useStarted, provided the interactive is still the current icon's.
// canInteract is asked again since the use may have changed the answer, and the prompt returns
// only if there is text to show.
void InteractOverlay::useEnded(const InteractivePtr& use) {
    if (!currentIcon || !use || currentIcon->getInteractive() != use || use->completesOnPress()) return;
    currentIcon->setHidden(false);
    const bool usable = use->canInteract(false);
    currentIcon->setVisible(usable);
    showHint(usable && hintLabel && !hintLabel->getText().empty());
}

void InteractOverlay::refreshInteractive(const InteractivePtr& interactive) {
    if (!interactive) return;
    if (const InteractIconPtr icon = findIcon(*interactive)) icon->refreshType(interactive);
}

// Ends the registrations made in the constructor. The tracker is reached through the scene, so
// scene is cleared after the listeners are removed, and self holds the overlay while the others
// let go of it. The nulled pointers make a second call do nothing and also stop later calls to
// added and doLayout.
void InteractOverlay::teardown() {
    const eng::Handle<InteractOverlay> self(this);
    if (scene) {
        if (PlayerInteract* interactions = tracker()) {
            interactions->removeRangeListener(self);
            interactions->removeInteractListener(self);
        }
        scene = nullptr;
    }
    if (uiManager) {
        uiManager->removeUpdater(self);
        uiManager = nullptr;
    }
}

} // namespace GameClient
