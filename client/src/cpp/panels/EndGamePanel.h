// The results of a level, shown after it (and after its closing story, when it has one).
//
// EndGamePanel is a translucent backdrop over the menus holding EndGamePopup: "YOU WIN!" between
// two stars, the level's conclusion, the results area (EndGameResults) and two buttons. The
// results area holds the goals panel, the statistics table and the rewards strip. The rewards are
// grouped into payouts (one per goal, level or collection that gave something); when the panel is
// first shown the strip presents them one by one over the whole screen (GoalPresentation, then a
// RewardPresentation or MoneyPresentation per reward), each finished reward dropping into the
// strip as an item while the popup's XP total counts up.
//
// While a next level exists the server later names its lobby (the hub's moveToLobby): the panel
// joins it at once, and the buttons wait until both that lobby is named and the presentations are
// done. "Next Level" sets the player ready there; "Leave Group" / "Main Menu" leaves it.
//
// Presentations run on the updaters' clock (UpdaterThink). Each holds its owner strip by a plain
// pointer that the strip clears when it is detached; a presentation without owner deletes itself
// on its next frame without calling back. Main thread only.
#ifndef GAMECLIENT_PANELS_ENDGAMEPANEL_H
#define GAMECLIENT_PANELS_ENDGAMEPANEL_H

#include "panels/MenuInterface.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng {
class SubTex;
}

namespace Gwen {
namespace Controls {
class Canvas;
}
} // namespace Gwen

namespace GameClient {

class Client;
class Goal;
class LevelCGO;
class LevelTitle;
class MenuPanel;
class MenuSkin;
class RewardsPanel;
class XPLabel;

typedef std::map<std::string, eng::Handle<Goal> > LevelGoals;

// What a level's end reports.
struct LevelResults {
    GameContract::LevelStatsPtr stats;
    GameContract::RewardInfoSeq rewards;
    LevelGoals goals;
    // The level the group plays next (may be empty).
    std::string nextLevelId;
    // The level's money counter when it ended: the popup's XP starts from it.
    int startingXp = 0;
};

// The rewards of one goal, level or collection, presented together.
class GoalPayout {
public:
    // Presentation rank: the highest goes first.
    enum Order { GoalReward = 0, CollectionReward = 1, LevelCompleted = 2, NextLevelUnlocked = 3 };

    virtual ~GoalPayout() {}
    virtual bool operator<(const GoalPayout& other) const { return order < other.order; }

    int order = GoalReward;
    // The goal presentation's line.
    std::string text;
    // In arrival order; presented from the last.
    GameContract::RewardInfoSeq rewards;
};
// By the reward's source; the next-level unlock under the empty key.
typedef std::map<std::string, GoalPayout> GoalPayoutMap;

// Groups the rewards as the local player sees them: another player's level unlock, XP, coins and
// lives of a goal are left out, and a reward of an unknown goal or source is logged and left out.
// `goalExists` answers whether a goal definition is there, `goalText` gives its description.
GoalPayoutMap groupPayouts(const GameContract::RewardInfoSeq& rewards, const std::string& localPlayerId,
                           const std::function<bool(const std::string&, std::string&)>& goalText);

// The results panels' labels: left-aligned, padding 2 above and below, 5 at the sides.
class StatsLabel : public Gwen::Controls::Label {
public:
    StatsLabel(Gwen::Controls::Base* parent, const std::string& name);
    // The text plus the scaled padding.
    void SizeToContents() override;
};

// A StatsLabel on the green header frame: the goals panel's title bar.
class SimpleHeader : public StatsLabel {
public:
    SimpleHeader(MenuSkin* skin, Gwen::Controls::Base* parent);
    void RenderUnder(Gwen::Skin::Base* skin) override;

private:
    MenuSkin* menuSkin;
};

// The players' statistics: one row per player (room for four), one column per stat name, the
// best value of each column highlighted (the smallest for "Deaths").
class StatsPanel : public Gwen::Controls::Base {
public:
    static const int ROWS = 4;

    StatsPanel(MenuSkin* skin, Gwen::Controls::Base* parent);

    void setStats(const GameContract::LevelStatsPtr& stats, const std::string& localPlayerId);
    void fitToWidth(int width);
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    StatsLabel* getCornerLabel() const { return cornerLabel; }
    const std::vector<StatsLabel*>& getColumnHeaders() const { return columnHeaders; }
    const std::vector<StatsLabel*>& getRowHeaders() const { return rowHeaders; }
    const std::vector<std::vector<StatsLabel*> >& getValues() const { return values; }
    const Gwen::Rect& getRowRect(int row) const { return rowRects[row]; }
    const Gwen::Rect& getHeaderRect() const { return headerRect; }

