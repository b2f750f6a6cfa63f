#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger onlineMenuLogger("com.corvane.client.panels.OnlineMenu", __FILE__);

} // namespace

#include "panels/OnlineMenu.h"

#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "panels/MenuSkin.h"
#include "panels/Notification.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/ScrollBar.h>

#include <eng/Format>
#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

namespace {

const Gwen::Color ONLINE_HARDCORE_RED(183, 38, 38, 255);
const Gwen::Color NO_TEXT_COLOUR(0, 0, 0, 0);

int onlineScaled(int k, float scale) { return static_cast<int>(k * scale); }

Gwen::Controls::Label* onlineStyledLabel(Gwen::Controls::Base* parent, const std::string& name) {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(parent, name);
    UIResources::applyStyle(label);
    label->SetMouseInputEnabled(false);
    return label;
}

// Asks the session for the running games, each period while scheduled.
class LevelsRefreshTask : public GameTask {
public:
    explicit LevelsRefreshTask(Client* client) : client(client) {}
    void run(bool cancelled) override {
        if (cancelled || !client) return;
        if (const SessionPtr session = client->getSession()) session->getActiveLevels();
    }
    Client* client;
};

// The inset background behind the list.
class LevelsListBackdrop : public Gwen::Controls::Base {
public:
    LevelsListBackdrop(MenuSkin* skin, Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, ""), skin(skin) {}
    void RenderUnder(Gwen::Skin::Base*) override {
        if (skin) skin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white());
    }

private:
    MenuSkin* skin;
};

// A frame's content with one child filling its padded bounds.
class LevelsContent : public Gwen::Controls::Base {
public:
    explicit LevelsContent(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "") {}
    void Layout(Gwen::Skin::Base*) override {
        if (child) child->SetBounds(UIResources::getPaddedBounds(this));
    }
    Gwen::Controls::Base* child = nullptr;
};

// The quick play content: the description above, the button centred at the bottom.
class QuickPlayContent : public Gwen::Controls::Base {
public:
    explicit QuickPlayContent(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "") {}
    void Layout(Gwen::Skin::Base*) override {
        if (!description || !button) return;
        const Gwen::Rect r = UIResources::getPaddedBounds(this);
        const int g = onlineScaled(10, GetScale());
        button->SizeToContents();
        button->SetPos(r.x + r.w / 2 - button->Width() / 2, r.y + r.h - button->Height());
        description->SetBounds(r.x + g, r.y + g, r.w - 2 * g, r.h - 2 * g - button->Height());
    }
    Gwen::Controls::Label* description = nullptr;
    SpecialButton* button = nullptr;
};

} // namespace

// --- the list ---

OnlineList::OnlineList(MenuSkin* menuSkin, Gwen::Controls::Base* frame, Client* owner, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), skin(menuSkin), friendsFrame(frame), client(owner) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
}

OnlineList::~OnlineList() {
    ENG_LOG_DEBUG(onlineMenuLogger, "~OnlineList");
    cancelRefresh();
}

void OnlineList::Layout(Gwen::Skin::Base* gwenSkin) {
    TouchScrollControl::Layout(gwenSkin);
    Gwen::Controls::Base* inner = GetInnerPanel();
    const bool wasHidden = GetVScroll()->IsHidden();
    arrangeItems();
    if (GetVScroll()->IsHidden() != wasHidden) arrangeItems();
    int width = Width();
    if (!GetVScroll()->IsHidden()) width -= GetVScroll()->Width();
    inner->SetSize(width, inner->Height());
    TouchScrollControl::Layout(gwenSkin);
}

void OnlineList::startRefresh(float seconds) {
    if (refreshTask && refreshQueue) refreshQueue->cancel(refreshTask);
    refreshTask = createRefreshTask();
    if (refreshQueue && refreshTask)
        refreshQueue->scheduleRepeated(refreshTask,
                                       IceUtil::Time::microSeconds(static_cast<IceUtil::Int64>(seconds * 1e6)));
}

