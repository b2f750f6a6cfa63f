/*
 * Starts, tracks and ends effects tied to keyframe names. A subclass's play and stopIfPlaying
 * drive the playback, and keyframeHit builds what is filed under a name, deploys the children of
 * that name and then withdraws what was waiting for it. Effects built there are kept in
 * m_keyframeWithdrawals when a keyframe ends them and in m_spawned otherwise; withdrawCallback and
 * destroyCallback empty both. m_playbackStopped is shared by the callbacks so that a destroy after
 * a withdraw does not stop the playback twice.
 */
#include "fx/AbstractKeyframeFXController.h"

#include "fx/FXContext.h"
#include "fx/KeyframeEntries.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Logger>

#include <algorithm>
#include <utility>
#include <vector>

namespace GameClient {

namespace {

eng::Logger abstractKeyframeFXControllerLogger("com.corvane.client.fx.AbstractKeyframeFXController", __FILE__);

typedef std::vector<eng::Handle<FXController> > ControllerList;


// Empties the table into a list of its controllers, in order.
ControllerList takeAll(AbstractKeyframeFXController::ControllerTable& table) {
    // The list holds its own handles, so the controllers outlive the cleared table, and a withdraw
    // or destroy that reaches back into the table cannot disturb the caller's walk.
    ControllerList controllers;
    for (const auto& entry : table) controllers.push_back(entry.second);
    table.clear();
    return controllers;
}

ControllerList takeAll(std::set<eng::Handle<FXController> >& set) {
    ControllerList controllers(set.begin(), set.end());
    set.clear();
    return controllers;
}

} // namespace

AbstractKeyframeFXController::AbstractKeyframeFXController(const eng::Handle<LevelScene>& levelScene,
                                                           const eng::Handle<SceneSpatial>& node,
                                                           const AttachmentType& attachment,
                                                           const eng::Handle<FXContext>& context,
                                                           const eng::Handle<WithdrawType>& withdrawType)
    : FXController(levelScene, std::string(), withdrawType), m_playbackStopped(false), m_context(context),
      m_attachment(attachment), m_levelScene(levelScene), m_node(node) {}

AbstractKeyframeFXController::~AbstractKeyframeFXController() {}

void AbstractKeyframeFXController::addKeyframeChild(const std::string& keyframe,
                                                    const eng::Handle<FXController>& controller) {
    if (!controller) return;
    m_keyframeChildren.insert(std::make_pair(keyframe, controller));
    addChild(controller, false);
}

void AbstractKeyframeFXController::addKeyframeChildren(const ControllerTable& children) {
    for (const auto& entry : children) m_keyframeChildren.insert(entry);
    for (const auto& entry : children) addChild(entry.second, false);
}

void AbstractKeyframeFXController::addKeyframeFX(const KeyframeFXTable& table) {
    for (const auto& entry : table) m_keyframeFX.insert(entry);
}

void AbstractKeyframeFXController::removeKeyframeFX(const KeyframeFXTable& table) {
    for (const auto& entry : table) {
        const auto range = m_keyframeFX.equal_range(entry.first);
        const auto found = std::find_if(range.first, range.second,
                                        [&entry](const KeyframeFXTable::value_type& own) { return own.second == entry.second; });
        // Erasing by iterator takes out one entry; erasing by name would drop every definition
        // filed under it. A definition filed twice under one name is still there once after a
        // single removal.
        if (found != range.second) m_keyframeFX.erase(found);
    }
}

void AbstractKeyframeFXController::keyframeHit(const std::string& keyframe) {
    if (isDestroyed()) return;
    // What is built and deployed here may hit keyframes of this controller or change its tables:
    // every walk goes over strong handles taken before it starts, and the controller itself is
    // held for the whole hit.
    const eng::Handle<AbstractKeyframeFXController> self(this);
    ENG_LOG_TRACE(abstractKeyframeFXControllerLogger, "%s: keyframeHit %s", this, keyframe);
    for (const FXCGOPtr& definition : entriesOf(m_keyframeFX, keyframe)) {
        // Deploying an earlier definition can destroy this controller, which clears m_node and
        // m_levelScene, so no further build may use them.
        if (isDestroyed()) return;
        // The try block sits inside the loop, so a definition that fails to build is logged and
        // the ones after it still get their turn.
        try {
            const eng::Handle<FXController> controller = definition->build(m_levelScene, m_node, m_attachment, m_context);
            if (!controller) continue;
            controller->deploy();
            const eng::Handle<WithdrawType>& type = definition->withdrawType;
            // An effect started at "start" whose withdraw type names "end" is filed under "end"
            // and withdrawn when that name is hit. One that is not deployed after deploy goes to
            // m_spawned, whatever its withdraw type.
            if (controller->isDeployed() && type && type->kind == WithdrawType::Keyframe) {
                ENG_LOG_TRACE(abstractKeyframeFXControllerLogger, "%s: adding keyframe %s to controller %s", this, keyframe, controller);
                m_keyframeWithdrawals.insert(std::make_pair(type->keyframe, controller));
            } else {
                m_spawned.insert(controller);
            }
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(abstractKeyframeFXControllerLogger, "error building effect\n%s", failure.message());
        }
    }
    for (const eng::Handle<FXController>& child : entriesOf(m_keyframeChildren, keyframe)) {
        ENG_LOG_TRACE(abstractKeyframeFXControllerLogger, "%s: deploy %s", this, child);
        child->deploy();
    }
    // Read after the builds above, so an effect built by this hit whose withdraw keyframe is this
    // same name is withdrawn again in the same hit.
    const ControllerList ending = entriesOf(m_keyframeWithdrawals, keyframe);
    // Erased before the walk, so a nested hit of the same name does not find these controllers a
    // second time.
    m_keyframeWithdrawals.erase(keyframe);
    for (const eng::Handle<FXController>& controller : ending) {
        if (!controller->isSelfWithdrawing()) controller->withdraw(true);
    }
}

float AbstractKeyframeFXController::getRemainingTime() const {
    float remaining = FXController::getRemainingTime();
    // With an own time of 0.5 and a spawned effect that has 2.0 left, the result is 2.0. Effects
    // waiting in m_keyframeWithdrawals do not count.
    for (const eng::Handle<FXController>& controller : m_spawned) {
        if (!controller->isSelfWithdrawing()) remaining = std::max(remaining, controller->getRemainingTime());
    }
    return remaining;
}

void AbstractKeyframeFXController::print(std::ostream& os) const {
    FXController::print(os);
    os << ": spatial=`";
    if (m_node)
        os << m_node->getName();
    else
        os << "(null)";
    os << "'";
}

void AbstractKeyframeFXController::deployCallback() {
    // Reset before play, because play can hit keyframes whose effects withdraw this controller,
    // and the flag set by that withdraw must stand.
    m_playbackStopped = false;
    play();
}

void AbstractKeyframeFXController::withdrawCallback() {
    ENG_LOG_DEBUG(abstractKeyframeFXControllerLogger, "%s: withdrawCallback", this);
    // Set before stopping, so that a destroy set off by the stop does not stop the playback again.
    m_playbackStopped = true;
    // Stopping can hit further keyframes and so start more effects; it has to come before the two
    // tables are emptied below, or those would be left running.
    stopIfPlaying();
    // Taken before the FX started here are withdrawn: their fade-outs keep this controller alive.
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
    for (const eng::Handle<FXController>& controller : takeAll(m_keyframeWithdrawals)) {
        // Self-withdrawing effects are let go here and run to their own end.
        if (!controller->isSelfWithdrawing()) controller->withdraw(true);
    }
    for (const eng::Handle<FXController>& controller : takeAll(m_spawned)) {
        if (!controller->isSelfWithdrawing()) controller->withdraw(true);
    }
}

void AbstractKeyframeFXController::destroyCallback() {
    ENG_LOG_DEBUG(abstractKeyframeFXControllerLogger, "%s: destroyCallback", this);
    // Covers a destroy with no withdraw before it. It must precede the clearing of m_node and
    // m_levelScene, which stopping and any keyframes it hits still use.
    if (!m_playbackStopped) {
        stopIfPlaying();
        m_playbackStopped = true;
    }
    m_node = nullptr;
    m_levelScene = nullptr;
    m_keyframeChildren.clear();
    ControllerList ending = takeAll(m_keyframeWithdrawals);
    const ControllerList spawned = takeAll(m_spawned);
    ending.insert(ending.end(), spawned.begin(), spawned.end());
    for (const eng::Handle<FXController>& controller : ending) {
        // Effects that need an outside end are destroyed here, not withdrawn as in
        // withdrawCallback.
        if (!controller->isSelfWithdrawing()) controller->destroy();
    }
}

} // namespace GameClient
