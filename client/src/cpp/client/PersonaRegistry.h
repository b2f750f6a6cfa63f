// Display names of players, by account id ("s:" and the platform id in decimal), for menus,
// party and friends lists, HUD panels and the names above characters.
//
// The client makes the one registry at start-up; it is reachable process-wide through
// PersonaRegistry::instance() while it lives. setName registers what a listing or a session
// says a player is called; rename is the platform's word that a player changed their name, and it
// wins: a renamed entry is locked against later setName calls, and every listener hears of the
// change. Unknown ids read as the id itself, so a name is never empty.
//
// Main thread only; no lock.
#ifndef GAMECLIENT_CLIENT_PERSONAREGISTRY_H
#define GAMECLIENT_CLIENT_PERSONAREGISTRY_H

#include <eng/Handle>

#include <map>
#include <set>
#include <string>

namespace GameClient {

// Told when a registered player's name changes. A listener adds itself to the registry and
// removes itself before it is destroyed; the registry does not own it.
class PersonaNameChangeBase {
public:
    virtual ~PersonaNameChangeBase() {}
    virtual void nameChanged(const std::string& id, const std::string& shortName, const std::string& name) = 0;
};

// A listener that forwards to a member function of its owner.
template <class T>
class PersonaNameChange : public PersonaNameChangeBase {
public:
    typedef void (T::*Method)(const std::string& id, const std::string& shortName, const std::string& name);

    PersonaNameChange(T* owner, Method method) : m_owner(owner), m_method(method) {}

    void nameChanged(const std::string& id, const std::string& shortName, const std::string& name) override {
        (m_owner->*m_method)(id, shortName, name);
    }

private:
    T* m_owner;
    Method m_method;
};

class PersonaRegistry : public virtual EngObject {
public:
    // Names longer than this are cut to it where space is short.
    static const size_t SHORT_NAME_LENGTH = 12;

    // Becomes the instance.
    PersonaRegistry();
    // Clears the instance when it is this registry.
    ~PersonaRegistry() override;

    // The registry of the running client; null before it is made and after it is gone.
    static PersonaRegistry* instance();

    // Registers or replaces the id's name, unless a rename has locked it. Tells no listener.
    void setName(const std::string& id, const std::string& name);
    // Changes the name of a registered id, locks it, and tells every listener, in the order of
    // their addresses, (id, short name, name). An unregistered id is left alone.
    void rename(const std::string& id, const std::string& name);
    // The registered name; the id itself when it is not registered.
    std::string getName(const std::string& id) const;
    // As getName, but a registered name is cut to SHORT_NAME_LENGTH characters.
    std::string getShortName(const std::string& id) const;
    std::string lookupName(const std::string& id, bool cut) const;

    void addListener(PersonaNameChangeBase* listener);
    void removeListener(PersonaNameChangeBase* listener);

private:
    struct Entry {
        std::string name;
        bool locked = false;
    };

    PersonaRegistry(const PersonaRegistry&) = delete;
    PersonaRegistry& operator=(const PersonaRegistry&) = delete;

    std::set<PersonaNameChangeBase*> m_listeners;
    std::map<std::string, Entry> m_names;
};

} // namespace GameClient

#endif
