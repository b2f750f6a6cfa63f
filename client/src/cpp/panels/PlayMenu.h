// The play screen (the main menu's CREATE tab) and its parts:
//   levels:  LevelListItem rows in a LevelScroller, the LevelSelector over the level frame, and
//            the LevelFrame that shows the chosen level with its goals;
//   party:   the GameOptionsFrame (difficulty, privacy), the four PartyPlayerFrame slots and the
//            PartyFrame around them;
//   chat:    ChatText (the history), ChatInput (the entry line), the ChatFrame of the party and
//            lobby chat and the SimpleChatWindow of a private chat with one friend;
//   PlayMenu itself, which applies the session's group callbacks and sends the party's own
//            requests.
// Players' names and chat texts are escaped before they go into markup. Main thread only.
#ifndef GAMECLIENT_PANELS_PLAYMENU_H
#define GAMECLIENT_PANELS_PLAYMENU_H

#include "panels/LevelTitle.h"
#include "panels/MenuInterface.h"
#include "panels/SubTexPanel.h"
#include "panels/TouchScrollControl.h"

#include <Gwen/Controls/ResizableControl.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <vector>

namespace Gwen {
namespace ControlsInternal {
class Dragger;
}
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class Client;
class ConfirmDialog;
class FriendChatManager;
class FriendsFrame;
class MenuPanel;
class MenuSkin;
class TouchTextBox;

// ---------------------------------------------------------------------------------------------
// Levels

// One level of the selector: its picture, its title and how many of its goals are complete.
class LevelListItem : public Gwen::Controls::Base {
public:
    LevelListItem(const std::string& levelId, const std::string& name, const std::string& part, int totalGoals,
                  int completedGoals, MenuSkin* skin, Gwen::Controls::Base* parent);

    // The flag, the picture's toggle state and the highlight (1 or 0) together.
    void setSelected(bool selected);
    // Sizes the row for a list of that width.
    void fitWidth(int width);

    void Render(Gwen::Skin::Base* skin) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const std::string& getLevelId() const { return levelId; }
    bool isSelected() const { return selected; }
    float getHighlight() const { return highlight; }
    PictureButton* getPicture() const { return picture; }
    LevelTitle* getTitle() const { return title; }
    Gwen::Controls::Label* getGoalsLabel() const { return goalsLabel; }

    Gwen::Event::HandlerList onPressed;
    Gwen::Event::HandlerList onPressDown;

private:
    void OnPicturePressed();
    void OnHoverEnter(Gwen::Controls::Base* control);

    std::string levelId;
    MenuSkin* skin;
    PictureButton* picture;
    LevelTitle* title;
    Gwen::Controls::Label* goalsLabel;
    bool selected;
    float highlight;
};

// The scrolled list of available levels, one selected at a time.
class LevelScroller : public TouchScrollControl {
public:
    LevelScroller(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    // Rebuilds the rows from the ids (sorted byte-wise, those without a definition dropped) and
    // the completed goals; keeps the selected level unless forced, else "lastLevel" wins.
    void setLevels(const std::vector<std::string>& levelIds, const GameContract::CompletedGoals& completed,
                   bool force);
    // The selected row's level id, or empty.
    std::string getSelectedLevel() const;
    // None clears the selection; a row of another list is refused.
    void selectItem(LevelListItem* item);
    // The row of the id, with or without its "level." prefix; null when not listed.
    LevelListItem* findItem(const std::string& levelId) const;
    void clearSelection();
    // Scrolls the selected row into view.
    void scrollToSelected();
    void layoutItems();

    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;

    const std::vector<std::string>& getLevelIds() const { return levelIds; }
    const std::vector<LevelListItem*>& getItems() const { return items; }
    LevelListItem* getSelectedItem() const { return selectedItem; }

private:
    void OnItemPressed(Gwen::Controls::Base* control);
    void OnItemPressDown();

    MenuSkin* skin;
    Client* client;
    std::vector<std::string> levelIds;
    std::vector<LevelListItem*> items;
    std::map<std::string, LevelListItem*> itemMap;
    LevelListItem* selectedItem;
};

// The list of levels over the level frame's content, with its "SELECT LEVEL" button.
class LevelSelector : public Gwen::Controls::Base {
public:
    LevelSelector(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    std::string getSelectedLevel() const;

    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;

    LevelScroller* getScroller() const { return scroller; }
    StandardButton* getSelectButton() const { return selectButton; }

    Gwen::Event::HandlerList onSelect;

private:
    void OnSelectPressed();

    MenuSkin* skin;
    Client* client;
    LevelScroller* scroller;
    StandardButton* selectButton;
};

// A goal's text over the goal card frame.
class GoalDescriptionLabel : public Gwen::Controls::Label {
public:
    GoalDescriptionLabel(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    void Render(Gwen::Skin::Base* skin) override;

private:
    MenuSkin* menuSkin;
};

// The "LEVEL" frame: the chosen level's picture, title and up to four goals; "CHANGE LEVEL" opens
// the selector over it.
class LevelFrame : public DefaultFrame {
public:
    class Content;
    static const int GOAL_SLOTS = 4;

