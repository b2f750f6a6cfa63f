// Lobby entry tokens: each admits one lobby connection.
#include "SessionTestSupport.h"

#include <GameContract/LobbyToken.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace GameContract;

// Tokens are random-looking byte strings that a table ties to a seat value; handing one in returns
// that value and uses the token up. The tests cover the token itself, then the table's issue,
// consume and revoke calls, then several threads racing for one token. The last test goes through
// a factory servant on a loopback server, where a proxy call consumes the token and gives back a
// lobby proxy.
TEST(LobbyToken, TokensAreFullLengthAndNeverRepeat) {
    Ice::ByteSeq a = makeLobbyToken();
    Ice::ByteSeq b = makeLobbyToken();
    EXPECT_EQ(256u, a.size());
    EXPECT_EQ(256u, b.size());
    EXPECT_NE(a, b);
    // The length checks would also pass for a buffer that was sized but never filled.
    EXPECT_FALSE(std::all_of(a.begin(), a.end(), [](Ice::Byte x) { return x == 0; }));
}

TEST(LobbyToken, TableAdmitsEachIssuedTokenOnce) {
    LobbyTokenTable<std::string> seats;
    Ice::ByteSeq first = seats.issue("s:1");
    Ice::ByteSeq second = seats.issue("s:2");
    EXPECT_EQ(2u, seats.size());

    // Both variants share the first 255 bytes with the real token, so a lookup comparing only a
    // prefix would let them in.
    Ice::ByteSeq truncated(first.begin(), first.end() - 1);
    Ice::ByteSeq altered = first;
    altered.back() ^= 1;
    EXPECT_FALSE(seats.consume(truncated));
    EXPECT_FALSE(seats.consume(altered));
    EXPECT_FALSE(seats.consume(Ice::ByteSeq()));
    EXPECT_FALSE(seats.consume(makeLobbyToken()));

    // The refused attempts above must leave the table unchanged: the first token still yields the
    // seat it was issued for.
    EXPECT_EQ(std::optional<std::string>("s:1"), seats.consume(first));
    EXPECT_FALSE(seats.consume(first)) << "a token admits one connection";
    EXPECT_EQ(std::optional<std::string>("s:2"), seats.consume(second));
    EXPECT_EQ(0u, seats.size());
}

TEST(LobbyToken, RevokedSeatsAdmitNobody) {
    LobbyTokenTable<std::string> seats;
    Ice::ByteSeq kept = seats.issue("lobby-1/s:1");
    Ice::ByteSeq dropped = seats.issue("lobby-2/s:2");
    // rfind() with position 0 matches only at the start, which makes this a prefix test.
    // revokeIf() returns how many seats it removed.
    EXPECT_EQ(1u, seats.revokeIf([](const std::string& seat) { return seat.rfind("lobby-2/", 0) == 0; }));
    EXPECT_FALSE(seats.consume(dropped));
    EXPECT_TRUE(seats.consume(kept));
}

TEST(LobbyToken, ConcurrentUsesOfOneTokenAdmitOne) {
    LobbyTokenTable<int> seats;
    for (int round = 0; round < 20; ++round) {
        Ice::ByteSeq token = seats.issue(round);
        std::atomic<int> admitted(0);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                // Tests whether the optional holds a seat, not the seat's number, so round 0 with
                // its seat value 0 counts as admitted too.
                if (seats.consume(token)) ++admitted;
            });
        }
        // The threads use token and admitted by reference, so they must end before the round's
        // variables go out of scope.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(1, admitted.load()) << "round " << round;
    }
}

TEST(LobbyToken, FactoryOpensOneLobbyPerTokenOverLoopback) {
    sessiontest::Loopback levelServer("Lobbies");
    sessiontest::StubLobbyFactoryPtr factoryServant = new sessiontest::StubLobbyFactory();
    LobbyFactoryPrx served = LobbyFactoryPrx::uncheckedCast(levelServer.add(factoryServant, "LobbyFactory"));
    Ice::ByteSeq token = factoryServant->seats.issue("s:1");

    // A separate communicator and a proxy rebuilt from its string make the client reach the
    // servant as a remote one would.
    Ice::CommunicatorPtr client = sessiontest::makeCommunicator();
    LobbyFactoryPrx factory = LobbyFactoryPrx::uncheckedCast(client->stringToProxy(served->ice_toString()));

    LobbyPrx lobby;
    factory->create(token, lobby);
    ASSERT_TRUE(lobby);
    EXPECT_EQ(LobbyName, lobby->ice_getIdentity().name);
    EXPECT_EQ("", lobby->ice_getIdentity().category);
    EXPECT_EQ(std::vector<std::string>{"s:1"}, factoryServant->admitted());

    Ice::StringSeq stored;
    lobby->setRelics(Ice::StringSeq(), stored);
    EXPECT_TRUE(stored.empty());
    try {
        // s:1 is the seat the token was issued for, so this player is already in the lobby; s:2
        // below is not.
        lobby->invite("s:1");
        FAIL() << "invite was not refused";
    } catch (const InvitationFailedException& ex) {
        EXPECT_EQ("Player is already in lobby", ex.reason);
    }
    EXPECT_NO_THROW(lobby->invite("s:2"));

    LobbyPrx again;
    // A used token and an empty one are answered alike, with ObjectNotExistException, and neither
    // adds to the admitted list.
    EXPECT_THROW(factory->create(token, again), Ice::ObjectNotExistException);
    EXPECT_THROW(factory->create(Ice::ByteSeq(), again), Ice::ObjectNotExistException);
    EXPECT_EQ(1u, factoryServant->admitted().size());
    client->destroy();
}
