/*
 * Draws the social panel: a frame holding one scrolling list of game invites, friend requests,
 * friends, pending requests and blocked players. Records come in through the set, add and update
 * methods, which reuse a row whose account is still listed, drop the others and re-sort the
 * section. Friend rows are also indexed by account id in a map beside their vector, so both must
 * change together. A choice in a friend or blocked row's menu travels as an account id through the
 * list's event to the frame's own event; invite rows instead answer their invitation directly.
 * Rows are deleted late, so they may be removed from their own handlers.
 */
#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger friendsLogger("com.corvane.client.panels.FriendsFrame", __FILE__);

} // namespace

#include "panels/Friends.h"

#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/PersonaRegistry.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/Notification.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Controls/ScrollBar.h>

#include <eng/Format>
#include <eng/SubTex>

#include <algorithm>
#include <cstdint>

namespace GameClient {

namespace {

const Gwen::Color FRIEND_YELLOW(0xff, 0xd8, 0x00, 255);
const Gwen::Color FRIEND_GREEN(0x87, 0xb9, 0x21, 255);
const Gwen::Color FRIEND_GREY(0x6e, 0x6e, 0x6e, 255);
const Gwen::Color FRIEND_WHITE(0xff, 0xff, 0xff, 255);
// Alpha 0: no override, the style's colour shows.
const Gwen::Color FRIEND_STYLE_COLOUR(0, 0, 0, 0);

// Scales a layout length and cuts the fraction off: 5 at scale 1.5 gives 7, not 8. Spacing and
// padding both go through here, so they round alike.
int friendsScaled(int k, float scale) { return static_cast<int>(k * scale); }

// How one friend state is shown and sorted. A lower rank sorts higher in the section, so IN GAME
// (0) comes first, then IN LOBBY, PLAYING, ONLINE, OFFLINE and last PENDING (5). The rank is
// unrelated to the state's own number, which is the index into the table below.
struct FriendStateLook {
    const char* status;
    int rank;
    bool greyName;
    Gwen::Color statusColour;
};

// By state: 0 OFFLINE, 1 PLAYING, 2 IN GAME, 3 IN LOBBY, 4 PENDING, 5 ONLINE.
const FriendStateLook FRIEND_STATE_LOOKS[6] = {
    {"OFFLINE", 4, true, FRIEND_GREY},  {"PLAYING", 2, false, FRIEND_GREEN}, {"IN GAME", 0, false, FRIEND_YELLOW},
    {"IN LOBBY", 1, false, FRIEND_YELLOW}, {"PENDING", 5, true, FRIEND_GREY}, {"ONLINE", 3, false, FRIEND_GREEN}};

// Must stay the index of the PENDING entry in the table above. It also decides which section a
// record goes to, and whether its row has a menu.
const int FRIEND_STATE_PENDING = 4;

// Prefers the client's own registry and falls back to the shared instance, which also covers a
// null client. The result can still be null, and callers test for it.
PersonaRegistry* friendsRegistryOf(Client* client) {
    if (client && client->getPersonaRegistry()) return client->getPersonaRegistry().get();
    return PersonaRegistry::instance();
}

// Turns a level id into "name, sub name" from the resource called "level." plus the id. Without a
// client, a resource manager or that resource, the raw id is returned, so the row still shows
// something.
std::string friendsLevelText(Client* client, const std::string& levelId) {
    if (client && client->getResourceManager()) {
        const eng::Handle<LevelCGO> level = client->getResourceManager()->getCGO<LevelCGO>("level." + levelId);
        if (level) return eng::formatString("%s, %s", level->levelName, level->levelSubName);
    }
    return levelId;
}

// The row's own label: styled by its name path.
Gwen::Controls::Label* friendsStyledLabel(Gwen::Controls::Base* parent, const std::string& name) {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(parent, name);
    UIResources::applyStyle(label);
    // With its own input off, the label leaves hover and touches to the row beneath it.
    label->SetMouseInputEnabled(false);
    return label;
}

// A section header: the description card behind its text.
class FriendsSectionLabel : public Gwen::Controls::Label {
public:
    FriendsSectionLabel(MenuSkin* skin, Gwen::Controls::Base* parent) : Gwen::Controls::Label(parent, "FriendsSectionLabel"), skin(skin) {
        UIResources::applyStyle(this);
    }
    void Render(Gwen::Skin::Base* gwenSkin) override {
        // The card has to be drawn before the base class draws the text, or it would cover it.
        if (skin) skin->drawFrame(GetRenderBounds(), FrameGoalDescription, MenuSkin::white());
        Gwen::Controls::Label::Render(gwenSkin);
    }

private:
    MenuSkin* skin;
};

// The avatar: a touch released on it opens the row's menu like the arrow.
class FriendAvatarIcon : public FramedTexturedRect {
public:
    explicit FriendAvatarIcon(FriendListItem* row) : FramedTexturedRect(row, ""), row(row) {
        SetMouseInputEnabled(true);
    }
    // The icon takes input itself, so the row would not see this touch unless it were passed on.
    void OnTouch(unsigned int touchId, int x, int y, bool down) override { row->OnTouch(touchId, x, y, down); }

private:
    FriendListItem* row;
};

// Rows leave their section at once and go at the end of the frame.
template <class Item>
void friendsDropRow(Item* item) {
    // Deletion waits because a row is often dropped from inside its own menu handler, where
    // deleting it at once would leave that handler running on a dead object. Hiding makes it
    // vanish now. The caller still has to take the pointer out of its section, and out of the map
    // for friend rows.
    item->Hide();
    item->DelayedDelete();
}

} // namespace

// --- rows ---

FriendListItem::FriendListItem(MenuSkin* menuSkin, FriendsList* owner, const std::string& name)
    : Gwen::Controls::Base(owner ? owner->GetInnerPanel() : nullptr, name), skin(menuSkin), list(owner) {
    // The row is a child of the list's inner scrolling panel, not of the list itself, which is why
    // it keeps the owner in a separate pointer for raising events.
    SetMouseInputEnabled(true);
    SetPadding(Gwen::Padding(2, 2, 2, 2));
    avatarIcon = new FriendAvatarIcon(this);
    avatarIcon->Hide();
    menuArrow = new IconButton("menuArrow", this);
    menuArrow->SetPadding(Gwen::Padding(3, 3, 3, 3));
    menuArrow->pressEvent.AddVoid(this, &FriendListItem::OnMenuArrowPressed);
    nameLabel = friendsStyledLabel(this, "TextLabel");
    statusLabel = friendsStyledLabel(this, "StatusLabel");
    statusLabel->SetAlignment(Gwen::Pos::Right | Gwen::Pos::Top);
    detailLabel = friendsStyledLabel(this, "InfoLabel");
    // Runs after the child controls are made, since the recursive pass can only reach those that
    // exist by then.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    SetScale(UIResources::uiScale);
}

void FriendListItem::setText(const std::string& text) {
    nameLabel->SetText(text);
    Invalidate();
}

void FriendListItem::setStatus(const std::string& text) {
    statusLabel->SetText(text);
    Invalidate();
}

// Wraps the picture in the avatar frame and mask. A null texture hides the icon, but Layout still
// reserves its square, so names stay aligned from row to row.
void FriendListItem::setAvatar(const eng::Handle<eng::SubTex>& texture) {
    if (!texture) {
        avatarIcon->Hide();
        return;
    }
    avatarIcon->setTextures(texture, TextureAtlas::getTexture("frame.avatar", ""),
                            TextureAtlas::getTexture("frame.avatar.mask", ""), 8, 8);
    avatarIcon->Show();
}

// Sends the account id in the String field, with the list as the sender. Handlers therefore learn
// which player was meant from the info and not from the sender.
void FriendListItem::raise(Gwen::Event::HandlerList& event, const std::string& accountId) {
    Gwen::Event::Information info;
    info.String = accountId;
    event.CallWithInfo(list, info);
}

// Builds a new menu at each press, so its entries reflect the row's state at that moment. The menu
// belongs to the canvas rather than the row, so the list does not clip it, and it deletes itself
// on closing.
void FriendListItem::OnMenuArrowPressed() {
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas, "");
    menu->SetDeleteOnClose(true);
    menu->SetDisableIconMargin(true);
    buildMenu(menu);
    // The menu needs its final size before it can be placed, hence the layout by hand.
    menu->Layout(menu->GetSkin());
    // Under the arrow; above it when there is no room below; never past the canvas's right edge.
    Gwen::Point at = menuArrow->LocalPosToCanvas(Gwen::Point(0, menuArrow->Height()));
    // With a canvas 600 high, an arrow at 560 that is 20 high and a menu 60 high, the place below
    // would run from 580 to 640. The menu therefore opens at 500 and ends at the arrow's top edge.
    if (at.y + menu->Height() > canvas->Height()) at = menuArrow->LocalPosToCanvas(Gwen::Point(0, -menu->Height()));
    if (at.x + menu->Width() > canvas->Width()) at.x = canvas->Width() - menu->Width();
    menu->SetPos(at);
    menu->Show();
    menu->BringToFront();
}