    LevelFrame(MenuSkin* skin, Gwen::Controls::Base* parent, Client* client);
    ~LevelFrame() override;

    // Fills the selector and follows its selection when it differs from the current level.
    void setLevels(const std::vector<std::string>& levelIds, const GameContract::CompletedGoals& completed,
                   bool force);
    // Makes the level current (an empty id takes the selector's); true when it changed.
    bool selectLevel(const std::string& levelId);
    // Rebuilds the goal rows of the current level.
    void updateGoals();
    // "SELECT LEVEL": the selector's choice becomes current; onLevelSelected when it changed.
    void OnSelectLevel();
    // "CHANGE LEVEL": opens the selector.
    void OnChangeLevel();
    // "CHANGE LEVEL" is offered to the party's leader only.
    void setChangeAllowed(bool allowed);

    const std::string& getCurrentLevel() const { return currentLevel; }
    bool isSelectorOpen() const;
    LevelSelector* getSelector() const { return selector; }
    LevelScroller* getScroller() const;
    FramedIcon* getPicture() const { return picture; }
    LevelTitle* getTitle() const { return title; }
    Gwen::Controls::Label* getGoalsTitle() const { return goalsTitle; }
    Gwen::Controls::ImagePanel* getGoalIcon(int slot) const { return goalIcons[slot]; }
    GoalDescriptionLabel* getGoalLabel(int slot) const { return goalLabels[slot]; }
    const std::string& getGoalIconName(int slot) const { return goalIconNames[slot]; }
    StandardButton* getChangeButton() const { return changeButton; }

    // Fired with the chosen level id as the information's text.
    Gwen::Event::HandlerList onLevelSelected;

private:
    friend class Content;
    void layoutContent(Gwen::Controls::Base* content);

    Client* client;
    FramedIcon* picture;
    LevelTitle* title;
    Gwen::Controls::Label* goalsTitle;
    Gwen::Controls::ImagePanel* goalIcons[GOAL_SLOTS];
    GoalDescriptionLabel* goalLabels[GOAL_SLOTS];
    std::string goalIconNames[GOAL_SLOTS];
    StandardButton* changeButton;
    LevelSelector* selector;
    std::string currentLevel;
    GameContract::CompletedGoals completedGoals;
};

// ---------------------------------------------------------------------------------------------
// Party

// "GAME SETTINGS": NORMAL or HARDCORE, and "Private Game".
class GameOptionsFrame : public GroupFrame {
public:
    GameOptionsFrame(MenuSkin* skin, Gwen::Controls::Base* parent);
    bool layoutContent(Gwen::Controls::Base* content) override;

