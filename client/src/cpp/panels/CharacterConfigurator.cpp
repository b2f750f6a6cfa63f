/*
 * Keeps the player's heroes, upgrade levels, relics and experience in one model and shows them in
 * three modal dialogs for choosing a hero, relics and upgrades. The model compares each new value
 * with what it holds and tells its listeners about differences; a new listener is first told the
 * current state. Choices travel the other way: a pressed button reaches its list, the list reports
 * the selection, and the dialog refreshes its details. The dialogs collect a choice and announce
 * Ok or Cancel through events. Layouts settle by laying the parent out again only when a control's
 * size has changed.
 */
#include "panels/CharacterConfigurator.h"

#include "cgo/CharacterCGO.h"
#include "cgo/RelicCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "client/Client.h"
#include "client/uires/UIResources.h"
#include "panels/LobbyMenu.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/RelicSheet.h"
#include "panels/StoreMenu.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Controls/ScrollBar.h>

#include <eng/Logger>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger characterConfiguratorLogger("com.corvane.client.panels.CharacterConfigurator", __FILE__);

// Length of the model's relic list; the relic dialog's loops over its slot buttons use a literal 3
// that has to match.
const std::size_t relicSlots = 3;

} // namespace

namespace GameClient {

// Starts with three empty relic ids, so a relic listener gets a full-length list even before
// setRelics was called.
CharacterConfigModel::CharacterConfigModel() : relics(relicSlots), experience(0) {}

CharacterConfigModel::~CharacterConfigModel() {}

// Works out all differences against the old state first and applies and announces them afterwards,
// so that no comparison sees a half-updated model. A hero listed twice counts once, with the later
// entry's values. Announcements go in a fixed order: added heroes, changed dead flags, removed
// heroes, then upgrade levels, so a listener knows a hero before it hears of its levels.
void CharacterConfigModel::setCharacters(const GameContract::CharacterDescSeq& heroes) {
    std::set<std::string> kept;
    std::set<std::string> added;
    std::map<std::string, const GameContract::CharacterDesc*> described;
    for (const GameContract::CharacterDesc& hero : heroes) {
        if (characters.count(hero.sgoId)) kept.insert(hero.sgoId);
        else added.insert(hero.sgoId);
        // Points into the caller's sequence, which outlives this map.
        described[hero.sgoId] = &hero;
    }
    std::set<std::string> removed;
    for (const std::string& id : characters)
        if (!described.count(id)) removed.insert(id);

    std::map<std::string, std::pair<int, int> > changed;
    // Known heroes whose dead flag alone changed: announced again with the new flag.
    std::set<std::string> revived;
    for (const std::string& id : kept) {
        const GameContract::CharacterDesc& hero = *described[id];
        const std::pair<int, int> levels(hero.attackUpgrade, hero.healthUpgrade);
        // Example: stored levels (1, 2) against an incoming (2, 2) put the hero into changed;
        // equal pairs cause no announcement.
        if (upgrades[id] != levels) changed[id] = levels;
        if (isDead(id) != hero.dead) revived.insert(id);
    }
    // New heroes go into changed whatever their levels, so even (0, 0) is stored and announced.
    // The setters below ignore heroes without such an entry.
    for (const std::string& id : added) {
        const GameContract::CharacterDesc& hero = *described[id];
        changed[id] = std::make_pair(hero.attackUpgrade, hero.healthUpgrade);
    }
    // The dead flags are brought up to date before the first announcement, so a listener that asks
    // isDead about a listed hero gets the new answer. This has to follow the comparison above,
    // which needs the old flags.
    for (const auto& entry : described) {
        if (entry.second->dead) dead.insert(entry.first);
        else dead.erase(entry.first);
    }

    for (const std::string& id : added) {
        characters.insert(id);
        notifyCharacterAdded(id, isDead(id));
    }
    for (const std::string& id : revived) notifyCharacterAdded(id, isDead(id));
    for (const std::string& id : removed) {
        characters.erase(id);
        dead.erase(id);
        notifyCharacterRemoved(id);
    }
    for (const auto& entry : changed) {
        upgrades[entry.first] = entry.second;
        notifyUpgrade(entry.first, entry.second);
    }
}

// Returns false for a hero without levels and then leaves both outputs as the caller set them.
bool CharacterConfigModel::getUpgrades(const std::string& heroId, int& attack, int& health) const {
    const auto found = upgrades.find(heroId);
    if (found == upgrades.end()) return false;
    attack = found->second.first;
    health = found->second.second;
    return true;
}

// Changes the level of a hero that already has an entry; an unknown hero or an unchanged level is
// ignored without an announcement. New entries come from setCharacters.
void CharacterConfigModel::setAttackUpgrade(const std::string& heroId, int level) {
    const auto found = upgrades.find(heroId);
    if (found == upgrades.end() || found->second.first == level) return;
    found->second.first = level;
    notifyUpgrade(heroId, found->second);
}

void CharacterConfigModel::setHealthUpgrade(const std::string& heroId, int level) {
    const auto found = upgrades.find(heroId);
    if (found == upgrades.end() || found->second.second == level) return;
    found->second.second = level;
    notifyUpgrade(heroId, found->second);
}

// Sets both levels with a single announcement, where calling the two setters above would send one
// for each level that changed.
void CharacterConfigModel::setUpgrades(const std::string& heroId, int attack, int health) {
    const auto found = upgrades.find(heroId);
    const std::pair<int, int> levels(attack, health);
    if (found == upgrades.end() || found->second == levels) return;
    found->second = levels;
    notifyUpgrade(heroId, levels);
}

// Returns a reference into the model, or to a shared table of five zeros when the stat is unknown.
// Callers can therefore index levels 1 to 5 of the fallback without a check of their own.
const std::vector<float>& CharacterConfigModel::getUpgradePercents(const std::string& stat) const {
    static const std::vector<float> none(5, 0.0f);
    const auto found = upgradePercents.find(stat);
    if (found != upgradePercents.end()) return found->second;
    ENG_LOG_ERROR(characterConfiguratorLogger, "No upgrade percents for stat \"%s\"", stat);
    return none;
}

// Turns levels into bonus factors. Level 1 reads the table's first entry, so with {0.1, 0.2} level
// 2 gives 0.2, while level 0 and level 3 give 0. Returns false and leaves the outputs alone for an
// unknown hero.
bool CharacterConfigModel::getUpgradeBonuses(const std::string& heroId, float& attack, float& health) const {
    int attackLevel = 0;
    int healthLevel = 0;
    if (!getUpgrades(heroId, attackLevel, healthLevel)) return false;
    // A level past the table's end has no bonus of its own: 0.
    const auto bonus = [this](const char* stat, int level) {
        if (level <= 0) return 0.0f;
        const std::vector<float>& table = getUpgradePercents(stat);
        return static_cast<std::size_t>(level) <= table.size() ? table[level - 1] : 0.0f;
    };
    attack = bonus("attack", attackLevel);
    health = bonus("health", healthLevel);
    return true;
}

// hasRelicList is set before the comparison, so a list equal to the initial empty one still counts
// as received.
void CharacterConfigModel::setRelics(const Ice::StringSeq& relicIds) {
    hasRelicList = true;
    if (relicIds == relics) return;
    relics = relicIds;
    // Pads with empty ids or cuts, so the stored list always has one id per slot: two ids leave
    // slot 3 empty, and a fourth id is dropped.
    relics.resize(relicSlots);
    notifyRelics(relics);
}

void CharacterConfigModel::setExperience(int value) {
    if (value == experience) return;
    experience = value;
    notifyCurrency(experience);
}

// Replays the known heroes to the new listener at once, during this call. The listener must
// therefore be ready to handle them before it registers.
void CharacterConfigModel::addCharacterListener(CharacterConfigListener* listener) {
    characterListeners.insert(listener);
    for (const std::string& id : characters) listener->characterAdded(id, isDead(id));
}

void CharacterConfigModel::addRelicListener(RelicConfigListener* listener) {
    relicListeners.insert(listener);
    listener->relicsChanged(relics);
}

// Replays the stored levels, so a listener registered after the heroes arrived still learns them.
void CharacterConfigModel::addUpgradeListener(UpgradeConfigListener* listener) {
    upgradeListeners.insert(listener);
    for (const auto& entry : upgrades) listener->upgradeChanged(entry.first, entry.second.first, entry.second.second);
}

void CharacterConfigModel::addCurrencyListener(CurrencyListener* listener) {
    currencyListeners.insert(listener);
    listener->currencyChanged(experience);
}

// Listeners are told directly; one that throws stops the announcement and reaches the caller.
void CharacterConfigModel::notifyCharacterAdded(const std::string& heroId, bool isDead) {
    // Goes through a copy of the set, so a listener may register or unregister during its call
    // without breaking the loop. One added meanwhile is not called in this round; one removed
    // meanwhile still is. The other notify methods do the same.
    for (CharacterConfigListener* listener : std::set<CharacterConfigListener*>(characterListeners))
        listener->characterAdded(heroId, isDead);
}

void CharacterConfigModel::notifyCharacterRemoved(const std::string& heroId) {
    for (CharacterConfigListener* listener : std::set<CharacterConfigListener*>(characterListeners))
        listener->characterRemoved(heroId);
}

void CharacterConfigModel::notifyRelics(const std::vector<std::string>& relicIds) {
    for (RelicConfigListener* listener : std::set<RelicConfigListener*>(relicListeners)) listener->relicsChanged(relicIds);
}

void CharacterConfigModel::notifyUpgrade(const std::string& heroId, const std::pair<int, int>& levels) {
    for (UpgradeConfigListener* listener : std::set<UpgradeConfigListener*>(upgradeListeners))
        listener->upgradeChanged(heroId, levels.first, levels.second);
}

void CharacterConfigModel::notifyCurrency(int value) {
    for (CurrencyListener* listener : std::set<CurrencyListener*>(currencyListeners)) listener->currencyChanged(value);
}


// Definitions

namespace {

// Held in a function-local static, so it exists from the first use on, whatever the order in which
// files are initialised.
eng::Handle<ResourceManager>& heroInstalledResources() {
    static eng::Handle<ResourceManager> resources;
    return resources;
}

// Red for a loss, green for a gain. Zero would be green, but BaseStat::refresh hides the bonus
// label for differences that small.
Gwen::Color heroBonusColour(float delta) {
    return delta < 0.0f ? Gwen::Color(255, 0, 0, 255) : Gwen::Color(0, 255, 0, 255);
}

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf.
std::string heroFormatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Separate from heroFormatted because a variadic call needs the argument's type to match the
// format: "%d" with a double would be undefined behaviour.
std::string heroFormattedInt(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Truncates toward zero: 3 at scale 1.5 is 4.5 and becomes 4.
int heroScaled(float value, float scale) { return static_cast<int>(value * scale); }

// The width-to-height ratio of a picture; 0 without one.
float heroAspectOf(const eng::Handle<eng::SubTex>& picture) {
    if (!picture || picture->height <= 0) return 0.0f;
    return static_cast<float>(picture->width) / static_cast<float>(picture->height);
}

} // namespace

// Resources set here take precedence over the client's own in heroMenuResources; setting an empty
// handle returns to the client's.
void setHeroMenuResources(const eng::Handle<ResourceManager>& resources) { heroInstalledResources() = resources; }

// May return an empty handle, when nothing was installed and there is no client. Callers in this
// file check for that.
eng::Handle<ResourceManager> heroMenuResources(Client* client) {
    if (heroInstalledResources()) return heroInstalledResources();
    return client ? client->getResourceManager() : eng::Handle<ResourceManager>();
}

// An empty handle for an empty id, which is what the lists report when nothing is selected, or
// when there are no resources to look in.
eng::Handle<CharacterCGO> findHeroDefinition(Client* client, const std::string& heroId) {
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    if (!resources || heroId.empty()) return eng::Handle<CharacterCGO>();
    return resources->getCGO<CharacterCGO>(heroId);
}

// Accepts an empty handle and answers false, so a lookup's result can be passed straight in.
// Heroes flagged as alternates or without a sheet name get no portrait in the hero dialog.
bool isShownHero(const eng::Handle<CharacterCGO>& hero) {
    return hero && !hero->isAltCharacter && !hero->characterSheet.name.empty();
}

// Portraits

CharacterPortrait::CharacterPortrait(int pictureKind, Gwen::Controls::Base* parent)
    : TexturedRect(parent, ""), kind(pictureKind), overlay(nullptr) {}

// Each kind picks one of three pictures stored under the same base name: for base "x", kind 1
// gives "x.crop.01". The dead overlay uses the same suffixes, so its picture matches the
// portrait's kind. An unknown kind gives an empty name.
std::string CharacterPortrait::pictureName(const std::string& base) const {
    switch (kind) {
    case 0: return base + ".full";
    case 1: return base + ".crop.01";
    case 2: return base + ".crop.02";
    default: return std::string();
    }
}

// The full id is kept in heroId, while the picture is looked up under what stripNumberSuffix makes
// of it.
void CharacterPortrait::setCharacter(const std::string& id) {
    heroId = id;
    setTexture(TextureAtlas::getTexture(pictureName(stripNumberSuffix(id)), ""));
    Invalidate();
}

// The overlay pointer doubles as the dead flag: set while the hero is shown dead, null otherwise.
// Calling this again with the same flag changes nothing.
void CharacterPortrait::setDead(bool dead) {
    if (dead) {
        if (overlay) return;
        setSaturation(0.0f);
        overlay = new Gwen::Controls::ImagePanel(this);
        overlay->SetMouseInputEnabled(false);
        // Hidden until Layout has given it its bounds.
        overlay->Hide();
        overlayImage = TextureAtlas::getTexture(pictureName("overlay.dead"), "");
        UIResources::setImageFromSubTex(overlay, overlayImage, false, false);
        Invalidate();
    } else if (overlay) {
        setSaturation(1.0f);
        overlay->Hide();
        // Deletion is deferred, and the pointer is cleared at once so that Layout no longer
        // touches the overlay.
        overlay->DelayedDelete();
        overlay = nullptr;
        overlayImage = eng::Handle<eng::SubTex>();
    }
}

// Fits the dead overlay into the padded bounds at its own aspect ratio and centres it. Two
// candidates are tried, full height and full width, and one that sticks out is marked -1. In 100 x
// 100 with ratio 0.5, full height gives 50 x 100, full width would give 100 x 200 and is dropped,
// and the overlay lands at x offset 25.
void CharacterPortrait::Layout(Gwen::Skin::Base* skin) {
    TexturedRect::Layout(skin);
    if (!overlay) return;
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    const float r = heroAspectOf(overlayImage) > 0.0f ? heroAspectOf(overlayImage) : 1.0f;
    int aw = static_cast<int>(pb.h * r), ah = pb.h;
    if (aw > pb.w) aw = ah = -1;
    int bw = pb.w, bh = static_cast<int>(pb.w / r);
    if (bh > pb.h) bw = bh = -1;
    int w, h;
    // Compares the candidates' areas, with -1 losing against a valid one. The products are taken
    // as long long so that large bounds cannot overflow an int.
    if (static_cast<long long>(pb.h) * aw >= static_cast<long long>(bh) * pb.w) {
        w = aw;
        h = ah;
    } else {
        w = bw;
        h = bh;
    }
    // A control never gets a negative size, even when the padded bounds are empty.
    w = std::max(w, 0);
    h = std::max(h, 0);
    overlay->SetBounds(pb.x + (pb.w - w) / 2, pb.y + (pb.h - h) / 2, w, h);
    if (overlay->IsHidden()) overlay->Show();
}

// Hero buttons

CharacterButton::CharacterButton(const std::string& id, const std::string& toolTip, Gwen::Controls::Base* parent,
                                 const std::string& name)
    : SkinnedButton(parent, name),
      heroId(id),
      normalFrame(TextureAtlas::getTexture("button.character.normal", "")),
      hoverFrame(TextureAtlas::getTexture("button.character.hover", "")),
      downFrame(TextureAtlas::getTexture("button.character.down", "")) {
    // Frame, portrait and selection mark each fill the button and ignore the mouse, so that
    // presses and hovering reach the button itself.
    framePanel = new Gwen::Controls::ImagePanel(this);
    framePanel->SetDock(Gwen::Pos::Fill);
    framePanel->SetMouseInputEnabled(false);
    portrait = new CharacterPortrait(1, this);
    portrait->SetDock(Gwen::Pos::Fill);
    portrait->SetMouseInputEnabled(false);
    portrait->Hide();
    selectionMark = new Gwen::Controls::ImagePanel(this);
    UIResources::setImageFromSubTex(selectionMark, TextureAtlas::getTexture("button.character.selected", ""), false,
                                    false);
    selectionMark->SetDock(Gwen::Pos::Fill);
    selectionMark->SetMouseInputEnabled(false);
    selectionMark->Hide();
    // The normal frame picture gives the button its natural size; the two keep-aspect setters
    // later scale from the same picture.
    SetSize(normalFrame->width, normalFrame->height);
    // A button made with an empty id stays a bare frame without portrait or tool tip.
    if (!heroId.empty()) {
        portrait->setCharacter(heroId);
        portrait->Show();
        SetToolTip(toolTip);
    }
    updateFrame();
}

// The base class handles the event first because updateFrame reads the pressed, hovered and
// toggled state it leaves behind. The other overrides below keep the same order.
void CharacterButton::OnMouseClickLeft(int x, int y, bool down) {
    SkinnedButton::OnMouseClickLeft(x, y, down);
    updateFrame();
}

void CharacterButton::OnTouch(unsigned int touchId, int x, int y, bool down) {
    SkinnedButton::OnTouch(touchId, x, y, down);
    updateFrame();
}

void CharacterButton::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    updateFrame();
}

void CharacterButton::SetToggleState(bool on) {
    SkinnedButton::SetToggleState(on);
    updateFrame();
}

void CharacterButton::playHoverSound(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateFrame();
}

void CharacterButton::onHoverLeave(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateFrame();
}

// Falls back to a square when the frame has no usable size. With a frame of 80 x 100 the ratio is
// 0.8, so a width of 40 gives a height of 50.
void CharacterButton::setWidthKeepAspect(int w) {
    const float r = heroAspectOf(normalFrame) > 0.0f ? heroAspectOf(normalFrame) : 1.0f;
    SetSize(w, static_cast<int>(w / r));
}

// The counterpart for a given height; the hero list uses it to fit the buttons to its row.
void CharacterButton::setHeightKeepAspect(int h) {
    const float r = heroAspectOf(normalFrame) > 0.0f ? heroAspectOf(normalFrame) : 1.0f;
    SetSize(static_cast<int>(r * h), h);
}

// Pressed wins over hovered, and hovered over normal. shownFrame remembers the picture in place,
// so the many events that end here replace it only when it differs.
void CharacterButton::updateFrame() {
    const eng::Handle<eng::SubTex>& frame = IsDepressed() ? downFrame : IsHovered() ? hoverFrame : normalFrame;
    if (frame != shownFrame) {
        shownFrame = frame;
        UIResources::setImageFromSubTex(framePanel, frame, false, false);
    }
    if (GetToggleState()) {
        selectionMark->Show();
        // The portrait covers the same area, so the mark has to be raised above it to be seen.
        selectionMark->BringToFront();
    } else {
        selectionMark->Hide();
    }
}

// The hero list

CharacterScrollControl::CharacterScrollControl(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), maxVisibleButtons(6), skin(menuSkin), client(owner), selectedButton(nullptr) {
    SetScroll(true, false);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(1, 1, 1, 1));
    GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
}

