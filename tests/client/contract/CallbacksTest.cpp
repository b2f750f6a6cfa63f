// The level callback, lobby observer and session callback servants over the fake scene's level,
// a recording menu hub and the local platform service.
#include "contract/LevelCallbackI.h"
#include "contract/LobbyObserverI.h"
#include "contract/SessionCallbackI.h"

#include "cgo/LevelCGO.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "lua/ScriptingManager.h"
#include "panels/MenuPanel.h"
#include "platform/PlatformService.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "ui/UIManager.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/scene/SceneKit.h"

#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace CallbacksTest {

using namespace GameClient;

// Keeps each published health with the id of its source, in order, so a test can tell a missing
// message from a repeated one.
class RequestFacade : public testsupport::RecordingLevelFacade {
public:
    void publishHealth(int32_t health, const std::string& sourceId) override {
        published.push_back(std::make_pair(health, sourceId));
    }
    std::vector<std::pair<int32_t, std::string> > published;
};

// The hub's events as they arrive.
class RecordingHub : public MenuPanel {
public:
    // The getters from here on answer null and the setters ignore their values. Only the five
    // overrides that push an event, further down, leave a trace for the tests.
    MainMenu* getMainMenu() override { return nullptr; }
    LoadingPanel* getLoadingPanel() override { return nullptr; }
    PlayMenu* getPlayMenu() override { return nullptr; }
    FriendsFrame* getFriendsFrame() override { return nullptr; }
    FriendChatManager* getFriendChatManager() override { return nullptr; }
    CharacterConfigModel* getCharacterConfigModel() override { return nullptr; }
    bool isLobbyRevealed() const override { return false; }
    void setLobbyRevealed(bool) override {}
    bool isGroupFlag() const override { return true; }
    void setGroupFlag(bool) override {}
    void setCurrentPanel(MainMenu*) override {}
    void updateCharacters(const GameContract::CharacterDescSeq&, int) override {}
    void setLevels(const GameContract::UnlockedLevels&) override {}
    void setCompletedGoals(const GameContract::CompletedGoals&) override {}
    void updateUnlockedRelics(const Ice::StringSeq&) override {}
    void upgradeStat(const std::string&, const std::string&, int, int) override {}
    void setFriendRequests(const GameContract::PlayerIdentitySeq&) override {}
    void offerJoinPlayer(const std::string&, const std::string&) override {}

    void activateScene() override { events.push_back("activateScene"); }
    // The suffix appears only for a redisplay, so an expected entry without it also checks that
    // the flag was false.
    void lobbyInitialize(const GameContract::LobbyInfo& info, bool redisplay) override {
        events.push_back("lobbyInitialize " + info.id + (redisplay ? " redisplay" : ""));
    }
    void lobbyAdd(const GameContract::PlayerInfo& player) override { events.push_back("lobbyAdd " + player.userId); }
    void lobbyRemove(const std::string& id) override { events.push_back("lobbyRemove " + id); }
    // A missing level definition is written as "-", which keeps the entry comparable when none was
    // found. Goals are reduced to their number; the statistics and rewards are ignored.
    void endLevel(const eng::Handle<LevelCGO>& level, const GameContract::LevelStatsPtr&,
                  const GameContract::RewardInfoSeq&, const std::map<std::string, eng::Handle<Goal> >& goals,
                  const std::string& text, int coins) override {
        events.push_back("endLevel " + std::string(level ? level->name : "-") + " goals=" + std::to_string(goals.size()) +
                         " text=" + text + " coins=" + std::to_string(coins));
    }
    // One list for every kind of event, so the order between different calls can be checked, such
    // as the results before the scene.
    std::vector<std::string> events;
};

// A session that holds a level and nothing else.
class LevelSession : public GameClient::Session {
public:
    // Replaces the session's handle. Tests pass a null level at the end, so that the session lets
    // go of the level before the two are torn down.
    void setLevel(const LevelPtr& current) { level = current; }
};

// A level that records its end.
class EndingLevel : public testsupport::KitLevel {
public:
    // Counts and leaves the level intact: the base is not called, so tests can still look at the
    // level afterwards and would notice a second call.
    void destroy() override { ++destroyed; }
    int destroyed = 0;
};