    Gwen::Controls::Label* difficultyLabel;
    CheckboxWithLabel* normalCheck;
    CheckboxWithLabel* hardcoreCheck;
    CheckboxWithLabel* privateCheck;
};

// One member slot of the party frame: portrait, name, menu arrow, leader mark, voice indicator.
class PartyPlayerFrame : public FramedTexturedRect {
public:
    PartyPlayerFrame(FriendsFrame* friendsFrame, Client* client, Gwen::Controls::Base* parent);

    // text: the avatar id for a player, the slot's label for an empty slot.
    void setPlayer(const std::string& playerId, const std::string& text, bool own);
    void setLeader(bool leader, int memberCount);
    // One frame step of the voice indicator.
    void updateVoiceIndicator(float dt);

    // The player menu (PROFILE, MUTE, UNBLOCK, ADD FRIEND), under the arrow.
    void OnMenuArrow();
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    // The portrait touched: the avatar dialog on the own slot, else the player menu.
    void onPortraitTouched();
    void openAvatarDialog();
    void OnAvatarChosen(const Gwen::Event::Information& info);
    void Layout(Gwen::Skin::Base* skin) override;

    const std::string& getPlayerId() const { return playerId; }
    const std::string& getAvatarId() const { return avatarId; }
    bool isOwnSlot() const { return own; }
    bool isShownAsLeader() const { return shownAsLeader; }
    FramedIcon* getPortrait() const { return portrait; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    IconButton* getMenuArrow() const { return menuArrow; }
    Gwen::Controls::Label* getLeaderLabel() const { return leaderLabel; }
    Gwen::Controls::ImagePanel* getVoiceIndicator() const { return voiceIndicator; }
    int getVoiceImageIndex() const { return voiceState.imageIndex; }
    // The menu last opened from the arrow while it is open; null otherwise.
    Gwen::Controls::Base* getOpenMenu() const;

    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onShowProfile;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;
    Gwen::Event::HandlerList onAvatarChanged;

private:
    void loadLeaderTextures(bool leader);
    void fire(Gwen::Event::HandlerList& event);
    void OnProfileItem();
    void OnMuteItem();
    void OnUnmuteItem();
    void OnUnblockItem();
    void OnAddFriendItem();
    void OnMenuDestroyed();

    FriendsFrame* friendsFrame;
    Client* client;
    bool shownAsLeader;
    std::string playerId;
    std::string avatarId;
    bool own;
    FramedIcon* portrait;
    Gwen::Controls::Label* nameLabel;
    IconButton* menuArrow;
    Gwen::Controls::Label* leaderLabel;
    Gwen::Controls::ImagePanel* voiceIndicator;
    eng::Handle<eng::SubTex> voiceImages[4];
    VoiceIndicatorState voiceState;
    Gwen::Controls::Base* openMenu;
};

// "PARTY": four slots, the game settings, "Start Game" and the leave button.
class PartyFrame : public DefaultFrame {
public:
    static const int SLOTS = 4;

    PartyFrame(MenuSkin* skin, FriendsFrame* friendsFrame, Client* client, Gwen::Controls::Base* parent);

    void setMembers(const std::vector<GameContract::GroupMember>& members, const std::string& ownId);
    void setLeader(bool leader);
    void setLeaderInLobby(bool inLobby);
    // The difficulty shown (and the tab bar's mark).
    void setHardcore(bool hardcore);
    // The difficulty and privacy boxes from the leader and hardcore-allowed flags.
    void updateButtons();
    // "Public Slot", "Private Slot" or "Offline" on the slots after the members.
    void refreshEmptySlots();
    void updateVoiceIndicators(float dt);

    void OnPrivateToggled();
    void OnNormalPressed();
    void OnHardcorePressed();
    void OnStartPressed();
    void OnLeavePressed();
    void OnLeaveConfirmed();

    bool isLeader() const { return leader; }
    bool isLeaderInLobby() const { return leaderInLobby; }
    bool isHardcoreChosen() const { return hardcoreChosen; }
    PartyPlayerFrame* getSlot(int index) const { return slots[index]; }
    GameOptionsFrame* getOptions() const { return options; }
    SpecialButton* getStartButton() const { return startButton; }
    SpecialButton* getLeaveButton() const { return leaveButton; }
    const std::vector<GameContract::GroupMember>& getMembers() const { return members; }

