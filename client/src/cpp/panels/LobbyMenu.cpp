/*
 * Builds the lobby screen: the level's picture and title, three panels for the other players, one
 * for the local player, a countdown, and the hero, relic and upgrade dialogs. Player records enter
 * through LobbyMenu, which keeps them in info, ownRecord and others and pushes them down into the
 * panels. Presses travel the other way: panels and TeamFrame relay them as events until LobbyMenu
 * opens a dialog or sends a request to the session's Lobby. The local player's panels also listen
 * to the shared hero model. ownRecord.userId must be set before initialize, or the local player is
 * listed among the others.
 */
#include "panels/LobbyMenu.h"

#include "cgo/CharacterCGO.h"
#include "cgo/LevelCGO.h"
#include "cgo/RelicCGO.h"
#include "client/Client.h"
#include "client/LobbyInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/CharacterConfigurator.h"
#include "panels/ConfirmDialog.h"
#include "panels/Friends.h"
#include "panels/FriendsList.h"
#include "panels/LevelTitle.h"
#include "panels/MainMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/Notification.h"
#include "panels/PlayMenu.h"
#include "panels/RelicSheet.h"
#include "resource/ResourceManager.h"
#include "ui/ChatWindowModel.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <eng/Format>
#include <eng/Logger>
#include <eng/SubTex>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger lobbyMenuLogger("com.corvane.client.panels.LobbyMenu", __FILE__);

// Puts the stat into a texture name: "icon.%s.full" with "health" gives "icon.health.full". The
// format must hold exactly one %s, and a result longer than 255 characters is cut.
std::string upgradeImageName(const char* format, const std::string& stat) {
    char name[256];
    std::snprintf(name, sizeof name, format, stat.c_str());
    return name;
}

} // namespace

namespace GameClient {

// A row of five marks for one stat's level. The three images are looked up once here and then only
// swapped. The model serves getNextCost alone and may be null, as in CharacterUpgradeTip, where
// the group just displays a level.
UpgradeGroup::UpgradeGroup(const eng::Handle<CharacterConfigModel>& heroModel, const std::string& stat,
                           Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "UpgradeGroup"),
      highlightLevel(0),
      alignment(Gwen::Pos::CenterH),
      packed(false),
      model(heroModel),
      fullImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.full", stat), "")),
      emptyImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.empty", stat), "")),
      highlightImage(TextureAtlas::getTexture(upgradeImageName("icon.%s.highlight", stat), "")),
      level(0) {
    // The marks start out empty, matching the initial level of 0, so a group is complete before
    // the first setLevel.
    for (int i = 0; i < 5; ++i) {
        marks[i] = new Gwen::Controls::ImagePanel(this);
        show(i, emptyImage);
    }
    SetPadding(Gwen::Padding(0, 0, 0, 0));
}

// Remembers the image last given to the mark and returns early when it is the same, so repeated
// setLevel calls do not touch marks that stay as they are.
void UpgradeGroup::show(int i, const eng::Handle<eng::SubTex>& image) {
    if (shown[i] == image) return;
    shown[i] = image;
    UIResources::setImageFromSubTex(marks[i], image, false, false);
}

// Clamps the level to 0..5 and repaints the row. With level 2 and highlightLevel 4, marks 0 and 1
// are full, 2 and 3 highlighted and 4 empty. highlightLevel is read here, so a change to it shows
// at the next setLevel.
void UpgradeGroup::setLevel(int n) {
    level = std::max(0, std::min(5, n));
    for (int i = 0; i < 5; ++i) show(i, i < level ? fullImage : emptyImage);
    // Runs after the full and empty pass because it paints over marks that pass has just emptied.
    // A highlightLevel at or below the level highlights nothing.
    for (int i = level; i < std::min(highlightLevel, 5); ++i) show(i, highlightImage);
}

// The price of the step from the current level to the next, which is costs[level]. With three
// prices, level 2 yields costs[2] and level 3 yields INT_MAX. INT_MAX stands for "no further
// step", also without a model, and MainCharacterDataPanel::setUpgradeLevels tests for it.
int UpgradeGroup::getNextCost() const {
    if (!model) return INT_MAX;
    const std::vector<int>& costs = model->upgradeCosts;
    const int n = static_cast<int>(costs.size());
    const int c = std::max(0, std::min(n, level));
    return c < n ? costs[c] : INT_MAX;
}

// The marks are squares as high as the padded row. Unpacked, the spare width goes into the four
// gaps: a row of 200 by 24 leaves 200 - 120 = 80, so the gap is 20 and the marks start at 0, 44,
// 88, 132 and 176, the last ending at 200.
void UpgradeGroup::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect r = UIResources::getPaddedBounds(this);
    const int side = r.h;
    const int spare = r.w - 5 * side;
    int offset = 0;
    int gap = 0;
    if (packed) {
        // The alignment is a set of flags, so the order of the tests matters: CenterH wins over
        // Left, and Left over Right. With the 80 spare pixels of a 200 by 24 row, centring shifts
        // the marks by 40 and Right by 80.
        if (alignment & Gwen::Pos::CenterH)
            offset = spare / 2;
        else if (alignment & Gwen::Pos::Left)
            offset = 0;
        else if (alignment & Gwen::Pos::Right)
            offset = spare;
    } else {
        gap = spare / 4;
    }
    for (int i = 0; i < 5; ++i) marks[i]->SetBounds(r.x + offset + i * (side + gap), r.y, side, side);
}

// Reacts to the release of the touch; the press itself is ignored, so one tap raises onPressed
// once.
void UpgradeGroup::OnTouch(unsigned int, int, int, bool down) {
    if (!down) onPressed.Call(this);
}

// The backdrop of the tip. The skin may be null, in which case no frame is drawn.
CharacterUpgradeTip::Content::Content(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), drawBackground(true), skin(menuSkin) {}

// Painted under the children, so that the frame does not cover the name label that sits in this
// control.
void CharacterUpgradeTip::Content::RenderUnder(Gwen::Skin::Base*) {
    if (drawBackground && skin) skin->drawFrame(GetRenderBounds(), FramePopupGreen, MenuSkin::white());
}

// The name label belongs to the content, while the groups and the icon are children of the tip
// itself. They are created after the content and therefore lie above its frame. The groups get a
// null model because the tip shows levels and asks for no price.
CharacterUpgradeTip::CharacterUpgradeTip(MenuSkin* skin, Gwen::Controls::Base* parent, bool withName)
    : Gwen::Controls::Base(parent, "CharacterUpgradeTip"), iconSize(10), nameLabel(nullptr), labelHeight(10) {
    content = new Content(skin, this);
    if (withName) {
        nameLabel = new Gwen::Controls::Label(content, "Label");
        UIResources::applyStyle(nameLabel);
    }
    healthGroup = new UpgradeGroup(eng::Handle<CharacterConfigModel>(), "health", this);
    attackGroup = new UpgradeGroup(eng::Handle<CharacterConfigModel>(), "attack", this);
    abilityIcon = new Gwen::Controls::ImagePanel(this);
}

// Takes the attack level before the health level. A null hero hides the icon and the name but
// still sets both levels; layoutContent then starts the groups at the left edge.
void CharacterUpgradeTip::setCharacter(const eng::Handle<CharacterCGO>& hero, int attackLevel, int healthLevel) {
    if (hero) {
        if (nameLabel) {
            nameLabel->SetText(hero->characterSheet.name);
            nameLabel->Show();
        }
        const AbilityDescriptionTable ability = hero->characterSheet.primaryAbility;
        UIResources::setImageFromSubTex(
            abilityIcon, TextureAtlas::getTexture("tablet.button.icon." + ability.iconName, ""), false, false);
        abilityIcon->Show();
    } else {
        abilityIcon->Hide();
        if (nameLabel) nameLabel->Hide();
    }
    attackGroup->setLevel(attackLevel);
    healthGroup->setLevel(healthLevel);
    // Showing or hiding the icon and a name of another length change the tip's size, so it has to
    // be laid out again.
    Invalidate();
}

// Stacks the name over two rows of marks, with the icon at their left, and sizes the content to
// fit. At scale 1 with a label height of 10 and no name, s is 5, a row 15, a group 75 and the icon
// 35, which gives a content of 125 by 45.
void CharacterUpgradeTip::layoutContent(Gwen::Controls::Base* c) {
    const float scale = GetScale();
    const int s = static_cast<int>(5.0f * scale);
    const Gwen::Rect cb = c->GetRenderBounds();
    // The row height rests on the label height stored by the previous pass, or on the
    // constructor's 10 before a label has been measured.
    const int row = labelHeight + s;
    const Gwen::Padding p = UIResources::getScaledPadding(healthGroup);
    // The group's width is worked out from the square marks that fit its padded height, so that
    // UpgradeGroup::Layout finds no spare width and sets the five marks edge to edge.
    const int side = std::max(0, row - p.top - p.bottom);
    const int groupWidth = 5 * side + p.left + p.right;
    int y = cb.y + s;
    if (nameLabel) {
        nameLabel->SizeToContents();
        labelHeight = nameLabel->Height();
        nameLabel->SetPos(cb.x + s, y);
        y = nameLabel->Bottom() + s;
    }
    const bool icon = !abilityIcon->IsHidden();
    int iconSide = 0;
    if (icon) {
        // Two rows and the gap between them, so the icon's bottom edge lines up with the bottom of
        // the attack row.
        iconSide = 2 * row + s;
        abilityIcon->SetBounds(cb.x + s, y, iconSide, iconSide);
    }
    const int x = icon ? abilityIcon->Right() + s : cb.x + s;
    healthGroup->SetBounds(x, y, groupWidth, row);
    attackGroup->SetBounds(x, healthGroup->Bottom() + s, groupWidth, row);
    c->SetSize(iconSide + 3 * s + groupWidth, attackGroup->Bottom() + s - cb.y);
}

// The content is laid out first because the tip takes its size from it. SetSize tells whether the
// size really changed; the parent is invalidated only then, which keeps the two from laying each
// other out without end.
void CharacterUpgradeTip::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    layoutContent(content);
    if (SetSize(content->Width(), content->Height()) && GetParent()) GetParent()->Invalidate();
}

} // namespace GameClient

// ---------------------------------------------------------------------------------------------
// The lobby's shared helpers