// heroIds is kept sorted and runs parallel to buttons: index i in one belongs to index i in the
// other, so insertions and removals must touch both. For a hero already listed, just the dead
// state is updated, which is how the model's repeated announcements arrive.
void CharacterScrollControl::addCharacter(const std::string& heroId, bool dead) {
    auto at = std::lower_bound(heroIds.begin(), heroIds.end(), heroId);
    const std::size_t index = static_cast<std::size_t>(at - heroIds.begin());
    CharacterButton* button;
    if (at != heroIds.end() && *at == heroId) {
        button = buttons[index];
    } else {
        heroIds.insert(at, heroId);
        const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
        // Without a definition the id itself serves as the tool tip.
        const std::string tip = hero ? hero->characterSheet.name : heroId;
        // Named after its hero, so that a listing of the screen tells the heroes apart.
        button = new CharacterButton(heroId, tip, this, heroId);
        button->pressEvent.AddControl(this, &CharacterScrollControl::onButtonPressed);
        buttons.insert(buttons.begin() + static_cast<std::ptrdiff_t>(index), button);
    }
    button->getPortrait()->setDead(dead);
    button->getPortrait()->Show();
    Invalidate();
}

// An unknown id is ignored apart from the new layout.
void CharacterScrollControl::removeCharacter(const std::string& heroId) {
    auto at = std::lower_bound(heroIds.begin(), heroIds.end(), heroId);
    if (at != heroIds.end() && *at == heroId) {
        const std::size_t index = static_cast<std::size_t>(at - heroIds.begin());
        CharacterButton* button = buttons[index];
        // The selection never outlives its button: cleared (and announced) before it goes.
        if (button == selectedButton) select(nullptr);
        heroIds.erase(at);
        buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(index));
        // Hidden at once, because the deferred deletion leaves the button in place for a while.
        button->Hide();
        button->DelayedDelete();
    }
    Invalidate();
}

