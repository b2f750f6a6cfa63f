/*
 * Builds the screen where a player picks a level, gathers a party and chats, plus the one-to-one
 * chat windows. User input travels upward as events: a slot or list item fires to its frame, the
 * frame fires to PlayMenu, and PlayMenu turns that into calls on the session or the platform
 * services, or into events of its own. State travels downward: PlayMenu keeps the member list and
 * who leads, and updateParty pushes both into the frames. The Layout methods ask a child for its
 * natural height first and then place its neighbours around it.
 */
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger playMenuLogger("com.corvane.client.panels.PlayMenu", __FILE__);

} // namespace

#include "panels/PlayMenu.h"

#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "client/uires/TouchTextBox.h"
#include "client/uires/UIResources.h"
#include "panels/Avatar.h"
#include "panels/ConfirmDialog.h"
#include "panels/Friends.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/Notification.h"
#include "resource/ResourceManager.h"
#include "ui/ChatWindowModel.h"
#include "ui/TextureAtlas.h"
#include "util/Configuration.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Dragger.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>
#include <Gwen/Skin.h>

#include <eng/Format>
#include <eng/SubTex>

#include <algorithm>
#include <cstdio>

namespace GameClient {

namespace {

// Level ids travel through the menu without this prefix and get it back where a resource or
// picture name is built, so "t1.p2.q3.4" is looked up as "level.t1.p2.q3.4". An id that still
// carried the prefix would get it twice.
const char* const LEVEL_ID_PREFIX = "level.";
const Gwen::Color EMPTY_SLOT_GREY(110, 110, 110, 255);
// Zero alpha means "no override" to a Gwen label; setPlayer uses it to take back the grey a slot
// had while it was empty.
const Gwen::Color NO_COLOUR_OVERRIDE(0, 0, 0, 0);

// The cast drops the fraction, so 7 at scale 1.5 gives 10 and not 11. Gaps and paddings in the
// layouts go through here, which makes them round the same way.
int scaledBy(int value, float scale) { return static_cast<int>(value * scale); }

// The constructor takes its sides in the order top, bottom, left, right; swapping arguments
// compiles without complaint and shifts the contents.
Gwen::Padding playScaledPadding(const Gwen::Padding& p, float s) {
    return Gwen::Padding(scaledBy(p.top, s), scaledBy(p.bottom, s), scaledBy(p.left, s), scaledBy(p.right, s));
}

// The bounds less the control's scaledBy padding.
Gwen::Rect playPaddedBounds(Gwen::Controls::Base* control) {
    const Gwen::Rect& r = control->GetRenderBounds();
    const Gwen::Padding p = playScaledPadding(control->GetPadding(), control->GetScale());
    return Gwen::Rect(r.x + p.left, r.y + p.top, r.w - p.left - p.right, r.h - p.top - p.bottom);
}

// Components are expected in the range 0 to 1. The cast truncates, so 0.5 becomes 127, and a value
// outside the range would not fit the byte it is cast to.
Gwen::Color playByteColour(const eng::ColorRGBA& c) {
    return Gwen::Color(static_cast<unsigned char>(c.r * 255), static_cast<unsigned char>(c.g * 255),
                       static_cast<unsigned char>(c.b * 255), static_cast<unsigned char>(c.a * 255));
}

// The colour of a chat message type as the menus' lines take it.
Gwen::Color chatTypeColour(int type) { return playByteColour(Message::getColor(type)); }

// Takes off one leading prefix and returns other ids unchanged. The three-argument compare copes
// with an id shorter than the prefix, so an empty id comes back empty.
std::string withoutLevelPrefix(const std::string& id) {
    const std::string prefix(LEVEL_ID_PREFIX);
    return id.compare(0, prefix.size(), prefix) == 0 ? id.substr(prefix.size()) : id;
}

// Expects the id without its prefix. The result is an empty handle when there is no client or no
// resource manager, so callers test the handle before they read the level.
eng::Handle<LevelCGO> levelDefinition(Client* client, const std::string& levelId) {
    if (!client || !client->getResourceManager()) return eng::Handle<LevelCGO>();
    return client->getResourceManager()->getCGO<LevelCGO>(LEVEL_ID_PREFIX + levelId);
}

// A goal id is looked up exactly as the level lists it, with no prefix added, unlike a level id.
eng::Handle<GoalCGO> goalDefinition(Client* client, const std::string& goalId) {
    if (!client || !client->getResourceManager()) return eng::Handle<GoalCGO>();
    return client->getResourceManager()->getCGO<GoalCGO>(goalId);
}

// Whether the id has the picture form "t%d.p%d.q%d.%d" as a formatted scan reads it.
bool hasLevelPictureForm(const std::string& id) {
    // A count of 4 means that all the numbers were read. The scan stops after the last one, so
    // "t1.p2.q3.4" and "t1.p2.q3.4x" both pass while "t1.p2" stops at 2 and fails.
    int t = 0, p = 0, q = 0, n = 0;
    return std::sscanf(id.c_str(), "t%d.p%d.q%d.%d", &t, &p, &q, &n) == 4;
}

SessionPtr playSessionOf(Client* client) { return client ? client->getSession() : SessionPtr(); }

// The pointer is borrowed for the length of the calling function; none of the callers here stores
// it.
PersonaRegistry* playRegistryOf(Client* client) { return client ? client->getPersonaRegistry().get() : nullptr; }

// Falls back to the raw id when there is no registry, so a line or label still has something to
// show.
std::string playerNameOf(Client* client, const std::string& id) {
    PersonaRegistry* registry = playRegistryOf(client);
    return registry ? registry->getName(id) : id;
}

// Without a registry the id is cut to its first 12 bytes, which keeps a long account id from
// pushing the menu arrow out of the slot; an id of 12 or fewer stays whole.
std::string playerShortNameOf(Client* client, const std::string& id) {
    PersonaRegistry* registry = playRegistryOf(client);
    if (registry) return registry->getShortName(id);
    return id.size() > 12 ? id.substr(0, 12) : id;
}

// The platform services are the process's one instance; a client hands out the same.
SteamWorks* playPlatformOf(Client* client) { return client ? client->getPlatformServices() : SteamWorks::instance(); }

// May return null, both without a platform and without voice support, so the callers check it
// before asking who is muted.
VOIP* playVoiceOf(Client* client) {
    SteamWorks* platform = playPlatformOf(client);
    return platform ? platform->getVoice() : nullptr;
}

// The platform's avatar picture cached for the account; none when the platform has none.
eng::Handle<eng::SubTex> playCachedAvatarOf(Client* client, const std::string& accountId) {
    SteamWorks* platform = playPlatformOf(client);
    const eng::Handle<eng::TextureKey> cached = platform ? platform->getAvatar(accountId) : eng::Handle<eng::TextureKey>();
    return cached ? eng::Handle<eng::SubTex>(new eng::SubTex(cached)) : eng::Handle<eng::SubTex>();
}

FriendsList* playFriendsListOf(FriendsFrame* frame) { return frame ? frame->list : nullptr; }

// Takes the text by value because trim edits its argument; the caller's string keeps its blanks.
bool isBlankLine(std::string text) {
    trim(text);
    return text.empty();
}

// The text goes out in the String field, and the same helper serves player ids, the chosen level
// and typed chat lines. The information lives on this stack frame, so a handler that needs the
// text later has to copy it.
void fireWithPlayerText(Gwen::Event::HandlerList& event, Gwen::Controls::Base* control, const std::string& text) {
    Gwen::Event::Information info;
    info.String = text;
    event.CallWithInfo(control, info);
}

} // namespace

// A frame's content panel that hands its layout to a member of the frame (the frames' nested
// classes derive from it, so it has the frames' linkage).
template <class Frame>
class PlayDelegatingContent : public Gwen::Controls::Base {
public:
    // The frame pointer is not owned. Each use below passes the frame as the parent too, so the
    // content sits inside the frame it calls back into.
    PlayDelegatingContent(Frame* frame, Gwen::Controls::Base* parent, void (Frame::*layout)(Gwen::Controls::Base*))
        : Gwen::Controls::Base(parent, "Content"), frame(frame), layout(layout) {}
    void Layout(Gwen::Skin::Base*) override { (frame->*layout)(this); }

private:
    Frame* frame;
    void (Frame::*layout)(Gwen::Controls::Base*);
};

// ---------------------------------------------------------------------------------------------
// LevelListItem

LevelListItem::LevelListItem(const std::string& id, const std::string& name, const std::string& part,
                             int totalGoals, int completedGoals, MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "LevelListItem"),
      levelId(id),
      skin(menuSkin),
      picture(nullptr),
      title(nullptr),
      goalsLabel(nullptr),
      selected(false),
      highlight(0.0f) {
    SetPadding(Gwen::Padding(5, 5, 5, 5));
    SetMouseInputEnabled(true);
    picture = new PictureButton(this, "Picture");
    picture->SetSize(64, 64);
    // The stored id has no prefix, so it is added here to get the picture's name.
    picture->setPicture(LEVEL_ID_PREFIX + levelId);
    picture->pressEvent.AddVoid(this, &LevelListItem::OnPicturePressed);
    title = new LevelTitle(this, "LevelTitle");
    title->setText(name, part);
    goalsLabel = new Gwen::Controls::Label(this, "GoalsLabel");
    UIResources::applyStyle(goalsLabel);
    std::string goals;
    // The zero test has to come first: with no goals at all, 0 completed equals 0 in total and the
    // next case would claim that everything was complete. With 2 of 5 done the last case gives "2
    // OF 5 GOALS COMPLETE".
    if (totalGoals == 0)
        goals = "NO GOALS";
    else if (completedGoals == totalGoals)
        goals = "ALL GOALS COMPLETE";
    else if (completedGoals == 0)
        goals = "NO GOALS COMPLETE";
    else
        goals = eng::formatString("%d OF %d GOALS COMPLETE", completedGoals, totalGoals);
    goalsLabel->SetText(goals);
    goalsLabel->SizeToContents();
    hoverEnterEvent.AddControl(this, &LevelListItem::OnHoverEnter);
    // Items are created whenever the level list is set, which can be long after the menu scaled
    // its children in its constructor, so an item applies the current scale to itself.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Updates the item's looks and its flag but tells nobody; LevelScroller::selectItem is what keeps
// a single item selected.
void LevelListItem::setSelected(bool on) {
    selected = on;
    picture->SetToggleState(on);
    highlight = on ? 1.0f : 0.0f;
    Redraw();
}

// Passes the item itself as the sender, which is how LevelScroller::OnItemPressed finds out which
// item was meant.
void LevelListItem::OnPicturePressed() { onPressed.Call(this); }

void LevelListItem::OnHoverEnter(Gwen::Controls::Base*) { picture->playHoverSound(this); }

// The press and the release do different jobs. Pressing down tells the scroller to stop gliding;
// the release goes through the picture button, whose press event comes back to OnPicturePressed
// and selects the item. A click beside the picture therefore acts like a click on it.
void LevelListItem::OnMouseClickLeft(int, int, bool down) {
    if (down)
        onPressDown.Call(this);
    else
        picture->OnPress();
}

void LevelListItem::OnTouch(unsigned int, int, int, bool down) {
    if (down)
        onPressDown.Call(this);
    else
        picture->OnPress();
}

void LevelListItem::Render(Gwen::Skin::Base*) {
    if (!skin) return;
    const Gwen::Rect& r = GetRenderBounds();
    // The pointer is tested against the item's own rectangle on each draw, so the hover look also
    // covers the title and the goals label. The test includes the left and top edges and excludes
    // the right and bottom ones.
    bool underMouse = false;
    if (GetCanvas()) {
        const Gwen::Point local = CanvasPosToLocal(Gwen::Input::GetMousePosition());
        underMouse = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
    }
    // Hovering replaces the selection look instead of adding to it: the early return leaves out
    // both frames drawn below.
    if (underMouse) {
        skin->drawFrame(r, FrameGoalDescriptionHighlight, Gwen::Color(255, 255, 255, 127));
        return;
    }
    // At 0 just the plain frame is drawn and at 1 just the highlighted one. A value between them
    // would draw the plain frame with the highlight over it at that share of 255.
    if (highlight < 1.0f) skin->drawFrame(r, FrameGoalDescription, MenuSkin::white());
    if (highlight > 0.0f)
        skin->drawFrame(r, FrameGoalDescriptionHighlight,
                        Gwen::Color(255, 255, 255, static_cast<unsigned char>(static_cast<int>(highlight * 255))));
}

// Gives the item its height for a known width, and must run before Layout, which takes the sizes
// as they are. LevelScroller::layoutItems calls it for that reason.
void LevelListItem::fitWidth(int w) {
    const float s = GetScale();
    const Gwen::Padding p = playScaledPadding(GetPadding(), s);
    const int g = scaledBy(7, s);
    // The title wraps in what the picture leaves free, using the picture's width from before this
    // call. The picture can be resized only afterwards, because its height is the sum of the
    // title's and the label's.
    title->setWidth(w - p.left - p.right - g - picture->Width());
    goalsLabel->SizeToContents();
    picture->setHeightKeepAspect(title->Height() + goalsLabel->Height());
    SetSize(w, p.top + p.bottom + title->Height() + goalsLabel->Height());
}

// Positions the children inside the size fitWidth chose: picture at the left, title beside it,
// goals label against the bottom right corner.
void LevelListItem::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = playPaddedBounds(this);
    const int g = scaledBy(7, GetScale());
    picture->SetPos(p.x, p.y);
    const int room = p.w - g - picture->Width();
    const int t = title->Width();
    title->SetBounds(picture->Right() + g + (room - t) / 2, p.y, room, title->Height());
    title->Layout(GetSkin());
    goalsLabel->SizeToContents();
    goalsLabel->SetPos(p.x + p.w - goalsLabel->Width(), p.y + p.h - goalsLabel->Height());
}

// ---------------------------------------------------------------------------------------------
// LevelScroller

LevelScroller::LevelScroller(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, "LevelScroller"), skin(menuSkin), client(owner), selectedItem(nullptr) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(1, 1, 1, 1));
    if (GetInnerPanel()) GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
}

