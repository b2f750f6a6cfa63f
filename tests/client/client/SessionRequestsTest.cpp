// The session's requests, purchases and revivals against a scripted session servant: what each
// answer hands to the menus, which server failures are shown and which end the session, and the
// one-in-flight rule of purchases.
#include "SessionFixture.h"

#include "support/CaptureAppender.h"

using namespace sessiontest;

namespace {

// Each test scripts how the session servant answers one operation, calls the matching method on
// the logged-in session and pumps until the expected line appears in the log. The small callback
// structs turn purchase, coin and revival results into such lines, so calls into the menus and
// calls into callbacks are checked in the same way. Tests of the one-in-flight rule hold an answer
// back, make a second call and only then release the first. Checks that something did not happen
// pump a little longer first, because an answer is handled some time after the servant has sent
// it.
class SessionRequestsTest : public SessionFixture {
protected:
    void SetUp() override { login(); }

    // Holds the answer to `operation` back until the test sends it.
    void holdBack(ScriptedServant& servant, const std::string& operation) {
        // Nothing is answered here, so the request stays in flight until release() runs. The
        // communicator is kept with the callback because release() needs one to encode the
        // results, and by then the Current of the call is gone.
        servant.script(operation, [this](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                         const Ice::Current& current) {
            // Ice can dispatch the servant on one of its own threads while the test thread polls
            // heldCount(), so held is touched only under this mutex.
            std::lock_guard<std::mutex> lock(heldMutex);
            held.push_back(std::make_pair(cb, current.adapter->getCommunicator()));
        });
    }
    size_t heldCount() {
        std::lock_guard<std::mutex> lock(heldMutex);
        return held.size();
    }
    // Sends the first held answer with the results `write` makes.
    void release(const std::function<void(Ice::OutputStream&)>& write) {
        // Needs at least one held answer, since front() of an empty vector is undefined. The tests
        // therefore wait until heldCount() is 1 before they call release().
        std::pair<Ice::AMD_Object_ice_invokePtr, Ice::CommunicatorPtr> first;
        {
            // The lock covers only taking the entry out. Encoding and sending run without it, so a
            // request that arrives meanwhile can still be held.
            std::lock_guard<std::mutex> lock(heldMutex);
            first = held.front();
            held.erase(held.begin());
        }
        Ice::OutputStream out(first.second);
        // A dynamic invocation has to supply its results as a complete encapsulation, so
        // everything written goes between start and end.
        out.startEncapsulation();
        write(out);
        // Needed for results that hold class instances, such as PurchaseResultPtr. It must come
        // after the last result and before the encapsulation is closed.
        out.writePendingValues();
        out.endEncapsulation();
        std::vector<Ice::Byte> bytes;
        out.finished(bytes);
        // The first argument true marks a normal return; false would make the client read the
        // bytes as a user exception.
        first.first->ice_response(true, bytes);
    }

