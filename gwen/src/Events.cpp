#include <Gwen/Events.h>

#include <algorithm>

namespace Gwen {
namespace Event {

Handler::Handler() {}

Handler::~Handler() {
    if (m_alive)
        *m_alive = false;
    while (!m_lists.empty()) {
        HandlerList* list = m_lists.front();
        UnRegisterList(list);
        list->Remove(this);
    }
}

void Handler::RegisterList(HandlerList* list) { m_lists.push_back(list); }

void Handler::UnRegisterList(HandlerList* list) {
    m_lists.erase(std::remove(m_lists.begin(), m_lists.end(), list), m_lists.end());
}

const std::shared_ptr<bool>& Handler::AliveToken() {
    if (!m_alive)
        m_alive = std::make_shared<bool>(true);
    return m_alive;
}

HandlerList::HandlerList() {}

HandlerList::~HandlerList() {
    for (Entry& entry : m_entries)
        entry.handler->UnRegisterList(this);
}

void HandlerList::AddEntry(Handler* handler, ControlCallback onControl, InfoCallback onInfo, VoidCallback onVoid,
                           const Packet& packet) {
    Entry entry;
    entry.onControl = onControl;
    entry.onInfo = onInfo;
    entry.onVoid = onVoid;
    entry.handler = handler;
    entry.alive = handler->AliveToken();
    entry.packet = packet;
    m_entries.push_back(entry);
    handler->RegisterList(this);
}

void HandlerList::Remove(Handler* handler) {
    handler->UnRegisterList(this);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [handler](const Entry& e) { return e.handler == handler; }),
                    m_entries.end());
}

void HandlerList::Call(Controls::Base* control) {
    // One shared record for the plain calls, as every one of them carries the same defaults.
    static Information* defaults = new Information;
    defaults->Caller = control;
    CallWithInfo(control, *defaults);
}

void HandlerList::CallWithInfo(Controls::Base* control, const Information& information) {
    Information local(information);
    local.Control = control;
    // Callbacks may add or remove entries, or destroy this list with its control; the snapshot
    // keeps the walk valid, and each entry's alive token tells whether its handler still exists.
    std::vector<Entry> snapshot(m_entries);
    for (Entry& entry : snapshot) {
        local.Packet = &entry.packet;
        if (entry.onControl && *entry.alive)
            (entry.handler->*entry.onControl)(control);
        if (entry.onInfo && *entry.alive)
            (entry.handler->*entry.onInfo)(local);
        if (entry.onVoid && *entry.alive)
            (entry.handler->*entry.onVoid)();
    }
}

} // namespace Event
} // namespace Gwen
