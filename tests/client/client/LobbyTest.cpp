// The client lobby against a scripted lobby servant, reached through the session's join chain.
#include "SessionFixture.h"

#include "support/CaptureAppender.h"

using namespace sessiontest;

namespace {

// Each test starts with the client already inside a lobby: SetUp logs in, joins and keeps the
// handle the session then holds. A test scripts the servant's next answer, calls the lobby and
// pumps until the effect shows, since replies arrive only while the queue is run.
class LobbyTest : public SessionFixture {
protected:
    void SetUp() override {
        login();
        // Scripted before the call that needs it. The proxy is written before the byte sequence
        // because an Ice reply is read back in the order it was written.
        servers.session->script("joinLobby", answer([this](Ice::OutputStream& out) {
                                    out.write(servers.factoryProxy);
                                    out.write(Ice::ByteSeq{1});
                                }));
        session->joinLobby("lobby-1", true);
        ASSERT_TRUE(pumpUntil([this] { return bool(session->getLobby()); })) << "no lobby";
        lobby = session->getLobby();
        // Login and join may leave lines of their own; dropping them lets a test count lines or
        // compare the whole log.
        log.lines.clear();
    }

    GameClient::LobbyPtr lobby;
};

TEST_F(LobbyTest, AnswersReachTheHeroModelAndTheMenusAndARefusedUpgradeIsIgnored) {
    // One relic is requested and four are answered, so the awaited line of four can come only from
    // the reply.
    servers.lobby->script("setRelics", answer([](Ice::OutputStream& out) {
                              out.write(Ice::StringSeq{"relic.a.01", "relic.b.01", "relic.c.01", "relic.d.01"});
                          }));
    lobby->setRelics({"relic.a.01"});
    EXPECT_TRUE(pumpUntil([this] { return log.has("setRelics relic.a.01 relic.b.01 relic.c.01 relic.d.01"); }));

    // The 3 and 40 differ from the 1 and 60 sent below, which proves that the client passes on the
    // server's values and not its own arguments.
    servers.lobby->script("upgradeStat", answer([](Ice::OutputStream& out) {
                              out.write(std::string("character.knight.01"));
                              out.write(std::string("attack"));
                              out.write(Ice::Int(3));
                              out.write(Ice::Int(40));
                          }));
    lobby->upgradeStat("character.knight.01", "attack", 1, 60);
    EXPECT_TRUE(pumpUntil([this] { return log.has("upgradeStat character.knight.01 attack 3 40"); }));

    servers.lobby->script("upgradeStat", refuse(failure("no")));
    lobby->upgradeStat("character.knight.01", "health", 1, 60);
    // The count spans both scripts: the accepted call made it 1, the refused one makes it 2. It
    // shows only that the servant was reached, so the pump that follows gives the refusal time to
    // arrive before its absence of effects is checked.
    ASSERT_TRUE(pumpUntil([this] { return servers.lobby->count("upgradeStat") == 2; }));
    pumpFor(100);
    EXPECT_EQ(1, log.count("upgradeStat character.knight.01 attack 3 40"));
    EXPECT_FALSE(log.hasPrefix("upgradeStat character.knight.01 health"));
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(LobbyTest, ARefusedInvitationIsShownAndSetLevelGoesOutWithoutAReply) {
    GameContract::InvitationFailedException refused;
    refused.reason = "Wren is in a level";
    servers.lobby->script("invite", refuse(refused));
    lobby->invite("s:7");
    EXPECT_TRUE(pumpUntil([this] { return log.has("menuMessage Invitation error|Wren is in a level||none"); }));

    servers.lobby->script("setLevel", refuse(failure("ignored")));
    // The servant refuses this call, yet the session must stay connected.
    lobby->setLevel(4);
    ASSERT_TRUE(pumpUntil([this] { return servers.lobby->count("setLevel") == 1; }));
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(LobbyTest, AFailedLaunchIsOnlyLoggedAndStaysRequested) {
    // Raises an Ice run-time exception through the raw callback. The same exception ends the
    // session when it answers setReady, so launch must be handling its own failure.
    servers.lobby->script("launch", [](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                       const Ice::Current&) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
    });
    testsupport::CaptureAppender capture;
    lobby->launch();
    ASSERT_TRUE(pumpUntil([&] { return capture.contains("Exception launching level:"); }));
    EXPECT_TRUE(lobby->isLaunchRequested());
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));
}

// A lobby the server ended already (the player quit the level, which ends the level session and
// its lobby) is left as quietly as one the server destroyed; any other failure is warned of. The
// client leaves either way.
class LobbyDestroyFailure : public LobbyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LobbyDestroyFailure, LeavingEvenWithAFailedDestroyDropsTheLobbyAndShowsTheHome) {
    const bool gone = GetParam();
    servers.lobby->script("destroy", [gone](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                            const Ice::Current&) {
        if (gone)
            cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        else
            cb->ice_exception(Ice::UnknownException(__FILE__, __LINE__, "the server's own failure"));
    });
    testsupport::CaptureAppender capture;
    // Set to a nonzero value so that the 0 expected later proves a reset.
    session->setLobbyTimer(12.0f);
    // The test gives up its own handle so that it does not prolong the lobby's life. The raw
    // pointer is good only while the session still holds the lobby, so it is not touched after
    // destroy().
    GameClient::Lobby* raw = lobby.get();
    lobby = nullptr;
    raw->destroy();
    ASSERT_TRUE(pumpUntil([this] { return !session->getLobby(); }));
    // With gone true no warning may be captured; with gone false there must be one.
    EXPECT_EQ(!gone, capture.contains("Exception destroying lobby:"));
    // Compares the entire log, so the order of these steps matters and an extra line fails too.
    EXPECT_EQ((std::vector<std::string>{"setInGroup 0", "showHome 0", "currentPanel main", "setMenuPresence",
                                        "removeVoicePeers"}),
              log.lines);
    EXPECT_FALSE(session->getKeepAliveProxy());
    EXPECT_EQ(0.0f, session->getLobbyTimer());
    EXPECT_TRUE(client->menu->groupFlag);
    EXPECT_EQ(0, events->count("disconnected"));
}
// Runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(GoneOrFailing, LobbyDestroyFailure, ::testing::Bool());

TEST_F(LobbyTest, AReplyWithoutItsOwnHandlingEndsTheSessionOnAnIceError) {
    servers.lobby->script("setReady", [](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                         const Ice::Current&) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
    });
    lobby->setReady();
    EXPECT_TRUE(pumpUntil([this] { return log.has("sessionLost 1|You experienced a networking error."); }));
}

} // namespace