// Rebuilds the list from scratch. A selected level survives if it is still offered; with force, or
// when nothing was selected, the last level from the configuration is tried, and if that is not in
// the list the first item is taken. The ids are sorted first, so "first" does not depend on the
// order the caller used.
void LevelScroller::setLevels(const std::vector<std::string>& ids, const GameContract::CompletedGoals& completed,
                              bool force) {
    std::string kept = selectedItem ? selectedItem->getLevelId() : std::string();
    levelIds = ids;
    std::sort(levelIds.begin(), levelIds.end());
    if (std::find(levelIds.begin(), levelIds.end(), kept) == levelIds.end()) kept.clear();
    for (std::size_t i = 0; i < levelIds.size();) {
        if (levelDefinition(client, levelIds[i])) {
            ++i;
            continue;
        }
        ENG_LOG_ERROR(playMenuLogger, "Removing level \"%s\" from selector: Level CGO not found!", levelIds[i]);
        // The index stays where it is after an erase, because the next id has moved into this
        // position.
        levelIds.erase(levelIds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // An id found here is only a wish: it is compared with the ids in the loop below, and one that
    // matches none leaves the choice to the fallback at the end.
    if (!levelIds.empty() && (force || kept.empty()))
        kept = client && client->getConfiguration() ? client->getConfiguration()->getLastLevel() : std::string();

    // Must come before the items go, since clearing the selection still calls into the selected
    // item. The items are deleted with a delay, which matters when the rebuild is started from an
    // event of one of them.
    clearSelection();
    for (LevelListItem* item : items) item->DelayedDelete();
    items.clear();
    itemMap.clear();

    for (const std::string& id : levelIds) {
        const eng::Handle<LevelCGO> level = levelDefinition(client, id);
        const std::string name = level ? level->levelName : id;
        const std::string part = level ? level->levelSubName : std::string();
        const int total = level ? static_cast<int>(level->goals.size()) : 0;
        const GameContract::CompletedGoals::const_iterator done = completed.find(id);
        const int count = done == completed.end() ? 0 : static_cast<int>(done->second.size());
        LevelListItem* item = new LevelListItem(id, name, part, total, count, skin, this);
        item->onPressed.AddControl(this, &LevelScroller::OnItemPressed);
        item->onPressDown.AddVoid(this, &LevelScroller::OnItemPressDown);
        items.push_back(item);
        itemMap[id] = item;
        if (id == kept) {
            selectedItem = item;
            item->setSelected(true);
        }
    }
    // Reached when the kept or configured level is no longer offered. An empty list leaves nothing
    // selected, and getSelectedLevel then returns an empty string.
    if (!selectedItem && !items.empty()) selectItem(items.front());
    Invalidate();
}

std::string LevelScroller::getSelectedLevel() const {
    return selectedItem ? selectedItem->getLevelId() : std::string();
}

void LevelScroller::OnItemPressed(Gwen::Controls::Base* control) {
    if (LevelListItem* item = dynamic_cast<LevelListItem*>(control)) selectItem(item);
}

// Keeps the list still under a finger or button that has just gone down on an item.
void LevelScroller::OnItemPressDown() { StopGlides(); }

// Moves the selection to an item of this list, or clears it for null. An item that is not in the
// list is refused and the old selection stays. No event is fired: the choice counts for the rest
// of the menu once the selector's button is pressed.
void LevelScroller::selectItem(LevelListItem* item) {
    if (!item) {
        clearSelection();
        return;
    }
    if (std::find(items.begin(), items.end(), item) == items.end()) {
        ENG_LOG_ERROR(playMenuLogger, "Level item being selected is not a member of the list!");
        return;
    }
    if (selectedItem) selectedItem->setSelected(false);
    selectedItem = item;
    item->setSelected(true);
}

// Accepts the id with or without its prefix, since the map is keyed by the bare id. Returns null
// for an unknown or empty id.
LevelListItem* LevelScroller::findItem(const std::string& levelId) const {
    const std::map<std::string, LevelListItem*>::const_iterator found = itemMap.find(withoutLevelPrefix(levelId));
    return found == itemMap.end() ? nullptr : found->second;
}

void LevelScroller::clearSelection() {
    if (selectedItem) selectedItem->setSelected(false);
    selectedItem = nullptr;
}

// Stacks the items from the top and sizes the inner panel to match. Two items 70 high with a gap
// of 5 start at 0 and 75, y ends at 150, and the panel becomes 145 high because no gap follows the
// last item.
void LevelScroller::layoutItems() {
    const float s = GetScale();
    int width = GetRenderBounds().w;
    if (GetVScroll() && !GetVScroll()->IsHidden()) width -= GetVScroll()->Width();
    const int g = scaledBy(5, s);
    int y = 0;
    for (LevelListItem* item : items) {
        item->fitWidth(width - g);
        item->SetPos(GetRenderBounds().x, y);
        y = item->Bottom() + g;
    }
    if (GetInnerPanel()) GetInnerPanel()->SetSize(width, items.empty() ? 0 : y - g);
}

// Item heights depend on the width, the width on whether the scroll bar shows, and the bar on the
// total height. The base layout therefore runs first, the items are fitted, and the base runs
// again to decide about the bar with the new height.
void LevelScroller::Layout(Gwen::Skin::Base* skinBase) {
    TouchScrollControl::Layout(skinBase);
    Gwen::Controls::Base* inner = GetInnerPanel();
    if (!inner) return;
    inner->SetWidth(GetRenderBounds().w);
    const bool barShown = GetVScroll() && !GetVScroll()->IsHidden();
    layoutItems();
    TouchScrollControl::Layout(skinBase);
    // If the bar has just appeared or vanished, the items were fitted to the wrong width and are
    // fitted once more. The last base layout then sees the final content height.
    if (GetVScroll() && (!GetVScroll()->IsHidden()) != barShown) layoutItems();
    TouchScrollControl::Layout(skinBase);
}

// Scrolls as little as needed to show the selected item in full, and does nothing if it is already
// visible or if the content fits.
void LevelScroller::scrollToSelected() {
    // Item positions are stale until a layout has run, for instance right after setLevels.
    if (NeedsLayout()) Layout(GetSkin());
    if (!selectedItem || !GetInnerPanel() || !GetVScroll()) return;
    const int y = selectedItem->Y();
    const int h = selectedItem->Height();
    const int content = GetInnerPanel()->Height();
    const int visible = GetRenderBounds().h;
    const int range = content - visible;
    if (range <= 0) return;
    // The bar works in fractions of the scrollable range, so it is converted to pixels here. With
    // content 1000 and 400 visible the range is 600: an item at 900 that is 80 high ends at 980,
    // and (980 - 400) / 600 sets the bar to about 0.97.
    const int offset = static_cast<int>(range * GetVScroll()->GetScrolledAmount());
    if (y < offset)
        GetVScroll()->SetScrolledAmount(static_cast<float>(y) / range, true);
    else if (y + h > offset + visible)
        GetVScroll()->SetScrolledAmount(static_cast<float>(y + h - visible) / range, true);
}

// Showing the list is the moment the selected level has to come into view, so it is done here and
// not in Layout, where it would undo the user's own scrolling.
void LevelScroller::SetHidden(bool hidden) {
    TouchScrollControl::SetHidden(hidden);
    if (!hidden) scrollToSelected();
}

// ---------------------------------------------------------------------------------------------
// LevelSelector

LevelSelector::LevelSelector(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "LevelSelector"), skin(menuSkin), client(owner) {
    scroller = new LevelScroller(skin, client, this);
    selectButton = new StandardButton(skin, this, "StandardButton");
    selectButton->setText("SELECT LEVEL");
    selectButton->setLabelPadding(Gwen::Padding(1, 1, 1, 1));
    selectButton->SetToggleState(true);
    selectButton->pressEvent.AddVoid(this, &LevelSelector::OnSelectPressed);
}

std::string LevelSelector::getSelectedLevel() const { return scroller->getSelectedLevel(); }

void LevelSelector::OnSelectPressed() { onSelect.Call(this); }

// The button is sized and set at the bottom first, and the scroller receives the height that is
// left. The scroller is laid out at once so that its contents match the new bounds.
void LevelSelector::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = playPaddedBounds(this);
    const int g = scaledBy(7, GetScale());
    selectButton->SizeToContents();
    selectButton->SetPos(p.x + (p.w - selectButton->Width()) / 2, p.y + p.h - selectButton->Height());
    scroller->SetBounds(p.x, p.y, p.w, p.h - g - selectButton->Height());
    scroller->Layout(scroller->GetSkin());
}

// The opaque fill covers the level frame's picture, title and goals, which stay in place beneath
// the open selector.
void LevelSelector::Render(Gwen::Skin::Base* skinBase) {
    skinBase->GetRender()->SetDrawColor(Gwen::Color(20, 20, 20, 255));
    skinBase->GetRender()->DrawFilledRect(GetRenderBounds());
}

// The order matters when showing: the layout gives the scroller its real size, and the scroller's
// SetHidden then uses that size to bring the selected level into view. Its own flag did not
// change, so it has to be called by hand.
void LevelSelector::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden) return;
    Layout(GetSkin());
    scroller->SetHidden(false);
}

// ---------------------------------------------------------------------------------------------
// LevelFrame