// Serves a single level definition from memory, so that the results test needs no content folder.
class LevelDefinitions : public eng::ResourceLocator {
public:
    LevelDefinitions() {
        // Prepending puts this locator ahead of those already registered for the kind. The
        // registration is made through static calls and outlives this scope, so uninstall has to
        // undo it.
        eng::ResourceLocatorTool::prependLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    void uninstall() {
        eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        // A null source means the name is not known here, which leaves it to the other locators.
        if (name != "level.field") return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(
            new eng::StringResourceSource("{ script = \"cgo/level\", parameters = { levelName = \"Field\" } }"));
    }
};

// The platform services over a started local platform service; "connect" as the player shows it.
class Host : public SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    GameClient::Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

struct LocalPlatform {
    // The service is started before SteamWorks is built on it, and its folder is a temporary one,
    // so nothing stored by one test reaches another.
    LocalPlatform() {
        ::Platform::Settings settings;
        settings.folder = dir.path();
        service.start(settings);
        const char* argv[] = {"thornquill"};
        steam.reset(new SteamWorks(host, service, 1, argv));
    }
    // Reads the user's own presence the way a friend would, which checks what was really published
    // and not what the client remembers.
    std::string connect() { return service.getFriendRichPresence(service.getUserId(), "connect"); }

    // The order of the members matters, as they are destroyed in reverse: SteamWorks goes before
    // the host and the service it was built on, and the temporary folder goes last.
    testsupport::TempDir dir;
    ::Platform::Service service;
    Host host;
    std::unique_ptr<SteamWorks> steam;
};

GameContract::PlayerInfo member(const std::string& id) {
    GameContract::PlayerInfo info;
    info.userId = id;
    info.userName = "name of " + id;
    return info;
}

} // namespace CallbacksTest

using namespace CallbacksTest;

// The server sends a change of the player's health; the client answers with the health it
// arrived at, and only when it changed.
TEST(LevelCallback, UpdateHealthPublishesTheNewHealthOnlyWhenItChanged) {
    struct Case {
        float start;
        std::vector<int> deltas;
        std::vector<int32_t> published;
    };
    // First case: 20 - 30 stops at 0 and publishes 0, and the second -30 changes nothing, so it
    // stays silent. Second case: 100 + 10 is held at the maximum of 100, so nothing is sent. Third
    // case: 50 + 25 = 75, then 75 - 5 = 70, one message each.
    const Case cases[] = {
        {20.0f, {-30, -30}, {0}},
        {100.0f, {10}, {}},
        {50.0f, {25, -5}, {75, 70}},
    };
    for (const Case& c : cases) {
        testsupport::SceneKit kit;
        const eng::Handle<RequestFacade> facade(new RequestFacade);
        kit.scene->levelFacade = facade;
        // This maximum is what swallows the +10 of the second case.
        kit.mainCharacter->maxHealth = 100.0f;
        kit.mainCharacter->setHealth(c.start, false);
        const LevelCallbackIPtr callback(new LevelCallbackI(kit.level.get()));
        for (int delta : c.deltas) callback->updateHealth(delta, "monster.wolf.1", Ice::Current());
        std::vector<int32_t> published;
        for (const auto& entry : facade->published) {
            published.push_back(entry.first);
            EXPECT_EQ("monster.wolf.1", entry.second);
        }
        // Compares the whole sequence, so an extra or repeated message fails as surely as a wrong
        // value.
        EXPECT_EQ(c.published, published) << c.start;
    }
}

// "goal." ids are the level's goals; other ids are achievements, whose texts go to the chat when
// no definition is loaded; a null goal state is skipped with a Warn.
TEST(LevelCallback, GoalsAndAchievements) {
    testsupport::SceneKit kit;
    kit.scene->chatWindowModel = new ChatWindowModel(nullptr);
    const GoalPtr goal(new Goal(kit.scene.get(), eng::Handle<GoalCGO>()));
    // The callback finds a goal by its id in this map, so the key has to match the id used in the
    // calls below.
    kit.level->goals["goal.coins"] = goal;
    const LevelCallbackIPtr callback(new LevelCallbackI(kit.level.get()));

    // Goals arrive through the same achievement calls; the id's prefix decides that the goal
    // object is updated and no chat line is written. The exact chat list further down confirms the
    // second half.
    callback->achievementUpdated("goal.coins", 3, 10, Ice::Current());
    EXPECT_EQ(3, goal->progress);
    callback->achievementCompleted("goal.coins", 10, 10, Ice::Current());
    EXPECT_TRUE(goal->completed);
    // No achievement definition is loaded, so the raw id takes the place of a title in the chat
    // texts.
    callback->achievementFailed("achievement.speedrun", Ice::Current());
    callback->achievementUpdated("achievement.collector", 2, 5, Ice::Current());
    callback->exitLevel(Ice::Current());
    std::vector<std::string> chat;
    for (const MessagePtr& line : kit.scene->chatWindowModel->getMessages()) {
        // Achievement lines and the exit notice share one message type.
        EXPECT_EQ(1, line->type);
        chat.push_back(line->text);
    }
    EXPECT_EQ((std::vector<std::string>{"Failed: achievement.speedrun", "Updated: achievement.collector - 2/5",
                                        "EXIT LEVEL"}),
              chat);

    GameContract::GoalInfoPtr state = new GameContract::GoalInfo;
    state->id = "goal.coins";
    state->failed = true;
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The null record is first on purpose: the failed goal after it must still be applied, so
    // skipping may not end the loop.
    callback->goalState({GameContract::GoalInfoPtr(), state}, Ice::Current());
    EXPECT_TRUE(capture.contains("a goal state without a record is skipped"));
    EXPECT_TRUE(goal->secondState);
}

