/*
 * Checks the account record: how one is created, which members it gives back from stored or
 * damaged text, how it writes its password block and purchases, and how its file name is formed.
 * The tests build accounts from text or through newAccount, change them by setters or directly in
 * the JSON document, and compare either the accessors or the reparsed output of toJSON. Nothing
 * here writes a file; log lines are caught by a CaptureAppender, which has to exist before the
 * call that logs.
 */
#include "database/Account.h"

#include "DatabaseTestUtil.h"
#include "support/CaptureAppender.h"
#include "util/Password.h"

#include <eng/Exception>
#include <eng/Logger>

#include <GameContract/Session.h>

#include <gtest/gtest.h>

using namespace Database;
using dbtest::json;
using dbtest::memberNames;
using testsupport::CaptureAppender;

namespace {

// What account creation at login does with a new account.
eng::Handle<Account> newAccount(const std::string& userId, const std::string& playerId, bool enabled) {
    eng::Handle<Account> account = Account::create();
    setMemberString(account->document(), "userId", userId);
    setMemberString(account->document(), "playerId", playerId);
    // A default hash still writes a password member, with empty texts and zero iterations.
    account->setPassword(LevelServer::PasswordHash());
    setMemberInt(account->document(), "lives", 3);
    // The member is written only when true. Otherwise it is absent rather than false, and the
    // exact member lists expected below rely on that.
    if (enabled) setMemberBool(account->document(), "enabled", true);
    return account;
}

TEST(AccountRecord, CreateHoldsOnlyIdTypeAndCreateTime) {
    eng::Handle<Account> account = Account::create();
    Json::Value document = json(account->toJSON());
    // The whole list is compared, so any member that create starts to add fails here, even one
    // holding a default.
    EXPECT_EQ((std::vector<std::string>{"createTime", "id", "type"}), memberNames(document));
    EXPECT_EQ("account", document["type"].asString());
    EXPECT_EQ(account->getId(), document["id"].asString());
    EXPECT_EQ(36u, account->getId().size());
    EXPECT_TRUE(document["createTime"].isIntegral());
}

TEST(AccountRecord, CreateTakesAGivenId) {
    EXPECT_EQ("acc-1", Account::create("acc-1")->getId());
    EXPECT_EQ("acc-1", json(Account::create("acc-1")->toJSON())["id"].asString());
}

// What the session reads of an account and cannot convert is dropped, so that the login reads the
// rest; a list of identities of the wrong kind reads as empty and stays.
TEST(AccountRecord, UnreadableMembersAreDropped) {
    // Each bad member is wrong in its own way: text for a number, a list for a flag, objects where
    // texts belong, an identity whose id is an object, a time that is text. The friendInvites
    // number is the wrong kind that stays.
    Account account(R"({"id": "a1", "userId": "s:7", "lives": "three", "coins": 4, "tutorialCompleted": [],
                        "friends": [{"x": 1}], "blocked": [{"userId": {"no": "text"}}], "friendInvites": 5,
                        "purchasedConsumables": [{"potion": "soon"}], "playerId": "p1"})");
    // The comparison depends on order, and the expected order is not alphabetical.
    EXPECT_EQ((std::vector<std::string>{"lives", "tutorialCompleted", "friends", "blocked", "purchasedConsumables"}),
              account.dropUnreadableMembers());
    EXPECT_EQ(0, account.document().get("lives", 0).asInt());
    EXPECT_EQ(4, account.document().get("coins", 0).asInt());
    EXPECT_TRUE(account.getFriends().empty());
    EXPECT_TRUE(account.getBlocked().empty());
    EXPECT_TRUE(account.getPurchasedConsumables().empty());
    EXPECT_EQ("s:7", account.getUserId());
    // A second pass finds nothing more to drop, which also shows that friendInvites is not
    // reported.
    EXPECT_TRUE(account.dropUnreadableMembers().empty());
}

