/*
 * Builds a hero roster screen as two rows of portrait tiles, plus a popup with the details of the
 * tile that was pressed. The page and the popup each listen to the character model on their own:
 * the page turns its events into tile states, while the popup keeps a sliding set of portraits and
 * its purchase button in step. A press travels from the tile through onClicked to the page, which
 * loads the hero into the popup before placing and showing it. Tiles stay in the icons map once
 * created, so losing a hero changes a tile's look and not the layout.
 */
#include "panels/CharactersPage.h"

#include "audio/Sound.h"
#include "cgo/CharacterCGO.h"
#include "client/uires/UIResources.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/StoreMenu.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Label.h>

#include <eng/Logger>
#include <eng/SubTex>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger charactersPageLogger("com.corvane.client.panels.CharactersPage", __FILE__);

// Truncates toward zero so that margins land on whole pixels: 7 at scale 1.5 gives 10, not 10.5.
int pageScaled(float value, float scale) { return static_cast<int>(value * scale); }

} // namespace

namespace GameClient {

// Tiles

CharacterIcon::CharacterIcon(MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Button(parent, name),
      skin(menuSkin),
      tip(nullptr),
      labelHeight(0),
      row(0),
      column(0),
      known(false) {
    SetShouldDrawBackground(false);
    SetKeyboardInputEnabled(false);
    SetToggleState(false);
    portrait = new CharacterPortrait(0, this);
    // The portrait and the label cover the button, so both give up mouse input to let presses
    // reach the tile itself.
    portrait->SetMouseInputEnabled(false);
    nameLabel = new Gwen::Controls::Label(this, "Label");
    UIResources::applyStyle(nameLabel);
    nameLabel->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::Bottom);
    nameLabel->SetMouseInputEnabled(false);
}

CharacterIcon::~CharacterIcon() {}

void CharacterIcon::setImage(const std::string& name) {
    portrait->setTexture(TextureAtlas::getTexture(name, ""));
    portrait->Show();
    Invalidate();
}

// Fills the tile for a hero with a definition; a null handle leaves the tile exactly as it was.
// The knownHero flag only picks the texture variant, while the known field becomes true either way
// and is what later lets upgrade events through.
void CharacterIcon::setCharacter(const eng::Handle<CharacterCGO>& hero, const std::string& heroId, int attack,
                                 int health, bool knownHero) {
    if (!hero) return;
    known = true;
    characterId = heroId;
    setImage(stripNumberSuffix(heroId) + (knownHero ? ".full" : ".unknown"));
    nameLabel->SetText(toUpper(hero->characterSheet.name));
    nameLabel->SizeToContents();
    nameLabel->Show();
    setUpgrades(hero, attack, health);
}

void CharacterIcon::setUnknown(const std::string& heroId) {
    known = false;
    // A hero the player does not own is not dead either: its tile drops the dead look it had.
    portrait->setDead(false);
    setImage(stripNumberSuffix(heroId) + ".unknown");
    // The empty handle makes setUpgrades take its removal branch, so a hero that is not owned
    // shows no upgrade tooltip.
    setUpgrades(eng::Handle<CharacterCGO>(), 0, 0);
    nameLabel->SetText("");
}

// Keeps one tooltip per tile: it is created on the first call with a hero, refilled on later ones,
// and dropped when the handle is null.
void CharacterIcon::setUpgrades(const eng::Handle<CharacterCGO>& hero, int attack, int health) {
    if (hero) {
        if (!tip) {
            tip = new CharacterUpgradeTip(skin, this, false);
            SetToolTip(tip);
        }
        tip->setCharacter(hero, attack, health);
    } else if (tip) {
        // Detach the tooltip from the button before deleting it, so the button never points at a
        // dying control. The cast gives the null the control pointer type that this overload of
        // SetToolTip takes.
        SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
        tip->DelayedDelete();
        tip = nullptr;
    }
}

// Places the tile in a cell a wide and b high, shrinking it to the picture's aspect ratio once the
// name's height is set aside. The row and label height saved here are read again by Layout, so
// this has to run before the tile's own layout can be right.
void CharacterIcon::layoutCell(int a, int b, int cellRow, int cellColumn, int gap) {
    SetBounds(0, 0, 10, 10);
    row = cellRow;
    column = cellColumn;
    nameLabel->SizeToContents();
    labelHeight = nameLabel->Height();
    const int h = b - labelHeight;
    int w = a, ph = h;
    // Without a texture, or with one of zero height, the division is skipped and the portrait
    // takes the whole cell above the label.
    const eng::Handle<eng::SubTex>& picture = portrait->getTexture();
    if (picture && picture->height > 0) {
        const float r = static_cast<float>(picture->width) / static_cast<float>(picture->height);
        // Try fitting by width and by height, marking a fit that overflows with -1 so it loses the
        // area comparison. With a = 100 and h = 100, a 200x100 picture gives aHeight 50 and bWidth
        // -1, so the result is 100x50. A 50x100 picture gives aHeight -1 and bWidth 50, so the
        // result is 50x100.
        int aHeight = static_cast<int>(a / r);
        if (aHeight > h) aHeight = -1;
        int bWidth = static_cast<int>(r * h);
        if (bWidth > a) bWidth = -1;
        // The products are widened before multiplying so that large sizes cannot overflow an int.
        if (static_cast<long long>(a) * aHeight > static_cast<long long>(bWidth) * h) {
            w = a;
            ph = aHeight;
        } else {
            w = bWidth;
            ph = h;
        }
        w = std::max(w, 0);
        ph = std::max(ph, 0);
    }
    // Top row tiles are pushed down by the unused height so they end at the bottom of their cell.
    // With b = 120, a label of 20 and a portrait of 50, the offset is 50 and the tile spans 50 to
    // 120.
    const int offset = row == 0 && ph < h ? h - ph : 0;
    SetBounds(column * a, row * (gap + b) + offset, w, ph + labelHeight);
    if (tip) {
        // Width() is already the fitted width here, since SetBounds ran just above.
        tip->iconSize = Width() / 10;
        tip->getContent()->drawBackground = false;
        if (row == 0) tip->SetPos(0, b);
    }
}

// Mirrors the two rows: the top row has the name above the portrait, the bottom row has it below.
// The portrait gets the tile height minus labelHeight, which matches the height layoutCell
// assigned.
void CharacterIcon::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Button::Layout(skin);
    const Gwen::Rect r = GetRenderBounds();
    const int top = row == 0 ? r.y + labelHeight : r.y;
    portrait->SetBounds(r.x, top, r.w, r.h - labelHeight);
    const int x = r.x + (r.w - nameLabel->Width()) / 2;
    if (row == 0) {
        const int y = nameLabel->Height() < labelHeight ? r.y + nameLabel->Height() : r.y;
        nameLabel->SetPos(x, y);
    } else {
        nameLabel->SetPos(x, portrait->Bottom());
    }
}