    // May the player choose HARDCORE (written by the hub from the level list).
    bool hardcoreAllowed;
    // "Private Game": toggled while the party is private.
    CheckboxWithLabel* publicButton;
    CheckboxWithLabel* normalButton;
    CheckboxWithLabel* hardcoreButton;

    Gwen::Event::HandlerList onPrivacyChanged;
    Gwen::Event::HandlerList onDifficultyChanged;
    Gwen::Event::HandlerList onStartAsLeader;
    Gwen::Event::HandlerList onStartAsMember;
    Gwen::Event::HandlerList onLeave;
    Gwen::Event::HandlerList onLeaveWhileLeaderInLobby;
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onShowProfile;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;
    Gwen::Event::HandlerList onAvatarChanged;

private:
    void layoutContent(Gwen::Controls::Base* content);
    void relay(Gwen::Event::HandlerList& event, const Gwen::Event::Information& info);
    void OnSlotAddFriend(const Gwen::Event::Information& info);
    void OnSlotShowProfile(const Gwen::Event::Information& info);
    void OnSlotUnblock(const Gwen::Event::Information& info);
    void OnSlotMute(const Gwen::Event::Information& info);
    void OnSlotUnmute(const Gwen::Event::Information& info);
    void OnSlotAvatarChanged(const Gwen::Event::Information& info);
    void updateStartButton();

    Client* client;
    FriendsFrame* friendsFrame;
    PartyPlayerFrame* slots[SLOTS];
    GameOptionsFrame* options;
    SpecialButton* startButton;
    SpecialButton* leaveButton;
    std::vector<GameContract::GroupMember> members;
    std::string ownId;
    bool leader;
    bool leaderInLobby;
    bool hardcoreChosen;
};

// ---------------------------------------------------------------------------------------------
// Chat

// The scrolled history of chat lines, at most 100, oldest first.
class ChatText : public TouchScrollControl {
public:
    static const std::size_t MAX_LINES = 100;
    class ClientArea;

    ChatText(FriendsFrame* friendsFrame, MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);

    // A line in the colour, markup on; the oldest goes past 100 lines.
    void addMessage(const std::string& senderId, const std::string& text, const Gwen::Color& colour);
    void clear();
    void scrollToBottom();

    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    void OnBoundsChanged(Gwen::Rect oldBounds) override;

    Gwen::Controls::Base* getClientArea() const;
    // The lines, oldest first.
    std::vector<Gwen::Controls::Label*> getLines() const;

    Gwen::Event::HandlerList onResized;
    // Fired with (kind, sender id) by a line's name menu.
    Gwen::Event::HandlerList onMessageAction;

private:
    void OnLineAction(const Gwen::Event::Information& info);

    FriendsFrame* friendsFrame;
    MenuSkin* skin;
    ClientArea* clientArea;
};

// The entry line with its send button.
class ChatInput : public Gwen::Controls::Base {
public:
    static const int MAX_LENGTH = 256;

    ChatInput(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);

    // Enabled exactly when the trimmed text is not blank and the input is enabled.
    void updateSendButton();

    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    void SetDisabled(bool disabled) override;

    TouchTextBox* getEntry() const { return entry; }
    IconButton* getSendButton() const { return sendButton; }

private:
    void OnTextChanged();

    MenuSkin* skin;
    TouchTextBox* entry;
    IconButton* sendButton;
};

// The framed "CHAT" of the party and lobby: the owner sends what is typed and adds every line.
class ChatFrame : public DefaultFrame {
public:
    class Content;

    ChatFrame(FriendsFrame* friendsFrame, MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);