    std::mutex heldMutex;
    std::vector<std::pair<Ice::AMD_Object_ice_invokePtr, Ice::CommunicatorPtr> > held;
};

// Records what the menus' callbacks receive.
struct Purchases : public GameClient::PurchaseCallback {
    explicit Purchases(Log& log) : log(log) {}
    void purchaseCompleted(const GameContract::PurchaseResultPtr& result, const std::string& message) override {
        // A null result is logged as "none", which is how the tests tell a refusal from an answer.
        // A result with -5 coins and no message gives "purchaseCompleted -5|".
        log.add("purchaseCompleted " + (result ? std::to_string(result->coins) : std::string("none")) + "|" + message);
    }
    Log& log;
};
struct Coins : public GameClient::PurchaseCoinsCallback {
    explicit Coins(Log& log) : log(log) {}
    void coinsPurchased(int coins, bool success, const std::string& message) override {
        log.add("coinsFinished " + std::to_string(coins) + " " + (success ? "1" : "0") + "|" + message);
    }
    Log& log;
};
struct Revivals : public GameClient::ReviveCallback {
    explicit Revivals(Log& log) : log(log) {}
    void reviveCompleted(bool success, const std::string& message) override {
        log.add(std::string("reviveCompleted ") + (success ? "1" : "0") + "|" + message);
    }
    bool isReviveNeeded() override { return true; }
    void reviveCancelled() override {}
    Log& log;
};

// One row per operation: the call to make, the results to encode and the log line they must lead
// to. The results have to be written in the order the client reads them, as nothing in the
// encoding names them.
TEST_F(SessionRequestsTest, AnswersThatCarryDataReachTheMenus) {
    struct Case {
        const char* operation;
        std::function<void(GameClient::Session&)> send;
        std::function<void(Ice::OutputStream&)> write;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"getFriendRequests", [](GameClient::Session& s) { s.getFriendRequests(); },
         [](Ice::OutputStream& out) {
             out.write(GameContract::PlayerIdentitySeq{{"s:7", "Wren", ""}, {"s:8", "Ash", ""}});
         },
         "setFriendRequests 2"},
        {"getCharacterList", [](GameClient::Session& s) { s.getCharacterList(); },
         [](Ice::OutputStream& out) {
             GameContract::CharacterDescSeq heroes(2);
             heroes[0].sgoId = "character.knight.01";
             heroes[1].sgoId = "character.squire.01";
             out.write(heroes);
             // The number follows the list as a second result, and both end up in one menu call:
             // two heroes and 250 give "updateCharacters 2 250".
             out.write(Ice::Int(250));
         },
         "updateCharacters 2 250"},
        {"getLevels", [](GameClient::Session& s) { s.getLevels(); },
         [](Ice::OutputStream& out) {
             GameContract::UnlockedLevels levels;
             levels.levels = {"t1.p1.q1", "t1.p1.q2", "t1.p1.q3"};
             out.write(levels);
         },
         "setLevels 3"},
        {"getUnlockedRelics", [](GameClient::Session& s) { s.getUnlockedRelics(); },
         [](Ice::OutputStream& out) { out.write(Ice::StringSeq{"relic.a.01"}); }, "updateUnlockedRelics 1"},
        {"getCompletedGoals", [](GameClient::Session& s) { s.getCompletedGoals(); },
         [](Ice::OutputStream& out) {
             // The second level has no goals yet still counts as an entry, hence the expected 2.
             out.write(GameContract::CompletedGoals{{"t1.p1.q1", {"goal.a"}}, {"t1.p1.q2", {}}});
         },
         "setCompletedGoals 2"},
        {"getActiveLevels", [](GameClient::Session& s) { s.getActiveLevels(); },
         [](Ice::OutputStream& out) { out.write(GameContract::ActiveLevelSeq(1)); }, "setActiveLevels 1"},
        {"getBlockedList", [](GameClient::Session& s) { s.getBlockedList(); },
         [](Ice::OutputStream& out) { out.write(GameContract::PlayerIdentitySeq(3)); }, "setBlockedPlayers 3"},
        {"joinPlayer", [](GameClient::Session& s) { s.joinPlayer("s:7"); },
         [](Ice::OutputStream& out) {
             out.write(std::string("t1.p1.q1"));
             out.write(std::string("lobby-9"));
         },
         "offerJoinPlayer t1.p1.q1 lobby-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        servers.session->script(c.operation, answer(c.write));
        c.send(*session);
        // The log is not cleared between rows, so each row needs an expected line of its own; a
        // repeated one would be met by the earlier answer.
        EXPECT_TRUE(pumpUntil([&] { return log.has(c.expected); }));
    }
    // The friend requests answer does more than fill the menu: the name it carries for s:7 can
    // afterwards be looked up in the personas.
    EXPECT_EQ("Wren", client->personas->getName("s:7"));
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(SessionRequestsTest, AJoinPlayerAnswerWithoutAGameOffersNothing) {
    // Each pair leaves out one half, first the level and then the lobby. Either gap alone is
    // enough to suppress the offer.
    for (const auto& answerPair : std::vector<std::pair<std::string, std::string> >{{"", "lobby-9"}, {"t1.p1.q1", ""}}) {
        servers.session->script("joinPlayer", answer([answerPair](Ice::OutputStream& out) {
                                    out.write(answerPair.first);
                                    out.write(answerPair.second);
                                }));
        // With no log line to wait for, the test waits for the servant's call count instead. The
        // count is read before the call because it keeps growing over both rounds.
        const int before = servers.session->count("joinPlayer");
        session->joinPlayer("s:7");
        ASSERT_TRUE(pumpUntil([&] { return servers.session->count("joinPlayer") == before + 1; }));
    }
    // The count can rise before the client has handled the answer, so this gives a wrong offer or
    // error message time to appear.
    pumpFor(100);
    EXPECT_FALSE(log.hasPrefix("offerJoinPlayer"));
    EXPECT_FALSE(log.hasPrefix("menuMessage"));
}

TEST_F(SessionRequestsTest, ServerFailuresWithAMessageAreShownAndTheSessionGoesOn) {
    struct Case {
        const char* operation;
        std::function<void(GameClient::Session&)> send;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"joinLobby", [](GameClient::Session& s) { s.joinLobby("lobby-1", true); }, "Failed to join lobby"},
        {"joinLevel", [](GameClient::Session& s) { s.joinLevel("t1.p1.q1", true, false, ""); }, "Failed to join level"},
        {"joinPlayer", [](GameClient::Session& s) { s.joinPlayer("s:7"); }, "Failed to join player"},
        {"groupCreate", [](GameClient::Session& s) { s.groupCreate("t1.p1.q1", true, false, "s:7", ""); },
         "Failed to create group"},
        {"groupInvite", [](GameClient::Session& s) { s.groupInvite("s:7", "Wren"); }, "Failed to invite player"},
        {"groupJoin", [](GameClient::Session& s) { s.groupJoin("g-1"); }, "Failed to join group"},
        {"groupSelectLevel", [](GameClient::Session& s) { s.groupSelectLevel("t1.p1.q1"); }, "Level select failed"},
        {"groupSetPublic", [](GameClient::Session& s) { s.groupSetPublic(true); }, "Set public failed"},
        {"groupSetHardcore", [](GameClient::Session& s) { s.groupSetHardcore(true); }, "Set hardcore failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        servers.session->script(c.operation, refuse(failure("no")));
        c.send(*session);
        // The line joins the title, the operation's own heading, the server's text and the panel.
        // For joinLobby that is "menuMessage Error|Failed to join lobby|no|main".
        EXPECT_TRUE(pumpUntil([&] { return log.has(std::string("menuMessage Error|") + c.message + "|no|main"); }));
    }
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));
    EXPECT_FALSE(log.hasPrefix("sessionLost"));
}