GoalDescriptionLabel::GoalDescriptionLabel(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Label(parent, name), menuSkin(skin) {
    // Top, bottom, left, right: the text is moved in at the sides and not above or below.
    SetTextPadding(Gwen::Padding(0, 0, 5, 5));
    SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    SetWrap(true);
    UIResources::applyStyle(this);
}

void GoalDescriptionLabel::Render(Gwen::Skin::Base* skin) {
    if (menuSkin) menuSkin->drawFrame(GetRenderBounds(), FrameGoalDescription, MenuSkin::white());
    Gwen::Controls::Label::Render(skin);
}

class LevelFrame::Content : public PlayDelegatingContent<LevelFrame> {
public:
    Content(LevelFrame* frame) : PlayDelegatingContent<LevelFrame>(frame, frame, &LevelFrame::layoutContent) {}
};

LevelFrame::LevelFrame(MenuSkin* menuSkin, Gwen::Controls::Base* parent, Client* owner)
    : DefaultFrame(menuSkin, parent, "LevelFrame"), client(owner) {
    setTitle("LEVEL");
    // The base frame has already made a content panel. It is replaced before any child is added,
    // because children of the old panel would be deleted along with it.
    delete content;
    content = new Content(this);
    content->SetPadding(Gwen::Padding(10, 10, 10, 10));
    content->SetMargin(menuSkin->contentMargin);
    picture = new FramedIcon("frame.level.shadow", "frame.level", "frame.level.mask", 12, 12, content, "Picture");
    title = new LevelTitle(content, "LevelTitle");
    goalsTitle = new Gwen::Controls::Label(content, "GoalTitleLabel");
    goalsTitle->SetText("LEVEL GOALS");
    goalsTitle->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    UIResources::applyStyle(goalsTitle);
    for (int i = 0; i < GOAL_SLOTS; ++i) {
        goalIcons[i] = new Gwen::Controls::ImagePanel(content, "GoalIcon");
        goalIcons[i]->SetMouseInputEnabled(true);
        goalIcons[i]->Hide();
        goalLabels[i] = new GoalDescriptionLabel(menuSkin, content, "GoalLabel");
        goalLabels[i]->Hide();
    }
    changeButton = new StandardButton(menuSkin, content, "StandardButton");
    changeButton->setText("CHANGE LEVEL");
    changeButton->SetToggleState(true);
    changeButton->pressEvent.AddVoid(this, &LevelFrame::OnChangeLevel);
    // Created last in the content so that it is drawn over the other children when it opens.
    selector = new LevelSelector(menuSkin, client, content);
    selector->onSelect.AddVoid(this, &LevelFrame::OnSelectLevel);
    selector->Hide();
}

LevelFrame::~LevelFrame() {}

LevelScroller* LevelFrame::getScroller() const { return selector->getScroller(); }

bool LevelFrame::isSelectorOpen() const { return !selector->IsHidden(); }

// Passes the levels to the scroller and then follows whatever the scroller ended up selecting,
// which may differ from the level shown so far.
void LevelFrame::setLevels(const std::vector<std::string>& ids, const GameContract::CompletedGoals& completed,
                           bool force) {
    selector->getScroller()->setLevels(ids, completed, force);
    selector->InvalidateChildren(true);
    selector->Invalidate();
    selector->Redraw();
    // Stored before selectLevel runs, because updateGoals reads the completed goals from this
    // member.
    completedGoals = completed;
    const std::string chosen = selector->getSelectedLevel();
    if (currentLevel.empty() || currentLevel != chosen) selectLevel(chosen);
}

// Switches the frame to a level and returns true if one was applied. The level already shown
// refreshes its goals and returns false, which keeps OnSelectLevel from announcing a choice that
// changed nothing. An empty id means "take the scroller's selection"; if that is empty too, an
// error is logged and the result is false.
bool LevelFrame::selectLevel(const std::string& levelId) {
    if (levelId == currentLevel) {
        updateGoals();
        return false;
    }
    currentLevel = levelId.empty() ? selector->getSelectedLevel() : levelId;
    if (currentLevel.empty()) {
        ENG_LOG_ERROR(playMenuLogger, "Cannot set level name to nothing.");
        updateGoals();
        return false;
    }
    // Only ids of the picture form name a level picture; for another id the icon is left alone and
    // no lookup is tried.
    if (hasLevelPictureForm(currentLevel)) picture->setIcon(LEVEL_ID_PREFIX + currentLevel, "level.tbd");
    const eng::Handle<LevelCGO> level = levelDefinition(client, currentLevel);
    if (level)
        title->setText(level->levelName, level->levelSubName);
    else
        title->setText(currentLevel, std::string());
    updateGoals();
    return true;
}

namespace {

struct LevelGoalRow {
    std::string title;
    std::string icon;
    std::string reward;
    bool hidden;
};

// Chosen by the icon and not by the goal: a completed goal has its icon swapped for
// "icon.goal.complete", which matches none of the cases and so gets the last text.
std::string goalRewardText(const std::string& icon) {
    if (icon == "icon.goal.xp") return "Reward: XP";
    if (icon == "icon.goal.gift") return "Reward: Relic";
    if (icon == "icon.goal.gold") return "Reward: Coins";
    if (icon == "icon.goal.life") return "Reward: Life";
    return "Goal Complete!";
}

} // namespace

// Works out the rows first, then sorts them, then fills the fixed slots. It reads just the current
// level and the completed goals, so it can be called at any time to bring the slots up to date.
void LevelFrame::updateGoals() {
    std::vector<LevelGoalRow> rows;
    if (const eng::Handle<LevelCGO> level = levelDefinition(client, currentLevel)) {
        const GameContract::CompletedGoals::const_iterator found = completedGoals.find(currentLevel);
        // Stands in when nothing is recorded for the level. It is a named variable because the
        // reference below may refer to it for the rest of the block.
        const std::vector<std::string> none;
        const std::vector<std::string>& done = found == completedGoals.end() ? none : found->second;
        for (const std::string& goalId : level->goals) {
            const eng::Handle<GoalCGO> goal = goalDefinition(client, goalId);
            if (!goal) continue;
            LevelGoalRow row;
            const bool complete = std::find(done.begin(), done.end(), goalId) != done.end();
            row.title = goal->hidden && !complete ? "Hidden Goal: ???" : goal->description;
            row.icon = complete ? "icon.goal.complete" : goal->rewardIconName;
            row.reward = goalRewardText(row.icon);
            row.hidden = goal->hidden;
            rows.push_back(row);
        }
    }
    // Open goals come before hidden ones, and by title within each group. Since the rows are cut
    // to the slots after this sort, hidden goals are the first to fall off the end.
    std::sort(rows.begin(), rows.end(), [](const LevelGoalRow& a, const LevelGoalRow& b) {
        if (a.hidden != b.hidden) return !a.hidden;
        return a.title < b.title;
    });
    goalsTitle->SetHidden(rows.empty());
    const int shown = std::min(static_cast<int>(rows.size()), static_cast<int>(GOAL_SLOTS));
    for (int i = 0; i < shown; ++i) {
        goalIconNames[i] = rows[i].icon;
        const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(rows[i].icon, "icon.goal.gift");
        if (image) UIResources::setImageFromSubTex(goalIcons[i], image, false, false);
        goalIcons[i]->SetToolTip(rows[i].reward);
        goalIcons[i]->Show();
        goalLabels[i]->SetText(rows[i].title);
        goalLabels[i]->Show();
    }
    // Slots left over from a level with more goals are emptied as well as hidden, so no old
    // tooltip or icon name stays behind.
    for (int i = shown; i < GOAL_SLOTS; ++i) {
        goalIconNames[i].clear();
        goalIcons[i]->SetToolTip(nullptr);
        goalIcons[i]->Hide();
        goalLabels[i]->SetText("");
        goalLabels[i]->Hide();
    }
    Invalidate();
}

// Also called by PlayMenu::OnLeaderStart to accept the choice in a selector that is still open.
// The selector is hidden first, and the children are invalidated because layoutContent skipped
// them while it was open.
void LevelFrame::OnSelectLevel() {
    selector->Hide();
    InvalidateChildren(true);
    const std::string chosen = selector->getSelectedLevel();
    if (selectLevel(chosen)) fireWithPlayerText(onLevelSelected, this, chosen);
}

void LevelFrame::OnChangeLevel() {
    selector->Show();
    InvalidateChildren(true);
}

void LevelFrame::setChangeAllowed(bool allowed) {
    changeButton->SetHidden(!allowed);
    Invalidate();
    InvalidateChildren(true);
}

// Lays out one of two views. While the selector is open it gets the whole area and the rest is
// left as it was; otherwise the picture and button form a left column, with the title and goals to
// its right.
void LevelFrame::layoutContent(Gwen::Controls::Base* area) {
    const Gwen::Rect p = playPaddedBounds(area);
    if (!selector->IsHidden()) {
        selector->SetBounds(p);
        selector->Layout(selector->GetSkin());
        return;
    }
    const float s = area->GetScale();
    const int g = scaledBy(10, s);
    changeButton->SizeToContents();
    // The left column is a third of the width, but at least as wide as the button needs: in an
    // area of 600 a button of 230 widens it from 200 to 230.
    const int pw = std::max(p.w / 3, changeButton->Width());
    picture->setWidthKeepAspect(pw);
    picture->SetPos(p.x, p.y);
    changeButton->SetBounds(p.x, p.y + p.h - changeButton->Height(), picture->Width(), changeButton->Height());
    const int titleWidth = p.w - g - pw;
    title->setWidth(titleWidth);
    title->SetBounds(picture->Right() + g, picture->Y(), titleWidth, title->Height());
    goalsTitle->SizeToContents();
    goalsTitle->SetBounds(picture->Right() + g, title->Bottom() + g, p.x + p.w - picture->Right() - g,
                          goalsTitle->Height());
    const int left = picture->Right() + 2 * g;
    const int top = goalsTitle->Bottom() + g;
    const int width = p.x + p.w - picture->Right() - 3 * g;
    const int height = p.y + p.h - top;
    int r = 0;
    // A row is twice as high as a line of the goal font, which also makes the square icon's side.
    if (Gwen::Skin::Base* skinBase = area->GetSkin())
        r = 2 * skinBase->GetRender()->MeasureText(goalLabels[0]->GetFont(), " ").y;
    // Spreads the rows so that the last one ends at the bottom. With a height of 200 and rows of
    // 32, (200 - 128) / 3 gives 24, the rows start at 0, 56, 112 and 168, and the last ends at
    // 200. The 4 and 3 are fixed for four slots and have to change along with GOAL_SLOTS.
    const int spacing = (height - 4 * r) / 3;
    for (int i = 0; i < GOAL_SLOTS; ++i) {
        const int y = top + i * (r + spacing);
        goalIcons[i]->SetBounds(left, y, r, r);
        goalLabels[i]->SetBounds(left + g / 2 + r, y, width - r - g / 2, r);
    }
}

// ---------------------------------------------------------------------------------------------
// GameOptionsFrame

GameOptionsFrame::GameOptionsFrame(MenuSkin* skin, Gwen::Controls::Base* parent)
    : GroupFrame(skin, parent, "GameOptions") {
    setTitle("GAME SETTINGS");
    difficultyLabel = new Gwen::Controls::Label(content, "DifficultyLabel");
    difficultyLabel->SetText("Level Difficulty");
    UIResources::applyStyle(difficultyLabel);
    normalCheck = new CheckboxWithLabel(content, "NormalDifficultyCheck");
    normalCheck->setText("NORMAL");
    normalCheck->SetToolTip("A moderate challenge for most users. You must complete the game on Normal in order "
                            "to play on Hardcore.");
    // The style and side are plain fields, so updateImage has to follow them to make the box show
    // the change. The two difficulty boxes share a style and behave as a pair, but the pairing
    // itself is done in PartyFrame.
    normalCheck->checkStyle = 2;
    normalCheck->checkOnLeft = true;
    normalCheck->updateImage();
    hardcoreCheck = new CheckboxWithLabel(content, "HardcoreDifficultyCheck");
    hardcoreCheck->setText("HARDCORE");
    hardcoreCheck->SetToolTip("Prepare to die! After completing the game on Normal, you can play on Hardcore. It is "
                              "only suggested you try this with upgraded characters.");
    hardcoreCheck->checkStyle = 2;
    hardcoreCheck->checkOnLeft = true;
    hardcoreCheck->updateImage();
    privateCheck = new CheckboxWithLabel(content, "PublicPrivateButton");
    privateCheck->setText("Private Game");
    privateCheck->checkStyle = 1;
    privateCheck->checkOnLeft = false;
    privateCheck->updateImage();
}

// Stacks the controls downward and makes the area as high as they need, leaving its width alone.
// Returns whether the height changed, which tells the caller that the area it laid out has a new
// size.
bool GameOptionsFrame::layoutContent(Gwen::Controls::Base* area) {
    const float s = GetScale();
    const int g = scaledBy(10, s);
    const Gwen::Padding p = playScaledPadding(GetPadding(), s);
    const Gwen::Rect& r = area->GetRenderBounds();
    const int x = r.x + p.left;
    const int y = r.y + p.top;
    const int w = r.w - p.left - p.right;
    difficultyLabel->SizeToContents();
    difficultyLabel->SetPos(x, y);
    normalCheck->sizeToContents();
    normalCheck->SetBounds(x, difficultyLabel->Bottom() + g, w, normalCheck->Height());
    hardcoreCheck->sizeToContents();
    hardcoreCheck->SetBounds(x, normalCheck->Bottom() + g, w, hardcoreCheck->Height());
    privateCheck->sizeToContents();
    // A double gap sets the privacy box apart from the two difficulty boxes above it.
    privateCheck->SetBounds(x, hardcoreCheck->Bottom() + 2 * g, w, privateCheck->Height());
    const int height = privateCheck->Bottom() + p.bottom;
    const bool changed = area->Height() != height;
    area->SetSize(area->Width(), height);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// PartyPlayerFrame

namespace {

// The slot's portrait: a framed icon whose touch goes to its slot.
class PartyAvatarFramedIcon : public FramedIcon {
public:
    PartyAvatarFramedIcon(PartyPlayerFrame* slot)
        : FramedIcon("frame.portrait.shadow", "frame.portrait.highlight", "frame.portrait.mask", 8, 8, slot,
                     "Portrait"),
          slot(slot) {
        SetMouseInputEnabled(true);
        getIconLayer()->setColor(Gwen::Color(0, 0, 0, 255));
    }
    // Acts on the release, as the slot's own OnTouch does; the touch going down is swallowed here.
    void OnTouch(unsigned int, int, int, bool down) override {
        if (!down) slot->onPortraitTouched();
    }

private:
    PartyPlayerFrame* slot;
};

} // namespace

PartyPlayerFrame::PartyPlayerFrame(FriendsFrame* friends, Client* owner, Gwen::Controls::Base* parent)
    : FramedTexturedRect(parent, "PartyPlayerFrame"),
      friendsFrame(friends),
      client(owner),
      shownAsLeader(true),
      own(false),
      openMenu(nullptr) {
    SetMouseInputEnabled(true);
    SetPadding(Gwen::Padding(5, 5, 5, 5));
    portrait = new PartyAvatarFramedIcon(this);
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel);
    menuArrow = new IconButton("menuArrow", this, "MenuArrow");
    menuArrow->SetPadding(Gwen::Padding(3, 3, 3, 3));
    menuArrow->pressEvent.AddVoid(this, &PartyPlayerFrame::OnMenuArrow);
    leaderLabel = new Gwen::Controls::Label(this, "LeaderLabel");
    leaderLabel->SetText("LEADER");
    UIResources::applyStyle(leaderLabel);
    voiceIndicator = new Gwen::Controls::ImagePanel(this, "VoiceIndicator");
    voiceIndicator->Hide();
    for (int i = 0; i < 4; ++i) voiceImages[i] = TextureAtlas::getTexture(eng::formatString("interact.sound.%d", i), "");
    // shownAsLeader starts as true so that this call sees a change and loads the grey textures;
    // starting it as false would leave the slot without any. The size is taken from the background
    // just after, so the two lines have to stay in this order.
    setLeader(false, 1);
    if (getPicture()) SetSize(getPicture()->width, getPicture()->height);
}

void PartyPlayerFrame::loadLeaderTextures(bool isLeader) {
    const char* colour = isLeader ? "yellow" : "gray";
    setTextures(TextureAtlas::getTexture(eng::formatString("frame.party.player.%s.background", colour), ""),
                TextureAtlas::getTexture(eng::formatString("frame.player.%s", colour), ""),
                TextureAtlas::getTexture("frame.player.mask", ""), 8, 8);
}

// Fills or empties the slot. The text has two meanings: for an empty id it is the label to show,
// such as "Public Slot", and for a player it is the avatar id, kept so that the avatar dialog can
// open with it selected.
void PartyPlayerFrame::setPlayer(const std::string& id, const std::string& text, bool ownSlot) {
    playerId = id;
    avatarId = text;
    own = ownSlot;
    if (id.empty()) {
        nameLabel->SetText(text);
        nameLabel->SetTextColorOverride(EMPTY_SLOT_GREY);
        portrait->setIcon(std::string(), std::string());
        portrait->Hide();
    } else {
        nameLabel->SetText(playerShortNameOf(client, id));
        nameLabel->SetTextColorOverride(NO_COLOUR_OVERRIDE);
        portrait->Show();
        if (const eng::Handle<eng::SubTex> cached = playCachedAvatarOf(client, id)) {
            // No atlas name stays behind to replace the picture when the frame changes.
            portrait->setIcon(std::string(), std::string());
            portrait->setIconTexture(cached);
        } else {
            // An account id names no picture of the atlas: asking for it first only logged "No
            // sub-texture" at Error before the fallback answered.
            portrait->setIcon("unknown", std::string());
        }
    }
    // Covers empty slots at once. The player's own slot has no arrow either, but that is decided
    // in Layout, which the Invalidate below brings about.
    menuArrow->SetHidden(id.empty());
    Invalidate();
}

// Swaps the textures just when the state changes, as this runs for the slots on each member
// update. The "LEADER" label needs more than one member: a player alone leads the party but is not
// labelled.
void PartyPlayerFrame::setLeader(bool isLeader, int count) {
    if (isLeader != shownAsLeader) {
        shownAsLeader = isLeader;
        loadLeaderTextures(isLeader);
    }
    leaderLabel->SetHidden(!(isLeader && count > 1));
}

void PartyPlayerFrame::updateVoiceIndicator(float dt) {
    stepVoiceIndicator(playVoiceOf(client), playerId, voiceIndicator, voiceImages, voiceState, dt);
}

void PartyPlayerFrame::fire(Gwen::Event::HandlerList& event) { fireWithPlayerText(event, this, playerId); }
void PartyPlayerFrame::OnProfileItem() { fire(onShowProfile); }
void PartyPlayerFrame::OnMuteItem() { fire(onMutePlayer); }
void PartyPlayerFrame::OnUnmuteItem() { fire(onUnmutePlayer); }
void PartyPlayerFrame::OnUnblockItem() { fire(onUnblockPlayer); }
void PartyPlayerFrame::OnAddFriendItem() { fire(onAddFriend); }
void PartyPlayerFrame::OnMenuDestroyed() { openMenu = nullptr; }

// Builds a fresh menu for the player in this slot on each press. What it offers depends on the
// relation to that player: a friend can be muted or unmuted, a blocked player unblocked, and
// anyone else added as a friend.
void PartyPlayerFrame::OnMenuArrow() {
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas, "");
    menu->SetDeleteOnClose(true);
    menu->SetDisableIconMargin(true);
    if (!own) {
        UIResources::addStyledMenuItem(menu, "PROFILE")->selectedEvent.AddVoid(this, &PartyPlayerFrame::OnProfileItem);
        FriendsList* list = playFriendsListOf(friendsFrame);
        VOIP* voice = playVoiceOf(client);
        // Without a friends list the player is treated like a friend, so muting is still offered
        // while the entries that need the list are left out.
        if (!list || list->isFriend(playerId, true)) {
            if (voice && voice->isMuted(playerId))
                UIResources::addStyledMenuItem(menu, "UNMUTE PLAYER")
                    ->selectedEvent.AddVoid(this, &PartyPlayerFrame::OnUnmuteItem);
            else
                UIResources::addStyledMenuItem(menu, "MUTE PLAYER")
                    ->selectedEvent.AddVoid(this, &PartyPlayerFrame::OnMuteItem);
        } else if (list->isBlocked(playerId)) {
            UIResources::addStyledMenuItem(menu, "UNBLOCK PLAYER")
                ->selectedEvent.AddVoid(this, &PartyPlayerFrame::OnUnblockItem);
        } else {
            UIResources::addStyledMenuItem(menu, "ADD FRIEND")
                ->selectedEvent.AddVoid(this, &PartyPlayerFrame::OnAddFriendItem);
        }
    }
    // The menu must be laid out before its width and height are used to find a place for it.
    menu->Layout(menu->GetSkin());
    Gwen::Point at = menuArrow->LocalPosToCanvas(Gwen::Point(0, menuArrow->Height()));
    // Opens below the arrow unless it would run off the canvas. With a canvas 600 high, an arrow
    // ending at 560 and a menu of 80, 640 is too far down, so the menu goes above and ends at the
    // arrow's top edge. The next line moves it left if it would stick out at the right.
    if (at.y + menu->Height() > canvas->Height()) at = menuArrow->LocalPosToCanvas(Gwen::Point(0, -menu->Height()));
    if (at.x + menu->Width() > canvas->Width()) at.x = canvas->Width() - menu->Width();
    menu->SetPos(at);
    // The menu deletes itself when it closes, so the slot has to hear of that to drop its pointer;
    // getOpenMenu would otherwise return a menu that is gone.
    menu->destroyedEvent.AddVoid(this, &PartyPlayerFrame::OnMenuDestroyed);
    menu->Show();
    menu->BringToFront();
    openMenu = menu;
}