void FriendListItem::RenderUnder(Gwen::Skin::Base*) {
    // The arrow is a control of its own, so the row stops being hovered when the pointer moves
    // onto it. Testing both keeps the highlight steady.
    if (skin && (IsHovered() || menuArrow->IsHovered()))
        skin->drawFrame(GetRenderBounds(), FrameGoalDescriptionSuccess, MenuSkin::white());
}

void FriendListItem::OnTouch(unsigned int, int, int, bool down) {
    // Acts on release only. A hidden arrow means the row offers no menu, as for pending friends,
    // so a touch must not open one either.
    if (!down && !menuArrow->IsHidden()) menuArrow->OnPress();
}

// Places the children from left to right, each position depending on the one before: avatar, name,
// arrow, then status in the remaining width. The labels are sized to their text first, because the
// avatar's side and the row's height both come from the label heights.
void FriendListItem::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = friendsScaled(5, s);
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    nameLabel->SizeToContents();
    statusLabel->SizeToContents();
    detailLabel->SizeToContents();
    // The avatar is a square as high as the name and status lines together, and this also sets the
    // row's height. The detail label does not count towards it.
    const int a = nameLabel->Height() + statusLabel->Height();
    avatarIcon->SetBounds(r.x, r.y, a, a);
    nameLabel->SetPos(avatarIcon->Right() + g, r.y);
    menuArrow->SetBounds(nameLabel->Right() + g, nameLabel->Y(), nameLabel->Height(), nameLabel->Height());
    // The width makes the label end at the padded right edge. With r.x 2, r.w 300, a gap of 5 and
    // the arrow ending at 150, it starts at 155, is 147 wide and ends at 302, which is r.x + r.w.
    statusLabel->SetBounds(menuArrow->Right() + g, r.y, r.x + r.w - g - menuArrow->Right(), statusLabel->Height());
    detailLabel->SetBounds(avatarIcon->Right() + g, nameLabel->Bottom(), r.w - g - avatarIcon->Width(),
                           detailLabel->Height());
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    // The parent is told only when the size really changed. It then stacks the rows again; telling
    // it every time would keep asking for new layouts.
    if (SetSize(Width(), a + p.top + p.bottom) && GetParent()) GetParent()->Invalidate();
}

