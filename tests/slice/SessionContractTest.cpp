// Wire form and type ids of the lobby and session contract, and the client's
// login helpers that need no server.
#include "SessionTestSupport.h"

#include <GameContract/SessionLogin.h>
#include <eng/Exception>

#include <gtest/gtest.h>

using namespace GameContract;

namespace {

// Expected bytes are put together by hand from small pieces and compared with what the Ice streams
// write for the contract's structs; some are also read back. encode() and decode() work on streams
// without a communicator, which is enough here because the structs they are given write no class
// instances. The sample player and its bytes belong together and are reused inside a lobby and for
// the range checks. Later tests cover exceptions, the type ids of the stub servants, and the login
// helpers that compute a keep-alive period and build proxy strings.
template <class T>
Ice::ByteSeq encode(const T& value) {
    Ice::OutputStream out;
    out.write(value);
    Ice::ByteSeq bytes;
    out.finished(bytes);
    return bytes;
}

// T appears only in the return type, so callers must name it, as in decode<LobbyInfo>(bytes).
template <class T>
T decode(const Ice::ByteSeq& bytes) {
    Ice::InputStream in(bytes);
    T value;
    in.read(value);
    return value;
}

// Takes ints so that expected bytes can be written as plain numbers; each must lie in 0 to 255,
// since the cast keeps only the low eight bits.
Ice::ByteSeq bytesOf(std::initializer_list<int> values) {
    Ice::ByteSeq bytes;
    for (int v : values) bytes.push_back(static_cast<Ice::Byte>(v));
    return bytes;
}

// Ice writes a string as its size and then its characters, so "Al" gives 2, 'A', 'l' and "" gives
// a single 0. The one-byte size holds only for strings shorter than 255 bytes.
Ice::ByteSeq text(const std::string& s) {
    Ice::ByteSeq bytes{static_cast<Ice::Byte>(s.size())};
    for (char c : s) bytes.push_back(static_cast<Ice::Byte>(c));
    return bytes;
}

Ice::ByteSeq concat(std::initializer_list<Ice::ByteSeq> parts) {
    Ice::ByteSeq all;
    for (const Ice::ByteSeq& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The four upgrade numbers 2 to 5 all differ, so two members swapped on the wire would change the
// bytes. Changing a value here means changing samplePlayerBytes as well.
PlayerInfo samplePlayer() {
    PlayerInfo p;
    p.userId = "s:1";
    p.userName = "Al";
    p.characterId = "c";
    p.skin = "";
    p.healthUpgrade = 2;
    p.attackUpgrade = 3;
    p.alternateCharacterId = "d";
    p.alternateSkin = "k";
    p.alternateHealthUpgrade = 4;
    p.alternateAttackUpgrade = 5;
    p.state = LobbyPlayerStateLaunched;
    p.relics = {"r"};
    return p;
}

// Two ints low byte first, then again two after the alternate skin. The last four bytes are the
// state (1, launched), the relic count (1) and "r" as 1, 'r'; a later test relies on the state
// being fourth from the end.
const Ice::ByteSeq samplePlayerBytes = concat({text("s:1"), text("Al"), text("c"), text(""),
                                               bytesOf({2, 0, 0, 0, 3, 0, 0, 0}), text("d"), text("k"),
                                               bytesOf({4, 0, 0, 0, 5, 0, 0, 0}), bytesOf({1}),
                                               bytesOf({1}), text("r")});

} // namespace

TEST(SessionContractWire, LobbyStructsTravelMemberByMemberInDeclarationOrder) {
    EXPECT_EQ(samplePlayerBytes, encode(samplePlayer()));
    EXPECT_EQ(samplePlayer(), decode<PlayerInfo>(samplePlayerBytes));

    LobbyInfo lobby;
    lobby.id = "L1";
    lobby.level = "crypt";
    lobby.production = false;
    lobby.hasTimer = true;
    lobby.hardcore = false;
    lobby.players = {samplePlayer()};
    lobby.timer = -1; // a prepared lobby waiting for its countdown
    lobby.note = "";
    // The three flags production, hasTimer and hardcore give 0, 1, 0. The single 1 after them is
    // the player count, and the timer of -1 is four 0xff bytes.
    Ice::ByteSeq expected = concat({text("L1"), text("crypt"), bytesOf({0, 1, 0}), bytesOf({1}), samplePlayerBytes,
                                    bytesOf({0xff, 0xff, 0xff, 0xff}), text("")});
    EXPECT_EQ(expected, encode(lobby));
    EXPECT_EQ(-1, decode<LobbyInfo>(expected).timer);
}

TEST(SessionContractWire, SessionStructsTravelMemberByMemberInDeclarationOrder) {
    CharacterDesc hero = sessiontest::sampleCharacters().at(0);
    // After the two strings come two four-byte ints, 2 and 5, and one more zero byte.
    EXPECT_EQ(concat({text("character.knight.01"), text("skin.knight.iron"), bytesOf({2, 0, 0, 0, 5, 0, 0, 0, 0})}),
              encode(hero));

    FriendInfo buddy;
    buddy.userId = "s:9";
    buddy.userName = "Bo";
    buddy.avatar = "";
    buddy.extra = "";
    buddy.status = PlayerStatusOnline;
    buddy.level = "";
    // The online status is written as 5, the highest value accepted; the range test below uses 6.
    EXPECT_EQ(concat({text("s:9"), text("Bo"), text(""), text(""), bytesOf({5}), text("")}), encode(buddy));

    // Empty sequences and dictionaries are a single zero size.
    UnlockedLevels none;
    none.hardcore = false;
    EXPECT_EQ(bytesOf({0, 0}), encode(none));
    EXPECT_EQ(bytesOf({0}), encode(CompletedGoals()));
}

TEST(SessionContractWire, StructsWithNestedSequencesKeepTheirMemberOrder) {
    IPadVariables vars;
    vars.lives = 4;
    vars.coins = -2;
    vars.restoreLevel = "level.x";
    vars.playerData = "{}";
    ConsumableTime boost;
    boost.consumable = "c";
    boost.expiry = 7;
    vars.consumables = {boost};
    vars.purchasedRelics = {"r"};
    vars.tutorialCoinsPending = true;
    vars.tutorialCompleted = false;
    // An empty catalogue is one zero size and writes no instance data.
    EXPECT_EQ(concat({bytesOf({4, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}), text("level.x"), text("{}"), bytesOf({1}),
                      text("c"), bytesOf({7, 0, 0, 0, 0, 0, 0, 0}), bytesOf({1}), text("r"), bytesOf({0, 0, 1, 0})}),
              encode(vars));

    ActiveLevel running;
    running.levelName = "level.a";
    running.hardcore = true;
    running.lobbyId = "L";
    running.elapsedSeconds = 3;
    PlayerName al;
    al.userId = "s:1";
    al.userName = "Al";
    running.players = {al};
    // The last 1 in the group with the elapsed seconds is not part of that number: it is the count
    // of players that follow.
    EXPECT_EQ(concat({text("level.a"), bytesOf({1}), text("L"), bytesOf({3, 0, 0, 0, 1}), text("s:1"), text("Al")}),
              encode(running));

    GroupMember leader;
    leader.userId = "s:1";
    leader.userName = "Al";
    leader.leader = true;
    leader.extra = "";
    leader.extraList = {"x"};
    GroupInfo party;
    party.members = {leader};
    party.level = "level.a";
    // isPublic and hardcore get different values so that the pair 0, 1 in the expected bytes fixes
    // their order.
    party.isPublic = false;
    party.hardcore = true;
    party.extra = "";
    EXPECT_EQ(concat({bytesOf({1}), text("s:1"), text("Al"), bytesOf({1}), text(""), bytesOf({1}), text("x"),
                      text("level.a"), bytesOf({0, 1}), text("")}),
              encode(party));

    CoinPurchase pack;
    pack.productId = "coins.small";
    pack.value1 = 1;
    pack.value2 = 2;
    // Three strings that were never set still travel, each as a zero size, which places productId
    // second. Both values are eight bytes wide.
    EXPECT_EQ(concat({text(""), text("coins.small"), text(""), text(""), bytesOf({1, 0, 0, 0, 0, 0, 0, 0}),
                      bytesOf({2, 0, 0, 0, 0, 0, 0, 0})}),
              encode(pack));
}

TEST(SessionContractWire, EnumeratorsOutsideTheirRangeAreRefusedBothWays) {
    ActivePlayer player;
    player.userId = "s:2";
    player.userName = "Cy";
    player.avatar = "";
    player.status = PlayerStatusOnline;
    player.location = "";
    player.elapsedSeconds = 0;
    Ice::ByteSeq good = encode(player);
    EXPECT_EQ(PlayerStatusOnline, decode<ActivePlayer>(good).status);

    player.status = static_cast<PlayerStatus>(6);
    EXPECT_THROW(encode(player), Ice::MarshalException);
    Ice::ByteSeq bad = good;
    // "s:2" takes four bytes, "Cy" three and the empty avatar one, so the status sits at index 4 +
    // 3 + 1 = 8.
    bad[8] = 6; // the status byte, after "s:2", "Cy" and ""
    ASSERT_EQ(bad.size(), good.size());
    EXPECT_THROW(decode<ActivePlayer>(bad), Ice::MarshalException);

    PlayerInfo member = samplePlayer();
    member.state = static_cast<LobbyPlayerState>(3);
    EXPECT_THROW(encode(member), Ice::MarshalException);
    Ice::ByteSeq badState = samplePlayerBytes;
    // Counting from the end: 'r', its size, the relic count, then the state. The length of the
    // strings before it does not matter.
    badState[badState.size() - 4] = 3; // the state byte before the relics
    EXPECT_THROW(decode<PlayerInfo>(badState), Ice::MarshalException);
}

TEST(SessionContractWire, UserExceptionsArriveAsTheirOwnTypes) {
    try {
        // An empty reason must arrive as an empty string, with the exception still of its own
        // type.
        sessiontest::throwThroughWire(InvitationFailedException(""));
        FAIL() << "nothing thrown";
    } catch (const InvitationFailedException& ex) {
        EXPECT_EQ("", ex.reason);
    }
    EXPECT_THROW(sessiontest::throwThroughWire(IncompatibleVersionException()), IncompatibleVersionException);
    EXPECT_THROW(sessiontest::throwThroughWire(InsufficientFundsException()), InsufficientFundsException);
    EXPECT_THROW(sessiontest::throwThroughWire(UnknownPurchaseException()), UnknownPurchaseException);
    EXPECT_THROW(sessiontest::throwThroughWire(AlreadyPurchasedException()), AlreadyPurchasedException);
    try {
        // Both members are strings, so different texts are needed to notice if they were swapped.
        sessiontest::throwThroughWire(FriendChatException("s:5", "is offline"));
        FAIL() << "nothing thrown";
    } catch (const FriendChatException& ex) {
        EXPECT_EQ("s:5", ex.playerId);
        EXPECT_EQ("is offline", ex.message);
    }
}

TEST(SessionContractTypes, ServantsAnswerTheirTypeIds) {
    struct Case {
        Ice::ObjectPtr servant;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {new sessiontest::StubSession(), {"::GameContract::Session", "::Glacier2::Session", "::Ice::Object"}},
        {new sessiontest::StubSessionManager(), {"::GameContract::SessionManager", "::Ice::Object"}},
        {new sessiontest::RecordingSessionCallback(), {"::GameContract::SessionCallback", "::Ice::Object"}},
        {new sessiontest::StubLobby(), {"::GameContract::Lobby", "::Ice::Object"}},
        {new sessiontest::StubLobbyFactory(), {"::GameContract::LobbyFactory", "::Ice::Object"}},
    };
    // Type ids come sorted alphabetically. The servant's own id is first in each row because
    // "::GameContract" sorts before "::Glacier2" and "::Ice", which is why front() can be compared
    // with ice_id().
    for (const Case& c : cases) {
        EXPECT_EQ(c.ids, c.servant->ice_ids()) << c.ids.front();
        EXPECT_EQ(c.ids.front(), c.servant->ice_id());
    }
    // Classes travel under these strings, with no compact ids.
    EXPECT_EQ("::GameContract::CharacterPurchaseInfo", CharacterPurchaseInfo::ice_staticId());
    EXPECT_EQ("::GameContract::ConsumablePurchaseResult", ConsumablePurchaseResult::ice_staticId());
}

TEST(SessionLogin, KeepAlivePeriodIsHalfTheTimeoutUpToThirtySeconds) {
    const struct {
        Ice::Long timeout;
        int period;
    } cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1}, {45, 22}, {60, 30}, {61, 30}, {100, 30}, {3600, 30},
    };
    // Half the timeout, rounded down: 45 gives 22. A timeout of 1 would give 0 and is raised to 1,
    // while 100 would give 50 and is held at 30. Zero and negative timeouts give 0.
    for (const auto& c : cases) EXPECT_EQ(c.period, keepAlivePeriodSeconds(c.timeout)) << "timeout " << c.timeout;
}

