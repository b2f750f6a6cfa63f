// The local platform service as the client uses it: identity kept in the properties file,
// tickets, answers only on a pump, friends and achievements in the user folder, overlay and
// failure switches.
#include "platform/PlatformService.h"

#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace platformservicetest {

using Platform::UserId;

// Every callback as one line, in arrival order.
class Recorder : public Platform::Listener {
public:
    // Plain strings let a test compare order and contents of many callbacks at once; an event that
    // was not expected makes the comparison fail as well.
    std::vector<std::string> events;

    // The result is 1 when the statistics arrived and 2 when the answer was made to fail.
    void onUserStatsReceived(uint64_t gameId, int result) override {
        add("stats " + std::to_string(gameId) + " " + std::to_string(result));
    }
    void onUserAchievementStored(uint64_t gameId, const std::string& name) override { add("stored " + name); }
    void onJoinRequested(UserId friendId, const std::string& connect) override {
        add("join " + std::to_string(friendId) + " " + connect);
    }
    // The appId is left out of the line, so the tests do not check it.
    void onFriendRichPresenceUpdate(UserId friendId, uint32_t appId) override {
        add("presence " + std::to_string(friendId));
    }
    // The flags are written as one decimal sum, as in "persona 12 6".
    void onPersonaStateChange(UserId id, uint32_t flags) override {
        add("persona " + std::to_string(id) + " " + std::to_string(flags));
    }
    void onAuthTicketResponse(uint32_t ticket, int result) override {
        add("ticket " + std::to_string(ticket) + " " + std::to_string(result));
    }
    void onPeerSessionRequest(UserId remote) override { add("request " + std::to_string(remote)); }
    void onPeerSessionConnectFail(UserId remote, Platform::PeerError error) override {
        add("connectfail " + std::to_string(remote) + " " + std::to_string(static_cast<int>(error)));
    }

    // Swapping leaves events empty, so the next check sees only what arrived after this call.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

private:
    void add(const std::string& line) { events.push_back(line); }
};

// The service is built and listened to but not started: a test first lays out the files that the
// start is to find.
class PlatformServiceTest : public ::testing::Test {
protected:
    PlatformServiceTest() {
        service.setWarningHook([this](int severity, const std::string& text) {
            if (severity != 0) warnings.push_back(text);
        });
        service.addListener(&recorder);
    }

    // Uses the same folder each time, so a call after shutdown is a second run of the same player.
    // While the service runs it throws StartException.
    void start() {
        Platform::Settings settings;
        settings.folder = dir.path();
        service.start(settings);
    }

    // Offers more room than a ticket takes and cuts the result to the reported length. The handle
    // is needed later to cancel the ticket or to match its answer.
    std::vector<uint8_t> ticket(uint32_t* handle) {
        std::vector<uint8_t> bytes(1024);
        uint32_t length = 0;
        *handle = service.getAuthSessionTicket(bytes.data(), static_cast<uint32_t>(bytes.size()), &length);
        bytes.resize(length);
        return bytes;
    }

    // Asks for the service's present user, so the service has to be running for a meaningful
    // answer.
    bool verifies(const std::vector<uint8_t>& bytes) {
        return service.verifyTicket(service.getUserId(), bytes.data(), bytes.size());
    }

    // Declared first and so destroyed last, after the service that uses it.
    testsupport::TempDir dir;
    Platform::Service service;
    Recorder recorder;
    std::vector<std::string> warnings;
};

TEST_F(PlatformServiceTest, OneIdOverTwoStartsOnOneFolder) {
    // The client's configuration wrote the file first: its lines stay exactly as they are.
    const std::string configuration = "# settings\nscreenwidth=1280\r\nlog4j.logger=WARN";
    dir.write("tqv.properties", configuration);

    start();
    const UserId id = service.getUserId();
    EXPECT_NE(0u, id);
    EXPECT_EQ("Player", service.getPersonaName());
    EXPECT_TRUE(service.isLoggedOn());
    const std::string written = dir.read("tqv.properties");
    // The last line had no end, so one is put in before the new lines; without it the id would run
    // on into "log4j.logger=WARN". The CR LF further up stays.
    EXPECT_EQ(configuration + "\nplatform.userId=" + std::to_string(id) + "\nplatform.personaName=Player\n", written);
    service.shutdown();
    // A stopped service has no user, which reads as id 0.
    EXPECT_EQ(0u, service.getUserId());

    start();
    EXPECT_EQ(id, service.getUserId());
    // A second service on the same folder is the same player; nothing is added again.
    Platform::Service other;
    // The first service is still running while this one starts on its folder.
    Platform::Settings settings;
    settings.folder = dir.path();
    other.start(settings);
    EXPECT_EQ(id, other.getUserId());
    EXPECT_EQ(written, dir.read("tqv.properties"));

    // Another folder is another player.
    testsupport::TempDir elsewhere;
    Platform::Service stranger;
    // These two levels do not exist yet, so the start has to make them.
    settings.folder = elsewhere.path() + "/Brindlemoor/Thornquill";
    stranger.start(settings);
    EXPECT_NE(id, stranger.getUserId());
}