Gwen::Controls::Base* PartyPlayerFrame::getOpenMenu() const { return openMenu; }

void PartyPlayerFrame::OnTouch(unsigned int, int, int, bool down) {
    if (!down && !playerId.empty()) menuArrow->OnPress();
}

// The portrait has its own handler because the two cases differ: the player's own opens the avatar
// dialog, and another player's opens the same menu as the arrow.
void PartyPlayerFrame::onPortraitTouched() {
    if (own)
        openAvatarDialog();
    else if (!playerId.empty())
        menuArrow->OnPress();
}

// Needs the hub's skin, and does nothing without a canvas, client, menu or skin. The dialog
// belongs to the canvas and deletes itself once hidden, so no pointer to it is kept.
void PartyPlayerFrame::openAvatarDialog() {
    Gwen::Controls::Canvas* canvas = GetCanvas();
    MenuPanel* hub = client && client->getMenu() ? client->getMenu().get() : nullptr;
    if (!canvas || !hub || !hub->getSkin()) return;
    AvatarDialog* dialog = new AvatarDialog(hub->getSkin(), canvas);
    dialog->deleteOnHide = true;
    if (dialog->getList()) dialog->getList()->getSheet()->selectAvatar(avatarId);
    dialog->onOk.AddInfoNoData(this, &PartyPlayerFrame::OnAvatarChosen);
    dialog->Show();
}

// Choosing the avatar already in use ends here, so nothing is sent. A new one is shown at once,
// then passes through PartyFrame to PlayMenu::OnAvatarChanged, which gives it to the session.
void PartyPlayerFrame::OnAvatarChosen(const Gwen::Event::Information& info) {
    if (info.String == avatarId) return;
    avatarId = info.String;
    portrait->setIcon(avatarId, std::string());
    onAvatarChanged.CallWithInfo(this, info);
}

// Works from the slot's height: the portrait fills it, and the name, leader label and voice mark
// are stacked to the portrait's right. The order of the calls matters, as each position is read
// from a control placed before it.
void PartyPlayerFrame::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = scaledBy(5, s);
    const Gwen::Padding p = playScaledPadding(GetPadding(), s);
    const int h = Height() - p.top - p.bottom;
    portrait->setHeightKeepAspect(h);
    portrait->SetPos(p.left, p.top);
    nameLabel->SizeToContents();
    nameLabel->SetPos(portrait->Right() + g, p.top);
    menuArrow->SetBounds(nameLabel->Right() + g, nameLabel->Y(), nameLabel->Height(), nameLabel->Height());
    leaderLabel->SizeToContents();
    leaderLabel->SetPos(nameLabel->X(), nameLabel->Bottom());
    // The voice mark is a square of 40 percent of the inner height: 50 gives 20.
    const int side = static_cast<int>(h / 2.5);
    voiceIndicator->SetBounds(nameLabel->X(), leaderLabel->Bottom(), side, side);
    menuArrow->SetHidden(own || playerId.empty());
}

// ---------------------------------------------------------------------------------------------
// PartyFrame

namespace {

// A special button that hands the characters it does not take to its ancestors: the play menu
// gives "Start Game" the keyboard focus, and a "/" typed then must still reach the play menu.
class CharForwardingButton : public SpecialButton {
public:
    CharForwardingButton(MenuSkin* skin, Gwen::Controls::Base* parent, bool green) : SpecialButton(skin, parent, green) {}
    bool OnChar(char character) override {
        // Stops at the first ancestor that takes the character, so one keystroke is handled once.
        // For a "/" that ancestor is the play menu.
        for (Gwen::Controls::Base* up = GetParent(); up; up = up->GetParent())
            if (up->OnChar(character)) return true;
        return false;
    }
};

} // namespace

PartyFrame::PartyFrame(MenuSkin* menuSkin, FriendsFrame* friends, Client* owner, Gwen::Controls::Base* parent)
    : DefaultFrame(menuSkin, parent, "PartyFrame"),
      hardcoreAllowed(false),
      publicButton(nullptr),
      normalButton(nullptr),
      hardcoreButton(nullptr),
      client(owner),
      friendsFrame(friends),
      leader(false),
      leaderInLobby(false),
      hardcoreChosen(false) {
    setTitle("PARTY");
    // Replaced before the slots and buttons are made, since these become children of the new
    // panel.
    delete content;
    content = new PlayDelegatingContent<PartyFrame>(this, this, &PartyFrame::layoutContent);
    content->SetPadding(Gwen::Padding(10, 10, 10, 10));
    content->SetMargin(menuSkin->contentMargin);
    for (int i = 0; i < SLOTS; ++i) {
        slots[i] = new PartyPlayerFrame(friendsFrame, client, content);
        slots[i]->onAddFriend.AddInfoNoData(this, &PartyFrame::OnSlotAddFriend);
        slots[i]->onShowProfile.AddInfoNoData(this, &PartyFrame::OnSlotShowProfile);
        slots[i]->onUnblockPlayer.AddInfoNoData(this, &PartyFrame::OnSlotUnblock);
        slots[i]->onMutePlayer.AddInfoNoData(this, &PartyFrame::OnSlotMute);
        slots[i]->onUnmutePlayer.AddInfoNoData(this, &PartyFrame::OnSlotUnmute);
        slots[i]->onAvatarChanged.AddInfoNoData(this, &PartyFrame::OnSlotAvatarChanged);
    }
    options = new GameOptionsFrame(menuSkin, content);
    // Despite its name, publicButton is the "Private Game" box: toggled on means private. Code
    // that reads it has to invert it to learn whether the game is public, as OnPrivateToggled and
    // PlayMenu::OnPrivacyChanged do.
    publicButton = options->privateCheck;
    normalButton = options->normalCheck;
    hardcoreButton = options->hardcoreCheck;
    publicButton->toggleEvent.AddVoid(this, &PartyFrame::OnPrivateToggled);
    normalButton->pressEvent.AddVoid(this, &PartyFrame::OnNormalPressed);
    hardcoreButton->pressEvent.AddVoid(this, &PartyFrame::OnHardcorePressed);
    startButton = new CharForwardingButton(menuSkin, content, true);
    startButton->setText("Start Game");
    startButton->pressEvent.AddVoid(this, &PartyFrame::OnStartPressed);
    leaveButton = new CharForwardingButton(menuSkin, content, false);
    leaveButton->setText("Leave Party");
    leaveButton->pressEvent.AddVoid(this, &PartyFrame::OnLeavePressed);
    // Has to come last, because it sets the state of the buttons created above.
    updateButtons();
}

