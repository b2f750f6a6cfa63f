// A per-user folder of the test's own (LOCALAPPDATA) holding a "tqv.properties" that opens a
// 1024 × 768 window without vsync, the run tree the build lays out as the resources folder, and
// the process-wide state a client changes (logging, the quit flag) put back afterwards.
#ifndef THQ_TESTS_CLIENT_CLIENT_CLIENTFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_CLIENTFIXTURE_H

#include "client/QuitSignal.h"
#include "util/Utils.h"

#include <eng/Logger>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace clienttest {

// The settings of a windowed client that tests can open under Xvfb.
const char* const WINDOWED_SETTINGS = "screenauto=1\n"
                                      "displaymode=WINDOWED\n"
                                      "screenwidth=1024\n"
                                      "screenheight=768\n"
                                      "vsync=0\n"
                                      "runStatus=1\n";

inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

class ClientFixture : public ::testing::Test {
protected:
    ClientFixture() : localAppData("LOCALAPPDATA", dir.path()) {
        writeSettings(WINDOWED_SETTINGS);
        GameClient::setResourcesPath(THQ_RUN_TREE);
        GameClient::clearQuitSignal();
    }
    ~ClientFixture() override {
        GameClient::clearQuitSignal();
        GameClient::setResourcesPath(std::string());
        eng::configureLogging(std::map<std::string, std::string>());
    }

    static std::string folder() { return "Brindlemoor/Thornquill"; }
    void writeSettings(const std::string& text) const { dir.write(folder() + "/tqv.properties", text); }
    std::string settings() const { return dir.read(folder() + "/tqv.properties"); }
    std::string log() const { return dir.read(folder() + "/tqv.log"); }

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
};

} // namespace clienttest

#endif
