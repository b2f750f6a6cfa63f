/*
 * Turns requests to play named animations into joint transforms on one skeleton pose. A request
 * looks its state up by name and hands it to the layer with the state's layer number, which is
 * created on first use. Each update gives a time step and a full set of joint weights to the first
 * layer, copies the samples it returns into the pose's local transforms, applies the joint
 * adjustments and then updates the pose. Layers are kept from the highest index down and linked in
 * that order, and the stopped flag turns away both updates and new requests.
 */
#include <eng/AnimationManager>

#include <eng/Logger>
#include <eng/Skeleton>

#include <algorithm>

static eng::Logger animationManagerLogger("com.corvane.eng.AnimationManager", __FILE__);

namespace eng {

namespace {

// Short clips fade quickly; a state without a clip fades like a short one.
float defaultFadeTime(const AnimationState& state) {
    // The limit itself counts as short: a clip of exactly 0.5 fades over 0.05, one of 0.6 over
    // 0.2.
    return state.clip && state.clip->getMaxTime() > 0.5f ? 0.2f : 0.05f;
}

} // namespace

AnimationManager::AnimationManager(const Handle<AnimationEventManager>& events, const Handle<SkeletonPose>& pose)
    : updateInterval(0.0f), stopped(false), m_pose(pose), m_events(events), m_accumulatedTime(-1.0f) {
    // The per-joint arrays take their size from the pose here and are not resized later. The
    // accumulated time of -1 marks that no update has run yet.
    const std::size_t joints = m_pose->getJointCount();
    m_remainingWeights.assign(joints, 1.0f);
    m_jointAdjustments.resize(joints);
    // Layer 0 exists from the start, so update can use m_layers[0] without checking for an empty
    // list.
    m_layers.push_back(Handle<AnimationLayer>(new AnimationLayer(m_events.get(), 0, joints)));
}

AnimationManager::~AnimationManager() {}

bool AnimationManager::addState(const Handle<AnimationState>& state) {
    // Indexing the map makes an empty slot for a new name, so an empty slot means the state was
    // added. A known name has its state replaced and the result is false. The state must not be
    // null, as its name is read first.
    Handle<AnimationState>& slot = m_states[state->name];
    const bool added = !slot;
    slot = state;
    return added;
}

// The pointer is borrowed from the map's handle; a caller that must outlast a replacement under
// the same name needs a handle of its own.
AnimationState* AnimationManager::getState(const std::string& name) const {
    auto it = m_states.find(name);
    return it == m_states.end() ? nullptr : it->second.get();
}

// Finds the layer with this index or creates it, so the result is not null.
AnimationLayer* AnimationManager::getLayer(int32_t index) {
    for (const Handle<AnimationLayer>& layer : m_layers) {
        if (layer->getIndex() == index) return layer.get();
    }
    Handle<AnimationLayer> created(new AnimationLayer(m_events.get(), index, m_pose->getJointCount()));
    m_layers.push_back(created);
    // Highest index first, then all neighbours are linked again, since the new layer may land
    // anywhere. With layer 0 present, adding 2 gives 2, 0 and adding 1 then gives 2, 1, 0, where 2
    // must point to 1 instead of 0.
    std::stable_sort(m_layers.begin(), m_layers.end(),
                     [](const Handle<AnimationLayer>& a, const Handle<AnimationLayer>& b) {
                         return a->getIndex() > b->getIndex();
                     });
    for (std::size_t i = 0; i + 1 < m_layers.size(); ++i) m_layers[i]->setNext(m_layers[i + 1].get());
    return created.get();
}

// Unlike getLayer this creates nothing: the result is null for an unknown name and also for a
// known state whose layer has not been needed yet.
AnimationLayer* AnimationManager::getLayerOfState(const std::string& name) const {
    const AnimationState* state = getState(name);
    if (!state) return nullptr;
    for (const Handle<AnimationLayer>& layer : m_layers) {
        if (layer->getIndex() == state->layer) return layer.get();
    }
    return nullptr;
}

// Looks at the current entry of each layer, so a state that is merely fading out as the previous
// one does not count.
bool AnimationManager::isPlaying(const std::string& name) const {
    if (stopped) return false;
    for (const Handle<AnimationLayer>& layer : m_layers) {
        const Handle<AnimationPlayState>& current = layer->getCurrent();
        if (current && current->isPlayingName(name)) return true;
    }
    return false;
}

AnimationState* AnimationManager::resolve(const std::string& name, const Handle<AnimationEventListener>& listener,
                                          int32_t stopAll) {
    // Unknown names and a stopped manager are answered at once, not queued:
    // the caller learns of it before the request returns.
    AnimationState* state = getState(name);
    // The listener gets an empty handle here, as there is no state to name, so it must cope with
    // one.
    if (!state) {
        if (listener) listener->animationCanceled(Handle<AnimationState>());
        return nullptr;
    }
    if (stopped) {
        if (listener) listener->animationCanceled(Handle<AnimationState>(state));
        return nullptr;
    }
    // Stops the states on every layer, not just the requested one's, and does so before the new
    // state starts. Values other than 1 leave the layers alone.
    if (stopAll == 1) {
        for (const Handle<AnimationLayer>& layer : m_layers) layer->stopAll();
    }
    return state;
}

AnimationState* AnimationManager::play(const std::string& name, const Handle<AnimationEventListener>& listener,
                                       int32_t stopAll) {
    AnimationState* state = resolve(name, listener, stopAll);
    if (!state) return nullptr;
    getLayer(state->layer)->play(Handle<AnimationState>(state), listener);
    return state;
}

AnimationState* AnimationManager::crossFade(const std::string& name, const Handle<AnimationEventListener>& listener,
                                            float fadeTime, int32_t stopAll) {
    AnimationState* state = resolve(name, listener, stopAll);
    if (!state) return nullptr;
    // A negative time asks for the default, while zero is passed on as given. A clip of length 2
    // gets 0.2.
    if (fadeTime < 0.0f) fadeTime = defaultFadeTime(*state);
    getLayer(state->layer)->crossFade(fadeTime, Handle<AnimationState>(state), listener);
    return state;
}

Handle<AnimationState> AnimationManager::crossFadeClone(const std::string& name,
                                                        const Handle<AnimationEventListener>& listener, float fadeTime,
                                                        int32_t interrupt, int32_t stopAll) {
    AnimationState* state = resolve(name, listener, stopAll);
    if (!state) return Handle<AnimationState>();
    if (fadeTime < 0.0f) fadeTime = defaultFadeTime(*state);
    // The queued copy has its own time and event cursor, so it can run beside the original. It is
    // not entered in m_states: getState still finds the original, and the returned handle is the
    // caller's way to reach the copy.
    Handle<AnimationState> copy = state->clone();
    getLayer(state->layer)->queueCrossFade(fadeTime, copy, listener, interrupt);
    return copy;
}

void AnimationManager::setJointWeights(const std::string& name, const std::vector<float>& weights, float fadeTime) {
    for (const Handle<AnimationLayer>& layer : m_layers) {
        const Handle<AnimationPlayState>& current = layer->getCurrent();
        const Handle<AnimationPlayState>& previous = layer->getPrevious();
        if (current) current->setJointWeights(name, weights, fadeTime);
        // Both sides of a cross fade get the weights. The comparison keeps one play state held in
        // both places from being given them twice.
        if (previous && previous.get() != current.get()) previous->setJointWeights(name, weights, fadeTime);
    }
}

void AnimationManager::setJointAdjustment(std::size_t joint, const EngTransform& transform, bool enabled) {
    if (joint >= m_jointAdjustments.size()) {
        ENG_LOG_WARN(animationManagerLogger, "no joint %u to adjust", static_cast<unsigned>(joint));
        return;
    }
    m_jointAdjustments[joint].transform = transform;
    m_jointAdjustments[joint].enabled = enabled;
}

void AnimationManager::update(float dt) {
    if (stopped) return;
    float step = dt;
    // Without a positive interval each call runs with its own dt. With 0.1 and calls of 0.04, the
    // first runs at once, the next two only add up to 0.08, and the fourth runs with a step of
    // 0.12.
    if (updateInterval > 0.0f) {
        // The first update after construction runs at once with its own dt.
        if (m_accumulatedTime >= 0.0f) {
            step = m_accumulatedTime + dt;
            m_accumulatedTime = step;
            if (step < updateInterval) return;
        }
        // The step has taken all the gathered time, so nothing is carried over to the next
        // interval.
        m_accumulatedTime = 0.0f;
    }

    // Every pass starts with full weight on each joint, so nothing left from the pass before can
    // affect it.
    std::fill(m_remainingWeights.begin(), m_remainingWeights.end(), 1.0f);
    // Only the layer with the highest index is called here; the others are reached through the
    // links that getLayer sets.
    const std::vector<JointSample>& pose = m_layers[0]->update(step, m_remainingWeights);

    std::vector<EngTransform>& local = m_pose->localTransforms;
    for (const JointSample& entry : pose) {
        if (!entry.set || entry.joint < 0 || static_cast<std::size_t>(entry.joint) >= local.size()) continue;
        // Samples carry no scale: the joint keeps its own.
        local[entry.joint].translation = entry.translation;
        local[entry.joint].rotation = entry.rotation;
    }
    for (std::size_t j = 0; j < m_jointAdjustments.size() && j < local.size(); ++j) {
        if (m_jointAdjustments[j].enabled) local[j] = multiply(m_jointAdjustments[j].transform, local[j]);
    }
    // Comes last so that the pose is updated from the finished local transforms.
    m_pose->update();
}

} // namespace eng
