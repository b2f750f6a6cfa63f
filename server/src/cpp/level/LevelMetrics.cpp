/*
 * Links running levels and players' level sessions to Ice's metrics framework. The manager
 * observer asks one factory per map for an observer, describing the object with a short-lived
 * helper whose attribute table answers the framework's look-ups by name. A level then drives its
 * observer through an adapter: attach, any number of updates, detach. Updates pass on only the
 * change since the previous report, so levels grouped in one entry add up, and detach takes the
 * last report back off. A failed look-up is logged and yields an empty handle, so callers must
 * expect to run without an observer.
 */
#include "level/LevelMetrics.h"

#include <exception>

namespace LevelServer {
namespace Metrics {

namespace {

typedef GameServer::Metrics::Level LevelRecord;

// The twelve gauges, in the record's order.
Ice::Int LevelRecord::*const GAUGES[] = {
    &LevelRecord::monsters,      &LevelRecord::players,       &LevelRecord::scripts,
    &LevelRecord::sceneObjects,  &LevelRecord::shapes,        &LevelRecord::paths,
    &LevelRecord::levelEffects,  &LevelRecord::auras,         &LevelRecord::entityAuras,
    &LevelRecord::entityEffects, &LevelRecord::props,         &LevelRecord::removedProps,
};

// Adds `now - before` to each gauge of an entry's record (run under the entry's map lock).
struct AddChange {
    // References are enough because forEach has applied the change to the entries before the
    // calling statement ends.
    const LevelRecord& now;
    const LevelRecord& before;
    void operator()(const GameServer::Metrics::LevelPtr& entry) const {
        // The change may be negative: with 3 before, 5 now and an entry at 7, the entry becomes 9;
        // with 5 before and 3 now it would drop to 5. Ice's own counters are not in GAUGES, so
        // they stay with the base class.
        for (Ice::Int LevelRecord::*gauge : GAUGES)
            entry.get()->*gauge += now.*gauge - before.*gauge;
    }
};

// The level's rows, shared by both helpers: Helper::getInfo() gives the level's description.
template <class Helper, class Attributes>
void addLevelAttributes(Attributes& attributes) {
    // The getters are named through Helper, so each helper class must declare all four itself,
    // under these names, for the template to compile.
    attributes.add("level", &Helper::getLevel);
    attributes.add("production", &Helper::isProduction);
    attributes.add("checkpoint", &Helper::getCheckpoint);
    attributes.add("instance", &Helper::getInstance);
}

// Describes one level to the metrics framework. Built on the stack for one look-up; it only
// refers to its arguments.
class LevelHelper : public IceMX::MetricsHelperT<LevelRecord> {
public:
    LevelHelper(const std::string& parent, const std::string& id, const LevelInfo& info)
        : m_parent(parent), m_id(id), m_info(info) {}

    std::string operator()(const std::string& attribute) const override { return attributes(this, attribute); }

    std::string getParent() const { return m_parent; }
    std::string getId() const { return m_id; }
    std::string getLevel() const { return m_info.level; }
    bool isProduction() const { return m_info.production; }
    int getCheckpoint() const { return m_info.checkpoint; }
    std::string getInstance() const { return m_info.instance; }

private:
    // The table maps names to getters and holds no level's data, so a single static instance
    // serves all helpers of this class; each look-up passes in the helper to read from.
    class Attributes : public AttributeResolverT<LevelHelper> {
    public:
        Attributes() {
            add("parent", &LevelHelper::getParent);
            add("id", &LevelHelper::getId);
            addLevelAttributes<LevelHelper>(*this);
        }
    };
    static Attributes attributes;

    const std::string& m_parent;
    const std::string& m_id;
    const LevelInfo& m_info;
};

LevelHelper::Attributes LevelHelper::attributes;

// Describes one player's level session: the player's rows and the level's.
class LevelSessionHelper : public IceMX::MetricsHelperT<GameServer::Metrics::LevelSession> {
public:
    LevelSessionHelper(const std::string& parent, const eng::Handle<Database::Player>& player, const LevelInfo& info)
        : m_parent(parent), m_player(player), m_info(info) {}

    std::string operator()(const std::string& attribute) const override { return attributes(this, attribute); }

    std::string getParent() const { return m_parent; }
    // Borrowed pointer, null for an empty handle; the caller's handle keeps the player alive
    // during the look-up.
    Database::Player* getPlayer() const { return m_player.get(); }
    std::string getLevel() const { return m_info.level; }
    bool isProduction() const { return m_info.production; }
    int getCheckpoint() const { return m_info.checkpoint; }
    std::string getInstance() const { return m_info.instance; }

private:
    class Attributes : public AttributeResolverT<LevelSessionHelper> {
    public:
        Attributes() {
            addPlayerAttributes<LevelSessionHelper>(*this);
            addLevelAttributes<LevelSessionHelper>(*this);
        }
    };
    static Attributes attributes;

