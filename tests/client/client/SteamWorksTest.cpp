// The platform services over a started local platform service: account ids, the "-join=" launch
// option, the login ticket (never logged, never used once the login it was asked for is over),
// presence, friend states and persona changes, avatars and achievements.
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "panels/FriendsList.h"
#include "platform/PlatformService.h"

#include <eng/Logger>

#include <Gwen/Utility.h>

#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace steamworkstest {

using GameClient::FriendEntry;
using GameClient::SteamWorks;

// Records what the platform services ask of the client and the menus.
class RecordingHost : public GameClient::SteamWorksHost, public GameClient::FriendsList {
public:
    // Tests flip the online member between a request and its answer to play a switch to local
    // play.
    bool isOnline() const override { return online; }
    void connect(const std::string& userName, const std::string& password) override {
        connects.push_back(std::make_pair(userName, password));
    }
    void showLoginError(const std::string& message) override { loginErrors.push_back(message); }
    std::vector<eng::Handle<GameClient::Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override { ++joinRequests; }
    // With no session to join through, processPendingJoin has nowhere to send a join and drops it.
    GameClient::Session* getPlatformSession() override { return nullptr; }
    // The host is its own friends list, so what SteamWorks tells the list ends in shown and listed
    // below.
    GameClient::FriendsList* getFriendsList() override { return this; }

    // Replaces shown as a whole and leaves listed alone, so a friend that came through
    // updateFriendList is not one that getFriendInfo finds.
    void setFriends(const std::vector<FriendEntry>& entries) override { shown = entries; }

    void addFriend(const FriendEntry& entry) override { listed[entry.accountId] = entry; }
    // Counts each call, so a test can tell an update that changed nothing from no update at all;
    // addFriend does not count.
    void updateFriend(const FriendEntry& entry) override {
        listed[entry.accountId] = entry;
        ++updates;
    }
    void removeFriend(const std::string& accountId) override { listed.erase(accountId); }
    // An unknown id returns false and leaves the caller's entry untouched.
    bool getFriendInfo(const std::string& accountId, FriendEntry& entry) override {
        auto found = listed.find(accountId);
        if (found == listed.end()) return false;
        entry = found->second;
        return true;
    }

    bool online = true;
    std::vector<std::pair<std::string, std::string> > connects;
    std::vector<std::string> loginErrors;
    int joinRequests = 0;
    std::vector<FriendEntry> shown;
    std::map<std::string, FriendEntry> listed;
    int updates = 0;
};

// The recording list is a toolkit control made without a canvas: while it lives the toolkit's
// missing-skin check only logs.
struct QuietToolkitAsserts {
    // Setting a handler returns the one before it, which the destructor puts back for the tests
    // that follow.
    QuietToolkitAsserts() : previous(Gwen::SetAssertFailureHandler([](const std::string&) {})) {}
    ~QuietToolkitAsserts() { Gwen::SetAssertFailureHandler(previous); }
    Gwen::AssertFailureHandler previous;
};

class SteamWorksTest : public ::testing::Test {
protected:
    // Starts the service on the test's folder, then builds SteamWorks over it. Faults set with
    // failOn and files written under platform/ have to be there before this call, or be followed
    // by reloadFiles.
    void start(std::vector<std::string> args = {"thornquill"}) {
        Platform::Settings settings;
        settings.folder = dir.path();
        service.start(settings);
        // The pointers refer to the strings in args, and both vectors end with this call, so the
        // argument list is valid only while the constructor runs.
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        // reset evaluates the new object before it destroys an old one, so a test that starts more
        // than once clears steam first.
        steam.reset(new SteamWorks(host, service, static_cast<int>(argv.size()), argv.data()));
    }
    // Delivers the answers the platform queued (statistics, tickets, changes).
    void pump() { service.runCallbacks(); }
    // Reads the player's own presence back from the service, as a friend would see it; a key that
    // was cleared reads as an empty string.
    std::string own(const std::string& key) { return service.getFriendRichPresence(service.getUserId(), key); }
    // Counts over all calls the service has recorded, not just those since the last check. A call
    // shorter than the prefix compares unequal and is not counted.
    size_t callsStartingWith(const std::string& prefix) {
        const std::vector<std::string> calls = service.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [&prefix](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; });
    }

    testsupport::TempDir dir;
    Platform::Service service;
    // Members are built in this order and destroyed in reverse, so standing before host keeps the
    // handler in place from the host's construction to the end of its destruction.
    QuietToolkitAsserts quiet;
    RecordingHost host;
    GameClient::PersonaRegistry registry;
    // Declared last so that it is destroyed first, while the host and the service it was given
    // still exist.
    std::unique_ptr<SteamWorks> steam;
};

