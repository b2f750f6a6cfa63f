// The play screen (the CREATE tab) with the client as the executable builds it, logged in to the
// in-process server through the login screen with real SDL input, and the test's own level
// definitions ("t1.p2.q1.1" with six goals, two hidden; "t1.p10.q1.1"; "t1.p3.q1.1" without goals)
// beside the sample's: the level list's order, selection and goal counts, the level frame's goals
// and its CHANGE LEVEL / SELECT LEVEL round, the party chat typed as a player types it, the party
// as the session's group callbacks reach the hub, a member's chat line's name menu, the own
// portrait's avatar choice sent to the session, the friend chat window's authors, and the screen's
// layout.
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "client/uires/TouchTextBox.h"
#include "panels/Avatar.h"
#include "panels/Notification.h"
#include "panels/LobbyMenu.h"
#include "panels/PlayMenu.h"
#include "resource/ResourceLocation.h"
#include "util/Configuration.h"

#include "MenuClientFixture.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace clientplaymenu {

using GameClient::ChatFrame;
using GameClient::LevelFrame;
using GameClient::LevelListItem;
using GameClient::LevelScroller;
using GameClient::PartyFrame;
using GameClient::PlayMenu;

GameContract::GroupMember member(const std::string& id, const std::string& name, bool leader) {
    GameContract::GroupMember m;
    m.userId = id;
    m.userName = name;
    m.leader = leader;
    return m;
}

class ClientPlayMenu : public clienttest::MenuClientFixture {
protected:
    ClientPlayMenu() : clienttest::MenuClientFixture(1, false) {}
    void prepareClient() override {
        // The test's level and goal definitions join the sample's before the preload looks for them.
        fixtures = new eng::DirectoryResourceLocator(THQ_TEST_CGO_FIXTURES);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::CGO.kind, fixtures);
    }
    void SetUp() override {
        MenuClientFixture::SetUp();
        if (setUpStopped()) return;
        ASSERT_TRUE(playMenu());
        ASSERT_TRUE(runUntil([this] { return playMenu()->IsVisible(); }, 10));
        ticks(3);
    }
    void TearDown() override {
        MenuClientFixture::TearDown();
        if (fixtures) eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::CGO.kind, fixtures);
    }

    PlayMenu* playMenu() const {
        GameClient::MainMenu* menu = hub->getMainMenu();
        return menu ? dynamic_cast<PlayMenu*>(menu->getPlayMenu()) : nullptr;
    }
    LevelFrame* levelFrame() const { return playMenu()->getLevelFrame(); }
    LevelScroller* scroller() const { return levelFrame()->getScroller(); }
    PartyFrame* partyFrame() const { return playMenu()->getPartyFrame(); }
    ChatFrame* chatFrame() const { return playMenu()->getChatFrame(); }
    std::string ownId() const { return client->getUserName(); }

    // The levels as the hub hands them over, completing "alpha" of t1.p2.q1.1, "charlie" and the
    // hidden "echo" of t1.p10.q1.1, and a goal of the goal-less t1.p3.q1.1.
    void giveLevels(bool force) {
        GameContract::CompletedGoals completed;
        completed["t1.p2.q1.1"] = {"goal.test.alpha"};
        completed["t1.p10.q1.1"] = {"goal.test.echo"};
        completed["t1.p3.q1.1"] = {"goal.test.bravo"};
        completed["field"] = {"goal.field.wolf"};
        levelFrame()->setLevels({"t1.p2.q1.1", "field", "t9.p9.q9.9", "t1.p10.q1.1", "t1.p3.q1.1"}, completed, force);
        ticks(2);
    }

    std::vector<std::string> itemIds() const {
        std::vector<std::string> ids;
        for (LevelListItem* item : scroller()->getItems()) ids.push_back(item->getLevelId());
        return ids;
    }
    std::vector<std::string> chatLines() const {
        std::vector<std::string> lines;
        for (Gwen::Controls::Label* line : chatFrame()->getHistory()->getLines()) lines.push_back(line->GetText());
        return lines;
    }
    std::vector<std::string> goalTexts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < LevelFrame::GOAL_SLOTS; ++i)
            if (levelFrame()->getGoalLabel(i)->IsVisible()) texts.push_back(levelFrame()->getGoalLabel(i)->GetText());
        return texts;
    }
    std::string tooltipOf(int slot) const {
        auto* tip = dynamic_cast<Gwen::Controls::Label*>(levelFrame()->getGoalIcon(slot)->GetToolTip());
        return tip ? tip->GetText() : std::string();
    }

    static void collectMenuItems(Gwen::Controls::Base* control, std::vector<Gwen::Controls::MenuItem*>& items) {
        if (auto* item = dynamic_cast<Gwen::Controls::MenuItem*>(control)) {
            items.push_back(item);
            return;
        }
        for (Gwen::Controls::Base* child : control->GetChildren()) collectMenuItems(child, items);
    }
    // As main does: the engine's asset reader on a communicator of its own (the in-process server
    // builds a lobby's level with it).
    testsupport::AssetReaderScope assetReader;
    eng::Handle<eng::ResourceLocator> fixtures;
};

