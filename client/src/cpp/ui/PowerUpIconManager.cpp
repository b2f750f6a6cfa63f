#include "ui/PowerUpIconManager.h"

#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "ui/PowerUpIconSlot.h"
#include "ui/UIManager.h"

#include <eng/BoundingVolume>
#include <eng/Camera>
#include <eng/Spatial>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

// An icon starts at least this many pixels inside every edge of the window.
const float EDGE_MARGIN = 50.0f;
// Half the icon's width at its start: the icon is centred on the projected point.
const float HALF_ICON = 48.0f;

// v / w as a device coordinate. A w at (or near) 0 puts the point beyond the edge that v leans
// to (the right or top one when v is 0), so that the clamp below holds it inside the window
// rather than a NaN or an infinity being turned into a pixel.
float powerUpDeviceCoordinate(float v, float w) {
    const float d = std::fabs(w) < 1e-6f ? 0.0f : v / w;
    if (std::fabs(w) < 1e-6f || !std::isfinite(d)) return v < 0.0f ? -2.0f : 2.0f;
    return d;
}

// The largest |device coordinate| that stays EDGE_MARGIN pixels inside a half-extent of `half`.
float edgeLimit(float half) { return half > EDGE_MARGIN ? (half - EDGE_MARGIN) / half : 0.0f; }

} // namespace

PowerUpIconManager::PowerUpIconManager() : uiManager(nullptr), scene(nullptr), slot(nullptr), readyProgress(0.0f) {}

PowerUpIconManager::PowerUpIconManager(UIManager* uiManager, LevelScene* scene, PowerUpIconSlot* slot)
    : uiManager(uiManager), scene(scene), slot(slot), readyProgress(0.0f) {
    if (uiManager) uiManager->addUpdater(this);
}

PowerUpIconManager::~PowerUpIconManager() {}

void PowerUpIconManager::startPosition(const eng::Handle<EntityNode>& entity, int32_t& x, int32_t& y) const {
    glm::mat4 model(1.0f);
    float height = 0.0f;
    if (entity && entity->getSpatial()) {
        const eng::Spatial& spatial = *entity->getSpatial();
        model = spatial.getWorldTransform().toMatrix();
        if (const eng::Handle<eng::BoundingVolume>& bound = spatial.getWorldBound())
            height = bound->center.y - spatial.getTranslation().y;
    }
    glm::mat4 transform = model;
    if (scene && scene->getCamera()) transform = scene->getCamera()->getViewProjectionMatrix() * model;
    const glm::vec4 p = transform * glm::vec4(0.0f, height, 0.0f, 1.0f);
    float nx = powerUpDeviceCoordinate(p.x, p.w);
    float ny = powerUpDeviceCoordinate(p.y, p.w);

    int32_t width = 0, heightPx = 0;
    const GameWindow* window = scene && scene->getLevel() ? scene->getLevel()->getWindow() : nullptr;
    if (window) {
        width = window->getWidth();
        heightPx = window->getHeight();
    } else if (uiManager) {
        width = uiManager->getScreenFrame().windowWidth;
        heightPx = uiManager->getScreenFrame().windowHeight;
    }
    const float hw = static_cast<float>(width) * 0.5f;
    const float hh = static_cast<float>(heightPx) * 0.5f;
    const float lx = edgeLimit(hw);
    const float ly = edgeLimit(hh);
    if (std::fabs(nx) > lx) nx = std::min(std::max(nx, -lx), lx);
    if (std::fabs(ny) > ly) ny = std::min(std::max(ny, -ly), ly);
    x = static_cast<int32_t>((nx + 1.0f) * hw - HALF_ICON);
    y = static_cast<int32_t>((ny + 1.0f) * hh);
}

void PowerUpIconManager::showPowerUp(const PowerUpCGOPtr& definition, const eng::Handle<EntityNode>& entity) {
    if (icon) icon->startFadeOut();
    powerUp = definition;
    icon = nullptr;
    // Without a HUD the power-up is held all the same; nothing shows it.
    if (!uiManager || !definition) return;
    int32_t x = 0, y = 0;
    startPosition(entity, x, y);
    icon = new PowerUpIcon(uiManager, slot, definition->iconName, x, y);
    icons.push_back(icon);
}

void PowerUpIconManager::hidePowerUp() {
    if (icon) icon->startFadeOut();
    icon = nullptr;
    powerUp = nullptr;
}

void PowerUpIconManager::detach() {
    if (uiManager) uiManager->removeUpdater(this);
    uiManager = nullptr;
    // The icons belong to the HUD that is going away; the power-up itself is still held.
    icon = nullptr;
    icons.clear();
}

bool PowerUpIconManager::update(float dt) {
    if (slot) {
        if (icon) {
            readyProgress += dt;
            if (readyProgress >= 1.0f) {
                readyProgress = 1.0f;
                slot->setReadyProgress(1.0f);
            } else {
                slot->setReadyProgress(std::min(std::max(readyProgress, 0.0f), 1.0f));
            }
        } else if (slot->getReadyProgress() > 0.0f) {
            readyProgress -= dt;
            if (readyProgress <= 0.0f) {
                readyProgress = 0.0f;
                slot->setReadyProgress(0.0f);
            } else {
                slot->setReadyProgress(std::min(readyProgress, 1.0f));
            }
        }
    }
    for (std::vector<PowerUpIconPtr>::iterator it = icons.begin(); it != icons.end();) {
        // Held: a finished icon may leave the HUD inside its update.
        const PowerUpIconPtr current = *it;
        if (current->update(dt))
            it = icons.erase(it);
        else
            ++it;
    }
    return false;
}

} // namespace GameClient
