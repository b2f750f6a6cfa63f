#include "session/SessionMetrics.h"

namespace SessionServer {
namespace Metrics {

namespace {

// Describes one player's session to the metrics framework. Built on the stack for one
// look-up; it only refers to the name and the record.
class SessionHelper : public IceMX::MetricsHelperT<GameServer::Metrics::Session> {
public:
    SessionHelper(const std::string& parent, const Database::PlayerHandle& player)
        : m_parent(parent), m_player(player) {}

    std::string operator()(const std::string& attribute) const override { return attributes(this, attribute); }

    std::string getParent() const { return m_parent; }
    Database::Player* getPlayer() const { return m_player.get(); }

private:
    class Attributes : public AttributeResolverT<SessionHelper> {
    public:
        Attributes() { LevelServer::Metrics::addPlayerAttributes<SessionHelper>(*this); }
    };
    static Attributes attributes;

    const std::string& m_parent;
    const Database::PlayerHandle& m_player;
};

SessionHelper::Attributes SessionHelper::attributes;

} // namespace

SessionManagerObserver::SessionManagerObserver(const IceInternal::MetricsAdminIPtr& metricsAdmin,
                                               const std::string& name)
    : m_metricsAdmin(metricsAdmin), m_name(name),
      m_sessionFactory(metricsAdmin, GameServer::Metrics::SessionMapName) {}

SessionManagerObserver::~SessionManagerObserver() {}

SessionObserverPtr SessionManagerObserver::getSessionObserver(const Database::PlayerHandle& player) {
    if (!m_sessionFactory.isEnabled())
        return SessionObserverPtr();
    try {
        // The flags are read first: once the factory has handed out an observer, its entries
        // count the session, and an exception then would leave them counting it for good.
        const bool isAdmin = player && player->isAdmin();
        const bool isSuperUser = player && player->isSuperuser();
        const SessionHelper helper(m_name, player);
        const SessionObserverPtr observer = m_sessionFactory.getObserver(helper);
        if (observer) {
            observer->isAdmin = isAdmin;
            observer->isSuperUser = isSuperUser;
        }
        return observer;
    } catch (const std::exception& e) {
        LevelServer::Metrics::logObserverFailure(m_metricsAdmin, e);
        return SessionObserverPtr();
    }
}

SessionManagerObserverPtr SessionManagerObserver::install(const Ice::CommunicatorPtr& communicator,
                                                          const std::string& name) {
    const IceInternal::MetricsAdminIPtr metricsAdmin = LevelServer::Metrics::findMetricsAdmin(communicator);
    if (!metricsAdmin)
        return SessionManagerObserverPtr();
    return new SessionManagerObserver(metricsAdmin, name);
}

} // namespace Metrics
} // namespace SessionServer
