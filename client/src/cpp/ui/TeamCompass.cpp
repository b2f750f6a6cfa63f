/*
 * Points at teammates who are off screen, with an arrow and a small portrait at the viewport's
 * border. Character notices from the scene reach TeamCompass through a private listener, and the
 * compass keeps one TeamArrow per character name. Each arrow is an updater of its own: every frame
 * it projects its character, then hides or places its two panels, which are children of the
 * compass. Removing an arrow or tearing down the compass therefore has to detach arrows from the
 * UI manager as well as drop them.
 */
#include "ui/TeamCompass.h"

#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <eng/Camera>
#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/UIBackdrop>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger teamCompassLogger("com.corvane.client.ui.TeamCompass", __FILE__);

const char* const COMPASS_ARROW_IMAGE = "team.arrow.foreground";
// Sizes and margin are in pixels at scale 1; they are multiplied by the screen frame's scale where
// they are used.
const float COMPASS_ARROW_SIZE = 90.0f;
const float COMPASS_PORTRAIT_SIZE = 42.0f;
const float COMPASS_ARROW_OPACITY = 0.6f;
const float COMPASS_BORDER_MARGIN = 50.0f;
// Within this of 0, w puts the character on the camera's own plane: no screen point at all.
const float COMPASS_MIN_W = 1e-6f;

const eng::ColorRGBA COMPASS_CLEAR(0.0f, 0.0f, 0.0f, 0.0f);

// The hero's small portrait: "team." and the hero's definition name without its tier number
// ("character.knight.03" -> "team.character.knight"), so an upgrade keeps its picture.
std::string compassPortraitImage(const CharacterNode& node) { return "team." + stripNumberSuffix(node.getCharacterName()); }

// With no layout and no minimum size, the panel's place and size are left to TeamArrow. It is not
// pickable, so it does not catch clicks meant for the level.
eng::Handle<eng::UIPanel> makeCompassPanel(const std::string& name) {
    eng::Handle<eng::UIPanel> panel(new eng::UIPanel(name));
    panel->layout = nullptr;
    panel->minimumWidth = panel->minimumHeight = 0;
    panel->getSceneHints()->pickType = eng::PickType::NotPickable;
    return panel;
}

// The compass's own listener on the level scene; the local player's character is not its
// business.
class TeamCompassCharacterListener : public CharacterListener {
public:
    explicit TeamCompassCharacterListener(TeamCompass* compass) : compass(compass) {}
    void characterAdded(const eng::Handle<CharacterNode>& node) override {
        if (compass && node && !node->isMainCharacter()) compass->addArrow(node);
    }
    void characterRemoved(const eng::Handle<CharacterNode>& node) override {
        if (compass && node && !node->isMainCharacter()) compass->removeArrow(node);
    }
    void characterSwapped(const eng::Handle<CharacterNode>& node) override {
        if (compass && node && !node->isMainCharacter()) compass->refreshArrowPortrait(node);
    }
    // The compass leaves the scene's listeners in its detach; a notice already on its way finds
    // no compass.
    void forget() { compass = nullptr; }

private:
    // Not owned. Null once forget has run, which is why the three notices test it first.
    TeamCompass* compass;
};

} // namespace

// --- TeamArrow ---

TeamArrow::TeamArrow(UIManager* manager, LevelScene* levelScene, const eng::Handle<CharacterNode>& node)
    : uiManager(manager), scene(levelScene), character(node) {
    // character is not reset afterwards, so this check is what lets update use it without testing
    // it again.
    if (!uiManager || !character) throw eng::NullHandleException(__FILE__, __LINE__);
    const float s = uiManager->getScreenFrame().scale;
    arrow = makeCompassPanel("TeamArrow.arrow");
    portrait = makeCompassPanel("TeamArrow.portrait");

    const eng::Handle<eng::SubTex> arrowImage = TextureAtlas::getTexture(COMPASS_ARROW_IMAGE, "");
    if (arrowImage) {
        eng::Handle<eng::ImageBackdrop> backdrop(new eng::ImageBackdrop(COMPASS_ARROW_IMAGE, arrowImage, COMPASS_CLEAR));
        eng::ColorRGBA colour;
        // A player index without a team colour only costs the tint: the arrow keeps its picture's
        // own colours and still works.
        if (TeamCompass::teamColour(character->playerIndex, colour))
            backdrop->setImageColour(colour);
        else
            ENG_LOG_WARN(teamCompassLogger, "Team character index out of bounds: %d", character->playerIndex);
        arrow->backdrop = backdrop;
    }
    arrow->setOuterWidth(static_cast<int32_t>(COMPASS_ARROW_SIZE * s));
    arrow->setOuterHeight(static_cast<int32_t>(COMPASS_ARROW_SIZE * s));
    arrow->setOpacity(COMPASS_ARROW_OPACITY);

    const eng::Handle<eng::SubTex> picture = TextureAtlas::getTexture(compassPortraitImage(*character), "");
    if (picture) portrait->backdrop = new eng::ImageBackdrop("team.arrow.portrait", picture, COMPASS_CLEAR);
    portrait->setOuterWidth(static_cast<int32_t>(COMPASS_PORTRAIT_SIZE * s));
    portrait->setOuterHeight(static_cast<int32_t>(COMPASS_PORTRAIT_SIZE * s));

    uiManager->addUpdater(this);
}

