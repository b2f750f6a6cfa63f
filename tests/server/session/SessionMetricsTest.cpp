// The "GameSession" metrics map, driven through a real communicator's metrics administration
// and read back through its views.
#include "session/SessionMetrics.h"

#include "../support/MetricsTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using SessionServer::Metrics::SessionManagerObserver;
using SessionServer::Metrics::SessionManagerObserverPtr;
using SessionServer::Metrics::SessionObserverPtr;

namespace {

class SessionMetricsTest : public metricstest::MetricsFixture {
protected:
    // The entries of the view's "GameSession" map by id; `present` tells whether the view has
    // the map at all.
    std::map<std::string, GameServer::Metrics::SessionPtr> entries(const std::string& view, bool* present = 0) {
        return mapEntries<GameServer::Metrics::Session>(view, "GameSession", present);
    }
};

TEST_F(SessionMetricsTest, GroupsBySuperUserAndCountsWhileAttached) {
    start({{"IceMX.Metrics.V.Map.GameSession.GroupBy", "isSuperUser"}});
    SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    ASSERT_TRUE(manager);

    const SessionObserverPtr superUser = manager->getSessionObserver(player(R"(, "superuser": true)"));
    const SessionObserverPtr admin = manager->getSessionObserver(player(R"(, "admin": true)"));
    const SessionObserverPtr both = manager->getSessionObserver(player(R"(, "admin": true, "superuser": true)"));
    ASSERT_TRUE(superUser && admin && both);
    superUser->attach();
    admin->attach();

    std::map<std::string, GameServer::Metrics::SessionPtr> byFlag = entries("V");
    ASSERT_EQ(2u, byFlag.size());
    EXPECT_EQ(1, byFlag["true"]->superUsers);
    EXPECT_EQ(0, byFlag["true"]->admins);
    EXPECT_EQ(1, byFlag["false"]->admins);
    EXPECT_EQ(0, byFlag["false"]->superUsers);

    // An administrator who is also a super user counts in both while attached.
    both->attach();
    byFlag = entries("V");
    EXPECT_EQ(2, byFlag["true"]->current);
    EXPECT_EQ(2, byFlag["true"]->superUsers);
    EXPECT_EQ(1, byFlag["true"]->admins);

    both->detach();
    superUser->detach();
    admin->detach();
    byFlag = entries("V");
    EXPECT_EQ(0, byFlag["true"]->superUsers);
    EXPECT_EQ(0, byFlag["true"]->admins);
    EXPECT_EQ(0, byFlag["true"]->current);
    EXPECT_EQ(2, byFlag["true"]->total);
    EXPECT_EQ(0, byFlag["false"]->admins);

    // Releasing the manager observer unregisters the map.
    manager = 0;
    bool present = true;
    entries("V", &present);
    EXPECT_FALSE(present);
}

TEST_F(SessionMetricsTest, OffWithoutMetricsAdministrationOrView) {
    start({{"IceMX.Metrics.V.Map.GameSession.GroupBy", "isSuperUser"}}, false);
    EXPECT_FALSE(SessionManagerObserver::install(communicator(), "thq"));

    // The administration alone includes no view of the map: no observer, nothing counted.
    start({{"IceMX.Metrics.V.Map.Dispatch.GroupBy", "operation"}});
    const SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->getSessionObserver(player(R"(, "superuser": true)")));
    bool present = true;
    entries("V", &present);
    EXPECT_FALSE(present);
}

TEST_F(SessionMetricsTest, AttributesDescribeThePlayer) {
    const std::map<std::string, std::string> expected = {
        {"parent", "thq"},         {"id", "Ann"},
        {"userName", "Ann"},       {"userId", "player-1"},
        {"accountId", "s:12"},     {"characterId1", "character.knight"},
        {"characterId2", "character.mage"}, {"isAdmin", "true"},
        {"isSuperUser", "false"},
    };
    std::map<std::string, std::string> properties;
    for (std::map<std::string, std::string>::const_iterator p = expected.begin(); p != expected.end(); ++p)
        properties["IceMX.Metrics." + p->first + ".Map.GameSession.GroupBy"] = p->first;
    // A reject filter on an attribute the table lacks rejects nothing.
    properties["IceMX.Metrics.filtered.Map.GameSession.GroupBy"] = "userName";
    properties["IceMX.Metrics.filtered.Map.GameSession.Reject.level"] = ".*";
    start(properties);
    const SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    const SessionObserverPtr observer = manager->getSessionObserver(
        player(R"(, "userId": "s:12", "accountId": "s:12", "admin": true, "lastCharacterId": "character.knight",
                   "lastAlternativeCharacterId": "character.mage")"));
    ASSERT_TRUE(observer);
    observer->attach();
    for (std::map<std::string, std::string>::const_iterator p = expected.begin(); p != expected.end(); ++p) {
        const std::map<std::string, GameServer::Metrics::SessionPtr> byValue = entries(p->first);
        ASSERT_EQ(1u, byValue.size()) << p->first;
        EXPECT_EQ(p->second, byValue.begin()->first) << p->first;
    }
    EXPECT_EQ(1u, entries("filtered").count("Ann"));
    observer->detach();
}

TEST_F(SessionMetricsTest, AnAttributeTheTableLacksLeavesTheSessionOut) {
    start({{"IceMX.Metrics.V.Map.GameSession.GroupBy", "level"}});
    const SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    EXPECT_FALSE(manager->getSessionObserver(player("")));
    EXPECT_TRUE(entries("V").empty());
    EXPECT_TRUE(logger->errors().empty());
}

// The rights read by the JSON truth rule and never fail; a member the grouping cannot read leaves
// the session out of the map.
TEST_F(SessionMetricsTest, AnUnreadableRecordCountsNothing) {
    start({{"IceMX.Metrics.V.Map.GameSession.GroupBy", "userName"}});
    const SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    // "userName" of a kind that is no text: reading it for the grouping throws.
    EXPECT_FALSE(manager->getSessionObserver(new Database::Player(R"({"id": "player-1", "userName": {"a": 1}})")));
    // The session was never counted, so no entry holds it.
    EXPECT_TRUE(entries("V").empty());
    // A right stored as text counts.
    const SessionObserverPtr admin = manager->getSessionObserver(player(R"(, "admin": "yes")"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->isAdmin);
    EXPECT_TRUE(logger->errors().empty());
}

TEST_F(SessionMetricsTest, NoRecordGroupsOnlyByTheParent) {
    start({{"IceMX.Metrics.P.Map.GameSession.GroupBy", "parent"},
           {"IceMX.Metrics.U.Map.GameSession.GroupBy", "userName"}});
    const SessionManagerObserverPtr manager = SessionManagerObserver::install(communicator(), "thq");
    const SessionObserverPtr observer = manager->getSessionObserver(Database::PlayerHandle());
    ASSERT_TRUE(observer);
    observer->attach();
    EXPECT_EQ(1, entries("P")["thq"]->current);
    EXPECT_EQ(0, entries("P")["thq"]->admins);
    EXPECT_TRUE(entries("U").empty());
    observer->detach();
}

} // namespace