// What an account made anew keeps of a damaged one. Wherever the file is cut, what it gives is
// what was stored (a number missing its last digits is not taken), more the later the cut.
TEST(AccountRecord, ADamagedAccountGivesWhatReadsBeforeTheDamage) {
    const eng::Handle<Account> stored = newAccount("s:7", "p1", false);
    Json::Value& document = stored->document();
    setMemberInt(document, "lives", 12);
    setMemberInt(document, "coins", 250);
    // The second name holds an escaped quote, a comma, braces and brackets, so a reader that
    // looked for the end of the list without tracking strings would stop too early.
    document["friends"] = json(R"(["s:8", "a \"quoted\", {braced} [name]"])");
    document["blocked"] = json(R"([{"userId": "s:9", "userName": "Bo", "avatar": "avatar.2"}])");
    stored->setPurchasedCharacters({"character.squire"});
    const std::string text = stored->toJSON();
    const Json::Value whole = Account::readableMembers(text);
    // The id, type, times, user id, player id and password are in the text but not in the result:
    // only part of the readable members is carried over.
    EXPECT_EQ((std::vector<std::string>{"blocked", "coins", "friends", "lives", "purchasedCharacters"}),
              memberNames(whole));
    Json::ArrayIndex before = 0;
    // Both ends count: cut 0 gives the empty text and the last cut the whole one.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const Json::Value kept = Account::readableMembers(text.substr(0, cut));
        // With lives at 12, a cut after the 1 must not yield 1. A kept member that the whole text
        // lacks compares with null and fails too.
        for (const std::string& name : kept.getMemberNames()) EXPECT_EQ(whole[name], kept[name]) << cut;
        // The count of kept members may never drop as the cut moves right.
        EXPECT_LE(before, kept.size()) << cut;
        before = kept.size();
    }

    // Broken syntax ends the reading: after 1x3 neither coins nor rewardedCoins is taken, and a
    // comment or a surplus bracket stops it likewise. A well-formed value of the wrong kind or out
    // of range loses only itself, so coins 5 survives between two bad members. Of a repeated name
    // the later value wins, and text whose top level is a list gives nothing.
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {R"({"lives": 2, "coins": 1x3, "rewardedCoins": 4})", R"({"lives": 2})"},
        {R"({"lives": "two", "coins": 5, "rewardedCoins": 99999999999, "tutorialCompleted": true})",
         R"({"coins": 5, "tutorialCompleted": true})"},
        {R"({"userId": "s:7", "playerId": "p", "id": 4, "lives": 2,)", R"({"lives": 2})"},
        {R"({"lives": 2, /* kept */ "coins": 3})", R"({"lives": 2})"},
        {R"({"lives": 2, "lives": 5, "coins")", R"({"lives": 5})"},
        {R"({"friends": ["s:1", "s:2"]], "lives": 2})", R"({})"},
        {R"([{"lives": 2}])", R"({})"},
        {"", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.kept), Account::readableMembers(c.text)) << c.text;
}

TEST(AccountRecord, NewAccountHoldsTheEmptyPasswordBlock) {
    eng::Handle<Account> account = newAccount("s:12", "player-1", false);
    Json::Value document = json(account->toJSON());
    EXPECT_EQ((std::vector<std::string>{"createTime", "id", "lives", "password", "playerId", "type", "userId"}),
              memberNames(document));
    EXPECT_EQ(json(R"({"algo": "", "iterations": 0, "salt": "", "pbkdf2": ""})"), document["password"]);
    EXPECT_EQ(3, document["lives"].asInt());
    // The name is the letter a followed by the user id without its colon: "s:12" becomes "as12".
    EXPECT_EQ("as12", account->getFileName());

    EXPECT_TRUE(json(newAccount("s:12", "player-1", true)->toJSON())["enabled"].asBool());
}

TEST(AccountRecord, PasswordBlockWritesBase64InLinesOf76) {
    LevelServer::PasswordHash hash;
    hash.algorithm = "PBKDF2WithHmacSHA1";
    hash.iterations = 1000;
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill exactly one line of 76 and 58 spill
    // one byte into a second. Bytes of 0xff encode as slashes.
    hash.salt.assign(57, 0xff);
    hash.key.assign(58, 0xff);
    Account account("{}");
    account.setPassword(hash);
    Json::Value block = account.document()["password"];
    EXPECT_EQ("PBKDF2WithHmacSHA1", block["algo"].asString());
    EXPECT_EQ(1000, block["iterations"].asInt());
    const std::string line(76, '/');
    // A line that is exactly full gets no line break after it.
    EXPECT_EQ(line, block["salt"].asString());
    // The one byte left over becomes "/w==", and the break before it is a carriage return and a
    // line feed.
    EXPECT_EQ(line + "\r\n/w==", block["pbkdf2"].asString());
}

