/*
 * Schedules animations on a stack of layers and blends their poses from the bottom up. Each layer
 * runs one current play state, with others queued: APSPlay plays a state, APSCrossFade mixes two
 * play states and APSFadeOut lets one fade away. The result of a play state's update is kept in
 * m_pending, and processTransitions acts on it at the next update or command.
 * AnimationLayer::update passes the remaining joint weights down to the next layer, then blends
 * its own pose over the pose that comes back.
 */
#include <eng/AnimationLayer>

#include <eng/Logger>

#include <algorithm>
#include <ostream>

static eng::Logger animationLayerLogger("com.corvane.eng.animation.AnimationLayer", __FILE__);

namespace eng {

namespace {

// Joint-weight arrays may be empty (1 for every joint) or, from content,
// shorter than the skeleton: a joint past the end counts as 1.
inline float weightAt(const std::vector<float>& weights, std::size_t i) {
    return i < weights.size() ? weights[i] : 1.0f;
}

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

void postCanceled(AnimationEventManager* events, const Handle<AnimationEventListener>& listener,
                  const Handle<AnimationState>& state) {
    if (events) events->postCanceled(listener, state);
}

} // namespace

// Merges two poses joint by joint. A joint set in both is blended with its joint weight times the
// pose's scale; a joint set in one is copied as it is, without its weight.
void blendPoses(const std::vector<JointSample>& lower, const std::vector<float>& lowerWeights, float lowerScale,
                const std::vector<JointSample>& upper, const std::vector<float>& upperWeights, float upperScale,
                int32_t mode, std::vector<JointSample>& out) {
    out.resize(std::max(lower.size(), upper.size()));
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const JointSample& l = lower[i];
        if (!l.set) continue;
        JointSample& o = out[i];
        if (i < upper.size() && upper[i].set) {
            const JointSample& u = upper[i];
            glm::vec3 translation;
            glm::quat rotation;
            blendJointTransforms(l.translation, u.translation, mode, l.rotation, u.rotation,
                                 weightAt(lowerWeights, i) * lowerScale, weightAt(upperWeights, i) * upperScale,
                                 translation, rotation);
            o.set = true;
            o.joint = static_cast<int32_t>(i);
            o.translation = translation;
            o.rotation = rotation;
        } else {
            o.set = true;
            o.joint = l.joint;
            o.translation = l.translation;
            o.rotation = l.rotation;
        }
    }
    // Joints only the upper pose sets; those set on both were blended above.
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (!upper[i].set || (i < lower.size() && lower[i].set)) continue;
        out[i] = upper[i];
    }
}

// --- APSPlay ---

APSPlay::APSPlay(AnimationEventManager* events, const Handle<AnimationEventListener>& listener,
                 const Handle<AnimationState>& state)
    : m_events(events), m_listener(listener), m_state(state),
      m_poseSample(state->clip ? static_cast<std::size_t>(state->clip->getMaxJoint()) + 1 : 0), m_phase(Created) {}

// When the state finishes, this call still returns Continue, so the final pose is shown; Ended
// follows on the next call, when the phase is no longer Playing.
PlayResult APSPlay::update(float dt) {
    if (m_phase != Playing) return Ended;
    if (!m_state->update(dt, m_events, m_listener, m_poseSample)) m_phase = Finished;
    return Continue;
}

void APSPlay::start(const Handle<AnimationPlayState>&) {
    ENG_LOG_DEBUG(animationLayerLogger, "start %s", m_state);
    m_phase = Playing;
    if (m_events && m_events->accepts(m_listener))
        m_events->post(AnimationEvent{Started, m_listener, m_state, std::string()});
    m_state->playing = true;
}

void APSPlay::stop() {
    ENG_LOG_DEBUG(animationLayerLogger, "stop %s [playState: %d]", m_state, static_cast<int>(m_phase));
    // Moving to Stopped makes a second stop() harmless. That matters because a layer and a
    // cross-fade can both stop the same play state.
    if (m_phase == Playing || m_phase == Finished) m_state->stop(m_events, m_listener);
    m_phase = Stopped;
}

void APSPlay::cancel() {
    ENG_LOG_DEBUG(animationLayerLogger, "cancel %s", m_state);
    // A play state still waiting in the queue was not started, so its listener gets Canceled
    // directly; a started one is ended through its state.
    if (m_phase == Created)
        postCanceled(m_events, m_listener, m_state);
    else if (m_phase == Playing || m_phase == Finished)
        m_state->stop(m_events, m_listener);
    m_phase = Stopped;
}

// There is no check of the phase: a stopped play state still supplies its pose at the sample's
// last time, which lets it serve as the source of a fade.
PoseSample& APSPlay::sample() {
    if (m_state->clip) m_state->clip->sample(m_poseSample);
    return m_poseSample;
}