InviteItem::InviteItem(const InvitationPtr& invite, MenuSkin* skin, FriendsList* list)
    : FriendListItem(skin, list, "FriendListItem") {
    nameLabel->SetMarkup(true);
    setInvitation(invite);
}

// Used both for a new row and to put a newer invitation into an existing one. The sort key is the
// sender's short name in lower case, or the sender id when there is no registry. A null invitation
// throws, since the sorting and searching code reads the invitation without testing it.
void InviteItem::setInvitation(const InvitationPtr& invite) {
    if (!invite) throw eng::NullHandleException(__FILE__, __LINE__);
    invitation = invite;
    PersonaRegistry* registry = list ? list->getRegistry() : nullptr;
    const std::string& sender = invitation->getSenderId();
    sortKey = toLower(registry ? registry->getShortName(sender) : sender);
    setText(invitation->getHeading());
    setAvatar(TextureAtlas::getTexture(invitation->getAvatarName(), "unknown"));
    detailLabel->SetText(invitation->getDetail());
    Invalidate();
}

void InviteItem::buildMenu(Gwen::Controls::Menu* menu) {
    UIResources::addStyledMenuItem(menu, "ACCEPT")->selectedEvent.AddVoid(this, &InviteItem::OnAccept);
    UIResources::addStyledMenuItem(menu, "REJECT")->selectedEvent.AddVoid(this, &InviteItem::OnReject);
}

void InviteItem::OnAccept() {
    // The row may be handed to deletion by the list; the invitation lives on in this handle.
    const InvitationPtr held = invitation;
    if (!held) throw eng::NullHandleException(__FILE__, __LINE__);
    // The row leaves the list before the invitation is answered. Its deletion is delayed, so
    // reading the list member on the next line still works.
    if (list) list->removeInvitation(held->getId());
    held->accept(list && list->getClient() ? list->getClient()->getMenu().get() : nullptr);
}

void InviteItem::OnReject() {
    const InvitationPtr held = invitation;
    if (!held) throw eng::NullHandleException(__FILE__, __LINE__);
    // Same order as in OnAccept: take the row out first, then answer through the held handle.
    if (list) list->removeInvitation(held->getId());
    held->decline(list && list->getClient() ? list->getClient()->getMenu().get() : nullptr, false);
}

FriendItem::FriendItem(const FriendInfo& record, MenuSkin* skin, FriendsList* list)
    : FriendListItem(skin, list, "FriendListItem"), sortRank(FRIEND_STATE_LOOKS[0].rank) {
    setFriendInfo(record);
}

namespace {

// Compares the fields a row is drawn from. A field that is added to the row's display must be
// added here too, or a change in it alone would be skipped as a repeat.
bool sameFriendRecord(const FriendInfo& a, const FriendInfo& b) {
    return a.status == b.status && a.accountId == b.accountId && a.personaName == b.personaName &&
           a.avatar == b.avatar && a.level == b.level;
}

// Returns a null handle when the platform service is absent, so callers treat that case like an
// avatar that has not arrived.
eng::Handle<eng::TextureKey> platformAvatarOf(const std::string& accountId) {
    SteamWorks* platform = SteamWorks::instance();
    return platform ? platform->getAvatar(accountId) : eng::Handle<eng::TextureKey>();
}

} // namespace

// Brings the row in line with a record: colours, texts, avatar, arrow and the values used for
// sorting. It does not sort, so the caller has to re-sort the section afterwards.
void FriendItem::setFriendInfo(const FriendInfo& record) {
    // A whole-list refresh mostly repeats what the row shows: only a platform avatar loaded
    // since is taken then.
    if (applied && sameFriendRecord(record, info)) {
        // Pending rows are left out because they show the "unknown" picture whatever the platform
        // has.
        if (record.status != FRIEND_STATE_PENDING && platformAvatarOf(info.accountId) != platformAvatar) {
            platformAvatar = platformAvatarOf(info.accountId);
            setAvatar(platformAvatar ? eng::Handle<eng::SubTex>(new eng::SubTex(platformAvatar))
                                     : TextureAtlas::getTexture(info.avatar, "unknown"));
        }
        return;
    }
    applied = true;
    // Guards the table index. A state outside 0 to 5 gets the style's colours and an empty status
    // text, and the row keeps the rank it already had.
    const bool known = record.status >= 0 && record.status <= 5;
    if (known) {
        const FriendStateLook& look = FRIEND_STATE_LOOKS[record.status];
        sortRank = look.rank;
        nameLabel->SetTextColorOverride(look.greyName ? FRIEND_GREY : FRIEND_STYLE_COLOUR);
        statusLabel->SetTextColorOverride(look.statusColour);
    } else {
        nameLabel->SetTextColorOverride(FRIEND_STYLE_COLOUR);
        statusLabel->SetTextColorOverride(FRIEND_STYLE_COLOUR);
    }
    info = record;
    sortKey = toLower(info.personaName);
    setText(info.personaName);
    setStatus(known ? FRIEND_STATE_LOOKS[record.status].status : "");
    // Hiding the arrow also turns off the avatar touch, because OnTouch checks for it. A pending
    // row therefore has no menu at all.
    if (record.status == FRIEND_STATE_PENDING) {
        setAvatar(TextureAtlas::getTexture("unknown", ""));
        menuArrow->Hide();
    } else {
        eng::Handle<eng::SubTex> picture;
        platformAvatar = platformAvatarOf(info.accountId);
        if (platformAvatar) picture = new eng::SubTex(platformAvatar);
        // Order of choice: the platform's picture, then the avatar named in the record, with
        // "unknown" as the atlas fallback.
        if (!picture) picture = TextureAtlas::getTexture(info.avatar, "unknown");
        setAvatar(picture);
        menuArrow->Show();
    }
    const bool inLevel = record.status == FriendEntry::IN_GAME || record.status == FriendEntry::IN_LOBBY;
    // Other states set an empty text, so a level shown earlier does not stay behind when the
    // player leaves it.
    detailLabel->SetText(inLevel && list ? list->describeLevel(info.level) : std::string());
    Invalidate();
}

