// Online, the server's copy of the player's record stored over the local record at every
// synchronisation.
#include "client/ClientConstants.h"
#include "client/LocalRecordSync.h"
#include "server/CollocatedServer.h"

#include "support/CaptureAppender.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// On a full disk every synchronisation's store meets the failure again: the first is told at
// Error, by the database and by the session, and its repeats at Debug until a store gets the
// record on disk; a failure after that is a first one again.
TEST(LocalRecordSyncTest, AStoreThatFailsIsAnErrorOnceItsRepeatsDebug) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData("LOCALAPPDATA", dir.path());
    const std::string record = LevelServer::serverDatabaseFolder() + "/ps42";
    testsupport::ScopedLogLevel database("com.corvane.server.database", eng::LEVEL_DEBUG);
    testsupport::ScopedLogLevel session(GameClient::LoggerNames::LocalRecordSync, eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    GameClient::LocalRecordSync sync;
    GameContract::IPadVariables variables;
    variables.playerData = R"({"id": "p1", "userId": "s:42", "userName": "Ada", "currency": 70})";
    for (const bool room : {false, false, true, false}) {
        std::unique_ptr<testsupport::NoFileGrowth> full(room ? nullptr : new testsupport::NoFileGrowth);
        sync.store(variables);
    }

    typedef std::vector<std::pair<int, std::string>> Lines;
    Lines lines;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level >= eng::LEVEL_INFO || line.message.find(record) != std::string::npos ||
            line.message.compare(0, 17, "The player record") == 0)
            lines.push_back(std::make_pair(line.level, line.message.substr(0, line.message.find('\n'))));
    const std::string written = "Could not write database file: " + record;
    const std::string stored = "The player record could not be stored: the local player record could not be stored";
    EXPECT_EQ((Lines{{eng::LEVEL_ERROR, written},
                     {eng::LEVEL_ERROR, stored},
                     {eng::LEVEL_DEBUG, written},
                     {eng::LEVEL_DEBUG, stored},
                     {eng::LEVEL_INFO, "The player record is stored again"},
                     {eng::LEVEL_ERROR, written},
                     {eng::LEVEL_ERROR, stored}}),
              lines);
}

} // namespace
