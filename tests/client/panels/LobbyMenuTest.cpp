// The lobby screen headless on the recording renderer with the skin tool's UI atlas, over a hub's
// hero model and definitions made by the test through the resource manager: the local player's
// panel, the other members' panels and their player menu, the team frame's layout and buttons, the
// level frame, and the lobby menu's list of players and chat lines. Voice comes from the local
// platform service of an online login; team panels are touched through their touch hook, as the
// canvas would.
#include "MenuFixture.h"
#include "client/ControlListing.h"

#include "cgo/CharacterCGO.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "client/uires/TouchTextBox.h"
#include "lua/ScriptingManager.h"
#include "panels/ConfirmDialog.h"
#include "panels/Friends.h"
#include "panels/FriendsList.h"
#include "panels/LevelTitle.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenu.h"
#include "panels/RelicSheet.h"
#include "platform/PlatformService.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/GameTask.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>

#include <eng/SubTex>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

namespace LobbyMenuTest {

using namespace GameClient;

// The smallest hub the lobby accepts here: it stores the given skin in the inherited field, hands
// out the fixture's canvas and answers null for the main menu. The hero model the tests work on
// comes from the base class, which this class leaves as it is.
class TestHub : public MenuPanel {
public:
    TestHub(MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) { skin = menuSkin; }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    MainMenu* getMainMenu() override { return nullptr; }

private:
    Gwen::Controls::Canvas* canvas;
};

// The platform services' owner: online, no voice channels, no menus.
class OnlineHost : public SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<FriendEntry>&) override {}
    Session* getPlatformSession() override { return nullptr; }
    FriendsList* getFriendsList() override { return nullptr; }
};

// Event sink for the tests. Text keeps the event's string, info keeps the string and the integer,
// and pressed counts calls for events without data. The tests hold it as a local, so it is
// destroyed before the fixture's controls, and Gwen's Handler base unhooks it from its events at
// that point.
struct Recorder : Gwen::Event::Handler {
    void text(const Gwen::Event::Information& information) { texts.push_back(information.String); }
    // One call adds one entry to both lists, so entry i of texts and entry i of numbers come from
    // the same event as long as no handler of the other kind writes to the same recorder.
    void info(const Gwen::Event::Information& information) {
        texts.push_back(information.String);
        numbers.push_back(information.Integer);
    }
    void pressed() { ++presses; }
    std::vector<std::string> texts;
    std::vector<int> numbers;
    int presses = 0;
};

// Builds the script text of a hero whose primary ability is ability.test.slash, which the fixture
// defines in the same bucket. The name is pasted between quotes without escaping, so a quote or
// backslash in it would break the definition.
std::string heroText(const std::string& name) {
    return "{ script = \"cgo/character\", parameters = { health = 100, abilityTable = { primaryAbility = { "
           "defaultAbility = \"ability.test.slash\" } }, characterSheet = { name = \"" +
           name + "\", primaryAbility = { name = \"Slash\", iconName = \"ability.knight.slash\" } } } }";
}

// A record for the hero model. With the defaults it is a living hero at upgrade level 0 in both
// stats; owned("character.knight.01", 5, 5) is one with both stats at the last level.
GameContract::CharacterDesc owned(const std::string& id, int attack = 0, int health = 0, bool dead = false) {
    GameContract::CharacterDesc desc;
    desc.sgoId = id;
    desc.attackUpgrade = attack;
    desc.healthUpgrade = health;
    desc.dead = dead;
    return desc;
}

// A lobby member whose user name equals the id. A test that needs another shown name registers it
// in the PersonaRegistry before the panel gets the record. The two default heroes are also the two
// the fixture's model owns.
GameContract::PlayerInfo member(const std::string& id, const std::string& hero = "character.knight.01",
                                const std::string& alternate = "character.squire.01",
                                GameContract::LobbyPlayerState state = GameContract::LobbyPlayerStateInLobby) {
    GameContract::PlayerInfo player;
    player.userId = id;
    player.userName = id;
    player.characterId = hero;
    player.alternateCharacterId = alternate;
    player.state = state;
    return player;
}

// The colour override of the label's text (alpha 0: the style's colour).
Gwen::Color overrideOf(Gwen::Controls::Label* label) {
    // The colour override sits on the Text control inside the label, not on the label itself, so
    // the first child of that type answers.
    for (Gwen::Controls::Base* child : label->GetChildren())
        if (auto* text = dynamic_cast<Gwen::ControlsInternal::Text*>(child)) return text->ColorOverride();
    // A label without a text child gives a colour that none of the tests expect, so the comparison
    // fails instead of passing by chance.
    return Gwen::Color(1, 2, 3, 4);
}

