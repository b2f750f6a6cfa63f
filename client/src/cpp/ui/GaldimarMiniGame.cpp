/*
 * Lays a long flat quad under the hero's engine node and tilts it toward the height of the
 * player's aim point while the aiming state lasts. The constructor builds the quad, gives it its
 * material and render settings and attaches it. After that, update re-aims it on a timer. Once the
 * state is done, the next update detaches it and returns false.
 */
#include "ui/GaldimarMiniGame.h"

#include "cgo/MaterialCGO.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "resource/ResourceManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/BoundingBox>
#include <eng/EngMath>
#include <eng/GraphicsTypes>
#include <eng/Material>
#include <eng/Node>
#include <eng/Quad>
#include <eng/RenderSettings>
#include <eng/SceneHints>
#include <eng/Technique>

#include <glm/geometric.hpp>

#include <cmath>

namespace GameClient {

const char* const GaldimarICS::MARKER_NAME = "Ground Marker";
const char* const GaldimarICS::MARKER_MATERIAL = "material.fx.galdimar.wedge.marker.01";

namespace {
// The hero's engine node, which the marker hangs under.
eng::Handle<eng::Node> galdimarHeroNode(MainCharacterNode& hero) {
    const eng::Handle<eng::Node> node = eng::dynamicHandleCast<eng::Node>(hero.getSpatial());
    if (!node) eng::throwNullHandleException(__LINE__);
    return node;
}
} // namespace

// The steps that can throw, dereferencing the character, finding its node and dereferencing the
// definition, come before attachChild, so a failed construction leaves nothing hanging under the
// hero.
GaldimarICS::GaldimarICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character)
    : owner(owner), character(character) {
    MainCharacterNode& hero = *character;
    const eng::Handle<eng::Node> parent = galdimarHeroNode(hero);
    const Level* level = hero.getLevelScene()->getLevel();
    ResourceManager* resources = level ? level->resourceManager : nullptr;
    const eng::Handle<MaterialCGO> definition =
        resources ? resources->getCGO<MaterialCGO>(MARKER_MATERIAL) : eng::Handle<MaterialCGO>();

    // Flat on the hero's ground plane, from the hero's feet forward: x -0.75 to 0.75, z 0 to 25.
    marker = new eng::Quad(MARKER_NAME, MARKER_WIDTH, MARKER_LENGTH, eng::QuadOrientation::XZ, true);
    (*definition).applyToMesh(eng::Handle<eng::Mesh>(marker.get()));
    marker->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    marker->updateModelBound();
    // Drawn after the scene and over it, seen from either side.
    marker->getSceneHints()->renderBucketType = eng::RenderBucketType::PostBucket;
    if (const eng::Handle<eng::Material>& material = marker->getMaterial()) {
        if (material->currentTechnique && material->currentTechnique->renderSettings) {
            eng::RenderSettings& settings = *material->currentTechnique->renderSettings;
            settings.depthTest = false;
            settings.depthWrite = false;
            settings.cullFace = eng::CullFace::None;
        }
    }
    marker->setTranslation(glm::vec3(0.0f, MARKER_HEIGHT, 0.0f));
    parent->attachChild(marker);
}

bool GaldimarICS::update(float seconds) {
    MainCharacterNode& hero = *character;
    if (done) {
        galdimarHeroNode(hero)->detachChild(marker);
        return false;
    }
    // The timer is set back to the full period, not topped up, so a long frame causes one re-aim
    // and no catching up.
    retargetTimer -= seconds;
    if (retargetTimer > 0.0f) return true;
    retargetTimer = RETARGET_PERIOD;
    const glm::vec3 c = hero.getSpatial()->getTranslation();
    // Without an owner the aim point is the hero's own position, so the distance is 0 and the
    // marker keeps its rotation.
    const glm::vec3 a = owner ? owner->movement.aimPoint : c;
    const float d = glm::length(a - c);
    // The bound keeps the division below away from zero. An aim point 5 units off and 3 higher
    // gives asin(0.6), about 37 degrees, negated so that the far end rises.
    if (d > MINIMUM_DISTANCE) {
        const float pitch = std::asin((a.y - c.y) / d);
        // The wedge's heading is the hero's; it only tilts about its own x axis.
        marker->setRotation(eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(-pitch, 0.0f, 0.0f)));
    }
    return true;
}

} // namespace GameClient