// The same, logged in to a scripted session server that may play hardcore and refuses to set it.
class ClientPlayMenuScripted : public ClientPlayMenu {
protected:
    void prepareClient() override {
        ClientPlayMenu::prepareClient();
        testsupport::InitialState state;
        state.profile.userName = "Tester";
        GameContract::CharacterDesc knight;
        knight.sgoId = "character.knight.01";
        state.heroes.push_back(knight);
        state.levels.levels = {"field", "t1.p2.q1.1"};
        state.levels.hardcore = true;
        scriptedServer.reset(new testsupport::ScriptedSession(state));
        scripted().session->script("groupSetHardcore",
                                   testsupport::refuse(GameContract::FailureException("no hardcore today")));
    }
};

// Levels

TEST_F(ClientPlayMenu, LevelsListInByteOrderWithTheirGoalCountsAndKeepTheSelectionUnlessForced) {
    if (HasFatalFailure()) return;
    testsupport::CaptureAppender capture;
    client->getConfiguration()->setLastLevel("t1.p10.q1.1");
    giveLevels(true);
    EXPECT_TRUE(capture.contains("Removing level \"t9.p9.q9.9\" from selector: Level CGO not found!"));
    EXPECT_EQ((std::vector<std::string>{"field", "t1.p10.q1.1", "t1.p2.q1.1", "t1.p3.q1.1"}), itemIds())
        << "byte order: p10 before p2; the level without a definition is dropped";
    const struct {
        const char* id;
        const char* goals;
    } counts[] = {{"field", "ALL GOALS COMPLETE"},
                  {"t1.p10.q1.1", "1 OF 3 GOALS COMPLETE"},
                  {"t1.p2.q1.1", "1 OF 6 GOALS COMPLETE"},
                  {"t1.p3.q1.1", "NO GOALS"}};
    for (const auto& count : counts)
        EXPECT_EQ(count.goals, scroller()->findItem(count.id)->getGoalsLabel()->GetText()) << count.id;
    EXPECT_EQ(scroller()->findItem("t1.p2.q1.1"), scroller()->findItem("level.t1.p2.q1.1"));
    EXPECT_EQ(nullptr, scroller()->findItem("t9.p9.q9.9"));
    EXPECT_EQ("t1.p10.q1.1", scroller()->getSelectedLevel()) << "forced: the last level wins";
    EXPECT_EQ("t1.p10.q1.1", playMenu()->getSelectedLevel());

    // The player picks another row in the list: a rebuild keeps it, a forced one goes back to the
    // last level.
    click(levelFrame()->getChangeButton());
    ASSERT_TRUE(levelFrame()->isSelectorOpen());
    click(scroller()->findItem("t1.p2.q1.1")->getPicture());
    EXPECT_EQ("t1.p2.q1.1", scroller()->getSelectedLevel());
    EXPECT_TRUE(scroller()->findItem("t1.p2.q1.1")->isSelected());
    EXPECT_FALSE(scroller()->findItem("t1.p10.q1.1")->isSelected());
    giveLevels(false);
    EXPECT_EQ("t1.p2.q1.1", scroller()->getSelectedLevel());
    giveLevels(true);
    EXPECT_EQ("t1.p10.q1.1", scroller()->getSelectedLevel());
}