// Passes a slot's event on with its information unchanged, but with this frame as the sender. The
// player's id, or the avatar id for a changed avatar, stays in the String field.
void PartyFrame::relay(Gwen::Event::HandlerList& event, const Gwen::Event::Information& info) {
    event.CallWithInfo(this, info);
}
void PartyFrame::OnSlotAddFriend(const Gwen::Event::Information& info) { relay(onAddFriend, info); }
void PartyFrame::OnSlotShowProfile(const Gwen::Event::Information& info) { relay(onShowProfile, info); }
void PartyFrame::OnSlotUnblock(const Gwen::Event::Information& info) { relay(onUnblockPlayer, info); }
void PartyFrame::OnSlotMute(const Gwen::Event::Information& info) { relay(onMutePlayer, info); }
void PartyFrame::OnSlotUnmute(const Gwen::Event::Information& info) { relay(onUnmutePlayer, info); }
void PartyFrame::OnSlotAvatarChanged(const Gwen::Event::Information& info) { relay(onAvatarChanged, info); }

// Fills the slots in the order of the list, which PlayMenu has sorted with the leader in front.
// Members beyond the last slot are kept in the list and counted but get no slot; slots beyond the
// last member become empty ones.
void PartyFrame::setMembers(const std::vector<GameContract::GroupMember>& list, const std::string& own) {
    members = list;
    ownId = own;
    const int count = static_cast<int>(members.size());
    for (int j = 0; j < count && j < SLOTS; ++j) {
        // The member's extra field carries the avatar id.
        slots[j]->setPlayer(members[j].userId, members[j].extra, members[j].userId == ownId);
        slots[j]->setLeader(members[j].leader, count);
    }
    refreshEmptySlots();
    // A leader alone has no party to cancel, so the button is enabled for a leader from two
    // members up. A member who does not lead can leave at any time.
    leaveButton->SetDisabled(leader && count < 2);
}

// Being offline outranks the privacy box: the label then reads "Offline" whatever the box says.
// Runs again when the box is toggled, so the label follows it without a new member list.
void PartyFrame::refreshEmptySlots() {
    const std::string label = !(client && client->isOnline()) ? "Offline"
                              : publicButton->GetToggleState() ? "Private Slot"
                                                               : "Public Slot";
    const int count = static_cast<int>(members.size());
    for (int i = count; i < SLOTS; ++i) {
        slots[i]->setPlayer(std::string(), label, false);
        slots[i]->setLeader(false, count);
    }
}

// A leader can start at any time; a member can do so once the leader is in the lobby, and then the
// press means joining.
void PartyFrame::updateStartButton() {
    const bool disabled = !leader && !leaderInLobby;
    startButton->SetDisabled(disabled);
    startButton->setText(disabled ? "Please Wait" : "Start Game");
}

// The flag is set before anything else because the helpers called here read it. The leave button
// follows the same two-member rule as in setMembers, so either call may come first.
void PartyFrame::setLeader(bool isLeader) {
    leader = isLeader;
    updateStartButton();
    leaveButton->setText(leader ? "Cancel Party" : "Leave Party");
    leaveButton->SetDisabled(leader && members.size() < 2);
    updateButtons();
    Invalidate();
    InvalidateChildren(true);
}

void PartyFrame::setLeaderInLobby(bool inLobby) {
    leaderInLobby = inLobby;
    updateStartButton();
    startButton->setPulsing(inLobby);
}

namespace {

void showHardcoreMark(Client* client, bool hardcore) {
    MenuPanel* hub = client && client->getMenu() ? client->getMenu().get() : nullptr;
    MainMenu* mainMenu = hub ? hub->getMainMenu() : nullptr;
    if (mainMenu && mainMenu->getTabBar()) mainMenu->getTabBar()->setHardcore(hardcore);
}

} // namespace

// Records the choice and shows it whoever leads. For a member, a later updateButtons, which
// setLeader also calls, puts the boxes back to normal, so a group's difficulty has to be set after
// the leader is known.
void PartyFrame::setHardcore(bool hardcore) {
    hardcoreChosen = hardcore;
    normalButton->SetToggleState(!hardcore);
    hardcoreButton->SetToggleState(hardcore);
    showHardcoreMark(client, hardcore);
}

// Brings the boxes in line with the leader flag, the connection and whether hardcore is allowed.
// hardcoreChosen is read but not changed, so a choice that cannot be shown now comes back when
// this player leads and hardcore is allowed again.
void PartyFrame::updateButtons() {
    const bool online = client && client->isOnline();
    if (leader) {
        // Privacy has no use without a connection, so offline the box is locked even for the
        // leader.
        publicButton->SetDisabled(!online);
        normalButton->SetDisabled(false);
        if (hardcoreAllowed) {
            hardcoreButton->SetDisabled(false);
            normalButton->SetToggleState(!hardcoreChosen);
            hardcoreButton->SetToggleState(hardcoreChosen);
        } else {
            normalButton->SetToggleState(true);
            hardcoreButton->SetDisabled(true);
            hardcoreButton->SetToggleState(false);
        }
    } else {
        publicButton->SetDisabled(true);
        normalButton->SetDisabled(true);
        normalButton->SetToggleState(true);
        hardcoreButton->SetDisabled(true);
        hardcoreButton->SetToggleState(false);
    }
    // The mark on the tab bar follows the box as it now stands and not hardcoreChosen, which may
    // differ for a member.
    showHardcoreMark(client, hardcoreButton->GetToggleState());
}

// The event carries 1 for public and 0 for private, the opposite of the box's own state.
void PartyFrame::OnPrivateToggled() {
    refreshEmptySlots();
    Gwen::Event::Information info;
    info.Integer = publicButton->GetToggleState() ? 0 : 1;
    onPrivacyChanged.CallWithInfo(this, info);
}

// Together with OnHardcorePressed this makes the two boxes act as one choice. Both states are set
// outright, so pressing the box that is already on leaves it on. The event comes last because
// PlayMenu::OnDifficultyChanged reads the hardcore box.
void PartyFrame::OnNormalPressed() {
    normalButton->SetToggleState(true);
    hardcoreButton->SetToggleState(false);
    hardcoreChosen = false;
    onDifficultyChanged.Call(this);
}

void PartyFrame::OnHardcorePressed() {
    normalButton->SetToggleState(false);
    hardcoreButton->SetToggleState(true);
    hardcoreChosen = true;
    onDifficultyChanged.Call(this);
}

// The same button means two things: a leader starts the game, a member joins the leader.
// PlayMenu's lobby dialog uses this method for its "Join" button as well.
void PartyFrame::OnStartPressed() {
    if (leader)
        onStartAsLeader.Call(this);
    else
        onStartAsMember.Call(this);
}

// With fewer than two members there is nobody to leave behind, so the question is skipped.
// Otherwise the leader is asked "Cancel Party?" and a member "Leave Party?", and just a yes
// reaches OnLeaveConfirmed.
void PartyFrame::OnLeavePressed() {
    if (members.size() < 2) {
        OnLeaveConfirmed();
        return;
    }
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    ConfirmDialog* dialog = new ConfirmDialog(skin, canvas, false);
    dialog->deleteOnHide = true;
    dialog->onOk.AddVoid(this, &PartyFrame::OnLeaveConfirmed);
    dialog->show(eng::formatString("%s Party?", leader ? "Cancel" : "Leave"),
                 eng::formatString("Are you sure you want to %s the party?", leader ? "cancel" : "leave"), "Yes", "No");
}

// A member who leaves while the leader is in the lobby fires a separate event, so that PlayMenu
// can pass the two cases on differently. The lobby dialog's "Leave" button comes straight here,
// without a second question.
void PartyFrame::OnLeaveConfirmed() {
    if (!leader && leaderInLobby)
        onLeaveWhileLeaderInLobby.Call(this);
    else
        onLeave.Call(this);
}

void PartyFrame::updateVoiceIndicators(float dt) {
    for (PartyPlayerFrame* slot : slots) slot->updateVoiceIndicator(dt);
}

// Puts the slots in a column at the left, and the settings and two buttons at its right. The
// buttons are placed from the bottom upward, as the start button's position is read from the leave
// button's.
void PartyFrame::layoutContent(Gwen::Controls::Base* area) {
    const float s = area->GetScale();
    const int g = scaledBy(10, s);
    const Gwen::Rect p = playPaddedBounds(area);
    // Four rows with three gaps fill the height: 430 with gaps of 10 gives rows of 100. The
    // numbers assume four slots.
    const int r = (p.h - 3 * g) / 4;
    PartyPlayerFrame* first = slots[0];
    const eng::Handle<eng::SubTex>& background = first->getPicture();
    // The width keeps the background's proportions, so a picture of 300 by 100 in a row of 100
    // gives 300. The division is done in floating point so that a small picture loses no
    // precision, and without a usable picture the slot is square.
    const int w = background && background->height > 0
                      ? static_cast<int>(static_cast<double>(r) * background->width / background->height)
                      : r;
    for (int i = 0; i < SLOTS; ++i) slots[i]->SetBounds(p.x, p.y + i * (r + g), w, r);
    const int x = first->Right() + g;
    const int right = p.x + p.w;
    options->SetBounds(x, first->Y(), right - x, options->Height());
    leaveButton->SizeToContents();
    leaveButton->SetBounds(x, p.y + p.h - leaveButton->Height(), right - x, leaveButton->Height());
    startButton->SizeToContents();
    startButton->SetBounds(x, leaveButton->Y() - g / 2 - startButton->Height(), right - x, startButton->Height());
}

// ---------------------------------------------------------------------------------------------
// Chat lines

namespace {

// Player action kinds carried by the name menus.
enum ChatActionKind {
    // The values index the event tables in ChatFrame::OnMessageAction and
    // SimpleChatWindow::OnMessageAction, so the order here and there must stay the same.
    // ACTION_KINDS is their size and takes part in the range check.
    ACTION_ADD_FRIEND = 0,
    ACTION_REMOVE_FRIEND,
    ACTION_INVITE,
    ACTION_JOIN,
    ACTION_BLOCK,
    ACTION_UNBLOCK,
    ACTION_PROFILE,
    ACTION_KINDS
};

// One line of chat: a label that remembers its sender and opens the name menu when clicked.
class ChatMessage : public Gwen::Controls::Label {
public:
    ChatMessage(const std::string& sender, FriendsFrame* friends, Gwen::Controls::Base* parent)
        : Gwen::Controls::Label(parent, "Message"), senderId(sender), friendsFrame(friends) {
        UIResources::applyStyle(this);
        SetMouseInputEnabled(true);
        SetScale(UIResources::uiScale);
    }

    void OnMouseClickLeft(int x, int y, bool down) override {
        if (down) openMenu(x, y);
    }
    void OnMouseClickRight(int x, int y, bool down) override {
        if (down) openMenu(x, y);
    }

    const std::string& getSenderId() const { return senderId; }

    Gwen::Event::HandlerList onAction;

private:
    void openMenu(int x, int y) {
        Gwen::Controls::Canvas* canvas = GetCanvas();
        // Own lines and system lines are added with an empty sender, which is what keeps them from
        // opening a menu.
        if (senderId.empty() || !canvas) return;
        Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas, "");
        menu->SetDisableIconMargin(true);
        menu->SetDeleteOnClose(true);
        addItem(menu, "PROFILE", ACTION_PROFILE);
        FriendsList* list = playFriendsListOf(friendsFrame);
        if (!list || !list->isFriend(senderId)) addItem(menu, "ADD FRIEND", ACTION_ADD_FRIEND);
        menu->Layout(menu->GetSkin());
        menu->SetPos(canvas->CanvasPosToLocal(Gwen::Point(x, y)));
        menu->Show();
        menu->BringToFront();
    }

