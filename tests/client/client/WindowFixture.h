// A per-user folder of the test's own with a user properties file, and the configuration read
// from it, for the window tests.
#ifndef THQ_TESTS_CLIENT_CLIENT_WINDOWFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_WINDOWFIXTURE_H

#include "util/Configuration.h"

#include <eng/Handle>
#include <eng/Logger>

#include <Ice/Initialize.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace windowtest {

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() : localAppData("LOCALAPPDATA", dir.path()) {}
    ~WindowFixture() override {
        eng::configureLogging(std::map<std::string, std::string>());
        eng::setNullHandleAbort(false);
    }

    std::string readProperties() const { return dir.read("Brindlemoor/Thornquill/tqv.properties"); }
    // Writes the user properties file and reads a configuration from it.
    eng::Handle<GameClient::Configuration> configure(const std::string& properties) const {
        dir.write("Brindlemoor/Thornquill/tqv.properties", properties);
        return new GameClient::Configuration(Ice::createProperties());
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
};

} // namespace windowtest

#endif