TEST_F(ClientPlayMenu, TheLevelFrameShowsFourVisibleGoalsAndSelectLevelFiresOnlyOnAChange) {
    if (HasFatalFailure()) return;
    client->getConfiguration()->setLastLevel("t1.p2.q1.1");
    giveLevels(true);
    ASSERT_EQ("t1.p2.q1.1", levelFrame()->getCurrentLevel());
    EXPECT_EQ("ASHEN ROAD", levelFrame()->getTitle()->getName());
    EXPECT_EQ("ASHEN ROAD, PART TWO", levelFrame()->getTitle()->getFullName());
    // Six goals, two hidden and not complete: the four visible in description order.
    EXPECT_EQ((std::vector<std::string>{"Alpha: reach the gate", "Bravo: light the beacons",
                                        "Charlie: keep the squire alive", "Delta: open the chest"}),
              goalTexts());
    EXPECT_EQ("icon.goal.complete", levelFrame()->getGoalIconName(0));
    EXPECT_EQ("Goal Complete!", tooltipOf(0));
    EXPECT_EQ("Reward: XP", tooltipOf(1));
    EXPECT_EQ("Reward: Life", tooltipOf(2));
    EXPECT_EQ("Reward: Relic", tooltipOf(3));
    EXPECT_TRUE(levelFrame()->getGoalsTitle()->IsVisible());

    int fired = 0;
    std::string chosen;
    struct Listener : Gwen::Event::Handler {
        int* fired;
        std::string* chosen;
        void onSelected(const Gwen::Event::Information& info) {
            ++*fired;
            *chosen = info.String;
        }
    } listener;
    listener.fired = &fired;
    listener.chosen = &chosen;
    levelFrame()->onLevelSelected.AddInfoNoData(&listener, &Listener::onSelected);

    // SELECT LEVEL on the current level hides the list and fires nothing.
    click(levelFrame()->getChangeButton());
    ASSERT_TRUE(levelFrame()->isSelectorOpen());
    click(levelFrame()->getSelector()->getSelectButton());
    EXPECT_FALSE(levelFrame()->isSelectorOpen());
    EXPECT_EQ(0, fired);

    // Another level: its complete hidden goal shows its description after the visible ones.
    click(levelFrame()->getChangeButton());
    click(scroller()->findItem("t1.p10.q1.1")->getPicture());
    click(levelFrame()->getSelector()->getSelectButton());
    EXPECT_EQ(1, fired);
    EXPECT_EQ("t1.p10.q1.1", chosen);
    EXPECT_EQ((std::vector<std::string>{"Alpha: reach the gate", "Charlie: keep the squire alive",
                                        "Echo: find the hidden shrine"}),
              goalTexts());
    EXPECT_EQ("Reward: Coins", tooltipOf(0)) << "an icon.goal.gold goal not yet complete";
    EXPECT_EQ("Goal Complete!", tooltipOf(2));
    EXPECT_FALSE(levelFrame()->getGoalIcon(3)->IsVisible());

    // A level without goals hides the heading and every row.
    EXPECT_TRUE(levelFrame()->selectLevel("t1.p3.q1.1"));
    EXPECT_TRUE(goalTexts().empty());
    EXPECT_FALSE(levelFrame()->getGoalsTitle()->IsVisible());
    EXPECT_FALSE(levelFrame()->selectLevel("t1.p3.q1.1")) << "the current level again";
}

// Chat