void OnlineList::cancelRefresh() {
    if (!refreshTask) return;
    if (refreshQueue) refreshQueue->cancel(refreshTask);
    refreshTask = nullptr;
}

std::string OnlineList::getLevelName(const std::string& levelId) const {
    if (client && client->getResourceManager()) {
        const eng::Handle<LevelCGO> level = client->getResourceManager()->getCGO<LevelCGO>("level." + levelId);
        if (level) return eng::formatString("%s, %s", level->levelName, level->levelSubName);
    }
    return levelId;
}

LevelsList::LevelsList(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client, Gwen::Controls::Base* parent)
    : OnlineList(skin, friendsFrame, client, parent) {}

LevelsList::~LevelsList() {}

GameTaskPtr LevelsList::createRefreshTask() { return new LevelsRefreshTask(client); }

void LevelsList::updateLevels(const GameContract::ActiveLevelSeq& levels) {
    std::map<std::string, const GameContract::ActiveLevel*> given;
    for (const GameContract::ActiveLevel& level : levels) given.insert(std::make_pair(level.lobbyId, &level));
    std::vector<LevelItem*> kept;
    kept.reserve(items.size());
    for (LevelItem* item : items) {
        auto found = given.find(item->getLevel().lobbyId);
        if (found != given.end()) {
            item->setLevel(*found->second);
            given.erase(found);
            kept.push_back(item);
        } else {
            itemMap.erase(item->getLevel().lobbyId);
            item->Hide();
            item->DelayedDelete();
        }
    }
    items.swap(kept);
    for (const auto& entry : given) {
        LevelItem* item = new LevelItem(*entry.second, skin, this);
        items.push_back(item);
        itemMap[entry.first] = item;
    }
    std::stable_sort(items.begin(), items.end(), [](const LevelItem* a, const LevelItem* b) { return a->isBefore(*b); });
    Invalidate();
    GetInnerPanel()->Invalidate();
}

void LevelsList::arrangeItems() {
    Gwen::Controls::Base* inner = GetInnerPanel();
    const Gwen::Rect r = UIResources::getPaddedBounds(inner);
    const float s = GetScale();
    int y = 0;
    for (LevelItem* item : items) {
        item->SetBounds(r.x, y, r.w, item->Height());
        item->Layout(item->GetSkin());
        item->SetBounds(r.x, y, r.w, item->Height());
        y += item->Height();
    }
    const Gwen::Padding& p = inner->GetPadding();
    inner->SetSize(r.w, y + onlineScaled(p.top, s) + onlineScaled(p.bottom, s));
}

// --- rows ---

OnlineItem::OnlineItem(MenuSkin* menuSkin, OnlineList* owner, const std::string& name)
    : Gwen::Controls::Base(owner ? owner->GetInnerPanel() : nullptr, name), skin(menuSkin), list(owner) {
    SetPadding(Gwen::Padding(2, 2, 2, 2));
    joinButton = new SpecialButton(skin, this, true);
    joinButton->setText("Join");
    joinButton->pressEvent.AddVoid(this, &OnlineItem::join);
    picture = new FramedTexturedRect(this, "");
    picture->Hide();
    textLabel = onlineStyledLabel(this, "TextLabel");
    infoLabel = onlineStyledLabel(this, "InfoLabel");
    statusLabel = onlineStyledLabel(this, "StatusLabel");
    statusLabel->SetAlignment(Gwen::Pos::Right | Gwen::Pos::Top);
    timeLabel = onlineStyledLabel(this, "TimeLabel");
    timeLabel->SetAlignment(Gwen::Pos::Right | Gwen::Pos::Top);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void OnlineItem::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    const int s = onlineScaled(5, GetScale());
    textLabel->SizeToContents();
    infoLabel->SizeToContents();
    statusLabel->SizeToContents();
    timeLabel->SizeToContents();
    joinButton->SizeToContents();
    const int side = textLabel->Height() + infoLabel->Height();
    picture->SetBounds(r.x, r.y, side, side);
    textLabel->SetPos(picture->Right() + s, r.y);
    joinButton->SetPos(r.x + r.w - joinButton->Width(), r.y + r.h / 2 - joinButton->Height() / 2);
    const int labelsWidth = r.x + joinButton->X() - textLabel->Right() - 2 * s;
    statusLabel->SetBounds(textLabel->Right() + s, r.y, labelsWidth, statusLabel->Height());
    timeLabel->SetBounds(textLabel->Right() + s, textLabel->Bottom(), labelsWidth, timeLabel->Height());
    infoLabel->SetBounds(picture->Right() + s, textLabel->Bottom(), r.w - s - infoLabel->Width(), infoLabel->Height());
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    if (SetSize(Width(), p.top + p.bottom + picture->Height()) && GetParent()) GetParent()->Invalidate();
}

