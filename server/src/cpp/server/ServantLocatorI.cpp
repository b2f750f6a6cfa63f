#include "server/ServantLocatorI.h"

#include <Ice/LocalException.h>

namespace LevelServer {

namespace {

// Forgets a released connection once it has closed.
class ForgetOnClose : public Ice::CloseCallback {
public:
    explicit ForgetOnClose(const ServantLocatorIPtr& locator) : m_locator(locator) {}
    void closed(const Ice::ConnectionPtr& connection) override { m_locator->forget(connection); }

private:
    ServantLocatorIPtr m_locator;
};

} // namespace

ServantLocatorI::ServantLocatorI(int releasedIdleSeconds) : m_releasedIdleSeconds(releasedIdleSeconds) {}

ServantLocatorI::~ServantLocatorI() {}

void ServantLocatorI::add(const Ice::ConnectionPtr& connection, const std::string& name,
                          const Ice::ObjectPtr& servant) {
    IceUtil::Mutex::Lock lock(m_mutex);
    if (m_released.erase(connection) && connection) {
        try {
            // As every connection of the adapter: open however long it idles.
            connection->setACM(0, Ice::CloseOff, IceUtil::None);
        } catch (const Ice::LocalException&) {
            // Closed meanwhile: its close callback forgets it.
        }
    }
    Servants& servants = m_connections[connection];
    if (name.empty()) return;
    if (name[0] == 'f') {
        servants.first = servant;
    } else if (name[0] == 'l') {
        servants.second = servant;
    }
}

void ServantLocatorI::remove(const Ice::ConnectionPtr& connection) {
    {
        IceUtil::Mutex::Lock lock(m_mutex);
        std::map<Ice::ConnectionPtr, Servants>::iterator entry = m_connections.find(connection);
        if (entry == m_connections.end()) return;
        if (!connection) {
            m_connections.erase(entry);
            return;
        }
        // The client may still be sending what it sent before it heard that its session ended:
        // closing the connection under those requests would read to it as a lost connection.
        entry->second = Servants();
        m_released.insert(connection);
    }
    try {
        connection->setCloseCallback(new ForgetOnClose(this));
        connection->setACM(m_releasedIdleSeconds, Ice::CloseOnIdle, IceUtil::None);
    } catch (const Ice::LocalException&) {
        // Already closed: nothing of it is left to serve.
        forget(connection);
    }
}

void ServantLocatorI::forget(const Ice::ConnectionPtr& connection) {
    IceUtil::Mutex::Lock lock(m_mutex);
    // Bound again since it was released: the new session's remove releases it.
    if (!m_released.erase(connection)) return;
    m_connections.erase(connection);
}

bool ServantLocatorI::knows(const Ice::ConnectionPtr& connection) {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_connections.count(connection) != 0;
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
    m_released.clear();
}

} // namespace LevelServer