// Stores the name in the record as well as the label, so that a later refresh carrying the same
// new name is recognised as a repeat. The section must be sorted again by the caller.
void FriendItem::setName(const std::string& name) {
    info.personaName = name;
    sortKey = toLower(name);
    setText(name);
}

// Picks the entries from the friend's state when the menu opens. ONLINE (5) gets PROFILE, SEND
// MESSAGE and REMOVE FRIEND; OFFLINE (0) loses the message entry. States 1 to 3 can also get
// invite and join entries, unless the player is already in the party.
void FriendItem::buildMenu(Gwen::Controls::Menu* menu) {
    const int state = info.status;
    UIResources::addStyledMenuItem(menu, "PROFILE")->selectedEvent.AddVoid(this, &FriendItem::OnShowProfile);
    if (state == 1 || state == 2 || state == 3 || state == 5)
        UIResources::addStyledMenuItem(menu, "SEND MESSAGE")->selectedEvent.AddVoid(this, &FriendItem::OnSendMessage);
    const bool playing = state == 1 || state == 2 || state == 3;
    const std::vector<std::string>* party = list ? &list->partyMembers : nullptr;
    const bool inParty = party && std::find(party->begin(), party->end(), info.accountId) != party->end();
    if (playing && !inParty) {
        // An invitation needs this client to be in online play. Joining does not, but it needs
        // state 2 or 3 and the platform's word that the player is joinable, so a friend in state 1
        // can be invited but not joined.
        if (list && list->isOnlinePlay())
            UIResources::addStyledMenuItem(menu, "INVITE PLAYER TO GAME")
                ->selectedEvent.AddVoid(this, &FriendItem::OnInvitePlayer);
        SteamWorks* platform = SteamWorks::instance();
        if (state != 1 && platform && platform->isJoinable(info.accountId))
            UIResources::addStyledMenuItem(menu, "JOIN PLAYER")->selectedEvent.AddVoid(this, &FriendItem::OnJoinPlayer);
    }
    Gwen::Controls::MenuItem* remove = UIResources::addStyledMenuItem(menu, "REMOVE FRIEND");
    remove->SetTextColorOverride(FRIEND_WHITE);
    remove->selectedEvent.AddVoid(this, &FriendItem::OnRemoveFriend);
}

void FriendItem::OnShowProfile() { raise(list->onShowProfile, info.accountId); }
void FriendItem::OnSendMessage() { raise(list->onSendMessage, info.accountId); }
void FriendItem::OnInvitePlayer() { raise(list->onInvitePlayer, info.accountId); }
void FriendItem::OnJoinPlayer() { raise(list->onJoinPlayer, info.accountId); }
void FriendItem::OnRemoveFriend() { raise(list->onRemoveFriend, info.accountId); }

// A blocked player's row has no state or platform avatar: it shows a grey name, the "unknown"
// picture and a menu with the single unblock entry.
BlockedItem::BlockedItem(const std::string& id, const std::string& shownName, MenuSkin* skin, FriendsList* list)
    : FriendListItem(skin, list, "FriendListItem"), accountId(id), name(shownName), sortKey(toLower(shownName)) {
    setText(name);
    setAvatar(TextureAtlas::getTexture("unknown", ""));
    menuArrow->Show();
    nameLabel->SetTextColorOverride(FRIEND_GREY);
}

void BlockedItem::buildMenu(Gwen::Controls::Menu* menu) {
    UIResources::addStyledMenuItem(menu, "UNBLOCK PLAYER")->selectedEvent.AddVoid(this, &BlockedItem::OnUnblock);
}

void BlockedItem::OnUnblock() { raise(list->onUnblockPlayer, accountId); }

// --- the list ---

FriendsList::FriendsList(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), skin(menuSkin), client(owner), registeredWith(nullptr) {
    renameListener.reset(new PersonaNameChange<FriendsList>(this, &FriendsList::onPersonaNameChanged));
    // The registry is remembered so the destructor unregisters from this very one. Looking it up
    // again later could give a different one if the client's state had changed.
    registeredWith = friendsRegistryOf(client);
    if (registeredWith) registeredWith->addListener(renameListener.get());
    SetScroll(false, true);
    SetAutoHideBars(true);
    GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
    // Titles are stored by position, and layoutSections picks a header by its section constant, so
    // this order has to match those constants.
    static const char* const TITLES[5] = {"GAME INVITES", "FRIEND REQUESTS", "FRIENDS", "PENDING FRIEND REQUESTS",
                                          "BLOCKED PLAYERS"};
    for (int i = 0; i < 5; ++i) {
        headers[i] = new FriendsSectionLabel(skin, GetInnerPanel());
        headers[i]->SetText(TITLES[i]);
        headers[i]->Hide();
    }
    // Read once, so pickDefaultAvatar works on the same names for the whole life of the list.
    avatarNames = TextureAtlas::listNames("avatar.");
}

