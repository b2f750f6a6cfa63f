/*
 * Ties listening for a node's keyframes to the controller's deployed time. Deploying registers it
 * with the node's keyframe manager, and withdrawing and destroying both go through stopListening
 * to take it out.
 */
#include "fx/AbstractKeyframeTriggeredFXController.h"

#include "fx/KeyframeFXManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

namespace GameClient {

namespace {

const eng::Handle<LevelScene>& levelSceneOf(const eng::Handle<SceneSpatial>& node) {
    // Checked here because the base constructor needs the level scene before m_node is set; this
    // is the first use of the node.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return node->getLevelScene();
}

} // namespace

AbstractKeyframeTriggeredFXController::AbstractKeyframeTriggeredFXController(const eng::Handle<SceneSpatial>& node,
                                                                             const std::string& name)
    : FXController(levelSceneOf(node), name, WithdrawType::external()), m_node(node) {}

AbstractKeyframeTriggeredFXController::~AbstractKeyframeTriggeredFXController() {}

void AbstractKeyframeTriggeredFXController::deployCallback() {
    // Only nodes that play animations report keyframe events.
    if (m_node->getAnimationController() && m_node->getKeyframeFXManager())
        m_node->getKeyframeFXManager()->addListener(KeyframeListenerPtr(this));
}

void AbstractKeyframeTriggeredFXController::withdrawCallback() { stopListening(); }

// Needed as well as the withdraw, for a controller destroyed while still deployed.
void AbstractKeyframeTriggeredFXController::destroyCallback() { stopListening(); }

void AbstractKeyframeTriggeredFXController::stopListening() {
    if (m_node->getAnimationController() && m_node->getKeyframeFXManager())
        m_node->getKeyframeFXManager()->removeListener(KeyframeListenerPtr(this));
}

} // namespace GameClient