TEST(LevelCallback, EnergyCurrencyAndAirlocksOfTheMainCharacter) {
    testsupport::SceneKit kit;
    // The currency update writes to the money counter, which belongs to the UI manager, so the
    // level needs one here.
    kit.level->uiManager = new UIManager;
    kit.mainCharacter->energyCapacity = 80.0f;
    kit.mainCharacter->setEnergy(10.0f);
    const LevelCallbackIPtr callback(new LevelCallbackI(kit.level.get()));
    // 10 - 30 would be -20, but energy stops at 0.
    callback->updateEnergy(-30, "", Ice::Current());
    EXPECT_EQ(0.0f, kit.mainCharacter->energy);
    // Refills to the capacity of 80, whatever was left, and raises the power-up flag along with
    // it.
    callback->applyEnergyPowerup(Ice::Current());
    EXPECT_EQ(80.0f, kit.mainCharacter->energy);
    EXPECT_TRUE(kit.mainCharacter->energyPowerupFlag);
    callback->updateCurrency(1500, Ice::Current());
    EXPECT_EQ(1500, kit.level->uiManager->getMoneyCounter()->amount);
    callback->airlockPending(0, Ice::Current());
    EXPECT_TRUE(kit.mainCharacter->airlockPending);
    callback->airlockCanceled(Ice::Current());
    EXPECT_FALSE(kit.mainCharacter->airlockPending);
    // A power-up name that could leave the content folder is no definition.
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    // The refused name ends in a warning and an ordinary return, not in an exception towards the
    // server.
    callback->givePowerup("../powerup.speed", Ice::Current());
    EXPECT_TRUE(capture.contains("couldn't find PowerUpCGO `../powerup.speed'"));
}

// The platform's "connect" (friends may join) is cleared while the lobby holds four members.
TEST(LobbyObserver, ConnectFollowsTheNumberOfMembers) {
    LocalPlatform platform;
    // An empty party can be joined, so this publishes the open value. It is remembered and
    // compared later instead of being spelled out in the test.
    platform.steam->setPartyMembers({});
    const std::string joinValue = platform.connect();
    ASSERT_FALSE(joinValue.empty());
    const eng::Handle<RecordingHub> hub(new RecordingHub);
    const LobbyObserverIPtr observer(new LobbyObserverI(nullptr, nullptr, hub));

    GameContract::LobbyInfo four;
    four.id = "lobby.1";
    four.players = {member("s:1"), member("s:2"), member("s:3"), member("s:4")};
    // Four members fill the lobby, so the value is cleared. Removing one brings back the very same
    // string, and the next add clears it again: the count follows each single change, not just a
    // full list.
    observer->initialize(four, Ice::Current());
    EXPECT_EQ("", platform.connect());
    observer->remove("s:4", Ice::Current());
    EXPECT_EQ(joinValue, platform.connect());
    observer->add(member("s:5"), Ice::Current());
    EXPECT_EQ("", platform.connect());

    GameContract::LobbyInfo three = four;
    three.players.pop_back();
    // A second initialize replaces the members and does not add to them: the lobby goes from four
    // to these three and is open again. Were they added up, there would be seven and the value
    // would stay cleared.
    observer->initialize(three, Ice::Current());
    EXPECT_EQ(joinValue, platform.connect());
    EXPECT_EQ((std::vector<std::string>{"lobbyInitialize lobby.1", "lobbyRemove s:4", "lobbyAdd s:5",
                                        "lobbyInitialize lobby.1"}),
              hub->events);
}

