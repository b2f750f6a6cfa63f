/*
 * Lays a textured quad over the screen, either at a set point or at a random point with a random
 * size. Loading makes the quad as a prototype sized from the window; each build takes a spatial
 * from initializeSpatial, sets its drawing order, place and material, and wraps it in a scene
 * node. The controller then decides at deployment whether the overlay is near enough to the hero
 * to be added to the scene. An overlay that is too far away still runs its course without being
 * attached, so detaching must cope with a node that has no parent.
 */
#include "cgo/fx/ScreenOverlayCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/MaterialTypes.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/EngTransform>
#include <eng/Material>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/Technique>

#include <glm/geometric.hpp>

#include <algorithm>

namespace GameClient {

namespace {

CGOFactory<ScreenOverlayCGO> screenOverlayFactory("cgo/fx/screenOverlay");

// The two arrays run in parallel and the table gives their length, so a new type needs an entry in
// both, a higher count and a branch in makePrototype.
const char* const overlayTypeNames[] = {"Normal", "Square"};
const int overlayTypeValues[] = {ScreenOverlayCGO::Normal, ScreenOverlayCGO::Square};
const LuaEnumTable overlayTypes = {overlayTypeNames, overlayTypeValues, 2};

// Adds the overlay straight to the scene and, with a maximum distance, first compares the anchor
// with the hero. The definition is kept in its own type because the distance is a field of the
// overlay's definition.
class ScreenOverlayController : public FXNodeController {
public:
    ScreenOverlayController(const eng::Handle<SceneSpatial>& node, const eng::Handle<SceneSpatial>& parent,
                            const AttachmentType& attachment, const ScreenOverlayCGOPtr& definition,
                            const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, node, parent, attachment, definition, context), definition(definition) {}

    // An overlay whose anchor is too far from the hero stays deployed unseen until it ends.
    void deployCallback() override {
        // Zero or less means no limit. The overlay is also shown when there is no hero or the
        // anchor cannot be resolved, since the distance is then unknown.
        if (definition->maxDistance > 0.0f) {
            const eng::Handle<MainCharacterNode>& hero = m_node->getLevelScene()->getMainCharacter();
            eng::EngTransform anchor;
            if (hero && m_attachment.resolveTransform(m_anchor, m_context, anchor)) {
                const glm::vec3 d = anchor.translation - hero->getSpatial()->getWorldTranslation();
                // Squares are compared to avoid a root: at 500 units with a limit of 400, 250000
                // is above 160000 and the overlay is not attached. This class tests the distance
                // only here, so a hero who comes closer later does not make it appear.
                if (glm::dot(d, d) > definition->maxDistance * definition->maxDistance) return;
            }
        }
        // A show that fails leaves nothing to wait for, so the time to live is set to zero.
        if (!attachAndShowImpl()) setTimeToLive(0.0f);
    }

protected:
    // On the screen, not below the parent.
    bool attachAndShowImpl() override {
        m_node->getLevelScene()->addFX(m_node);
        if (definition) {
            m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
            m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        }
        return true;
    }

    void detachImpl(bool) override {
        // An overlay skipped by deployCallback was not added to the scene and has no parent, so it
        // leaves here without a detach notice.
        if (!m_anchor || !m_anchor->getSpatial() || !m_node->getSpatial()->getParent()) return;
        m_node->getSpatial()->removeFromParent();
        m_node->detachedFromScene();
    }

private:
    ScreenOverlayCGOPtr definition;
};

} // namespace

ScreenOverlayCGO::ScreenOverlayCGO() { depthCode = static_cast<int32_t>(eng::RenderBucketType::Ortho); }

void ScreenOverlayCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readEnum("type", type, overlayTypes);
    LuaState& state = capsule.getState();
    state.getVec2("scale", scale);
    state.getVec2("center", center);
    capsule.readBool("centerRandomize", centerRandomize);
    state.getVec2("scaleRandomOffset", scaleRandomOffset);
    capsule.readBool("mainCharacter", overlayMainCharacter);
    capsule.readFloat("maxDistance", maxDistance, maxDistance);
}

void ScreenOverlayCGO::finishLoading(GameWindow* window) {
    FXNodeCGO::finishLoading(window);
    // Without a window (tools, tests) the quad is sized for the default screen.
    makePrototype(window ? window->getWidth() : 1280, window ? window->getHeight() : 720);
}

