/*
 * Turns device states into actions. checkTriggers polls each attached physical layer, takes its
 * queued states and passes them on, in order and paired with the state before, to the applier; the
 * basic one runs the action of each trigger whose condition holds. Each source remembers the last
 * state it handled, and that memory links one frame to the next.
 */
#include <eng/LogicalLayer>

namespace eng {

void BasicTriggersApplier::applyTriggers(const TriggerSet& triggers, const Handle<EngObject>& context,
                                         const TwoInputStates& states, float tpf) {
    for (TriggerSet::const_iterator it = triggers.begin(); it != triggers.end(); ++it) {
        const Handle<InputTrigger>& trigger = *it;
        // An action runs before the next trigger's condition is tested, so it can influence later
        // conditions in the same walk.
        if (trigger->getCondition()->evaluate(states)) trigger->getAction()->perform(context, states, tpf);
    }
}

LogicalLayer::LogicalLayer() : m_applier(new BasicTriggersApplier) {}

void LogicalLayer::attachPhysicalLayer(const Handle<EngObject>& context, const Handle<PhysicalLayer>& layer) {
    Source source;
    source.context = context;
    source.layer = layer;
    source.previous = InputState::initial();
    m_sources.push_back(source);
}

void LogicalLayer::registerTrigger(const Handle<InputTrigger>& trigger) { m_triggers.insert(trigger); }

void LogicalLayer::unregisterTrigger(const Handle<InputTrigger>& trigger) { m_triggers.erase(trigger); }

void LogicalLayer::checkTriggers(float tpf) {
    std::vector<Handle<InputState> > states;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        // Copies: an action may register or unregister triggers, attach
        // sources or install another applier while the walk runs, which must
        // not pull the set or the source out from under it. Such changes
        // count from the next application.
        const Handle<EngObject> context = m_sources[i].context;
        const Handle<PhysicalLayer> layer = m_sources[i].layer;
        layer->poll();
        states.clear();
        layer->takeQueuedStates(states);
        if (states.empty()) {
            const Handle<InputState> previous = m_sources[i].previous;
            const TriggerSet triggers = m_triggers;
            const Handle<LogicalTriggersApplier> applier = m_applier;
            // With nothing new the state is paired with itself: conditions on a held key can still
            // fire, while those that look for a change see none.
            applier->applyTriggers(triggers, context, TwoInputStates(previous, previous), tpf);
            continue;
        }
        for (std::size_t k = 0; k < states.size(); ++k) {
            const TriggerSet triggers = m_triggers;
            const Handle<LogicalTriggersApplier> applier = m_applier;
            // Three queued states mean three applications in one frame, each with the whole tpf.
            applier->applyTriggers(triggers, context, TwoInputStates(m_sources[i].previous, states[k]), tpf);
            m_sources[i].previous = states[k];
        }
    }
}

// Replaces each source's remembered state with its layer's current one and runs no trigger. States
// already queued in the layer stay there.
void LogicalLayer::resynchronize() {
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        const Handle<PhysicalLayer>& layer = m_sources[i].layer;
        m_sources[i].previous = new InputState(layer->getCurrentKeyboard(), layer->getCurrentMouse(),
                                               layer->getCurrentTouch(), layer->getCurrentGamepad());
    }
}

} // namespace eng