TEST_F(PlatformServiceTest, StoredIdentityIsReadAsTheConfigurationReadsIt) {
    // Blanks around '=' do not belong to the value. The file holds "\#", which stands for a plain
    // '#' that does not begin a comment. The id is the largest that 64 bits hold.
    dir.write("tqv.properties", "platform.userId = 18446744073709551615\nplatform.personaName = Sir Robin \\#1\n");
    start();
    EXPECT_EQ(18446744073709551615ull, service.getUserId());
    EXPECT_EQ("Sir Robin #1", service.getPersonaName());
    // The friend calls answer for the player's own id too, though no friends file exists here.
    EXPECT_EQ("Sir Robin #1", service.getFriendPersonaName(service.getUserId()));
    EXPECT_EQ(Platform::PersonaState::Online, service.getFriendPersonaState(service.getUserId()));
}

TEST_F(PlatformServiceTest, OnlyAnAbsentKeyIsAddedAndTheFileKeepsItsPermissions) {
    dir.write("tqv.properties", "platform.personaName=Tam\n");
    ::chmod(dir.file("tqv.properties").c_str(), 0640);
    start();
    EXPECT_EQ("Tam", service.getPersonaName());
    // The name that is there stays in its place, and only the id is added behind it.
    EXPECT_EQ("platform.personaName=Tam\nplatform.userId=" + std::to_string(service.getUserId()) + "\n",
              dir.read("tqv.properties"));
    struct stat info;
    // The file was rewritten to add the id, so 0640 has to be carried over to what now stands
    // under the name. The mask leaves the permission bits and drops the file type.
    ASSERT_EQ(0, ::stat(dir.file("tqv.properties").c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
}

TEST_F(PlatformServiceTest, AStartThatCannotHappenThrowsAndLeavesTheServiceStopped) {
    struct Case {
        const char* why;
        std::string properties; // empty: none
    };
    // Each value is unusable for another reason. The third is one more than the largest 64-bit
    // number and must not wrap round to 0 or be cut short.
    const Case cases[] = {
        {"letters", "platform.userId=12ab\n"},
        {"zero", "platform.userId=0\n"},
        {"beyond 64 bits", "platform.userId=18446744073709551616\n"},
        {"negative", "platform.userId=-5\n"},
    };
    // The same service is used for all rows: one failed start must leave it fit for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir folder;
        folder.write("tqv.properties", c.properties);
        Platform::Settings settings;
        settings.folder = folder.path();
        EXPECT_THROW(service.start(settings), Platform::StartException);
        EXPECT_FALSE(service.isStarted());
        // A malformed id is never replaced: that would make the player someone else.
        EXPECT_EQ(c.properties, folder.read("tqv.properties"));
    }

    Platform::Settings settings;
    // write returns the path of the file it made, so the folder setting names a plain file.
    settings.folder = dir.write("file", "not a folder");
    EXPECT_THROW(service.start(settings), Platform::StartException);

    // The switch holds until it is turned off; after that the same service starts normally.
    service.failOn(Platform::Step::Start);
    EXPECT_THROW(start(), Platform::StartException);
    EXPECT_FALSE(service.isStarted());
    service.failOn(Platform::Step::Start, false);
    start();
    // Starting a running service is refused, and the refusal does not stop the service that is
    // running.
    EXPECT_THROW(start(), Platform::StartException);
    EXPECT_TRUE(service.isStarted());
}

// The id line damaged (or lost) between two runs, beside the in-process server's records: the
// id comes back when the records are one player's, and the start stops rather than make a new
// player in every other case except a first start.
TEST_F(PlatformServiceTest, ADamagedOrLostIdIsTakenBackFromOnePlayersRecords) {
    struct Case {
        const char* why;
        std::string properties;
        // What counts as a record is a plain file named "as" or "ps" and then an id without
        // leading zeros, from 1 to the 64-bit maximum. One player may have both kinds.
        std::vector<std::string> records; // files in serverDB; a name ending in '/' is a folder
        UserId taken;                     // 0: the start stops; 1: a new id
        const char* said;                 // in the warning, or in the reason of the stop
        std::string written;              // the file after a start with an id taken back
    };
    const std::string persona = "platform.personaName=Player\n";
    const Case cases[] = {
        {"no '='", "screenwidth=800\nplatform.userId 95250\nvsync=0\n", {"as95250", "ps95250"}, 95250,
         "line 2: \"platform.userId 95250\"", "screenwidth=800\nvsync=0\nplatform.userId=95250\n" + persona},
        {"empty value", "platform.userId=\r\n", {"ps42"}, 42, "is taken back", "platform.userId=42\n" + persona},
        {"letters", persona + "platform.userId=42x", {"as42"}, 42, "is taken back", persona + "platform.userId=42\n"},
        {"line lost", "screenwidth=800\n", {"ps18446744073709551615"}, 18446744073709551615ull,
         "has no platform.userId line", "screenwidth=800\nplatform.userId=18446744073709551615\n" + persona},
        {"first start", "", {}, 1, "", ""},
        {"no records", "platform.userId 95250\n", {}, 0, "remove the line to start as a new player", ""},
        {"two players", "platform.userId=\n", {"ps7", "as8"}, 0, "holds the records of 2 players (7, 8)", ""},
        {"line lost, two players", "", {"ps7", "ps8", "as8"}, 0, "holds the records of 2 players", ""},
        // None of these is a player's record.
        {"no records among these", "platform.userId=\n",
         {"ps42.damaged", ".ps42.a1b2c3", "ps042", "ps0", "pz42", "ps18446744073709551616", "ps9/", "ps"}, 0,
         "no player records", ""},
        {"first start beside what is no record", "", {"ps42.damaged", "ps9/"}, 1, "", ""},
        // A readable id stands, whoever else has records.
        {"readable id", "platform.userId=5\n", {"ps6"}, 5, "", "platform.userId=5\n" + persona},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir folder;
        // With empty properties the file exists but holds nothing. Together with the absence of
        // records this counts as a first start.
        folder.write("tqv.properties", c.properties);
        for (const std::string& name : c.records) {
            // mkdir makes only the last level. In the rows with a folder, a plain file is listed
            // before it, so serverDB is there by then.
            if (name.back() == '/')
                ASSERT_EQ(0, ::mkdir(folder.file("serverDB/" + name).c_str(), 0700)) << name;
            else
                folder.write("serverDB/" + name, "{}");
        }
        // The hook below writes to the fixture's list, which still holds the warnings of the row
        // before.
        warnings.clear();
        Platform::Service player;
        player.setWarningHook([this](int severity, const std::string& text) {
            if (severity != 0) warnings.push_back(text);
        });
        Platform::Settings settings;
        settings.folder = folder.path();
        settings.recordsFolder = folder.file("serverDB");
        // The capture begins just before the start and is ended after the catch, so it is closed
        // whether the start throws or not.
        testing::internal::CaptureStderr();
        // Stays empty when the start does not throw, and is printed when a start that should work
        // fails.
        std::string refusal;
        try {
            player.start(settings);
        } catch (const Platform::StartException& e) {
            refusal = e.message();
        }
        const std::string standardError = testing::internal::GetCapturedStderr();
        // Nothing of Ice's own about a line that is no key=value: the settings reader names it.
        EXPECT_EQ(std::string::npos, standardError.find("invalid config file entry")) << standardError;
        // A stop has to name the file to mend, so that the player can act on it, and must leave
        // that file exactly as it was.
        if (c.taken == 0) {
            EXPECT_FALSE(player.isStarted()) << "started as " << player.getUserId();
            EXPECT_NE(std::string::npos, refusal.find(c.said)) << refusal;
            EXPECT_NE(std::string::npos, refusal.find(folder.file("tqv.properties"))) << refusal;
            EXPECT_EQ(c.properties, folder.read("tqv.properties"));
            continue;
        }
        ASSERT_TRUE(player.isStarted()) << refusal;
        // A new id cannot be known beforehand, so the expected text is put together from the id
        // the service reports. A first start gives no warning.
        if (c.taken == 1) {
            EXPECT_EQ(c.properties + "platform.userId=" + std::to_string(player.getUserId()) + "\n" + persona,
                      folder.read("tqv.properties"));
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        EXPECT_EQ(c.taken, player.getUserId());
        // The damaged line is replaced; every other line stays as it was.
        EXPECT_EQ(c.written, folder.read("tqv.properties"));
        // An empty said means that no warning is expected, as for the readable id. Otherwise there
        // is exactly one, and it names both the cause and the id taken back.
        if (*c.said) {
            ASSERT_EQ(1u, warnings.size());
            EXPECT_NE(std::string::npos, warnings[0].find(c.said)) << warnings[0];
            EXPECT_NE(std::string::npos, warnings[0].find("user " + std::to_string(c.taken))) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
        // The next start reads the mended file without a word.
        player.shutdown();
        // Cleared so that only warnings of the second start count. The records are still in place,
        // but the id line is readable now and settles the matter.
        warnings.clear();
        player.start(settings);
        EXPECT_EQ(c.taken, player.getUserId());
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

TEST_F(PlatformServiceTest, ATicketVerifiesUntilCancelled) {
    start();
    uint32_t first = 0;
    uint32_t second = 0;
    const std::vector<uint8_t> bytes = ticket(&first);
    const std::vector<uint8_t> other = ticket(&second);
    // The buffer had 1024 bytes; the length reported by the service cut it to the size of a
    // ticket.
    ASSERT_EQ(Platform::TICKET_SIZE, bytes.size());
    EXPECT_NE(0u, first);
    EXPECT_NE(first, second);
    // Two tickets of one player live side by side and differ in handle and in bytes.
    EXPECT_NE(bytes, other);

    EXPECT_TRUE(verifies(bytes));
    // The permissions verifier asks from an Ice thread.
    bool fromThread = false;
    // Joined at once, so fromThread is read only after the thread has written it.
    std::thread([&] { fromThread = verifies(bytes); }).join();
    EXPECT_TRUE(fromThread);

    std::vector<uint8_t> changed = bytes;
    // A single flipped bit is enough for a refusal.
    changed[5] ^= 1;
    EXPECT_FALSE(verifies(changed));
    // The right bytes for the next user id are refused, and so are the right bytes cut by one.
    EXPECT_FALSE(service.verifyTicket(service.getUserId() + 1, bytes.data(), bytes.size()));
    EXPECT_FALSE(service.verifyTicket(service.getUserId(), bytes.data(), bytes.size() - 1));

    service.cancelAuthTicket(first);
    EXPECT_FALSE(verifies(bytes));
    // Cancelling goes by handle and ends that one ticket; the player's other one still verifies.
    EXPECT_TRUE(verifies(other));
    service.shutdown();
    start();
    // The id is the same after the second start, so what ended the ticket is the shutdown: tickets
    // live no longer than the run that gave them.
    EXPECT_FALSE(verifies(other));

    // Too small a buffer gets no ticket.
    uint8_t small[16];
    // 99 shows that the length is set to 0. Handle 0 means that there is no ticket.
    uint32_t length = 99;
    EXPECT_EQ(0u, service.getAuthSessionTicket(small, sizeof small, &length));
    EXPECT_EQ(0u, length);
}

TEST_F(PlatformServiceTest, TheTicketIsNeverWrittenOrRecorded) {
    start();
    uint32_t handle = 0;
    const std::vector<uint8_t> bytes = ticket(&handle);
    const UserId id = service.getUserId();
    EXPECT_TRUE(verifies(bytes));
    // Both calls come before the search, so whatever they add to the properties file or to the
    // list of calls is searched too.
    service.storeStats();
    service.shutdown();

    // The ticket is looked for in two forms, as lower-case hex and as raw bytes. The raw string is
    // built from a range, so zero bytes in the ticket do not cut it short.
    std::string hex;
    for (uint8_t b : bytes) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string raw(bytes.begin(), bytes.end());
    const std::string properties = dir.read("tqv.properties");
    EXPECT_EQ(std::string::npos, properties.find(hex));
    EXPECT_EQ(std::string::npos, properties.find(raw));
    const std::vector<std::string> calls = service.calls();
    for (const std::string& call : calls) {
        EXPECT_EQ(std::string::npos, call.find(hex)) << call;
        EXPECT_EQ(std::string::npos, call.find(raw)) << call;
    }
    // The verification is recorded with the user id alone. Finding it also shows that the list
    // searched above was not empty and outlasts the shutdown.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "verifyTicket(" + std::to_string(id) + ")"));
}

TEST_F(PlatformServiceTest, CallbacksOnlyOnAPump) {
    start();
    uint32_t handle = 0;
    ticket(&handle);
    ASSERT_TRUE(service.requestCurrentStats());
    // Three answers are waiting now: for the ticket, the statistics and the join request. None may
    // arrive before runCallbacks.
    service.simulateJoinRequest(77, "-join=77");
    EXPECT_TRUE(recorder.events.empty());

    // A callback's own requests wait for the next pump.
    struct Chain : Platform::Listener {
        Platform::Service* service = nullptr;
        // Queues a new event while a pump is under way. A pump delivers only what was waiting when
        // it began, so "join 5" must be missing from the first batch.
        void onUserStatsReceived(uint64_t, int) override { service->simulateJoinRequest(5, ""); }
    } chain;
    chain.service = &service;
    // Added after the requests were made and still told of their answers: who hears an event is
    // settled at delivery. The object is local to the test, so it has to be removed before the
    // test ends.
    service.addListener(&chain);

    service.runCallbacks();
    const std::string gameId = std::to_string(Platform::DEFAULT_APP_ID);
    // Delivered in the order the requests were made.
    EXPECT_EQ((std::vector<std::string>{"ticket " + std::to_string(handle) + " 1", "stats " + gameId + " 1",
                                        "join 77 -join=77"}),
              recorder.take());
    service.runCallbacks();
    // The connect text is empty, so the line ends with the blank that stands before it.
    EXPECT_EQ(std::vector<std::string>{"join 5 "}, recorder.take());
    service.runCallbacks();
    EXPECT_TRUE(recorder.events.empty());

    // A removed listener hears nothing more; a shutdown drops what was not delivered.
    service.removeListener(&chain);
    service.removeListener(&recorder);
    // With both listeners gone the pump still uses the event up: it is not kept for a listener
    // added later.
    service.simulateJoinRequest(6, "");
    service.runCallbacks();
    EXPECT_TRUE(recorder.events.empty());
    service.addListener(&recorder);
    // The recorder is listening again and stays attached over the restart, so silence afterwards
    // means that the shutdown dropped the event.
    service.simulateJoinRequest(7, "");
    service.shutdown();
    start();
    service.runCallbacks();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PlatformServiceTest, AchievementsAfterTheStatisticsArriveAndStoredInTheFolder) {
    start();
    // Refused twice, before the statistics are asked for and again while the answer is still
    // waiting. Only the pump that delivers it opens the way.
    EXPECT_FALSE(service.setAchievement("achievement.first"));
    ASSERT_TRUE(service.requestCurrentStats());
    EXPECT_FALSE(service.setAchievement("achievement.first"));
    service.runCallbacks();
    recorder.take();

    EXPECT_TRUE(service.setAchievement("achievement.first"));
    EXPECT_TRUE(service.setAchievement("achievement.second"));
    // The file holds one name to a line; a name with a blank in it and an empty name are refused
    // before they get there.
    EXPECT_FALSE(service.setAchievement("two words"));
    EXPECT_FALSE(service.setAchievement(""));
    ASSERT_TRUE(service.storeStats());
    // The file is written within storeStats itself; only the announcements wait for the pump.
    EXPECT_EQ("achievement.first\nachievement.second\n", dir.read("platform/achievements.txt"));
    EXPECT_TRUE(recorder.events.empty());
    service.runCallbacks();
    EXPECT_EQ((std::vector<std::string>{"stored achievement.first", "stored achievement.second"}), recorder.take());

    // Stored once: a later start knows them and announces only new ones.
    service.shutdown();
    start();
    service.requestCurrentStats();
    service.runCallbacks();
    recorder.take();
    // Setting an achievement that the folder already knows succeeds, but storing does not announce
    // it a second time.
    EXPECT_TRUE(service.setAchievement("achievement.first"));
    EXPECT_TRUE(service.setAchievement("achievement.third"));
    ASSERT_TRUE(service.storeStats());
    service.runCallbacks();
    EXPECT_EQ(std::vector<std::string>{"stored achievement.third"}, recorder.take());
}

TEST_F(PlatformServiceTest, StepsFailOnRequest) {
    start();
    // The request itself fails here, so no answer may follow it.
    service.failOn(Platform::Step::RequestStats);
    EXPECT_FALSE(service.requestCurrentStats());
    service.runCallbacks();
    EXPECT_TRUE(recorder.take().empty());
    service.failOn(Platform::Step::RequestStats, false);

    // Here the request is taken and the answer is the bad news: game id 1, result 2. Achievements
    // stay closed, since the statistics did not arrive.
    service.failOn(Platform::Step::StatsAnswer);
    EXPECT_TRUE(service.requestCurrentStats());
    service.runCallbacks();
    EXPECT_EQ(std::vector<std::string>{"stats 1 2"}, recorder.take());
    EXPECT_FALSE(service.setAchievement("achievement.first"));
    service.failOn(Platform::Step::StatsAnswer, false);

    // The statistics arrive this time, so the next refusal comes from the Achievement switch
    // alone.
    service.requestCurrentStats();
    service.runCallbacks();
    recorder.take();
    service.failOn(Platform::Step::Achievement);
    EXPECT_FALSE(service.setAchievement("achievement.first"));
    service.failOn(Platform::Step::Achievement, false);
    EXPECT_TRUE(service.setAchievement("achievement.first"));
    // The achievement was set just before, so there is something to store; the failed store must
    // not put it in the file.
    service.failOn(Platform::Step::StoreStats);
    EXPECT_FALSE(service.storeStats());
    EXPECT_EQ("", dir.read("platform/achievements.txt"));

    // A failing ticket still gets a handle and bytes. The caller learns of the failure from result
    // 2 on the pump, or from a verification that fails.
    service.failOn(Platform::Step::Ticket);
    uint32_t handle = 0;
    const std::vector<uint8_t> bytes = ticket(&handle);
    EXPECT_NE(0u, handle);
    EXPECT_FALSE(verifies(bytes));
    service.runCallbacks();
    EXPECT_EQ(std::vector<std::string>{"ticket " + std::to_string(handle) + " 2"}, recorder.take());

    service.failOn(Platform::Step::LoggedOn);
    EXPECT_FALSE(service.isLoggedOn());
}

TEST_F(PlatformServiceTest, FriendsPresenceAndAvatarsComeFromTheUserFolder) {
    // Relationship 3 marks a friend, so 11 and 12 count as immediate; 13 and 14 have other
    // relationships and appear only among all. "Ben the Bold" ends in CR LF and is read without
    // the CR.
    dir.write("platform/friends.txt",
              "# id\trelationship\tstate\tname\n"
              "11\t3\t1\tAnna\n"
              "12\t3\t0\tBen the Bold\r\n"
              "13\t2\t1\tCora\n"
              "not a line\n"
              "14\t1\t1\tDrew\n");
    dir.write("platform/presence.txt", "11\tlocation\tlobby\n11\tlevel\tforest\n");
    // Two rows of two pixels: '#' is black, 'B' blue and '.' white.
    const std::vector<unsigned char> png = testsupport::rgbaPng({"#B", ".."});
    dir.write("platform/avatars/11.png", std::string(png.begin(), png.end()));
    dir.write("platform/avatars/12.png", "not a PNG");
    start();
    EXPECT_EQ(2u, warnings.size()); // the malformed line and the broken avatar

    EXPECT_EQ(2, service.getFriendCount(Platform::FRIEND_IMMEDIATE));
    EXPECT_EQ(4, service.getFriendCount(Platform::FRIEND_ALL));
    EXPECT_EQ(11u, service.getFriendByIndex(0, Platform::FRIEND_IMMEDIATE));
    EXPECT_EQ(12u, service.getFriendByIndex(1, Platform::FRIEND_IMMEDIATE));
    // Two immediate friends have the indexes 0 and 1; an index past the end gives id 0 rather than
    // an error.
    EXPECT_EQ(0u, service.getFriendByIndex(2, Platform::FRIEND_IMMEDIATE));
    EXPECT_TRUE(service.hasFriend(12, Platform::FRIEND_IMMEDIATE));
    EXPECT_FALSE(service.hasFriend(13, Platform::FRIEND_IMMEDIATE));
    EXPECT_EQ(Platform::Relationship::RequestRecipient, service.getFriendRelationship(13));
    // An id that is in no file has no relationship, which is an answer and not a failure.
    EXPECT_EQ(Platform::Relationship::None, service.getFriendRelationship(99));
    EXPECT_EQ("Ben the Bold", service.getFriendPersonaName(12));
    EXPECT_EQ(Platform::PersonaState::Offline, service.getFriendPersonaState(12));
    EXPECT_EQ("forest", service.getFriendRichPresence(11, "level"));
    EXPECT_EQ("", service.getFriendRichPresence(12, "level"));

    const int avatar = service.getMediumFriendAvatar(11);
    ASSERT_NE(0, avatar);
    // 0 means no avatar. The broken image costs friend 12 only the picture: the record itself was
    // read.
    EXPECT_EQ(0, service.getMediumFriendAvatar(12));
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(service.getImageSize(avatar, &width, &height));
    EXPECT_EQ(2u, width);
    EXPECT_EQ(2u, height);
    // 2 × 2 pixels of 4 bytes are 16. A buffer of 15 is refused outright, not filled in part.
    std::vector<uint8_t> rgba(16);
    EXPECT_FALSE(service.getImageRGBA(avatar, rgba.data(), 15));
    ASSERT_TRUE(service.getImageRGBA(avatar, rgba.data(), rgba.size()));
    // Top row first: black, blue; then two white pixels.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}), rgba);
}

TEST_F(PlatformServiceTest, ReloadedFilesAnnounceTheirChangesOnTheNextPump) {
    dir.write("platform/friends.txt", "11\t3\t1\tAnna\n12\t3\t0\tBen\n13\t3\t1\tCora\n14\t3\t1\tDrew\n");
    dir.write("platform/presence.txt", "11\tlocation\tonline\n");
    start();
    // Set against the first version, Anna is unchanged, Ben goes from state 0 to 1, Cora changes
    // name and goes to 0, Drew's relationship goes from 3 to 1, and Ed is new.
    dir.write("platform/friends.txt", "11\t3\t1\tAnna\n12\t3\t1\tBen\n13\t3\t0\tCorinna\n14\t1\t1\tDrew\n15\t3\t1\tEd\n");
    dir.write("platform/presence.txt", "11\tlocation\tgame\n");
    service.reloadFiles();
    EXPECT_TRUE(recorder.events.empty());
    service.runCallbacks();
    std::vector<std::string> events = recorder.take();
    // Sorted because the test does not rely on the order of the announcements. The flags add up: 1
    // name, 2 status, 4 came online, 8 went offline, 512 relationship. Cora gives 1 + 2 + 8 = 11,
    // Ed 512 + 2 + 4 = 518. Anna has only a presence event.
    std::sort(events.begin(), events.end());
    EXPECT_EQ((std::vector<std::string>{
                  "persona 12 6",   // status, came online
                  "persona 13 11",  // name, status, went offline
                  "persona 14 512", // relationship
                  "persona 15 518", // relationship, status, came online
                  "presence 11",
              }),
              events);
}

TEST_F(PlatformServiceTest, RichPresenceOverlayAndCallsAreRecorded) {
    start();
    EXPECT_TRUE(service.setRichPresence("status", "Looking for a game"));
    EXPECT_TRUE(service.setRichPresence("connect", "-join=1"));
    // An empty value takes the key away, so it reads as empty and no longer counts towards the
    // limit on keys.
    EXPECT_TRUE(service.setRichPresence("connect", ""));
    EXPECT_FALSE(service.setRichPresence("status", "two\nlines"));
    EXPECT_FALSE(service.setRichPresence("", "x"));
    // One character over the longest value of 256. As with the two refusals above, the status set
    // earlier stays as it was.
    EXPECT_FALSE(service.setRichPresence("status", std::string(257, 'x')));
    // With "status" these make 20 keys, the most that are taken; the next new key is refused.
    for (int i = 0; i < 19; ++i) EXPECT_TRUE(service.setRichPresence("key" + std::to_string(i), "v"));
    EXPECT_FALSE(service.setRichPresence("one too many", "v"));
    const UserId self = service.getUserId();
    EXPECT_EQ("Looking for a game", service.getFriendRichPresence(self, "status"));
    EXPECT_EQ("", service.getFriendRichPresence(self, "connect"));

    // Drops what the start and the presence calls recorded, so the list below can be compared
    // whole.
    service.clearCalls();
    service.activateOverlayToUser("friendadd", 42);
    service.activateOverlayToUser("chat", 43);
    service.setInGameVoiceSpeaking(self, true);
    ASSERT_EQ(2u, service.overlayRequests().size());
    EXPECT_EQ("friendadd", service.overlayRequests()[0].dialog);
    EXPECT_EQ(43u, service.overlayRequests()[1].user);
    // Calls are kept in order with their arguments, and true is written as 1. Overlay requests are
    // kept in a list of their own as well.
    EXPECT_EQ((std::vector<std::string>{"activateOverlayToUser(friendadd, 42)", "activateOverlayToUser(chat, 43)",
                                        "setInGameVoiceSpeaking(" + std::to_string(self) + ", 1)"}),
              service.calls());
}


// A server process verifies the tickets of the player's process through the shared folder: only
// live ones, only for their own user, only the hashes on disk, and only in a folder closed to others.
TEST_F(PlatformServiceTest, TicketsOfAnotherProcessVerifyThroughTheSharedFolder) {
    // The test does not make this folder: the first start does, and has to give it mode 0700
    // whatever the usual default is.
    const std::string shared = dir.file("tickets");
    Platform::Settings settings;
    // Separate user folders make two players. The ticket folder is all that the two services
    // share.
    settings.folder = dir.path() + "/player";
    settings.ticketFolder = shared;
    service.start(settings);
    testsupport::TempDir serverDir;
    Platform::Service server;
    Platform::Settings serverSettings;
    serverSettings.folder = serverDir.path();
    serverSettings.ticketFolder = shared;
    server.start(serverSettings);
    const UserId player = service.getUserId();
    ASSERT_NE(player, server.getUserId());

    struct stat info;
    ASSERT_EQ(0, ::stat(shared.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    uint32_t first = 0;
    uint32_t second = 0;
    const std::vector<uint8_t> bytes = ticket(&first);
    const std::vector<uint8_t> other = ticket(&second);
    EXPECT_TRUE(server.verifyTicket(player, bytes.data(), bytes.size()));
    EXPECT_TRUE(server.verifyTicket(player, other.data(), other.size()));
    // The ticket is listed under its player, so the same bytes offered for another id are refused.
    EXPECT_FALSE(server.verifyTicket(player + 1, bytes.data(), bytes.size()));
    std::vector<uint8_t> changed = bytes;
    changed[31] ^= 0x80;
    EXPECT_FALSE(server.verifyTicket(player, changed.data(), changed.size()));

    // The file holds hashes, owner-only; never the ticket itself.
    const std::string file = shared + "/" + std::to_string(player) + ".tickets";
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::string hex;
    for (uint8_t b : bytes) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string listed = dir.read("tickets/" + std::to_string(player) + ".tickets");
    // Two tickets make two lines, each with twice TICKET_SIZE hex digits and a line end. The exact
    // length shows that the file holds nothing else.
    EXPECT_EQ(2u * (2 * Platform::TICKET_SIZE + 1), listed.size());
    EXPECT_EQ(std::string::npos, listed.find(hex));

    service.cancelAuthTicket(first);
    // The server sees the cancellation at its next question, without a restart or a message, and
    // the player's other ticket is not touched.
    EXPECT_FALSE(server.verifyTicket(player, bytes.data(), bytes.size()));
    EXPECT_TRUE(server.verifyTicket(player, other.data(), other.size()));
    // A damaged file verifies nothing.
    const std::string kept = dir.read("tickets/" + std::to_string(player) + ".tickets");
    // The good line is still there, but one line that cannot be read makes the whole file count
    // for nothing. Once the old contents are back the ticket verifies again, so the refusal was
    // not remembered.
    dir.write("tickets/" + std::to_string(player) + ".tickets", kept + "zz\n");
    EXPECT_FALSE(server.verifyTicket(player, other.data(), other.size()));
    dir.write("tickets/" + std::to_string(player) + ".tickets", kept);
    EXPECT_TRUE(server.verifyTicket(player, other.data(), other.size()));

    service.shutdown();
    // The shutdown cancels the tickets still open, so the other process refuses them from then on.
    EXPECT_FALSE(server.verifyTicket(player, other.data(), other.size()));
    EXPECT_NE(0, ::access(file.c_str(), F_OK)) << "the file goes with the last ticket";

    // A folder that others can enter is refused at start.
    ASSERT_EQ(0, ::chmod(shared.c_str(), 0750));
    // 0750 lets the group read and enter the folder. The settings are those that worked before, so
    // the mode alone stops the start.
    EXPECT_THROW(service.start(settings), Platform::StartException);
    EXPECT_FALSE(service.isStarted());
}

} // namespace platformservicetest