    // These refer to the manager's name and the caller's arguments, so a helper must not outlive
    // the call that built it.
    const std::string& m_parent;
    const eng::Handle<Database::Player>& m_player;
    const LevelInfo& m_info;
};

LevelSessionHelper::Attributes LevelSessionHelper::attributes;

// What the level holds: its observer behind the engine's counted interface.
class LevelObserverHandle : public LevelMetricsObserver {
public:
    // The observer must not be null, since the calls below forward without a check; observeLevel
    // tests it before building the adapter.
    explicit LevelObserverHandle(const LevelObserverPtr& observer) : m_observer(observer) {}
    void attach() override { m_observer->attach(); }
    void update(const GameServer::Metrics::LevelPtr& record) override { m_observer->update(record); }
    void detach() override { m_observer->detach(); }

private:
    const LevelObserverPtr m_observer;
};

} // namespace

// A null report is ignored and the previous one stays in force. The handle is kept, not a copy of
// the record, so a reporter must pass a fresh record each time: changing the old one would falsify
// the next difference.
void LevelObserver::update(const GameServer::Metrics::LevelPtr& snapshot) {
    if (!snapshot)
        return;
    const LevelRecord zero;
    // A level reporting 3 and then 5 adds 3 and then 2; beside another level whose last report was
    // 4, the shared entry shows 9.
    forEach(AddChange{*snapshot, m_lastSnapshot ? *m_lastSnapshot : zero});
    m_lastSnapshot = snapshot;
}

// Clearing the last report keeps a second detach from subtracting it twice and lets a later update
// start again from nothing.
void LevelObserver::detach() {
    // The level leaves the sums before Ice lowers `current`.
    if (m_lastSnapshot) {
        const LevelRecord zero;
        forEach(AddChange{zero, *m_lastSnapshot});
        m_lastSnapshot = nullptr;
    }
    IceMX::ObserverT<LevelRecord>::detach();
}

LevelManagerObserver::LevelManagerObserver(const IceInternal::MetricsAdminIPtr& metricsAdmin,
                                           const std::string& name)
    : m_metricsAdmin(metricsAdmin), m_name(name),
      m_levelSessionFactory(metricsAdmin, GameServer::Metrics::LevelSessionMapName),
      m_levelFactory(metricsAdmin, GameServer::Metrics::LevelMapName) {}

LevelManagerObserver::~LevelManagerObserver() {}

eng::Handle<LevelManagerObserver> LevelManagerObserver::install(const Ice::CommunicatorPtr& communicator,
                                                                const std::string& name) {
    const IceInternal::MetricsAdminIPtr metricsAdmin = findMetricsAdmin(communicator);
    if (!metricsAdmin)
        return nullptr;
    return new LevelManagerObserver(metricsAdmin, name);
}

LevelSessionObserverPtr LevelManagerObserver::getLevelSessionObserver(const eng::Handle<Database::Player>& player,
                                                                      const LevelInfo& info) {
    // Leaves before any player or level data is read when no view uses this map.
    if (!m_levelSessionFactory.isEnabled())
        return nullptr;
    try {
        // The flags are read first: once the factory has handed out an observer, its entries
        // count the session, and an exception then would leave them counting it for good.
        const bool isAdmin = player && player->isAdmin();
        // A missing player counts as neither administrator nor super user.
        const bool isSuperUser = player && player->isSuperuser();
        const LevelSessionHelper helper(m_name, player, info);
        const LevelSessionObserverPtr observer = m_levelSessionFactory.getObserver(helper);
        // The handle is empty when no entry matches. The flags have to be set before the caller
        // attaches, because attaching is what adds them to the entries.
        if (observer) {
            observer->isAdmin = isAdmin;
            observer->isSuperUser = isSuperUser;
        }
        return observer;
    } catch (const std::exception& e) {
        logObserverFailure(m_metricsAdmin, e);
        return nullptr;
    }
}

LevelObserverPtr LevelManagerObserver::getLevelObserver(const std::string& instanceKey, const LevelInfo& info) {
    if (!m_levelFactory.isEnabled())
        return nullptr;
    try {
        // The instance key becomes the "id" row, while the "instance" row comes from
        // info.instance; the two are separate values.
        const LevelHelper helper(m_name, instanceKey, info);
        return m_levelFactory.getObserver(helper);
    } catch (const std::exception& e) {
        logObserverFailure(m_metricsAdmin, e);
        return nullptr;
    }
}

eng::Handle<LevelMetricsObserver> LevelManagerObserver::observeLevel(const std::string& instanceKey,
                                                                     const LevelInfo& info) {
    const LevelObserverPtr observer = getLevelObserver(instanceKey, info);
    if (!observer)
        return nullptr;
    return new LevelObserverHandle(observer);
}

Ice::Instrumentation::ObserverPtr LevelManagerObserver::observeLevelSession(const eng::Handle<Database::Player>& player,
                                                                           const LevelInfo& info) {
    return getLevelSessionObserver(player, info);
}

} // namespace Metrics
} // namespace LevelServer
