/*
 * Projects a fixed world position through the scene's camera once per update and places two HUD
 * pictures from the result. The constructor attaches the pictures and registers the object with
 * the UI manager, whose updater pass then drives update until remove undoes both steps. Within
 * update the projected point passes through three stages: normalised coordinates, an angle with a
 * point clamped to the screen, and pixel locations for the two pictures. The manager is looked up
 * through the scene on each call, not stored.
 */
#include "ui/TripzoneArrow.h"

#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"
#include "ui/ClientHud.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <eng/Camera>
#include <eng/ColorRGBA>
#include <eng/Logger>
#include <eng/SubTex>
#include <eng/UIBackdrop>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger tripzoneArrowLogger("com.corvane.client.ui.TripzoneArrow", __FILE__);

const float TRIPZONE_PI = 3.14159265358979f;
// Below this |w| the zone lies in the camera's plane: its division would not be finite.
const float TRIPZONE_MIN_W = 1e-6f;

eng::Handle<eng::UIComponent> tripzonePicture(const char* image) {
    eng::Handle<eng::UIComponent> component(new eng::UIComponent(image));
    component->backdrop =
        new eng::ImageBackdrop(image, TextureAtlas::getTexture(image, ""), eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    // No minimum size, so that the sizes the constructor sets hold whatever the picture's own size
    // is.
    component->minimumWidth = component->minimumHeight = 0;
    component->setVisible(true);
    return component;
}

// Turns (x, y) counter-clockwise about the origin by a radians: (90, 45) turned by -pi/2 becomes
// (45, -90).
glm::vec2 tripzoneRotate(float x, float y, float a) {
    const float c = std::cos(a);
    const float s = std::sin(a);
    return glm::vec2(x * c - y * s, x * s + y * c);
}

} // namespace

const char* const TripzoneArrow::ARROW_IMAGE = "interact.arrow";
const char* const TripzoneArrow::WAITING_IMAGE = "everyoneiswaitingonyou";

TripzoneArrow::TripzoneArrow(const eng::Handle<LevelScene>& levelScene, const glm::vec3& position)
    : scene(levelScene), target(position) {
    UIManager* manager = uiManager();
    // Without a manager the object stays inert: no pictures, no registration, and remove returns
    // early as long as none is found.
    if (!manager) return;
    if (manager->getHud()) {
        arrow = tripzonePicture(ARROW_IMAGE);
        arrow->setSize(90, 90);
        waitingIcon = tripzonePicture(WAITING_IMAGE);
        waitingIcon->setOuterWidth(42);
        waitingIcon->setOuterHeight(42);
        manager->getHud()->addComponent(arrow);
        manager->getHud()->addComponent(waitingIcon);
    }
    manager->addUpdater(this);
}

TripzoneArrow::~TripzoneArrow() {}

// The scene's own manager comes first, then its level's; null when there is no scene, or neither
// has one.
UIManager* TripzoneArrow::uiManager() const {
    if (!scene) return nullptr;
    if (scene->uiManager) return scene->uiManager.get();
    Level* level = scene->getLevel();
    return level ? level->uiManager.get() : nullptr;
}