TEST_F(SessionRequestsTest, ABlockAsksForTheBlockedListOnceAndAFriendChatFailureGoesToItsWindow) {
    servers.session->script("getBlockedList", answer([](Ice::OutputStream& out) {
                                out.write(GameContract::PlayerIdentitySeq(1));
                            }));
    // The test never calls getBlockedList() itself; the request counted below comes from block().
    session->block("s:7", "Wren");
    ASSERT_TRUE(pumpUntil([this] { return log.has("setBlockedPlayers 1"); }));
    // Leaves time for a second list request, which would break the count of exactly one.
    pumpFor(100);
    EXPECT_EQ(1, servers.session->count("getBlockedList"));

    GameContract::FriendChatException refused;
    // The exception carries the id of the friend, and the message is shown under that id rather
    // than as a general menu error.
    refused.playerId = "s:7";
    refused.message = "offline";
    servers.session->script("friendChat", refuse(refused));
    session->friendChat("s:7", "hello");
    EXPECT_TRUE(pumpUntil([this] { return log.has("showMessage s:7 offline"); }));
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(SessionRequestsTest, RequestsWithoutAnswersGiveNoFeedbackAndTheAvatarIsKeptAtOnce) {
    session->matchMake();
    session->cancelMatchMake();
    session->clearRejoinableLevel();
    session->setAvatar("avatar.knight");
    // Checked before anything is pumped, so the value comes from the call itself and not from the
    // server's answer.
    EXPECT_EQ("avatar.knight", session->getAvatar());
    EXPECT_TRUE(session->isRevealOnEntry());
    ASSERT_TRUE(pumpUntil([this] { return servers.session->count("setAvatar") == 1; }));
    pumpFor(100);
    EXPECT_EQ(1, servers.session->count("matchMake"));
    EXPECT_EQ(1, servers.session->count("cancelMatchMake"));
    EXPECT_EQ(1, servers.session->count("clearRejoinableLevel"));
    // Holds only if login has left the log empty too; a new line logged during login would fail
    // this test.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SessionRequestsTest, ASecondPurchaseWhileOneIsInFlightIsRefusedAndTheFirstStillAnswers) {
    holdBack(*servers.session, "purchase");
    testsupport::CaptureAppender capture;
    session->purchase("relic.a.01", new Purchases(log));
    // Makes sure the first purchase has reached the servant and is unanswered, so the next call
    // certainly meets one in flight.
    ASSERT_TRUE(pumpUntil([this] { return heldCount() == 1; }));
    session->purchase("relic.b.01", new Purchases(log));
    // No pumping is needed: the refusal is decided on the client within the call, and line by line
    // the servant's count of 1 below confirms that no second request went out.
    EXPECT_TRUE(capture.contains("Cannot purchase relic.b.01. Transaction in progress."));

    // A negative balance in the answer is stored as 0.
    release([](Ice::OutputStream& out) {
        GameContract::PurchaseResultPtr result = new GameContract::PurchaseResult;
        result->coins = -5;
        out.write(result);
    });
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("purchaseCompleted"); }));
    // The callback gets the -5 as the server sent it, and only the balance passed to the menus is
    // raised to 0.
    EXPECT_TRUE(log.has("purchaseCompleted -5|"));
    EXPECT_TRUE(log.has("setCoinBalance 0"));
    EXPECT_EQ(1, log.count("purchaseCompleted -5|"));
    EXPECT_EQ(1, servers.session->count("purchase"));

    // Idle again: the next purchase goes out.
    servers.session->script("purchase", refuse(GameContract::InsufficientFundsException()));
    session->purchase("relic.b.01", new Purchases(log));
    EXPECT_TRUE(pumpUntil([this] { return log.has("purchaseCompleted none|Purchase Failed: Insufficient Coins"); }));
}