FriendsList::FriendsList()
    : TouchScrollControl(nullptr, ""), skin(nullptr), client(nullptr), headers(), registeredWith(nullptr) {}

FriendsList::~FriendsList() {
    ENG_LOG_DEBUG(friendsLogger, "~FriendsList");
    // The registry was given a bare pointer to a listener this object owns. It must be taken back
    // before that listener is destroyed.
    if (registeredWith && renameListener) registeredWith->removeListener(renameListener.get());
}

PersonaRegistry* FriendsList::getRegistry() const { return friendsRegistryOf(client); }

bool FriendsList::isOnlinePlay() const { return client && client->isOnline(); }

// Orders by rank, then by lower-case name, then by account id. The id settles equal names, so two
// friends called "Sam" keep the same order after each refresh.
void FriendsList::sortFriends(std::vector<FriendItem*>& section) {
    std::stable_sort(section.begin(), section.end(), [](const FriendItem* a, const FriendItem* b) {
        if (a->getSortRank() != b->getSortRank()) return a->getSortRank() < b->getSortRank();
        if (a->getSortKey() != b->getSortKey()) return a->getSortKey() < b->getSortKey();
        return a->getFriendInfo().accountId < b->getFriendInfo().accountId;
    });
}

// Orders by lower-case sender name, with the sender id to settle ties.
void FriendsList::sortInvites(std::vector<InviteItem*>& section) {
    std::stable_sort(section.begin(), section.end(), [](const InviteItem* a, const InviteItem* b) {
        if (a->getSortKey() != b->getSortKey()) return a->getSortKey() < b->getSortKey();
        return a->getInvitation()->getSenderId() < b->getInvitation()->getSenderId();
    });
}

void FriendsList::sortBlocked() {
    std::stable_sort(blocked.begin(), blocked.end(), [](const BlockedItem* a, const BlockedItem* b) {
        if (a->getSortKey() != b->getSortKey()) return a->getSortKey() < b->getSortKey();
        return a->getAccountId() < b->getAccountId();
    });
}

// Makes a section match the given records while keeping the rows that still apply. With rows A and
// B and records B and C, B is updated in place, A is dropped and C gets a new row. Rows left out
// of the records disappear, so an empty vector clears the section.
void FriendsList::mergeFriends(std::vector<FriendItem*>& section, std::map<std::string, FriendItem*>& map,
                               const std::vector<FriendInfo>& records, bool autoAccept) {
    std::map<std::string, const FriendInfo*> given;
    // Holds pointers into records, which therefore must not change during the call. If an account
    // id appears twice, the first record wins.
    for (const FriendInfo& record : records) given.insert(std::make_pair(record.accountId, &record));
    std::vector<FriendItem*> kept;
    kept.reserve(section.size());
    for (FriendItem* item : section) {
        auto found = given.find(item->getFriendInfo().accountId);
        if (found != given.end()) {
            item->setFriendInfo(*found->second);
            // Matched records are taken out, so whatever remains after this loop has no row yet.
            given.erase(found);
            kept.push_back(item);
        } else {
            map.erase(item->getFriendInfo().accountId);
            friendsDropRow(item);
        }
    }
    section.swap(kept);
    std::vector<std::string> added;
    for (const auto& entry : given) {
        FriendItem* item = new FriendItem(*entry.second, skin, this);
        section.push_back(item);
        map[entry.first] = item;
        if (autoAccept) added.push_back(entry.first);
    }
    sortFriends(section);
    if (!added.empty()) {
        // A friend already: the request's row only leaves the list, nothing goes to the session.
        std::vector<InvitationPtr> accepted;
        // Collected first and removed afterwards, because removeInvitation erases from the very
        // vector this loop walks. The handles also keep each invitation alive for the log line.
        for (const std::string& id : added)
            for (InviteItem* row : friendRequests)
                if (row->getInvitation()->getSenderId() == id) accepted.push_back(row->getInvitation());
        PersonaRegistry* registry = getRegistry();
        for (const InvitationPtr& invitation : accepted) {
            const std::string& sender = invitation->getSenderId();
            ENG_LOG_DEBUG(friendsLogger, "Auto-accepting friend request from %s (playerId=%s)",
                          registry ? registry->getShortName(sender) : sender, sender);
            removeInvitation(invitation->getId());
        }
    }
    Invalidate();
    GetInnerPanel()->Invalidate();
}

void FriendsList::setFriends(const std::vector<FriendInfo>& records) { mergeFriends(friends, friendMap, records, true); }

// Does not touch the request rows: a pending record is not yet a friendship, so it answers no
// request.
void FriendsList::setPending(const std::vector<FriendInfo>& records) {
    mergeFriends(pending, pendingMap, records, false);
}

void FriendsList::addFriend(const FriendInfo& record) {
    FriendItem* item = new FriendItem(record, skin, this);
    friends.push_back(item);
    friendMap[record.accountId] = item;
    sortFriends(friends);
    Invalidate();
    GetInnerPanel()->Invalidate();
}