// Reads name, type, scale and center, so it must run after read. Calling it again replaces the
// prototype for later builds.
void ScreenOverlayCGO::makePrototype(int32_t width, int32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    eng::Handle<eng::Quad> quad;
    const std::string quadName = "FXScreenOverlay " + name;
    if (type == Normal) {
        quad = new eng::Quad(quadName, w * scale.x, h * scale.y, eng::QuadOrientation::XY, false);
    } else if (type == Square) {
        // Both sides start from the longer screen side, so the quad covers the screen and keeps
        // its proportions. On 1280 by 720 with scale 1 it is 1280 by 1280; centred at y = 360 it
        // reaches 280 pixels past the top and the bottom.
        const float side = std::max(w, h);
        quad = new eng::Quad(quadName, side * scale.x, side * scale.y, eng::QuadOrientation::XY, false);
    } else {
        // Leaves the prototype as it was for a value that is neither type.
        return;
    }
    quad->getSceneHints()->cullHint = eng::CullHint::Never;
    // The centre is a fraction of the screen: (0.5, 0.5) on 1280 by 720 is (640, 360).
    quad->setTranslation(glm::vec3(w * center.x, h * center.y, 0.0f));
    prototype = quad;
}

eng::Handle<FXController> ScreenOverlayCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node,
                                                      const AttachmentType& attachment,
                                                      const eng::Handle<FXContext>& context) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The restriction applies to characters only. A parent that is not a character passes whatever
    // the flag says, and an empty handle tells the caller that nothing is shown.
    if (node->isCharacter() && overlayMainCharacter && !node->isMainCharacter()) return eng::Handle<FXController>();
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    spatial->getSceneHints()->orthoOrder = sortHint;
    glm::vec3 translation = spatial->getTranslation();
    // A small step in depth that follows the sort hint: 50 gives 0.005. The random placement below
    // writes the whole translation anew, z included.
    translation.z = static_cast<float>(sortHint) * 0.0001f;
    spatial->setTranslation(translation);
    // The random place replaces the configured center and covers the level's screen rectangle, or
    // 1280 by 720 when there is no level.
    if (centerRandomize) {
        const Level* level = node->getLevelScene()->getLevel();
        const float w = static_cast<float>(level ? level->screenRect.width : 1280);
        const float h = static_cast<float>(level ? level->screenRect.height : 720);
        const float r1 = static_cast<float>(FXRandom::unit64());
        const float r2 = static_cast<float>(FXRandom::unit64());
        const float r3 = static_cast<float>(FXRandom::unit64());
        spatial->setTranslation(glm::vec3(w * r1, h * r2, 0.0f));
        // One draw for both axes: the overlay keeps its aspect.
        const float g = 2.0f * r3 - 1.0f;
        // The shared draw becomes a factor from -1 to 1. With offsets of 0.4, r3 = 0.75 gives g =
        // 0.5 and a scale of 1.2, while r3 = 0 gives 0.6. The proportions hold when both offsets
        // are equal, and an offset above 1 could make the scale negative.
        spatial->setScale(glm::vec3(scaleRandomOffset.x * g + 1.0f, scaleRandomOffset.y * g + 1.0f, 1.0f));
    }
    SpatialUtil::GatherMeshes meshes;
    spatial->acceptVisitor(meshes, true);
    // Only the first mesh is adjusted, which is enough for a prototype that is a single quad.
    // Without a mesh, material or technique the overlay is built unchanged.
    if (!meshes.meshes.empty()) {
        const eng::Handle<eng::Material>& material = meshes.meshes.front()->getMaterial();
        if (material && material->currentTechnique) {
            // The overlay is part of the screen, not of the foggy world.
            eng::MaterialUniform* fog = material->getUniform(MaterialNames::fogEnabled());
            if (fog) fog->setFloat(0.0f);
            material->currentTechnique->renderSettings->blendOrderHint = eng::BlendOrderHint::BloodLike;
        }
    }
    eng::Handle<SceneSpatial> overlayNode(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(
        new ScreenOverlayController(overlayNode, node, attachment, ScreenOverlayCGOPtr(this), context));
}

void ScreenOverlayCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
}

} // namespace GameClient