TEST_F(SessionRequestsTest, PurchaseRefusalsGiveTheirMessagesAndKeepTheSession) {
    struct Case {
        Script script;
        const char* message;
    };
    const std::vector<Case> cases = {
        {refuse(GameContract::UnknownPurchaseException()), "Purchase Failed: Unknown Purchase"},
        {refuse(GameContract::InsufficientFundsException()), "Purchase Failed: Insufficient Coins"},
        {refuse(GameContract::AlreadyPurchasedException()), "Purchase Failed: Already Purchased"},
        {refuse(failure("closed")), "Purchase Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        servers.session->script("purchase", c.script);
        session->purchase("relic.a.01", new Purchases(log));
        // Waiting here also lets the purchase finish. Without it, the next round's purchase could
        // be refused as a transaction in progress.
        EXPECT_TRUE(pumpUntil([&] { return log.has(std::string("purchaseCompleted none|") + c.message); }));
    }
    // None of the four refusals may touch the balance shown in the menus.
    EXPECT_FALSE(log.hasPrefix("setCoinBalance"));
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));
}

TEST_F(SessionRequestsTest, ACoinPurchaseReportsEvenAnIceErrorOnlyToItsCallback) {
    servers.session->script("purchaseCoins", [](const Ice::AMD_Object_ice_invokePtr& cb, const std::vector<Ice::Byte>&,
                                                const Ice::Current&) {
        // An Ice run-time error, not one of the contract's user exceptions. The same error on a
        // revival ends the session, while a coin purchase keeps it.
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
    });
    GameContract::CoinPurchase pack;
    pack.productId = "coins.pack.01";
    session->purchaseCoins(pack, new Coins(log));
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("coinsFinished"); }));
    // The servant sent no amount, so the 100 is supplied on the client's side; the 0 after it
    // marks the failure.
    EXPECT_TRUE(log.has("coinsFinished 100 0|Coin Purchase Failed"));
    pumpFor(100);
    EXPECT_EQ(0, events->count("disconnected"));

    // The session is still usable after the error: the same pack now succeeds, and the 600 from
    // the answer reaches the callback with success 1 and an empty message.
    servers.session->script("purchaseCoins", answer([](Ice::OutputStream& out) { out.write(Ice::Int(600)); }));
    session->purchaseCoins(pack, new Coins(log));
    EXPECT_TRUE(pumpUntil([this] { return log.has("coinsFinished 600 1|"); }));
}