// Local play has nobody to talk to: the main menu disables the chat, which shows so (its title
// greyed, the send button off) and takes nothing, on the CREATE page and in the lobby alike: a click
// on its line places no caret and takes no focus, "/" and letters put nothing in, and Return sends
// nothing, so no "Player: /" line comes back.
TEST_F(ClientPlayMenu, InLocalPlayTheChatShowsDisabledAndTakesNoInputHereOrInTheLobby) {
    if (HasFatalFailure()) return;
    ChatFrame* chat = chatFrame();
    GameClient::TouchTextBox* entry = chat->getInput()->getEntry();
    ASSERT_TRUE(chat->IsDisabled());
    EXPECT_TRUE(chat->getInput()->IsDisabled());
    EXPECT_TRUE(entry->IsDisabled());
    EXPECT_TRUE(chat->getInput()->getSendButton()->IsDisabled());

    const auto triesToType = [&] {
        click(entry);
        EXPECT_FALSE(entry->HasFocus()) << "the click gave the line the focus";
        typeText("/");
        typeText("hi");
        EXPECT_FALSE(entry->HasFocus()) << "the slash gave the line the focus";
        pressKey(SDL_SCANCODE_RETURN);
        ticks(10);
        EXPECT_EQ("", entry->GetText());
        EXPECT_FALSE(entry->HasFocus());
        EXPECT_TRUE(chatLines().empty()) << ::testing::PrintToString(chatLines());
    };
    {
        SCOPED_TRACE("CREATE");
        triesToType();
    }

    // START GAME: the field's lobby, the same chat moved into it, still disabled.
    levelFrame()->selectLevel("field");
    click(partyFrame()->getStartButton());
    ASSERT_TRUE(runUntil([&] { return hub->getLobbyMenu() && hub->getLobbyMenu()->IsVisible(); }, 20))
        << "the lobby never showed: " << message();
    ASSERT_TRUE(runUntil([&] { return bool(client->getSession()->getLobby()); }, 10));
    ticks(3);
    ASSERT_TRUE(chat->IsVisible());
    EXPECT_TRUE(chat->IsDisabled());
    {
        SCOPED_TRACE("lobby");
        triesToType();
        // A line the lobby had sent would have come back from the server by now.
        runUntil([] { return false; }, 1);
        EXPECT_TRUE(chatLines().empty()) << ::testing::PrintToString(chatLines());
    }
}

TEST_F(ClientPlayMenu, TypedLinesShowAloneBlankLinesSendNothingAndTheHistoryKeepsAHundred) {
    if (HasFatalFailure()) return;
    // The main menu disables the chat in local play; an online login enables it.
    chatFrame()->SetDisabled(false);
    GameClient::TouchTextBox* entry = chatFrame()->getInput()->getEntry();
    GameClient::IconButton* send = chatFrame()->getInput()->getSendButton();

    // "/" while the play menu has the focus starts a slash command in the chat entry.
    typeText("/");
    EXPECT_EQ("/", entry->GetText());
    EXPECT_EQ(entry, Gwen::Input::GetKeyboardFocus());
    EXPECT_FALSE(send->IsDisabled()) << "the send button follows non-blank text";

    pressKey(SDL_SCANCODE_BACKSPACE);
    typeText("   ");
    EXPECT_TRUE(send->IsDisabled());
    pressKey(SDL_SCANCODE_RETURN);
    EXPECT_EQ("", entry->GetText()) << "a blank line only clears the entry";
    EXPECT_TRUE(chatLines().empty());

    // Alone, a typed line shows at once under the player's name, in the leader's colour, escaped.
    typeText("hi [b]all");
    pressKey(SDL_SCANCODE_RETURN);
    const std::string name = client->getPersonaRegistry()->getName(ownId());
    ASSERT_EQ(1u, chatLines().size());
    EXPECT_EQ("[c=#FFD800FF]" + GameClient::escapeMarkup(name) + ":[/c] [c=#ffffff]hi \\[b\\]all[/c]",
              chatLines()[0]);

    for (int i = 0; i < 100; ++i) chatFrame()->addMessage("", "line " + std::to_string(i), Gwen::Color());
    const std::vector<std::string> lines = chatLines();
    ASSERT_EQ(100u, lines.size()) << "the 101st line drops the first";
    EXPECT_EQ("line 0", lines.front());
    EXPECT_EQ("line 99", lines.back());
}