// Two lookups of one atlas name give the same rectangle of the page.
bool sameImage(const eng::Handle<eng::SubTex>& a, const eng::Handle<eng::SubTex>& b) {
    // Two null handles do not count as the same image. A name missing from the atlas therefore
    // fails the test even when the control has no picture either.
    return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

// Alpha is compared too, because an override of alpha 0 means "use the style's colour": black with
// alpha 0 and solid black are different answers.
bool sameColour(const Gwen::Color& a, const Gwen::Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A full lobby screen for one local player, "s:1", on a 1280 by 720 canvas. The constructor builds
// resources, hub, model and lobby in that order; a test then feeds records through initialize,
// addPlayer or a single panel, drives frames with settle, and reads the controls back. The
// platform service is started only by tests that call login.
class LobbyMenuTest : public menutest::MenuTest {
protected:
    LobbyMenuTest() {
        canvas->SetSize(1280, 720);
        // The queue and the script manager go into services before the resource manager is built
        // from it.
        services.mainQueue = new GameTaskQueue;
        services.definitions = new ScriptingManager();
        manager = new ResourceManager(services);
        ResourceLoaderBucketPtr bucket = manager->createBucket();
        const std::pair<std::string, std::string> definitions[] = {
            {"ability.test.slash",
             "{ script = \"cgo/ability/meleeAttack\", parameters = { performDuration = 0.8, busySpeed = 0.5 } }"},
            {"character.knight.01", heroText("Knight")},
            {"character.squire.01", heroText("Squire")},
            {"character.a.01", heroText("Archer")},
            {"character.b.01", heroText("Bard")},
            {"character.c.01", heroText("Cleric")},
            {"relic.test.lantern",
             "{ script = \"cgo/relic\", parameters = { name = \"Lantern\", iconName = \"mallLantern\" } }"},
            {"relic.test.coupon",
             "{ script = \"cgo/relic\", parameters = { name = \"Coupon\", iconName = \"mallCoupon\" } }"},
            {"relic.test.seal", "{ script = \"cgo/relic\", parameters = { name = \"Seal\", iconName = \"mallSeal\" } }"},
            {"level.field", "{ script = \"cgo/level\", parameters = { levelName = \"The Field\", levelSubName = "
                            "\"Part One\" } }"}};
        // A failed definition is reported with its id. EXPECT is used because googletest's ASSERT
        // macros return from the function, which a constructor does not permit.
        for (const auto& definition : definitions)
            EXPECT_TRUE(manager->addCGO(bucket, definition.first, definition.second)) << definition.first;
        // The bucket is processed once, after the whole table has been added, since the heroes
        // refer to an ability of the same table.
        bucket->process(false);
        // The menus get their resource manager from this free function rather than through their
        // constructors, so it is set before the hub and lobby exist. The setting is not part of
        // the fixture object, which is why the destructor clears it.
        setHeroMenuResources(manager);
        hub = new TestHub(menuSkin.get(), canvas);
        // A borrowed pointer obtained from the hub. It is not to be used after the destructor lets
        // go of the hub.
        model = hub->getCharacterConfigModel();
        // Five costs for five steps, from level 0 up to level 5, which the upgrade test treats as
        // the last level.
        model->upgradeCosts = {100, 200, 300, 400, 500};
        // Both default heroes of member() are owned from the start. Otherwise initialize would put
        // another owned hero in place of the main one, as the test of a hero no longer owned
        // shows.
        model->setCharacters({owned("character.knight.01"), owned("character.squire.01")});
        chat = new ChatFrame(nullptr, menuSkin.get(), canvas, "ChatFrame");
        friends = new FriendsFrame(hub.get(), nullptr, canvas);
        lobby = new LobbyMenu(canvas, chat, friends, nullptr, hub.get());
        // Chat and friends frame must exist before the lobby, whose constructor takes them, so
        // they are first made on the canvas and then moved under the lobby. From then on they are
        // placed, shown and deleted with it.
        chat->SetParent(lobby);
        friends->SetParent(lobby);
        lobby->SetBounds(0, 0, 1280, 720);
        // Set before a test calls initialize, which uses this id to tell the local player's record
        // from the others.
        lobby->setLocalPlayerId("s:1");
    }
    // The controls go first, while the hub, voice chat and resources they were built on still
    // exist. Deleting a Gwen control takes it out of its parent's child list, so the loop takes
    // the front child until the list is empty; walking the list with an iterator would break at
    // the first deletion.
    ~LobbyMenuTest() override {
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        // SteamWorks was built on the service, so it is released before the service shuts down.
        steam.reset();
        service.shutdown();
        hub = nullptr;
        setHeroMenuResources(eng::Handle<ResourceManager>());
        services.mainQueue->destroy();
    }

    // Lets pending layout and input take effect. The click and touch helpers call it before they
    // compute a point from a control's size, and again afterwards so that the result can be read.
    void settle(int frames = 3) {
        for (int i = 0; i < frames; ++i) frame();
    }
    // A lobby record for the level "field", which has a definition in the fixture. The timer
    // fields are left at their defaults; the countdown test sets them itself.
    GameContract::LobbyInfo lobbyWith(const GameContract::PlayerInfoSeq& players) {
        GameContract::LobbyInfo info;
        info.id = "lobby-1";
        info.level = "field";
        info.players = players;
        return info;
    }
    TeamPlayerPanel* panel(int i) const { return lobby->getTeamFrame()->getTeamPanel(i); }
    MainPlayerPanel* mainPanel() const { return lobby->getTeamFrame()->getMainPanel(); }
    // Gives three entries whatever the number of members, with an empty string for a free slot, so
    // expected lists must be three long as well: one member reads as {"s:2", "", ""}.
    std::vector<std::string> panelIds() const {
        std::vector<std::string> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(panel(i)->getPlayerId());
        return ids;
    }
    // The lobby's own list of the other players. It has no padding and can be longer than the
    // three panels: with four others it has four entries while panelIds still has three.
    std::vector<std::string> otherIds() const {
        std::vector<std::string> ids;
        for (const GameContract::PlayerInfo& player : lobby->getOthers()) ids.push_back(player.userId);
        return ids;
    }

    // An online login of the local platform service, with its voice chat.
    void login() {
        Platform::Settings settings;
        settings.folder = platformDir.path();
        // The service runs on the temporary folder before SteamWorks is built on it, and its
        // callbacks are run once before the login begins.
        service.start(settings);
        const char* argv[] = {"thornquill"};
        steam.reset(new SteamWorks(host, service, 1, argv));
        service.runCallbacks();
        steam->beginLogin();
        // A fatal failure here leaves login() but not the test that called it.
        ASSERT_TRUE(steam->getVoice());
    }

    // The visible menus on the canvas and their entries.
    std::vector<Gwen::Controls::Menu*> openMenus() {
        // Looks at the canvas's direct children and skips hidden menus, so a menu that is closed
        // but not yet deleted does not count as open.
        std::vector<Gwen::Controls::Menu*> menus;
        for (Gwen::Controls::Base* child : canvas->GetChildren())
            if (auto* menu = Gwen::gwen_cast<Gwen::Controls::Menu>(child))
                if (menu->IsVisible()) menus.push_back(menu);
        return menus;
    }
    std::vector<Gwen::Controls::MenuItem*> openItems() {
        std::vector<Gwen::Controls::MenuItem*> items;
        for (Gwen::Controls::Menu* menu : openMenus())
            for (Gwen::Controls::Base* child : menu->GetChildren()) {
                // Entries are looked for at two levels, directly in the menu and one level down
                // inside its children, so an inner panel that holds the entries does not hide
                // them.
                if (auto* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child)) items.push_back(item);
                for (Gwen::Controls::Base* inner : child->GetChildren())
                    if (auto* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(inner)) items.push_back(item);
            }
        return items;
    }
    void closeMenus() {
        // openMenus returns a list of its own, so closing a menu does not disturb the loop even if
        // it changes the canvas's children.
        for (Gwen::Controls::Menu* menu : openMenus()) menu->Close();
        settle();
    }
    // A released touch on the panel: the entries of the menu it opens, which stays open.
    std::vector<std::string> touchMenu(TeamPlayerPanel* target) {
        // Layout is finished first because the touch point is taken from the panel's width and
        // height. The texts come back in the menu's order; the voice tests rely on the mute entry
        // being last.
        settle();
        target->OnTouch(0, target->Width() / 2, target->Height() / 2, false);
        settle();
        std::vector<std::string> texts;
        for (Gwen::Controls::MenuItem* item : openItems()) texts.push_back(item->GetText());
        return texts;
    }
    void clickItem(const std::string& text) {
        for (Gwen::Controls::MenuItem* item : openItems()) {
            // The text must match exactly: "MUTE PLAYER" does not pick "UNMUTE PLAYER".
            if (item->GetText() != text) continue;
            // click takes canvas coordinates, so the middle of the entry is converted from the
            // entry's own.
            const Gwen::Point at = item->LocalPosToCanvas(Gwen::Point(item->Width() / 2, item->Height() / 2));
            click(at.x, at.y);
            settle();
            // Stops after one click: the menu may have closed, and the remaining pointers in the
            // list may no longer be good.
            return;
        }
        ADD_FAILURE() << "no menu entry " << text;
    }
    // Clicks through the canvas's input rather than calling the button, so a control lying on top
    // would get the click instead. That is why tests close dialogs between two presses.
    void clickOn(Gwen::Controls::Base* control) {
        settle();
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        click(at.x, at.y);
        settle();
    }
    // Null when the button has no child of that name or the child is not a label, so callers check
    // before using it.
    Gwen::Controls::Label* hint(RelicButton* button, const char* name) {
        return Gwen::gwen_cast<Gwen::Controls::Label>(button->FindChildByName(name));
    }

    ResourceServices services;
    eng::Handle<ResourceManager> manager;
    eng::Handle<TestHub> hub;
    CharacterConfigModel* model = nullptr;
    // It is not passed to any control here, yet the names set on it are the ones the panels and
    // chat lines show.
    PersonaRegistry registry;
    // Lets the lobby menu's debug lines through for the length of a test, so that a
    // CaptureAppender can see them.
    testsupport::ScopedLogLevel debug{"com.corvane.client.panels.LobbyMenu", eng::LEVEL_DEBUG};
    // These three belong to the canvas's tree of controls and are deleted with it in the
    // destructor; the fixture only points at them.
    ChatFrame* chat = nullptr;
    FriendsFrame* friends = nullptr;
    LobbyMenu* lobby = nullptr;
    // Members are destroyed in reverse order, so the folder outlives the service that works in it,
    // and host and service outlive the SteamWorks object built on both.
    testsupport::TempDir platformDir;
    Platform::Service service;
    OnlineHost host;
    std::unique_ptr<SteamWorks> steam;
};

// The local player's panel

TEST_F(LobbyMenuTest, RelicIdsFillTheSlotsInOrderAndEmptySlotsAskForARelic) {
    const struct {
        const char* what;
        std::vector<std::string> relics;
        std::vector<std::string> shown;
    } cases[] = {
        {"two", {"relic.test.lantern", "relic.test.coupon"}, {"relic.test.lantern", "relic.test.coupon", ""}},
        {"none", {}, {"", "", ""}},
        {"an id without a definition", {"relic.test.gone", "relic.test.seal"}, {"", "relic.test.seal", ""}},
        {"more than three",
         {"relic.test.seal", "relic.test.coupon", "relic.test.lantern", "relic.test.seal"},
         {"relic.test.seal", "relic.test.coupon", "relic.test.lantern"}},
    };
    // The cases run on the same panel one after another, so "none" also checks that the two relics
    // of the case before it are cleared away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mainPanel()->setRelics(c.relics);
        settle();
        for (int i = 0; i < 3; ++i) {
            RelicButton* button = mainPanel()->getRelicButton(i);
            // A relic keeps the position of its id. The unknown id leaves slot 0 empty and the
            // seal stays in slot 1 instead of moving up; a fourth id is dropped.
            EXPECT_EQ(c.shown[i], button->getRelicId()) << "slot " << i;
            const bool empty = c.shown[i].empty();
            ASSERT_TRUE(hint(button, "Hint1Label") && hint(button, "Hint2Label"));
            // The hints are shown exactly when the slot is empty. Their texts stay the same while
            // hidden, so those are checked for filled slots too.
            EXPECT_EQ(empty, !hint(button, "Hint1Label")->IsHidden()) << "slot " << i;
            EXPECT_EQ("CHOOSE", hint(button, "Hint1Label")->GetText());
            EXPECT_EQ("RELIC", hint(button, "Hint2Label")->GetText());
            EXPECT_EQ(empty, !hint(button, "Hint2Label")->IsHidden());
            if (empty) {
                auto* tip = Gwen::gwen_cast<Gwen::Controls::Label>(button->GetToolTip());
                ASSERT_NE(nullptr, tip) << "slot " << i;
                EXPECT_EQ("Relics are collected by completing goals in levels and provide you extra abilities.",
                          tip->GetText());
            }
        }
    }
}