TEST_F(SessionRequestsTest, RevivalsCountLivesDownToZeroAndASecondInFlightIsIgnored) {
    struct Case {
        int lives;
        bool usedALife;
        int livesAfter;
    };
    // A used life takes 2 to 1, but 0 stays 0 and does not become -1. When the server reports that
    // no life was used, 2 stays 2.
    for (const Case& c : std::vector<Case>{{2, true, 1}, {0, true, 0}, {2, false, 2}}) {
        SCOPED_TRACE(std::to_string(c.lives) + (c.usedALife ? " used" : " not used"));
        client->lives = c.lives;
        // Every round expects the same "reviveCompleted 1|" line, so leftovers from the round
        // before would satisfy the wait and spoil the counts.
        log.lines.clear();
        holdBack(*servers.session, "reviveCharacter");
        session->reviveCharacter("character.knight.01", new Revivals(log));
        ASSERT_TRUE(pumpUntil([this] { return heldCount() == 1; }));
        // Ignored without an answer to its callback: the log must hold one completion, and the
        // servant must see three requests over three rounds.
        session->reviveCharacter("character.knight.01", new Revivals(log));
        const bool used = c.usedALife;
        release([used](Ice::OutputStream& out) { out.write(used); });
        ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("reviveCompleted"); }));
        pumpFor(50);
        EXPECT_EQ(1, log.count("reviveCompleted 1|"));
        EXPECT_EQ(c.livesAfter, client->lives);
        // The menus are told of lives only on a change, so "setLives" is expected for 2 to 1 and
        // must be absent for 0 to 0 and 2 to 2.
        EXPECT_EQ(c.livesAfter != c.lives, log.hasPrefix("setLives"));
    }
    EXPECT_EQ(3, servers.session->count("reviveCharacter"));
}

TEST_F(SessionRequestsTest, ARevivalFailingWithAnIceErrorEndsTheSessionAfterAnsweringItsCallback) {
    servers.session->script("reviveCharacter", [](const Ice::AMD_Object_ice_invokePtr& cb,
                                                  const std::vector<Ice::Byte>&, const Ice::Current&) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
    });
    session->reviveCharacter("character.knight.01", new Revivals(log));
    ASSERT_TRUE(pumpUntil([this] { return log.hasPrefix("sessionLost"); }));
    // Nothing is pumped between seeing the loss and this check, so the callback must have been
    // answered by the time the session was reported lost.
    EXPECT_TRUE(log.has("reviveCompleted 0|"));
    EXPECT_TRUE(log.has("sessionLost 1|You experienced a networking error."));
}

} // namespace