TEST(AccountIds, ParseAndFormat) {
    struct Case {
        const char* text;
        bool parses;
        uint64_t id;
    };
    // The prefix is case-sensitive and needs at least one character after it. Reading stops at the
    // first character that is no digit, so "s:12ab" gives 12 and "s:ab" succeeds with 0. Leading
    // zeros do not count towards the limit, which is on the value and not on the length.
    const Case cases[] = {
        {"s:42", true, 42},        {"s:", false, 0},   {"x:1", false, 0},
        {"s:12ab", true, 12},      {"s:ab", true, 0},  {"S:42", false, 0},
        {"s:18446744073709551615", true, 18446744073709551615ull},
        {"s:00018446744073709551615", true, 18446744073709551615ull},
        // Beyond 64 bits: wrapped round, these would be the ids 0 and 1 of other players.
        {"s:18446744073709551616", false, 0}, {"s:18446744073709551617x", false, 0},
        {"s:184467440737095516150", false, 0},
    };
    for (const Case& c : cases) {
        // 99 is no case's result, so the check below also shows that a refused text sets the id to
        // 0 instead of leaving it.
        uint64_t id = 99;
        EXPECT_EQ(c.parses, SteamWorks::parseAccountId(c.text, id)) << c.text;
        EXPECT_EQ(c.id, id) << c.text;
    }
    EXPECT_EQ("s:42", SteamWorks::formatAccountId(42));
    EXPECT_EQ("s:18446744073709551615", SteamWorks::formatAccountId(18446744073709551615ull));
}

TEST_F(SteamWorksTest, TheIdentityComesFromThePlatform) {
    start();
    EXPECT_EQ(service.getUserId(), steam->getPlatformId());
    EXPECT_EQ("s:" + std::to_string(service.getUserId()), steam->getAccountId());
    EXPECT_EQ(steam.get(), SteamWorks::instance());
    // The instance pointer must not outlive its object: destroying SteamWorks clears it.
    steam.reset();
    EXPECT_EQ(nullptr, SteamWorks::instance());
}