    // One handler serves the menu's items, so each item carries its kind and the sender in a
    // packet. OnItem unpacks them into a new event, which climbs through ChatText to the chat's
    // frame or window.
    void addItem(Gwen::Controls::Menu* menu, const std::string& text, int kind) {
        Gwen::Event::Packet packet;
        packet.Integer = kind;
        packet.String = senderId;
        UIResources::addStyledMenuItem(menu, text)->selectedEvent.AddInfo(this, &ChatMessage::OnItem, packet);
    }

    void OnItem(const Gwen::Event::Information& info) {
        if (!info.Packet) return;
        Gwen::Event::Information action;
        action.Integer = info.Packet->Integer;
        action.String = info.Packet->String;
        onAction.CallWithInfo(this, action);
    }

    std::string senderId;
    FriendsFrame* friendsFrame;
};

} // namespace

class ChatText::ClientArea : public Gwen::Controls::Base {
public:
    explicit ClientArea(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "ClientArea") {}

    // Stacks the lines in the order they were added and grows to their total height, which
    // ChatText::Layout then gives to the inner panel.
    void Layout(Gwen::Skin::Base* skin) override {
        const Gwen::Rect& a = GetRenderBounds();
        int y = 0;
        for (Gwen::Controls::Base* child : GetChildren()) {
            Gwen::Controls::Label* line = dynamic_cast<Gwen::Controls::Label*>(child);
            if (!line) continue;
            // Measuring is needed just when the width has changed. A text 420 wide in an area of
            // 300 turns wrapping on, and widening the area to 500 turns it off again.
            if (line->Width() != a.w && skin && line->GetFont()) {
                const int measured = skin->GetRender()->MeasureText(line->GetFont(), line->GetText(), line->Markup()).x;
                line->SetWrap(measured >= a.w);
            }
            // The first width is what a wrapped text breaks at, SizeToContents then finds the
            // height but may shrink the width, and the second SetWidth puts the full width back.
            line->SetWidth(a.w);
            line->SizeToContents();
            line->SetWidth(a.w);
            line->SetPos(a.x, y);
            y += line->Height();
        }
        SetSize(a.w, y);
    }
};

ChatText::ChatText(FriendsFrame* friends, MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : TouchScrollControl(parent, name), friendsFrame(friends), skin(menuSkin) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(1, 1, 1, 1));
    if (GetInnerPanel()) GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
    clientArea = new ClientArea(this);
}

Gwen::Controls::Base* ChatText::getClientArea() const { return clientArea; }

// Returns a copy of the pointers, oldest line first. That lets clear and addMessage delete lines
// without disturbing the list they walk over.
std::vector<Gwen::Controls::Label*> ChatText::getLines() const {
    std::vector<Gwen::Controls::Label*> lines;
    for (Gwen::Controls::Base* child : clientArea->GetChildren())
        if (Gwen::Controls::Label* line = dynamic_cast<Gwen::Controls::Label*>(child)) lines.push_back(line);
    return lines;
}

// The text is read as markup, so names and typed text have to be escaped by the caller, as
// PlayMenu and SimpleChatWindow do. Once MAX_LINES is reached the oldest line makes room, so the
// count stays at that limit.
void ChatText::addMessage(const std::string& senderId, const std::string& text, const Gwen::Color& colour) {
    const std::vector<Gwen::Controls::Label*> lines = getLines();
    if (lines.size() >= MAX_LINES) {
        // Deleted at once: the deferred deletion would leave it in the layout until the frame ends.
        delete lines.front();
    }
    ChatMessage* line = new ChatMessage(senderId, friendsFrame, clientArea);
    line->SetTextColor(colour);
    line->SetMarkup(true);
    line->SetText(text);
    line->onAction.AddInfoNoData(this, &ChatText::OnLineAction);
    clientArea->Invalidate();
    Invalidate();
}

void ChatText::OnLineAction(const Gwen::Event::Information& info) { onMessageAction.CallWithInfo(this, info); }

void ChatText::clear() {
    const std::vector<Gwen::Controls::Label*> lines = getLines();
    for (Gwen::Controls::Label* line : lines) delete line;
    clientArea->Invalidate();
    Invalidate();
}

// The layout has to run first: without it the content height would not include the line just
// added, and the view would stop short of it.
void ChatText::scrollToBottom() {
    Layout(GetSkin());
    ScrollToBottom();
}

// The first base layout sets the inner panel's width, the lines are wrapped to that width and
// yield a height, and the second base layout adjusts the scroll bar to it.
void ChatText::Layout(Gwen::Skin::Base* skinBase) {
    TouchScrollControl::Layout(skinBase);
    Gwen::Controls::Base* inner = GetInnerPanel();
    if (!inner) return;
    clientArea->SetBounds(0, 0, inner->Width(), clientArea->Height());
    clientArea->Layout(skinBase);
    inner->SetHeight(clientArea->Height());
    TouchScrollControl::Layout(skinBase);
}

void ChatText::Render(Gwen::Skin::Base*) {
    if (skin) skin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white());
}

void ChatText::OnBoundsChanged(Gwen::Rect oldBounds) {
    TouchScrollControl::OnBoundsChanged(oldBounds);
    onResized.Call(this);
}

// ---------------------------------------------------------------------------------------------
// ChatInput

ChatInput::ChatInput(MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), skin(menuSkin) {
    // Above, below, left, right.
    SetPadding(Gwen::Padding(3, 3, 3, 5));
    entry = new TouchTextBox(this, "EntryText");
    UIResources::applyTextBoxStyle(entry);
    entry->SetShouldDrawBackground(false);
    entry->SetMaxLength(MAX_LENGTH);
    entry->SetForbiddenCharacters("\n");
    entry->textEditedEvent.AddVoid(this, &ChatInput::OnTextChanged);
    sendButton = new IconButton("chat", this, "SendButton");
    // The entry starts empty, so there is nothing to send yet.
    sendButton->SetDisabled(true);
}

void ChatInput::OnTextChanged() { updateSendButton(); }

// Blanks alone do not count as text, the same rule the send methods apply after trimming.
void ChatInput::updateSendButton() { sendButton->SetDisabled(IsDisabled() || isBlankLine(entry->GetText())); }

// The base state must be set first, since updateSendButton asks IsDisabled. Enabling does not
// simply enable the button: it stays off while the entry is blank.
void ChatInput::SetDisabled(bool disabled) {
    Gwen::Controls::Base::SetDisabled(disabled);
    Redraw();
    entry->SetDisabled(disabled);
    entry->SetKeyboardInputEnabled(!disabled);
    // A disabled line takes no click either: no caret is placed where nothing can be typed.
    entry->SetMouseInputEnabled(!disabled);
    updateSendButton();
}

void ChatInput::Render(Gwen::Skin::Base*) {
    if (!skin) return;
    const bool focused = entry->HasFocus() && !entry->IsDisabled();
    skin->drawFrame(GetRenderBounds(), focused ? FrameInnerHighlight : FrameInner, MenuSkin::white());
}

void ChatInput::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const Gwen::Padding pad = playScaledPadding(GetPadding(), s);
    const Gwen::Rect& r = GetRenderBounds();
    const Gwen::Rect p(r.x + pad.left, r.y + pad.top, r.w - pad.left - pad.right, r.h - pad.top - pad.bottom);
    // The entry's own height decides everything else: the button takes 80 percent of it, so 20
    // gives 16, and is centred beside it.
    entry->SizeToContents();
    sendButton->setHeightKeepAspect(static_cast<int>(0.8 * entry->Height()));
    sendButton->SetPos(p.x + p.w - sendButton->Width(), p.y + (p.h - sendButton->Height()) / 2);
    entry->SetBounds(p.x, p.y, p.w - scaledBy(3, s) - sendButton->Width(), entry->Height());
    const int height = entry->Height() + pad.top + pad.bottom;
    // The control sets its own height, so the parent must lay out again to make room. Doing this
    // just on a change keeps the two layouts from setting each other off without end.
    if (height != Height()) {
        SetHeight(height);
        InvalidateParent();
    }
}

// ---------------------------------------------------------------------------------------------
// ChatFrame

class ChatFrame::Content : public PlayDelegatingContent<ChatFrame> {
public:
    explicit Content(ChatFrame* frame) : PlayDelegatingContent<ChatFrame>(frame, frame, &ChatFrame::layoutContent) {}
};

ChatFrame::ChatFrame(FriendsFrame* friends, MenuSkin* menuSkin, Gwen::Controls::Base* parent,
                     const std::string& name)
    : DefaultFrame(menuSkin, parent, name), friendsFrame(friends) {
    setTitle("CHAT");
    // The history and the input draw frames of their own, so one around the whole content would be
    // a second border.
    drawInnerFrame = false;
    delete content;
    content = new Content(this);
    content->SetMargin(menuSkin->contentMargin);
    history = new ChatText(friendsFrame, menuSkin, content, "HistoryText");
    UIResources::applyLayoutStyle(history);
    history->onMessageAction.AddInfoNoData(this, &ChatFrame::OnMessageAction);
    input = new ChatInput(menuSkin, content, "ChatInput");
    input->getEntry()->returnPressedEvent.AddVoid(this, &ChatFrame::send);
    input->getSendButton()->pressEvent.AddVoid(this, &ChatFrame::send);
}

// onPlayerLine fires for lines with a sender. System lines and the player's own arrive with an
// empty one, so they do not set it off.
void ChatFrame::addMessage(const std::string& senderId, const std::string& text, const Gwen::Color& colour) {
    history->addMessage(senderId, text, colour);
    history->scrollToBottom();
    if (!senderId.empty()) fireWithPlayerText(onPlayerLine, this, senderId);
}

void ChatFrame::focusInput(bool slash) {
    // A chat that cannot be used (local play) takes nothing, not even the "/" of a command.
    if (IsDisabled()) return;
    // Replaces whatever was typed before; the caret then goes to the end so that the command
    // continues after the slash.
    if (slash) input->getEntry()->SetText("/");
    input->getEntry()->Focus();
    input->getEntry()->MoveCaretToEnd();
}

void ChatFrame::clear() {
    history->clear();
    input->getEntry()->SetText("");
}

// Reached by the return key and by the send button. A blank line fires nothing, but the entry is
// emptied and focused in either case so that typing can go on.
void ChatFrame::send() {
    if (IsDisabled()) return;
    std::string text = input->getEntry()->GetText();
    trim(text);
    if (!text.empty()) fireWithPlayerText(onSend, this, text);
    input->getEntry()->SetText("");
    input->getEntry()->Focus();
}

void ChatFrame::OnMessageAction(const Gwen::Event::Information& info) {
    // The order must match ChatActionKind, whose value picks the event; anything outside the range
    // is dropped before the table is read.
    Gwen::Event::HandlerList* relays[ACTION_KINDS] = {&onAddFriend, &onRemoveFriend, &onInvite, &onJoin,
                                                      &onBlock,     &onUnblock,      &onProfile};
    if (info.Integer < 0 || info.Integer >= ACTION_KINDS) return;
    relays[info.Integer]->CallWithInfo(this, info);
}

void ChatFrame::SetDisabled(bool disabled) {
    DefaultFrame::SetDisabled(disabled);
    history->SetDisabled(disabled);
    input->SetDisabled(disabled);
}

void ChatFrame::OnLostKeyboardFocus() { onLostFocus.Call(this); }

void ChatFrame::layoutContent(Gwen::Controls::Base* area) {
    const Gwen::Rect& c = area->GetRenderBounds();
    const int g = scaledBy(10, GetScale());
    // Laid out ahead of its turn because its height depends on the font and decides where it
    // starts. In an area 300 high with an input of 28 and a gap of 10, the input starts at 272 and
    // the history gets 262.
    input->Layout(input->GetSkin());
    input->SetBounds(c.x, c.y + c.h - input->Height(), c.w, input->Height());
    history->SetBounds(c.x, c.y, c.w, input->Y() - c.y - g);
}

// ---------------------------------------------------------------------------------------------
// SimpleChatWindow

class SimpleChatWindow::InnerPanel : public PlayDelegatingContent<SimpleChatWindow> {
public:
    explicit InnerPanel(SimpleChatWindow* window)
        : PlayDelegatingContent<SimpleChatWindow>(window, window, &SimpleChatWindow::layoutInner) {}
};

