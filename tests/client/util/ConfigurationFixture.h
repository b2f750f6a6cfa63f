// A per-user folder of a test's own (LOCALAPPDATA pointed at a temporary folder) for
// configurations, and the process-wide state that loading a configuration changes (logging, the
// null-handle abort flag) put back afterwards.
#ifndef THQ_TESTS_CLIENT_UTIL_CONFIGURATIONFIXTURE_H
#define THQ_TESTS_CLIENT_UTIL_CONFIGURATIONFIXTURE_H

#include "util/Configuration.h"

#include <eng/Handle>
#include <eng/Logger>

#include <Ice/Initialize.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace configurationtest {

class ConfigurationFixture : public ::testing::Test {
protected:
    ConfigurationFixture()
        : localAppData("LOCALAPPDATA", dir.path()), communicator(Ice::createProperties()) {}

    ~ConfigurationFixture() override {
        eng::configureLogging(std::map<std::string, std::string>());
        eng::setNullHandleAbort(false);
    }

    // The folder that holds "tqv.properties", relative to dir.
    static std::string folder() { return "Brindlemoor/Thornquill"; }
    std::string filePath() const { return dir.file(folder() + "/tqv.properties"); }
    void writeFile(const std::string& text) const { dir.write(folder() + "/tqv.properties", text); }
    std::string readFile() const { return dir.read(folder() + "/tqv.properties"); }

    eng::Handle<GameClient::Configuration> make() const { return new GameClient::Configuration(communicator); }
    static bool dirty(const GameClient::Configuration& config) { return config.saveState().dirty; }

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
    Ice::PropertiesPtr communicator;
};

} // namespace configurationtest

#endif