TEST_F(LobbyMenuTest, UpgradeIsDisabledExactlyWhenBothStatsAreAtTheirLastLevelWhateverTheBalance) {
    const struct {
        int attack, health;
        bool disabled;
    } cases[] = {{5, 5, true}, {4, 5, false}, {5, 0, false}, {0, 0, false}};
    MainCharacterDataPanel* box = mainPanel()->getMainBox();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attack " << c.attack << ", health " << c.health);
        // The model gets the levels before the box is given the hero. With 4 and 5 one stat can
        // still rise, so the button stays enabled; only 5 and 5 disables it.
        model->setCharacters({owned("character.knight.01", c.attack, c.health), owned("character.squire.01")});
        box->setCharacter("character.knight.01");
        EXPECT_EQ(c.disabled, box->getUpgradeButton()->IsDisabled());
        // A balance of 0 pays for none of the costs and 999999 for any of them. Neither may change
        // the button, which is checked again after each change of balance because that is when a
        // refresh could go wrong.
        for (int balance : {0, 999999}) {
            model->setExperience(balance);
            EXPECT_EQ(c.disabled, box->getUpgradeButton()->IsDisabled()) << "balance " << balance;
        }
    }
}

TEST_F(LobbyMenuTest, ADeadHeroTurnsGreyUnderTheOverlayWithAPulsingReviveUntilItIsRevived) {
    MainCharacterDataPanel* box = mainPanel()->getMainBox();
    box->setCharacter("character.knight.01");
    EXPECT_FALSE(box->getReviveButton()->IsVisible());
    EXPECT_EQ("Knight", box->getNameLabel()->GetText());
    EXPECT_EQ("character.knight.crop.02", box->getButton()->getPictureName());

    // Another hero dies: nothing changes here.
    model->setCharacters({owned("character.knight.01"), owned("character.squire.01", 0, 0, true)});
    EXPECT_FALSE(box->getReviveButton()->IsVisible());
    // The portrait's toggle state stands for the hero being alive: true in full colour, false when
    // dead.
    EXPECT_TRUE(box->getButton()->GetToggleState());

    // The shown hero dies: the model announces it.
    model->setCharacters({owned("character.knight.01", 0, 0, true), owned("character.squire.01", 0, 0, true)});
    EXPECT_FALSE(box->getButton()->GetToggleState());
    EXPECT_EQ(0.0f, box->getButton()->getPicture()->getSaturation());
    EXPECT_EQ("overlay.dead.crop.02", box->getButton()->getOverlayName());
    // Both stats are at level 0 here, so it is death and not the last level that disables the
    // button.
    EXPECT_TRUE(box->getUpgradeButton()->IsDisabled());
    // IsHidden reads the button's own flag. Gwen's IsVisible also asks the parents, and this test
    // does not show the lobby.
    EXPECT_FALSE(box->getReviveButton()->IsHidden());
    EXPECT_TRUE(box->getReviveButton()->isPulsing());

    // Shown again while it is dead (the lobby opened after the level it died in): still dead.
    box->setCharacter("character.knight.01");
    EXPECT_FALSE(box->getButton()->GetToggleState());
    EXPECT_TRUE(box->getUpgradeButton()->IsDisabled());
    EXPECT_TRUE(box->getReviveButton()->isPulsing());

    // Revived: the model announces it and the alive look comes back.
    model->setCharacters({owned("character.knight.01"), owned("character.squire.01", 0, 0, true)});
    EXPECT_TRUE(box->getButton()->GetToggleState());
    EXPECT_EQ(1.0f, box->getButton()->getPicture()->getSaturation());
    EXPECT_EQ("", box->getButton()->getOverlayName());
    EXPECT_FALSE(box->getUpgradeButton()->IsDisabled());
    EXPECT_TRUE(box->getReviveButton()->IsHidden());
    EXPECT_FALSE(box->getReviveButton()->isPulsing());
}