namespace GameClient {

namespace {

const Gwen::Color LOBBY_GREY_TEXT(110, 110, 110, 255);
// Alpha 0 means no override: setPlayer uses it to give the name label its normal colour back after
// setEmpty has turned it grey.
const Gwen::Color LOBBY_NO_COLOUR(0, 0, 0, 0);
const char* const LOBBY_RELIC_HELP = "Relics are collected by completing goals in levels and provide you extra abilities.";

// Cuts the fraction off instead of rounding: 7 at scale 1.5 gives 10. Gaps and paddings both go
// through this function, so equal values stay equal at any scale; TeamPlayerPanel::Layout relies
// on that when it places its arrow.
int lobbyScaled(int value, float scale) { return static_cast<int>(value * scale); }

Gwen::Padding lobbyScaledPadding(const Gwen::Padding& p, float s) {
    return Gwen::Padding(lobbyScaled(p.top, s), lobbyScaled(p.bottom, s), lobbyScaled(p.left, s),
                         lobbyScaled(p.right, s));
}

// The control's inner area after its scaled padding. A control of 200 by 100 with padding 7 at
// scale 1 gives 7, 7, 186, 86. Width and height are not clamped, so for a very small control they
// can turn negative and callers limit what they derive from them.
Gwen::Rect lobbyPaddedBounds(Gwen::Controls::Base* control) {
    const Gwen::Rect& r = control->GetRenderBounds();
    const Gwen::Padding p = lobbyScaledPadding(control->GetPadding(), control->GetScale());
    return Gwen::Rect(r.x + p.left, r.y + p.top, r.w - p.left - p.right, r.h - p.top - p.bottom);
}

// Accepts a null client and answers with an empty handle, so callers need just one test for "no
// client" and "no session".
SessionPtr lobbySessionOf(Client* client) { return client ? client->getSession() : SessionPtr(); }

// The session's current lobby, or null without a session or a lobby.
Lobby* currentLobbyOf(Client* client) {
    // The raw pointer is borrowed from the handle the session holds. Handlers fetch it anew for
    // each action instead of storing it, since the session's lobby can change or go.
    const SessionPtr session = lobbySessionOf(client);
    return session ? session->getLobby().get() : nullptr;
}

// The client's own registry comes first and the global one is the fallback. The result can still
// be null, and the name helpers below then work with the bare id.
PersonaRegistry* lobbyRegistryOf(Client* client) {
    if (client && client->getPersonaRegistry()) return client->getPersonaRegistry().get();
    return PersonaRegistry::instance();
}

std::string lobbyNameOf(Client* client, const std::string& id) {
    PersonaRegistry* registry = lobbyRegistryOf(client);
    return registry ? registry->getName(id) : id;
}

// Without a registry the id itself is cut to the short name length, so the label stays within the
// width a short name would need.
std::string lobbyShortNameOf(Client* client, const std::string& id) {
    PersonaRegistry* registry = lobbyRegistryOf(client);
    if (registry) return registry->getShortName(id);
    return id.size() > PersonaRegistry::SHORT_NAME_LENGTH ? id.substr(0, PersonaRegistry::SHORT_NAME_LENGTH) : id;
}

SteamWorks* lobbyPlatformOf(Client* client) {
    if (client && client->getPlatformServices()) return client->getPlatformServices();
    return SteamWorks::instance();
}

// Null when there is no platform. Callers test it before asking about muted players.
VOIP* lobbyVoiceOf(Client* client) {
    SteamWorks* platform = lobbyPlatformOf(client);
    return platform ? platform->getVoice() : nullptr;
}

// An empty id means an empty slot and gives a null handle without a lookup. A null result for an
// id that is not empty means that the resources are not there or do not know the relic.
eng::Handle<RelicCGO> lobbyRelic(Client* client, const std::string& relicId) {
    if (relicId.empty()) return eng::Handle<RelicCGO>();
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    return resources ? resources->getCGO<RelicCGO>(relicId) : eng::Handle<RelicCGO>();
}

// Level resources are filed under "level." plus the id, so "t1.p2.q3.4" is looked up as
// "level.t1.p2.q3.4".
eng::Handle<LevelCGO> lobbyLevel(Client* client, const std::string& levelId) {
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    return resources ? resources->getCGO<LevelCGO>("level." + levelId) : eng::Handle<LevelCGO>();
}

// Raises an event whose String carries the text, here a hero id or a player id. Integer stays at
// its default; the panels further up fill in the slot number where one is needed.
void lobbyFireText(Gwen::Event::HandlerList& event, Gwen::Controls::Base* control, const std::string& text) {
    Gwen::Event::Information info;
    info.String = text;
    event.CallWithInfo(control, info);
}

// A frame's content panel that hands its layout to a member of the frame.
template <class Frame>
class LobbyDelegatingContent : public Gwen::Controls::Base {
public:
    // The frame is also the parent control, and children are deleted with their parent, so the
    // stored pointer lasts as long as this panel does.
    LobbyDelegatingContent(Frame* frame, void (Frame::*layout)(Gwen::Controls::Base*))
        : Gwen::Controls::Base(frame, "Content"), frame(frame), layout(layout) {}
    // Does not call the base layout: the frame's member function places the children entirely by
    // itself.
    void Layout(Gwen::Skin::Base*) override { (frame->*layout)(this); }

private:
    Frame* frame;
    void (Frame::*layout)(Gwen::Controls::Base*);
};

// A relic slot of the local player's panel that says how to fill it while it is empty.
class HelpfulRelicButton : public RelicButton {
public:
    // Adds two lines of text over the slot. Their mouse input is switched off further down, so
    // that a press on the words still reaches the button beneath them.
    HelpfulRelicButton(MenuSkin* skin, Gwen::Controls::Base* parent) : RelicButton(skin, parent, "RelicButton") {
        hint1 = new Gwen::Controls::Label(this, "Hint1Label");
        UIResources::applyStyle(hint1);
        hint1->SetText("CHOOSE");
        hint1->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
        hint2 = new Gwen::Controls::Label(this, "Hint2Label");
        UIResources::applyStyle(hint2);
        hint2->SetText("RELIC");
        hint2->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
        hint1->SetMouseInputEnabled(false);
        hint2->SetMouseInputEnabled(false);
    }

    // The words and the relic exclude each other: a relic hides both labels. The help text is set
    // after the base call, so that it replaces whatever tool tip the base class leaves on an empty
    // slot.
    void setRelic(const eng::Handle<RelicCGO>& relic, bool details) override {
        RelicButton::setRelic(relic, details);
        hint1->SetHidden(static_cast<bool>(relic));
        hint2->SetHidden(static_cast<bool>(relic));
        if (!relic) SetToolTip(LOBBY_RELIC_HELP);
        Invalidate();
    }

