// The "Level" and "LevelSession" metrics maps, driven through a real communicator's metrics
// administration and read back in the process through its views.
#include "level/LevelMetrics.h"

#include "../support/MetricsTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelServer;
using LevelServer::Metrics::LevelManagerObserver;
using LevelServer::Metrics::LevelObserverPtr;
using LevelServer::Metrics::LevelSessionObserverPtr;

namespace {

LevelInfo info(const std::string& level, const std::string& instance, bool production = false, int checkpoint = 0) {
    LevelInfo i;
    i.level = level;
    i.instance = instance;
    i.production = production;
    i.checkpoint = checkpoint;
    return i;
}

// A report with `players` players and `monsters` monsters; every other count is 1.
GameServer::Metrics::LevelPtr report(int players, int monsters) {
    GameServer::Metrics::LevelPtr r = new GameServer::Metrics::Level();
    r->players = players;
    r->monsters = monsters;
    r->scripts = r->sceneObjects = r->shapes = r->paths = r->levelEffects = r->auras = r->entityAuras =
        r->entityEffects = r->props = r->removedProps = 1;
    return r;
}

class LevelMetricsTest : public metricstest::MetricsFixture {
protected:
    // A communicator with the metrics administration (unless `admin` is false) and the given
    // metrics properties, and the manager observer over it.
    void start(const std::map<std::string, std::string>& metrics, bool admin = true) {
        manager = nullptr;
        MetricsFixture::start(metrics, admin);
        manager = LevelManagerObserver::install(holder.communicator(), "thq");
    }

    std::map<std::string, GameServer::Metrics::LevelPtr> levels(const std::string& view, bool* present = nullptr) {
        return mapEntries<GameServer::Metrics::Level>(view, "Level", present);
    }
    std::map<std::string, GameServer::Metrics::LevelSessionPtr> sessions(const std::string& view,
                                                                         bool* present = nullptr) {
        return mapEntries<GameServer::Metrics::LevelSession>(view, "LevelSession", present);
    }

    eng::Handle<LevelManagerObserver> manager;
};

TEST_F(LevelMetricsTest, InstancesOfOneLevelShareAnEntryHoldingTheSumOfTheirLastReports) {
    start({{"IceMX.Metrics.V.Map.Level.GroupBy", "level"}});
    ASSERT_TRUE(manager);
    const eng::Handle<LevelMetricsObserver> first = manager->observeLevel("master/keep/0/a", info("keep", "a"));
    const eng::Handle<LevelMetricsObserver> second = manager->observeLevel("master/keep/0/b", info("keep", "b"));
    ASSERT_TRUE(first && second);
    first->attach();
    second->attach();
    first->update(report(2, 10));
    second->update(report(1, 4));
    // A later report replaces the level's earlier one in the sum.
    first->update(report(3, 7));

    GameServer::Metrics::LevelPtr keep = levels("V")["keep"];
    ASSERT_TRUE(keep);
    EXPECT_EQ(2, keep->current);
    EXPECT_EQ(4, keep->players);
    EXPECT_EQ(11, keep->monsters);
    EXPECT_EQ(2, keep->removedProps);
    EXPECT_EQ(2, keep->auras);

    // A level that goes before its first report changes no count.
    const eng::Handle<LevelMetricsObserver> early = manager->observeLevel("master/keep/0/c", info("keep", "c"));
    ASSERT_TRUE(early);
    early->attach();
    early->detach();
    keep = levels("V")["keep"];
    EXPECT_EQ(4, keep->players);
    EXPECT_EQ(2, keep->current);

    // The one that goes takes its last report with it.
    first->detach();
    keep = levels("V")["keep"];
    EXPECT_EQ(1, keep->current);
    EXPECT_EQ(1, keep->players);
    EXPECT_EQ(4, keep->monsters);
    EXPECT_EQ(1, keep->props);
    second->detach();
    keep = levels("V")["keep"];
    EXPECT_EQ(0, keep->players);
    EXPECT_EQ(3, keep->total);
    EXPECT_EQ(0, keep->current);

    // Releasing the manager observer unregisters both maps.
    manager = nullptr;
    bool present = true;
    levels("V", &present);
    EXPECT_FALSE(present);
}

TEST_F(LevelMetricsTest, AnAdministratorWhoIsASuperUserCountsInBothWhileAttached) {
    start({{"IceMX.Metrics.V.Map.LevelSession.GroupBy", "level"}});
    const LevelSessionObserverPtr both =
        manager->getLevelSessionObserver(player(R"(, "admin": true, "superuser": true)"), info("keep", "a"));
    const Ice::Instrumentation::ObserverPtr plain = manager->observeLevelSession(player(""), info("keep", "a"));
    ASSERT_TRUE(both && plain);
    plain->attach();
    both->attach();
    GameServer::Metrics::LevelSessionPtr keep = sessions("V")["keep"];
    EXPECT_EQ(2, keep->current);
    EXPECT_EQ(1, keep->admins);
    EXPECT_EQ(1, keep->superUsers);

    both->failed("level session refresh timeout");
    both->detach();
    plain->detach();
    keep = sessions("V")["keep"];
    EXPECT_EQ(0, keep->admins);
    EXPECT_EQ(0, keep->superUsers);
    EXPECT_EQ(0, keep->current);
    EXPECT_EQ(1, keep->failures);
}

TEST_F(LevelMetricsTest, OffWithoutMetricsAdministrationOrAView) {
    start({{"IceMX.Metrics.V.Map.Level.GroupBy", "level"}}, false);
    EXPECT_FALSE(manager);

    // The administration alone includes neither map: no observer, nothing counted.
    start({{"IceMX.Metrics.V.Map.Dispatch.GroupBy", "operation"}});
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->observeLevel("master/keep/0/a", info("keep", "a")));
    EXPECT_FALSE(manager->observeLevelSession(player(R"(, "admin": true)"), info("keep", "a")));
    bool present = true;
    levels("V", &present);
    EXPECT_FALSE(present);
}