TeamArrow::~TeamArrow() {}

void TeamArrow::refreshPortrait(const eng::Handle<CharacterNode>& node) {
    if (!node) return;
    const eng::Handle<eng::SubTex> picture = TextureAtlas::getTexture(compassPortraitImage(*node), "");
    // When the atlas has no picture for the new hero, the old portrait stays.
    if (picture) portrait->backdrop = new eng::ImageBackdrop("team.portrait", picture, COMPASS_CLEAR);
}

// Ends the per-frame updates, so it has to run before the arrow is dropped; removeArrow and the
// compass's detach both keep that order. Clearing uiManager makes a second call do nothing and
// update return early.
void TeamArrow::detach() {
    if (uiManager) uiManager->removeUpdater(this);
    uiManager = nullptr;
}

void TeamArrow::hide() {
    arrow->setVisible(false);
    portrait->setVisible(false);
}

// Turns clip coordinates into screen coordinates from -1 to 1, dividing by the size of w and not
// by w itself. Behind the camera w is negative, and a plain division would mirror the point: x = 4
// with w = -2 gives 2 here, still on the right, where plain division gives -2 on the left. False
// means there is no usable point.
bool TeamArrow::projectToScreen(float x, float y, float w, glm::vec2& ndc) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(w)) return false;
    const float depth = std::fabs(w);
    if (depth < COMPASS_MIN_W || std::isinf(depth)) {
        if (std::isinf(depth)) return false;
        // On the camera's plane: far off screen (the clamp brings it to the border), in the direction
        // of x and y.
        const float far = 1e6f;
        // Without any direction to follow, the point goes far below the screen, so the arrow ends
        // up at the lower border.
        if (x == 0.0f && y == 0.0f) {
            ndc = glm::vec2(0.0f, -far);
        } else {
            // Dividing by the larger component keeps the direction and bounds the result: x = 3, y
            // = -1.5 becomes 1000000, -500000.
            const float length = std::max(std::fabs(x), std::fabs(y));
            ndc = glm::vec2(x / length * far, y / length * far);
        }
        return true;
    }
    ndc = glm::vec2(x / depth, y / depth);
    // A large coordinate over a tiny depth can overflow a float, as 1e38 / 1e-5 does, so the
    // quotients are tested too.
    return std::isfinite(ndc.x) && std::isfinite(ndc.y);
}

// The return value is false on every path, so a hidden arrow stays registered and comes back by
// itself when its character is alive and off screen again.
bool TeamArrow::update(float) {
    if (!uiManager) return false;
    if (!character->isAliveFlagSet() || character->isDestroyed()) {
        hide();
        return false;
    }
    // The conditional yields a temporary handle; binding it to a const reference keeps it alive to
    // the end of the function.
    const eng::Handle<eng::Camera>& camera = scene ? scene->getCamera() : eng::Handle<eng::Camera>();
    const eng::Handle<eng::Spatial>& spatial = character->getSpatial();
    if (!camera || !spatial) {
        hide();
        return false;
    }
    // The matrix is brought up to date before it is read, so the arrow follows the camera's
    // present position.
    camera->updateViewProjectionMatrix();
    const glm::mat4 m = camera->getViewProjectionMatrix() * spatial->getWorldTransform().toMatrix();
    glm::vec2 ndc;
    // Column 3 of the combined matrix is where the character's origin lands in clip space, so no
    // separate vector has to be multiplied.
    if (!projectToScreen(m[3].x, m[3].y, m[3].w, ndc)) {
        hide();
        return false;
    }

    const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
    const float s = frame.scale;
    const float hw = static_cast<float>(frame.viewport.width) / 2.0f;
    const float hh = static_cast<float>(frame.viewport.height) / 2.0f;
    // An empty viewport would make the divisions below divide by zero.
    if (hw <= 0.0f || hh <= 0.0f) {
        hide();
        return false;
    }
    const float margin = COMPASS_BORDER_MARGIN * s;
    // The pixel margin as a limit in screen coordinates. A viewport of 1000 by 600 at scale 1
    // gives hw = 500 and hh = 300, so lx = 0.9 and ly is about 0.83; a character within both
    // limits is in view and needs no arrow.
    const float lx = (hw - margin) / hw;
    const float ly = (hh - margin) / hh;
    const bool outside = std::fabs(ndc.x) > lx || std::fabs(ndc.y) > ly;
    if (!outside) {
        hide();
        return false;
    }
    // Each axis is clamped by itself: with those limits, a character at 2, 0.5 gets its arrow at
    // 0.9, 0.5.
    const float nx = std::min(std::max(ndc.x, -lx), lx);
    const float ny = std::min(std::max(ndc.y, -ly), ly);

    // A turn by theta about the screen's z axis; the arrow's image points along +x.
    const float theta = std::atan2(ny, nx);
    // glm's constructor takes w first, and a quaternion holds half the turning angle.
    const glm::quat turn(std::cos(theta / 2.0f), 0.0f, 0.0f, std::sin(theta / 2.0f));
    arrow->setRotation(turn);

    // From -1..1 to pixels inside the viewport: 0.9, 0.5 becomes 950, 450 in the example. The
    // viewport's own offset is not added, because the compass already sits at it.
    const float px = (nx + 1.0f) * hw;
    const float py = (ny + 1.0f) * hh;
    // The arrow turns about its lower-left corner: its centre offset turns with it.
    const glm::vec3 centre(COMPASS_ARROW_SIZE / 2.0f * s, COMPASS_ARROW_SIZE / 2.0f * s, 0.0f);
    const glm::vec3 u(turn.x, turn.y, turn.z);
    // Rotates the offset by the unit quaternion without building a matrix. At a quarter turn and
    // scale 1, the offset 45, 45 becomes -45, 45, so the arrow's corner goes to px + 45, py - 45
    // and its centre stays on px, py.
    const glm::vec3 turned = centre + 2.0f * turn.w * glm::cross(u, centre) + 2.0f * glm::cross(u, glm::cross(u, centre));
    arrow->setLocation(static_cast<int32_t>(px - turned.x), static_cast<int32_t>(py - turned.y));
    arrow->setVisible(true);

    // The portrait is not turned, so half its size is enough to centre it on the same point.
    const float half = COMPASS_PORTRAIT_SIZE / 2.0f * s;
    portrait->setLocation(static_cast<int32_t>(px - half), static_cast<int32_t>(py - half));
    portrait->setVisible(true);
    return false;
}