    void Layout(Gwen::Skin::Base* skin) override {
        RelicButton::Layout(skin);
        const Gwen::Rect b = UIResources::getPaddedBounds(this);
        const int d = lobbyScaled(5, GetScale());
        hint1->SizeToContents();
        hint2->SizeToContents();
        const int h1 = hint1->Height();
        const int h2 = hint2->Height();
        // The second line starts d above the first one's bottom, so the pair is h1 + h2 - d high,
        // and d enters the centring with a plus. With b.y 0, b.h 60, d 5 and two lines of 20, the
        // pair is 35 high and starts at 12.
        hint1->SetBounds(b.x, 2 * b.y + (b.h + d - h1 - h2) / 2, b.w, h1);
        hint2->SetBounds(b.x, hint1->Bottom() - d, b.w, h2);
        // Raised on each layout so that the words stay above the pictures the base button may have
        // laid out.
        hint1->BringToFront();
        hint2->BringToFront();
    }

private:
    Gwen::Controls::Label* hint1;
    Gwen::Controls::Label* hint2;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// MainCharacterButton2

MainCharacterButton2::MainCharacterButton2(Gwen::Controls::Base* parent) : PictureButton(parent, "MainCharacterButton") {}

// Keeps the full id, because the panel compares it with the ids the model reports, but strips the
// number suffix for the picture name. An empty id clears the picture.
void MainCharacterButton2::setCharacter(const std::string& id) {
    heroId = id;
    setPicture(id.empty() ? std::string() : eng::formatString("%s.crop.02", stripNumberSuffix(id)));
}

// Dead means untoggled, without colour and with the overlay; alive undoes all three. The picture
// may be missing, for instance when no hero is set, hence the test.
void MainCharacterButton2::setDead(bool dead) {
    SetToggleState(!dead);
    if (getPicture()) getPicture()->setSaturation(dead ? 0.0f : 1.0f);
    setOverlay(dead ? "overlay.dead.crop.02" : "");
}

// ---------------------------------------------------------------------------------------------
// MainCharacterDataPanel

MainCharacterDataPanel::MainCharacterDataPanel(LobbyMenu* owner, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), lobby(owner) {
    MenuSkin* skin = lobby->getMenuSkin();
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel);
    button = new MainCharacterButton2(this);
    // The picture and the CHANGE HERO button share one handler, so both open the same choice.
    button->pressEvent.AddVoid(this, &MainCharacterDataPanel::OnChange);
    healthGroup = new UpgradeGroup(lobby->getModel(), "health", this);
    attackGroup = new UpgradeGroup(lobby->getModel(), "attack", this);
    changeButton = new MinimalButton(skin, this);
    changeButton->setText("CHANGE HERO");
    changeButton->pressEvent.AddVoid(this, &MainCharacterDataPanel::OnChange);
    upgradeButton = new MinimalButton(skin, this);
    upgradeButton->setText("UPGRADE");
    upgradeButton->pressEvent.AddVoid(this, &MainCharacterDataPanel::OnUpgradePressed);
    reviveButton = new MinimalButton(skin, this);
    reviveButton->setText("REVIVE");
    reviveButton->pressEvent.AddVoid(this, &MainCharacterDataPanel::OnRevive);
    // Hidden until characterAdded reports the hero of this box as dead.
    reviveButton->Hide();
    // Holds its own handle on the model, so that the destructor unregisters from the very model it
    // registered with.
    listenedModel = lobby->getModel();
    if (listenedModel) {
        listenedModel->addCharacterListener(this);
        listenedModel->addUpgradeListener(this);
        listenedModel->addCurrencyListener(this);
        // Called by hand once, since the listener hears later changes only. It puts the UPGRADE
        // button into a state that fits the model's prices before a hero is set.
        currencyChanged(listenedModel->getExperience());
    }
}

MainCharacterDataPanel::~MainCharacterDataPanel() {
    // Not through the lobby: a panel goes with the lobby's children, after the lobby's own members.
    if (listenedModel) {
        // Undoes the constructor's three registrations one for one. A listener left behind would
        // have the model, which the hub shares, call into a deleted panel.
        listenedModel->removeCharacterListener(this);
        listenedModel->removeUpgradeListener(this);
        listenedModel->removeCurrencyListener(this);
    }
}

// Fills the box for another hero. It first resets everything to "alive", then sets the levels, and
// applies a death last, so that the disabled UPGRADE button of a dead hero is not enabled again by
// setUpgradeLevels.
void MainCharacterDataPanel::setCharacter(const std::string& heroId) {
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(lobby->getClient(), heroId);
    // A hero without a definition is shown by its id, so the box is not left without a name.
    nameLabel->SetText(hero ? hero->characterSheet.name : heroId);
    button->setCharacter(heroId);
    button->setDead(false);
    upgradeButton->SetDisabled(false);
    reviveButton->Hide();
    reviveButton->setPulsing(false);
    // Zero levels are the default for a box without a model.
    int attack = 0, health = 0;
    if (lobby->getModel()) lobby->getModel()->getUpgrades(heroId, attack, health);
    setUpgradeLevels(attack, health);
    // The model announces a death only when it happens: a hero that was already dead when the box
    // took it (the lobby opened after the level it died in) must still look dead and offer REVIVE.
    if (lobby->getModel() && lobby->getModel()->isDead(heroId)) characterAdded(heroId, true);
    Invalidate();
}

// Takes attack before health. UPGRADE is disabled when neither stat has a further step: with five
// prices, attack 5 and health 4 still leave it enabled, while 5 and 5 disable it.
void MainCharacterDataPanel::setUpgradeLevels(int attack, int health) {
    attackGroup->setLevel(attack);
    healthGroup->setLevel(health);
    upgradeButton->SetDisabled(attackGroup->getNextCost() == INT_MAX && healthGroup->getNextCost() == INT_MAX);
}

// Called by the model for whatever hero it reports and by setCharacter for its own. Heroes other
// than the one shown are ignored, as is an empty id, which would otherwise match a box that has no
// hero yet.
void MainCharacterDataPanel::characterAdded(const std::string& heroId, bool dead) {
    if (heroId.empty() || heroId != button->getCharacter()) return;
    button->setDead(dead);
    upgradeButton->SetDisabled(dead);
    reviveButton->SetHidden(!dead);
    reviveButton->setPulsing(dead);
    Invalidate();
}

// Nothing to do: which hero stands in the box is decided through setCharacter, not by the model's
// list.
void MainCharacterDataPanel::characterRemoved(const std::string&) {}

// The model announces upgrades for its heroes in general, so both boxes hear each call and just
// the one that shows the hero takes it.
void MainCharacterDataPanel::upgradeChanged(const std::string& heroId, int attack, int health) {
    if (heroId.empty() || heroId != button->getCharacter()) return;
    setUpgradeLevels(attack, health);
}

void MainCharacterDataPanel::currencyChanged(int) {
    // The balance is not weighed against a price here: the upgrade dialog does that.
    setUpgradeLevels(attackGroup->getLevel(), healthGroup->getLevel());
}

// Sends the hero being replaced. Which of the two boxes sent it is added by MainPlayerPanel.
void MainCharacterDataPanel::OnChange() { lobbyFireText(onChangeCharacter, this, button->getCharacter()); }

void MainCharacterDataPanel::OnUpgradePressed() { lobbyFireText(onUpgrade, this, button->getCharacter()); }

namespace {

// A revived hero is alive at the server only: the hero model learns it from the session's next
// list of heroes, which the box then follows (REVIVE goes, UPGRADE comes back).
class LobbyReviveRefresh : public ReviveCallback {
public:
    explicit LobbyReviveRefresh(Client* client) : client(client) {}
    // Asks for the list only after a success, since a failed revival changes nothing. The session
    // is fetched at this moment and not when the dialog opened, because it may have ended in
    // between.
    void reviveCompleted(bool success, const std::string&) override {
        const SessionPtr session = lobbySessionOf(client);
        if (success && session) session->getCharacterList();
    }
    bool isReviveNeeded() override { return true; }
    void reviveCancelled() override {}

private:
    Client* client;
};

} // namespace

// The hub runs the revival, so without one the press has no effect. The box is not changed here;
// it follows the model once the hero list has come back.
void MainCharacterDataPanel::OnRevive() {
    if (MenuPanel* hub = lobby->getHub()) hub->revive(button->getCharacter(), new LobbyReviveRefresh(lobby->getClient()));
}

// The width of the CHANGE HERO button sets the side of the square picture above it, and everything
// else lines up with that picture. The width of the box comes from its parent, its height from
// this method.
void MainCharacterDataPanel::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = lobbyScaled(7, s);
    const Gwen::Rect& r = GetRenderBounds();
    changeButton->SizeToContents();
    upgradeButton->SizeToContents();
    reviveButton->SizeToContents();
    const int w = changeButton->Width();
    // UPGRADE and REVIVE share the wider of their two widths, so the pair looks even when REVIVE
    // appears.
    const int m = std::max(upgradeButton->Width(), reviveButton->Width());
    button->setWidthKeepAspect(w);
    button->SetBounds(r.x, r.y, w, w);
    const int y = static_cast<int>(button->Bottom() + 2 * s);
    changeButton->SetPos(r.x, y);
    upgradeButton->SetBounds(changeButton->Right() + g, y, m, upgradeButton->Height());
    reviveButton->SetBounds(upgradeButton->Right() + g, y, m, reviveButton->Height());
    nameLabel->SizeToContents();
    nameLabel->SetBounds(button->Right() + g, r.y, r.w - g - w, nameLabel->Height());
    // Two rows fill the space between the name and the picture's bottom edge, each with a gap
    // above it. With the picture ending at 100, the name at 20 and g 7, a row is (100 - 14 - 20) /
    // 2 = 33: health runs from 27 to 60 and attack from 67 to 100.
    const int rowHeight = std::max(0, (button->Bottom() - 2 * g - nameLabel->Bottom()) / 2);
    healthGroup->SetBounds(button->Right() + g, nameLabel->Bottom() + g, nameLabel->Width(), rowHeight);
    attackGroup->SetBounds(button->Right() + g, healthGroup->Bottom() + g, nameLabel->Width(), rowHeight);
    // MainPlayerPanel places its boxes by their current heights, so it has to be laid out again
    // when this one has changed. An unchanged size ends the exchange.
    if (SetSize(Width(), changeButton->Bottom() - r.y) && GetParent()) GetParent()->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// MainPlayerPanel

MainPlayerPanel::MainPlayerPanel(LobbyMenu* owner, Gwen::Controls::Base* parent)
    : FramedTexturedRect(parent, "MainPlayerPanel"), lobby(owner) {
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel);
    moneyLabel = new Gwen::Controls::Label(this, "MoneyValueLabel");
    UIResources::applyStyle(moneyLabel);
    mainBox = new MainCharacterDataPanel(lobby, this);
    alternateBox = new MainCharacterDataPanel(lobby, this);
    mainBox->onChangeCharacter.AddInfoNoData(this, &MainPlayerPanel::OnChangeMain);
    mainBox->onUpgrade.AddInfoNoData(this, &MainPlayerPanel::OnUpgradeMain);
    alternateBox->onChangeCharacter.AddInfoNoData(this, &MainPlayerPanel::OnChangeAlternate);
    alternateBox->onUpgrade.AddInfoNoData(this, &MainPlayerPanel::OnUpgradeAlternate);
    // The buttons are given a null relic at once, which makes the "CHOOSE RELIC" words and the
    // help tip appear before a player record arrives.
    for (int i = 0; i < 3; ++i) {
        relicButtons[i] = new HelpfulRelicButton(lobby->getMenuSkin(), this);
        relicButtons[i]->pressEvent.AddControl(this, &MainPlayerPanel::OnRelicPressed);
        relicButtons[i]->setRelic(eng::Handle<RelicCGO>(), true);
    }
    setTextures(TextureAtlas::getTexture("frame.lobby.player.gray.background", ""),
                TextureAtlas::getTexture("frame.player.gray", ""), TextureAtlas::getTexture("frame.player.mask", ""), 8,
                8);
    SetPadding(Gwen::Padding(7, 7, 7, 7));
    // The same pattern as in the boxes: keep the handle, register, then apply the current values
    // by hand, because the listener calls cover later changes only.
    listenedModel = lobby->getModel();
    if (listenedModel) {
        listenedModel->addRelicListener(this);
        setRelics(listenedModel->getRelics());
        listenedModel->addCurrencyListener(this);
        currencyChanged(listenedModel->getExperience());
    }
}

MainPlayerPanel::~MainPlayerPanel() {
    // Not through the lobby: a panel goes with the lobby's children, after the lobby's own members.
    if (listenedModel) {
        // Both registrations end here, while the handle still keeps hold of the model.
        listenedModel->removeRelicListener(this);
        listenedModel->removeCurrencyListener(this);
    }
}

// Shows the local player's record. LobbyMenu::updateCharacters has already replaced heroes that
// are no longer owned, where another was there to take their place, when it calls this.
void MainPlayerPanel::setPlayer(const GameContract::PlayerInfo& player) {
    nameLabel->SetText(lobbyShortNameOf(lobby->getClient(), player.userId));
    mainBox->setCharacter(player.characterId);
    alternateBox->setCharacter(player.alternateCharacterId);
    setRelics(player.relics);
    Invalidate();
}

void MainPlayerPanel::setRelics(const std::vector<std::string>& relicIds) {
    // The panel has three slots; ids past the third are not shown.
    const int count = std::min<int>(3, static_cast<int>(relicIds.size()));
    for (int i = 0; i < count; ++i) setRelicSlot(i, relicIds[i]);
    // The remaining slots are emptied on purpose: a list shorter than the previous one would
    // otherwise leave old relics standing.
    for (int i = count; i < 3; ++i) setRelicSlot(i, std::string());
}

// An id that cannot be resolved gives a null relic, so the slot then looks empty.
void MainPlayerPanel::setRelicSlot(int index, const std::string& relicId) {
    if (index < 0 || index > 2) return;
    relicButtons[index]->setRelic(lobbyRelic(lobby->getClient(), relicId), true);
}

void MainPlayerPanel::relicsChanged(const std::vector<std::string>& relicIds) { setRelics(relicIds); }

void MainPlayerPanel::currencyChanged(int balance) {
    moneyLabel->SetText(formatNumber(balance, "XP "));
    Invalidate();
}

// Adds the slot number to the hero id: 0 for the main hero, 1 for the alternate. The received
// information is constant, so the number goes into a copy. LobbyMenu::OnChangeCharacter later
// reads it as chosenSlot.
void MainPlayerPanel::OnChangeMain(const Gwen::Event::Information& received) {
    Gwen::Event::Information info = received;
    info.Integer = 0;
    onChangeMainCharacter.CallWithInfo(this, info);
}

// An upgrade belongs to the hero and not to the slot, so the id in String is enough and the
// information passes on unchanged.
void MainPlayerPanel::OnUpgradeMain(const Gwen::Event::Information& info) { onUpgradeMainCharacter.CallWithInfo(this, info); }

void MainPlayerPanel::OnChangeAlternate(const Gwen::Event::Information& received) {
    Gwen::Event::Information info = received;
    info.Integer = 1;
    onChangeAlternateCharacter.CallWithInfo(this, info);
}

void MainPlayerPanel::OnUpgradeAlternate(const Gwen::Event::Information& info) {
    onUpgradeAlternateCharacter.CallWithInfo(this, info);
}

// Turns the pressed button into its index of 0 to 2, which the relic dialog later opens as the
// slot to fill.
void MainPlayerPanel::OnRelicPressed(Gwen::Controls::Base* pressed) {
    for (int i = 0; i < 3; ++i) {
        if (relicButtons[i] != pressed) continue;
        Gwen::Event::Information info;
        info.Integer = i;
        onChooseRelic.CallWithInfo(this, info);
    }
}

// The name and the two boxes are placed from the top down, the relics from the bottom up.
void MainPlayerPanel::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = lobbyScaled(7, s);
    const Gwen::Padding p = lobbyScaledPadding(GetPadding(), s);
    const Gwen::Rect inner = lobbyPaddedBounds(this);
    moneyLabel->SizeToContents();
    moneyLabel->SetPos(inner.x + inner.w - moneyLabel->Width(), inner.y);
    nameLabel->SizeToContents();
    nameLabel->SetBounds(inner.x, inner.y, inner.w - moneyLabel->Width(), nameLabel->Height());
    // The boxes set their own heights in their layouts. This pass uses what they have now, and a
    // box that changes invalidates this panel for another pass.
    mainBox->SetBounds(inner.x, nameLabel->Bottom() + g, inner.w, mainBox->Height());
    alternateBox->SetBounds(inner.x, mainBox->Bottom() + g, inner.w, alternateBox->Height());
    const int room = inner.y + inner.h - alternateBox->Bottom() - g;
    // The relics are squares limited by a third of the width and by the room under the alternate
    // box. With inner.w 314, g 7 and room 60, the width would allow 100 but the room gives 60; the
    // gap is (314 - 180) / 2 = 67, and the buttons start at 0, 127 and 254.
    const int side = std::max(0, std::min((inner.w - 2 * g) / 3, room));
    const int gap = (inner.w - 3 * side) / 2;
    const int top = inner.y + inner.h - side;
    for (int i = 0; i < 3; ++i) relicButtons[i]->SetBounds(inner.x + i * (side + gap), top, side, side);
    const int height = relicButtons[0]->Bottom() - inner.y + p.top + p.bottom;
    if (SetSize(Width(), height) && GetParent()) GetParent()->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// TeamPlayerPanel

TeamPlayerPanel::TeamPlayerPanel(LobbyMenu* owner, Gwen::Controls::Base* parent)
    : FramedTexturedRect(parent, "TeamPlayerPanel"),
      lobby(owner),
      emptySlot(false),
      state(-1),
      nameListener(nullptr),
      openMenu(nullptr) {
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel);
    for (int i = 0; i < 2; ++i) {
        // In the portrait frame, whose mask shapes the hero's picture: without one the picture
        // would ask the atlas for a mask of no name.
        portraits[i] = new FramedCharacterPortrait(this);
        portraits[i]->initPortraitFrame();
        // The tips are made in setHero when a hero is first shown, and setEmpty removes them
        // again; null means that the portrait has none.
        tips[i] = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        relicIcons[i] = new FramedIcon("frame.portrait.shadow", "frame.portrait.highlight", "frame.portrait.mask", 8, 8,
                                       this);
        relicDetails[i] = nullptr;
    }
    menuArrow = new IconButton("menuArrow", this, "MenuArrow");
    menuArrow->SetPadding(Gwen::Padding(3, 3, 3, 3));
    menuArrow->pressEvent.AddVoid(this, &TeamPlayerPanel::OnPlayerMenu);
    voiceIndicator = new Gwen::Controls::ImagePanel(this, "VoiceIndicator");
    voiceIndicator->Hide();
    // Four pictures, "interact.sound.0" to "interact.sound.3", looked up once because the
    // indicator is stepped repeatedly by update.
    for (int i = 0; i < 4; ++i) voiceImages[i] = TextureAtlas::getTexture(eng::formatString("interact.sound.%d", i), "");
    nameListener = new PersonaNameChange<TeamPlayerPanel>(this, &TeamPlayerPanel::OnNameChanged);
    // The registry is kept beside the listener, so that the destructor unregisters from the same
    // one even if the client's has changed.
    nameRegistry = lobbyRegistryOf(lobby->getClient());
    if (nameRegistry) nameRegistry->addListener(nameListener);
    // The whole panel takes touches, not just the arrow: OnTouch passes a release on to the menu
    // arrow.
    SetMouseInputEnabled(true);
    SetPadding(Gwen::Padding(7, 7, 7, 7));
    // Comes last because it uses the label, portraits, icons, tips and arrow made above. The state
    // is still -1 here, so setFrameState(0) counts as a change and loads the gray frame's
    // textures.
    setEmpty();
}

