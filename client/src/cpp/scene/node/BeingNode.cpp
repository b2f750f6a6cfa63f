#include "scene/node/BeingNode.h"

#include "cgo/EntityCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/FXController.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger beingNodeLogger("com.corvane.client.scene.node.BeingNode", __FILE__);

// How long a being that died stays before it goes, when nothing else says.
const float MARKED_DEAD_DELAY = 5.0f;

} // namespace

BeingNode::BeingNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                     const std::string& displayName, const std::string& shortName,
                     const eng::Handle<EntityCGO>& cgo, const eng::Handle<AnimationControllerBuilder>& builder)
    : EntityNode(levelScene, model, displayName, shortName, cgo, builder), markedDeadDelay(0.0f),
      immobilizeCount(0), size(0.0f) {}

bool BeingNode::addFXController(const eng::Handle<FXController>& controller,
                                const eng::Handle<WithdrawType>& withdrawType) {
    if (!isAlive()) return false;
    return EntityNode::addFXController(controller, withdrawType);
}

BeingNode::~BeingNode() {}

void BeingNode::markDead() {
    ENG_LOG_DEBUG(beingNodeLogger, "%p: markDead: id=`%s'", static_cast<const void*>(this), getName());
    alive = false;
    if (markedDeadDelay <= 0.0f) markedDeadDelay = MARKED_DEAD_DELAY;
}

void BeingNode::incImmobilize(bool stopMovement) {
    (void)stopMovement;
    ++immobilizeCount;
    ENG_LOG_DEBUG(beingNodeLogger, "%s: incImmobilize: count=%d", getName(), immobilizeCount);
}

void BeingNode::decImmobilize() {
    if (immobilizeCount > 0) --immobilizeCount;
    ENG_LOG_DEBUG(beingNodeLogger, "%s: decImmobilize: count=%d", getName(), immobilizeCount);
}

} // namespace GameClient
