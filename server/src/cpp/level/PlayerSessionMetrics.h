// What the metrics maps of players' sessions share: the level server's "LevelSession" and the
// session server's "GameSession". Both count administrators and super users among the
// attached sessions, describe the player with the same attribute rows, and report a failure
// to obtain an observer the same way.
//
// The maps are fed only when the communicator's properties configure a view that includes
// them and the communicator offers Ice's metrics administration (Ice.Admin.Enabled); with
// neither, findMetricsAdmin gives nothing and callers skip every metrics call.
//
// Header only: users link server_database and server_contract.
#ifndef LEVELSERVER_LEVEL_PLAYERSESSIONMETRICS_H
#define LEVELSERVER_LEVEL_PLAYERSESSIONMETRICS_H

#include "database/Player.h"

#include <Ice/Communicator.h>
#include <Ice/LoggerUtil.h>
#include <Ice/MetricsAdminI.h>
#include <Ice/MetricsObserverI.h>

#include <exception>
#include <string>

namespace LevelServer {
namespace Metrics {

// The communicator's administrative facet "Metrics" when it is Ice's metrics administration;
// otherwise (no such facet, or another object under that name) an empty handle.
inline IceInternal::MetricsAdminIPtr findMetricsAdmin(const Ice::CommunicatorPtr& communicator) {
    const Ice::ObjectPtr facet = communicator->findAdminFacet("Metrics");
    return IceInternal::MetricsAdminIPtr(dynamic_cast<IceInternal::MetricsAdminI*>(facet.get()));
}

// Logs an exception raised while an observer was being obtained, on the metrics
// administration's logger. The caller goes on without an observer.
inline void logObserverFailure(const IceInternal::MetricsAdminIPtr& metricsAdmin, const std::exception& e) {
    Ice::Error out(metricsAdmin->getLogger());
    out << "unexpected exception trying to obtain observer:\n" << e;
}

// An observer of a player's session over a metrics record M with the members `admins` and
// `superUsers`. Whoever hands the observer out sets the flags from the player record, and
// they are never read from the record again, so a session adds and removes the same amounts
// whatever happens to the record meanwhile. Read the record's flags before asking the
// factory: once it has handed out an observer its entries count the session, and an
// exception from the record then would leave them counting it for good.
template <class M>
class PlayerSessionObserverT : public IceMX::ObserverT<M> {
public:
    PlayerSessionObserverT() : isAdmin(false), isSuperUser(false) {}

    void attach() override {
        IceMX::ObserverT<M>::attach();
        count(1);
    }

    // The counts leave the entries before the base detach lowers `current`, so that an entry
    // never shows more administrators than sessions.
    void detach() override {
        count(-1);
        IceMX::ObserverT<M>::detach();
    }

    bool isAdmin;
    bool isSuperUser;

private:
    // Adds `delta` to one member of a bound entry's record, under that entry's map lock.
    struct Add {
        Ice::Int M::*member;
        Ice::Int delta;
        template <class Record>
        void operator()(const Record& record) const {
            record.get()->*member += delta;
        }
    };

    void count(Ice::Int delta) {
        if (isAdmin)
            this->forEach(Add{&M::admins, delta});
        if (isSuperUser)
            this->forEach(Add{&M::superUsers, delta});
    }
};

// Adds the player's rows to a helper's attribute table:
//
//   "parent"        Helper::getParent(), the name of the server instance
//   "id"            the player's user name
//   "userId"        the player record's "id"
//   "accountId", "userName", "characterId1" (last character), "characterId2" (last
//                   alternative character), "isAdmin" and "isSuperUser" ("true" or "false")
//
// Helper::getPlayer() gives the record as a plain pointer, null when the helper holds none;
// every row but "parent" then raises std::invalid_argument carrying the attribute's name,
// as does an attribute that no row names ("none" gives ""). The framework catches it: such
// an attribute in a group-by key leaves the session out of the map, in a filter it excludes
// nothing.
template <class Helper, class Attributes>
void addPlayerAttributes(Attributes& attributes) {
    attributes.add("parent", &Helper::getParent);
    attributes.add("id", &Helper::getPlayer, &Database::Player::getUserName);
    attributes.add("userId", &Helper::getPlayer, &Database::Player::getId);
    attributes.add("accountId", &Helper::getPlayer, &Database::Player::getAccountId);
    attributes.add("userName", &Helper::getPlayer, &Database::Player::getUserName);
    attributes.add("characterId1", &Helper::getPlayer, &Database::Player::getLastCharacterId);
    attributes.add("characterId2", &Helper::getPlayer, &Database::Player::getLastAlternativeCharacterId);
    attributes.add("isAdmin", &Helper::getPlayer, &Database::Player::isAdmin);
    attributes.add("isSuperUser", &Helper::getPlayer, &Database::Player::isSuperuser);
}

} // namespace Metrics
} // namespace LevelServer

#endif
