// The fixed port of local play (its ctest resource lock keeps other users of the port away).
#include "HostFixture.h"
#include "LocalClient.h"

#include <gtest/gtest.h>

namespace collocatedserverporttest {

namespace {

TEST(CollocatedServerPortTest, ListensOn4063ByDefault) {
    hosttest::Host host;
    ASSERT_EQ(4063, host.start(LevelServer::COLLOCATED_SERVER_PORT));
    EXPECT_EQ("tcp -h 127.0.0.1 -p 4063", host.init.properties->getProperty("LevelAdapter.Endpoints"));
    localclient::LocalClient client(4063);
    client.login(hosttest::USER, hosttest::secret());
    EXPECT_EQ(60, client.manager->getSessionTimeout());
}

} // namespace

} // namespace collocatedserverporttest