// Updates an existing friend only; an unknown id creates no row. The sort is needed because a new
// state or name can move the row.
void FriendsList::updateFriend(const FriendInfo& record) {
    auto found = friendMap.find(record.accountId);
    if (found != friendMap.end()) found->second->setFriendInfo(record);
    sortFriends(friends);
    GetInnerPanel()->Invalidate();
}

// Looks in both the friends and the pending section, since the caller gives no hint which one
// holds the account. The map is asked first, so an id without a row ends the search at once.
void FriendsList::removeFriend(const std::string& accountId) {
    const auto drop = [&accountId](std::vector<FriendItem*>& section, std::map<std::string, FriendItem*>& map) {
        if (!map.erase(accountId)) return;
        for (auto it = section.begin(); it != section.end(); ++it)
            if ((*it)->getFriendInfo().accountId == accountId) {
                friendsDropRow(*it);
                section.erase(it);
                return;
            }
    };
    drop(friends, friendMap);
    drop(pending, pendingMap);
    GetInnerPanel()->Invalidate();
}

// Covers accepted friends only, not pending ones. When it returns false, record is left as it was.
bool FriendsList::getFriendInfo(const std::string& accountId, FriendInfo& record) {
    auto found = friendMap.find(accountId);
    if (found == friendMap.end()) return false;
    record = found->second->getFriendInfo();
    return true;
}

std::string FriendsList::getFriendName(const std::string& accountId) const {
    auto found = friendMap.find(accountId);
    return found != friendMap.end() ? found->second->getFriendInfo().personaName : std::string();
}

bool FriendsList::isFriend(const std::string& accountId, bool includePending) const {
    if (friendMap.count(accountId)) return true;
    return includePending && pendingMap.count(accountId);
}

bool FriendsList::isBlocked(const std::string& accountId) const {
    for (const BlockedItem* item : blocked)
        if (item->getAccountId() == accountId) return true;
    return false;
}

// Keeps one row per sender in a section. A second invitation from the same sender replaces the one
// in the existing row and gives false; true means a new row was added.
bool FriendsList::addInvite(std::vector<InviteItem*>& section, const InvitationPtr& invitation) {
    if (!invitation) throw eng::NullHandleException(__FILE__, __LINE__);
    for (InviteItem* row : section)
        if (row->getInvitation()->getSenderId() == invitation->getSenderId()) {
            row->setInvitation(invitation);
            return false;
        }
    section.push_back(new InviteItem(invitation, skin, this));
    sortInvites(section);
    Invalidate();
    GetInnerPanel()->Invalidate();
    return true;
}

bool FriendsList::addGameInvite(const InvitationPtr& invitation) { return addInvite(gameInvites, invitation); }

bool FriendsList::addFriendRequest(const InvitationPtr& invitation) { return addInvite(friendRequests, invitation); }

// Makes the request rows match the senders. Rows still listed are kept with their invitations, the
// rest are dropped, and each invitation made for a new sender is also appended to created for the
// caller.
void FriendsList::setFriendRequests(const GameContract::PlayerIdentitySeq& senders,
                                    std::vector<InvitationPtr>& created) {
    std::vector<InviteItem*> kept;
    for (InviteItem* row : friendRequests) {
        const std::string& id = row->getInvitation()->getSenderId();
        const bool listed = std::any_of(senders.begin(), senders.end(),
                                        [&id](const GameContract::PlayerIdentity& p) { return p.userId == id; });
        if (listed)
            kept.push_back(row);
        else
            friendsDropRow(row);
    }
    friendRequests.swap(kept);
    PersonaRegistry* registry = getRegistry();
    for (const GameContract::PlayerIdentity& sender : senders) {
        // Searches the list as it grows, so a sender given twice still gets one row and one
        // invitation.
        const bool hasRow = std::any_of(friendRequests.begin(), friendRequests.end(), [&sender](const InviteItem* row) {
            return row->getInvitation()->getSenderId() == sender.userId;
        });
        if (hasRow) continue;
        const std::string name = registry ? registry->getName(sender.userId) : sender.userId;
        InvitationPtr invitation = new FriendRequestInvitation(sender, name, sender.avatar);
        created.push_back(invitation);
        friendRequests.push_back(new InviteItem(invitation, skin, this));
    }
    sortInvites(friendRequests);
    Invalidate();
    GetInnerPanel()->Invalidate();
}

void FriendsList::setBlocked(const GameContract::PlayerIdentitySeq& players) {
    std::vector<BlockedItem*> kept;
    for (BlockedItem* row : blocked) {
        const std::string& id = row->getAccountId();
        const bool listed = std::any_of(players.begin(), players.end(),
                                        [&id](const GameContract::PlayerIdentity& p) { return p.userId == id; });
        if (listed)
            kept.push_back(row);
        else
            friendsDropRow(row);
    }
    blocked.swap(kept);
    // isBlocked also sees the rows added earlier in this loop, so a repeated player gets a single
    // row.
    for (const GameContract::PlayerIdentity& player : players)
        if (!isBlocked(player.userId)) blocked.push_back(new BlockedItem(player.userId, player.userName, skin, this));
    sortBlocked();
    Invalidate();
    GetInnerPanel()->Invalidate();
}