TEST_F(ClientPlayMenu, AFriendsChatWindowShowsWhoWroteEachLine) {
    if (HasFatalFailure()) return;
    client->getPersonaRegistry()->setName("s:77", "Bob");
    hub->friendChat("s:77", "hello [there]");
    GameClient::FriendChatManager* chats = hub->getFriendChatManager();
    ASSERT_TRUE(chats);
    GameClient::SimpleChatWindow* window = chats->getWindows().at("s:77");
    EXPECT_EQ("CHAT - Bob", window->getTitleLabel()->GetText());
    EXPECT_EQ((std::vector<std::string>{"[c=#87b921]Bob:[/c] [c=#ffffff]hello \\[there\\][/c]"}), window->getLines());
}

// Party

TEST_F(ClientPlayMenu, AlonePartyMembersAndTheLobbyQuestion) {
    if (HasFatalFailure()) return;
    // Alone in local play.
    EXPECT_FALSE(playMenu()->isInGroup());
    EXPECT_TRUE(playMenu()->isPartyLeader());
    EXPECT_EQ("CANCEL PARTY", partyFrame()->getLeaveButton()->GetText());
    EXPECT_TRUE(partyFrame()->getLeaveButton()->IsDisabled());
    EXPECT_FALSE(partyFrame()->getStartButton()->IsDisabled());
    for (int i = 1; i < PartyFrame::SLOTS; ++i)
        EXPECT_EQ("Offline", partyFrame()->getSlot(i)->getNameLabel()->GetText()) << i;
    EXPECT_FALSE(partyFrame()->getSlot(0)->getLeaderLabel()->IsVisible()) << "no LEADER mark alone";
    partyFrame()->getSlot(0)->OnMenuArrow();
    ASSERT_TRUE(partyFrame()->getSlot(0)->getOpenMenu());
    EXPECT_TRUE(partyFrame()->getSlot(0)->getOpenMenu()->GetChildren().empty()) << "the own slot's menu is empty";
    partyFrame()->getSlot(0)->getOpenMenu()->DelayedDelete();
    ticks(2);

    // A party led by another player: members listed leader first, then by name ignoring case.
    client->getPersonaRegistry()->setName("s:10", "Zed");
    client->getPersonaRegistry()->setName("s:11", "amy");
    client->getPersonaRegistry()->setName("s:12", "Bob");
    GameContract::GroupInfo info;
    info.members = {member("s:12", "Bob", false), member(ownId(), "Me", false), member("s:11", "amy", false),
                    member("s:10", "Zed", true)};
    info.level = "t1.p2.q1.1";
    info.hardcore = false;
    hub->groupInit(info);
    ticks(2);
    ASSERT_TRUE(playMenu()->isInGroup());
    EXPECT_FALSE(playMenu()->isPartyLeader());
    const std::vector<GameContract::GroupMember>& members = playMenu()->getMembers();
    ASSERT_EQ(4u, members.size());
    EXPECT_EQ("s:10", members[0].userId);
    EXPECT_EQ("s:11", members[1].userId);
    EXPECT_EQ("s:12", members[2].userId);
    EXPECT_EQ((std::vector<std::string>{"Bob has joined the group", "Welcome to the group! Zed is leading.",
                                        "amy has joined the group"}),
              chatLines());
    EXPECT_EQ("PLEASE WAIT", partyFrame()->getStartButton()->GetText());
    EXPECT_TRUE(partyFrame()->getStartButton()->IsDisabled());
    EXPECT_TRUE(partyFrame()->normalButton->IsDisabled());
    EXPECT_TRUE(partyFrame()->hardcoreButton->IsDisabled());
    EXPECT_FALSE(levelFrame()->getChangeButton()->IsVisible()) << "CHANGE LEVEL is the leader's";

    // A listed id again changes no line; a new member adds one.
    hub->groupAdd(member("s:12", "Bobby", false));
    EXPECT_EQ(3u, chatLines().size());
    client->getPersonaRegistry()->setName("s:13", "Cy");
    hub->groupAdd(member("s:13", "Cy", false));
    ASSERT_EQ(4u, chatLines().size());
    EXPECT_EQ("Cy has joined the group", chatLines().back());

    // The leader enters a lobby: the member is asked and "Start Game" pulses.
    playMenu()->askEnterLobby();
    ticks(2);
    GameClient::ConfirmDialog* ask = question("ENTER LOBBY?");
    ASSERT_TRUE(ask);
    EXPECT_FALSE(partyFrame()->getStartButton()->IsDisabled());
    EXPECT_EQ("START GAME", partyFrame()->getStartButton()->GetText());
    EXPECT_TRUE(partyFrame()->getStartButton()->isPulsing());
    click(ask->cancelButton);
    ticks(2);
}