SimpleChatWindow::SimpleChatWindow(const std::string& friendAccount, const std::string& localPlayer,
                                   FriendChatManager* chatManager, FriendsFrame* frame, Gwen::Controls::Base* parent)
    : Gwen::Controls::ResizableControl(parent, "SimpleChatWindow"),
      friendId(friendAccount),
      localPlayerId(localPlayer),
      manager(chatManager),
      friendsFrame(frame),
      skin(nullptr) {
    Client* client = manager ? manager->getClient() : nullptr;
    MenuPanel* hub = client && client->getMenu() ? client->getMenu().get() : nullptr;
    // The friends frame's skin is preferred and the hub's is the fallback. With neither it stays
    // null, and Render draws nothing.
    if (friendsFrame) skin = friendsFrame->getMenuSkin();
    if (!skin && hub) skin = hub->getSkin();
    title = "CHAT - " + playerShortNameOf(client, friendId);
    SetKeyboardInputEnabled(true);
    SetClampMovement(true);
    SetMinimumSize(Gwen::Point(320, 200));
    inner = new InnerPanel(this);
    inner->SetDock(Gwen::Pos::Fill);
    inner->SetPadding(Gwen::Padding(3, 3, 3, 3));
    titleBar = new Gwen::ControlsInternal::Dragger(inner, "TitleBar");
    titleBar->SetTarget(this);
    titleLabel = new Gwen::Controls::Label(titleBar, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText(title);
    titleLabel->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    titleLabel->SetDock(Gwen::Pos::Fill);
    // Lets clicks pass through the text to the title bar beneath, which is the part that drags the
    // window.
    titleLabel->SetMouseInputEnabled(false);
    closeButton = new CloseButton(skin, inner);
    closeButton->SetTabable(false);
    closeButton->SetNavigable(false);
    closeButton->pressEvent.AddVoid(this, &SimpleChatWindow::OnClose);
    history = new ChatText(friendsFrame, skin, inner, "HistoryText");
    UIResources::applyLayoutStyle(history);
    history->onMessageAction.AddInfoNoData(this, &SimpleChatWindow::OnMessageAction);
    input = new ChatInput(skin, inner, "ChatInput");
    input->getEntry()->returnPressedEvent.AddVoid(this, &SimpleChatWindow::send);
    input->getSendButton()->pressEvent.AddVoid(this, &SimpleChatWindow::send);
    SetSize(320, 200);
    // The window is made on demand, outside the menu's own scaling, so it scales itself once its
    // children exist.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    input->getEntry()->Focus();
}

// The manager holds windows by pointer, so it has to be told before this one is gone. As it is
// called from here, the manager must outlive its windows.
SimpleChatWindow::~SimpleChatWindow() {
    if (manager) manager->forgetWindow(this);
}

std::vector<std::string> SimpleChatWindow::getLines() const {
    std::vector<std::string> texts;
    for (Gwen::Controls::Label* line : history->getLines()) texts.push_back(line->GetText());
    return texts;
}

namespace {

// Two hex digits for each component, without alpha: 255, 128, 0 becomes "#ff8000".
std::string chatHexColour(const Gwen::Color& c) { return eng::formatString("#%02x%02x%02x", c.r, c.g, c.b); }

} // namespace

// The sender's name gets its own colour and the text is white. Both are escaped, so brackets typed
// by a player show as typed and do not act as markup. Own lines are stored without a sender and
// thus have no name menu.
void SimpleChatWindow::addMessage(const std::string& senderId, const std::string& text) {
    Client* client = manager ? manager->getClient() : nullptr;
    const bool ownLine = senderId == localPlayerId;
    const Gwen::Color nameColour = chatTypeColour(ownLine ? 4 : 5);
    const std::string line = eng::formatString("[c=%s]%s:[/c] [c=#ffffff]%s[/c]", chatHexColour(nameColour),
                                               escapeMarkup(playerNameOf(client, senderId)), escapeMarkup(text));
    history->addMessage(ownLine ? std::string() : senderId, line, chatTypeColour(4));
    history->scrollToBottom();
}

// Returns true once the text has been handed to the session; the line is then added to this window
// at once, without waiting for an answer. Empty text, a missing manager, closed chats or a missing
// session give false and change nothing.
bool SimpleChatWindow::sendMessage(const std::string& text) {
    if (text.empty() || !manager || manager->isShutDown()) return false;
    Client* client = manager->getClient();
    const SessionPtr session = playSessionOf(client);
    if (!session) return false;
    session->friendChat(friendId, text);
    addMessage(localPlayerId, text);
    return true;
}

void SimpleChatWindow::send() {
    TouchTextBox* entry = input->getEntry();
    std::string text = entry->GetText();
    trim(text);
    if (text.empty()) {
        entry->SetText("");
        return;
    }
    // Without a session (or once the chats have shut down) the line stays in the entry rather
    // than looking sent.
    if (!sendMessage(text)) return;
    entry->SetText("");
    // Focus goes to the window, whose OnKeyboardFocus brings it to the front and hands the focus
    // on to the entry.
    Focus();
}

// Closing is left to the manager, which finds the window by the friend's id; without a manager the
// button does nothing.
void SimpleChatWindow::OnClose() {
    if (manager) manager->closeWindow(friendId);
}

void SimpleChatWindow::OnMessageAction(const Gwen::Event::Information& info) {
    Gwen::Event::HandlerList* events[ACTION_KINDS] = {&onAddFriend, &onRemoveFriend, &onInvite, &onJoin,
                                                      &onBlock,     &onUnblock,      &onProfile};
    if (info.Integer < 0 || info.Integer >= ACTION_KINDS) return;
    events[info.Integer]->CallWithInfo(this, info);
}

void SimpleChatWindow::OnKeyboardFocus() {
    BringToFront();
    input->getEntry()->Focus();
}

void SimpleChatWindow::OnResized() { Invalidate(); }

void SimpleChatWindow::Render(Gwen::Skin::Base*) {
    if (!skin) return;
    const bool focused = input->getEntry()->HasFocus();
    skin->drawFrame(GetRenderBounds(), focused ? FrameCollectionYellow : FrameCollectionGreen, MenuSkin::white());
}

void SimpleChatWindow::layoutInner(Gwen::Controls::Base* area) {
    const Gwen::Rect p = playPaddedBounds(area);
    const int g = scaledBy(10, GetScale());
    titleLabel->SizeToContents();
    // At least 1, so that the close button is not scaled to a height of zero.
    const int barHeight = std::max(titleLabel->Height(), 1);
    closeButton->setHeightKeepAspect(barHeight);
    closeButton->SetPos(p.x + p.w - closeButton->Width(), p.y);
    titleBar->SetBounds(p.x, p.y, p.w - g - closeButton->Width(), barHeight);
    input->Layout(input->GetSkin());
    input->SetBounds(p.x, p.y + p.h - input->Height(), p.w, input->Height());
    // Leaves one gap above and one below the history. With the title bar ending at 24, the input
    // starting at 170 and a gap of 10, the history starts at 34 and is 126 high, ending at 160.
    history->SetBounds(p.x, titleBar->Bottom() + g, p.w, input->Y() - 2 * g - titleBar->Bottom());
}

// ---------------------------------------------------------------------------------------------
// PlayMenu

bool compareGroupMembers(const GameContract::GroupMember& a, const GameContract::GroupMember& b) {
    // The leader sorts first, then names without regard to case. Members whose names are equal
    // that way compare as equivalent, so std::sort may leave them in either order.
    if (a.leader != b.leader) return a.leader;
    return toLower(a.userName) < toLower(b.userName);
}

PlayMenu::PlayMenu(Gwen::Controls::Base* parent, ChatFrame* chat, FriendsFrame* friends, Client* owner,
                   MenuPanel* menuHub)
    : Gwen::Controls::Base(parent, "Play"),
      client(owner),
      hub(menuHub),
      skin(menuHub ? menuHub->getSkin() : chat ? chat->getMenuSkin() : nullptr),
      levelFrame(nullptr),
      partyFrame(nullptr),
      chatFrame(chat),
      friendsFrame(friends),
      inGroup(false),
      leader(false) {
    SetKeyboardInputEnabled(true);
    // LevelFrame and PartyFrame read their margins from the skin while they are being built, so
    // the hub or the chat must have supplied one.
    levelFrame = new LevelFrame(skin, this, client);
    levelFrame->SetMargin(Gwen::Margin(0, 5, 0, 5)); // below and right
    levelFrame->onLevelSelected.AddInfoNoData(this, &PlayMenu::OnLevelChosen);
    partyFrame = new PartyFrame(skin, friendsFrame, client, this);
    partyFrame->SetMargin(Gwen::Margin(0, 5, 5, 0)); // below and left
    partyFrame->onStartAsMember.AddVoid(this, &PlayMenu::OnStartAsMember);
    partyFrame->onStartAsLeader.AddVoid(this, &PlayMenu::OnLeaderStart);
    partyFrame->onLeave.AddVoid(this, &PlayMenu::OnLeaveParty);
    partyFrame->onLeaveWhileLeaderInLobby.AddVoid(this, &PlayMenu::OnLeaveWhileLeaderInLobby);
    partyFrame->onPrivacyChanged.AddVoid(this, &PlayMenu::OnPrivacyChanged);
    partyFrame->onDifficultyChanged.AddVoid(this, &PlayMenu::OnDifficultyChanged);
    partyFrame->onAddFriend.AddInfoNoData(this, &PlayMenu::OnAddFriend);
    partyFrame->onShowProfile.AddInfoNoData(this, &PlayMenu::OnShowProfile);
    partyFrame->onAvatarChanged.AddInfoNoData(this, &PlayMenu::OnAvatarChanged);
    partyFrame->onUnblockPlayer.AddInfoNoData(this, &PlayMenu::OnUnblock);
    partyFrame->onMutePlayer.AddInfoNoData(this, &PlayMenu::OnMute);
    partyFrame->onUnmutePlayer.AddInfoNoData(this, &PlayMenu::OnUnmute);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Leaves the frames and the client null. The null checks throughout this class are what let its
// methods run on a menu built this way.
PlayMenu::PlayMenu()
    : Gwen::Controls::Base(nullptr, "Play"),
      client(nullptr),
      hub(nullptr),
      skin(nullptr),
      levelFrame(nullptr),
      partyFrame(nullptr),
      chatFrame(nullptr),
      friendsFrame(nullptr),
      inGroup(false),
      leader(false) {}

PlayMenu::~PlayMenu() {}

void PlayMenu::relay(Gwen::Event::HandlerList& event, const Gwen::Event::Information& info) {
    event.CallWithInfo(this, info);
}

// Resets the menu for entering or leaving a group. Outside a group the player becomes the one
// member and leader of a party of one; inside, the list stays empty and the player leads nothing
// until updateParty delivers the real members.
void PlayMenu::setInGroup(bool grouped) {
    inGroup = grouped;
    std::vector<GameContract::GroupMember> list;
    if (!inGroup) {
        GameContract::GroupMember self;
        self.userId = client ? client->getUserName() : std::string();
        self.userName = playerNameOf(client, self.userId);
        self.leader = true;
        const SessionPtr session = playSessionOf(client);
        self.extra = session ? session->getAvatar() : std::string();
        if (levelFrame) self.extraList = levelFrame->getScroller()->getLevelIds();
        list.push_back(self);
        if (partyFrame) {
            // The box means private, so offline play starts as private and online play as public.
            partyFrame->publicButton->SetToggleState(!(client && client->isOnline()));
            // The saved difficulty counts just when hardcore is allowed; otherwise the party
            // starts on normal whatever the configuration says.
            const bool saved = partyFrame->hardcoreAllowed && client && client->getConfiguration() &&
                               client->getConfiguration()->getHardcore();
            partyFrame->setHardcore(saved);
        }
        // A group may have been playing a level this player's list does not offer. The empty id
        // makes the frame return to the scroller's own selection.
        if (levelFrame && !levelFrame->getScroller()->findItem(levelFrame->getCurrentLevel()))
            levelFrame->selectLevel(std::string());
    }
    // The chat is cleared before updateParty runs, because updateParty may post lines that belong
    // to the new party.
    if (chatFrame) chatFrame->clear();
    if (FriendsList* friends = playFriendsListOf(friendsFrame)) friends->partyMembers.clear();
    if (partyFrame) partyFrame->setLeaderInLobby(false);
    members.clear();
    updateParty(list);
}

// Takes a complete new member list: finds the leader, reports the differences in the chat, then
// stores, sorts and shows the list. The differences have to be worked out before the stored list
// is overwritten.
void PlayMenu::updateParty(const std::vector<GameContract::GroupMember>& incoming) {
    // The list may be the stored one itself (addMember, removeMember).
    const std::vector<GameContract::GroupMember> list = incoming;
    const std::string ownId = client ? client->getUserName() : std::string();
    leader = false;
    leaderName.clear();
    for (const GameContract::GroupMember& member : list) {
        if (!member.leader) continue;
        leaderId = member.userId;
        leaderName = playerNameOf(client, member.userId);
        leader = member.userId == ownId;
    }
    if (!inGroup && !leader) members.clear();
    if (playSessionOf(client)) {
        const auto listed = [](const std::vector<GameContract::GroupMember>& in, const std::string& id) {
            return std::any_of(in.begin(), in.end(),
                               [&id](const GameContract::GroupMember& m) { return m.userId == id; });
        };
        // With A and B stored and B and C arriving, the chat says that C has joined and A has
        // left. The player's own arrival reads as a welcome naming the leader, and the leader's
        // arrival is not announced separately.
        for (const GameContract::GroupMember& member : list) {
            if (listed(members, member.userId)) continue;
            if (member.userId == ownId) {
                if (!leader)
                    postSystemMessage(
                        eng::formatString("Welcome to the group! %s is leading.", escapeMarkup(leaderName)));
            } else if (member.userId != leaderId) {
                postSystemMessage(eng::formatString("%s has joined the group", escapeMarkup(member.userName)));
            }
        }
        for (const GameContract::GroupMember& member : members)
            if (!listed(list, member.userId) && member.userId != ownId)
                postSystemMessage(eng::formatString("%s has left the group", escapeMarkup(member.userName)));
    }
    members = list;
    std::sort(members.begin(), members.end(), compareGroupMembers);
    // The party frame takes the list as sorted here; its slots follow this order.
    if (partyFrame) partyFrame->setMembers(members, ownId);
    setPartyMemberIds();
    // Comes after setMembers, since PartyFrame::setLeader uses the member count to decide about
    // the leave button.
    refreshLeaderControls();
}

// The friends frame can be shown under another parent. Its list is given the party's ids just
// while it sits in this menu.
void PlayMenu::setPartyMemberIds() {
    FriendsList* friends = playFriendsListOf(friendsFrame);
    Gwen::Controls::Base* friendsControl = friendsFrame;
    if (!friends || !friendsControl || friendsControl->GetParent() != this) return;
    std::vector<std::string> ids;
    for (const GameContract::GroupMember& member : members) ids.push_back(member.userId);
    friends->partyMembers = ids;
}

void PlayMenu::refreshLeaderControls() {
    if (levelFrame) levelFrame->setChangeAllowed(leader);
    if (partyFrame) partyFrame->setLeader(leader);
}

// A known account has its entry updated in place and not added a second time, and no line is
// posted for it.
void PlayMenu::addMember(const GameContract::GroupMember& member) {
    for (GameContract::GroupMember& listed : members) {
        if (listed.userId != member.userId) continue;
        listed.userName = member.userName;
        listed.leader = member.leader;
        listed.extra = member.extra;
        listed.extraList = member.extraList;
        return;
    }
    members.push_back(member);
    updateParty(members);
    // Posted here because updateParty received the stored list itself: in a group it compares the
    // list with itself and finds nobody new.
    if (playSessionOf(client)) postSystemMessage(eng::formatString("%s has joined the group", escapeMarkup(member.userName)));
    // When this player leads, the chosen level is sent to the session again after a member is
    // added; for anyone else it merely refreshes the controls.
    applyLevelChoice(getSelectedLevel());
}

// Returns false and leaves the output untouched for an unknown id. Otherwise the caller gets a
// copy of the entry, taken before the erase, and the leaving line is posted here for the same
// reason as the joining line in addMember.
bool PlayMenu::removeMember(const std::string& accountId, GameContract::GroupMember& removed) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].userId != accountId) continue;
        if (playSessionOf(client))
            postSystemMessage(eng::formatString("%s has left the group", escapeMarkup(members[i].userName)));
        removed = members[i];
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
        updateParty(members);
        return true;
    }
    return false;
}