TeamPlayerPanel::~TeamPlayerPanel() {
    // Not through the lobby: a panel goes with the lobby's children, after the lobby's own members.
    if (nameRegistry) nameRegistry->removeListener(nameListener);
    // The listener is deleted after it has left the registry, which would otherwise hold a
    // dangling pointer.
    delete nameListener;
    // The menu is a child of the canvas and can outlive this panel. Without this its destruction
    // would call OnMenuDestroyed on a deleted object.
    if (openMenu) openMenu->destroyedEvent.Remove(this);
}

// Picks the frame by the player's state: 0 gray, 1 green, 2 red. A value outside the table falls
// back to gray, which keeps the index within bounds. An unchanged state returns early and spares
// the texture lookups.
void TeamPlayerPanel::setFrameState(int newState) {
    static const char* const colours[] = {"gray", "green", "red"};
    if (newState < 0 || newState > 2) newState = 0;
    if (newState == state) return;
    state = newState;
    setTextures(TextureAtlas::getTexture(eng::formatString("frame.lobby.player.%s.background", colours[state]), ""),
                TextureAtlas::getTexture(eng::formatString("frame.player.%s", colours[state]), ""),
                TextureAtlas::getTexture("frame.player.mask", ""), 8, 8);
}

// Fills one of the two portraits, 0 for the main hero and 1 for the alternate. The tip is created
// once and reused for later heroes until setEmpty discards it.
void TeamPlayerPanel::setHero(int i, const std::string& heroId, int attack, int health) {
    FramedCharacterPortrait* portrait = portraits[i];
    portrait->Show();
    portrait->setCharacter(heroId);
    portrait->getIconLayer()->setColor(Gwen::Color(248, 215, 31, 255));
    if (!tips[i]) {
        // The portrait is the tip's parent, and the tip is asked to carry the hero's name, which
        // the panel itself does not show.
        tips[i] = new CharacterUpgradeTip(lobby->getMenuSkin(), portrait, true);
        portrait->SetToolTip(tips[i]);
    }
    tips[i]->setCharacter(findHeroDefinition(lobby->getClient(), heroId), attack, health);
}

// Turns the slot into an occupied one and undoes what setEmpty did: the grey text, the hidden
// portraits and the hidden arrow. May be called again for the same player after an update.
void TeamPlayerPanel::setPlayer(const GameContract::PlayerInfo& player) {
    playerId = player.userId;
    nameLabel->SetText(lobbyShortNameOf(lobby->getClient(), playerId));
    nameLabel->SetTextColorOverride(LOBBY_NO_COLOUR);
    nameLabel->SizeToContents();
    setHero(0, player.characterId, player.attackUpgrade, player.healthUpgrade);
    setHero(1, player.alternateCharacterId, player.alternateAttackUpgrade, player.alternateHealthUpgrade);
    setRelics(player.relics);
    menuArrow->Show();
    emptySlot = false;
    setFrameState(static_cast<int>(player.state));
    Invalidate();
}

// Turns the slot into a free one. It clears playerId, which name changes, touches and the menu
// test, and sets emptySlot, by which TeamFrame::OnLeaveLobby judges whether the player is alone.
void TeamPlayerPanel::setEmpty() {
    playerId.clear();
    Client* client = lobby->getClient();
    // Without a client the slot reads "Offline" too, since nobody could join.
    nameLabel->SetText(client && client->isOnline() ? "Available Slot" : "Offline");
    nameLabel->SetTextColorOverride(LOBBY_GREY_TEXT);
    for (int i = 0; i < 2; ++i) {
        portraits[i]->setCharacter(std::string());
        portraits[i]->getIconLayer()->setColor(Gwen::Color(0, 0, 0, 255));
        // No hero, no frame: without a picture the two frames are square, and in a slot this
        // narrow they would stand empty and over each other.
        portraits[i]->Hide();
        if (tips[i]) {
            // The portrait lets go of the tip before the tip is deleted, so it does not point at a
            // control that is gone. DelayedDelete leaves the tip alive for the moment, as it may
            // be on screen or in use right now.
            portraits[i]->SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
            tips[i]->DelayedDelete();
            tips[i] = nullptr;
        }
    }
    setRelics(std::vector<std::string>());
    emptySlot = true;
    menuArrow->Hide();
    setFrameState(0);
    Invalidate();
}

// Like the local player's panel: three slots, ids past the third are dropped, and slots without an
// id are cleared.
void TeamPlayerPanel::setRelics(const std::vector<std::string>& relicIds) {
    const int count = std::min<int>(3, static_cast<int>(relicIds.size()));
    for (int i = 0; i < count; ++i) setRelicIcon(i, relicIds[i]);
    for (int i = count; i < 3; ++i) setRelicIcon(i, std::string());
}

// Three cases: a known relic sets the icon and the details tip and returns; an unknown one is
// logged and treated as an empty slot; an empty id clears the slot without a log line.
void TeamPlayerPanel::setRelicIcon(int index, const std::string& relicId) {
    if (index < 0 || index > 2) return;
    if (!relicId.empty()) {
        const eng::Handle<RelicCGO> relic = lobbyRelic(lobby->getClient(), relicId);
        if (relic) {
            // The details tip is made with the slot's first relic and then reused, so changing the
            // relic just refills it.
            if (!relicDetails[index]) {
                relicDetails[index] = new RelicDetails(lobby->getMenuSkin(), relicIcons[index]);
                relicIcons[index]->SetToolTip(relicDetails[index]);
            }
            relicDetails[index]->setRelic(relic);
            // The relic's own icon name, as every other relic picture takes it.
            relicIcons[index]->setIcon(eng::formatString("relic.%s", relic->iconName), "relic.tbd");
            return;
        }
        ENG_LOG_WARN(lobbyMenuLogger, "Failed to get relic CGO for \"%s\"", relicId);
    }
    // Same order as for the hero tips: unhook the tool tip, delete later, then clear the pointer
    // so that the next relic makes a new one.
    if (relicDetails[index]) {
        relicIcons[index]->SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
        relicDetails[index]->DelayedDelete();
        relicDetails[index] = nullptr;
    }
    relicIcons[index]->setIcon(std::string(), std::string());
}

// voiceState and the indicator belong to the panel, so the animation carries on from one step to
// the next. The voice object is looked up on each step and may be null.
void TeamPlayerPanel::updateVoiceIndicator(float dt) {
    stepVoiceIndicator(lobbyVoiceOf(lobby->getClient()), playerId, voiceIndicator, voiceImages, voiceState, dt);
}

void TeamPlayerPanel::fire(Gwen::Event::HandlerList& event, const std::string& text) { lobbyFireText(event, this, text); }
void TeamPlayerPanel::OnProfileItem() { fire(onViewProfile, playerId); }
void TeamPlayerPanel::OnAddFriendItem() { fire(onAddFriend, playerId); }
void TeamPlayerPanel::OnUnblockItem() { fire(onUnblockPlayer, playerId); }
// Muting sends "id:name" instead of the bare id, so the receiver also gets the name as displayed.
// A player "42" shown as "Ann" is sent as "42:Ann".
void TeamPlayerPanel::OnMuteItem() { fire(onMutePlayer, eng::formatString("%s:%s", playerId, nameLabel->GetText())); }
void TeamPlayerPanel::OnUnmuteItem() { fire(onUnmutePlayer, playerId); }
// The menu deletes itself when it closes. Clearing the pointer keeps the destructor from touching
// a menu that is gone.
void TeamPlayerPanel::OnMenuDestroyed() { openMenu = nullptr; }