// The end of a level: the local player's goal states first, then the results with the level's
// definition, goals and coins, then the level ends and the menus are back.
TEST(SessionCallback, EndLevelAppliesGoalsShowsResultsAndEndsTheLevel) {
    // The locator must be in place before the bucket loads the definition below.
    const eng::Handle<LevelDefinitions> definitions(new LevelDefinitions);
    ResourceServices services;
    services.definitions = new ScriptingManager();
    eng::Handle<ResourceManager> manager(new ResourceManager(services));
    const ResourceLoaderBucketPtr bucket = manager->createBucket();
    // The session callback later turns the level id "field" into this definition's name, so it has
    // to be loaded before the level ends.
    ASSERT_TRUE(bucket->loadCGO<LevelCGO>("level.field"));

    struct Case {
        const char* levelId;
        const char* shown;
    };
    // The second id would lead out of the content folder, so no definition is found for it. The
    // results still appear with goals, text and coins, and the level still ends.
    for (const Case c : {Case{"field", "endLevel level.field goals=1 text=level.next coins=1250"},
                         Case{"../field", "endLevel - goals=1 text=level.next coins=1250"}}) {
        const eng::Handle<EndingLevel> level(new EndingLevel);
        testsupport::SceneKit kit;
        level->scene = kit.scene;
        level->levelId = c.levelId;
        level->resourceManager = manager.get();
        level->uiManager = new UIManager;
        // The coins in the results come from this counter and are not an argument of the call, so
        // 1250 has to turn up in the hub's entry.
        level->uiManager->getMoneyCounter()->setAmount(1250);
        const GoalPtr goal(new Goal(kit.scene.get(), eng::Handle<GoalCGO>()));
        level->goals["goal.coins"] = goal;
        const eng::Handle<LevelSession> session(new LevelSession);
        session->setLevel(level);
        const eng::Handle<RecordingHub> hub(new RecordingHub);
        const SessionCallbackIPtr callback(new SessionCallbackI(session.get(), hub));

        GameContract::GoalInfoPtr state = new GameContract::GoalInfo;
        state->id = "goal.coins";
        state->completed = true;
        GameContract::LevelGoals goals;
        // Goals are keyed by player, and the local user's list holds one real state and one null.
        goals[session->getUserName()] = {state, GameContract::GoalInfoPtr()};
        // Another player's list holds a null too. The warning is expected exactly once, which
        // shows that only the local player's list is gone through.
        goals["s:999"] = {GameContract::GoalInfoPtr()};
        testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
        testsupport::CaptureAppender capture;
        callback->endLevel("level.next", new GameContract::LevelStats, {}, goals, Ice::Current());

        EXPECT_TRUE(goal->resultShown) << c.levelId;
        EXPECT_EQ(1u, capture.count("a goal state without a record is skipped")) << c.levelId;
        // The results have to reach the hub before the scene is activated, and nothing else may be
        // sent to it.
        EXPECT_EQ((std::vector<std::string>{c.shown, "activateScene"}), hub->events) << c.levelId;
        EXPECT_EQ(1, level->destroyed) << c.levelId;
        // The session gives up the level first, then the level its scene. The kit was declared
        // after the level and is destroyed before it, so the level must not still hold the kit's
        // scene by then.
        session->setLevel(LevelPtr());
        level->scene = nullptr;
    }

    // A session without a level must survive the same call: the hub gets a result with no
    // definition, no goals and zero coins, and the menus still come back.
    const eng::Handle<LevelSession> session(new LevelSession);
    const eng::Handle<RecordingHub> hub(new RecordingHub);
    const SessionCallbackIPtr callback(new SessionCallbackI(session.get(), hub));
    callback->endLevel("", new GameContract::LevelStats, {}, {}, Ice::Current());
    EXPECT_EQ((std::vector<std::string>{"endLevel - goals=0 text= coins=0", "activateScene"}), hub->events);
    // Takes the locator out again, since later tests in the same process would otherwise find this
    // definition.
    definitions->uninstall();
}

// A checkpoint reloads the level: the session is marked before the level is asked to go.
TEST(LevelCallback, CheckpointMarksTheSessionReloadingAndEndsTheLevel) {
    const eng::Handle<EndingLevel> level(new EndingLevel);
    const eng::Handle<LevelSession> session(new LevelSession);
    session->setLevel(level);
    // The callback is given only the level, so this pointer is its way to the session that it has
    // to mark.
    level->session = session.get();
    const LevelCallbackIPtr callback(new LevelCallbackI(level.get()));
    callback->checkpoint(Ice::Current());
    EXPECT_TRUE(session->isReloading());
    // The level is asked to go exactly once. The session keeps its handle meanwhile, and the test
    // releases it itself on the next line.
    EXPECT_EQ(1, level->destroyed);
    session->setLevel(LevelPtr());
}