// The empty sender marks the line as one without a name menu. The text is read as markup, so
// callers escape the names they put into it.
void PlayMenu::postSystemMessage(const std::string& text) {
    if (chatFrame) chatFrame->addMessage(std::string(), text, chatTypeColour(1));
}

// The leader's name has a different colour from the others'. The player's own line is passed on
// without a sender, so it opens no menu and does not fire the chat's onPlayerLine.
void PlayMenu::onGroupMessage(const std::string& senderId, const std::string& text) {
    const std::string name = playerNameOf(client, senderId);
    const Gwen::Color c = chatTypeColour(senderId == leaderId ? 4 : 5);
    // Packs the colour as red, green, blue, alpha, so 255, 128, 0, 255 gives "#FF8000FF". The
    // casts come before the shifts because a byte would be promoted to a signed int, where 255
    // shifted by 24 does not fit.
    const std::string colour = eng::formatString(
        "#%08X", (static_cast<unsigned>(c.r) << 24) | (static_cast<unsigned>(c.g) << 16) |
                     (static_cast<unsigned>(c.b) << 8) | static_cast<unsigned>(c.a));
    const std::string line =
        eng::formatString("[c=%s]%s:[/c] [c=#ffffff]%s[/c]", colour, escapeMarkup(name), escapeMarkup(text));
    const std::string ownId = client ? client->getUserName() : std::string();
    if (chatFrame)
        chatFrame->addMessage(senderId == ownId ? std::string() : senderId, line, Gwen::Color(255, 255, 255, 255));
}

// In a group the text goes to the session and no line is added here. Alone, or without a session,
// the line is shown directly as the player's own.
void PlayMenu::OnChatEntered(const Gwen::Event::Information& info) {
    const SessionPtr session = playSessionOf(client);
    if (inGroup && session) {
        session->groupChat(info.String);
        return;
    }
    onGroupMessage(client ? client->getUserName() : std::string(), info.String);
}

// Just the leader of a group tells the session; the controls are refreshed in any case.
void PlayMenu::applyLevelChoice(const std::string& levelId) {
    const SessionPtr session = playSessionOf(client);
    if (inGroup && leader && session) session->groupSelectLevel(levelId);
    refreshLeaderControls();
}

void PlayMenu::OnLevelChosen(const Gwen::Event::Information& info) {
    if (info.String.empty()) return;
    applyLevelChoice(info.String);
}

void PlayMenu::OnStartAsMember() { onJoinLobby.Call(this); }

void PlayMenu::OnLeaderStart() {
    // A selector still open holds a choice that was not confirmed. Accepting it first sends the
    // level on through OnLevelChosen, so the game does not start with the previous one.
    if (levelFrame && levelFrame->isSelectorOpen()) levelFrame->OnSelectLevel();
    onStartGame.Call(this);
}

void PlayMenu::OnLeaveParty() {
    if (inGroup) onLeaveParty.Call(this);
}

void PlayMenu::OnLeaveWhileLeaderInLobby() { onLeavePartyFromLobby.Call(this); }

// Inverted because the box says private while the session is told whether the group is public.
void PlayMenu::OnPrivacyChanged() {
    const SessionPtr session = playSessionOf(client);
    if (inGroup && leader && session && partyFrame) session->groupSetPublic(!partyFrame->publicButton->GetToggleState());
}

// Saves the choice for a leader, with or without a group, since a player alone leads too. The
// session hears of it just in a group, and the tab bar's mark changes in either case.
void PlayMenu::OnDifficultyChanged() {
    if (!partyFrame) return;
    const bool hardcore = partyFrame->hardcoreButton->GetToggleState();
    if (leader && client && client->getConfiguration()) {
        client->getConfiguration()->setHardcore(hardcore);
        client->getConfiguration()->save();
    }
    const SessionPtr session = playSessionOf(client);
    if (inGroup && leader && session) session->groupSetHardcore(hardcore);
    MainMenu* mainMenu = hub ? hub->getMainMenu() : nullptr;
    if (mainMenu && mainMenu->getTabBar()) mainMenu->getTabBar()->setHardcore(hardcore);
}

void PlayMenu::OnAddFriend(const Gwen::Event::Information& info) {
    SteamWorks* platform = client ? client->getPlatformServices() : nullptr;
    if (!info.String.empty() && platform) platform->openAddFriendDialog(info.String);
}

void PlayMenu::OnShowProfile(const Gwen::Event::Information& info) {
    if (SteamWorks* platform = client ? client->getPlatformServices() : nullptr) platform->openProfileDialog(info.String);
}

void PlayMenu::OnAvatarChanged(const Gwen::Event::Information& info) {
    if (const SessionPtr session = playSessionOf(client)) session->setAvatar(info.String);
}

void PlayMenu::OnUnblock(const Gwen::Event::Information& info) { relay(onUnblockPlayer, info); }
void PlayMenu::OnMute(const Gwen::Event::Information& info) { relay(onMutePlayer, info); }
void PlayMenu::OnUnmute(const Gwen::Event::Information& info) { relay(onUnmutePlayer, info); }

// Asks a member to follow the leader into the lobby. It does nothing for a leader or outside a
// group.
void PlayMenu::askEnterLobby() {
    if (!inGroup || leader || !partyFrame) return;
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (canvas && skin) {
        ConfirmDialog* dialog = new ConfirmDialog(skin, canvas, false);
        dialog->deleteOnHide = true;
        // Both answers go to the party frame's own handlers. "Join" runs the start button's path,
        // which for a member ends in onJoinLobby; "Leave" goes past the confirmation and, with the
        // leader in the lobby, ends in onLeavePartyFromLobby.
        dialog->onOk.AddVoid(partyFrame, &PartyFrame::OnStartPressed);
        dialog->onCancel.AddVoid(partyFrame, &PartyFrame::OnLeaveConfirmed);
        dialog->show("Enter Lobby?", "The leader has entered the lobby. Do you wish to join them or leave party?",
                     "Join", "Leave");
    }
    // Set even when no dialog could be shown: it enables the start button and makes it pulse, so
    // the member can still join. It also decides which event the dialog's "Leave" fires.
    partyFrame->setLeaderInLobby(true);
}

std::string PlayMenu::getSelectedLevel() const { return levelFrame ? levelFrame->getCurrentLevel() : std::string(); }

// The rectangle from the party frame's top left to the friends frame's bottom right, in canvas
// coordinates so that it holds even if the two have different parents. Corners at 600, 0 and 1000,
// 800 give 400 by 800. Empty if either frame is missing.
Gwen::Rect PlayMenu::getSocialArea() const {
    Gwen::Controls::Base* friendsControl = friendsFrame;
    if (!partyFrame || !friendsControl) return Gwen::Rect();
    const Gwen::Point from = partyFrame->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point to = friendsControl->LocalPosToCanvas(Gwen::Point(friendsControl->Width(), friendsControl->Height()));
    return Gwen::Rect(from.x, from.y, to.x - from.x, to.y - from.y);
}

// Splits the area 60 to 40 both ways. At 1000 by 800 the level frame gets 600 by 480, the party
// 400 by 480, and the chat and friends the 320 below. The second part is the remainder and not its
// own percentage, so rounding leaves no gap.
void PlayMenu::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    const int a = static_cast<int>(r.w * 0.6);
    const int b = static_cast<int>(r.h * 0.6);
    const float s = GetScale();
    // SetBounds does not take margins into account, so they are scaled and subtracted here.
    const auto place = [s](Gwen::Controls::Base* child, int x, int y, int w, int h) {
        const Gwen::Margin& m = child->GetMargin();
        const int left = scaledBy(m.left, s), top = scaledBy(m.top, s), right = scaledBy(m.right, s),
                  bottom = scaledBy(m.bottom, s);
        child->SetBounds(x + left, y + top, w - left - right, h - top - bottom);
    };
    if (levelFrame) place(levelFrame, 0, 0, a, b);
    if (partyFrame) place(partyFrame, a, 0, r.w - a, b);
    // The chat and the friends frame come from outside and may be sitting in another panel; they
    // are placed just while this menu is their parent.
    if (chatFrame && chatFrame->GetParent() == this) place(chatFrame, 0, b, a, r.h - b);
    Gwen::Controls::Base* friendsControl = friendsFrame;
    if (friendsControl && friendsControl->GetParent() == this) place(friendsControl, a, b, r.w - a, r.h - b);
}

void PlayMenu::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    if (IsHidden()) return;
    // Applied on each showing, so a scale that changed while the menu was hidden takes effect now.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    // Makes the return key or a typed "/" useful at once: the start button has the focus, and
    // characters it does not use climb from it to OnChar.
    if (partyFrame) partyFrame->getStartButton()->Focus();
    if (levelFrame) levelFrame->updateGoals();
    Invalidate();
    InvalidateChildren(true);
}

// Returning true ends the character's way up through the ancestors. A "/" counts as taken even
// when the chat is disabled and focusInput does nothing with it.
bool PlayMenu::OnChar(char character) {
    if (character != '/' || !chatFrame) return false;
    chatFrame->focusInput(true);
    return true;
}

// Moves the focus to the chat entry without touching its text. The release is reported as handled
// too, so the key goes no further from here.
bool PlayMenu::OnKeyReturn(bool pressed) {
    if (pressed && chatFrame) chatFrame->focusInput(false);
    return true;
}

} // namespace GameClient