void CharacterIcon::OnPress() {
    // The id is filled in only by setCharacter, so a tile that has never held an owned hero
    // ignores presses and makes no sound.
    if (characterId.empty()) return;
    if (UIResources::navigationSound && UIResources::confirmSound) UIResources::confirmSound->play();
    Gwen::Controls::Button::OnPress();
    Gwen::Event::Information information;
    information.String = characterId;
    onClicked.CallWithInfo(this, information);
}

// The details popup

CharacterPageDetails::CharacterPageDetails(MenuPanel* menuHub, Gwen::Controls::Base* parent)
    : HeroDialogFrame(menuHub->getSkin(), parent, "CharacterPageDetails"),
      hub(menuHub),
      client(menuHub->getClient()),
      slide(this),
      model(menuHub->getCharacterConfigModel()) {
    if (model) model->addCharacterListener(this);
    stats = new CharacterStatsPanel(skin, client, content);
    stats->SetWidth(220);
    nameLabel = new Gwen::Controls::Label(content, "CharacterNameLabel");
    UIResources::applyStyle(nameLabel);
    details = new CharacterDetails(skin, content);
    details->SendToBack();
    coinsButton = new CoinsButton(skin, content, "CoinsButton");
    reviveButton = new SpendLivesButton(skin, content, "");
    reviveButton->setText("REVIVE HERO");
    reviveButton->setLives(1);
    reviveButton->Hide();
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &CharacterPageDetails::OnOk);
    // Showing the login screen closes the popup by the same path as the Ok button.
    hub->onLoginShown.AddVoid(this, &CharacterPageDetails::OnOk);
    // Runs last so that the recursive scaling reaches all the children created above.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

CharacterPageDetails::~CharacterPageDetails() {
    // The model would otherwise keep calling a destroyed popup.
    if (model) model->removeCharacterListener(this);
    characterId.clear();
}

