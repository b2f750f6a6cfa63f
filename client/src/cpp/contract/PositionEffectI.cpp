/*
 * Builds and tears down effects that belong to a point instead of an entity. The encoded position
 * and orientation become a scene node, the definition builds its FX against a context aimed at
 * that node, and a PositionEffectAgent takes the result as its child. Two names in the scene tie
 * this together: the agent is filed under the effect's id, and the FX may file another under the
 * derived name. TripzoneArrowController adds the HUD arrow as one more child of the FX.
 */
#include "contract/PositionEffectI.h"

#include "cgo/CGO.h"
#include "cgo/entityfx/EntityFXCGO.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Format>
#include <eng/Logger>
#include <eng/Node>
#include <eng/StringUtil>

namespace GameClient {

namespace {
eng::Logger& positionEffectILogger = effectLogger();
// Shared by build and destroyCallback: both must derive the same name, or the teardown would not
// find the agent filed during the build. An id of "fx7" gives "fx7_mutated".
const char* const kMutatedSuffix = "_mutated";
} // namespace

void PositionEffectI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    loadedCGO = resolveCGO<EntityFXCGO>(bucket, id, cgo);
    if (!loadedCGO) ENG_LOG_WARN(positionEffectILogger, "creation of `%s' CGO failed", eng::quoted(cgo));
}

// A missing definition is an ordinary outcome and is checked first, so it answers empty even
// without a context. A null context or scene after that throws.
eng::Handle<FXController> PositionEffectI::build(const AttachmentType& attachment,
                                                 const eng::Handle<EntityTargetFXContext>& context) {
    const eng::Handle<EntityFXCGO> definition = entityCGO();
    if (!definition) return eng::Handle<FXController>();
    if (!context) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<LevelScene> scene = getLevelScene();
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);

    const eng::Handle<EntityNode> entity = context->getSourceEntity();
    // The original context stays untouched: the FX gets its own, with the same source entity and
    // network object but the node below as its target.
    const eng::Handle<SimpleEntityTargetFXContext> pointContext(
        new SimpleEntityTargetFXContext(eng::Handle<EntityNode>(), entity));
    pointContext->setNetworkObject(context->getNetworkObject());

    const glm::vec3 point = decodeEffectPosition(position);
    const eng::Handle<eng::Node> engineNode(new eng::Node());
    const eng::Handle<SceneSpatial> node(new SceneSpatial(scene, engineNode));
    node->setPosition(point);
    node->setOrientation(decodeEffectOrientation(orientation));
    // Brings the world transform in line with the position and orientation just set, before the
    // definition builds on the node.
    engineNode->updateWorldTransform(true);
    pointContext->setTargetSpatial(node);

    // The FX may file an agent of its own under the derived name while it is built; the one filed
    // before belongs to an earlier effect of the same id.
    const std::string mutatedName = id + kMutatedSuffix;
    const eng::Handle<EffectAgent> earlier = scene->findEffectAgent(mutatedName);
    const eng::Handle<FXController> controller = definition->build(scene, mutatedName, attachment, pointContext);
    if (!controller) return eng::Handle<FXController>();
    // The lookup is repeated after the build and compared with the earlier one. If A was filed
    // before and A is found again, this FX filed nothing and mutated becomes null; if B is found,
    // B is its own.
    eng::Handle<EffectAgent> mutated = scene->findEffectAgent(mutatedName);
    if (mutated == earlier) mutated = nullptr;

    if (entity && entity->isMainCharacter())
        controller->addChild(eng::Handle<FXController>(new TripzoneArrowController(scene, point)), true);

    const eng::Handle<EffectAgent> agent(new PositionEffectAgent(scene, id, context, mutated));
    // The controller is not yet a child of the agent here, so a refused agent would not take it
    // down; it has to be destroyed by hand.
    if (!agent->addToScene()) {
        ENG_LOG_WARN(positionEffectILogger, "PositionEffectI - duplicate agent");
        controller->destroy();
        return eng::Handle<FXController>();
    }
    agent->addChild(controller, true);
    return agent;
}

// The orientation byte is printed in radians, with 255 as a full turn: 51 gives 51 / 255 *
// 6.2831855, about 1.257.
std::ostream& PositionEffectI::describe(std::ostream& os) const {
    const glm::vec3 p = decodeEffectPosition(position);
    os << "PositionEffectI: id=`" << eng::quoted(id) << ", position=" << eng::formatString("%.2f %.2f %.2f", p.x, p.y, p.z)
       << ", orientation=" << static_cast<float>(static_cast<uint8_t>(orientation)) / 255.0f * 6.2831855f << ", cgo=";
    printCGO(os);
    return os;
}

void PositionEffectAgent::destroyCallback() {
    EffectAgent::destroyCallback();
    // The member is emptied before withdraw runs, so a second call finds nothing left to withdraw.
    const eng::Handle<EffectAgent> own = mutated;
    mutated = nullptr;
    if (!scene || !own) return;
    // Still filed under the derived name: not yet replaced by a newer effect's agent, nor gone.
    if (scene->findEffectAgent(getName() + kMutatedSuffix) == own) own->withdraw(true);
}

TripzoneArrowController::TripzoneArrowController(const eng::Handle<LevelScene>& scene, const glm::vec3& target)
    : FXController(scene, "TripzoneArrowController", WithdrawType::external()), scene(scene), target(target) {}

void TripzoneArrowController::deployCallback() {
    // A repeated deploy takes the old arrow away first, so that at most one is held.
    if (arrow) arrow->remove();
    arrow = new TripzoneArrow(scene, target);
}

void TripzoneArrowController::destroyCallback() {
    if (!arrow) return;
    arrow->remove();
    arrow = nullptr;
}

} // namespace GameClient