    // The colour overrides of the local player's name and of a best value.
    static const Gwen::Color LOCAL_NAME;
    static const Gwen::Color BEST_VALUE;

private:
    MenuSkin* menuSkin;
    StatsLabel* cornerLabel;
    std::vector<StatsLabel*> columnHeaders;
    std::vector<StatsLabel*> rowHeaders;
    std::vector<std::vector<StatsLabel*> > values;
    int cornerWidth = 0;
    int headerHeight = 0;
    int columnWidth = 0;
    int rowHeight = 0;
    int nameColumnWidth = 0;
    int nameHeight = 0;
    Gwen::Rect headerRect;
    Gwen::Rect rowRects[ROWS];
};

// One goal: its reward icon with the success or fail badge over its corner, the description and
// the progress text, on the frame of its outcome.
class GoalItem : public Gwen::Controls::Base {
public:
    GoalItem(MenuSkin* skin, Gwen::Controls::Base* parent);

    // A null goal hides the item's children.
    void setGoal(const eng::Handle<Goal>& goal);
    void fitToWidth(int width);
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    bool isCompleted() const { return completed; }
    Gwen::Controls::ImagePanel* getIcon() const { return icon; }
    Gwen::Controls::ImagePanel* getBadge() const { return badge; }
    Gwen::Controls::Label* getDescription() const { return description; }
    Gwen::Controls::Label* getScore() const { return score; }

private:
    MenuSkin* menuSkin;
    Gwen::Controls::ImagePanel* icon;
    Gwen::Controls::ImagePanel* badge;
    Gwen::Controls::Label* description;
    Gwen::Controls::Label* score;
    bool completed = false;
    float iconAspect = 1.0f;
    float badgeAspect = 1.0f;
};

// "GOALS" above four goal items.
class GoalsPanel : public Gwen::Controls::Base {
public:
    static const int ITEMS = 4;

    GoalsPanel(MenuSkin* skin, Gwen::Controls::Base* parent);

    // The goals in ascending id order; the items after the last (or the fifth) goal show none.
    void setGoals(const LevelGoals& goals);
    void fitToWidth(int width);
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    SimpleHeader* getHeader() const { return header; }
    GoalItem* getItem(int i) const { return items[i]; }

private:
    MenuSkin* menuSkin;
    SimpleHeader* header;
    GoalItem* items[ITEMS];
};

// A level reward item's tooltip: the level's picture and title on the green popup frame.
class LevelToolTip : public Gwen::Controls::Base {
public:
    class Content : public Gwen::Controls::Base {
    public:
        Content(MenuSkin* skin, LevelToolTip* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

    private:
        MenuSkin* menuSkin;
    };

    LevelToolTip(MenuSkin* skin, Gwen::Controls::Base* parent);

    void setLevel(const eng::Handle<LevelCGO>& level, const eng::Handle<eng::SubTex>& picture);
    void layoutContent(Gwen::Controls::Base* content);
    void Layout(Gwen::Skin::Base* skin) override;

    LevelTitle* getTitle() const { return title; }
    Gwen::Controls::ImagePanel* getPicture() const { return picture; }
    Content* getContent() const { return content; }

private:
    MenuSkin* menuSkin;
    Content* content;
    Gwen::Controls::ImagePanel* picture;
    LevelTitle* title;
    float pictureAspect = 1.0f;
};

// A reward in the strip: its text above its picture, the receiving player's short name below.
class RewardItem : public Gwen::Controls::Rectangle {
public:
    RewardItem(const std::string& playerId, const std::string& text, const eng::Handle<eng::SubTex>& texture,
               Gwen::Controls::Base* parent);
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getPlayerName() const { return playerName; }
    Gwen::Controls::Label* getRewardName() const { return rewardName; }
    Gwen::Controls::ImagePanel* getPicture() const { return picture; }

private:
    Gwen::Controls::Label* playerName;
    Gwen::Controls::Label* rewardName;
    Gwen::Controls::ImagePanel* picture;
    float aspect = 1.0f;
};

// The darkened screen with a payout's text; it stays (states 3 and 4) while the payout's rewards
// play over it, until close.
class GoalPresentation : public Gwen::Controls::Rectangle {
public:
    static const int FINAL_STATE = 8;

    GoalPresentation(RewardsPanel* owner, const std::string& text, Gwen::Controls::Base* canvas);
    bool think(float dt);
    // Every frame: a shown label whose text measures differently now is sized and placed again.
    void Think() override;
    // Fades the text and the darkening out, then asks the owner for the next payout.
    void close();