bool APSPlay::isPlayingState(const Handle<AnimationState>& state) {
    return m_phase == Playing && state.get() == m_state.get();
}

bool APSPlay::isPlayingName(const std::string& name) { return m_phase == Playing && m_state->name == name; }

void APSPlay::setJointWeights(const std::string& name, const std::vector<float>& weights, float fadeTime) {
    // Matches by prefix, unlike isPlayingName: "walk" also reaches a state named "walk_fast", and
    // an empty name matches any state.
    if (m_state->name.compare(0, name.size(), name) != 0) return;
    m_state->setJointWeightTarget(weights, fadeTime > 0.0f ? fadeTime : 0.0f);
}

void APSPlay::print(std::ostream& os) const { os << "[APSPlay: " << m_state->name << "]"; }

// --- APSCrossFade ---

APSCrossFade::APSCrossFade(const Handle<AnimationPlayState>& blendTo, float fadeTime)
    : m_blendTo(blendTo), m_duration(fadeTime), m_elapsed(0.0f), m_factor(0.0f) {}

PlayResult APSCrossFade::update(float dt) {
    m_elapsed += dt;
    // The test is strict, so reaching the exact duration gives factor 1 and one more Continue;
    // Completed comes with the first time beyond it.
    if (m_duration < m_elapsed) {
        if (m_blendFrom) m_blendFrom->stop();
        m_factor = 1.0f;
        // The result is dropped here and below. If the target has ended during the fade, APSPlay
        // reports Ended again once the layer updates it directly.
        m_blendTo->update(dt);
        return Completed;
    }
    // A fade of no length shows its target at once, even in a frame of no time.
    m_factor = m_duration > 0.0f ? m_elapsed / m_duration : 1.0f;
    if (m_blendFrom) m_blendFrom->update(dt);
    m_blendTo->update(dt);
    return Continue;
}

// Called when a new fade begins during this one. The old source is stopped and the target's own
// source is passed on, so fades do not nest deeper with each interruption.
AnimationPlayState* APSCrossFade::blendSource() {
    if (m_blendFrom) m_blendFrom->stop();
    return m_blendTo->blendSource();
}

void APSCrossFade::start(const Handle<AnimationPlayState>& previous) {
    if (previous) m_blendFrom = Handle<AnimationPlayState>(previous->blendSource());
    // The target gets no previous play state, because the blending with it is done here.
    m_blendTo->start(Handle<AnimationPlayState>());
}

void APSCrossFade::stop() {
    m_blendTo->stop();
    if (m_blendFrom) m_blendFrom->stop();
}

void APSCrossFade::cancel() {
    m_blendTo->cancel();
    if (m_blendFrom) m_blendFrom->cancel();
}

PoseSample& APSCrossFade::sample() {
    // With nothing to fade from, the target's pose is used whole; getWeight then scales by the
    // factor, so the target fades in against the layers below.
    if (!m_blendFrom) return m_blendTo->sample();
    const PoseSample& from = m_blendFrom->sample();
    const PoseSample& to = m_blendTo->sample();
    blendPoses(from.joints, m_blendFrom->getJointWeights(), 1.0f - m_factor, to.joints, m_blendTo->getJointWeights(),
               m_factor, JointBlend, m_output.joints);
    m_output.time = to.time;
    return m_output;
}

float APSCrossFade::getWeight() {
    if (!m_blendFrom) return m_blendTo->getWeight() * m_factor;
    // With weights 1 and 0.5 and a factor of 0.25 the result is 0.75 + 0.125 = 0.875.
    return m_blendFrom->getWeight() * (1.0f - m_factor) + m_blendTo->getWeight() * m_factor;
}

const std::vector<float>& APSCrossFade::getJointWeights() {
    if (!m_blendFrom) return m_blendTo->getJointWeights();
    const std::vector<float>& from = m_blendFrom->getJointWeights();
    const std::vector<float>& to = m_blendTo->getJointWeights();
    const std::size_t n = std::max(from.size(), to.size());
    // Grown, never shrunk, so a steady fade allocates nothing; every entry is
    // rewritten so that none is left over from weights that have since shrunk.
    if (m_mixedJointWeights.size() < n) m_mixedJointWeights.resize(n);
    for (std::size_t i = 0; i < m_mixedJointWeights.size(); ++i)
        m_mixedJointWeights[i] = (1.0f - m_factor) * weightAt(from, i) + m_factor * weightAt(to, i);
    return m_mixedJointWeights;
}

void APSCrossFade::setJointWeights(const std::string& name, const std::vector<float>& weights, float fadeTime) {
    m_blendTo->setJointWeights(name, weights, fadeTime);
    if (m_blendFrom) m_blendFrom->setJointWeights(name, weights, fadeTime);
}

