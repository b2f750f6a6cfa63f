/*
 * Keeps a name per id and tells listeners when one is renamed. setName fills or overwrites
 * unlocked entries silently, while rename locks its entry before it calls out, so a listener that
 * reads the registry already sees the new name. Both getters go through lookupName, which falls
 * back to the id.
 */
#include "client/PersonaRegistry.h"

#include <vector>

namespace GameClient {

namespace {

PersonaRegistry* s_instance = nullptr;

std::string cutName(const std::string& name) {
    return name.size() > PersonaRegistry::SHORT_NAME_LENGTH ? name.substr(0, PersonaRegistry::SHORT_NAME_LENGTH)
                                                            : name;
}

} // namespace

PersonaRegistry::PersonaRegistry() {
    s_instance = this;
}

PersonaRegistry::~PersonaRegistry() {
    // A registry made later has taken over the pointer; destroying the earlier one must not clear
    // it.
    if (s_instance == this) s_instance = nullptr;
}

PersonaRegistry* PersonaRegistry::instance() {
    return s_instance;
}

void PersonaRegistry::setName(const std::string& id, const std::string& name) {
    std::map<std::string, Entry>::iterator it = m_names.find(id);
    if (it == m_names.end()) {
        Entry entry;
        entry.name = name;
        m_names.insert(std::make_pair(id, entry));
    } else if (!it->second.locked) {
        it->second.name = name;
    }
}

void PersonaRegistry::rename(const std::string& id, const std::string& name) {
    std::map<std::string, Entry>::iterator it = m_names.find(id);
    if (it == m_names.end()) return;
    it->second.name = name;
    it->second.locked = true;

    // Copies: a listener may add or remove listeners, or rename again, while it is told.
    const std::string shortName = cutName(name);
    const std::string fullName = name;
    const std::vector<PersonaNameChangeBase*> listeners(m_listeners.begin(), m_listeners.end());
    for (PersonaNameChangeBase* listener : listeners) {
        // The copied pointer may belong to a listener that an earlier callback removed and
        // destroyed, so membership is checked before the call. A listener added during the round
        // is not in the copy and waits for the next rename.
        if (m_listeners.count(listener)) listener->nameChanged(id, shortName, fullName);
    }
}

std::string PersonaRegistry::getName(const std::string& id) const {
    return lookupName(id, false);
}

std::string PersonaRegistry::getShortName(const std::string& id) const {
    return lookupName(id, true);
}

std::string PersonaRegistry::lookupName(const std::string& id, bool cut) const {
    std::map<std::string, Entry>::const_iterator it = m_names.find(id);
    // An unknown id is returned whole, even when a cut name was asked for.
    if (it == m_names.end()) return id;
    return cut ? cutName(it->second.name) : it->second.name;
}

void PersonaRegistry::addListener(PersonaNameChangeBase* listener) {
    if (listener) m_listeners.insert(listener);
}

void PersonaRegistry::removeListener(PersonaNameChangeBase* listener) {
    m_listeners.erase(listener);
}

} // namespace GameClient
