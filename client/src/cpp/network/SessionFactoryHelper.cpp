/*
 * Collects the settings of a login under one mutex and makes a SessionHelper from them with the
 * login started. They live in two places: m_settings describes the endpoint and the router, while
 * the properties in m_init configure the communicator. connect reads both, so the setters belong
 * before it.
 */
#include "network/SessionFactoryHelper.h"

#include <Ice/Ice.h>

namespace GameClient {

namespace {

const char* const SSL_PLUGIN = "IceSSL:createIceSSL";

// SSL only ever with a verified peer whose certificate names the host: the login sends a ticket.
void setSslProperties(const Ice::PropertiesPtr& properties, bool secure) {
    properties->setProperty("Ice.Plugin.IceSSL", secure ? SSL_PLUGIN : "");
    if (secure) {
        properties->setProperty("IceSSL.VerifyPeer", "1");
        properties->setProperty("IceSSL.CheckCertName", "1");
    }
}

} // namespace

SessionFactoryHelper::SessionFactoryHelper(const Ice::InitializationData& init,
                                           const SessionHelperCallbackPtr& callback)
    : m_init(init), m_callback(callback) {
    // m_init copies only the handle, so when the caller passed a property set, the values written
    // below go into that same set.
    if (!m_init.properties) m_init.properties = Ice::createProperties();
    // Idle connections stay open: the session's callbacks come back over them.
    m_init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
    m_init.properties->setProperty("Ice.ACM.Client.Close", "0");
    // Minus one turns off Ice's automatic retries, so a failed call is reported at its first
    // failure.
    m_init.properties->setProperty("Ice.RetryIntervals", "-1");
    if (m_settings.secure) setSslProperties(m_init.properties, true);
}

void SessionFactoryHelper::setRouterIdentity(const Ice::Identity& identity) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_settings.routerName = identity.name;
    m_settings.routerCategory = identity.category;
}

Ice::Identity SessionFactoryHelper::getRouterIdentity() {
    IceUtil::Mutex::Lock lock(m_mutex);
    Ice::Identity identity;
    identity.name = m_settings.routerName;
    identity.category = m_settings.routerCategory;
    return identity;
}

void SessionFactoryHelper::setHost(const std::string& host) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_settings.host = host;
}

std::string SessionFactoryHelper::getHost() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_settings.host;
}

void SessionFactoryHelper::setSecure(bool secure) {
    IceUtil::Mutex::Lock lock(m_mutex);
    // The flag goes into the endpoint and the property loads the plug-in, so both change under one
    // lock and connect cannot see them disagree.
    m_settings.secure = secure;
    setSslProperties(m_init.properties, secure);
}

bool SessionFactoryHelper::getSecure() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_settings.secure;
}

void SessionFactoryHelper::setPort(int port) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_settings.port = port;
}

// Gives back the number as set: a port of 0 stays 0 and is not replaced by the default it stands
// for.
int SessionFactoryHelper::getPort() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_settings.port;
}

void SessionFactoryHelper::setTimeout(int timeoutMs) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_settings.timeout = timeoutMs;
}

int SessionFactoryHelper::getTimeout() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_settings.timeout;
}

Ice::InitializationData SessionFactoryHelper::getInitializationData() {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_init;
}

void SessionFactoryHelper::setContext(const Ice::Context& context) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_context = context;
}

SessionHelperPtr SessionFactoryHelper::connect(const std::string& userId, const std::string& password) {
    IceUtil::Mutex::Lock lock(m_mutex);
    // A property set of the helper's own: later changes on the factory do not reach it.
    Ice::InitializationData init = m_init;
    init.properties = m_init.properties->clone();
    // The handle must exist before connect runs: connect passes the helper's own pointer to
    // reference-counted objects, and the release of the last such reference would otherwise delete
    // the helper during the call.
    SessionHelperPtr helper = new SessionHelper(m_callback, init, m_settings);
    helper->connect(userId, password, m_context);
    return helper;
}

} // namespace GameClient
