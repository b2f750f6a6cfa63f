/*
 * Runs what is filed under a keyframe name when a node hits it: FX are built and deployed,
 * controllers that end there are withdrawn, then the listeners are told. A deployed controller
 * goes to the receiver or, without one, through addController, which files it by its withdraw type
 * for a later keyframeHit, withdrawAll, takeEffectAgents or clear. Lists are copied, swapped out
 * or erased before their controllers are withdrawn, since a withdraw may call back in.
 */
#include "fx/KeyframeFXManager.h"

#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "fx/KeyframeEntries.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>

#include <algorithm>
#include <utility>

namespace GameClient {

namespace {

eng::Logger keyframeFXManagerLogger("com.corvane.client.fx.KeyframeFXManager", __FILE__);


} // namespace

KeyframeFXManager::KeyframeFXManager(const std::string& name) : m_name(name) {}

KeyframeFXManager::~KeyframeFXManager() {}

void KeyframeFXManager::addKeyframeFX(const std::string& keyframe, const FXCGOPtr& definition) {
    if (definition) m_keyframeFX.insert(std::make_pair(keyframe, definition));
}

void KeyframeFXManager::addKeyframeFXMap(const KeyframeFXTable& table) {
    for (const auto& entry : table) addKeyframeFX(entry.first, entry.second);
}

void KeyframeFXManager::addController(const eng::Handle<FXController>& controller,
                                      const eng::Handle<WithdrawType>& withdrawType) {
    // Checked before either table is touched, so a throw leaves both unchanged.
    if (!controller || !withdrawType) throw eng::NullHandleException(__FILE__, __LINE__);
    // The two filings are independent: a Keyframe controller is filed under its name and, unless
    // isSelfWithdrawing holds, in m_controllers too, so it can end with the node when its keyframe
    // never comes.
    if (withdrawType->kind == WithdrawType::Keyframe)
        m_keyframeWithdrawals.insert(std::make_pair(withdrawType->keyframe, controller));
    if (!withdrawType->isSelfWithdrawing()) m_controllers.push_back(controller);
}

void KeyframeFXManager::keyframeHit(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                    const std::string& keyframe, const AttachmentType& attachment,
                                    const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& receiver) {
    // Read once per hit, so a callback that changes the default context does not split one hit
    // between two contexts.
    const eng::Handle<FXContext> used = context ? context : m_defaultContext;
    // The definitions are built before the withdrawals, so an FX that ends at the keyframe that
    // starts it is withdrawn within the same hit.
    for (const FXCGOPtr& definition : entriesOf(m_keyframeFX, keyframe)) {
        // The try sits inside the loop so that a BuilderFailure costs only its own definition; any
        // other exception leaves the whole hit, before the withdrawals and the listeners.
        try {
            const eng::Handle<FXController> controller = definition->build(levelScene, node, attachment, used);
            // A controller that does not deploy is filed nowhere, so nothing here withdraws it
            // later.
            if (!controller || !controller->deploy()) continue;
            if (receiver)
                receiver->addFXController(controller, controller->getWithdrawType());
            else
                addController(controller, controller->getWithdrawType());
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(keyframeFXManagerLogger, "failed to build effect: %s", failure.message());
        }
    }
    const std::vector<eng::Handle<FXController> > ending = entriesOf(m_keyframeWithdrawals, keyframe);
    // Erased before the calls: a callback that hits the same name again does not find these
    // controllers a second time, and one it files under the name waits for the next hit.
    m_keyframeWithdrawals.erase(keyframe);
    for (const eng::Handle<FXController>& controller : ending) controller->withdraw(true);
    dispatchKeyframe(KeyframeListener::ByName, std::string(), keyframe);
}

void KeyframeFXManager::withdrawAll(bool immediate) {
    std::vector<eng::Handle<FXController> > controllers = m_controllers;
    // Cleared before the calls, so a controller attached by a withdraw callback stays in the list.
    if (immediate) m_controllers.clear();
    for (const eng::Handle<FXController>& controller : controllers) controller->withdraw(immediate);
}

std::vector<eng::Handle<EffectAgent> > KeyframeFXManager::takeEffectAgents() {
    std::vector<eng::Handle<FXController> > controllers;
    controllers.swap(m_controllers);
    std::vector<eng::Handle<EffectAgent> > agents;
    for (const eng::Handle<FXController>& controller : controllers) {
        // An agent is handed over without being withdrawn; ending it is then up to the caller.
        const eng::Handle<EffectAgent> agent = eng::dynamicHandleCast<EffectAgent>(controller);
        if (agent)
            agents.push_back(agent);
        else
            controller->withdraw(true);
    }
    return agents;
}

void KeyframeFXManager::clear() {
    std::vector<eng::Handle<FXController> > controllers;
    controllers.swap(m_controllers);
    for (const eng::Handle<FXController>& controller : controllers) controller->withdraw(true);
    // Emptied after the withdrawals, so that definitions and keyframe withdrawals filed by a
    // withdraw callback are forgotten too.
    m_keyframeFX.clear();
    m_keyframeWithdrawals.clear();
    m_defaultContext = nullptr;
}

float KeyframeFXManager::getRemainingTime() const {
    // Starting from 0 keeps the result from going negative; times of 0.5, 2.0 and 1.2 give 2.0.
    float remaining = 0.0f;
    for (const eng::Handle<FXController>& controller : m_controllers)
        remaining = std::max(remaining, controller->getRemainingTime());
    return remaining;
}

void KeyframeFXManager::dispatchKeyframe(int sourceKind, const std::string& stateName, const std::string& keyframe) {
    // A listener may remove itself (or others) or add listeners while it hears the keyframe: the
    // walk goes over a copy, and an entry removed meanwhile hears no more of this keyframe.
    const std::vector<KeyframeListenerPtr> listeners(m_listeners.begin(), m_listeners.end());
    for (const KeyframeListenerPtr& listener : listeners) {
        // The copy keeps a removed listener alive, so the live list has to be asked before each
        // call.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
        listener->keyframeReached(sourceKind, stateName, keyframe);
    }
}

void KeyframeFXManager::addListener(const KeyframeListenerPtr& listener) { m_listeners.push_back(listener); }

void KeyframeFXManager::removeListener(const KeyframeListenerPtr& listener) {
    m_listeners.remove_if([&listener](const KeyframeListenerPtr& entry) { return entry == listener; });
}

void KeyframeFXManager::setDefaultContext(const eng::Handle<FXContext>& context) { m_defaultContext = context; }

} // namespace GameClient
