// The online login: through glacier2router as "ProdGlacier2" over SSL on 127.0.0.1, with the
// local platform service's ticket, a verified router certificate and a 4-second session timeout.
#include "NetworkFixture.h"

#include "network/SessionFactoryHelper.h"
#include "platform/PlatformService.h"
#include "support/TempDir.h"
#include "support/secure/SecureRouter.h"

#include <gtest/gtest.h>

#include <thread>

namespace routerlogintest {

using namespace GameClient;

namespace {

// Writes each byte as two lowercase digits, high half first: 0x4f becomes "4f", so size bytes give
// 2 * size characters. The login takes its password as text, and this is the form the ticket is
// passed in.
std::string hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The platform service and the router host are made once and shared by the suite's tests, while
// the callback is new for each test. What the host gathers, such as its refusals, carries over
// from one test to the next.
class RouterLogin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_platformFolder = new testsupport::TempDir();
        s_platform = new Platform::Service();
        Platform::Settings settings;
        settings.folder = s_platformFolder->path();
        s_platform->start(settings);
        // The host is built from the platform service, so the service has to exist and be started
        // first.
        s_host = new testsupport::SecureRouterHost(*s_platform);
    }
    static void TearDownTestSuite() {
        // Reverse order of the set-up: the host was given the service, and the service works in
        // the temporary folder.
        delete s_host;
        s_host = nullptr;
        delete s_platform;
        s_platform = nullptr;
        delete s_platformFolder;
        s_platformFolder = nullptr;
    }

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so a router that did not come up
        // shows its own output instead of a puzzling login failure.
        ASSERT_TRUE(s_host->ready()) << s_host->output();
        callback = new networktest::RecordingCallback();
    }

    // A factory set up as the client's online login sets it.
    SessionFactoryHelperPtr onlineFactory(const std::string& authorityFile) {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.Warn.Connections", "0");
        SessionFactoryHelperPtr factory = new SessionFactoryHelper(init, callback);
        Ice::Identity router;
        router.name = "router";
        router.category = "ProdGlacier2";
        factory->setRouterIdentity(router);
        factory->setSecure(true);
        factory->setHost("127.0.0.1");
        factory->setPort(s_host->port());
        // Belongs before connect: a helper keeps the properties it was made with and does not see
        // later changes to the factory's.
        testsupport::setVerifiedSslProperties(factory->getInitializationData().properties, authorityFile);
        return factory;
    }

    static std::string userId() { return "s:" + std::to_string(s_platform->getUserId()); }

    static std::string ticket() {
        uint8_t bytes[Platform::TICKET_SIZE];
        uint32_t length = 0;
        // A handle of zero counts as no ticket. The hex text covers the reported length, not the
        // whole buffer.
        EXPECT_NE(0u, s_platform->getAuthSessionTicket(bytes, sizeof(bytes), &length));
        return hex(bytes, length);
    }

    static testsupport::TempDir* s_platformFolder;
    static Platform::Service* s_platform;
    static testsupport::SecureRouterHost* s_host;

    networktest::RecordingCallbackPtr callback;
};

testsupport::TempDir* RouterLogin::s_platformFolder = nullptr;
Platform::Service* RouterLogin::s_platform = nullptr;
testsupport::SecureRouterHost* RouterLogin::s_host = nullptr;

} // namespace

TEST_F(RouterLogin, TheSessionOutlivesIdleSecondsOnRefreshes) {
    SessionHelperPtr helper = onlineFactory(s_host->authorityFile())->connect(userId(), ticket());
    ASSERT_TRUE(callback->waitFor("connected")) << ::testing::PrintToString(callback->names());
    EXPECT_FALSE(helper->categoryForClient().empty());
    Glacier2::SessionPrx session = helper->session();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->ice_getRouter()) << "the session is not reached through the router";

    // Two and a half session timeouts without a call of the client's own.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // With the 4-second timeout a keep-alive is due every 2 seconds, so about five go out during
    // the sleep. Had the client noticed a lost session, "disconnected" would be in this list.
    EXPECT_EQ(std::vector<std::string>({"createdCommunicator", "connected"}), callback->names());
    // The list above shows just what the client noticed; the ping asks the session itself, through
    // the router.
    EXPECT_NO_THROW(session->ice_ping());

    helper->destroy();
    ASSERT_TRUE(callback->waitFor("disconnected"));
    EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
}

TEST_F(RouterLogin, FailuresOfTheOnlineLogin) {
    const struct {
        const char* what;
        bool rightAuthority;
        bool rightTicket;
        std::string message;
    } cases[] = {
        // The ticket never leaves the client: the router's certificate does not verify.
        {"a router certificate from another authority", false, true, "Could not connect to server!"},
        {"a ticket the platform did not issue", true, false, "the login ticket is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        callback = new networktest::RecordingCallback();
        // The host is shared, so its refusals may include those of earlier cases and tests. The
        // check below compares against this count and not against zero.
        const size_t refusedBefore = s_host->refusals().size();
        const std::string authority = c.rightAuthority ? s_host->authorityFile() : s_host->otherAuthorityFile();
        // The wrong password has the length and the digits of a real ticket in hex, so it is the
        // content that gets it refused, not its form.
        const std::string password = c.rightTicket ? ticket() : std::string(2 * Platform::TICKET_SIZE, '7');
        SessionHelperPtr helper = onlineFactory(authority)->connect(userId(), password);
        ASSERT_TRUE(callback->waitFor("connectFailed"));
        // A communicator is made in both cases, so connectFailed comes second; this check also
        // guards the index used next.
        ASSERT_EQ(2u, callback->events().size());
        EXPECT_EQ(c.message, callback->events()[1].message);
        EXPECT_TRUE(networktest::isDestroyed(helper->communicator()));
        // A bad ticket adds one refusal at the host. With the wrong authority the count must stay
        // put, which shows that the login was given up before the ticket was sent.
        EXPECT_EQ(c.rightAuthority ? refusedBefore + 1 : refusedBefore, s_host->refusals().size());
    }
}

} // namespace routerlogintest