TEST_F(ClientPlayMenu, ALeaderSeesJoinLinesAndTheScreenSplitsAtSixtyPercent) {
    if (HasFatalFailure()) return;
    GameContract::GroupInfo info;
    info.members = {member(ownId(), "Me", true), member("s:21", "Bea", false)};
    client->getPersonaRegistry()->setName("s:21", "Bea");
    hub->groupInit(info);
    ticks(2);
    EXPECT_TRUE(playMenu()->isPartyLeader());
    EXPECT_EQ((std::vector<std::string>{"Bea has joined the group"}), chatLines());
    EXPECT_TRUE(partyFrame()->getSlot(0)->getLeaderLabel()->IsVisible());
    EXPECT_FALSE(partyFrame()->getLeaveButton()->IsDisabled());
    hub->groupRemove("s:21");
    EXPECT_EQ("Bea has left the group", chatLines().back());

    const float scale = playMenu()->GetScale();
    playMenu()->SetScale(1.0f);
    playMenu()->SetBounds(0, 0, 1000, 500);
    playMenu()->Layout(playMenu()->GetSkin());
    const Gwen::Rect level = levelFrame()->GetBounds();
    const Gwen::Rect party = partyFrame()->GetBounds();
    EXPECT_EQ((std::vector<int>{0, 0, 595, 295}), (std::vector<int>{level.x, level.y, level.w, level.h}));
    EXPECT_EQ((std::vector<int>{605, 0, 395, 295}), (std::vector<int>{party.x, party.y, party.w, party.h}));
    playMenu()->SetScale(scale);
}

TEST_F(ClientPlayMenuScripted, ALeaderSendsItsChoicesToTheGroupAndARefusedHardcoreShowsAnError) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([this] { return scripted().callback(); }, 10));
    GameContract::GroupInfo info;
    info.members = {member(ownId(), "Tester", true)};
    scripted().callback()->groupInit(info);
    ASSERT_TRUE(runUntil([this] { return playMenu()->isInGroup() && playMenu()->isPartyLeader(); }, 5));

    // A new member: the leader sends its level again.
    scripted().callback()->groupAdd(member("s:31", "Dana", false));
    ASSERT_TRUE(runUntil([this] { return scripted().session->count("groupSelectLevel") == 1; }, 5));
    std::string level;
    ASSERT_TRUE(scripted().session->read("groupSelectLevel", level));
    EXPECT_EQ(playMenu()->getSelectedLevel(), level);
    EXPECT_EQ("Dana has joined the group", chatLines().back());

    // HARDCORE: sent to the group, refused, and the refusal shown.
    ASSERT_FALSE(partyFrame()->hardcoreButton->IsDisabled());
    click(partyFrame()->hardcoreButton);
    ASSERT_TRUE(runUntil([this] { return scripted().session->count("groupSetHardcore") == 1; }, 5));
    bool hardcore = false;
    ASSERT_TRUE(scripted().session->read("groupSetHardcore", hardcore));
    EXPECT_TRUE(hardcore);
    EXPECT_TRUE(client->getConfiguration()->getHardcore()) << "the leader's choice is saved";
    ASSERT_TRUE(runUntil([this] { return hub->getMessageDialog() && hub->getMessageDialog()->IsVisible(); }, 5));
    EXPECT_EQ("SET HARDCORE FAILED", hub->getMessageDialog()->titleLabel->GetText());
    EXPECT_EQ("no hardcore today", hub->getMessageDialog()->messageLabel->GetText());
}

