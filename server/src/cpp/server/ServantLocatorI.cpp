#include "server/ServantLocatorI.h"

namespace LevelServer {

ServantLocatorI::ServantLocatorI() {}

ServantLocatorI::~ServantLocatorI() {}

void ServantLocatorI::add(const Ice::ConnectionPtr& connection, const std::string& name,
                          const Ice::ObjectPtr& servant) {
    IceUtil::Mutex::Lock lock(m_mutex);
    Servants& servants = m_connections[connection];
    if (name.empty()) return;
    if (name[0] == 'f') {
        servants.first = servant;
    } else if (name[0] == 'l') {
        servants.second = servant;
    }
}

void ServantLocatorI::remove(const Ice::ConnectionPtr& connection) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_connections.erase(connection);
}

Ice::ObjectPtr ServantLocatorI::locate(const Ice::Current& current, Ice::LocalObjectPtr&) {
    IceUtil::Mutex::Lock lock(m_mutex);
    std::map<Ice::ConnectionPtr, Servants>::const_iterator entry = m_connections.find(current.con);
    if (entry == m_connections.end()) {
        // Only connections that redeemed a lobby token may address anything here.
        if (current.con) current.con->close(Ice::ConnectionCloseForcefully);
        return Ice::ObjectPtr();
    }
    const std::string& name = current.id.name;
    if (name.empty()) return Ice::ObjectPtr();
    if (name[0] == 'f') return entry->second.first;
    if (name[0] == 'l') return entry->second.second;
    return Ice::ObjectPtr();
}

void ServantLocatorI::finished(const Ice::Current&, const Ice::ObjectPtr&, const Ice::LocalObjectPtr&) {}

void ServantLocatorI::deactivate(const std::string&) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_connections.clear();
}

} // namespace LevelServer