void OnlineItem::Render(Gwen::Skin::Base*) {
    if (skin && IsHovered()) skin->drawFrame(GetRenderBounds(), FrameGoalDescriptionSuccess, MenuSkin::white());
}

void OnlineItem::setPicture(const eng::Handle<eng::SubTex>& texture) {
    if (!texture) {
        picture->Hide();
        return;
    }
    picture->setTextures(texture, TextureAtlas::getTexture("frame.avatar", ""),
                         TextureAtlas::getTexture("frame.avatar.mask", ""), 8, 8);
    picture->Show();
}

void OnlineItem::setText(const std::string& text) {
    textLabel->SetText(text);
    Invalidate();
}

LevelItem::LevelItem(const GameContract::ActiveLevel& record, MenuSkin* skin, OnlineList* list)
    : OnlineItem(skin, list, "OnlineItem") {
    infoLabel->SetMarkup(true);
    setLevel(record);
}

std::string LevelItem::formatElapsed(int seconds) {
    const int e = std::max(seconds, 0);
    const int h = e / 3600, m = (e % 3600) / 60, s = e % 60;
    if (h > 0) return eng::formatString("%d:%02d:%02d", h, m, s);
    return eng::formatString("%d:%02d", m, s);
}

void LevelItem::setLevel(const GameContract::ActiveLevel& record) {
    const bool sameLook = record.levelName == level.levelName && record.hardcore == level.hardcore &&
                          record.players == level.players && !displayName.empty();
    const bool sameTime = record.elapsedSeconds == level.elapsedSeconds && !displayName.empty();
    level = record;
    if (!sameLook) {
        const std::string name = list ? list->getLevelName(level.levelName) : level.levelName;
        displayName = toLower(name);
        setText(name);
        if (level.hardcore) {
            statusLabel->SetTextColorOverride(ONLINE_HARDCORE_RED);
            statusLabel->SetText("HARDCORE");
        } else {
            statusLabel->SetTextColorOverride(NO_TEXT_COLOUR);
            statusLabel->SetText("");
        }
        setPicture(TextureAtlas::getTexture("level." + level.levelName + ".crop", "level.tbd.crop"));
        std::vector<std::string> names;
        for (const GameContract::PlayerName& player : level.players) names.push_back(player.userName);
        std::sort(names.begin(), names.end());
        std::string players;
        for (const std::string& name : names) {
            if (!players.empty()) players += ", ";
            // Player names are their own texts: escaped, they can neither open nor close a colour.
            players += escapeMarkup(name);
        }
        infoLabel->SetText(names.empty() ? std::string() : "[c=#87b921]PLAYING:[/c] " + players);
    }
    if (!sameTime) timeLabel->SetText(formatElapsed(level.elapsedSeconds));
    Invalidate();
}

bool LevelItem::isBefore(const LevelItem& other) const {
    if (displayName != other.displayName) return displayName < other.displayName;
    if (level.elapsedSeconds != other.level.elapsedSeconds) return level.elapsedSeconds < other.level.elapsedSeconds;
    if (level.hardcore != other.level.hardcore) return level.hardcore;
    return level.lobbyId < other.level.lobbyId;
}

