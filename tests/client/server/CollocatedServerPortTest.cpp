// The fixed port of local play, the one a player's game takes unless told otherwise. Its ctest
// resource lock keeps the project's own tests from it; a program outside them (a game being
// played on the machine, another checkout's run) may hold it, and then the test says so and skips.
#include "HostFixture.h"
#include "LocalClient.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace collocatedserverporttest {

namespace {

TEST(CollocatedServerPortTest, ListensOn4063ByDefault) {
    hosttest::Host host;
    int port = 0;
    try {
        port = host.start(LevelServer::CollocatedServerOptions().port);
    } catch (const Ice::SocketException& e) {
        if (e.error != EADDRINUSE) throw;
        GTEST_SKIP() << "port 4063 is held by another program on this machine (a game being played, say): the "
                        "default port of local play is not checked in this run";
    }
    ASSERT_EQ(4063, port);
    EXPECT_EQ("tcp -h 127.0.0.1 -p 4063", host.init.properties->getProperty("LevelAdapter.Endpoints"));
    localclient::LocalClient client(4063);
    client.login(hosttest::USER, hosttest::secret());
    EXPECT_EQ(60, client.manager->getSessionTimeout());
}

} // namespace

} // namespace collocatedserverporttest