void APSCrossFade::print(std::ostream& os) const {
    os << "[APSCrossFade: blendFrom=";
    if (m_blendFrom)
        m_blendFrom->print(os);
    else
        os << "(null)";
    os << " blendTo=";
    if (m_blendTo)
        m_blendTo->print(os);
    else
        os << "(null)";
    os << "]";
}

// --- APSFadeOut ---

APSFadeOut::APSFadeOut(float duration)
    : m_duration(duration), m_elapsed(0.0f), m_factor(0.0f), m_blendMode(-1), m_startWeight(0.0f) {}

void APSFadeOut::start(const Handle<AnimationPlayState>& previous) {
    if (!previous) return;
    // Pose, mode and weight are read before stop(), so the fade starts from what the previous play
    // state last showed.
    m_frozenPose = previous->sample();
    m_blendMode = previous->getBlendMode();
    m_startWeight = previous->getWeight();
    m_faded = previous;
    previous->stop();
}

PlayResult APSFadeOut::update(float dt) {
    m_elapsed += dt;
    if (m_duration < m_elapsed) {
        m_factor = 0.0f;
        return Completed;
    }
    // Falls from 1 to 0 over the duration: 0.1 of 0.4 seconds gives 0.75. A duration of 0 gives 0
    // at once instead of a division by zero.
    m_factor = m_duration > 0.0f ? 1.0f - m_elapsed / m_duration : 0.0f;
    return Continue;
}

const std::vector<float>& APSFadeOut::getJointWeights() {
    return m_faded ? m_faded->getJointWeights() : m_ownJointWeights;
}

void APSFadeOut::setJointWeights(const std::string& name, const std::vector<float>& weights, float fadeTime) {
    if (m_faded) m_faded->setJointWeights(name, weights, fadeTime);
}

void APSFadeOut::print(std::ostream& os) const { os << "[APSFadeOut]"; }

// --- AnimationLayer ---

AnimationLayer::AnimationLayer(AnimationEventManager* events, int32_t index, std::size_t jointCount)
    : m_index(index), m_events(events), m_pending(Continue), m_next(nullptr), m_layerWeights(jointCount, 0.0f),
      m_lowerWeights(jointCount, 0.0f) {}

AnimationLayer::~AnimationLayer() {}

void AnimationLayer::cancelQueued() {
    for (Handle<AnimationPlayState>& queued : m_queue) queued->cancel();
    m_queue.clear();
}

void AnimationLayer::append(AnimationPlayState* playState) { m_queue.push_back(Handle<AnimationPlayState>(playState)); }

// Ended retires the current play state, Completed replaces it with its successor, and a free slot
// is then filled from the queue. With allowFadeOut false, an ended play state is dropped without a
// fade.
void AnimationLayer::processTransitions(bool allowFadeOut) {
    if (m_pending == Ended) {
        m_pending = Continue;
        if (m_queue.empty()) {
            // A lower layer would show through abruptly, so a fade-out is queued. m_previous is
            // kept, as the fade-out takes its pose from it in start().
            if (m_next && allowFadeOut) {
                // The fade-out stops the current play state when it starts.
                append(new APSFadeOut(FADE_OUT_TIME));
            } else {
                if (m_current) m_current->stop();
                m_previous = Handle<AnimationPlayState>();
            }
        } else if (m_current) {
            m_current->stop();
        }
        m_current = Handle<AnimationPlayState>();
    } else if (m_pending == Completed) {
        // A finished cross-fade gives way to what its next() returns, which is not started again.
        // m_previous follows, so a later fade begins from the new current play state.
        m_current = Handle<AnimationPlayState>(m_current ? m_current->next() : nullptr);
        m_previous = m_current;
        m_pending = Continue;
    }
    if (!m_current && !m_queue.empty()) {
        m_current = m_queue.front();
        m_queue.pop_front();
        m_current->start(m_previous);
        m_previous = m_current;
    }
}

// Marking the current play state Ended before processTransitions frees the slot, so the new one
// starts within this call. crossFade and an interrupting queueCrossFade use the same order.
void AnimationLayer::play(const Handle<AnimationState>& state, const Handle<AnimationEventListener>& listener) {
    cancelQueued();
    m_pending = Ended;
    append(new APSPlay(m_events, listener, state));
    processTransitions(true);
}

void AnimationLayer::crossFade(float fadeTime, const Handle<AnimationState>& state,
                               const Handle<AnimationEventListener>& listener) {
    // Checked before anything changes, so a refused request leaves the queue and the current play
    // state alone; its listener is told through Canceled.
    if (m_current && !m_current->canCrossFadeTo(state)) {
        postCanceled(m_events, listener, state);
        ENG_LOG_DEBUG(animationLayerLogger, "ignoring cross fade due to duplicate state %s", state->name);
        return;
    }
    cancelQueued();
    m_pending = Ended;
    append(new APSCrossFade(Handle<AnimationPlayState>(new APSPlay(m_events, listener, state)), fadeTime));
    processTransitions(true);
}