TEST_F(LobbyMenuTest, TheBalanceReadsInGroupsOfThreeAndTheNameIsCutToTwelveCharacters) {
    const struct {
        int balance;
        const char* text;
    } cases[] = {{1234567, "XP 1,234,567"}, {123, "XP 123"}, {0, "XP 0"}};
    for (const auto& c : cases) {
        model->setExperience(c.balance);
        EXPECT_EQ(c.text, mainPanel()->getMoneyLabel()->GetText());
    }
    // The registered name wins over the record's user name, which is "s:1". The cut counts
    // characters and does not trim: "Bartholomew" has 11, so the twelfth is the space and stays at
    // the end.
    registry.setName("s:1", "Bartholomew the Long");
    mainPanel()->setPlayer(member("s:1"));
    EXPECT_EQ("Bartholomew ", mainPanel()->getNameLabel()->GetText());
    EXPECT_EQ("character.knight.01", mainPanel()->getMainBox()->getCharacter());
    EXPECT_EQ("character.squire.01", mainPanel()->getAlternateBox()->getCharacter());
}

TEST_F(LobbyMenuTest, TheHeroBoxesAndRelicSlotsRaiseTheirSlotsEventsThroughTheTeamFrame) {
    // Three recorders keep the events apart. The upgrade event is checked by its string alone, so
    // it uses text; the other two also carry a slot number, so they use info.
    Recorder changes, upgrades, relics;
    TeamFrame* team = lobby->getTeamFrame();
    team->onChangeCharacter.AddInfoNoData(&changes, &Recorder::info);
    team->onUpgrade.AddInfoNoData(&upgrades, &Recorder::text);
    team->onChooseRelic.AddInfoNoData(&relics, &Recorder::info);
    lobby->Show();
    lobby->initialize(lobbyWith({member("s:1")}));
    // The dialogs the lobby opens would cover the screen: close each after its press.
    clickOn(mainPanel()->getMainBox()->getChangeButton());
    lobby->hideConfigurators();
    // Pressing the alternate hero's picture raises the same change event as a Change button. The
    // number tells the boxes apart: 0 for the main hero, 1 for the alternate.
    clickOn(mainPanel()->getAlternateBox()->getButton());
    lobby->hideConfigurators();
    clickOn(mainPanel()->getAlternateBox()->getUpgradeButton());
    lobby->hideConfigurators();
    clickOn(mainPanel()->getRelicButton(2));
    lobby->hideConfigurators();
    EXPECT_EQ((std::vector<std::string>{"character.knight.01", "character.squire.01"}), changes.texts);
    EXPECT_EQ((std::vector<int>{0, 1}), changes.numbers);
    EXPECT_EQ((std::vector<std::string>{"character.squire.01"}), upgrades.texts);
    EXPECT_EQ((std::vector<int>{2}), relics.numbers);
}

// The other members' panels

TEST_F(LobbyMenuTest, TheFrameFollowsTheMembersStateAndAFreeSlotReadsInGrey) {
    const struct {
        GameContract::LobbyPlayerState state;
        const char* frame;
        const char* background;
    } cases[] = {
        {GameContract::LobbyPlayerStateInLobby, "frame.player.gray", "frame.lobby.player.gray.background"},
        {GameContract::LobbyPlayerStateLaunched, "frame.player.green", "frame.lobby.player.green.background"},
        {GameContract::LobbyPlayerStateDisconnected, "frame.player.red", "frame.lobby.player.red.background"},
    };
    // One panel goes through the three states, then empty, then filled again, so what an earlier
    // state leaves behind would show in a later check.
    TeamPlayerPanel* slot = panel(0);
    // Opened before the first record is set, so the check after the loop covers the lookups of all
    // three states.
    testsupport::CaptureAppender errors;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        slot->setPlayer(member("s:2", "character.knight.01", "character.squire.01", c.state));
        EXPECT_TRUE(sameImage(TextureAtlas::getTexture(c.frame, ""), slot->getFrame()));
        EXPECT_TRUE(sameImage(TextureAtlas::getTexture(c.background, ""), slot->getPicture()));
        // Alpha 0 means that a member's name has no override and takes the style's colour; a free
        // slot sets grey 110 instead.
        EXPECT_TRUE(sameColour(Gwen::Color(0, 0, 0, 0), overrideOf(slot->getNameLabel())));
        EXPECT_FALSE(slot->getMenuArrow()->IsHidden());
        EXPECT_EQ("character.knight.01", slot->getMainPortrait()->getCharacter());
        // The heroes' pictures in the portrait frame, their mask its own.
        EXPECT_TRUE(sameImage(TextureAtlas::getTexture("frame.portrait.mask", ""),
                              slot->getMainPortrait()->getIconLayer()->getMask()));
        EXPECT_NE(nullptr, slot->getUpgradeTip(0));
    }
    EXPECT_FALSE(errors.contains("No sub-texture")) << "a picture asked the atlas for a mask of no name";
    slot->setEmpty();
    // Headless there is no client: the slot reads as offline.
    EXPECT_EQ("Offline", slot->getNameLabel()->GetText());
    EXPECT_TRUE(sameColour(Gwen::Color(110, 110, 110, 255), overrideOf(slot->getNameLabel())));
    EXPECT_TRUE(sameImage(TextureAtlas::getTexture("frame.player.gray", ""), slot->getFrame()));
    EXPECT_TRUE(slot->getMenuArrow()->IsHidden());
    EXPECT_EQ("", slot->getMainPortrait()->getCharacter());
    EXPECT_TRUE(slot->getMainPortrait()->IsHidden()) << "no empty frames in a free slot";
    EXPECT_EQ(nullptr, slot->getUpgradeTip(0));
    // touchMenu gathers the entries of menus open on the canvas, so an empty list means that the
    // touch opened none with entries.
    EXPECT_TRUE(touchMenu(slot).empty()) << "a free slot opens no menu";
    // A member again: the portraits show.
    slot->setPlayer(member("s:2", "character.knight.01", "character.squire.01", GameContract::LobbyPlayerStateDisconnected));
    // setEmpty hides the portraits, so filling the slot again has to bring them back.
    EXPECT_FALSE(slot->getMainPortrait()->IsHidden());
}