    // Shows a line, scrolls to the bottom; onPlayerLine for a line with a sender.
    void addMessage(const std::string& senderId, const std::string& text, const Gwen::Color& colour);
    // The entry takes the keyboard focus, holding only "/" first when asked; nothing while the
    // chat is disabled.
    void focusInput(bool slash);
    // Empties the history and the entry.
    void clear();
    // The return key and the send button: fires onSend with the trimmed text unless blank or the
    // chat is disabled.
    void send();

    void SetDisabled(bool disabled) override;
    void OnLostKeyboardFocus() override;

    ChatText* getHistory() const { return history; }
    ChatInput* getInput() const { return input; }

    // Fired with the line to send as the information's text.
    Gwen::Event::HandlerList onSend;
    Gwen::Event::HandlerList onLostFocus;
    // The name menu's actions by kind (0 add friend ... 6 profile), the sender id as the text.
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onRemoveFriend;
    Gwen::Event::HandlerList onInvite;
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onBlock;
    Gwen::Event::HandlerList onUnblock;
    Gwen::Event::HandlerList onPlayerLine;
    Gwen::Event::HandlerList onProfile;
    // Asks the owner to give the chat the keyboard focus.
    Gwen::Event::HandlerList onFocusRequest;

private:
    friend class Content;
    void layoutContent(Gwen::Controls::Base* content);
    void OnMessageAction(const Gwen::Event::Information& info);

    FriendsFrame* friendsFrame;
    ChatText* history;
    ChatInput* input;
};

// A private chat with one friend: a movable, resizable window titled "CHAT - <short name>".
class SimpleChatWindow : public Gwen::Controls::ResizableControl {
public:
    class InnerPanel;

    SimpleChatWindow(const std::string& friendId, const std::string& localPlayerId, FriendChatManager* manager,
                     FriendsFrame* friendsFrame, Gwen::Controls::Base* parent);
    ~SimpleChatWindow() override;
    // The manager has gone: the window no longer reaches it.
    void detachManager() { manager = nullptr; }

    // A line of the conversation, its author's name in front.
    void addMessage(const std::string& senderId, const std::string& text);
    // The return key and the send button: the entry's line to the friend.
    void send();
    // The player's line: sent to the friend while the manager is live and the client has a
    // session, and then kept in the history as the local player's; false when it was not sent.
    bool sendMessage(const std::string& text);
    // The close button: the manager forgets and deletes the window.
    void OnClose();

    void Render(Gwen::Skin::Base* skin) override;
    void OnKeyboardFocus() override;
    void OnResized() override;

    const std::string& getFriendId() const { return friendId; }
    const std::string& getTitle() const { return title; }
    // The history's texts, oldest first.
    std::vector<std::string> getLines() const;
    ChatText* getHistory() const { return history; }
    ChatInput* getInput() const { return input; }
    Gwen::Controls::Label* getTitleLabel() const { return titleLabel; }
    CloseButton* getCloseButton() const { return closeButton; }

    // The friend actions, each fired with the friend's id as the event text.
    Gwen::Event::HandlerList onAddFriend;
    Gwen::Event::HandlerList onRemoveFriend;
    Gwen::Event::HandlerList onInvite;
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onBlock;
    Gwen::Event::HandlerList onUnblock;
    Gwen::Event::HandlerList onProfile;

private:
    friend class InnerPanel;
    void layoutInner(Gwen::Controls::Base* inner);
    void OnMessageAction(const Gwen::Event::Information& info);

    std::string friendId;
    std::string localPlayerId;
    FriendChatManager* manager;
    FriendsFrame* friendsFrame;
    MenuSkin* skin;
    std::string title;
    InnerPanel* inner;
    Gwen::ControlsInternal::Dragger* titleBar;
    Gwen::Controls::Label* titleLabel;
    CloseButton* closeButton;
    ChatText* history;
    ChatInput* input;
};

// ---------------------------------------------------------------------------------------------
// The play menu

// Party order: the leader first, then display names compared in lower case.
bool compareGroupMembers(const GameContract::GroupMember& a, const GameContract::GroupMember& b);

class PlayMenu : public Gwen::Controls::Base {
public:
    PlayMenu(Gwen::Controls::Base* parent, ChatFrame* chatFrame, FriendsFrame* friendsFrame, Client* client,
             MenuPanel* hub);
    ~PlayMenu() override;