// An empty or unknown id clears the selection. Asking for the hero already selected does nothing
// and sends no event.
void CharacterScrollControl::selectCharacter(const std::string& heroId) {
    if (heroId == getSelectedCharacter()) return;
    CharacterButton* button = nullptr;
    auto at = std::lower_bound(heroIds.begin(), heroIds.end(), heroId);
    // lower_bound finds the first id not less than heroId, so the match still has to be checked:
    // looking for "b" in {"a", "c"} stops at "c".
    if (!heroId.empty() && at != heroIds.end() && *at == heroId) button = buttons[at - heroIds.begin()];
    select(button);
}

std::string CharacterScrollControl::getSelectedCharacter() const {
    return selectedButton ? selectedButton->getCharacter() : std::string();
}

void CharacterScrollControl::onButtonPressed(Gwen::Controls::Base* control) {
    select(dynamic_cast<CharacterButton*>(control));
}

// The single place where the selection changes, for presses, calls and removals alike. At most one
// button is toggled, and the event carries the hero's id, or an empty string once nothing is
// selected. The new state is in place before listeners run.
void CharacterScrollControl::select(CharacterButton* button) {
    if (button == selectedButton) return;
    if (selectedButton) selectedButton->SetToggleState(false);
    selectedButton = button;
    if (button) button->SetToggleState(true);
    Gwen::Event::Information information;
    information.String = button ? button->getCharacter() : std::string();
    onCharacterSelected.CallWithInfo(this, information);
}

// Sets the buttons side by side at the height left above the scroll bar; their widths follow from
// their frame's aspect. Three buttons 50 wide with a gap of 3 start at 0, 53 and 106, and the
// inner panel becomes 156 wide.
void CharacterScrollControl::layoutButtons() {
    Gwen::Controls::Base* inner = GetInnerPanel();
    const Gwen::Rect r = GetRenderBounds();
    Gwen::Controls::HorizontalScrollBar* bar = GetHScroll();
    const int rowHeight = r.h - (bar->IsHidden() ? 0 : bar->Height());
    const int gap = heroScaled(3.0f, GetScale());
    int x = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        CharacterButton* button = buttons[i];
        button->setHeightKeepAspect(rowHeight);
        if (i > 0) x += gap;
        button->SetPos(x, r.y);
        x += button->Width();
    }
    inner->SetSize(x, rowHeight);
}

// Height is given from outside and width follows from it. The list ends up as wide as its visible
// buttons: six of 50 with gaps of 3 make 6 * 50 + 5 * 3 = 315. With fewer heroes than
// maxVisibleButtons, it shrinks to those it has.
void CharacterScrollControl::Layout(Gwen::Skin::Base* skin) {
    TouchScrollControl::Layout(skin);
    Gwen::Controls::Base* inner = GetInnerPanel();
    inner->SetHeight(GetRenderBounds().h);
    const bool barHidden = GetHScroll()->IsHidden();
    layoutButtons();
    UpdateScrollBars();
    // Showing or hiding the bar changes the row height and with it the widths of the buttons, so
    // they are laid out once more when the bar's visibility flipped.
    if (GetHScroll()->IsHidden() != barHidden) layoutButtons();
    const Gwen::Rect& innerBounds = inner->GetInnerBounds();
    inner->SetPos(innerBounds.x, innerBounds.y);
    inner->SetHeight(innerBounds.h);
    inner->SizeToChildren(true, false);
    TouchScrollControl::Layout(skin);
    // An empty list keeps its size, since there is no button to measure.
    if (buttons.empty()) return;
    const int v = std::min(static_cast<int>(buttons.size()), maxVisibleButtons);
    const int gap = heroScaled(3.0f, GetScale());
    if (SetSize(v * buttons.front()->Width() + (v - 1) * gap, Height()) && GetParent()) GetParent()->Invalidate();
}

// Corrects the base class's verdict after it has run: if the rightmost child still ends within the
// control, the content is declared to fit and moved back to the left edge. Without the move it
// could stay scrolled with no bar to bring it back.
void CharacterScrollControl::UpdateScrollBars() {
    TouchScrollControl::UpdateScrollBars();
    int contentWidth = 0;
    for (Gwen::Controls::Base* child : GetInnerPanel()->GetChildren()) contentWidth = std::max(contentWidth, child->Right());
    if (m_horizontalOverflow && contentWidth <= Width()) {
        SetHorizontalContentFits(true);
        GetInnerPanel()->SetPos(0, GetInnerPanel()->Y());
    }
}

// Reports the scroll position as a whole percentage, or -1 when there is nothing to scroll. A bar
// halfway along sends 50. The hero bar sets its arrows from this number.
void CharacterScrollControl::OnChildBoundsChanged(Gwen::Rect oldBounds, Gwen::Controls::Base* child) {
    TouchScrollControl::OnChildBoundsChanged(oldBounds, child);
    Gwen::Event::Information information;
    information.Integer = m_horizontalOverflow ? static_cast<int>(GetHScroll()->GetScrolledAmount() * 100.0f) : -1;
    onScrollChanged.CallWithInfo(this, information);
}

// The hero bar

CharacterBar::CharacterBar(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "") {
    list = new CharacterScrollControl(skin, client, this);
    list->onCharacterSelected.AddInfoNoData(this, &CharacterBar::relaySelection);
    list->onScrollChanged.AddInfoNoData(this, &CharacterBar::onScroll);
    leftArrow = new ArrowButton(false, this);
    leftArrow->pressEvent.AddVoid(this, &CharacterBar::onLeft);
    rightArrow = new ArrowButton(true, this);
    rightArrow->pressEvent.AddVoid(this, &CharacterBar::onRight);
    // Both arrows start disabled, until the list's first scroll report says which way it can move.
    leftArrow->SetDisabled(true);
    rightArrow->SetDisabled(true);
}

// Adding a hero can widen the list, so the bar and its parent are laid out again as well.
void CharacterBar::characterAdded(const std::string& heroId, bool dead) {
    list->addCharacter(heroId, dead);
    Invalidate();
    if (GetParent()) GetParent()->Invalidate();
}

void CharacterBar::characterRemoved(const std::string& heroId) {
    list->removeCharacter(heroId);
    Invalidate();
    if (GetParent()) GetParent()->Invalidate();
}

void CharacterBar::relaySelection(const Gwen::Event::Information& information) {
    onCharacterSelected.CallWithInfo(this, information);
}

// 0 is the left end and disables the left arrow, 100 is the right end and disables the right one,
// and -1 disables both.
void CharacterBar::onScroll(const Gwen::Event::Information& information) {
    const int p = information.Integer;
    leftArrow->SetDisabled(p < 0 || p == 0);
    rightArrow->SetDisabled(p < 0 || p == 100);
}

// One step moves by one button. With ten heroes and six visible, four are out of view and a step
// is 1 / 4 of the bar's range. When all fit, the early return also avoids dividing by zero.
void CharacterBar::scrollBy(int steps) {
    const int n = static_cast<int>(list->getButtons().size());
    const int v = std::min(n, list->maxVisibleButtons);
    if (n == 0 || n == v) return;
    Gwen::Controls::HorizontalScrollBar* bar = list->GetHScroll();
    const float position = bar->GetScrolledAmount() + static_cast<float>(steps) / static_cast<float>(n - v);
    // Clamped to the bar's range of 0 to 1, so a step near an end stops there.
    bar->SetScrolledAmount(std::max(0.0f, std::min(1.0f, position)), true);
}

void CharacterBar::onLeft() { scrollBy(-1); }

void CharacterBar::onRight() { scrollBy(1); }

// Centres arrow, list and arrow as one group. With a width of 500, arrows of 40, gaps of 5 and a
// list of 315, the left arrow starts at (500 - 90 - 315) / 2 = 47, the list at 92 and the right
// arrow at 412.
void CharacterBar::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect r = GetRenderBounds();
    const float s = GetScale();
    const int gap = heroScaled(5.0f, s);
    const int a = static_cast<int>(0.66f * r.h);
    leftArrow->setHeightKeepAspect(a);
    const int w = leftArrow->Width();
    const int l = list->Width();
    const int y = r.y + (r.h - a) / 2;
    leftArrow->SetBounds(r.x + (r.w - 2 * (w + gap) - l) / 2, y, w, a);
    list->SetBounds(leftArrow->Right() + gap, 0, l, r.h);
    rightArrow->SetBounds(list->Right() + gap, y, w, a);
}

// Descriptions

AbilityDetails::AbilityDetails(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "AbilityDetails"), opacity(1.0f), skin(menuSkin) {
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel);
    descriptionLabel = new Gwen::Controls::Label(this, "DescriptionLabel");
    UIResources::applyStyle(descriptionLabel);
    descriptionLabel->SetWrap(true);
    icon = new Gwen::Controls::ImagePanel(this);
    SetPadding(Gwen::Padding(5, 5, 5, 5));
}

void AbilityDetails::setAbility(const AbilityDescriptionTable& ability) {
    UIResources::setImageFromSubTex(icon, TextureAtlas::getTexture("tablet.button.icon." + ability.iconName, ""),
                                    false, false);
    icon->Show();
    nameLabel->SetText(ability.name);
    descriptionLabel->SetText(ability.description);
    Invalidate();
}

// Hides the icon instead of replacing its picture; setAbility shows it again.
void AbilityDetails::clear() {
    icon->Hide();
    nameLabel->SetText("");
    descriptionLabel->SetText("");
    Invalidate();
}

// The icon is a square three name lines high, with the texts to its right. A name 20 high gives an
// icon of 60; a description 90 high then makes the content max(20 + 90, 60) = 110.
void AbilityDetails::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const float s = GetScale();
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    nameLabel->SizeToContents();
    const int side = 3 * nameLabel->Height();
    icon->SetBounds(pb.x, pb.y, side, side);
    const int gap = heroScaled(10.0f, s);
    nameLabel->SetBounds(icon->Right() + gap, pb.y, pb.w - gap - side, nameLabel->Height());
    // A wrapped label's height depends on its width, so the width is set before the label is sized
    // to its text.
    descriptionLabel->SetWidth(nameLabel->Width());
    descriptionLabel->SizeToContents();
    descriptionLabel->SetPos(nameLabel->X(), nameLabel->Bottom());
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    const int height = p.top + p.bottom + std::max(descriptionLabel->Bottom() - pb.y, side);
    if (SetSize(Width(), height) && GetParent()) GetParent()->Invalidate();
}

// Without a skin nothing is drawn. The opacity is clamped after conversion, so values outside 0 to
// 1 cannot wrap round in the colour: 0.5 gives 127, and 1.5 gives 255.
void AbilityDetails::RenderUnder(Gwen::Skin::Base*) {
    if (!skin) return;
    const int alpha = std::max(0, std::min(255, static_cast<int>(opacity * 255.0f)));
    skin->drawFrame(GetRenderBounds(), FrameGoalDescription, Gwen::Color(255, 255, 255, alpha));
}

