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

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace clienttest {

// The settings of a windowed client that tests can open under Xvfb. Local play takes a port the
// system picks free, so that a game played on the machine, or another test, never holds it.
const char* const WINDOWED_SETTINGS = "screenauto=1\n"
                                      "displaymode=WINDOWED\n"
                                      "screenwidth=1024\n"
                                      "screenheight=768\n"
                                      "vsync=0\n"
                                      "runStatus=1\n"
                                      "localPort=0\n";

inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// Whether something listens on 127.0.0.1 at the port (the in-process server, say).
inline bool loopbackPortOpen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

// A socket listening on 127.0.0.1 at the port, as another program would hold it; -1 when the
// port cannot be had.
inline int holdPort(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The earlier tests' connections may linger on the port; a listener still excludes the server.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A folder at `tree` whose entries link to those of the build's run tree: the client's resources,
// beside which a test puts files of its own (an authority, say).
inline void linkRunTree(const std::string& tree) {
    ASSERT_TRUE(::mkdir(tree.c_str(), 0700) == 0 || errno == EEXIST) << tree;
    DIR* folderOfTree = ::opendir(THQ_RUN_TREE);
    ASSERT_TRUE(folderOfTree);
    while (dirent* entry = ::readdir(folderOfTree)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::symlink((std::string(THQ_RUN_TREE) + "/" + name).c_str(), (tree + "/" + name).c_str()) != 0) {
            ::closedir(folderOfTree);
            FAIL() << "cannot link " << name << " into " << tree;
        }
    }
    ::closedir(folderOfTree);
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