    virtual void setInGroup(bool inGroup);
    // A full member list (groupInit).
    void updateParty(const std::vector<GameContract::GroupMember>& members);
    void updateParty(const GameContract::GroupInfo& info) { updateParty(info.members); }
    // groupAdd: a listed id only takes the record's fields.
    void addMember(const GameContract::GroupMember& member);
    // groupRemove: true and the removed record when the id was listed.
    bool removeMember(const std::string& accountId, GameContract::GroupMember& removed);
    // groupMessage.
    void onGroupMessage(const std::string& senderId, const std::string& text);
    // The leader has entered a lobby: a member is asked "Enter Lobby?".
    void askEnterLobby();
    // The level id chosen in the level frame.
    std::string getSelectedLevel() const;
    // From the party frame's top-left to the friends frame's bottom-right, in canvas coordinates.
    Gwen::Rect getSocialArea() const;

    // The chat frame's onSend while it shows here.
    void OnChatEntered(const Gwen::Event::Information& info);
    // A line in the system colour.
    void postSystemMessage(const std::string& text);
    // Sends the level choice to the group when leading one.
    void applyLevelChoice(const std::string& levelId);

    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;
    // "/" starts a slash command in the chat frame's entry.
    bool OnChar(char character) override;
    // Return focuses the chat frame's entry.
    bool OnKeyReturn(bool pressed) override;

    bool isInGroup() const { return inGroup; }
    bool isPartyLeader() const { return leader; }
    PartyFrame* getPartyFrame() const { return partyFrame; }
    LevelFrame* getLevelFrame() const { return levelFrame; }
    ChatFrame* getChatFrame() const { return chatFrame; }
    FriendsFrame* getFriendsFrame() const { return friendsFrame; }
    const std::vector<GameContract::GroupMember>& getMembers() const { return members; }
    const std::string& getLeaderId() const { return leaderId; }
    const std::string& getLeaderName() const { return leaderName; }

    Gwen::Event::HandlerList onJoinLobby;
    Gwen::Event::HandlerList onStartGame;
    Gwen::Event::HandlerList onLeavePartyFromLobby;
    Gwen::Event::HandlerList onLeaveParty;
    Gwen::Event::HandlerList onUnblockPlayer;
    Gwen::Event::HandlerList onMutePlayer;
    Gwen::Event::HandlerList onUnmutePlayer;

protected:
    // The recording menus of the client's tests: no children, no client.
    PlayMenu();

private:
    void relay(Gwen::Event::HandlerList& event, const Gwen::Event::Information& info);
    void OnStartAsMember();
    void OnLeaderStart();
    void OnLeaveParty();
    void OnLeaveWhileLeaderInLobby();
    void OnPrivacyChanged();
    void OnDifficultyChanged();
    void OnAddFriend(const Gwen::Event::Information& info);
    void OnShowProfile(const Gwen::Event::Information& info);
    void OnAvatarChanged(const Gwen::Event::Information& info);
    void OnUnblock(const Gwen::Event::Information& info);
    void OnMute(const Gwen::Event::Information& info);
    void OnUnmute(const Gwen::Event::Information& info);
    void OnLevelChosen(const Gwen::Event::Information& info);
    void refreshLeaderControls();
    void setPartyMemberIds();

    Client* client;
    MenuPanel* hub;
    MenuSkin* skin;
    LevelFrame* levelFrame;
    PartyFrame* partyFrame;
    ChatFrame* chatFrame;
    FriendsFrame* friendsFrame;
    std::vector<GameContract::GroupMember> members;
    std::string leaderId;
    std::string leaderName;
    bool inGroup;
    bool leader;
};

} // namespace GameClient

#endif
