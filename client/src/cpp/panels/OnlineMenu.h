// The JOIN tab: quick play on the left ("Find Game") and the games other players are running on
// the right, each with its level, difficulty, players and running time and a "Join" button. The
// menu sends nothing itself: it raises refresh, join (the lobby id as the event text) and quick
// play, which the main menu answers through the session. The session's getActiveLevels reply
// reaches the list (LevelsList::updateLevels); while the tab is open the list asks again every
// period through a task on the main thread's queue. A reply updates the rows in place: only
// vanished games lose their row and only new games get one. Main thread only.
#ifndef GAMECLIENT_PANELS_ONLINEMENU_H
#define GAMECLIENT_PANELS_ONLINEMENU_H

#include "panels/MenuInterface.h"
#include "panels/TouchScrollControl.h"
#include "util/GameTask.h"

#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Label;
}
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class Client;
class FramedTexturedRect;
class IconButton;
class MenuSkin;
class SpecialButton;

// The scrolling list of the joinable games: the refresh task and the arrangement of its rows.
class OnlineList : public TouchScrollControl {
public:
    OnlineList(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client, Gwen::Controls::Base* parent);
    ~OnlineList() override;

    void Layout(Gwen::Skin::Base* skin) override;
    virtual void arrangeItems() = 0;
    virtual GameTaskPtr createRefreshTask() = 0;

    // Takes the running refresh task off the queue and schedules a new one every `seconds`.
    void startRefresh(float seconds);
    // Takes the refresh task off the queue and drops it; nothing when there is none.
    void cancelRefresh();
    bool isRefreshing() const { return static_cast<bool>(refreshTask); }
    const GameTaskPtr& getRefreshTask() const { return refreshTask; }

    // "<name>, <sub-name>" of the level's definition, or the id itself without one.
    std::string getLevelName(const std::string& levelId) const;

    MenuSkin* getMenuSkin() const { return skin; }
    Client* getClient() const { return client; }

    // The main thread's task queue the refresh runs on (the main menu sets it).
    eng::Handle<GameTaskQueue> refreshQueue;

protected:
    MenuSkin* skin;
    Gwen::Controls::Base* friendsFrame;
    Client* client;
    GameTaskPtr refreshTask;
};

// One row: picture, name, status, info and time, and a green "Join".
class OnlineItem : public Gwen::Controls::Base {
public:
    OnlineItem(MenuSkin* skin, OnlineList* list, const std::string& name);

    virtual void join() {}

    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    // None hides the picture.
    void setPicture(const eng::Handle<eng::SubTex>& texture);
    void setText(const std::string& text);

    SpecialButton* getJoinButton() const { return joinButton; }
    FramedTexturedRect* getPicture() const { return picture; }
    Gwen::Controls::Label* getTextLabel() const { return textLabel; }
    Gwen::Controls::Label* getStatusLabel() const { return statusLabel; }
    Gwen::Controls::Label* getInfoLabel() const { return infoLabel; }
    Gwen::Controls::Label* getTimeLabel() const { return timeLabel; }

protected:
    MenuSkin* skin;
    OnlineList* list;
    SpecialButton* joinButton;
    FramedTexturedRect* picture;
    Gwen::Controls::Label* textLabel;
    Gwen::Controls::Label* statusLabel;
    Gwen::Controls::Label* infoLabel;
    Gwen::Controls::Label* timeLabel;
};

// A running game.
class LevelItem : public OnlineItem {
public:
    LevelItem(const GameContract::ActiveLevel& level, MenuSkin* skin, OnlineList* list);

    void setLevel(const GameContract::ActiveLevel& level);
    // Name, then running time, hardcore first, then lobby id.
    bool isBefore(const LevelItem& other) const;
    void join() override;

    const GameContract::ActiveLevel& getLevel() const { return level; }
    const std::string& getDisplayName() const { return displayName; }

    // "0:05", "1:15", "1:00:00", "1:02:05".
    static std::string formatElapsed(int seconds);

private:
    GameContract::ActiveLevel level;
    std::string displayName;
};

class LevelsList : public OnlineList {
public:
    LevelsList(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client, Gwen::Controls::Base* parent);
    ~LevelsList() override;

    // The session's getActiveLevels reply.
    virtual void updateLevels(const GameContract::ActiveLevelSeq& levels);
    void arrangeItems() override;
    GameTaskPtr createRefreshTask() override;

    const std::vector<LevelItem*>& getItems() const { return items; }

    // Raised with the chosen game's lobby id as the event text.
    Gwen::Event::HandlerList onJoin;

private:
    std::vector<LevelItem*> items;
    std::map<std::string, LevelItem*> itemMap;
};

// The left frame: what quick play does and "Find Game".
class QuickPlayFrame : public DefaultFrame {
public:
    QuickPlayFrame(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    Gwen::Controls::Label* getDescription() const { return description; }
    SpecialButton* getFindGameButton() const { return findGameButton; }

    Gwen::Event::HandlerList onFindGame;

private:
    void OnFindGame();

    Gwen::Controls::Label* description;
    SpecialButton* findGameButton;
};

// The right frame: the list and its refresh button.
class LevelsFrame : public DefaultFrame {
public:
    LevelsFrame(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client, Gwen::Controls::Base* parent);

    LevelsList* getList() const { return list; }
    IconButton* getRefreshButton() const { return refreshButton; }

    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onRefresh;

private:
    void OnJoin(const Gwen::Event::Information& info);
    void OnRefresh();

    Gwen::Controls::Base* listFrame;
    LevelsList* list;
    IconButton* refreshButton;
};

class OnlineMenu : public Gwen::Controls::Base {
public:
    OnlineMenu(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client, Gwen::Controls::Base* parent);
    ~OnlineMenu() override;

    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;

    LevelsList* getLevelsList() const { return levelsFrame->getList(); }
    LevelsFrame* getLevelsFrame() const { return levelsFrame; }
    QuickPlayFrame* getQuickPlayFrame() const { return quickPlayFrame; }

    Gwen::Event::HandlerList onRefresh;
    // Raised with the lobby id as the event text.
    Gwen::Event::HandlerList onJoin;
    Gwen::Event::HandlerList onQuickPlay;

private:
    void OnRefresh();
    void OnJoin(const Gwen::Event::Information& info);
    void OnQuickPlay();

    MenuSkin* skin;
    LevelsFrame* levelsFrame;
    QuickPlayFrame* quickPlayFrame;
};

} // namespace GameClient

#endif