TEST_F(LobbyMenuTest, TheRelicIconsTakeTheRelicsIconNameAndClearWithTheirDetails) {
    testsupport::CaptureAppender warnings;
    TeamPlayerPanel* slot = panel(0);
    GameContract::PlayerInfo player = member("s:2");
    // The first id has a definition and the second has none, so one record covers both outcomes:
    // details in slot 0, a null and a warning in slot 1.
    player.relics = {"relic.test.lantern", "relic.test.gone"};
    slot->setPlayer(player);
    EXPECT_NE(nullptr, slot->getRelicDetails(0));
    // The details control is itself the icon's tooltip. When the relics go, both pointers must
    // become null together, or the icon would keep a tooltip for a relic the player no longer has.
    EXPECT_EQ(slot->getRelicDetails(0), slot->getRelicIcon(0)->GetToolTip());
    // The definition's icon name gets the prefix "relic.": mallLantern is looked up in the atlas
    // as relic.mallLantern.
    EXPECT_TRUE(sameImage(TextureAtlas::getTexture("relic.mallLantern", ""),
                          slot->getRelicIcon(0)->getIconLayer()->getPicture()));
    EXPECT_EQ(nullptr, slot->getRelicDetails(1));
    EXPECT_TRUE(warnings.contains("Failed to get relic CGO for \"relic.test.gone\""));
    player.relics.clear();
    slot->setPlayer(player);
    EXPECT_EQ(nullptr, slot->getRelicDetails(0));
    EXPECT_EQ(nullptr, slot->getRelicIcon(0)->GetToolTip());
}

TEST_F(LobbyMenuTest, ThePlayerMenuOffersWhatTheFriendsListAndTheVoiceChatAllow) {
    login();
    // The voice chat can mute only peers it knows. "s:2" is made known here; "s:9" at the end of
    // the test is left out on purpose.
    steam->getVoice()->addPeer("s:2");
    FriendEntry friendOf;
    friendOf.accountId = "s:3";
    friendOf.personaName = "Three";
    friendOf.status = 1;
    FriendEntry pending = friendOf;
    pending.accountId = "s:4";
    friends->list->setFriends({friendOf});
    friends->list->setPending({pending});
    friends->list->setBlocked({GameContract::PlayerIdentity{"s:5", "Five", ""}});
    // "s:2" is on no list and can be added. A friend and a pending friend are not offered ADD
    // FRIEND, and a blocked player gets UNBLOCK PLAYER in its place. The mute entry is there even
    // for ids that are not voice peers.
    const struct {
        const char* id;
        std::vector<std::string> entries;
    } cases[] = {
        {"s:2", {"PROFILE", "ADD FRIEND", "MUTE PLAYER"}},
        {"s:3", {"PROFILE", "MUTE PLAYER"}},
        {"s:4", {"PROFILE", "MUTE PLAYER"}},
        {"s:5", {"PROFILE", "UNBLOCK PLAYER", "MUTE PLAYER"}},
    };
    lobby->Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        panel(0)->setPlayer(member(c.id));
        EXPECT_EQ(c.entries, touchMenu(panel(0)));
        // Closed before the next case, or openItems would gather the entries of two menus.
        closeMenus();
    }

    // Muting lives in the voice chat: the menu follows it; muting one it does not know changes
    // nothing.
    Recorder mutes;
    lobby->onMutePlayer.AddInfoNoData(&mutes, &Recorder::text);
    registry.setName("s:2", "Two");
    panel(0)->setPlayer(member("s:2"));
    touchMenu(panel(0));
    clickItem("MUTE PLAYER");
    // The event carries one string, the account id and the shown name joined by a colon. The id
    // has a colon of its own, so the first colon does not end it.
    EXPECT_EQ((std::vector<std::string>{"s:2:Two"}), mutes.texts);
    steam->getVoice()->mute("s:2");
    EXPECT_EQ("UNMUTE PLAYER", touchMenu(panel(0)).back());
    closeMenus();
    steam->getVoice()->unmute("s:2");
    EXPECT_EQ("MUTE PLAYER", touchMenu(panel(0)).back());
    closeMenus();
    panel(0)->setPlayer(member("s:9"));
    // The voice chat has no peer of this id, so the menu still offers MUTE PLAYER.
    steam->getVoice()->mute("s:9");
    EXPECT_EQ("MUTE PLAYER", touchMenu(panel(0)).back());
    closeMenus();
}

TEST_F(LobbyMenuTest, ARenameOfTheShownPlayerReplacesTheNameAndOthersLeaveItAlone) {
    registry.setName("s:2", "Two");
    panel(0)->setPlayer(member("s:2"));
    EXPECT_EQ("Two", panel(0)->getNameLabel()->GetText());
    // A rename reaches the panel through the registry without another setPlayer, and the panel
    // must ignore an id that is not its own.
    registry.rename("s:3", "Three");
    EXPECT_EQ("Two", panel(0)->getNameLabel()->GetText());
    registry.rename("s:2", "Twofold Thirteen");
    // Cut like a name set at the start: "Twofold" is 7 characters, the space the eighth, and four
    // more letters make 12.
    EXPECT_EQ("Twofold Thir", panel(0)->getNameLabel()->GetText());
}