TEST(SessionLogin, ProxyStringsNameTheSessionManagerOnOneEndpoint) {
    Ice::CommunicatorPtr communicator = sessiontest::makeCommunicator();
    const struct {
        SessionEndpoint endpoint;
        std::string text;
        std::string host;
        int port;
    } cases[] = {
        {{"localhost", 0, false, 0}, "\"Game/SessionManager\":tcp -p 4063 -h localhost", "localhost", 4063},
        {{"play.example.net", 0, true, 10000}, "\"Game/SessionManager\":ssl -p 4064 -h play.example.net -t 10000",
         "play.example.net", 4064},
        {{"::1", 5000, false, 0}, "\"Game/SessionManager\":tcp -p 5000 -h \"::1\"", "::1", 5000},
    };
    for (const auto& c : cases) {
        std::string proxyText = sessionManagerProxyString(c.endpoint);
        EXPECT_EQ(c.text, proxyText);
        if (c.endpoint.secure) continue; // no SSL plug-in loaded here to parse it
        // Parsing the string with Ice itself shows that the identity splits at the slash into
        // category and name, and that the quoted ::1 comes back without its quotes.
        Ice::ObjectPrx proxy = communicator->stringToProxy(proxyText);
        EXPECT_EQ("Game", proxy->ice_getIdentity().category);
        EXPECT_EQ("SessionManager", proxy->ice_getIdentity().name);
        Ice::EndpointSeq endpoints = proxy->ice_getEndpoints();
        ASSERT_EQ(1u, endpoints.size()) << proxyText;
        Ice::IPEndpointInfoPtr info = Ice::IPEndpointInfoPtr::dynamicCast(endpoints[0]->getInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(c.host, info->host);
        EXPECT_EQ(c.port, info->port);
    }
    // A default endpoint means localhost over tcp on the default port. Only the identity differs
    // from the session manager's string.
    EXPECT_EQ("\"Glacier2/router\":tcp -p 4063 -h localhost", routerProxyString(SessionEndpoint()));
    communicator->destroy();
}

TEST(SessionLogin, HostsThatWouldRewriteTheProxyAreRefused) {
    // The host is placed inside the proxy string, where a space starts a new option, a quote ends
    // quoted text and @ introduces an adapter id. The second row would otherwise add another
    // endpoint. The last two ports lie just outside 0 to 65535.
    const SessionEndpoint bad[] = {
        {"", 0, false, 0},
        {"localhost -p 1:tcp -h evil.example", 0, false, 0},
        {"evil\"host", 0, false, 0},
        {"host@adapter", 0, false, 0},
        {"localhost", -1, false, 0},
        {"localhost", 65536, false, 0},
    };
    for (const SessionEndpoint& endpoint : bad) {
        EXPECT_THROW(sessionManagerProxyString(endpoint), eng::IllegalArgumentException) << endpoint.host;
    }
}