// Removes the row with this invitation id without accepting or declining anything. An id that has
// no row is ignored.
void FriendsList::removeInvitation(int invitationId) {
    const auto drop = [invitationId](std::vector<InviteItem*>& section, const char* line) {
        for (auto it = section.begin(); it != section.end(); ++it)
            if ((*it)->getInvitation()->getId() == invitationId) {
                ENG_LOG_DEBUG(friendsLogger, line, invitationId);
                friendsDropRow(*it);
                section.erase(it);
                // Must leave here, as the erase has invalidated the iterator.
                return true;
            }
        return false;
    };
    // The single | is deliberate in effect: unlike ||, it runs the second search even when the
    // first found a row.
    const bool changed = drop(gameInvites, "Expiring game invite: id=%d") |
                         drop(friendRequests, "Expiring friend invite: id=%d");
    if (changed) GetInnerPanel()->Invalidate();
}

// Here the event carries an invitation id in Integer, unlike the row events, which carry an
// account id in String.
void FriendsList::OnInvitationAnswered(const Gwen::Event::Information& info) { removeInvitation(info.Integer); }

std::string FriendsList::describeLevel(const std::string& levelId) const { return friendsLevelText(client, levelId); }

// Picks an avatar from a hash of the id and the name, so the same player gets the same picture
// each time without anything being stored. A new name can change the pick. Returns an empty string
// when there are no avatars.
std::string FriendsList::pickDefaultAvatar(const std::string& accountId) const {
    if (avatarNames.empty()) return std::string();
    PersonaRegistry* registry = getRegistry();
    const std::string key = accountId + (registry ? registry->getName(accountId) : accountId);
    uint32_t hash = 0;
    // Multiplies by 31 and adds each byte, wrapping at 32 bits. Id "a" with name "b" gives 97 * 31
    // + 98 = 3105, which with 10 avatars picks index 5. The cast through signed char gives bytes
    // above 127 the same value on platforms where plain char is unsigned.
    for (char c : key) hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return avatarNames[hash % avatarNames.size()];
}

// Called by the registry when a player is renamed. The sections are sorted by name, so each one
// that holds the player is sorted again.
void FriendsList::onPersonaNameChanged(const std::string& accountId, const std::string&, const std::string& name) {
    auto found = friendMap.find(accountId);
    if (found != friendMap.end()) {
        found->second->setName(name);
        sortFriends(friends);
    }
    found = pendingMap.find(accountId);
    if (found != pendingMap.end()) {
        found->second->setName(name);
        sortFriends(pending);
    }
    GetInnerPanel()->Invalidate();
}

// Stacks the sections from top to bottom, running y down the inner panel, and finally sets the
// panel's height to the sum. Layout calls this again when the scroll bar changes, so it has to
// work from scratch each time.
void FriendsList::layoutSections() {
    Gwen::Controls::Base* inner = GetInnerPanel();
    const Gwen::Rect r = inner->GetRenderBounds();
    const Gwen::Padding& p = inner->GetPadding();
    const float s = GetScale();
    const int gap = friendsScaled(5, s);
    const int x = r.x + friendsScaled(p.left, s);
    const int w = r.w - (friendsScaled(p.left, s) + friendsScaled(p.right, s));
    int y = 0;
    const auto place = [&](int section, const auto& rows) {
        Gwen::Controls::Label* header = headers[section];
        // An empty section takes no room at all, not even for its header.
        if (rows.empty()) {
            header->Hide();
            return;
        }
        // Friends, pending and blocked are set apart by a gap unless they come first. With one
        // invite whose header is 20 and row 40 high, the FRIENDS header starts at 65 for a gap of
        // 5.
        if ((section == FRIENDS || section == PENDING || section == BLOCKED) && y > 0) y += gap;
        header->SizeToContents();
        header->SetBounds(x, y, w, header->Height());
        header->Show();
        y += header->Height();
        for (Gwen::Controls::Base* row : rows) {
            row->SetBounds(x, y, w, row->Height());
            // The row's height follows its width's layout.
            row->Layout(row->GetSkin());
            // The second call restores the place and width with the height that the row's own
            // layout has just worked out.
            row->SetBounds(x, y, w, row->Height());
            y += row->Height();
        }
    };
    place(GAME_INVITES, gameInvites);
    place(FRIEND_REQUESTS, friendRequests);
    place(FRIENDS, friends);
    place(PENDING, pending);
    place(BLOCKED, blocked);
    inner->SetSize(w, y);
}

void FriendsList::Layout(Gwen::Skin::Base* gwenSkin) {
    TouchScrollControl::Layout(gwenSkin);
    Gwen::Controls::Base* inner = GetInnerPanel();
    const bool wasHidden = GetVScroll()->IsHidden();
    layoutSections();
    // The new content height can make the scroll bar appear or vanish, which changes the width
    // left for rows, so they are placed a second time.
    if (GetVScroll()->IsHidden() != wasHidden) layoutSections();
    int width = Width();
    if (!GetVScroll()->IsHidden()) width -= GetVScroll()->Width();
    // The panel gets the width beside the bar while keeping the stacked height. The base layout
    // then runs again to work with these final sizes.
    inner->SetSize(width, inner->Height());
    TouchScrollControl::Layout(gwenSkin);
}

// --- the frame ---

