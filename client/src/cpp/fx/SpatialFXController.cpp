/*
 * Shows a scene node at an anchor for as long as an FX lasts, together with the controllers that
 * hang on the node's keyframe manager. Deploying attaches the node through the attachment, fades
 * it in and deploys those controllers. Withdrawing withdraws them and either starts a fade-out or,
 * with no time remaining, detaches the node at once; destruction detaches whatever is still
 * attached and then gives up the node. The attached flag, kept by markAttached and markDetached,
 * ties these stages together.
 */
#include "fx/SpatialFXController.h"

#include "fx/ChildFXContext.h"
#include "fx/FXContext.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Spatial>

#include <algorithm>
#include <vector>

namespace GameClient {

namespace {

eng::Logger spatialFXControllerLogger("com.corvane.client.fx.SpatialFXController", __FILE__);

// Checked before the controller registers with the manager: a constructor that throws after that
// would leave the manager holding a handle to an object that never was.
const eng::Handle<LevelScene>& checkedLevelScene(const eng::Handle<SceneSpatial>& node,
                                                 const eng::Handle<SceneSpatial>& anchor,
                                                 const SpatialFXCGOPtr& definition) {
    // The keyframe manager is required too, because the constructor stores it and uses it without
    // a test. The context is not checked here and may be null.
    if (!node || !anchor || !definition || !node->getKeyframeFXManager())
        throw eng::NullHandleException(__FILE__, __LINE__);
    return anchor->getLevelScene();
}

} // namespace

SpatialFXController::SpatialFXController(const std::string& name, const eng::Handle<SceneSpatial>& node,
                                         const eng::Handle<SceneSpatial>& anchor, const AttachmentType& attachment,
                                         const SpatialFXCGOPtr& definition, const eng::Handle<FXContext>& context)
    : FXController(checkedLevelScene(node, anchor, definition), name, definition->withdrawType),
      m_node(node), m_anchor(anchor), m_attachment(attachment), m_definition(definition), m_context(context),
      m_staticContext(context && context->isStatic()), m_attached(false) {
    m_keyframeFXManager = m_node->getKeyframeFXManager();
    m_keyframeFXManager->setDefaultContext(eng::Handle<FXContext>(new ChildFXContext(anchor, context, definition, node)));
    m_node->remainingTimeFloor = m_definition->fadeOutTime;
    // The tile is copied once: this controller does not carry later changes of the anchor's tile
    // over to the node.
    if (m_anchor->hasTile) {
        m_node->hasTile = true;
        m_node->tileColumn = m_anchor->tileColumn;
        m_node->tileRow = m_anchor->tileRow;
    }
}

SpatialFXController::~SpatialFXController() {}

eng::Handle<FXCGO> SpatialFXController::getCGO() const { return m_definition; }

float SpatialFXController::getRemainingTime() const {
    float remaining = m_definition ? m_definition->fadeOutTime : 0.0f;
    // The longer of the two times wins: with a fade-out of 0.5 s and a node that needs 2 s more,
    // the answer is 2 s.
    if (m_node && m_node->getKeyframeFXManager()) remaining = std::max(remaining, m_node->getRemainingTime());
    return remaining;
}

void SpatialFXController::markAttached() {
    if (m_attached) ENG_LOG_WARN(spatialFXControllerLogger, "%s: attached but already attached `%s'", m_anchor, m_definition);
    // attachAndShowImpl leaves setting this flag to the attachment's callback. Without it a second
    // deploy would attach again and detachImpl would return without detaching. A mismatch is only
    // logged, and the flag follows the latest call.
    m_attached = true;
}

void SpatialFXController::markDetached() {
    if (!m_attached) ENG_LOG_WARN(spatialFXControllerLogger, "%s: detached but not attached `%s'", m_anchor, m_definition);
    m_attached = false;
}

void SpatialFXController::attachToWorld(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node) {
    // The grid files what belongs to the level; without a grid the scene warns and keeps nothing.
    if (m_definition && levelScene->getGridNode())
        levelScene->getGridNode()->addFX(node);
    else
        levelScene->addFX(node);
}

void SpatialFXController::detachFromWorld(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node) {
    // Only takes the node out of the scene; the node itself lives on until destroyCallback, so it
    // can be attached again.
    node->getSpatial()->removeFromParent();
    node->detachedFromScene();
}

void SpatialFXController::playKeyframe(const std::string& name) {
    m_node->fireKeyframe(name);
    const eng::Handle<WithdrawType>& type = m_definition->withdrawType;
    // The keyframe fires first, so whatever listens to it runs even when the same keyframe ends
    // this FX.
    if (type && type->kind == WithdrawType::Keyframe && type->keyframe == name) setTimeToLive(0.0f);
}

void SpatialFXController::deployCallback() {
    // A failed attachment ends the FX through its time to live instead of an exception.
    if (!attachAndShowImpl()) setTimeToLive(0.0f);
}

bool SpatialFXController::attachAndShowImpl() {
    // A node that is still attached skips this step, but is faded in, shown and has its
    // controllers deployed again.
    if (!m_attached) {
        // The attach calls back into this controller, which must outlive the call.
        const eng::Handle<SpatialFXController> self(this);
        if (!m_attachment.attach(m_anchor, m_node, m_context, self)) {
            ENG_LOG_WARN(spatialFXControllerLogger, "cannot attach `%s'", this);
            return false;
        }
    }
    m_node->setAlpha(m_definition->fadeInTime, 0.01f, 1.0f);
    m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
    deployNodeFX();
    return true;
}

void SpatialFXController::deployNodeFX() {
    if (m_node->isDestroyed()) return;
    // A deploy may attach further controllers to the node: walk a snapshot.
    const std::vector<eng::Handle<FXController> > controllers = m_keyframeFXManager->getControllers();
    for (const eng::Handle<FXController>& controller : controllers) controller->deploy();
}

void SpatialFXController::withdrawCallback() {
    fadeOutSpatial();
    // Measured again after the withdrawal, so this value replaces the one that fadeOutSpatial may
    // have set.
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
}

void SpatialFXController::fadeOutSpatial() {
    // Both values are read before the controllers are withdrawn, since the withdrawal may shorten
    // the node's remaining time; the choice between fading and detaching rests on the earlier
    // state.
    const float remaining = getRemainingTime();
    const bool immediate = isDestroyPending();
    if (!m_node->isDestroyed()) {
        m_keyframeFXManager->withdrawAll(immediate);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_WITHDRAW);
    }
    // Time needed by the node alone is enough to keep it attached: with a fade-out time of 0 and
    // 1.5 s left on the node, this branch is taken and the detach is left to destroyCallback.
    if (remaining > 0.0f) {
        m_node->setAlpha(m_definition->fadeOutTime, 1.0f, 0.0f);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_HIDE);
        if (immediate) setTimeToLive(remaining);
    } else {
        detachImpl(false);
    }
}

void SpatialFXController::detachImpl(bool) {
    // Makes repeated calls harmless, as when a withdrawal has already detached the node and
    // destroyCallback follows. After a successful detach the flag is left to markDetached.
    if (!m_attached) return;
    // Holds a reference so that this controller survives until the detach has returned and the
    // members below have been used.
    const eng::Handle<SpatialFXController> self(this);
    if (!m_attachment.detach(m_anchor, m_node, m_context, self)) {
        ENG_LOG_WARN(spatialFXControllerLogger, "%s: detach failed `%s'", m_anchor, m_definition);
        // Nothing more can be done about it: go on as if the node had left.
        m_attached = false;
    }
}

// A reset starts the node's controllers again without attaching the node or fading it in.
void SpatialFXController::resetCallback() { deployNodeFX(); }

void SpatialFXController::destroyCallback() {
    // Detaching comes first because the attachment still works with the node, which is then handed
    // over for destruction.
    detachImpl(true);
    m_node->destroyLater();
}

} // namespace GameClient