TEST(AccountRecord, ListsOfFriendsAndBlocksReadAsStored) {
    Account account(R"({
        "id": "a1", "userId": "s:5",
        "friendRequests": [{"userId": "s:1", "userName": "Ann", "avatar": "cat"}, 5,
                           {"userId": "s:2", "userName": "Bo", "avatar": "dog"}],
        "blocked": [{"userId": "s:3", "userName": "Cy"}],
        "blockedBy": ["s:4"],
        "friendInvites": "not a list"
    })");
    EXPECT_EQ("a1", account.getId());
    EXPECT_TRUE(account.getFriends().empty());
    EXPECT_EQ((StringList{"s:4"}), account.getBlockedBy());

    std::vector<GameContract::PlayerIdentity> requests = account.getFriendRequests();
    // The bare 5 between the two identities is skipped, so three elements give two requests and
    // the second is Bo's.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("s:1", requests[0].userId);
    EXPECT_EQ("Ann", requests[0].userName);
    EXPECT_EQ("cat", requests[0].avatar);
    EXPECT_EQ("s:2", requests[1].userId);

    std::vector<GameContract::PlayerIdentity> blocked = account.getBlocked();
    ASSERT_EQ(1u, blocked.size());
    EXPECT_EQ("Cy", blocked[0].userName);
    // A missing avatar reads as empty text and does not cost the identity its place.
    EXPECT_EQ("", blocked[0].avatar);

    // Every level is let through, so that the empty capture below proves silence and not a
    // filtered message.
    testsupport::ScopedLogLevel level("com.corvane.server.database", eng::LEVEL_ALL);
    CaptureAppender capture;
    EXPECT_TRUE(account.getFriendInvites().empty());
    EXPECT_EQ(0u, capture.size());
}

TEST(AccountRecord, PurchasesRoundTripAndNeverMakeTheAccountDirty) {
    Account account("{}");
    account.setPurchasedRelics({"relic.a", "relic.b"});
    account.setPurchasedCharacters({"character.c"});
    account.setPurchasedConsumables({{"potion", IceUtil::Time::milliSeconds(1700000000000LL)}});
    EXPECT_FALSE(account.isDirty());
    // Even an explicit request to mark the account dirty has no effect.
    account.setDirty(true);
    EXPECT_FALSE(account.isDirty());
    EXPECT_EQ((StringList{"relic.a", "relic.b"}), account.getPurchasedRelics());
    EXPECT_EQ((StringList{"character.c"}), account.getPurchasedCharacters());
    EXPECT_EQ(IceUtil::Time::milliSeconds(1700000000000LL), account.getPurchasedConsumables().at("potion"));
    // Each consumable is stored as an object of its own inside a list, with its time as a number
    // of milliseconds.
    EXPECT_EQ(json(R"([{"potion": 1700000000000}])"), json(account.toJSON())["purchasedConsumables"]);
}

TEST(AccountRecord, FileNameComesFromTheLowerCasedUserId) {
    Account upper(R"({"userId": "S:12"})");
    EXPECT_EQ("as12", upper.getFileName());
    Account colons(R"({"userId": "s:1:2"})");
    // A second colon is refused rather than removed, as is a missing user id below.
    EXPECT_THROW(colons.getFileName(), eng::IllegalArgumentException);
    Account none("{}");
    EXPECT_THROW(none.getFileName(), eng::IllegalArgumentException);
    Account wrongKind(R"({"userId": ["s:1"]})");
    EXPECT_THROW(wrongKind.getUserId(), std::exception);
}

TEST(AccountRecord, TextThatIsNoObjectIsRefused) {
    // The last text is an object, but its id is a list, which is refused in the same way as broken
    // syntax.
    for (const char* text : {"{", "[]", "42", "", R"({"id": []})"}) {
        SCOPED_TRACE(text);
        // A fresh capture for each text makes every refusal log its own line; a shared one would
        // let the first satisfy the rest.
        CaptureAppender capture;
        EXPECT_THROW(Account account(text), eng::ReadException);
        EXPECT_TRUE(capture.contains("Account: bad json"));
    }
}

} // namespace