// The launch option names a player to join: only a platform id of 1 to 20 digits counts.
TEST_F(SteamWorksTest, TheJoinLaunchOptionTakesOnlyAPlatformId) {
    struct Case {
        std::vector<std::string> args;
        std::string pending;
    };
    // Twenty nines are more than 64 bits hold, yet the option is taken: it is judged by its digits
    // and their number and kept as text. One digit more is refused.
    const std::string twenty(20, '9');
    // The last valid option wins, so 5 and then 6 gives 6, but an invalid one after it does not
    // erase it: 5 and then "bad" stays 5.
    const Case cases[] = {
        {{"-join=77"}, "s:77"},
        {{"-join="}, ""},
        {{"-join=12ab"}, ""},
        {{"-join=../x"}, ""},
        {{"-join=" + twenty}, "s:" + twenty},
        {{"-join=" + twenty + "1"}, ""},
        {{"-join=5", "--other", "-join=6"}, "s:6"},
        {{"-join=5", "-join=bad"}, "s:5"},
    };
    for (const Case& c : cases) {
        // The first argument is the program's name, as in a real argument list, and the options
        // come after it.
        std::vector<std::string> args{"thornquill"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        start(args);
        EXPECT_EQ(c.pending, steam->getPendingJoin()) << c.args.back();
        // The kind is compared only when a join is pending.
        if (!c.pending.empty()) {
            EXPECT_EQ(SteamWorks::JOIN_PLAYER, steam->getPendingJoinKind());
        }
        // SteamWorks goes before the service it uses is shut down; the next case then starts both
        // afresh.
        steam.reset();
        service.shutdown();
    }
}

TEST_F(SteamWorksTest, AJoinOptionIsForgottenWhenThePlayerIsNotLoggedOnToThePlatform) {
    // Set before start, because the pending join is checked straight after construction, without a
    // pump between.
    service.failOn(Platform::Step::LoggedOn);
    start({"thornquill", "-join=77"});
    EXPECT_EQ("", steam->getPendingJoin());
}

TEST_F(SteamWorksTest, AJoinWithoutASessionIsDroppedAndAFriendsRequestReachesTheMenus) {
    start();
    // The request carries the same "-join=" text as the launch option and gives the same kind of
    // pending join. The menus hear of it at once, before it is processed.
    steam->OnGameRichPresenceJoinRequested(31, "-join=31");
    EXPECT_EQ("s:31", steam->getPendingJoin());
    EXPECT_EQ(SteamWorks::JOIN_PLAYER, steam->getPendingJoinKind());
    EXPECT_EQ(1, host.joinRequests);
    // The host has no session, so the join is dropped here and not kept for a later one.
    steam->processPendingJoin();
    EXPECT_EQ("", steam->getPendingJoin());
}

// The ticket travels only as the login text handed to connect: never into the log.
TEST_F(SteamWorksTest, AnOnlineLoginConnectsWithTheTicketInHexAndNeverLogsIt) {
    // With every level let through, the search further down cannot pass merely because a line was
    // filtered out.
    eng::configureLogging({{"log4j.logger", "ALL"}});
    testsupport::CaptureAppender capture;
    start();
    pump();
    // beginLogin goes on only with loaded statistics, and their answer came with the pump above.
    ASSERT_EQ(SteamWorks::STATS_LOADED, steam->getStatsState());
    steam->beginLogin();
    // Asking for the ticket does not connect yet: the login waits in this state until the next
    // pump delivers the answer.
    EXPECT_EQ(SteamWorks::LOGIN_TICKET_REQUESTED, steam->getLoginState());
    EXPECT_TRUE(steam->getVoice()) << "a login has a voice chat";
    EXPECT_TRUE(host.connects.empty());
    pump();
    ASSERT_EQ(1u, host.connects.size());
    EXPECT_EQ(steam->getAccountId(), host.connects[0].first);
    const std::string hex = host.connects[0].second;
    // Two hex digits for each ticket byte. A wrong length ends the test here, before the digits
    // are decoded in pairs.
    ASSERT_EQ(2 * Platform::TICKET_SIZE, hex.size());
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
    std::vector<uint8_t> bytes;
    // Turns the text back into bytes, so that the service itself can confirm it is the ticket it
    // issued to this player.
    for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_TRUE(service.verifyTicket(service.getUserId(), bytes.data(), bytes.size()));
    EXPECT_EQ(SteamWorks::LOGIN_TICKET_RECEIVED, steam->getLoginState());
    // The first 16 digits, 8 bytes, are enough to find the ticket in a line, even if only its
    // beginning was logged.
    for (const std::string& line : capture.messages()) EXPECT_EQ(std::string::npos, line.find(hex.substr(0, 16)));

    // Clearing the presence also ends the login: the same bytes that were valid above are now
    // refused, and the voice chat is gone.
    steam->clearPresence();
    EXPECT_FALSE(service.verifyTicket(service.getUserId(), bytes.data(), bytes.size())) << "logout cancels it";
    EXPECT_FALSE(steam->getVoice());
    eng::configureLogging({});
}

TEST_F(SteamWorksTest, ALoginBeforeTheStatisticsLoadedShowsTheLoginAgainWithoutATicket) {
    // The request for the statistics goes out, and it is the answer delivered by pump that fails.
    service.failOn(Platform::Step::StatsAnswer);
    testsupport::CaptureAppender capture;
    start();
    pump();
    EXPECT_EQ(SteamWorks::STATS_FAILED, steam->getStatsState());
    EXPECT_TRUE(capture.contains("RequestCurrentStats() failed. ret = 2"));
    steam->beginLogin();
    // One error with an empty message: the login is shown again without a text of its own.
    EXPECT_EQ(std::vector<std::string>{""}, host.loginErrors);
    EXPECT_EQ(0u, callsStartingWith("getAuthSessionTicket"));
    EXPECT_EQ(SteamWorks::LOGIN_IDLE, steam->getLoginState());
    EXPECT_TRUE(capture.contains("have not loaded. Aborting login."));
}

TEST_F(SteamWorksTest, AFailedTicketAnswerShowsTheLoginAgain) {
    // The statistics load here, so the login gets as far as asking for a ticket, and the failure
    // arrives with the second pump.
    service.failOn(Platform::Step::Ticket);
    testsupport::CaptureAppender capture;
    start();
    pump();
    steam->beginLogin();
    pump();
    EXPECT_TRUE(host.connects.empty());
    EXPECT_EQ(1u, host.loginErrors.size());
    EXPECT_TRUE(capture.contains("Error getting session auth ticket. ret = 2"));
}

// A ticket that comes back after the player chose local play, or that an earlier login asked
// for, logs nobody in and stops being valid.
TEST_F(SteamWorksTest, ATicketAnswerForAnOverLoginIsDroppedAndTheTicketCancelled) {
    start();
    pump();
    steam->beginLogin();
    // The player goes offline after the ticket was requested and before its answer is delivered.
    host.online = false;
    pump();
    EXPECT_TRUE(host.connects.empty());
    EXPECT_EQ(SteamWorks::LOGIN_IDLE, steam->getLoginState());
    EXPECT_EQ(1u, callsStartingWith("cancelAuthTicket"));

    host.online = true;
    // Two logins before any answer: both answers arrive in the one pump, and the first belongs to
    // a login that the second replaced.
    steam->beginLogin();
    steam->beginLogin();
    pump();
    ASSERT_EQ(1u, host.connects.size()) << "only the second login's ticket connects";
    // The count runs on from the first half: one cancel there and two more from this pair of
    // logins.
    EXPECT_EQ(3u, callsStartingWith("cancelAuthTicket"));
}

TEST_F(SteamWorksTest, PresenceFollowsTheMenusTheLobbyAndTheGameOnlineOnly) {
    start();
    // Takes the name to show and the level's key. The key is published at once as "level", while
    // the name is kept and appears in the status texts set later.
    steam->setLobbyLevel("Forest", "level.forest");
    EXPECT_EQ("level.forest", own("level"));
    steam->setLobbyPresence();
    EXPECT_EQ("In lobby for Forest", own("status"));
    EXPECT_EQ("lobby", own("location"));
    steam->setPlayingPresence();
    EXPECT_EQ("Playing Forest", own("status"));
    EXPECT_EQ("game", own("location"));
    // Returning to the menu forgets the level, both the published key and the kept name.
    steam->setMenuPresence();
    EXPECT_EQ("Looking for a game", own("status"));
    EXPECT_EQ("online", own("location"));
    EXPECT_EQ("", own("level"));
    EXPECT_EQ("", steam->getLevelName());

    host.online = false;
    // Offline, the lobby calls leave the presence set before them, so the location is still the
    // menu's "online".
    steam->setLobbyLevel("Forest", "level.forest");
    steam->setLobbyPresence();
    EXPECT_EQ("online", own("location")) << "local play shows no lobby";
    // Offline, the menu changes the location but does not touch the status text.
    steam->setMenuPresence();
    EXPECT_EQ("singlePlayer", own("location"));
    EXPECT_EQ("Looking for a game", own("status")) << "left as it was";
    // Clearing works offline too and empties all four keys.
    steam->clearPresence();
    for (const char* key : {"status", "location", "connect", "level"}) EXPECT_EQ("", own(key)) << key;
}

TEST_F(SteamWorksTest, FriendsCanJoinThroughThePlatformWhileThePartyHasRoom) {
    start();
    // The published text has the form of the launch option, so a friend who joins starts with a
    // "-join=" that names this player.
    const std::string joinConnect = "-join=" + std::to_string(service.getUserId());
    struct Case {
        std::vector<std::string> ids;
        std::string connect;
    };
    // Three members leave room and four do not. An id given twice counts once, so the last case
    // has four entries but three members, and it also shows the text coming back after it was
    // cleared.
    const Case cases[] = {
        {{"s:1", "s:2", "s:3"}, joinConnect},
        {{"s:1", "s:2", "s:3", "s:4"}, ""},
        {{"s:1", "s:2", "s:2", "s:3"}, joinConnect},
    };
    for (const Case& c : cases) {
        steam->setPartyMembers(c.ids);
        EXPECT_EQ(c.connect, own("connect")) << c.ids.size() << " ids";
    }
}

TEST_F(SteamWorksTest, AFriendsStateFollowsTheirLocation) {
    start();
    struct Case {
        const char* location;
        int status;
        const char* level;
    };
    // The level is copied only for "lobby" and "game". "online", "singlePlayer" and a missing
    // location empty it, and an unknown location changes neither status nor level.
    const Case cases[] = {
        {"lobby", FriendEntry::IN_LOBBY, "forest"}, {"game", FriendEntry::IN_GAME, "forest"},
        {"online", FriendEntry::ONLINE, ""},        {"singlePlayer", FriendEntry::NOT_IN_GAME, ""},
        {"", FriendEntry::NOT_IN_GAME, ""},         {"elsewhere", 4, "as it was"},
    };
    for (const Case& c : cases) {
        // The level is written in every case, so an empty one in the entry follows from the
        // location and not from missing data.
        std::string presence = "21\tlevel\tforest\n";
        // For the empty case no location line is written at all, so the key is absent.
        if (*c.location) presence += std::string("21\tlocation\t") + c.location + "\n";
        dir.write("platform/presence.txt", presence);
        service.reloadFiles();
        FriendEntry entry;
        // Marker values: finding them again afterwards proves that applyRichStatus left the entry
        // alone.
        entry.status = 4;
        entry.level = "as it was";
        steam->applyRichStatus(entry, 21);
        EXPECT_EQ(c.status, entry.status) << c.location;
        EXPECT_EQ(c.level, entry.level) << c.location;
    }
}

TEST_F(SteamWorksTest, TheFriendListIsFilledFromThePlatform) {
    // Tab-separated columns. The second one is 3 for the two friends listed below and 2 for Cora,
    // who is left out; the 0 in the third makes Ben offline.
    dir.write("platform/friends.txt", "21\t3\t1\tAnna\n22\t3\t0\tBen\n23\t2\t1\tCora\n");
    dir.write("platform/presence.txt", "21\tlocation\tlobby\n21\tlevel\tforest\n21\tconnect\t-join=21\n");
    start();
    steam->updateFriendList();
    ASSERT_EQ(2u, host.shown.size()) << "immediate friends only";
    EXPECT_EQ("s:21", host.shown[0].accountId);
    EXPECT_EQ("Anna", host.shown[0].personaName);
    EXPECT_EQ(FriendEntry::IN_LOBBY, host.shown[0].status);
    EXPECT_EQ("forest", host.shown[0].level);
    EXPECT_EQ("s:22", host.shown[1].accountId);
    EXPECT_EQ(FriendEntry::OFFLINE, host.shown[1].status);
    // Filling the list also enters each shown name in the persona registry.
    EXPECT_EQ("Anna", registry.getName("s:21"));

    EXPECT_TRUE(steam->isFriend("s:21"));
    EXPECT_FALSE(steam->isFriend("s:23"));
    // The bare number is refused: an account id needs its "s:" prefix.
    EXPECT_FALSE(steam->isFriend("21"));
    // Anna's presence has a connect text and Ben's has none.
    EXPECT_TRUE(steam->isJoinable("s:21"));
    EXPECT_FALSE(steam->isJoinable("s:22"));

    steam->openChatDialog("s:21");
    // "bad" is no account id, so no overlay opens and the chat stays the only request.
    steam->openProfileDialog("bad");
    ASSERT_EQ(1u, service.overlayRequests().size());
    EXPECT_EQ("chat", service.overlayRequests()[0].dialog);
    EXPECT_EQ(21u, service.overlayRequests()[0].user);
}

TEST_F(SteamWorksTest, PersonaChangesUpdateOnlyWhatTheirFlagsName) {
    dir.write("platform/friends.txt", "21\t3\t1\tAnna\n");
    start();
    FriendEntry anna;
    // Anna is put into listed by hand, because updateFriendList would fill only shown.
    steam->fillFriendEntry(anna, 21);
    host.addFriend(anna);

    steam->OnPersonaStateChange(21, 0x100);
    EXPECT_EQ(0, host.updates) << "none of the handled flags";

    // The change itself carries just an id and flags; the new name is read from the service, so
    // the file is reloaded first.
    dir.write("platform/friends.txt", "21\t3\t1\tAnnabel\n");
    service.reloadFiles();
    steam->OnPersonaStateChange(21, Platform::CHANGE_NAME);
    EXPECT_EQ(1, host.updates);
    EXPECT_EQ("Annabel", host.listed["s:21"].personaName);
    EXPECT_EQ("Annabel", registry.getName("s:21"));

    // The file still has her online: the flag alone sets the entry offline.
    steam->OnPersonaStateChange(21, Platform::CHANGE_WENT_OFFLINE);
    EXPECT_EQ(FriendEntry::OFFLINE, host.listed["s:21"].status);

    steam->OnPersonaStateChange(99, Platform::CHANGE_NAME);
    // Still the two updates from the name and the offline change.
    EXPECT_EQ(2, host.updates) << "not in the friends list";

    dir.write("platform/friends.txt", "21\t0\t1\tAnnabel\n");
    service.reloadFiles();
    // The second column is now 0, so the entry is removed rather than updated.
    steam->OnPersonaStateChange(21, Platform::CHANGE_RELATIONSHIP);
    EXPECT_EQ(0u, host.listed.count("s:21")) << "no longer a friend";
}

TEST_F(SteamWorksTest, AnAvatarOnceLoadedStays) {
    // Two by two pixels here and three by three later, so the second picture could not pass for
    // the first.
    const std::vector<unsigned char> first = testsupport::rgbaPng({"#B", ".."});
    dir.write("platform/friends.txt", "21\t3\t1\tAnna\n");
    dir.write("platform/avatars/21.png", std::string(first.begin(), first.end()));
    start();
    steam->updateFriendList();
    const eng::Handle<eng::TextureKey> avatar = steam->getAvatar("s:21");
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(steam->getAvatar("s:22"));

    const std::vector<unsigned char> second = testsupport::rgbaPng({"###", "###", "###"});
    dir.write("platform/avatars/21.png", std::string(second.begin(), second.end()));
    service.reloadFiles();
    steam->updateFriendList();
    // The same handle as before: refilling the list does not load the changed picture.
    EXPECT_EQ(avatar, steam->getAvatar("s:21"));
}

TEST_F(SteamWorksTest, AnAchievementThatCannotBeStoredIsLogged) {
    testsupport::CaptureAppender capture;
    start();
    pump();
    steam->unlockAchievement("achievement.first");
    // Unlocking stores at once, one call for each achievement, and does not wait for a later save.
    EXPECT_EQ(1u, callsStartingWith("storeStats"));
    EXPECT_FALSE(capture.contains("SetAchievement|StoreStats error."));
    // Fails from here on, so the first unlock shows that the message is absent when storing works.
    service.failOn(Platform::Step::StoreStats);
    steam->unlockAchievement("achievement.second");
    EXPECT_TRUE(capture.contains("SetAchievement|StoreStats error."));
}

} // namespace steamworkstest
