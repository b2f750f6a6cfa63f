// What the tests of the servers' metrics maps share: a real communicator with the metrics
// administration and the given metrics properties, whose logger keeps the errors, and the
// entries of a view's map read back in the process.
//
//     start({{"IceMX.Metrics.V.Map.Level.GroupBy", "level"}});
//     ... attach observers, report ...
//     std::map<std::string, GameServer::Metrics::LevelPtr> byLevel =
//         mapEntries<GameServer::Metrics::Level>("V", "Level");
#ifndef THQ_TESTS_SERVER_SUPPORT_METRICSTESTSUPPORT_H
#define THQ_TESTS_SERVER_SUPPORT_METRICSTESTSUPPORT_H

#include "database/Player.h"

#include <Ice/Ice.h>
#include <Ice/MetricsAdminI.h>
#include <IceUtil/Mutex.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace metricstest {

// Keeps what the communicator logs as errors.
class RecordingLogger : public Ice::Logger {
public:
    void print(const std::string&) override {}
    void trace(const std::string&, const std::string&) override {}
    void warning(const std::string&) override {}
    void error(const std::string& message) override {
        IceUtil::Mutex::Lock lock(m_mutex);
        m_errors.push_back(message);
    }
    std::string getPrefix() override { return std::string(); }
    Ice::LoggerPtr cloneWithPrefix(const std::string&) override { return this; }

    std::vector<std::string> errors() const {
        IceUtil::Mutex::Lock lock(m_mutex);
        return m_errors;
    }

private:
    IceUtil::Mutex m_mutex;
    std::vector<std::string> m_errors;
};

class MetricsFixture : public ::testing::Test {
protected:
    // A communicator with the metrics administration (unless `admin` is false) and the given
    // metrics properties; it replaces the one before.
    void start(const std::map<std::string, std::string>& metrics, bool admin = true) {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        if (admin)
            init.properties->setProperty("Ice.Admin.Enabled", "1");
        for (const auto& property : metrics)
            init.properties->setProperty(property.first, property.second);
        logger = new RecordingLogger();
        init.logger = logger;
        holder = Ice::initialize(init);
    }

    Ice::CommunicatorPtr communicator() const { return holder.communicator(); }

    // The entries of the view's map by id; `present` tells whether the view has the map at all.
    template <class Record>
    std::map<std::string, IceInternal::Handle<Record> > mapEntries(const std::string& view, const std::string& map,
                                                                   bool* present = nullptr) {
        const IceInternal::MetricsAdminIPtr admin =
            IceInternal::MetricsAdminIPtr::dynamicCast(communicator()->findAdminFacet("Metrics"));
        Ice::Long timestamp = 0;
        const IceMX::MetricsView maps = admin->getMetricsView(view, timestamp, Ice::emptyCurrent);
        std::map<std::string, IceInternal::Handle<Record> > result;
        const IceMX::MetricsView::const_iterator found = maps.find(map);
        if (present)
            *present = found != maps.end();
        if (found == maps.end())
            return result;
        for (const IceMX::MetricsPtr& entry : found->second) {
            const IceInternal::Handle<Record> record = IceInternal::Handle<Record>::dynamicCast(entry);
            EXPECT_TRUE(record) << "entry of another type in " << map;
            if (record)
                result[record->id] = record;
        }
        return result;
    }

    // Ann's player record with the given members added.
    static eng::Handle<Database::Player> player(const std::string& members) {
        return new Database::Player(R"({"id": "player-1", "userName": "Ann")" + members + "}");
    }

    IceUtil::Handle<RecordingLogger> logger;
    Ice::CommunicatorHolder holder;
};

} // namespace metricstest

#endif