void CharacterPageDetails::setCharacter(const std::string& heroId) {
    // Stored first because updateCoinsButton and clearDeadState both look the hero up through
    // characterId.
    characterId = heroId;
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
    nameLabel->SetText(hero ? toUpper(hero->characterSheet.name) : std::string());
    details->setCharacter(hero);
    stats->setCharacter(hero);
    int attack = 0, health = 0;
    stats->setUpgrades(model.get(), heroId, attack, health);
    updateCoinsButton();
    clearDeadState();
    CharacterPortrait* portrait = slide.find(heroId);
    // A different portrait starts a slide, and the think updater is added only when choose asks
    // for one. When the same hero is opened again there is nothing to slide, but OnOk hid its
    // portrait while leaving it current, so it has to be shown again.
    if (portrait != slide.currentPortrait) {
        if (slide.choose(portrait)) Gwen::Anim::Add(this, new UpdaterThink<CharacterPageDetails>());
    } else if (portrait && portrait->IsHidden()) {
        portrait->Show();
    }
}

void CharacterPageDetails::updateCoinsButton() {
    coinsButton->coinsLabel->setCoins(0);
    // The button is offered for heroes the player does not have; with no model it stays visible.
    coinsButton->SetHidden(model && model->hasCharacter(characterId));
}

void CharacterPageDetails::clearDeadState() {
    if (CharacterPortrait* portrait = slide.find(characterId)) portrait->setDead(false);
    reviveButton->Hide();
}

// The dead flag is ignored, since the popup shows its hero as alive. The portrait is added before
// clearDeadState runs so that the lookup there can find it.
void CharacterPageDetails::characterAdded(const std::string& heroId, bool) {
    if (!slide.find(heroId)) slide.add(heroId, content);
    if (heroId == characterId) {
        updateCoinsButton();
        clearDeadState();
    }
}

void CharacterPageDetails::characterRemoved(const std::string& heroId) { slide.remove(heroId); }

bool CharacterPageDetails::think(float dt) { return slide.think(dt); }

void CharacterPageDetails::OnOk() {
    // The login event can arrive while the popup is closed; returning here keeps onClosed from
    // firing without a matching open.
    if (IsHidden()) return;
    Hide();
    if (slide.currentPortrait) slide.currentPortrait->Hide();
    onClosed.Call(this);
}

void CharacterPageDetails::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = panel->GetRenderBounds();
    const float s = GetScale();
    // The inner area leaves 40 on the left, 20 on the right, 20 at the top and 10 at the bottom,
    // before scaling. An 800x600 panel at the origin with scale 1 gives 740x570 at (40, 20).
    const int ix = static_cast<int>(r.x + 40.0f * s);
    const int iy = static_cast<int>(r.y + 20.0f * s);
    const int iw = static_cast<int>(r.w - 60.0f * s);
    const int ih = static_cast<int>(r.h - 30.0f * s);
    const int ten = pageScaled(10.0f, s);
    okButton->SizeToContents();
    okButton->SetSize(static_cast<int>(2.0f * okButton->Width()), okButton->Height());
    okButton->SetPos(ix + iw - okButton->Width(), iy + ih - okButton->Height());
    coinsButton->sizeToContents();
    coinsButton->SetPos(ix, iy + ih - coinsButton->Height());
    reviveButton->sizeToContents();
    // The revive button shares the bottom left corner with the coins button.
    reviveButton->SetPos(ix, iy + ih - reviveButton->Height());
    // The portrait height derives from three quarters of the space above the Ok button, so that
    // button must be placed first. The slide is then sized before lastSize is read, because the
    // name, stats and details columns all start to the right of the portrait.
    const int p = (3 * (okButton->Y() - iy)) / 4 - nameLabel->Y();
    slide.size(std::max(p, 0), nameLabel->Y());
    const Gwen::Point portrait = slide.lastSize();
    nameLabel->SizeToContents();
    const int forty = pageScaled(40.0f, s);
    nameLabel->SetBounds(ix + forty + portrait.x, iy, iw - forty - portrait.x, nameLabel->Height());
    stats->SetPos(nameLabel->X() + (nameLabel->Width() - stats->Width()) / 2, okButton->Y() - ten - stats->Height());
    // The description takes what is left between the name and the stats panel, clamped to zero
    // when the popup is too short.
    details->SetBounds(nameLabel->X(), nameLabel->Bottom(), nameLabel->Width(),
                       std::max(0, stats->Y() - ten - nameLabel->Bottom()));
}

// The page