// A member's voice indicator follows the newest voice the voice chat heard from them: it shows
// from frame 0 when new voice arrives, cycles its four images at four per second, and hides half a
// second after the last voice; voice that comes again brings it back at frame 0. The voice comes
// from a second platform service over loopback, as from another player's machine.
TEST_F(LobbyMenuTest, TheVoiceIndicatorShowsHalfASecondAfterAMembersNewestVoice) {
    login();
    // The talker has a folder of its own, apart from the fixture's service, and it is declared
    // first so that it outlives the talker.
    testsupport::TempDir talkerDir;
    Platform::Service talker;
    Platform::Settings settings;
    settings.folder = talkerDir.path();
    talker.start(settings);
    // The voice chat knows players by the formatted account id, so the peer and the lobby member
    // are both made from the talker's real id.
    const std::string talkerId = SteamWorks::formatAccountId(talker.getUserId());
    // Tells the talker which port the fixture's service listens on, before the first packet is
    // sent.
    talker.setPeerPort(service.getUserId(), service.getPeerPort());
    VOIP* voice = steam->getVoice();
    voice->addPeer(talkerId);
    panel(1)->setPlayer(member(talkerId));
    TeamFrame* team = lobby->getTeamFrame();
    Gwen::Controls::ImagePanel* indicator = panel(1)->getVoiceIndicator();

    // What the talker says arrives with the voice chat's next read; the team frame's next frame
    // sees its time.
    const auto speak = [&] {
        const unsigned char packet[] = {0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
        float before = 0.0f, heard = 0.0f;
        bool muted = false;
        // The time of the newest voice is read before sending, so the loop can tell this packet
        // from one of an earlier call: it waits until the time grows.
        voice->getPeerState(talkerId, before, muted);
        talker.sendPacket(service.getUserId(), packet, sizeof packet, Platform::SendType::UnreliableNoDelay, 0);
        // Loopback delivery is quick, but may take seconds on a loaded machine.
        for (int i = 0; i < 6000; ++i) {
            // The order matters: the service takes in the packet, the voice chat reads it, and
            // then the peer's time can be asked. With a 5 ms sleep for each of 6000 rounds it
            // waits at least 30 seconds before giving up.
            service.runCallbacks();
            voice->update(0.125f);
            voice->getPeerState(talkerId, heard, muted);
            if (heard > before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    // Frames of an eighth of a second: (visible, image index) after each.
    const auto run = [&](int frames) {
        // However many rounds speak needed, the expected frames stay exact, because the
        // indicator's clock moves only by the 0.125 s handed over here.
        std::vector<std::pair<bool, int> > seen;
        for (int i = 0; i < frames; ++i) {
            team->updateVoiceIndicators(0.125f);
            seen.emplace_back(indicator->IsVisible(), panel(1)->getVoiceImageIndex());
        }
        return seen;
    };

    // The indicator is checked with IsVisible, which needs the parents to be shown as well.
    lobby->Show();
    EXPECT_FALSE(indicator->IsVisible()) << "silent at first";
    EXPECT_FALSE(run(2)[1].first);
    ASSERT_TRUE(speak()) << "the voice never arrived";
    // Four images a second make two frames an image. After frames 1 to 4 the time is 0.125, 0.25,
    // 0.375 and 0.5 s; times four that is 0.5, 1, 1.5 and 2, so images 0, 1, 1, 2. The fifth frame
    // is past the half second and hides the indicator, and the index stays at 2.
    const std::vector<std::pair<bool, int> > expected = {{true, 0}, {true, 1}, {true, 1}, {true, 2}, {false, 2}, {false, 2}};
    EXPECT_EQ(expected, run(6));
    EXPECT_FALSE(panel(0)->getVoiceIndicator()->IsVisible()) << "another slot stays silent";

    // Voice again: from frame 0; more voice while it shows keeps the cycle going and renews the
    // half second.
    ASSERT_TRUE(speak());
    // The index stood at 2 while hidden and begins at 0 again. Three frames pass, one fewer than
    // it takes to hide.
    EXPECT_EQ((std::vector<std::pair<bool, int> >{{true, 0}, {true, 1}, {true, 1}}), run(3));
    ASSERT_TRUE(speak());
    // The cycle goes on from the three frames before: 0.5, 0.625, 0.75 and 0.875 s give images 2,
    // 2, 3, 3. The half second counts from the new voice, so there are again four visible frames
    // before it hides.
    EXPECT_EQ((std::vector<std::pair<bool, int> >{{true, 2}, {true, 2}, {true, 3}, {true, 3}, {false, 3}}), run(5));

    // After it has hidden, new voice starts again at frame 0.
    ASSERT_TRUE(speak());
    EXPECT_EQ((std::vector<std::pair<bool, int> >{{true, 0}}), run(1));
    talker.shutdown();
}

// The team frame and the level frame

TEST_F(LobbyMenuTest, ATeamContent400HighStacksThreePanels124HighFromY7) {
    TeamFrame* team = lobby->getTeamFrame();
    team->content->SetBounds(0, 0, 800, 400);
    // The layout is called directly on a content of known size, so the numbers do not depend on
    // the canvas or on a frame having run.
    team->layoutContent(team->content);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(7, panel(i)->X());
        // Four gaps of 7 leave 372 of the 400 pixels, and a third of that is 124. One panel and
        // one gap make a step of 131, so the tops are at 7, 138 and 269, and the last panel ends
        // at 393, 7 above the bottom.
        EXPECT_EQ(7 + i * 131, panel(i)->Y());
        EXPECT_EQ(124, panel(i)->Height());
        // The background's aspect (96 by 64) gives the width.
        EXPECT_EQ(186, panel(i)->Width());
    }
    // The first panel ends at 7 + 186 = 193, so the local player's panel begins at 200.
    EXPECT_EQ(panel(0)->Right() + 7, mainPanel()->X());
    EXPECT_EQ(800 - 7, team->getLeaveButton()->Right());
    EXPECT_EQ(400 - 7, team->getLeaveButton()->Bottom());
    EXPECT_EQ(team->getLeaveButton()->Y() - 7, team->getEnterButton()->Bottom());
    EXPECT_EQ(148, team->getEnterButton()->Width());
    EXPECT_EQ(7, team->getCountdown()->Y());
}

TEST_F(LobbyMenuTest, LeavingAloneIsAtOnceAndWithOthersOnlyAfterYes) {
    Recorder leaves;
    lobby->onLeaveLobby.AddVoid(&leaves, &Recorder::pressed);
    lobby->Show();
    lobby->initialize(lobbyWith({member("s:1")}));
    clickOn(lobby->getTeamFrame()->getLeaveButton());
    EXPECT_EQ(1, leaves.presses) << "alone: no question";

    // With another member in the lobby, the same button must now ask first.
    lobby->addPlayer(member("s:2"));
    // The dialog stands on the canvas or in its modal cover.
    std::function<ConfirmDialog*(Gwen::Controls::Base*)> find = [&](Gwen::Controls::Base* parent) -> ConfirmDialog* {
        // Searches depth first at any depth and takes only a visible dialog, so one that was
        // answered but not yet deleted is passed over. It is a std::function because the lambda
        // has to call itself by name.
        for (Gwen::Controls::Base* child : parent->GetChildren()) {
            if (auto* found = dynamic_cast<ConfirmDialog*>(child))
                if (found->IsVisible()) return found;
            if (ConfirmDialog* inner = find(child)) return inner;
        }
        return nullptr;
    };
    const auto dialog = [&] { return find(canvas); };
    // "No" comes first: the count is 1 from leaving alone, and it ends at 2 only if "No" added
    // nothing and "Yes" added one.
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        clickOn(lobby->getTeamFrame()->getLeaveButton());
        ConfirmDialog* asked = dialog();
        ASSERT_NE(nullptr, asked);
        EXPECT_EQ("LEAVE LOBBY?", asked->titleLabel->GetText());
        EXPECT_EQ("Are you sure you want to leave the lobby?", asked->messageLabel->GetText());
        // The casts give both branches one type, as the conditional needs.
        clickOn(std::string(answer) == "Yes" ? static_cast<Gwen::Controls::Base*>(asked->okButton)
                                             : static_cast<Gwen::Controls::Base*>(asked->cancelButton));
        EXPECT_EQ(nullptr, dialog());
    }
    EXPECT_EQ(2, leaves.presses) << "only Yes leaves";
}

TEST_F(LobbyMenuTest, EnterLevelStopsTheCountdownAndRaisesItsEvent) {
    Recorder enters;
    lobby->onEnterLevel.AddVoid(&enters, &Recorder::pressed);
    lobby->Show();
    CountdownPanel* countdown = lobby->getTeamFrame()->getCountdown();
    // The flag is set by hand, so the test needs neither a lobby record with a timer nor any
    // waiting.
    countdown->running = true;
    clickOn(lobby->getTeamFrame()->getEnterButton());
    EXPECT_FALSE(countdown->running);
    EXPECT_EQ(1, enters.presses);
    EXPECT_EQ("GAME STARTS IN", countdown->titleLabel->GetText());
}

TEST_F(LobbyMenuTest, TheLevelFrameShowsAnIdOfTheLevelFormAsItsPictureAndRefusesEmptyOrRepeatedIds) {
    testsupport::CaptureAppender errors;
    LobbyLevelFrame* frame = lobby->getLevelFrame();
    // The steps build on one another on the same frame; a refused id must leave the picture and
    // title of the step before.
    const struct {
        const char* id;
        bool accepted;
        const char* picture;
        const char* title;
    } steps[] = {
        {"t1.p2.q3.4", true, "level.t1.p2.q3.4", "T1.P2.Q3.4"},
        {"t1.p2.q3.4", false, "level.t1.p2.q3.4", "T1.P2.Q3.4"},
        {"field", true, "level.t1.p2.q3.4", "THE FIELD, PART ONE"},
        {"", false, "level.t1.p2.q3.4", "THE FIELD, PART ONE"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        // An id of the level form gives its own picture, "level." plus the id, and its capitals as
        // the title. "field" is accepted and takes its title from the definition's name and
        // sub-name, but the picture stays that of the earlier level.
        EXPECT_EQ(step.accepted, frame->setLevel(step.id));
        EXPECT_EQ(step.picture, frame->getPictureName());
        EXPECT_EQ(step.title, frame->getLevelTitle());
    }
    EXPECT_TRUE(errors.contains("Cannot set level name to nothing."));
    // The asset id is "level." plus the last accepted id; the refused empty one did not replace
    // it.
    EXPECT_EQ("level.field", lobby->getLevelAssetId());
    EXPECT_EQ("THE FIELD, PART ONE", lobby->getLevelTitle());
}

// The lobby menu

TEST_F(LobbyMenuTest, InitializeSeparatesTheLocalPlayerAndFillsAtMostThreePanelsInOrder) {
    const struct {
        const char* what;
        std::vector<GameContract::PlayerInfo> players;
        std::vector<std::string> panels;
        std::vector<std::string> others;
    } cases[] = {
        {"four players", {member("s:2"), member("s:1"), member("s:3"), member("s:4")},
         {"s:2", "s:3", "s:4"}, {"s:2", "s:3", "s:4"}},
        {"alone", {member("s:1")}, {"", "", ""}, {}},
        {"five players: the fourth other stays unseen",
         {member("s:1"), member("s:2"), member("s:3"), member("s:4"), member("s:5")},
         {"s:2", "s:3", "s:4"}, {"s:2", "s:3", "s:4", "s:5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case calls initialize on the same lobby, so a new record must replace the old list:
        // "alone" has to empty the three panels the case before it filled.
        lobby->initialize(lobbyWith(c.players));
        EXPECT_EQ(c.panels, panelIds());
        EXPECT_EQ(c.others, otherIds());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.panels[i].empty(), panel(i)->isEmptySlot()) << i;
        // The local player is found by id and not by position: it stands second in the first case.
        EXPECT_EQ("s:1", lobby->getOwnRecord().userId);
    }
}

// A scripted player tells a member's name from its own by the panel it stands in: the control
// listing names each member panel and the local player's panel.
TEST_F(LobbyMenuTest, TheListingTellsAMembersPanelFromTheLocalPlayersOwn) {
    lobby->initialize(lobbyWith({member("s:1"), member("s:2")}));
    lobby->Show();
    settle();
    const std::string listing = ControlListing::describe(canvas);
    // The tab ends the path and another follows the text, so a search matches a whole name and not
    // the beginning of a longer one.
    const std::string team = "TeamFrame/Content/TeamPlayerPanel/NameLabel\t";
    const std::string own = "TeamFrame/Content/MainPlayerPanel/NameLabel\t";
    // From here on this string hides the helper function of the same name in the test.
    const std::string member = panel(0)->getNameLabel()->GetText();
    const std::string self = mainPanel()->getNameLabel()->GetText();
    ASSERT_FALSE(member.empty());
    // If the two names were equal, the listing could not show which panel a name belongs to.
    ASSERT_NE(member, self);
    EXPECT_NE(std::string::npos, listing.find(team + member + "\t")) << listing;
    EXPECT_NE(std::string::npos, listing.find(own + self + "\t")) << listing;
    EXPECT_EQ(std::string::npos, listing.find(team + self + "\t")) << listing;
    // The two free slots are member panels too.
    const std::string free = panel(1)->getNameLabel()->GetText();
    size_t count = 0;
    // Counts the occurrences by searching again from one character past the last hit. One of the
    // three member panels is taken by "s:2", so two free ones remain.
    for (size_t at = listing.find(team + free + "\t"); at != std::string::npos;
         at = listing.find(team + free + "\t", at + 1))
        ++count;
    EXPECT_EQ(2u, count) << listing;
}

TEST_F(LobbyMenuTest, OnlyARecordWithSecondsLeftShowsTheCountdown) {
    const struct {
        bool open;
        int seconds;
        bool shown;
    } cases[] = {{true, 42, true}, {true, 0, false}, {true, -1, false}, {false, 42, false}};
    // A countdown needs both the flag and more than 0 seconds. The first case shows it, so the
    // later ones also check that a new record hides it again.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << ", seconds " << c.seconds);
        GameContract::LobbyInfo info = lobbyWith({member("s:1")});
        info.hasTimer = c.open;
        info.timer = c.seconds;
        lobby->initialize(info);
        EXPECT_EQ(c.shown, !lobby->getTeamFrame()->getCountdown()->IsHidden());
    }
}

TEST_F(LobbyMenuTest, AddsChangesAndRemovalsKeepTheOrderAndTheLocalRecordApart) {
    testsupport::CaptureAppender log;
    lobby->initialize(lobbyWith({member("s:1"), member("s:2")}));
    // The steps run in order on one lobby, each starting from the list the one before it left.
    // Being functions, they are called inside the loop and not when the table is built.
    const struct {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> panels;
        const char* logged;
    } steps[] = {
        {"add", [&] { lobby->addPlayer(member("s:3")); }, {"s:2", "s:3", ""}, nullptr},
        {"add", [&] { lobby->addPlayer(member("s:4")); }, {"s:2", "s:3", "s:4"}, nullptr},
        {"a repeated add", [&] { lobby->addPlayer(member("s:3", "character.a.01")); }, {"s:2", "s:3", "s:4"},
         "Player s:3 re-added to lobby"},
        {"remove the second of three", [&] { lobby->removePlayer("s:3"); }, {"s:2", "s:4", ""}, nullptr},
        {"remove the local player", [&] { lobby->removePlayer("s:1"); }, {"s:2", "s:4", ""}, nullptr},
        {"the local record changes", [&] { lobby->updatePlayer(member("s:1", "character.squire.01",
                                                                     "character.knight.01")); },
         {"s:2", "s:4", ""}, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Emptied before each step, or the message of the repeated add would still be found in the
        // steps after it.
        log.clear();
        step.run();
        // A repeated add keeps the player's place and makes no second entry. Removing "s:3" moves
        // "s:4" up into its slot, while removing the local player or changing its record leaves
        // these panels alone.
        EXPECT_EQ(step.panels, panelIds());
        if (step.logged) EXPECT_TRUE(log.contains(step.logged));
        else EXPECT_FALSE(log.contains("re-added"));
    }
    // The first other player still has the hero it joined with: the change to "s:1" went to the
    // local record and the local player's panel.
    EXPECT_EQ("character.knight.01", lobby->getOthers()[0].characterId);
    EXPECT_EQ("character.squire.01", mainPanel()->getMainBox()->getCharacter());
    EXPECT_EQ("character.squire.01", lobby->getOwnRecord().characterId);
}

TEST_F(LobbyMenuTest, AMainHeroNoLongerOwnedBecomesTheFirstOtherOwnedHeroWithAWarning) {
    testsupport::CaptureAppender warnings;
    // The knight is not among the owned heroes, but the alternate, character.a.01, is. It is also
    // the first in the list, yet it is already taken as the alternate, so the main hero becomes
    // the next one, character.b.01.
    model->setCharacters({owned("character.a.01"), owned("character.b.01"), owned("character.c.01")});
    lobby->initialize(lobbyWith({member("s:1", "character.knight.01", "character.a.01")}));
    EXPECT_EQ("character.b.01", lobby->getOwnRecord().characterId);
    EXPECT_EQ("character.a.01", lobby->getOwnRecord().alternateCharacterId);
    EXPECT_EQ("character.b.01", mainPanel()->getMainBox()->getCharacter());
    // The replacement reaches the record, the panel and the model alike; if one kept the knight
    // they would disagree about the hero in play.
    EXPECT_EQ("character.b.01", model->primaryCharacterId);
    EXPECT_TRUE(warnings.contains("Last character played no longer available: character.knight.01"));
    EXPECT_FALSE(warnings.contains("Last alternate character"));
}

TEST_F(LobbyMenuTest, TheLocalRecordsUpgradeLevelsAndRelicsReachTheModel) {
    GameContract::PlayerInfo own = member("s:1");
    own.attackUpgrade = 2;
    own.healthUpgrade = 3;
    own.relics = {"relic.test.seal"};
    lobby->initialize(lobbyWith({own}));
    // Starting from -1, a value the call did not write cannot pass for a level.
    int attack = -1, health = -1;
    ASSERT_TRUE(model->getUpgrades("character.knight.01", attack, health));
    EXPECT_EQ(2, attack);
    EXPECT_EQ(3, health);
    EXPECT_EQ(3, mainPanel()->getMainBox()->getHealthGroup()->getLevel());
    // The model holds three relic slots, so one relic is followed by two empty strings.
    EXPECT_EQ((std::vector<std::string>{"relic.test.seal", "", ""}), model->getRelics());
    EXPECT_EQ("relic.test.seal", mainPanel()->getRelicButton(0)->getRelicId());
}

TEST_F(LobbyMenuTest, ChatLinesAreEscapedAndOnlyOtherPlayersLinesCarryTheirSender) {
    Recorder senders;
    chat->onPlayerLine.AddInfoNoData(&senders, &Recorder::text);
    // The name holds a colour tag of its own, which would recolour the line if it went in as it
    // is.
    registry.setName("s:2", "[c=#ff0000]Red");
    lobby->addChatMessage("s:2", "hello [b]");
    lobby->addChatMessage("s:1", "mine");
    const std::vector<Gwen::Controls::Label*> lines = chat->getHistory()->getLines();
    ASSERT_EQ(2u, lines.size());
    const std::string first = lines[0]->GetText();
    // The line begins with a real colour tag put there by the chat, so escaping applies to the
    // name and the text and not to the whole line.
    EXPECT_EQ(0u, first.find("[c=#")) << first;
    EXPECT_EQ(std::string::npos, first.find("[c=#ff0000]Red")) << "the name's markup is escaped: " << first;
    EXPECT_EQ(std::string::npos, first.find("hello [b]")) << "the text's markup is escaped: " << first;
    EXPECT_EQ((std::vector<std::string>{"s:2"}), senders.texts) << "the local player's line has no sender";
}

TEST_F(LobbyMenuTest, SlashOpensTheChatInputWithTheSlashTyped) {
    lobby->Show();
    settle();
    ASSERT_EQ(static_cast<Gwen::Controls::Base*>(lobby->getTeamFrame()->getEnterButton()), Gwen::Input::GetKeyboardFocus()) << "shown, Enter Level has the focus";
    // The character goes to the canvas as typed input while a button has the focus, so it is the
    // lobby that has to catch it and open the chat.
    canvas->InputCharacter('/');
    // Exactly one slash: the character that opens the input is neither lost nor typed twice.
    EXPECT_EQ("/", chat->getInput()->getEntry()->GetText());
    EXPECT_EQ(static_cast<Gwen::Controls::Base*>(chat->getInput()->getEntry()), Gwen::Input::GetKeyboardFocus());
}

} // namespace LobbyMenuTest