// Builds a fresh menu for each press, with entries chosen from the current friend, block and mute
// state. Without a canvas or in an empty slot nothing opens.
void TeamPlayerPanel::OnPlayerMenu() {
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas || playerId.empty()) return;
    Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas, "");
    menu->SetDeleteOnClose(true);
    menu->SetDisableIconMargin(true);
    UIResources::addStyledMenuItem(menu, "PROFILE")->selectedEvent.AddVoid(this, &TeamPlayerPanel::OnProfileItem);
    FriendsFrame* friends = lobby->getFriendsFrame();
    FriendsList* list = friends ? friends->list : nullptr;
    // A friend gets neither entry, a blocked player gets UNBLOCK, anyone else ADD FRIEND. Without
    // a friends list the state is unknown and ADD FRIEND is offered.
    if (!list || !list->isFriend(playerId, true)) {
        if (list && list->isBlocked(playerId))
            UIResources::addStyledMenuItem(menu, "UNBLOCK PLAYER")
                ->selectedEvent.AddVoid(this, &TeamPlayerPanel::OnUnblockItem);
        else
            UIResources::addStyledMenuItem(menu, "ADD FRIEND")
                ->selectedEvent.AddVoid(this, &TeamPlayerPanel::OnAddFriendItem);
    }
    VOIP* voice = lobbyVoiceOf(lobby->getClient());
    if (voice && voice->isMuted(playerId))
        UIResources::addStyledMenuItem(menu, "UNMUTE PLAYER")->selectedEvent.AddVoid(this, &TeamPlayerPanel::OnUnmuteItem);
    else
        UIResources::addStyledMenuItem(menu, "MUTE PLAYER")->selectedEvent.AddVoid(this, &TeamPlayerPanel::OnMuteItem);
    // Laid out right away, because the placement below needs the menu's final width and height.
    menu->Layout(menu->GetSkin());
    Gwen::Point at = menuArrow->LocalPosToCanvas(Gwen::Point(0, menuArrow->Height()));
    // The menu opens under the arrow, or above it when it would leave the canvas. On a canvas 600
    // high with the arrow's bottom at 560, a menu of 90 would end at 650, so its bottom is put at
    // the arrow's top instead.
    if (at.y + menu->Height() > canvas->Height()) at = menuArrow->LocalPosToCanvas(Gwen::Point(0, -menu->Height()));
    // Shifts the menu left until its right edge meets that of the canvas.
    if (at.x + menu->Width() > canvas->Width()) at.x = canvas->Width() - menu->Width();
    menu->SetPos(at);
    menu->destroyedEvent.AddVoid(this, &TeamPlayerPanel::OnMenuDestroyed);
    menu->Show();
    menu->BringToFront();
    openMenu = menu;
}

// Hears name changes of players in general and takes its own. The test for an empty id matters
// because an empty slot has an empty playerId, which would match.
void TeamPlayerPanel::OnNameChanged(const std::string& id, const std::string& shortName, const std::string&) {
    if (id.empty() || id != playerId) return;
    nameLabel->SetText(shortName);
    nameLabel->SizeToContents();
    Invalidate();
}

// A release anywhere on an occupied panel works as a press of the arrow and opens the menu there.
void TeamPlayerPanel::OnTouch(unsigned int, int, int, bool down) {
    if (!down && !emptySlot && !playerId.empty()) menuArrow->OnPress();
}

// Relics form a column at the right, the name with its arrow runs along the top, and the two
// portraits fill the space under the name.
void TeamPlayerPanel::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = lobbyScaled(7, s);
    const int t = lobbyScaled(3, s);
    const Gwen::Rect inner = lobbyPaddedBounds(this);
    const int w = inner.w;
    const int h = inner.h;
    // Three icons and two gaps fill the height: h 96 and t 3 give (96 - 6) / 3 = 30, so the icons
    // start at 0, 33 and 66.
    const int a = std::max(0, (h - 2 * t) / 3);
    relicIcons[0]->setHeightKeepAspect(a);
    // An icon that takes no width from its picture is treated as a square, so that the column
    // keeps its place.
    const int c = relicIcons[0]->Width() > 0 ? relicIcons[0]->Width() : a;
    for (int i = 0; i < 3; ++i) relicIcons[i]->SetBounds(inner.x + w - c, inner.y + i * (a + t), c, a);
    nameLabel->SizeToContents();
    // Measured before the label is stretched to the free width; the arrow needs the end of the
    // text and not that of the label.
    const int textWidth = nameLabel->Width();
    nameLabel->SetBounds(inner.x, inner.y, std::max(0, w - c - g), nameLabel->Height());
    // Right after the text: g equals the left padding at every scale.
    menuArrow->SetBounds(g + textWidth, nameLabel->Y(), nameLabel->Height(), nameLabel->Height());
    const int p = std::max(0, h - g - nameLabel->Height());
    portraits[0]->setHeightKeepAspect(p);
    const int q = portraits[0]->Width();
    const int top = nameLabel->Bottom() + g;
    portraits[0]->SetBounds(inner.x, top, q, p);
    // Aligned with the right end of the name's area, which stops one gap short of the relics. In a
    // narrow panel the two portraits can overlap.
    portraits[1]->SetBounds(nameLabel->Right() - q, top, q, p);
    const int side = static_cast<int>((h - relicIcons[0]->Bottom()) / 2.5);
    const int voiceSide = std::max(0, side);
    voiceIndicator->SetBounds(portraits[0]->X() + q + 5, portraits[0]->Y() + (p - voiceSide) / 2, voiceSide, voiceSide);
}

// ---------------------------------------------------------------------------------------------
// CountdownPanel

namespace {

// Drives the countdown from Gwen's animation loop. It holds no state of its own: setting the
// panel's running to false, from wherever that happens, makes Finished report the end.
class CountdownPanelAnim : public Gwen::Anim::Animation {
public:
    explicit CountdownPanelAnim(CountdownPanel* panel) : panel(panel) {}
    void Think() override { panel->tick(); }
    bool Finished() override { return !panel->running; }

private:
    CountdownPanel* panel;
};

} // namespace