namespace {

// The inset background behind the list.
class FriendsListBackdrop : public Gwen::Controls::Base {
public:
    FriendsListBackdrop(MenuSkin* skin, Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, ""), skin(skin) {}
    void RenderUnder(Gwen::Skin::Base*) override {
        if (skin) skin->drawFrame(GetRenderBounds(), FrameInner, MenuSkin::white());
    }

private:
    MenuSkin* skin;
};

// Fits its one child into the padded area. The pointer starts null because the child is made after
// this panel, and a layout before then has to do nothing.
class FriendsFrameContent : public Gwen::Controls::Base {
public:
    explicit FriendsFrameContent(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "") {}
    void Layout(Gwen::Skin::Base*) override {
        if (listFrame) listFrame->SetBounds(UIResources::getPaddedBounds(this));
    }
    Gwen::Controls::Base* listFrame = nullptr;
};

} // namespace

FriendsFrame::FriendsFrame(MenuPanel* hub, Client* owner, Gwen::Controls::Base* parent)
    : DefaultFrame(hub->getSkin(), parent, "FriendsFrame"),
      list(nullptr),
      client(owner),
      listFrame(nullptr),
      chatFrame(nullptr),
      addFriendButton(nullptr) {
    setTitle("SOCIAL");
    // Replaces the content panel set up by the base class. The member is pointed at the new panel
    // before anything else uses it.
    delete content;
    FriendsFrameContent* own = new FriendsFrameContent(this);
    content = own;
    content->SetMargin(skin->contentMargin);
    listFrame = new FriendsListBackdrop(skin, content);
    own->listFrame = listFrame;
    list = new FriendsList(skin, client, listFrame);
    list->SetDock(Gwen::Pos::Fill);
    list->SetMargin(Gwen::Margin(3, 3, 3, 3));
    // Each list event is tied to a handler that raises the frame's matching event, so outside code
    // can listen to the frame without knowing the list.
    list->onRemoveFriend.AddInfoNoData(this, &FriendsFrame::OnListRemoveFriend);
    list->onInvitePlayer.AddInfoNoData(this, &FriendsFrame::OnListInvitePlayer);
    list->onJoinPlayer.AddInfoNoData(this, &FriendsFrame::OnListJoinPlayer);
    list->onUnblockPlayer.AddInfoNoData(this, &FriendsFrame::OnListUnblockPlayer);
    list->onSendMessage.AddInfoNoData(this, &FriendsFrame::OnListSendMessage);
    list->onShowProfile.AddInfoNoData(this, &FriendsFrame::OnListShowProfile);
    addFriendButton = new IconButton("addFriend", header);
    addFriendButton->SetToolTip("Add Friend");
    addFriendButton->pressEvent.AddVoid(this, &FriendsFrame::OnAddFriend);
    headerButtons.push_back(addFriendButton);
}

FriendsFrame::~FriendsFrame() { ENG_LOG_DEBUG(friendsLogger, "~FriendsFrame"); }

// Splits one record list into accepted and pending friends. Both sections are set even when their
// part is empty, which clears old rows. A friend who was pending and now has another state loses
// the pending row and gets a new one under FRIENDS.
void FriendsFrame::setFriends(const std::vector<FriendInfo>& records) {
    std::vector<FriendInfo> others;
    std::vector<FriendInfo> waiting;
    for (const FriendInfo& record : records) (record.status == FRIEND_STATE_PENDING ? waiting : others).push_back(record);
    list->setFriends(others);
    list->setPending(waiting);
}

// Looks at accepted friends only, so a pending player's name also comes back as "Unknown".
std::string FriendsFrame::getFriendName(const std::string& accountId) const {
    const std::string name = list->getFriendName(accountId);
    return name.empty() ? "Unknown" : name;
}

std::string FriendsFrame::pickDefaultAvatar(const std::string& accountId) const {
    return list->pickDefaultAvatar(accountId);
}

void FriendsFrame::SetDisabled(bool disabled) {
    // The base call and redraw happen only on a change, while the children below are set every
    // time, so they follow the frame even if one of them was switched separately.
    if (disabled != IsDisabled()) {
        DefaultFrame::SetDisabled(disabled);
        Redraw();
    }
    addFriendButton->SetDisabled(disabled);
    listFrame->SetDisabled(disabled);
    list->SetDisabled(disabled);
}

void FriendsFrame::OnAddFriend() {
    // With a client, its own platform services are used; the shared instance serves only when
    // there is none. If the pointer is null, the button does nothing.
    if (SteamWorks* platform = client ? client->getPlatformServices() : SteamWorks::instance())
        platform->openFriendsOverlay();
}

void FriendsFrame::OnChatHistoryResized(Gwen::Controls::Base* history) {
    if (!history) return;
    list->SetHeight(history->Height());
    for (Gwen::Controls::Base* child : GetChildren()) child->Invalidate();
}

// These handlers pass the info on unchanged, so the account id stays in String, but the sender is
// now the frame instead of the list.
void FriendsFrame::OnListRemoveFriend(const Gwen::Event::Information& info) { onRemoveFriend.CallWithInfo(this, info); }
void FriendsFrame::OnListInvitePlayer(const Gwen::Event::Information& info) { onInvitePlayer.CallWithInfo(this, info); }
void FriendsFrame::OnListJoinPlayer(const Gwen::Event::Information& info) { onJoinPlayer.CallWithInfo(this, info); }
void FriendsFrame::OnListUnblockPlayer(const Gwen::Event::Information& info) {
    onUnblockPlayer.CallWithInfo(this, info);
}
void FriendsFrame::OnListSendMessage(const Gwen::Event::Information& info) { onSendMessage.CallWithInfo(this, info); }
void FriendsFrame::OnListShowProfile(const Gwen::Event::Information& info) { onShowProfile.CallWithInfo(this, info); }

} // namespace GameClient