void AnimationLayer::queueCrossFade(float fadeTime, const Handle<AnimationState>& state,
                                    const Handle<AnimationEventListener>& listener, int32_t interrupt) {
    // Other values of interrupt leave the queue as it is, and the fade waits its turn. It starts
    // at once if the layer has no current play state.
    if (interrupt == 1) {
        cancelQueued();
        m_pending = Ended;
    }
    append(new APSCrossFade(Handle<AnimationPlayState>(new APSPlay(m_events, listener, state)), fadeTime));
    processTransitions(true);
}

// A playing match fades out and the queue is cancelled. If the current play state does not match,
// only matching queue entries are removed.
void AnimationLayer::stopFade(const std::string& name) {
    if (m_current && m_current->isPlayingName(name)) {
        cancelQueued();
        m_pending = Ended;
        append(new APSFadeOut(FADE_OUT_TIME));
        processTransitions(true);
        return;
    }
    const std::size_t before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&name](const Handle<AnimationPlayState>& p) { return p->hasStateName(name); }),
                  m_queue.end());
    if (m_queue.size() == before) ENG_LOG_DEBUG(animationLayerLogger, "ignoring stopFade to `%s' as it is not playing", name);
}

void AnimationLayer::stopFade(const Handle<AnimationState>& state) {
    if (m_current && m_current->isPlayingState(state)) {
        cancelQueued();
        m_pending = Ended;
        append(new APSFadeOut(FADE_OUT_TIME));
        processTransitions(true);
        return;
    }
    const std::size_t before = m_queue.size();
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&state](const Handle<AnimationPlayState>& p) { return p->hasState(state); }),
                  m_queue.end());
    if (m_queue.size() == before) ENG_LOG_DEBUG(animationLayerLogger, "ignoring stopFade to `%s' as it is not playing", state);
}

void AnimationLayer::stopAll() {
    cancelQueued();
    if (!m_current) return;
    // With the queue empty and fade-out disallowed, Ended makes processTransitions clear
    // m_previous too, so a later fade does not start from the stopped pose.
    m_pending = Ended;
    m_current->stop();
    m_current = Handle<AnimationPlayState>();
    processTransitions(false);
}

// Holds, per joint, the share of the pose that higher layers have left over in remaining. The
// returned reference points into a play state or a layer's output, so its contents can change at
// the next update.
const std::vector<JointSample>& AnimationLayer::update(float dt, std::vector<float>& remaining) {
    processTransitions(true);
    // The result is stored and acted on at the next transition, so a play state that has just
    // ended can still be sampled below.
    if (m_current) m_pending = m_current->update(dt);

    // The lowest layer's pose is taken whole, whatever its weights.
    if (!m_next) {
        if (m_current) return m_current->sample().joints;
        m_output.clear();
        return m_output;
    }
    // An idle layer takes no share, and the pose of the layer below passes through unchanged.
    if (!m_current) return m_next->update(dt, remaining);

    bool budgetLeft = false;
    for (float r : remaining) {
        if (r > 0.0f) {
            budgetLeft = true;
            break;
        }
    }
    if (!budgetLeft) {
        // Nothing of this layer can show, but the lower play states' time and
        // events go on.
        m_next->update(dt, remaining);
        m_output.clear();
        return m_output;
    }

    const int32_t mode = m_current->getBlendMode();
    const float weight = m_current->getWeight();
    const std::vector<float>& jointWeights = m_current->getJointWeights();
    const std::size_t n = std::min(remaining.size(), m_layerWeights.size());
    for (std::size_t i = 0; i < n; ++i) {
        // With 1 remaining, weight 0.6 and joint weight 0.5 this layer takes 0.3 and leaves 0.7
        // for those below. An additive layer takes its share without reducing what is left.
        const float e = clamp01(remaining[i] * weight * weightAt(jointWeights, i));
        m_layerWeights[i] = e;
        if (mode != AnimationState::Additive) remaining[i] = clamp01(remaining[i] - e);
        // Kept as a copy because the layers below reduce remaining further in m_next->update,
        // while the blend needs the share as it stood here.
        m_lowerWeights[i] = remaining[i];
    }
    const std::vector<JointSample>& own = m_current->sample().joints;
    // The lower layers must be updated after the loop above, since they read the shares it leaves,
    // and before the blend, which needs their pose.
    const std::vector<JointSample>& lower = m_next->update(dt, remaining);
    blendPoses(lower, m_lowerWeights, 1.0f, own, m_layerWeights, 1.0f, mode, m_output);
    return m_output;
}

void AnimationLayer::print(std::ostream& os) const { os << "[AnimationLayer: " << m_index << "]"; }

} // namespace eng
