/*
 * Queues animation events and hands them to their listeners when dispatchEvents is called, so
 * posting does not call a listener. While suspended, new events are dropped, but those already
 * queued can still be dispatched.
 */
#include <eng/AnimationEvent>

#include <eng/AnimationState>

namespace eng {

AnimationEventManager::AnimationEventManager() : m_suspended(false) {}

AnimationEventManager::~AnimationEventManager() {}

void AnimationEventManager::post(const AnimationEvent& event) {
    if (m_suspended) return;
    m_queue.push_back(event);
}

void AnimationEventManager::postCanceled(const Handle<AnimationEventListener>& listener,
                                         const Handle<AnimationState>& state) {
    if (!accepts(listener)) return;
    post(AnimationEvent{Canceled, listener, state, std::string()});
}

void AnimationEventManager::dispatchEvents() {
    if (m_queue.empty()) return;
    std::deque<AnimationEvent> batch;
    // Listeners run on a batch taken out of the queue. An event posted from a callback lands in
    // the emptied queue and waits for the next dispatch, so the loop's iterators stay valid.
    batch.swap(m_queue);
    for (const AnimationEvent& event : batch) {
        if (!event.listener) continue;
        switch (event.type) {
        case KeyframeReached: event.listener->keyframeReached(event.state, event.keyframe); break;
        case Started: event.listener->animationStarted(event.state); break;
        case Finished: event.listener->animationFinished(event.state); break;
        case Canceled: event.listener->animationCanceled(event.state); break;
        }
    }
}

} // namespace eng