void LevelItem::join() {
    LevelsList* owner = dynamic_cast<LevelsList*>(list);
    if (!owner) return;
    Gwen::Event::Information info;
    info.String = level.lobbyId;
    owner->onJoin.CallWithInfo(owner, info);
}

// --- the frames ---

QuickPlayFrame::QuickPlayFrame(MenuSkin* skin, Client*, Gwen::Controls::Base* parent)
    : DefaultFrame(skin, parent, "OnlineFrame") {
    setTitle("QUICK PLAY");
    delete content;
    QuickPlayContent* own = new QuickPlayContent(this);
    content = own;
    content->SetMargin(skin->contentMargin);
    description = new Gwen::Controls::Label(content, "DescriptionLabel");
    UIResources::applyStyle(description, "QuickPlay.DescriptionLabel");
    description->SetWrap(true);
    description->SetText("Press FIND GAME to automatically join a multiplayer game. You will be joined to the highest "
                         "unlocked level for which a game is available, queuing if necessary.");
    findGameButton = new SpecialButton(skin, content, true);
    findGameButton->setText("Find Game");
    findGameButton->pressEvent.AddVoid(this, &QuickPlayFrame::OnFindGame);
    own->description = description;
    own->button = findGameButton;
}

void QuickPlayFrame::OnFindGame() { onFindGame.Call(this); }

LevelsFrame::LevelsFrame(MenuSkin* skin, Gwen::Controls::Base* friendsFrame, Client* client,
                         Gwen::Controls::Base* parent)
    : DefaultFrame(skin, parent, "OnlineFrame") {
    setTitle("JOINABLE GAMES");
    delete content;
    LevelsContent* own = new LevelsContent(this);
    content = own;
    content->SetMargin(skin->contentMargin);
    listFrame = new LevelsListBackdrop(skin, content);
    own->child = listFrame;
    list = new LevelsList(skin, friendsFrame, client, listFrame);
    list->SetDock(Gwen::Pos::Fill);
    list->SetMargin(Gwen::Margin(3, 3, 3, 3));
    list->onJoin.AddInfoNoData(this, &LevelsFrame::OnJoin);
    refreshButton = new IconButton("refresh", header);
    refreshButton->SetToolTip("Refresh List");
    refreshButton->pressEvent.AddVoid(this, &LevelsFrame::OnRefresh);
    headerButtons.push_back(refreshButton);
}

void LevelsFrame::OnJoin(const Gwen::Event::Information& info) { onJoin.CallWithInfo(this, info); }

void LevelsFrame::OnRefresh() { onRefresh.Call(this); }

OnlineMenu::OnlineMenu(MenuSkin* menuSkin, Gwen::Controls::Base* friendsFrame, Client* client,
                       Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Online"), skin(menuSkin) {
    quickPlayFrame = new QuickPlayFrame(skin, nullptr, this);
    quickPlayFrame->onFindGame.AddVoid(this, &OnlineMenu::OnQuickPlay);
    levelsFrame = new LevelsFrame(skin, friendsFrame, client, this);
    levelsFrame->onRefresh.AddVoid(this, &OnlineMenu::OnRefresh);
    levelsFrame->onJoin.AddInfoNoData(this, &OnlineMenu::OnJoin);
}

OnlineMenu::~OnlineMenu() {}

void OnlineMenu::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    const float s = GetScale();
    const int c = (2 * r.w) / 3;
    quickPlayFrame->SetBounds(r.x, r.y, r.w - c - onlineScaled(5, s), r.h / 3);
    levelsFrame->SetBounds(r.x + r.w - c, r.y, c, r.h);
}

void OnlineMenu::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    if (!hidden) UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

void OnlineMenu::OnRefresh() { onRefresh.Call(this); }

void OnlineMenu::OnJoin(const Gwen::Event::Information& info) { onJoin.CallWithInfo(this, info); }

void OnlineMenu::OnQuickPlay() { onQuickPlay.Call(this); }

} // namespace GameClient