// --- TeamCompass ---

TeamCompass::TeamCompass(UIManager* manager, LevelScene* levelScene) : uiManager(manager), scene(levelScene) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    setName("TeamCompass");
    // The arrows place themselves; the compass over the whole viewport never takes a click.
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    place();
    listener = new TeamCompassCharacterListener(this);
    if (scene) scene->addCharacterListener(listener);
}

TeamCompass::~TeamCompass() {}

// Reads uiManager unchecked: the constructor has tested it, and doLayout tests it again because
// detach clears it.
void TeamCompass::place() {
    const UIManager::ScreenFrame::Rect& view = uiManager->getScreenFrame().viewport;
    setLocation(view.x, view.y);
    setOuterWidth(view.width);
    setOuterHeight(view.height);
}

void TeamCompass::doLayout() {
    if (uiManager) place();
    eng::UIPanel::doLayout();
}

void TeamCompass::addArrow(const eng::Handle<CharacterNode>& node) {
    // The name is the key: a second notice for the same name keeps the first arrow, and a node
    // whose name changed would not be found by removeArrow. After detach, uiManager is null and no
    // arrow is made.
    if (!node || !uiManager || arrows.count(node->getName())) return;
    const TeamArrowPtr teamArrow(new TeamArrow(uiManager, scene, node));
    arrows[node->getName()] = teamArrow;
    // The arrow draws over the portrait.
    add(teamArrow->getPortrait());
    add(teamArrow->getArrow());
}

void TeamCompass::removeArrow(const eng::Handle<CharacterNode>& node) {
    if (!node) return;
    const auto found = arrows.find(node->getName());
    if (found == arrows.end()) return;
    const TeamArrowPtr teamArrow = found->second;
    // Both panels are children of the compass and have to be taken out one by one; erasing the map
    // entry alone would leave them there.
    remove(teamArrow->getArrow(), true);
    remove(teamArrow->getPortrait(), true);
    teamArrow->detach();
    arrows.erase(found);
}

void TeamCompass::refreshArrowPortrait(const eng::Handle<CharacterNode>& node) {
    if (!node) return;
    const auto found = arrows.find(node->getName());
    if (found != arrows.end()) found->second->refreshPortrait(node);
}

void TeamCompass::detach() {
    if (listener) {
        // The cast holds because the constructor puts exactly this type into listener. forget
        // comes before leaving the scene, so a late notice cannot reach the compass.
        static_cast<TeamCompassCharacterListener*>(listener.get())->forget();
        if (scene) scene->removeCharacterListener(listener);
        listener = nullptr;
    }
    // The arrows hold their own manager pointer and are registered separately, so they must leave
    // the updaters before the map lets go of them.
    for (const auto& entry : arrows) entry.second->detach();
    arrows.clear();
    uiManager = nullptr;
}

} // namespace GameClient