CharacterDetails::CharacterDetails(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "CharacterDetails") {
    descriptionLabel = new Gwen::Controls::Label(this, "DescriptionLabel");
    UIResources::applyStyle(descriptionLabel);
    descriptionLabel->SetWrap(true);
    technicalLabel = new Gwen::Controls::Label(this, "TechnicalDescriptionLabel");
    UIResources::applyStyle(technicalLabel);
    technicalLabel->SetWrap(true);
    primary = new AbilityDetails(skin, this);
    secondary = new AbilityDetails(skin, this);
    SetPadding(Gwen::Padding(0, 0, 0, 0));
}

// An empty handle blanks all four parts, so deselecting a hero leaves no text behind.
void CharacterDetails::setCharacter(const eng::Handle<CharacterCGO>& hero) {
    if (hero) {
        descriptionLabel->SetText(hero->characterSheet.description);
        technicalLabel->SetText(hero->characterSheet.technicalDescription);
        primary->setAbility(hero->characterSheet.primaryAbility);
        secondary->setAbility(hero->characterSheet.secondaryAbility);
    } else {
        descriptionLabel->SetText("");
        technicalLabel->SetText("");
        primary->clear();
        secondary->clear();
    }
    // New texts change the heights of the children as well as this panel's, so both levels are
    // laid out again.
    Invalidate();
    InvalidateChildren(true);
}

// Stacks the parts and then takes on the resulting height. The two ability panels set their own
// heights in their layouts and invalidate this one when they change, so their current heights can
// be used here.
void CharacterDetails::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    const int gap = heroScaled(15.0f, GetScale());
    descriptionLabel->SetWidth(pb.w);
    descriptionLabel->SizeToContents();
    descriptionLabel->SetPos(pb.x, pb.y);
    int bottom = descriptionLabel->Bottom();
    const bool technical = !technicalLabel->GetText().empty();
    // An empty technical text gives up its gap as well as its line, because bottom then still
    // refers to the description.
    technicalLabel->SetHidden(!technical);
    if (technical) {
        technicalLabel->SetWidth(pb.w);
        technicalLabel->SizeToContents();
        technicalLabel->SetPos(pb.x, bottom + gap);
        bottom = technicalLabel->Bottom();
    }
    primary->SetBounds(pb.x, bottom + gap, pb.w, primary->Height());
    secondary->SetBounds(pb.x, primary->Bottom() + gap, pb.w, secondary->Height());
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    if (SetSize(Width(), p.top + p.bottom + (secondary->Bottom() - pb.y)) && GetParent()) GetParent()->Invalidate();
}

// The relic list

RelicScrollControl::RelicScrollControl(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), maxVisibleRows(3), skin(menuSkin), client(owner) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(0, 0, 0, 0));
    GetInnerPanel()->SetPadding(Gwen::Padding(0, 0, 0, 0));
    sheet = new ButtonRelicSheet(skin, heroMenuResources(client), this, 3);
    sheet->onSelectionChanged.AddInfoNoData(this, &RelicScrollControl::relaySelected);
    sheet->onLockedRelicPressed.AddInfoNoData(this, &RelicScrollControl::relayDetails);
}

void RelicScrollControl::relaySelected(const Gwen::Event::Information& information) {
    onRelicSelected.CallWithInfo(this, information);
}

void RelicScrollControl::relayDetails(const Gwen::Event::Information& information) {
    onRelicDetailsRequested.CallWithInfo(this, information);
}

// The vertical counterpart of the hero list's correction: if the lowest child still ends within
// the control, the content counts as fitting and moves back to the top.
void RelicScrollControl::UpdateScrollBars() {
    TouchScrollControl::UpdateScrollBars();
    int contentHeight = 0;
    for (Gwen::Controls::Base* child : GetInnerPanel()->GetChildren())
        contentHeight = std::max(contentHeight, child->Bottom());
    if (m_verticalOverflow && contentHeight <= Height()) {
        SetVerticalContentFits(true);
        GetInnerPanel()->SetPos(GetInnerPanel()->X(), 0);
    }
}

// Gives the sheet the inner width, lets it find its height and repeats the base layout with that
// height. The control itself then takes the height the sheet reports for at most maxVisibleRows
// rows, and the rest is reached by scrolling.
void RelicScrollControl::Layout(Gwen::Skin::Base* skin) {
    TouchScrollControl::Layout(skin);
    const Gwen::Rect& inner = GetInnerPanel()->GetInnerBounds();
    sheet->SetPos(inner.x, inner.y);
    sheet->SetWidth(inner.w);
    sheet->SizeToChildren(false, true);
    TouchScrollControl::Layout(skin);
    const Gwen::Point size = sheet->getSizeForWidth(Width(), maxVisibleRows);
    if (SetSize(Width(), size.y) && GetParent()) GetParent()->Invalidate();
}

// Stats

CharacterStatsPanel::BaseStat::BaseStat(const std::string& name, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), baseValue(0.0f), bonusFactor(0.0f), bonusDelta(0.0f) {
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel, "CharacterStatsPanel.NameLabel");
    nameLabel->SetAlignment(Gwen::Pos::Left);
    nameLabel->SetText(name);
    valueLabel = new Gwen::Controls::Label(this, "ValueLabel");
    UIResources::applyStyle(valueLabel, "CharacterStatsPanel.ValueLabel");
    valueLabel->SetAlignment(Gwen::Pos::Right);
    // The text gives the label a size before the first refresh puts a real value in.
    valueLabel->SetText("00000");
    valueLabel->SizeToContents();
    bonusLabel = new Gwen::Controls::Label(this, "BonusLabel");
    UIResources::applyStyle(bonusLabel, "CharacterStatsPanel.BonusLabel");
    bonusLabel->SetAlignment(Gwen::Pos::Left);
    bonusLabel->SetText("00000");
    bonusLabel->SizeToContents();
    bonusLabel->Hide();
}

// Shows the base value with its bonus applied, and next to it the difference a pending change
// would make. A base of 100 with a factor of 0.1 reads "110"; a bonusDelta of 10 adds "+10".
void CharacterStatsPanel::BaseStat::refresh() {
    const float value = (bonusFactor + 1.0f) * baseValue;
    // Values below 10 get one decimal and larger ones are cut to whole numbers: 9.5 stays "9.5",
    // 12.7 becomes "12". The bonus follows the value's choice, so both are shown with the same
    // precision.
    const bool small = std::fabs(value) < 10.0f;
    valueLabel->SetText(small ? heroFormatted("%.1f", value) : heroFormattedInt("%d", static_cast<int>(value)));
    // A tolerance rather than a test for zero, because the difference of two float products may
    // miss zero by a little.
    if (std::fabs(bonusDelta) < 0.001f) {
        bonusLabel->Hide();
        bonusLabel->SetTextColorOverride(Gwen::Color(0, 0, 0, 0));
        bonusLabel->SetText("");
    } else {
        bonusLabel->SetTextColorOverride(heroBonusColour(bonusDelta));
        bonusLabel->SetText(small ? heroFormatted("%+.1f", bonusDelta)
                                  : heroFormattedInt("%+d", static_cast<int>(bonusDelta)));
        bonusLabel->Show();
    }
    Invalidate();
}

// Half of the width goes to the name and a quarter each to value and bonus: 200 splits into 100,
// 50 and 50. A common height keeps the three on one line.
void CharacterStatsPanel::BaseStat::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    nameLabel->SizeToContents();
    valueLabel->SizeToContents();
    bonusLabel->SizeToContents();
    const int h = std::max(nameLabel->Height(), std::max(valueLabel->Height(), bonusLabel->Height()));
    nameLabel->SetBounds(pb.x, pb.y, pb.w / 2, h);
    valueLabel->SetBounds(nameLabel->Right(), pb.y, pb.w / 4, h);
    bonusLabel->SetBounds(valueLabel->Right(), pb.y, pb.w / 4, h);
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    if (SetSize(Width(), p.top + p.bottom + h) && GetParent()) GetParent()->Invalidate();
}

CharacterStatsPanel::UpgradeStat::UpgradeStat(const std::string& name, const std::string& stat,
                                              Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""),
      fullImage(TextureAtlas::getTexture("icon." + stat + ".full", "")),
      emptyImage(TextureAtlas::getTexture("icon." + stat + ".empty", "")) {
    nameLabel = new Gwen::Controls::Label(this, "NameLabel");
    UIResources::applyStyle(nameLabel, "CharacterStatsPanel.NameLabel");
    nameLabel->SetAlignment(Gwen::Pos::Left);
    nameLabel->SetText(name);
    for (int i = 0; i < 5; ++i) {
        pips[i] = new Gwen::Controls::ImagePanel(this);
        // shown holds the picture each pip currently has, so setLevel can replace only those that
        // differ.
        shown[i] = emptyImage;
        UIResources::setImageFromSubTex(pips[i], emptyImage, false, false);
    }
}

// Fills the first level pips and empties the rest. Levels are clamped to 0 to 5, so level 7 fills
// all five.
void CharacterStatsPanel::UpgradeStat::setLevel(int level) {
    const int clamped = static_cast<int>(std::max(0.0f, std::min(5.0f, static_cast<float>(level))));
    for (int i = 0; i < 5; ++i) {
        const eng::Handle<eng::SubTex>& image = i < clamped ? fullImage : emptyImage;
        if (shown[i] == image) continue;
        shown[i] = image;
        UIResources::setImageFromSubTex(pips[i], image, false, false);
    }
}

void CharacterStatsPanel::UpgradeStat::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    nameLabel->SizeToContents();
    const int h = nameLabel->Height();
    // The five square pips end at three quarters of the width, where the value column of the rows
    // above ends. With a width of 200 and a height of 20 they start at 150 - 100 = 50 and end at
    // 150.
    const int first = pb.x + (3 * pb.w) / 4 - 5 * h;
    for (int i = 0; i < 5; ++i) pips[i]->SetBounds(first + i * h, pb.y, h, h);
    nameLabel->SetBounds(pb.x, pb.y, first - pb.x, h);
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    if (SetSize(Width(), p.top + p.bottom + h) && GetParent()) GetParent()->Invalidate();
}

CharacterStatsPanel::CharacterStatsPanel(MenuSkin* menuSkin, Client* owner, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "CharacterStatsPanel"), skin(menuSkin), client(owner), showUpgrades(true) {
    statsTitle = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(statsTitle, "CharacterStatsPanel.TitleLabel");
    statsTitle->SetText("HERO STATS");
    health = new BaseStat("Health", this);
    energy = new BaseStat("Energy", this);
    moveSpeed = new BaseStat("Move Speed", this);
    combatSpeed = new BaseStat("Combat Speed", this);
    dps = new BaseStat("DPS", this);
    defense = new BaseStat("Defense", this);
    upgradesTitle = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(upgradesTitle, "CharacterStatsPanel.TitleLabel");
    upgradesTitle->SetText("UPGRADES");
    healthUpgrade = new UpgradeStat("Health", "health", this);
    attackUpgrade = new UpgradeStat("Attack", "attack", this);
}