    RewardsPanel* owner;
    Gwen::Controls::Label* label;
    int state = 0;
    float timer = 0.0f;
    bool closing = false;

private:
    void placeLabel();

    Gwen::Color labelColour;
};

// A hero, relic, level or lives reward: its picture grows in, holds two seconds and shrinks away.
class RewardPresentation : public Gwen::Controls::Rectangle {
public:
    static const int FINAL_STATE = 7;

    RewardPresentation(RewardsPanel* owner, const std::string& playerId, const std::string& rewardId,
                       const std::string& text, const eng::Handle<eng::SubTex>& texture, int count, bool local,
                       Gwen::Controls::Base* canvas);
    bool think(float dt);
    void Think() override;

    RewardsPanel* owner;
    std::string playerId;
    std::string rewardId;
    std::string text;
    eng::Handle<eng::SubTex> texture;
    int count;
    bool local;
    Gwen::Controls::Label* playerName;
    Gwen::Controls::Label* rewardName;
    Gwen::Controls::ImagePanel* picture;
    int state = 0;
    float timer = 0.0f;

private:
    void placeLabels();

    Gwen::Color playerColour;
    Gwen::Color rewardColour;
    float aspect = 1.0f;
};

// An XP or coins amount that counts down at 1000 a second while the owner's total counts up.
class MoneyPresentation : public Gwen::Controls::Rectangle {
public:
    static const int FINAL_STATE = 8;
    static const Gwen::Color XP_COLOUR;
    static const Gwen::Color COINS_COLOUR;

    MoneyPresentation(RewardsPanel* owner, const std::string& playerId, int amount, bool xp, bool local,
                      Gwen::Controls::Base* canvas);
    bool think(float dt);
    void Think() override;

    RewardsPanel* owner;
    Gwen::Controls::Label* playerName;
    Gwen::Controls::Label* title;
    Gwen::Controls::Label* value;
    int valueHeight;
    int amount;
    int counted = 0;
    float countDuration;
    float timer = 0.0f;
    bool xp;
    bool local;
    int state = 0;

private:
    std::string prefix() const { return xp ? "XP " : "Coins "; }
    void count();
    void placeLabels();

    Gwen::Color playerColour;
    Gwen::Color titleColour;
};

class EndGameResults;

// The strip of reward items (seven to a row) and the sequence of presentations.
class RewardsPanel : public Gwen::Controls::Base {
public:
    static const int ITEMS_PER_ROW = 7;

    RewardsPanel(MenuSkin* skin, EndGameResults* owner, Client* client, Gwen::Controls::Base* parent);

    void setPayouts(const GoalPayoutMap& payouts, const std::string& localPlayerId);
    void showNextGoal();
    void showNextReward();
    void showItemReward(const std::string& playerId, const std::string& itemId, bool local);
    void showLivesReward(const std::string& playerId, int count, bool local);
    void showMoneyReward(const std::string& playerId, int amount, bool xp, bool local);
    void addRewardItem(const std::string& playerId, const std::string& rewardId, const std::string& text,
                       const eng::Handle<eng::SubTex>& texture, int count, bool local);
    void addCoins(int n);
    void addXP(int n);
    // Stops the presentations and clears the strip; with forgetOwner the running presentations
    // end on their next frame without calling back.
    void detach(bool forgetOwner);
    void clearItems();
    // True while a payout or a goal presentation is left: the presentations keep running.
    bool hasWork() const { return !payouts.empty() || currentGoal; }

    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    EndGameResults* getOwner() const { return owner; }
    const std::vector<RewardItem*>& getItems() const { return items; }
    const std::vector<GoalPayout>& getPayouts() const { return payouts; }
    GoalPresentation* getGoalPresentation() const { return currentGoal; }
    RewardPresentation* getRewardPresentation() const { return currentReward; }
    MoneyPresentation* getMoneyPresentation() const { return currentMoney; }

private:
    MenuSkin* menuSkin;
    EndGameResults* owner;
    Client* client;
    std::vector<RewardItem*> items;
    std::vector<GoalPayout> payouts;
    GoalPresentation* currentGoal = nullptr;
    RewardPresentation* currentReward = nullptr;
    MoneyPresentation* currentMoney = nullptr;
    std::string localPlayerId;
};

// The middle of the popup: goals at the left, statistics at the right, the rewards strip below;
// it keeps the running XP, coins and lives totals.
class EndGameResults : public Gwen::Controls::Base {
public:
    EndGameResults(MenuSkin* skin, Gwen::Controls::Base* parent, Client* client);