TEST_F(LevelMetricsTest, AttributesDescribeTheLevelAndThePlayer) {
    struct Case {
        const char* attribute;
        const char* level;   // the value for a level; null: not an attribute of "Level"
        const char* session; // the value for a level session
    };
    const Case cases[] = {
        {"parent", "thq", "thq"},
        {"id", "production/keep/2/B", "Ann"},
        {"userName", nullptr, "Ann"},
        {"userId", nullptr, "player-1"},
        {"accountId", nullptr, "s:12"},
        {"characterId1", nullptr, "character.knight"},
        {"characterId2", nullptr, "character.mage"},
        {"isAdmin", nullptr, "true"},
        {"isSuperUser", nullptr, "false"},
        {"level", "keep", "keep"},
        {"production", "true", "true"},
        {"checkpoint", "2", "2"},
        {"instance", "B", "B"},
    };
    std::map<std::string, std::string> properties;
    for (const Case& c : cases) {
        properties[std::string("IceMX.Metrics.") + c.attribute + ".Map.Level.GroupBy"] = c.attribute;
        properties[std::string("IceMX.Metrics.") + c.attribute + ".Map.LevelSession.GroupBy"] = c.attribute;
    }
    // A reject filter on an attribute the table lacks rejects nothing.
    properties["IceMX.Metrics.filtered.Map.Level.GroupBy"] = "level";
    properties["IceMX.Metrics.filtered.Map.Level.Reject.userName"] = ".*";
    start(properties);

    const LevelInfo keep = info("keep", "B", true, 2);
    const eng::Handle<LevelMetricsObserver> level = manager->observeLevel("production/keep/2/B", keep);
    const LevelSessionObserverPtr session = manager->getLevelSessionObserver(
        player(R"(, "userId": "s:12", "accountId": "s:12", "admin": true, "lastCharacterId": "character.knight",
                   "lastAlternativeCharacterId": "character.mage")"),
        keep);
    ASSERT_TRUE(level && session);
    level->attach();
    session->attach();
    for (const Case& c : cases) {
        // An attribute the level lacks leaves it out of a map grouped by it.
        const std::map<std::string, GameServer::Metrics::LevelPtr> byLevel = levels(c.attribute);
        if (c.level) {
            ASSERT_EQ(1u, byLevel.size()) << c.attribute;
            EXPECT_EQ(c.level, byLevel.begin()->first) << c.attribute;
        } else {
            EXPECT_TRUE(byLevel.empty()) << c.attribute;
        }
        const std::map<std::string, GameServer::Metrics::LevelSessionPtr> bySession = sessions(c.attribute);
        ASSERT_EQ(1u, bySession.size()) << c.attribute;
        EXPECT_EQ(c.session, bySession.begin()->first) << c.attribute;
    }
    EXPECT_EQ(1u, levels("filtered").count("keep"));
    level->detach();
    session->detach();
    EXPECT_TRUE(logger->errors().empty());
}

// The rights read by the JSON truth rule and never fail; a member the grouping cannot read leaves
// the session out of the map.
TEST_F(LevelMetricsTest, AnUnreadableRecordCountsNothing) {
    start({{"IceMX.Metrics.V.Map.LevelSession.GroupBy", "userName"}});
    // "userName" of a kind that is no text: reading it for the grouping throws.
    EXPECT_FALSE(manager->getLevelSessionObserver(new Database::Player(R"({"id": "player-1", "userName": {"a": 1}})"),
                                                  info("keep", "a")));
    EXPECT_TRUE(sessions("V").empty());
    // A right stored as text counts.
    const auto admin = manager->getLevelSessionObserver(player(R"(, "admin": "yes")"), info("keep", "a"));
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->isAdmin);
    EXPECT_TRUE(logger->errors().empty());
}

} // namespace