// Clears the bonus factors along with the values, so nothing of the previous hero is left when the
// next one lacks data.
void CharacterStatsPanel::reset() {
    for (BaseStat* row : {health, energy, moveSpeed, combatSpeed, dps, defense}) {
        row->baseValue = row->bonusFactor = row->bonusDelta = 0.0f;
        row->refresh();
    }
    healthUpgrade->setLevel(0);
    attackUpgrade->setLevel(0);
}

// Looks up the hero's levels and bonuses, shows them and hands the levels back to the caller. The
// outputs are zeroed first, so an absent model or an unknown hero gives levels and bonuses of 0.
// Call it after setCharacter, whose reset would wipe the bonus factors set here.
void CharacterStatsPanel::setUpgrades(const CharacterConfigModel* model, const std::string& heroId, int& attack,
                                      int& health) {
    attack = health = 0;
    float attackBonus = 0.0f, healthBonus = 0.0f;
    if (model) {
        model->getUpgrades(heroId, attack, health);
        model->getUpgradeBonuses(heroId, attackBonus, healthBonus);
    }
    attackUpgrade->setLevel(attack);
    dps->bonusFactor = attackBonus;
    healthUpgrade->setLevel(health);
    // The parameter hides the member of the same name, hence this->.
    this->health->bonusFactor = healthBonus;
    dps->refresh();
    this->health->refresh();
}

// Fills the rows from the hero's definition and its default primary attack. If either is missing,
// the rows stay at zero. DPS is damage over the attack's duration, so 30 damage in 0.5 gives 60,
// and a duration of zero or less gives 0 instead of dividing. A damageReduction of 0.25 is shown
// as 25.
void CharacterStatsPanel::setCharacter(const eng::Handle<CharacterCGO>& hero) {
    reset();
    if (!hero) return;
    const std::string attackId = hero->abilityTable.primaryAbility.defaultAbility;
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    const eng::Handle<AttackAbilityCGO> attack =
        resources && !attackId.empty() ? resources->getCGO<AttackAbilityCGO>(attackId) : eng::Handle<AttackAbilityCGO>();
    if (!attack) {
        ENG_LOG_ERROR(characterConfiguratorLogger, "Failed to get attack CGO using id \"%s\"", attackId);
        return;
    }
    const auto set = [](BaseStat* row, float value) {
        row->baseValue = value;
        row->refresh();
    };
    set(health, static_cast<float>(hero->health));
    set(energy, static_cast<float>(hero->energyConfig.energyCapacity));
    set(moveSpeed, hero->speed);
    set(combatSpeed, hero->speed * attack->busySpeed);
    set(dps, attack->performDuration > 0.0f ? hero->primaryDamage / attack->performDuration : 0.0f);
    set(defense, hero->damageReduction * 100.0f);
}

// Each row is placed at the bottom of the one before. last ends on the lowest row in use, so with
// showUpgrades off the panel's height stops at the defense row and the upgrade part takes no
// space.
void CharacterStatsPanel::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect pb = UIResources::getPaddedBounds(this);
    const int gap = heroScaled(10.0f, GetScale());
    statsTitle->SizeToContents();
    statsTitle->SetBounds(pb.x, pb.y, pb.w, statsTitle->Height());
    Gwen::Controls::Base* last = statsTitle;
    for (BaseStat* row : {health, energy, moveSpeed, combatSpeed, dps, defense}) {
        row->SetBounds(pb.x, last->Bottom(), pb.w, row->Height());
        last = row;
    }
    if (showUpgrades) {
        upgradesTitle->SizeToContents();
        upgradesTitle->SetBounds(pb.x, defense->Bottom() + gap, pb.w, upgradesTitle->Height());
        healthUpgrade->SetBounds(pb.x, upgradesTitle->Bottom(), pb.w, healthUpgrade->Height());
        attackUpgrade->SetBounds(pb.x, healthUpgrade->Bottom(), pb.w, attackUpgrade->Height());
        last = attackUpgrade;
    }
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    SetSize(Width(), p.top + p.bottom + (last->Bottom() - pb.y));
}

// Dialog frames

HeroDialogFrame::Content::Content(HeroDialogFrame* owner) : Gwen::Controls::Base(owner, ""), dialog(owner) {}

// The base layout runs first; the dialog then places the children by its own rules.
void HeroDialogFrame::Content::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    dialog->layoutContent(this);
}

HeroDialogFrame::HeroDialogFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : PopupFrame(skin, parent, name), modal(nullptr) {
    const Gwen::Margin margin = content->GetMargin();
    // The margin is saved before this and passed on to the new panel. Deriving dialogs create
    // their controls in content after this constructor, so those land in the new panel.
    delete content;
    content = new Content(this);
    content->SetMargin(margin);
    SetKeyboardInputEnabled(true);
}

HeroDialogFrame::~HeroDialogFrame() {
    // Deleted on its own, the dialog leaves an empty cover behind, which goes at the canvas's next
    // step. Deleted by its cover (the cover takes a child out of its list before deleting it), the
    // cover is going already.
    if (modal) {
        // Finding this dialog among the cover's children shows that the cover is not the one
        // deleting it, so the cover still has to be removed.
        const auto& children = modal->GetChildren();
        if (std::find(children.begin(), children.end(), this) != children.end()) modal->DelayedDelete();
        modal = nullptr;
    }
}

// Moves the dialog under a new cover on the canvas. Does nothing when a cover exists or there is
// no canvas yet, so it can be called on each show.
void HeroDialogFrame::ensureModal() {
    if (modal) return;
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    modal = new Gwen::ControlsInternal::Modal(canvas, "");
    SetParent(modal);
}

// Showing puts the cover in place before the dialog appears, then gives the dialog focus and the
// top position. Hiding undoes this in a set order: the dialog first moves to the cover's parent,
// because the cover's deletion would otherwise take it along.
void HeroDialogFrame::SetHidden(bool hidden) {
    if (!hidden) {
        ensureModal();
        PopupFrame::SetHidden(false);
        Focus();
        BringToFront();
        return;
    }
    if (modal) {
        SetParent(modal->GetParent());
        modal->DelayedDelete();
        modal = nullptr;
    }
    PopupFrame::SetHidden(true);
}