    void setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                    const LevelGoals& goals, int xpStart);
    void addLives(int n);
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Event::HandlerList onCoinsChanged;
    Gwen::Event::HandlerList onLivesChanged;
    Gwen::Event::HandlerList onXPChanged;
    Gwen::Event::HandlerList onPresentationsDone;

    GoalsPanel* getGoalsPanel() const { return goalsPanel; }
    StatsPanel* getStatsPanel() const { return statsPanel; }
    RewardsPanel* getRewardsPanel() const { return rewardsPanel; }

    // The account whose rewards count: the session's user, or what a test set.
    std::string localPlayerId;
    int livesTotal = 0;
    int coinsTotal = 0;
    int xpTotal = 0;
    bool presentationsPending = false;
    bool presentationsDone = false;

private:
    Client* client;
    GoalsPanel* goalsPanel;
    StatsPanel* statsPanel;
    RewardsPanel* rewardsPanel;
};

// The framed popup of the results.
class EndGamePopup : public PopupFrame {
public:
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(EndGamePopup* popup);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        EndGamePopup* popup;
    };

    EndGamePopup(MenuSkin* skin, Gwen::Controls::Base* parent, Client* client);

    void setLevel(const eng::Handle<LevelCGO>& definition);
    const eng::Handle<LevelCGO>& getLevel() const { return level; }
    void setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                    const LevelGoals& goals, const std::string& nextLevelId, int xpStart);
    void setNextLevelReady(bool ready);
    void onNextLevelReady();
    // The right button's loading dots; true once the next level is ready.
    bool think(float dt);
    void updateButtons();
    void OnXPChanged(const Gwen::Event::Information& info);
    void layoutContent(Gwen::Controls::Base* content);
    // Every frame while shown: lays the content out again when the title measures differently.
    void Think() override;

    Gwen::Event::HandlerList onMainMenu;
    Gwen::Event::HandlerList onNextLevel;

    Gwen::Controls::Label* getTitle() const { return titleLabel; }
    Gwen::Controls::Label* getDescription() const { return descriptionLabel; }
    Gwen::Controls::ImagePanel* getLeftStar() const { return leftStar; }
    Gwen::Controls::ImagePanel* getRightStar() const { return rightStar; }
    EndGameResults* getResultsArea() const { return results; }
    XPLabel* getXPLabel() const { return xpLabel; }
    SkinnedButtonWithLabel* getLeftButton() const { return leftButton; }
    SkinnedButtonWithLabel* getRightButton() const { return rightButton; }
    bool isNextLevelReady() const { return nextLevelReady; }
    bool isLoadingAnimationRunning() const { return loadingRunning; }

private:
    void OnLeftPressed();
    void OnRightPressed();

    Client* client;
    eng::Handle<LevelCGO> level;
    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::ImagePanel* leftStar;
    Gwen::Controls::ImagePanel* rightStar;
    float starAspect = 1.0f;
    EndGameResults* results;
    XPLabel* xpLabel;
    SkinnedButtonWithLabel* leftButton;
    SkinnedButtonWithLabel* rightButton;
    int loadingFrame = -1;
    float loadingTime = 0.0f;
    bool loadingRunning = false;
    bool nextLevelReady = false;
};

class EndGamePanel : public Gwen::Controls::Rectangle {
public:
    // Hidden, docked over the parent. The hub is the client's unless one is given.
    EndGamePanel(MenuSkin* skin, Gwen::Controls::Base* parent, Client* client, MenuPanel* hub = nullptr);
    ~EndGamePanel() override;

    // Asks the session for the levels and completed goals again, then fills the popup; the lobby
    // is forgotten until the server names the next one.
    void setResults(const GameContract::LevelStatsPtr& stats, const GameContract::RewardInfoSeq& rewards,
                    const LevelGoals& goals, const std::string& nextLevelId, int xpStart);
    void setResults(const LevelResults& levelResults);
    // The lobby the session moves the player to after the level: joined at once (not shown until
    // the player goes on), and the next level is ready.
    void setLobbyId(const std::string& id);

    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    void OnMainMenu();
    void OnNextLevel();

    Gwen::Event::HandlerList onHidden;

    EndGamePopup& getPopup() { return *popup; }
    const LevelResults& getResults() const { return results; }
    const std::string& getLobbyId() const { return lobbyId; }
    const std::string& getNextLevelId() const { return nextLevelId; }

private:
    MenuPanel* getHub() const;

    Client* client;
    MenuPanel* hub;
    EndGamePopup* popup;
    LevelResults results;
    std::string lobbyId;
    std::string nextLevelId;
};

} // namespace GameClient

#endif