bool TripzoneArrow::update(float) {
    UIManager* manager = uiManager();
    // Returning false keeps the updater registered, so a camera that is missing now is tried again
    // next frame. Testing the arrow covers waitingIcon too, since the constructor makes both or
    // neither.
    if (!arrow || !manager || !scene->getCamera()) return false;
    const UIManager::ScreenFrame::Rect& view = manager->getScreenFrame().viewport;
    // An empty viewport would make hw or hh zero, and both are divisors below.
    if (view.width <= 0 || view.height <= 0) return false;

    eng::Camera& camera = *scene->getCamera();
    camera.updateViewProjectionMatrix();
    const glm::vec4 clip = camera.getViewProjectionMatrix() * glm::vec4(target, 1.0f);
    float x, y;
    // Dividing by |w| keeps the side for a point behind the camera, where w is negative: clip.x 3
    // with w -2 gives 1.5, off the right edge, while plain division would give -1.5 and mirror it
    // to the left.
    if (std::fabs(clip.w) >= TRIPZONE_MIN_W) {
        x = clip.x / std::fabs(clip.w);
        y = clip.y / std::fabs(clip.w);
    } else {
        x = y = 0.0f;
    }
    if (std::fabs(clip.w) < TRIPZONE_MIN_W || !std::isfinite(x) || !std::isfinite(y)) {
        // In the camera's plane: off screen toward the projected coordinates, else below.
        const float largest = std::max(std::fabs(clip.x), std::fabs(clip.y));
        // Scales the larger coordinate to 2 so that the off-screen branch below takes it: clip (3,
        // -6) becomes (1, -2).
        if (largest > 0.0f && std::isfinite(largest)) {
            x = clip.x / largest * 2.0f;
            y = clip.y / largest * 2.0f;
        } else {
            x = 0.0f;
            y = -2.0f;
        }
    }

    const float hw = 0.5f * static_cast<float>(view.width);
    const float hh = 0.5f * static_cast<float>(view.height);
    const int32_t arrowWidth = arrow->width;
    const int32_t arrowHeight = arrow->height;
    float a;
    if (std::fabs(x) > 1.0f || std::fabs(y) > 1.0f) {
        // The angle is taken before the clamp, which would otherwise bend it: (3, 0.5) gives about
        // 0.17 radians, then the point moves to (1, 0.5).
        a = std::atan2(y, x);
        if (std::fabs(x) > 1.0f) x = std::min(std::max(x, -1.0f), 1.0f);
        if (std::fabs(y) > 1.0f) y = std::min(std::max(y, -1.0f), 1.0f);
    } else {
        // The part of the half screen in which the arrow fits.
        const float A = (hw - static_cast<float>(arrowWidth / 2)) / hw;
        const float B = (hh - static_cast<float>(arrowHeight / 2)) / hh;
        // Straight down; written as 3pi/2 on the upper left so that the blend turns the short way.
        const float resting = y > 0.0f && x < -A ? 1.5f * TRIPZONE_PI : -0.5f * TRIPZONE_PI;
        // k is the weight of the resting direction: 1 where the arrow fits, falling to 0 at the
        // screen's edge. With a half width of 500 and an arrow 90 wide, A is 0.91; x = 0.955 gives
        // k = 0.5, so at y = 0 the arrow points halfway between right and down, at -pi/4.
        float k = 1.0f;
        float cx = x;
        float cy = y;
        if (std::fabs(x) > A) {
            k = 1.0f - (std::fabs(x) - A) / (1.0f - A);
            cx = std::min(std::max(x, -A), A);
        }
        // Multiplied, so that near a corner either edge alone can bring the weight to 0.
        if (std::fabs(y) > B) {
            k *= 1.0f - (std::fabs(y) - B) / (1.0f - B);
            cy = std::min(std::max(y, -B), B);
        }
        // At the exact centre this angle means nothing, but k is 1 there and it drops out of the
        // blend.
        a = std::atan2(cy, cx);
        if (a != resting) a = a * (1.0f - k) + resting * k;
    }
    angle = a;

    const glm::vec2 point((x + 1.0f) * hw, (y + 1.0f) * hh);
    // The arrow turns about its bottom-left corner: the middle of its right edge, the tip, lands on
    // the point.
    arrow->setRotation(glm::angleAxis(a, glm::vec3(0.0f, 0.0f, 1.0f)));
    // Offset of the tip from the turning corner. For a 90 by 90 arrow pointing down it is (45,
    // -90), so the corner goes 45 left of the point and 90 above it.
    const glm::vec2 tip = tripzoneRotate(static_cast<float>(arrowWidth), static_cast<float>(arrowHeight / 2), a);
    arrow->setLocation(static_cast<int32_t>(point.x - tip.x), static_cast<int32_t>(point.y - tip.y));
    // The picture's centre lies half an arrow height behind the tip, on the arrow's axis.
    const glm::vec2 back = tripzoneRotate(0.0f, static_cast<float>(arrowHeight / 2), a - 0.5f * TRIPZONE_PI);
    // Only the location follows the angle; the picture itself stays upright. Half its size is
    // taken off because a location is a corner, not the centre.
    waitingIcon->setLocation(static_cast<int32_t>(point.x - back.x - static_cast<float>(waitingIcon->getOuterWidth() / 2)),
                             static_cast<int32_t>(point.y - back.y - static_cast<float>(waitingIcon->getOuterHeight() / 2)));
    return false;
}

void TripzoneArrow::remove() {
    UIManager* manager = uiManager();
    Level* level = scene ? scene->getLevel() : nullptr;
    // Nothing is detached from a destroyed level; UIManager::destroy clears the updaters that
    // remain.
    if (!manager || (level && level->isDestroyed())) return;
    if (manager->getHud()) {
        if (arrow) manager->getHud()->removeComponent(arrow, true);
        if (waitingIcon) manager->getHud()->removeComponent(waitingIcon, true);
    }
    // May run during the manager's updater pass: that pass walks a copy and skips entries already
    // erased.
    manager->removeUpdater(this);
}

} // namespace GameClient