CountdownPanel::CountdownPanel(Client* owner, MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : GroupFrame(menuSkin, parent, "CountdownPanel"), running(false), client(owner), shownSeconds(0) {
    setTitle("GAME STARTS IN");
    label = new Gwen::Controls::Label(content, "CountdownLabel");
    UIResources::applyStyle(label);
    label->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    label->SetText("60");
}

// Takes the seconds from the session's lobby timer, so that timer has to be set first, as
// LobbyMenu::initialize does. Without a session nothing starts.
void CountdownPanel::start() {
    const SessionPtr session = lobbySessionOf(client);
    if (!session) return;
    shownSeconds = static_cast<int>(std::ceil(session->getLobbyTimer()));
    label->SetText(eng::formatString("%d", shownSeconds));
    // A second start while the countdown runs refreshes the number but adds no second animation,
    // which would tick the panel twice per frame.
    if (!running) {
        Gwen::Anim::Add(this, new CountdownPanelAnim(this));
        running = true;
    }
}

// One frame's step. The time itself is kept by the session; the panel reads it and shows it. If
// the session is gone, the countdown stops without raising onFinished.
void CountdownPanel::tick() {
    if (!running) return;
    const SessionPtr session = lobbySessionOf(client);
    if (!session) {
        running = false;
        return;
    }
    // Rounded up, so 0.2 seconds left still reads 1, and 0 appears when the time is really over.
    const int n = static_cast<int>(std::ceil(session->getLobbyTimer()));
    // The label is written when the whole second changes, not on each frame.
    if (n != shownSeconds) {
        shownSeconds = n;
        label->SetText(eng::formatString("%d", n));
    }
    if (shownSeconds < 1) {
        // Cleared before the event, so that the end is announced once whatever the handler does.
        running = false;
        onFinished.Call(this);
    }
}

// Makes the content as wide as the panel and as high as the label, and returns whether that
// changed its size.
bool CountdownPanel::layoutContent(Gwen::Controls::Base* area) {
    label->SizeToContents();
    const Gwen::Rect& r = area->GetRenderBounds();
    label->SetBounds(r.x, r.y, area->Width(), label->Height());
    // Compared before SetSize, which overwrites the old size.
    const bool changed = area->Width() != Width() || area->Height() != label->Height();
    area->SetSize(Width(), label->Height());
    return changed;
}

// ---------------------------------------------------------------------------------------------
// TeamFrame

namespace {

// The lobby gives "Enter Level" the keyboard focus; a "/" typed then must still reach the lobby
// menu, so the buttons hand the characters they do not take to their ancestors.
class LobbyCharForwardingButton : public SpecialButton {
public:
    LobbyCharForwardingButton(MenuSkin* skin, Gwen::Controls::Base* parent, bool green)
        : SpecialButton(skin, parent, green) {}
    // Climbs from parent to parent until one takes the character. From the buttons the way leads
    // through the content and the team frame to LobbyMenu::OnChar, which takes "/".
    bool OnChar(char character) override {
        for (Gwen::Controls::Base* up = GetParent(); up; up = up->GetParent())
            if (up->OnChar(character)) return true;
        return false;
    }
};

} // namespace

TeamFrame::TeamFrame(LobbyMenu* owner, FriendsFrame* friends, Gwen::Controls::Base* parent)
    : DefaultFrame(owner->getMenuSkin(), parent, "TeamFrame"), lobby(owner), friendsFrame(friends) {
    setTitle("LOBBY");
    // Replaces the content made by the base class with one that calls layoutContent. This has to
    // come before the panels are created, since they become children of the new content.
    delete content;
    content = new LobbyDelegatingContent<TeamFrame>(this, &TeamFrame::layoutContent);
    content->SetMargin(getMenuSkin()->contentMargin);
    for (int i = 0; i < 3; ++i) {
        teamPanels[i] = new TeamPlayerPanel(lobby, content);
        teamPanels[i]->onAddFriend.AddInfoNoData(this, &TeamFrame::OnAddFriendRelay);
        teamPanels[i]->onUnblockPlayer.AddInfoNoData(this, &TeamFrame::OnUnblockRelay);
        teamPanels[i]->onMutePlayer.AddInfoNoData(this, &TeamFrame::OnMuteRelay);
        teamPanels[i]->onUnmutePlayer.AddInfoNoData(this, &TeamFrame::OnUnmuteRelay);
        teamPanels[i]->onViewProfile.AddInfoNoData(this, &TeamFrame::OnProfileRelay);
    }
    mainPanel = new MainPlayerPanel(lobby, content);
    mainPanel->onChangeMainCharacter.AddInfoNoData(this, &TeamFrame::OnChangeMain);
    mainPanel->onChangeAlternateCharacter.AddInfoNoData(this, &TeamFrame::OnChangeAlternate);
    mainPanel->onUpgradeMainCharacter.AddInfoNoData(this, &TeamFrame::OnUpgradeRelay);
    mainPanel->onUpgradeAlternateCharacter.AddInfoNoData(this, &TeamFrame::OnUpgradeRelay);
    mainPanel->onChooseRelic.AddInfoNoData(this, &TeamFrame::OnChooseRelicRelay);
    countdown = new CountdownPanel(lobby->getClient(), getMenuSkin(), content);
    // The end of the countdown takes the same path as the "Enter Level" button, once
    // OnCountdownFinished has made its checks.
    countdown->onFinished.AddVoid(this, &TeamFrame::OnCountdownFinished);
    enterButton = new LobbyCharForwardingButton(getMenuSkin(), content, true);
    enterButton->setText("Enter Level");
    enterButton->pressEvent.AddVoid(this, &TeamFrame::OnEnterLevel);
    leaveButton = new LobbyCharForwardingButton(getMenuSkin(), content, false);
    leaveButton->setText("Leave Lobby");
    leaveButton->pressEvent.AddVoid(this, &TeamFrame::OnLeaveLobby);
}

// Merges the two change events into one. Integer tells the slots apart: 0 here, 1 in
// OnChangeAlternate.
void TeamFrame::OnChangeMain(const Gwen::Event::Information& received) {
    Gwen::Event::Information info = received;
    info.Integer = 0;
    onChangeCharacter.CallWithInfo(this, info);
}

void TeamFrame::OnChangeAlternate(const Gwen::Event::Information& received) {
    Gwen::Event::Information info = received;
    info.Integer = 1;
    onChangeCharacter.CallWithInfo(this, info);
}

// The relays below raise the event again with this frame as the sender and leave the information
// as it came.
void TeamFrame::OnUpgradeRelay(const Gwen::Event::Information& info) { onUpgrade.CallWithInfo(this, info); }
void TeamFrame::OnChooseRelicRelay(const Gwen::Event::Information& info) { onChooseRelic.CallWithInfo(this, info); }
void TeamFrame::OnAddFriendRelay(const Gwen::Event::Information& info) { onAddFriend.CallWithInfo(this, info); }
void TeamFrame::OnUnblockRelay(const Gwen::Event::Information& info) { onUnblockPlayer.CallWithInfo(this, info); }
void TeamFrame::OnMuteRelay(const Gwen::Event::Information& info) { onMutePlayer.CallWithInfo(this, info); }
void TeamFrame::OnUnmuteRelay(const Gwen::Event::Information& info) { onUnmutePlayer.CallWithInfo(this, info); }
void TeamFrame::OnProfileRelay(const Gwen::Event::Information& info) { onViewProfile.CallWithInfo(this, info); }

void TeamFrame::updateVoiceIndicators(float dt) {
    for (TeamPlayerPanel* panel : teamPanels) panel->updateVoiceIndicator(dt);
}

// Reached by the button and by the end of the countdown. Stopping the countdown first keeps it
// from asking for the level a second time after a press.
void TeamFrame::OnEnterLevel() {
    countdown->running = false;
    onEnterLevel.Call(this);
}

// The countdown can end when entering no longer makes sense: the lobby menu is hidden, the lobby
// is gone, a level is already there or the launch has been requested. In those cases nothing
// happens.
void TeamFrame::OnCountdownFinished() {
    if (!lobby->IsVisible()) return;
    const SessionPtr session = lobbySessionOf(lobby->getClient());
    if (!session || !session->getLobby() || session->getLevel() || session->getLobby()->isLaunchRequested()) return;
    OnEnterLevel();
}

// Leaves at once when all three team panels are empty and asks first when somebody else is there.
void TeamFrame::OnLeaveLobby() {
    bool alone = true;
    for (TeamPlayerPanel* panel : teamPanels) alone = alone && panel->isEmptySlot();
    if (alone) {
        onLeaveLobby.Call(this);
        return;
    }
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    ConfirmDialog* dialog = new ConfirmDialog(getMenuSkin(), canvas, false);
    // The dialog is made anew for each question and no pointer to it is kept, so it has to delete
    // itself once hidden.
    dialog->deleteOnHide = true;
    dialog->onOk.AddVoid(this, &TeamFrame::OnLeaveConfirmed);
    dialog->show("Leave Lobby?", "Are you sure you want to leave the lobby?", "Yes", "No");
}

void TeamFrame::OnLeaveConfirmed() { onLeaveLobby.Call(this); }

// Team panels stand in a column at the left, the countdown and the buttons at the right, and the
// local player's panel gets the width in between.
void TeamFrame::layoutContent(Gwen::Controls::Base* area) {
    const float s = area->GetScale();
    const Gwen::Rect& r = area->GetRenderBounds();
    const int m = lobbyScaled(7, s);
    const int x0 = r.x + m;
    const int y0 = r.y + m;
    const int innerW = r.w - 2 * m;
    const int innerH = r.h - 2 * m;
    // Three panels and four margins make up the height: r.h 328 and m 7 give (328 - 28) / 3 = 100.
    const int h = std::max(0, (r.h - 4 * m) / 3);
    const eng::Handle<eng::SubTex>& picture = teamPanels[0]->getPicture();
    // The width follows the proportions of the frame's picture: 100 high with a picture of 600 by
    // 200 gives 300. The cast to double keeps the division from dropping the fraction. Without a
    // usable picture the panel is square.
    int w = picture && picture->height > 0 ? static_cast<int>(h * (static_cast<double>(picture->width) / picture->height))
                                            : h;
    teamPanels[0]->SetSize(w, h);
    // Read back from the first panel, so that the rest follows the width it really took.
    w = teamPanels[0]->Width();
    for (int i = 0; i < 3; ++i) {
        teamPanels[i]->SendToBack();
        teamPanels[i]->SetBounds(x0, y0 + i * (h + m), w, h);
    }
    enterButton->SizeToContents();
    leaveButton->SizeToContents();
    const int buttonWidth = static_cast<int>(0.8 * w);
    enterButton->SetWidth(buttonWidth);
    leaveButton->SetWidth(buttonWidth);
    countdown->SetWidth(buttonWidth);
    // Placed from the bottom up: "Enter Level" takes its position from "Leave Lobby".
    leaveButton->SetPos(x0 + innerW - leaveButton->Width(), y0 + innerH - leaveButton->Height());
    enterButton->SetPos(x0 + innerW - enterButton->Width(), leaveButton->Y() - m - enterButton->Height());
    countdown->SetPos(x0 + innerW - countdown->Width(), y0);
    const int mainX = teamPanels[0]->Right() + m;
    // Set last, because its right edge depends on where the enter button has ended up.
    mainPanel->SetBounds(mainX, y0, enterButton->X() - mainX - m, innerH);
}

// ---------------------------------------------------------------------------------------------
// LobbyLevelFrame

LobbyLevelFrame::LobbyLevelFrame(MenuSkin* menuSkin, Gwen::Controls::Base* parent, Client* owner)
    : DefaultFrame(menuSkin, parent, "LevelFrame"), client(owner) {
    setTitle("LEVEL");
    // Swapped before the picture and the title are made, as these become children of the new
    // content.
    delete content;
    content = new LobbyDelegatingContent<LobbyLevelFrame>(this, &LobbyLevelFrame::layoutContent);
    content->SetMargin(menuSkin->contentMargin);
    picture = new FramedIcon("frame.level.shadow", "frame.level", "frame.level.mask", 12, 12, content, "Picture");
    title = new LevelTitle(content);
    title->setText(std::string(), std::string());
}

// Returns true when the level has really changed. An empty id is logged and refused, and the
// present level then stays.
bool LobbyLevelFrame::setLevel(const std::string& id) {
    if (id.empty()) {
        ENG_LOG_ERROR(lobbyMenuLogger, "Cannot set level name to nothing.");
        return false;
    }
    if (id == levelId) return false;
    levelId = id;
    int t = 0, p = 0, q = 0, n = 0;
    // Used as a test of the id's form: the four numbers are read but not used further.
    // "t1.p2.q3.4" matches and leads to the picture "level.t1.p2.q3.4"; an id of another form
    // leaves the picture as it is and changes the title alone.
    if (std::sscanf(id.c_str(), "t%d.p%d.q%d.%d", &t, &p, &q, &n) == 4) {
        pictureName = eng::formatString("level.%s", id);
        picture->setIcon(pictureName, "level.tbd");
    }
    // A level unknown to the resources is titled with its id and has no second line.
    if (const eng::Handle<LevelCGO> level = lobbyLevel(client, id))
        title->setText(level->levelName, level->levelSubName);
    else
        title->setText(id, std::string());
    content->Invalidate();
    return true;
}

std::string LobbyLevelFrame::getLevelTitle() const { return title->getFullName(); }

// The title takes the bottom and the picture is centred in what remains. The title's width is set
// first, and its height is read afterwards.
void LobbyLevelFrame::layoutContent(Gwen::Controls::Base* area) {
    const float s = area->GetScale();
    const int g = lobbyScaled(10, s);
    const Gwen::Rect inner = lobbyPaddedBounds(area);
    title->setWidth(inner.w);
    title->SetBounds(inner.x, inner.y + inner.h - title->Height(), inner.w, title->Height());
    const int free = std::max(0, inner.h - g - title->Height());
    // Fits the width first and falls back to the height. With 400 by 200 free, a picture of 16 to
    // 9 would be 225 high, so it is reduced to a height of 200 and a width of about 355, leaving
    // some 22 pixels at either side.
    picture->setWidthKeepAspect(inner.w);
    if (picture->Height() > free) picture->setHeightKeepAspect(free);
    picture->SetPos(inner.x + (inner.w - picture->Width()) / 2, inner.y + (free - picture->Height()) / 2);
}

// ---------------------------------------------------------------------------------------------
// LobbyMenu

LobbyMenu::LobbyMenu(Gwen::Controls::Base* parent, ChatFrame* chat, FriendsFrame* friends, Client* owner,
                     MenuPanel* menuHub)
    : Gwen::Controls::Base(parent, "Lobby"),
      client(owner),
      skin(menuHub ? menuHub->getSkin() : nullptr),
      hub(menuHub),
      chatFrame(chat),
      friendsFrame(friends),
      model(menuHub ? menuHub->getCharacterConfigModel() : nullptr),
      chosenSlot(0) {
    SetKeyboardInputEnabled(true);
    // The three dialogs are made once, hidden, and reused for each request.
    characterChooser = new CharacterConfigurator(hub, this);
    characterChooser->Hide();
    relicChooser = new RelicConfigurator(skin, client, model, this);
    relicChooser->Hide();
    upgradeDialog = new UpgradeConfigurator(skin, client, model, this);
    upgradeDialog->Hide();
    // The dialogs can be destroyed apart from the lobby, because once shown they live on the
    // canvas. The handler clears the matching pointer.
    characterChooser->destroyedEvent.AddControl(this, &LobbyMenu::OnDialogDestroyed);
    relicChooser->destroyedEvent.AddControl(this, &LobbyMenu::OnDialogDestroyed);
    upgradeDialog->destroyedEvent.AddControl(this, &LobbyMenu::OnDialogDestroyed);
    levelFrame = new LobbyLevelFrame(skin, this, client);
    levelFrame->SetMargin(Gwen::Margin(0, 0, 5, 5));
    teamFrame = new TeamFrame(this, friendsFrame, this);
    teamFrame->SetMargin(Gwen::Margin(5, 0, 0, 5));
    teamFrame->onEnterLevel.AddVoid(this, &LobbyMenu::OnEnterLevelRelay);
    teamFrame->onLeaveLobby.AddVoid(this, &LobbyMenu::OnLeaveLobbyRelay);
    teamFrame->onChangeCharacter.AddInfoNoData(this, &LobbyMenu::OnChangeCharacter);
    teamFrame->onUpgrade.AddInfoNoData(this, &LobbyMenu::OnUpgrade);
    teamFrame->onChooseRelic.AddInfoNoData(this, &LobbyMenu::OnChooseRelic);
    teamFrame->onAddFriend.AddInfoNoData(this, &LobbyMenu::OnAddFriend);
    teamFrame->onViewProfile.AddInfoNoData(this, &LobbyMenu::OnViewProfile);
    teamFrame->onUnblockPlayer.AddInfoNoData(this, &LobbyMenu::OnUnblockRelay);
    teamFrame->onMutePlayer.AddInfoNoData(this, &LobbyMenu::OnMuteRelay);
    teamFrame->onUnmutePlayer.AddInfoNoData(this, &LobbyMenu::OnUnmuteRelay);
    // Done after all the children exist, as it walks the tree as it stands now.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    Hide();
}

LobbyMenu::~LobbyMenu() {
    // A dialog once shown lives on the canvas (its cover's, then the canvas's own child): it goes
    // with the lobby, which alone uses it. One still among the lobby's children goes with them.
    Gwen::Controls::Base* dialogs[] = {characterChooser, relicChooser, upgradeDialog};
    // The pointers move into the local array first and the members are cleared, so nothing that
    // runs during the deletions finds a dialog through them.
    characterChooser = nullptr;
    relicChooser = nullptr;
    upgradeDialog = nullptr;
    for (Gwen::Controls::Base* dialog : dialogs) {
        if (!dialog) continue;
        // Unhooked before the dialogs go, also for those that are still children: the base class
        // destroys these later, when the lobby's own members no longer exist and OnDialogDestroyed
        // must not run.
        dialog->destroyedEvent.Remove(this);
        if (dialog->GetParent() != this) delete dialog;
    }
}

// Finds the dialog by comparing addresses. hideConfigurators and setUnlockedRelics test the
// pointers for null for this reason.
void LobbyMenu::OnDialogDestroyed(Gwen::Controls::Base* dialog) {
    if (dialog == characterChooser) characterChooser = nullptr;
    if (dialog == relicChooser) relicChooser = nullptr;
    if (dialog == upgradeDialog) upgradeDialog = nullptr;
}

void LobbyMenu::OnEnterLevelRelay() { onEnterLevel.Call(this); }
void LobbyMenu::OnLeaveLobbyRelay() { onLeaveLobby.Call(this); }
void LobbyMenu::OnUnblockRelay(const Gwen::Event::Information& info) { onUnblockPlayer.CallWithInfo(this, info); }
void LobbyMenu::OnMuteRelay(const Gwen::Event::Information& info) { onMutePlayer.CallWithInfo(this, info); }
void LobbyMenu::OnUnmuteRelay(const Gwen::Event::Information& info) { onUnmutePlayer.CallWithInfo(this, info); }

// Not relayed like muting and unblocking: the lobby opens the platform's dialog itself. Without a
// platform nothing happens.
void LobbyMenu::OnAddFriend(const Gwen::Event::Information& info) {
    if (info.String.empty()) return;
    if (SteamWorks* platform = lobbyPlatformOf(client)) platform->openAddFriendDialog(info.String);
}

void LobbyMenu::OnViewProfile(const Gwen::Event::Information& info) {
    if (info.String.empty()) return;
    if (SteamWorks* platform = lobbyPlatformOf(client)) platform->openProfileDialog(info.String);
}

// Posts a yellow line to the session's chat. The format must hold one %s for the name, which is
// escaped because the chat reads markup and a name could contain some.
void LobbyMenu::announce(Client* client, const char* format, const std::string& playerId) {
    const SessionPtr session = lobbySessionOf(client);
    if (session && session->getChatModel())
        session->getChatModel()->addMessage(MessageType::Yellow,
                                            eng::formatString(format, escapeMarkup(lobbyNameOf(client, playerId))));
}

// Takes over a whole lobby record and replaces what was known. Players are sorted by
// ownRecord.userId: the match becomes ownRecord, the others go into the team list.
void LobbyMenu::initialize(const GameContract::LobbyInfo& lobby, bool announce) {
    info = lobby;
    levelFrame->setLevel(lobby.level);
    CountdownPanel* countdown = teamFrame->getCountdown();
    // The contract's flag says the lobby is open; its seconds say whether a countdown runs: -1
    // while a prepared lobby waits to start it, 0 while an open one counts nothing down (or has
    // finished). Only a running countdown shows.
    const SessionPtr session = lobbySessionOf(client);
    if (lobby.hasTimer && lobby.timer > 0) {
        // The session's timer is set before start, which reads it for the first number shown.
        if (session) session->setLobbyTimer(static_cast<float>(lobby.timer));
        countdown->start();
        countdown->Show();
    } else {
        // Stops a countdown left from the lobby before, so that its end cannot enter the level.
        countdown->running = false;
        countdown->Hide();
    }
    others.clear();
    for (const GameContract::PlayerInfo& player : lobby.players) {
        if (player.userId == ownRecord.userId)
            ownRecord = player;
        else
            others.push_back(player);
        // The class name is needed because the parameter announce hides the method. The local
        // player is announced along with the others.
        if (announce) LobbyMenu::announce(client, "%s has entered the lobby", player.userId);
    }
    updateCharacters();
    // The list may be shorter than the previous one, so panels without a player are emptied.
    updateTeam(true);
    if (hub && hub->getMainMenu() && hub->getMainMenu()->getTabBar())
        hub->getMainMenu()->getTabBar()->setHardcore(lobby.hardcore);
}

// Records a newcomer both in info and in others. A player who is already in others is logged as an
// error, and the method returns before the team list or the panels change.
void LobbyMenu::addPlayer(const GameContract::PlayerInfo& player) {
    const auto listed = std::find_if(info.players.begin(), info.players.end(),
                                     [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (listed != info.players.end()) *listed = player;
    else info.players.push_back(player);
    for (const GameContract::PlayerInfo& other : others) {
        if (other.userId != player.userId) continue;
        ENG_LOG_ERROR(lobbyMenuLogger, "Player %s re-added to lobby", player.userId);
        return;
    }
    others.push_back(player);
    // Adding a player frees no slot, so the empty panels need no refresh.
    updateTeam(false);
}

// Replaces the stored copies of a player's record. The local player goes through updateCharacters,
// which also brings the hero model up to date; for others the team panels are enough. An unknown
// id adds nothing.
void LobbyMenu::updatePlayer(const GameContract::PlayerInfo& player) {
    const auto listed = std::find_if(info.players.begin(), info.players.end(),
                                     [&](const GameContract::PlayerInfo& p) { return p.userId == player.userId; });
    if (listed != info.players.end()) *listed = player;
    if (player.userId == ownRecord.userId) {
        ownRecord = player;
        updateCharacters();
        return;
    }
    for (GameContract::PlayerInfo& other : others)
        if (other.userId == player.userId) other = player;
    updateTeam(false);
}

// Removes the player from both lists. For the local player it stops after info, since ownRecord
// and the panel filled from it stay.
void LobbyMenu::removePlayer(const std::string& id) {
    info.players.erase(std::remove_if(info.players.begin(), info.players.end(),
                                      [&](const GameContract::PlayerInfo& p) { return p.userId == id; }),
                       info.players.end());
    if (id == ownRecord.userId) return;
    for (auto it = others.begin(); it != others.end(); ++it) {
        if (it->userId != id) continue;
        others.erase(it);
        break;
    }
    // The players behind the gap move up one panel. With A, B and C listed, removing A puts B and
    // C into panels 0 and 1, and the flag has panel 2 emptied.
    updateTeam(true);
}

// Writes others into the panels by position. The flag also empties the panels past the end, which
// is needed when the list may have become shorter.
void LobbyMenu::updateTeam(bool clearFreeSlots) {
    // Three panels: members past the third stay listed but unseen.
    const size_t shown = std::min<size_t>(3, others.size());
    for (size_t i = 0; i < shown; ++i) {
        teamFrame->getTeamPanel(static_cast<int>(i))->setPlayer(others[i]);
        teamFrame->InvalidateChildren(true);
    }
    if (!clearFreeSlots) return;
    for (size_t i = shown; i < 3; ++i) {
        teamFrame->getTeamPanel(static_cast<int>(i))->setEmpty();
        teamFrame->InvalidateChildren(true);
    }
}

// Reconciles the local player's record with the heroes owned, fills the main panel and copies the
// result into the hero model. The model is dereferenced without a test, so it must be there once
// this is called.
void LobbyMenu::updateCharacters() {
    CharacterConfigModel& heroes = *model;
    const std::set<std::string>& owned = heroes.getCharacters();
    // References into ownRecord: a replacement chosen below is written straight into the record.
    // It stays local, as no request goes to the lobby from here.
    std::string& mainHero = ownRecord.characterId;
    std::string& alternateHero = ownRecord.alternateCharacterId;
    if (!owned.count(mainHero)) {
        ENG_LOG_WARN(lobbyMenuLogger, "Last character played no longer available: %s", mainHero);
        // Takes the first owned hero that is not the alternate. The set is sorted, so the choice
        // is repeatable: with a and b owned, a missing main hero and alternate a, it becomes b. If
        // nothing else is owned, the old id stays.
        for (const std::string& id : owned) {
            if (id == alternateHero) continue;
            mainHero = id;
            break;
        }
    }
    if (!owned.count(alternateHero)) {
        ENG_LOG_WARN(lobbyMenuLogger, "Last alternate character played no longer available: %s", alternateHero);
        // The same for the alternate, measured against the main hero as just corrected, so the two
        // do not end up alike through the replacement.
        for (const std::string& id : owned) {
            if (id == mainHero) continue;
            alternateHero = id;
            break;
        }
    }
    teamFrame->getMainPanel()->setPlayer(ownRecord);
    teamFrame->InvalidateChildren(true);
    heroes.primaryCharacterId = mainHero;
    heroes.secondaryCharacterId = alternateHero;
    heroes.setRelics(ownRecord.relics);
    // Each entry pairs a hero with attack first and health second, the order used by getUpgrades
    // and the model's upgrades.
    const std::pair<std::string, std::pair<int, int> > levels[] = {
        {mainHero, {ownRecord.attackUpgrade, ownRecord.healthUpgrade}},
        {alternateHero, {ownRecord.alternateAttackUpgrade, ownRecord.alternateHealthUpgrade}}};
    for (const auto& hero : levels) {
        int attack = 0, health = 0;
        // The record's levels overwrite the model's where they differ. A hero the model has no
        // levels for is skipped, and equal levels raise no notification.
        if (!heroes.getUpgrades(hero.first, attack, health)) continue;
        if (attack == hero.second.first && health == hero.second.second) continue;
        heroes.upgrades[hero.first] = hero.second;
        // Notified after the levels are stored, so a listener that asks the model already gets the
        // new ones.
        heroes.notifyUpgrade(hero.first, hero.second);
    }
}

// Builds one chat line with the sender's name in the colour of green messages and the text in
// white.
void LobbyMenu::addChatMessage(const std::string& senderId, const std::string& text) {
    const eng::ColorRGBA& c = Message::getColor(MessageType::Green);
    // Packs the four components, each from 0 to 1, into one number with red on top and alpha at
    // the bottom. A colour of 0, 1, 0, 1 would give 0x00FF00FF and the tag "#00FF00FF".
    const unsigned value = (static_cast<unsigned>(c.r * 255) << 24) | (static_cast<unsigned>(c.g * 255) << 16) |
                           (static_cast<unsigned>(c.b * 255) << 8) | static_cast<unsigned>(c.a * 255);
    // Name and text are escaped separately, so that brackets typed by a player appear as text
    // while the tags added here keep working.
    const std::string line = eng::formatString("[c=%s]%s:[/c] [c=#ffffff]%s[/c]", eng::formatString("#%08X", value),
                                               escapeMarkup(lobbyNameOf(client, senderId)), escapeMarkup(text));
    // The local player's own lines go out with an empty sender id, which sets them apart from
    // those of others.
    if (chatFrame)
        chatFrame->addMessage(senderId == ownRecord.userId ? std::string() : senderId, line,
                              Gwen::Color(255, 255, 255, 255));
}

// Without a current lobby the message is dropped.
void LobbyMenu::OnSendMessage(const Gwen::Event::Information& message) {
    if (Lobby* lobby = currentLobbyOf(client)) lobby->message(message.String);
}

// The name under which the level's resource is filed, or an empty string while no level is set, so
// that a bare "level." is not handed out.
std::string LobbyMenu::getLevelAssetId() const {
    const std::string& id = levelFrame->getLevelId();
    return id.empty() ? std::string() : "level." + id;
}

std::string LobbyMenu::getLevelTitle() const { return levelFrame->getLevelTitle(); }

// As wide as the friends frame, reaching from the top of the team frame to the bottom of the
// friends frame, in canvas coordinates. Empty without a friends frame.
Gwen::Rect LobbyMenu::getFriendsArea() const {
    if (!friendsFrame) return Gwen::Rect();
    const Gwen::Point friendsTopLeft = friendsFrame->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point friendsBottomRight =
        friendsFrame->LocalPosToCanvas(Gwen::Point(friendsFrame->Width(), friendsFrame->Height()));
    const Gwen::Point teamTop = teamFrame->LocalPosToCanvas(Gwen::Point(0, 0));
    return Gwen::Rect(friendsTopLeft.x, teamTop.y, friendsBottomRight.x - friendsTopLeft.x,
                      friendsBottomRight.y - teamTop.y);
}

// Sends a request for the main hero; ownRecord is not changed here. With main a and alternate b,
// choosing b swaps the two, since one hero cannot fill both slots, choosing c selects it, and
// choosing a does nothing.
void LobbyMenu::selectCharacter(const std::string& heroId) {
    Lobby* lobby = currentLobbyOf(client);
    if (!lobby) return;
    if (heroId == ownRecord.alternateCharacterId)
        lobby->swapCharacters();
    else if (heroId != ownRecord.characterId)
        lobby->selectCharacter(heroId);
}

// The mirror image of selectCharacter: here it is the main hero whose choice causes the swap.
void LobbyMenu::selectAlternateCharacter(const std::string& heroId) {
    Lobby* lobby = currentLobbyOf(client);
    if (!lobby) return;
    if (heroId == ownRecord.characterId)
        lobby->swapCharacters();
    else if (heroId != ownRecord.alternateCharacterId)
        lobby->selectAlternateCharacter(heroId);
}

// Opens the hero dialog for the slot in Integer with the hero in String selected. chosenSlot and
// chosenFrom keep the context for OnCharacterChosen.
void LobbyMenu::OnChangeCharacter(const Gwen::Event::Information& request) {
    characterChooser->bar->getList()->selectCharacter(request.String);
    // Read back from the dialog instead of copied from the request, so the later comparison starts
    // from what the list really selected.
    chosenFrom = characterChooser->getSelectedCharacter();
    chosenSlot = request.Integer;
    // The dialog is reused, so the old registration is removed first. Without that, each opening
    // would add one more call of the handler for a single OK.
    characterChooser->onOk.Remove(this);
    characterChooser->onOk.AddInfoNoData(this, &LobbyMenu::OnCharacterChosen);
    // Over the lobby, from the level frame's top-left corner to the friends frame's bottom-right
    // one (the lobby's own while the friends frame is elsewhere), in canvas coordinates: its
    // cover spans the canvas.
    const Gwen::Point topLeft = levelFrame->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point bottomRight =
        friendsFrame && friendsFrame->GetParent() == this
            ? friendsFrame->LocalPosToCanvas(Gwen::Point(friendsFrame->Width(), friendsFrame->Height()))
            : LocalPosToCanvas(Gwen::Point(Width(), Height()));
    // Shown before it is placed: showing moves the dialog onto the canvas, and the bounds that
    // follow are canvas coordinates.
    characterChooser->Show();
    characterChooser->SetBounds(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
    characterChooser->BringToFront();
}

// Runs on OK. An unchanged or empty selection sends nothing; otherwise slot 0 goes to the main
// hero and the other slot to the alternate.
void LobbyMenu::OnCharacterChosen(const Gwen::Event::Information&) {
    if (!currentLobbyOf(client)) return;
    const std::string chosen = characterChooser->getSelectedCharacter();
    if (chosen != chosenFrom && !chosen.empty()) {
        if (chosenSlot == 0)
            selectCharacter(chosen);
        else
            selectAlternateCharacter(chosen);
    }
    characterChooser->clearSelection();
}

// The dialog gets the hero before it is shown, and the handler is renewed in the same way as for
// the hero dialog.
void LobbyMenu::OnUpgrade(const Gwen::Event::Information& request) {
    upgradeDialog->setCharacter(request.String);
    upgradeDialog->onOk.Remove(this);
    upgradeDialog->onOk.AddVoid(this, &LobbyMenu::OnUpgradeConfirmed);
    upgradeDialog->Show();
}

void LobbyMenu::OnUpgradeConfirmed() {
    Lobby* lobby = currentLobbyOf(client);
    if (!lobby) return;
    const std::string& heroId = upgradeDialog->characterId;
    // The dialog holds target levels, while the lobby wants the steps to add: a health level of 4
    // with 2 owned sends 2. A stat without a gain sends no request.
    const int health = upgradeDialog->healthLevel - upgradeDialog->ownedHealthLevel;
    const int attack = upgradeDialog->attackLevel - upgradeDialog->ownedAttackLevel;
    // The cost only lets the server check the price the player saw; it charges its own.
    if (health > 0) lobby->upgradeStat(heroId, "health", health, upgradeDialog->healthCost);
    if (attack > 0) lobby->upgradeStat(heroId, "attack", attack, upgradeDialog->attackCost);
}

// The unlocked relics are handed over again before the slot opens, so the dialog offers the
// current set. Integer is the slot pressed, 0 to 2.
void LobbyMenu::OnChooseRelic(const Gwen::Event::Information& request) {
    relicChooser->setUnlockedRelics(unlockedRelics);
    relicChooser->openSlot(request.Integer);
    relicChooser->onOk.Remove(this);
    relicChooser->onOk.AddVoid(this, &LobbyMenu::OnRelicsChosen);
    relicChooser->Show();
}

void LobbyMenu::OnRelicsChosen() {
    Lobby* lobby = currentLobbyOf(client);
    if (!lobby) return;
    const std::vector<std::string> chosen = relicChooser->getRelics();
    // The complete list is sent, not the one slot, and only when it differs from what the model
    // holds.
    if (chosen != model->getRelics()) lobby->setRelics(chosen);
}

// Keeps a copy as well, because OnChooseRelic passes it on with each opening. The dialog may
// already have been destroyed.
void LobbyMenu::setUnlockedRelics(const std::set<std::string>& relics) {
    unlockedRelics = relics;
    if (relicChooser) relicChooser->setUnlockedRelics(relics);
}

// Splits the area into level and team on top, chat and friends below. At 1000 by 500 the level
// gets 300 by 300, the team 700 by 300, the chat 600 by 200 and the friends 400 by 200, before
// margins. The second part of each split is a remainder, so rounding leaves no strip.
void LobbyMenu::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int w = Width();
    const int h = Height();
    const auto place = [s](Gwen::Controls::Base* child, int x, int y, int width, int height) {
        const Gwen::Margin& m = child->GetMargin();
        child->SetBounds(x + lobbyScaled(m.left, s), y + lobbyScaled(m.top, s),
                         width - lobbyScaled(m.left + m.right, s), height - lobbyScaled(m.top + m.bottom, s));
    };
    const int left = static_cast<int>(0.3 * w);
    const int top = static_cast<int>(0.6 * h);
    const int chatWidth = static_cast<int>(0.6 * w);
    place(levelFrame, 0, 0, left, top);
    place(teamFrame, left, 0, w - left, top);
    // The chat and friends frames are handed in from outside and can sit under another parent;
    // they are placed only while they are the lobby's children.
    if (chatFrame && chatFrame->GetParent() == this) place(chatFrame, 0, top, chatWidth, h - top);
    if (friendsFrame && friendsFrame->GetParent() == this) place(friendsFrame, chatWidth, top, w - chatWidth, h - top);
}

// Hiding also closes the dialogs, which lie on the canvas and would stay visible. Showing first
// brings the panels up to date, then makes the lobby visible, scales it and has it laid out.
void LobbyMenu::SetHidden(bool hidden) {
    if (hidden) {
        hideConfigurators();
        Gwen::Controls::Base::SetHidden(true);
        return;
    }
    // Skipped while the local player is not known, since updateCharacters would then treat the
    // empty hero ids as heroes no longer owned.
    if (!ownRecord.userId.empty()) updateCharacters();
    updateTeam(false);
    Gwen::Controls::Base::SetHidden(false);
    // Repeated at each showing, so that controls added since the last one also get the current
    // scale.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    Invalidate();
    InvalidateChildren(true);
    // Gives the keyboard a target inside the lobby: characters the button does not take climb to
    // OnChar.
    teamFrame->getEnterButton()->Focus();
}

// Takes "/" to move the focus into the chat input. Other characters return false, so that the
// search for a taker goes on.
bool LobbyMenu::OnChar(char character) {
    if (character != '/' || !chatFrame) return false;
    chatFrame->focusInput(true);
    return true;
}

// The press moves the focus to the chat. True is returned for the release as well, so both halves
// of the key stroke end here.
bool LobbyMenu::OnKeyReturn(bool down) {
    if (down && chatFrame) chatFrame->focusInput(false);
    return true;
}

void LobbyMenu::clearChat() {
    if (chatFrame) chatFrame->clear();
}

// A dialog that has been destroyed has a null pointer, see OnDialogDestroyed.
void LobbyMenu::hideConfigurators() {
    if (characterChooser) characterChooser->Hide();
    if (relicChooser) relicChooser->Hide();
    if (upgradeDialog) upgradeDialog->Hide();
}

// The panel stays visible with its last number; the animation ends by itself when it next asks for
// running.
void LobbyMenu::stopCountdown() { teamFrame->getCountdown()->running = false; }

void LobbyMenu::startCountdown() {
    const SessionPtr session = lobbySessionOf(client);
    CountdownPanel* countdown = teamFrame->getCountdown();
    // A negative timer means that the lobby is still waiting, so the panel is stopped and hidden.
    // Zero is not negative: the countdown then starts and finishes at its first tick.
    if (session && session->getLobbyTimer() < 0.0f) {
        countdown->running = false;
        countdown->Hide();
        return;
    }
    countdown->start();
    countdown->Show();
}

// Called with the time passed since the last step; the voice indicators are what it moves on. The
// countdown is driven by its own animation.
void LobbyMenu::update(float time) { teamFrame->updateVoiceIndicators(time); }

} // namespace GameClient