CharactersPage::CharactersPage(MenuPanel* menuHub, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Character"),
      hub(menuHub),
      skin(menuHub->getSkin()),
      client(menuHub->getClient()),
      model(menuHub->getCharacterConfigModel()) {
    details = new CharacterPageDetails(hub, this);
    details->Hide();
    if (model) {
        model->addCharacterListener(this);
        model->addUpgradeListener(this);
    }
}

CharactersPage::~CharactersPage() {
    if (model) {
        model->removeCharacterListener(this);
        model->removeUpgradeListener(this);
    }
}

// The page is the parent of each tile, so Gwen destroys the tiles with it and the map holds plain
// pointers. A new tile invalidates the page because the count decides every cell's width.
CharacterIcon* CharactersPage::getOrCreateIcon(const std::string& heroId) {
    const auto found = icons.find(heroId);
    if (found != icons.end()) return found->second;
    CharacterIcon* icon = new CharacterIcon(skin, this, "");
    icon->onClicked.AddInfoNoData(this, &CharactersPage::OnIconPressed);
    icons[heroId] = icon;
    Invalidate();
    return icon;
}

void CharactersPage::addCharacters(std::set<std::string> heroIds) {
    for (const std::string& id : heroIds) {
        // Ids that already have a tile are skipped, so an owned hero is not reset to the unknown
        // look.
        if (icons.count(id) || !isShownHero(findHeroDefinition(client, id))) continue;
        getOrCreateIcon(id)->setUnknown(id);
    }
}

// Also turns an existing unknown tile into an owned one, since getOrCreateIcon returns the same
// tile. Without a model the upgrades stay at zero.
void CharactersPage::characterAdded(const std::string& heroId, bool dead) {
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
    if (!isShownHero(hero)) return;
    CharacterIcon* icon = getOrCreateIcon(heroId);
    int attack = 0, health = 0;
    if (model) model->getUpgrades(heroId, attack, health);
    icon->setCharacter(hero, heroId, attack, health, true);
    icon->getPortrait()->setDead(dead);
}

void CharactersPage::characterRemoved(const std::string& heroId) {
    if (!isShownHero(findHeroDefinition(client, heroId))) return;
    // The tile is kept and only changes its look, so its neighbours do not move.
    getOrCreateIcon(heroId)->setUnknown(heroId);
}

// The values in the event are ignored and read again from the model. Tiles of heroes that are not
// owned are skipped, as setUpgrades would give them a tooltip.
void CharactersPage::upgradeChanged(const std::string& heroId, int, int) {
    const auto found = icons.find(heroId);
    if (found == icons.end() || !found->second->isKnown()) return;
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
    if (!hero) return;
    int attack = 0, health = 0;
    if (model) model->getUpgrades(heroId, attack, health);
    found->second->setUpgrades(hero, attack, health);
}

void CharactersPage::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    // With no tiles perRow would be zero and the cell width would divide by it.
    if (icons.empty()) return;
    const Gwen::Rect r = GetRenderBounds();
    const int gap = pageScaled(7.0f, GetScale());
    const int n = static_cast<int>(icons.size());
    // Rounds up so the top row takes the extra tile: 7 tiles give 4 above and 3 below. In a
    // 700x407 area with a gap of 7, each cell is 175x200 and the second row starts at 207.
    const int perRow = (n + 1) / 2;
    const int rowHeight = (r.h - gap) / 2;
    const int cellWidth = r.w / perRow;
    int row = 0, column = 0;
    for (const auto& entry : icons) {
        if (column == perRow) {
            row = 1;
            column = 0;
        }
        entry.second->layoutCell(cellWidth, rowHeight, row, column, gap);
        ++column;
    }
}

void CharactersPage::OnIconPressed(const Gwen::Event::Information& information) {
    details->setCharacter(information.String);
    const int strip = pageScaled(10.0f, GetScale());
    // Converts both corners to canvas coordinates and takes the size from their difference. A
    // 600x400 page at canvas (100, 50) with scale 1 gives corners (100, 60) and (700, 440), so the
    // popup is 600x380.
    const Gwen::Point corner = LocalPosToCanvas(Gwen::Point(0, strip));
    const Gwen::Point end = LocalPosToCanvas(Gwen::Point(Width(), Height() - strip));
    details->SetBounds(corner.x, corner.y, end.x - corner.x, end.y - corner.y);
    details->BringToFront();
    details->Show();
}

} // namespace GameClient