TEST_F(ClientPlayMenuScripted, TouchingTheOwnPortraitOpensTheAvatarsAndAnotherPickIsSentAsTheAvatar) {
    if (HasFatalFailure()) return;
    GameClient::PartyPlayerFrame* own = partyFrame()->getSlot(0);
    ASSERT_TRUE(own->isOwnSlot());
    const std::string before = own->getAvatarId();
    // The login has already sent the default avatar of a profile without one.
    const int sentAtLogin = scripted().session->count("setAvatar");
    // The canvas hands the portrait's touch on (the input layer makes no touches).
    own->onPortraitTouched();
    ticks(3);
    GameClient::AvatarDialog* dialog = findVisible<GameClient::AvatarDialog>(client->getWindow()->getCanvas());
    ASSERT_TRUE(dialog) << "the own portrait opens the avatars";
    GameClient::AvatarSheet* sheet = dialog->getList()->getSheet();
    std::string picked;
    for (const auto& entry : sheet->getEntries()) {
        if (entry.first == before || !entry.second->IsVisible()) continue;
        picked = entry.first;
        click(entry.second);
        break;
    }
    ASSERT_FALSE(picked.empty());
    ASSERT_EQ(picked, sheet->getSelectedAvatar());
    click(dialog->getOkButton());
    ASSERT_TRUE(runUntil([&] { return scripted().session->count("setAvatar") == sentAtLogin + 1; }, 5));
    std::string sent;
    ASSERT_TRUE(scripted().session->read("setAvatar", sent));
    EXPECT_EQ(picked, sent);
    EXPECT_EQ(picked, own->getAvatarId());

    // The same avatar again changes nothing and sends nothing.
    own->onPortraitTouched();
    ticks(3);
    dialog = findVisible<GameClient::AvatarDialog>(client->getWindow()->getCanvas());
    ASSERT_TRUE(dialog);
    click(dialog->getOkButton());
    ticks(10);
    EXPECT_EQ(sentAtLogin + 1, scripted().session->count("setAvatar"));
}

TEST_F(ClientPlayMenuScripted, AMembersChatLineOffersAddFriendWhichOpensThePlatformsDialog) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(runUntil([this] { return scripted().callback(); }, 10));
    client->getPersonaRegistry()->setName("s:31", "Dana");
    GameContract::GroupInfo info;
    info.members = {member(ownId(), "Tester", true), member("s:31", "Dana", false)};
    scripted().callback()->groupInit(info);
    ASSERT_TRUE(runUntil([this] { return playMenu()->getMembers().size() == 2; }, 5));
    chatFrame()->SetDisabled(false);
    const size_t before = chatLines().size();
    scripted().callback()->groupMessage("s:31", "over here");
    ASSERT_TRUE(runUntil([&] { return chatLines().size() == before + 1; }, 5));
    ticks(3);

    // The player clicks Dana's line: the name menu offers her profile and friendship.
    click(chatFrame()->getHistory()->getLines().back());
    ticks(2);
    Gwen::Controls::Menu* menu = findVisible<Gwen::Controls::Menu>(client->getWindow()->getCanvas());
    ASSERT_TRUE(menu) << "a member's line opens the name menu";
    std::vector<Gwen::Controls::MenuItem*> items;
    for (Gwen::Controls::Base* child : menu->GetChildren())
        collectMenuItems(child, items);
    std::vector<std::string> texts;
    for (Gwen::Controls::MenuItem* item : items) texts.push_back(item->GetText());
    ASSERT_EQ((std::vector<std::string>{"PROFILE", "ADD FRIEND"}), texts);
    click(items[1]);
    ticks(2);
    bool asked = false;
    for (const Platform::OverlayRequest& request : platform.overlayRequests())
        asked = asked || (request.dialog == "friendadd" && request.user == 31);
    EXPECT_TRUE(asked) << "ADD FRIEND opens the platform's add-friend dialog for Dana";
}

} // namespace clientplaymenu