void HeroDialogFrame::Show() {
    ensureModal();
    SetHidden(false);
    // Scaled after it is shown, by which time the dialog has its final parent.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Sets the panel's height and wraps the frame round it, margins included: a panel 300 high with
// margins of 10 above and below gives a frame of 320. An unchanged size returns early, which keeps
// layoutContent and the frame from laying each other out endlessly.
void HeroDialogFrame::fitToContent(Gwen::Controls::Base* panel, int height) {
    if (!panel->SetSize(panel->Width(), height)) return;
    const Gwen::Margin& m = panel->GetMargin();
    SetSize(panel->Width() + m.left + m.right, panel->Height() + m.top + m.bottom);
    Invalidate();
}

void HeroDialogFrame::centreInParent() {
    Gwen::Controls::Base* parent = GetParent();
    if (!parent) return;
    SetPos(parent->X() + (parent->Width() - Width()) / 2, parent->Y() + (parent->Height() - Height()) / 2);
}

// Portrait slides

PortraitSlide::PortraitSlide(HeroDialogFrame* owner)
    : slidingPortrait(nullptr), currentPortrait(nullptr), slideTime(0.0f), dialog(owner) {}

// Makes portrait the target and returns true if the caller has to start an updater. A visible
// current portrait slides out first; with none, the new one slides in directly. During a running
// slide only the target changes, and the updater already at work picks it up, so no second one is
// started. A null portrait just slides the old one out.
bool PortraitSlide::choose(CharacterPortrait* portrait) {
    const bool running = slidingPortrait != nullptr;
    if (!running && currentPortrait && !currentPortrait->IsHidden()) slidingPortrait = currentPortrait;
    currentPortrait = portrait;
    if (!slidingPortrait && portrait && portrait->IsHidden()) slidingPortrait = portrait;
    if (running || !slidingPortrait) return false;
    slideTime = 0.0f;
    return true;
}

// Moves the sliding portrait one step and returns true once nothing is left to slide. The
// direction is worked out anew on each call by comparing it with the target, so a choice made
// halfway takes effect at the next step.
bool PortraitSlide::think(float dt) {
    if (!slidingPortrait) return true;
    const float m = 40.0f * dialog->GetScale();
    // Progress from 0 to 1 over a slideTime of 0.1, clamped so that a long step does not
    // overshoot.
    const float t = std::max(0.0f, std::min(1.0f, slideTime / 0.1f));
    const int g = static_cast<int>(slidingPortrait->Width() + m);
    const bool slidingIn = slidingPortrait == currentPortrait;
    // Sliding in runs from just outside the left edge to the margin: with a width of 200 at scale
    // 1, m is 40 and g is 240, so x goes from -200 to 40.
    const int x = slidingIn ? static_cast<int>(g * t - g + m) : -static_cast<int>(g * t + m);
    slidingPortrait->SetPos(x, slidingPortrait->Y());
    if (slidingPortrait->IsHidden()) slidingPortrait->Show();
    if (t >= 1.0f) {
        if (!slidingIn) {
            slidingPortrait->Hide();
            // After sliding out, the target takes its turn from time 0. With no target this
            // becomes null and the slide is over.
            slidingPortrait = currentPortrait;
        } else {
            slidingPortrait = nullptr;
        }
        slideTime = 0.0f;
        return slidingPortrait == nullptr;
    }
    slideTime += dt;
    return false;
}

CharacterPortrait* PortraitSlide::find(const std::string& heroId) const {
    const auto found = portraits.find(heroId);
    return found == portraits.end() ? nullptr : found->second;
}

// The portrait starts hidden, as choose expects of one that is to slide in, and at the back, so
// that the other controls are drawn over it.
CharacterPortrait* PortraitSlide::add(const std::string& heroId, Gwen::Controls::Base* content) {
    CharacterPortrait* portrait = new CharacterPortrait(0, content);
    portrait->setCharacter(heroId);
    portrait->Hide();
    portrait->SendToBack();
    portraits[heroId] = portrait;
    return portrait;
}

void PortraitSlide::remove(const std::string& heroId) {
    const auto found = portraits.find(heroId);
    if (found == portraits.end()) return;
    CharacterPortrait* portrait = found->second;
    portraits.erase(found);
    // Both pointers are cleared before the deletion, so a running slide finds nothing left to move
    // and ends at its next step.
    if (currentPortrait == portrait) currentPortrait = nullptr;
    if (slidingPortrait == portrait) slidingPortrait = nullptr;
    portrait->DelayedDelete();
}

// Gives the portraits a common height p and a width by their picture's aspect: a ratio of 0.75 at
// 288 gives 216, and no picture gives a square. X is left as it is, because the slide controls it.
void PortraitSlide::size(int p, int y) {
    for (const auto& entry : portraits) {
        CharacterPortrait* portrait = entry.second;
        const float r = heroAspectOf(portrait->getTexture());
        const int w = r > 0.0f ? static_cast<int>(r * p) : p;
        portrait->SetBounds(portrait->X(), y, w, p);
    }
}

// The size of the portrait whose id sorts last, used by the dialog to reserve room; zero while
// there are no portraits.
Gwen::Point PortraitSlide::lastSize() const {
    if (portraits.empty()) return Gwen::Point(0, 0);
    const CharacterPortrait* last = portraits.rbegin()->second;
    return Gwen::Point(last->Width(), last->Height());
}

// The hero choice dialog

CharacterConfigurator::CharacterConfigurator(MenuPanel* menuHub, Gwen::Controls::Base* parent)
    : HeroDialogFrame(menuHub->getSkin(), parent, "CharacterConfigurator"),
      hub(menuHub),
      client(menuHub->getClient()),
      slide(this),
      model(menuHub->getCharacterConfigModel()) {
    stats = new CharacterStatsPanel(skin, client, content);
    stats->SetWidth(220);
    bar = new CharacterBar(skin, client, content);
    bar->onCharacterSelected.AddInfoNoData(this, &CharacterConfigurator::OnCharacterSelected);
    titleLabel = new Gwen::Controls::Label(content, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText("SELECT A HERO");
    nameLabel = new Gwen::Controls::Label(content, "CharacterNameLabel");
    UIResources::applyStyle(nameLabel);
    details = new CharacterDetails(skin, content);
    details->SendToBack();
    coinsButton = new CoinsButton(skin, content, "CoinsButton");
    reviveButton = new SpendLivesButton(skin, content, "SpendLivesButton");
    reviveButton->setText("REVIVE HERO");
    reviveButton->setLives(1);
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &CharacterConfigurator::OnOk);
    cancelButton = new StandardButton(skin, content, "StandardButton");
    cancelButton->SetIsToggle(true);
    cancelButton->SetToggleState(true);
    cancelButton->setText("Cancel");
    cancelButton->pressEvent.AddVoid(this, &CharacterConfigurator::OnCancel);
    if (model) {
        // Registration comes after the controls are made because the model replays its heroes at
        // once, and characterAdded already uses the content panel and the buttons. The scaling
        // below then covers the portraits and hero buttons made during the replay.
        model->addCharacterListener(this);
        model->addCharacterListener(bar);
    }
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// The model is shared and may outlive the dialog, so both listeners are taken out here, while the
// bar still exists as a child.
CharacterConfigurator::~CharacterConfigurator() {
    if (model) {
        model->removeCharacterListener(this);
        model->removeCharacterListener(bar);
    }
}

// The empty id clears the list's selection, and its event then clears the details through
// OnCharacterSelected.
void CharacterConfigurator::clearSelection() { bar->getList()->selectCharacter(""); }

// Refreshes the texts and stats and starts the portrait slide. An empty id is a valid input: no
// definition is found, the details go blank and the current portrait slides out.
void CharacterConfigurator::OnCharacterSelected(const Gwen::Event::Information& information) {
    const std::string heroId = information.String;
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
    nameLabel->SetText(hero ? toUpper(hero->characterSheet.name) : std::string());
    details->setCharacter(hero);
    // This must precede setUpgrades, because setCharacter resets the bonuses.
    stats->setCharacter(hero);
    int attack = 0, healthLevel = 0;
    stats->setUpgrades(model.get(), heroId, attack, healthLevel);

    CharacterPortrait* portrait = slide.find(heroId);
    if (portrait == slide.currentPortrait) return;
    // Added only when choose started a new slide; a running one keeps its updater.
    if (slide.choose(portrait)) Gwen::Anim::Add(this, new UpdaterThink<CharacterConfigurator>());
    reviveButton->Hide();
    updateButtons();
}

// Ok is available just for a hero the model lists. For others, or with no selection, the coins
// button is shown instead.
void CharacterConfigurator::updateButtons() {
    coinsButton->coinsLabel->setCoins(0);
    const bool owned = model && model->hasCharacter(getSelectedCharacter());
    coinsButton->SetHidden(owned);
    okButton->SetDisabled(!owned);
}

bool CharacterConfigurator::think(float dt) { return slide.think(dt); }

// Called for new heroes and again when a dead flag changes, so an existing portrait is reused. A
// hero without a definition, or one isShownHero rejects, gets no portrait here.
void CharacterConfigurator::characterAdded(const std::string& heroId, bool dead) {
    CharacterPortrait* portrait = slide.find(heroId);
    if (!portrait) {
        if (!isShownHero(findHeroDefinition(client, heroId))) return;
        portrait = slide.add(heroId, content);
        portrait->SetSkin(GetSkin(), false);
    }
    portrait->setDead(dead);
    reviveButton->SetHidden(!dead);
    updateButtons();
}

// The bar listens to the model itself and removes its button there; this takes care of the
// portrait.
void CharacterConfigurator::characterRemoved(const std::string& heroId) { slide.remove(heroId); }

// Hidden before the event, so a handler that opens another dialog does not find this one still
// covering the canvas.
void CharacterConfigurator::OnOk() {
    Hide();
    onOk.Call(this);
}

void CharacterConfigurator::OnCancel() {
    Hide();
    onCancel.Call(this);
}

// Works upward from the button row at the bottom and then fits the rest into what is left. The
// margins are 40 left, 20 right, 20 above and 10 below, which is why the width loses 60 and the
// height 30.
void CharacterConfigurator::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = panel->GetRenderBounds();
    const float s = GetScale();
    const int ix = static_cast<int>(r.x + 40.0f * s);
    const int iy = static_cast<int>(r.y + 20.0f * s);
    const int iw = static_cast<int>(r.w - 60.0f * s);
    const int ih = static_cast<int>(r.h - 30.0f * s);
    const int ten = heroScaled(10.0f, s);
    okButton->SizeToContents();
    cancelButton->SizeToContents();
    const int bw = static_cast<int>(std::max(1.5f * okButton->Width(), 1.5f * cancelButton->Width()));
    const int bh = std::max(okButton->Height(), cancelButton->Height());
    cancelButton->SetBounds(ix + iw - bw, iy + ih - bh, bw, bh);
    okButton->SetBounds(cancelButton->X() - ten - bw, cancelButton->Y(), bw, bh);
    // The coins and revive buttons share the bottom left corner.
    coinsButton->SetBounds(ix, iy + ih - bh, bw, bh);
    reviveButton->sizeToContents();
    reviveButton->SetPos(ix, iy + ih - reviveButton->Height());
    // Portraits take 60 percent of the height above the buttons: with Cancel at 500 and iy at 20
    // that is 288.
    const int p = static_cast<int>(0.6f * (cancelButton->Y() - iy));
    slide.size(p, nameLabel->Y());
    // Name, details, bar and title all start to the right of this width, so it has to be read
    // after the portraits are sized.
    const Gwen::Point portrait = slide.lastSize();
    nameLabel->SizeToContents();
    const int forty = heroScaled(40.0f, s);
    nameLabel->SetBounds(ix + forty + portrait.x, iy, iw - forty - portrait.x, nameLabel->Height());
    details->SetBounds(nameLabel->X(), nameLabel->Bottom(), nameLabel->Width(), portrait.y);
    // Centres the stats in the column left of the details: with iw 800, details 500 and stats 220
    // wide, they start 40 in from ix.
    stats->SetPos((iw - details->Width() - stats->Width()) / 2 + ix, okButton->Y() - ten - stats->Height());
    const int barHeight = heroScaled(160.0f, s);
    bar->SetBounds(details->X(), okButton->Y() - ten - barHeight, details->Width(), barHeight);
    titleLabel->SizeToContents();
    titleLabel->SetBounds(details->X(), bar->Y() - ten - titleLabel->Height(), details->Width(), titleLabel->Height());
}

// The relic choice dialog

RelicConfigurator::RelicConfigurator(MenuSkin* skin, Client* owner, const CharacterConfigModelPtr& heroModel,
                                     Gwen::Controls::Base* parent)
    : HeroDialogFrame(skin, parent, "RelicConfigurator"),
      menuSkin(skin),
      client(owner),
      model(heroModel),
      selectedSlot(-1),
      updatingSlots(false) {
    titleLabel = new Gwen::Controls::Label(content, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetText("RELIC #");
    titleLabel->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    subtitle = new Gwen::Controls::Label(content, "SubtitleLabel");
    UIResources::applyStyle(subtitle);
    subtitle->SetText("SELECT A RELIC");
    slotsSubtitle = new Gwen::Controls::Label(content, "SubtitleLabel");
    UIResources::applyStyle(slotsSubtitle);
    slotsSubtitle->SetText("RELIC SLOTS");
    relicList = new RelicScrollControl(skin, client, content);
    relicList->onRelicSelected.AddInfoNoData(this, &RelicConfigurator::OnRelicChosen);
    for (RelicButton*& slot : slotButtons) {
        slot = new RelicButton(skin, content, "");
        slot->pressEvent.AddControl(this, &RelicConfigurator::OnSlotPressed);
    }
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &RelicConfigurator::OnOk);
    cancelButton = new StandardButton(skin, content, "StandardButton");
    cancelButton->SetIsToggle(true);
    cancelButton->SetToggleState(true);
    cancelButton->setText("Cancel");
    cancelButton->pressEvent.AddVoid(this, &RelicConfigurator::OnCancel);
    SetSize(420, 400);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

RelicConfigurator::~RelicConfigurator() {}

// Slots count from 0 in the code and from 1 on screen: slot 0 is "RELIC 1".
void RelicConfigurator::setTitle(int slot) { titleLabel->SetText("RELIC " + std::to_string(slot + 1)); }

// An empty id or absent resources leave the handle empty, which empties the slot button. The index
// must be 0 to 2.
void RelicConfigurator::setSlotRelic(int slot, const std::string& relicId) {
    const eng::Handle<ResourceManager> resources = heroMenuResources(client);
    eng::Handle<RelicCGO> relic;
    if (resources && !relicId.empty()) relic = resources->getCGO<RelicCGO>(relicId);
    slotButtons[slot]->setRelic(relic, true);
}

// Loads the model's relics into the slots and opens one for choosing. With relics {"a", "", "c"}
// and index 0, "a" is tagged "1" and selected, the empty slot is skipped, and "c" is tagged "3"
// and disabled, so it cannot be taken twice. Without a model the slots are emptied.
void RelicConfigurator::openSlot(int index) {
    ButtonRelicSheet* sheet = relicList->getSheet();
    // The tags and states of the previous opening have to go before the new ones are set.
    sheet->resetButtons();
    selectedSlot = index;
    setTitle(index);
    const std::vector<std::string> relics = model ? model->getRelics() : std::vector<std::string>();
    const int n = std::min(3, static_cast<int>(relics.size()));
    for (int k = 0; k < n; ++k) {
        const std::string& id = relics[k];
        setSlotRelic(k, id);
        slotButtons[k]->SetToggleState(k == index);
        // An empty slot has no relic in the sheet to mark, as in OnSlotPressed.
        if (id.empty()) continue;
        sheet->setRelicSlotText(id, std::to_string(k + 1));
        if (k == index)
            sheet->selectRelic(id);
        else
            sheet->disableRelic(id);
    }
    // Slots beyond the model's list are emptied, so they keep nothing from an earlier opening.
    for (int k = n; k < 3; ++k) slotButtons[k]->setRelic(eng::Handle<RelicCGO>(), true);
}

// One id per slot in slot order, with an empty string for an empty slot. It reads the buttons, so
// it gives the dialog's choice and not the model's list.
std::vector<std::string> RelicConfigurator::getRelics() const {
    std::vector<std::string> relics;
    for (RelicButton* slot : slotButtons) relics.push_back(slot->getRelicId());
    return relics;
}

void RelicConfigurator::setUnlockedRelics(const std::set<std::string>& relicIds) {
    relicList->getSheet()->setRelics(std::vector<std::string>(relicIds.begin(), relicIds.end()),
                                     std::vector<std::string>());
    relicList->Invalidate();
}

// Switches the choice to another slot. The sheet is marked afresh: the pressed slot's relic
// becomes selectable and selected, and those of the other slots are disabled.
void RelicConfigurator::OnSlotPressed(Gwen::Controls::Base* pressed) {
    // Selections the sheet reports while this runs are no choice of the player. OnRelicChosen
    // drops them; otherwise it would write the pressed slot's relic into selectedSlot, which still
    // names the old slot at that point.
    updatingSlots = true;
    ButtonRelicSheet* sheet = relicList->getSheet();
    sheet->resetButtons();
    for (int k = 0; k < 3; ++k) {
        RelicButton* slot = slotButtons[k];
        const std::string id = slot->getRelicId();
        if (slot == pressed) {
            if (!id.empty()) {
                sheet->setRelicSlotText(id, std::to_string(k + 1));
                sheet->selectRelic(id);
            }
            slot->SetToggleState(true);
            selectedSlot = k;
        } else {
            if (!id.empty()) {
                sheet->setRelicSlotText(id, std::to_string(k + 1));
                sheet->disableRelic(id);
            }
            slot->SetToggleState(false);
        }
    }
    setTitle(selectedSlot);
    updatingSlots = false;
}

// Puts the chosen relic into the open slot and moves the slot's number in the sheet from the old
// relic to the new one. An empty id empties the slot. Ignored while no slot is open.
void RelicConfigurator::OnRelicChosen(const Gwen::Event::Information& information) {
    if (updatingSlots || selectedSlot < 0 || selectedSlot > 2) return;
    ButtonRelicSheet* sheet = relicList->getSheet();
    RelicButton* slot = slotButtons[selectedSlot];
    // The old relic's tag is cleared first, because the slot forgets that relic in the next step.
    if (!slot->getRelicId().empty()) sheet->setRelicSlotText(slot->getRelicId(), "");
    setSlotRelic(selectedSlot, information.String);
    if (!slot->getRelicId().empty()) sheet->setRelicSlotText(slot->getRelicId(), std::to_string(selectedSlot + 1));
}

void RelicConfigurator::OnOk() {
    Hide();
    // From here on choices are ignored until openSlot or a slot press names a slot again. The slot
    // buttons keep their relics, so an onOk handler can still call getRelics.
    selectedSlot = -1;
    onOk.Call(this);
}

void RelicConfigurator::OnCancel() {
    Hide();
    selectedSlot = -1;
    onCancel.Call(this);
}

// The frame's layout may change the dialog's size, so it is centred after the first pass and laid
// out once more at its new position.
void RelicConfigurator::Layout(Gwen::Skin::Base* skin) {
    PopupFrame::Layout(skin);
    centreInParent();
    PopupFrame::Layout(skin);
}

void RelicConfigurator::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = panel->GetRenderBounds();
    const float s = GetScale();
    const int x0 = static_cast<int>(r.x + 20.0f * s);
    const int y0 = static_cast<int>(r.y + 10.0f * s);
    const int w0 = static_cast<int>(r.w - 40.0f * s);
    const int ten = heroScaled(10.0f, s);
    titleLabel->SizeToContents();
    titleLabel->SetBounds(x0, y0, w0, titleLabel->Height());
    subtitle->SizeToContents();
    subtitle->SetBounds(x0, titleLabel->Bottom() + ten, w0, subtitle->Height());
    const Gwen::Point size = relicList->getSheet()->getSizeForWidth(w0, relicList->maxVisibleRows);
    relicList->SetBounds(x0, subtitle->Bottom(), w0, size.y);
    slotsSubtitle->SizeToContents();
    slotsSubtitle->SetBounds(x0, relicList->Bottom() + ten, w0, slotsSubtitle->Height());
    const int g = heroScaled(3.0f, s);
    // A slot is a fifth of the width after four gaps, though just three are placed. With w0 380
    // and g 3 it is (380 - 12) / 5 = 73; the three with their gaps take 225 and start 77 in.
    const int a = (w0 - 4 * g) / 5;
    int x = x0 + (w0 - 2 * g - 3 * a) / 2;
    for (RelicButton* slot : slotButtons) {
        slot->SetBounds(x, slotsSubtitle->Bottom(), a, a);
        x += a + g;
    }
    okButton->SizeToContents();
    cancelButton->SizeToContents();
    const int bw = static_cast<int>(std::max(1.5f * okButton->Width(), 1.5f * cancelButton->Width()));
    const int bh = std::max(okButton->Height(), cancelButton->Height());
    cancelButton->SetBounds(x0 + w0 - bw, slotButtons[0]->Bottom() + 2 * ten, bw, bh);
    okButton->SetBounds(cancelButton->X() - ten - bw, cancelButton->Y(), bw, bh);
    // The height runs from the title's top to the buttons' bottom plus 20: the 10 that y0 leaves
    // above and 10 below.
    fitToContent(panel, okButton->Bottom() - titleLabel->Y() + heroScaled(20.0f, s));
}

// The upgrade dialog

UpgradeConfigurator::UpgradeConfigurator(MenuSkin* skin, Client* owner, const CharacterConfigModelPtr& heroModel,
                                         Gwen::Controls::Base* parent)
    : HeroDialogFrame(skin, parent, "UpgradeConfigurator"),
      menuSkin(skin),
      client(owner),
      model(heroModel),
      available(0),
      healthCost(0),
      attackCost(0),
      ownedHealthLevel(0),
      healthLevel(0),
      ownedAttackLevel(0),
      attackLevel(0),
      slideTime(0.0f) {
    const auto label = [this](const char* name, const std::string& text, int alignment) {
        Gwen::Controls::Label* made = new Gwen::Controls::Label(content, name);
        UIResources::applyStyle(made);
        made->SetText(text);
        made->SetAlignment(alignment);
        return made;
    };
    nameLabel = new Gwen::Controls::Label(content, "CharacterNameLabel");
    UIResources::applyStyle(nameLabel);
    healthGroup = new UpgradeGroup(model, "health", content);
    healthGroup->packed = true;
    attackGroup = new UpgradeGroup(model, "attack", content);
    attackGroup->packed = true;
    healthTitle = label("TitleLabel", "UPGRADE HEALTH", Gwen::Pos::Left | Gwen::Pos::CenterV);
    attackTitle = label("TitleLabel", "UPGRADE ATTACK", Gwen::Pos::Left | Gwen::Pos::CenterV);
    image = new Gwen::Controls::ImagePanel(content);
    stats = new CharacterStatsPanel(skin, client, content);
    // The dialog shows upgrades in its own groups, so the panel's upgrade rows are hidden and left
    // out of its height. Their pips still exist and are still updated by refreshStat.
    stats->showUpgrades = false;
    stats->upgradesTitle->Hide();
    stats->healthUpgrade->Hide();
    stats->attackUpgrade->Hide();
    stats->Invalidate();
    healthCostLabel = label("ValueLabel", "$0", Gwen::Pos::Right | Gwen::Pos::CenterV);
    attackCostLabel = label("ValueLabel", "$0", Gwen::Pos::Right | Gwen::Pos::CenterV);
    totalTitle = label("MoneyTitleLabel", "TOTAL COST", Gwen::Pos::Left | Gwen::Pos::CenterV);
    totalValue = label("MoneyValueLabel", "$0", Gwen::Pos::Right | Gwen::Pos::CenterV);
    availableTitle = label("MoneyTitleLabel", "AVAILABLE", Gwen::Pos::Left | Gwen::Pos::CenterV);
    availableValue = label("MoneyValueLabel", "$0", Gwen::Pos::Right | Gwen::Pos::CenterV);
    healthMinus = new IconButton("minus", content);
    healthMinus->pressEvent.AddVoid(this, &UpgradeConfigurator::OnHealthMinus);
    healthPlus = new IconButton("plus", content);
    healthPlus->pressEvent.AddVoid(this, &UpgradeConfigurator::OnHealthPlus);
    attackMinus = new IconButton("minus", content);
    attackMinus->pressEvent.AddVoid(this, &UpgradeConfigurator::OnAttackMinus);
    attackPlus = new IconButton("plus", content);
    attackPlus->pressEvent.AddVoid(this, &UpgradeConfigurator::OnAttackPlus);
    okButton = new StandardButton(skin, content, "StandardButton");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &UpgradeConfigurator::OnOk);
    cancelButton = new StandardButton(skin, content, "StandardButton");
    cancelButton->SetIsToggle(true);
    cancelButton->SetToggleState(true);
    cancelButton->setText("Cancel");
    cancelButton->pressEvent.AddVoid(this, &UpgradeConfigurator::OnCancel);
    SetSize(600, 400);
    SetPadding(Gwen::Padding(10, 10, 20, 20));
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Starts a fresh purchase for a hero. Balance, prices and percentages are copied from the model,
// and the plus and minus buttons work on those copies, so Cancel has nothing to undo. Without a
// model just the id and the spent sums are set.
void UpgradeConfigurator::setCharacter(const std::string& heroId) {
    characterId = heroId;
    healthCost = attackCost = 0;
    if (!model) return;
    available = model->getExperience();
    costs = model->upgradeCosts;
    healthPercents = model->getUpgradePercents("health");
    attackPercents = model->getUpgradePercents("attack");
    const eng::Handle<CharacterCGO> hero = findHeroDefinition(client, heroId);
    nameLabel->SetText(hero ? toUpper(hero->characterSheet.name) : std::string());
    stats->setCharacter(hero);
    picture = TextureAtlas::getTexture(stripNumberSuffix(heroId) + ".full", "");
    UIResources::setImageFromSubTex(image, picture, false, false);
    // setUpgrades follows setCharacter and leaves the owned bonuses in the rows; refreshStat
    // measures its differences from them.
    int attack = 0, health = 0;
    stats->setUpgrades(model.get(), heroId, attack, health);
    // The owned level is the floor for the minus button, and the second value is the one being
    // chosen.
    ownedHealthLevel = healthLevel = health;
    ownedAttackLevel = attackLevel = attack;
    refresh();
}

// costs[level] is the price of going from level to level + 1. With costs {100, 200} and 250
// available, the first call leaves 150 available, 100 spent and level 1; the second is refused
// because 150 does not cover 200.
bool UpgradeConfigurator::raise(int& level, int& spent) {
    // Only a level the table prices and the balance pays can be bought, whatever the buttons show.
    if (level < 0 || level >= 5 || level >= static_cast<int>(costs.size()) || available < costs[level]) return false;
    const int c = costs[level];
    available -= c;
    spent += c;
    ++level;
    return true;
}

// Takes back one step bought in this dialog and refunds its price, so available plus both spent
// sums stays constant. It stops at the owned level: what was owned before cannot be sold.
bool UpgradeConfigurator::lower(int& level, int ownedLevel, int& spent) {
    if (level <= ownedLevel || level - 1 >= static_cast<int>(costs.size())) return false;
    // The level goes down first, because the step from level - 1 to level was paid at costs[level
    // - 1].
    --level;
    const int c = costs[level];
    available += c;
    spent -= c;
    return true;
}

// Refreshes whether or not the purchase went through; a refused one just shows the same numbers
// again.
void UpgradeConfigurator::OnHealthPlus() {
    raise(healthLevel, healthCost);
    refresh();
}

void UpgradeConfigurator::OnHealthMinus() {
    lower(healthLevel, ownedHealthLevel, healthCost);
    refresh();
}

void UpgradeConfigurator::OnAttackPlus() {
    raise(attackLevel, attackCost);
    refresh();
}

void UpgradeConfigurator::OnAttackMinus() {
    lower(attackLevel, ownedAttackLevel, attackCost);
    refresh();
}

// Updates one stat's price, buttons, bonus and pips for the chosen level. The cost label shows the
// price of the next step and not the sum spent, which refresh puts into the total.
void UpgradeConfigurator::refreshStat(int level, int ownedLevel, Gwen::Controls::Label* costLabel, IconButton* plus,
                                      IconButton* minus, const std::vector<float>& percents,
                                      CharacterStatsPanel::BaseStat* row, CharacterStatsPanel::UpgradeStat* pips,
                                      UpgradeGroup* group) {
    if (level >= 5) {
        costLabel->SetText("Maximum");
        plus->SetDisabled(true);
    } else {
        const bool priced = level >= 0 && level < static_cast<int>(costs.size());
        const int next = priced ? costs[level] : INT_MAX;
        costLabel->SetText(formatNumber(next, "XP "));
        // Disabled when the next step has no price or costs more than is left, the same conditions
        // under which raise refuses.
        plus->SetDisabled(!priced || available < next);
    }
    minus->SetDisabled(level == ownedLevel);
    // Past the percent table a level brings no bonus.
    const float p = level >= 1 && level <= static_cast<int>(percents.size()) ? percents[level - 1] : 0.0f;
    // The gain over the owned bonus, which bonusFactor holds. With a base of 100, an owned factor
    // of 0.1 and 0.2 at the chosen level, it is 20 - 10 = +10. At the owned level it is zero, and
    // the label is hidden.
    row->bonusDelta = row->baseValue * p - row->bonusFactor * row->baseValue;
    row->refresh();
    pips->setLevel(level);
    group->highlightLevel = std::max(0, std::min(5, level));
    // The group gets the owned level here and the chosen one as its highlight.
    group->setLevel(ownedLevel);
}

// Both stats draw on the same balance, so both are refreshed after any change: buying health can
// make the next attack level too expensive and disable its plus button.
void UpgradeConfigurator::refresh() {
    availableValue->SetText(formatNumber(available, "XP "));
    totalValue->SetText(formatNumber(healthCost + attackCost, "XP "));
    refreshStat(healthLevel, ownedHealthLevel, healthCostLabel, healthPlus, healthMinus, healthPercents, stats->health,
                stats->healthUpgrade, healthGroup);
    refreshStat(attackLevel, ownedAttackLevel, attackCostLabel, attackPlus, attackMinus, attackPercents, stats->dps,
                stats->attackUpgrade, attackGroup);
    InvalidateChildren(false);
}

// A slideTime of -1 marks the picture's slide as idle. Hiding sets it, which ends a slide in
// progress at its next step. Showing from idle adds an updater, and any show starts the time again
// at 0.
void UpgradeConfigurator::SetHidden(bool hidden) {
    if (hidden) {
        slideTime = -1.0f;
        HeroDialogFrame::SetHidden(true);
        return;
    }
    HeroDialogFrame::SetHidden(false);
    // The exact comparison works because -1 is assigned as this very constant and never computed.
    if (slideTime == -1.0f) Gwen::Anim::Add(this, new UpdaterThink<UpgradeConfigurator>());
    slideTime = 0.0f;
}

// Slides the hero's picture in from the left over a slideTime of 0.1 and returns true when done.
// With a width of 180 at scale 1, e is 20 and g is 200, so x goes from -180 to 20.
bool UpgradeConfigurator::think(float dt) {
    if (slideTime < 0.0f) return true;
    const float e = 20.0f * GetScale();
    const float t = std::max(0.0f, std::min(1.0f, slideTime / 0.1f));
    const int g = static_cast<int>(image->Width() + e);
    image->SetPos(static_cast<int>(g * t - g + e), image->Y());
    if (image->IsHidden()) image->Show();
    if (t >= 1.0f) {
        slideTime = -1.0f;
        return true;
    }
    slideTime += dt;
    return false;
}

// The levels and costs stay as they are, so a handler can still read the choice.
void UpgradeConfigurator::OnOk() {
    Hide();
    onOk.Call(this);
}

void UpgradeConfigurator::OnCancel() {
    Hide();
    onCancel.Call(this);
}

void UpgradeConfigurator::Layout(Gwen::Skin::Base* skin) {
    PopupFrame::Layout(skin);
    centreInParent();
    PopupFrame::Layout(skin);
}

// The left column holds picture and stats, the right one the name, the two upgrade rows and the
// money lines. With w0 500 at scale 1 the left column is 20 + 200 = 220 wide, the right one 280
// and the picture 150.
void UpgradeConfigurator::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = panel->GetRenderBounds();
    const float s = GetScale();
    const Gwen::Padding& pad = GetPadding();
    const int top = heroScaled(pad.top, s), bottom = heroScaled(pad.bottom, s);
    const int left = heroScaled(pad.left, s), right = heroScaled(pad.right, s);
    const int x0 = r.x + left, y0 = r.y + top, w0 = r.w - left - right;
    const int a = heroScaled(10.0f, s);
    const int col = static_cast<int>(20.0f * s + 0.4f * w0);
    const int rx = x0 + col, rw = w0 - col;
    const int iw = static_cast<int>(0.3f * w0);
    const float ratio = heroAspectOf(picture) > 0.0f ? heroAspectOf(picture) : 1.0f;
    // X is kept because think moves the picture; setting it here would interrupt the slide.
    image->SetBounds(image->X(), y0, iw, static_cast<int>(iw / ratio));
    stats->SetBounds(x0, image->Bottom(), col, stats->Height());
    nameLabel->SizeToContents();
    nameLabel->SetBounds(rx, y0, rw, nameLabel->Height());
    okButton->SizeToContents();
    cancelButton->SizeToContents();
    const int bw = static_cast<int>(std::max(1.25f * okButton->Width(), 1.25f * cancelButton->Width()));
    const int bh = std::max(okButton->Height(), cancelButton->Height());
    // Lays out one upgrade: title and price on the first line, and below it the group, plus and
    // minus. The buttons are placed from the right edge, and the group takes the width left
    // between the title's edge and plus.
    const auto row = [&](Gwen::Controls::Label* title, Gwen::Controls::Label* cost, IconButton* minus,
                         IconButton* plus, UpgradeGroup* group, int y) {
        title->SizeToContents();
        cost->SizeToContents();
        const int h = std::max(cost->Height(), title->Height());
        title->SetBounds(rx, y, title->Width(), h);
        cost->SetBounds(title->Right(), y, rx + rw - title->Right(), h);
        minus->SetBounds(x0 + w0 - h, cost->Bottom() + a, h, h);
        plus->SetBounds(minus->X() - a / 2 - h, minus->Y(), h, h);
        group->SetBounds(title->X(), title->Bottom() + a, plus->X() - title->X(), h);
    };
    row(healthTitle, healthCostLabel, healthMinus, healthPlus, healthGroup, nameLabel->Bottom() + a);
    // Starts from the bottom of the health group, so the health row has to be placed first.
    row(attackTitle, attackCostLabel, attackMinus, attackPlus, attackGroup, healthGroup->Bottom() + 2 * a);
    cancelButton->SetBounds(x0 + w0 - bw, stats->Bottom() + a, bw, bh);
    okButton->SetBounds(cancelButton->X() - a - bw, cancelButton->Y(), bw, bh);
    for (Gwen::Controls::Label* money : {availableTitle, availableValue, totalTitle, totalValue}) money->SizeToContents();
    const int m = std::max(availableValue->Height(), availableTitle->Height());
    // The money lines are stacked upward from the buttons: available first, then the total above
    // it.
    const int availableTop = okButton->Y() - 2 * a - availableTitle->Height();
    availableTitle->SetBounds(nameLabel->X(), availableTop, availableTitle->Width(), m);
    availableValue->SetBounds(availableTitle->Right(), availableTop, rx + rw - availableTitle->Right(), m);
    const int totalTop = availableTop - a - totalTitle->Height();
    totalTitle->SetBounds(nameLabel->X(), totalTop, totalTitle->Width(), m);
    totalValue->SetBounds(totalTitle->Right(), totalTop, rx + rw - totalTitle->Right(), m);
    // The sum of the left column, which sets the height: picture, stats, one gap and the buttons,
    // with the padding above and below.
    fitToContent(panel, okButton->Height() + stats->Height() + image->Height() + a + top + bottom);
}

} // namespace GameClient
