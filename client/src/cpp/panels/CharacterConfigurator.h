// The hero menus: the model of the player's heroes, the widgets the hero dialogs are built from
// (hero bar, portraits, descriptions, stats) and the lobby's three hero dialogs (hero choice,
// relic choice, upgrades).
//
// The menus' copy of the player's hero roster and loadout: the heroes owned (with whether each
// is dead), the attack and health upgrade level of each, the three relic slots, the experience
// balance that pays for upgrades and the upgrade tables. It holds no widgets: views register as
// listeners and follow every change the moment it is applied. The menu hub owns the one model
// and feeds it from the session's and the lobby's replies. Main thread only.
#ifndef GAMECLIENT_PANELS_CHARACTERCONFIGURATOR_H
#define GAMECLIENT_PANELS_CHARACTERCONFIGURATOR_H

#include "panels/MenuInterface.h"
#include "panels/SubTexPanel.h"
#include "panels/TouchScrollControl.h"

#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class CharacterConfigListener {
public:
    virtual void characterAdded(const std::string& heroId, bool dead) = 0;
    virtual void characterRemoved(const std::string& heroId) = 0;
};

class RelicConfigListener {
public:
    virtual void relicsChanged(const std::vector<std::string>& relics) = 0;
};

class UpgradeConfigListener {
public:
    virtual void upgradeChanged(const std::string& heroId, int attack, int health) = 0;
};

class CurrencyListener {
public:
    virtual void currencyChanged(int experience) = 0;
};

class CharacterConfigModel : public virtual EngObject {
public:
    CharacterConfigModel();
    ~CharacterConfigModel() override;

    // Merges a full roster from the session: new heroes are announced first (ascending ids),
    // then dropped ones, then changed upgrade levels. A known hero whose dead flag alone changed
    // is announced again with the new flag. A dropped hero keeps its upgrade levels.
    virtual void setCharacters(const GameContract::CharacterDescSeq& heroes);
    bool hasCharacter(const std::string& heroId) const { return characters.count(heroId) != 0; }
    // Whether the last roster said the hero is dead; false for an unknown hero.
    bool isDead(const std::string& heroId) const { return dead.count(heroId) != 0; }
    const std::set<std::string>& getCharacters() const { return characters; }

    // The hero's attack and health upgrade levels; false for a hero the model does not know (the
    // outputs are then left as the caller set them).
    bool getUpgrades(const std::string& heroId, int& attack, int& health) const;
    // Store a level of a known hero and announce it when it changed; nothing for an unknown hero.
    void setAttackUpgrade(const std::string& heroId, int level);
    void setHealthUpgrade(const std::string& heroId, int level);
    // Both levels of a known hero with one announcement (the lobby hands both at once).
    void setUpgrades(const std::string& heroId, int attack, int health);
    // The bonus fraction per upgrade level ("attack" or "health"); five zeros, with an Error in
    // the log, for a stat without a table.
    const std::vector<float>& getUpgradePercents(const std::string& stat) const;
    // Each bonus is the table entry of the hero's level (0 at level 0 and past the table's end);
    // false, outputs untouched, for an unknown hero.
    bool getUpgradeBonuses(const std::string& heroId, float& attack, float& health) const;

    const std::vector<std::string>& getRelics() const { return relics; }
    // Stores the ids, forced to three slots, and announces them when the given sequence differs
    // from the stored one (two ids always differ from the three stored slots).
    virtual void setRelics(const Ice::StringSeq& relicIds);

    int getExperience() const { return experience; }
    void setExperience(int value);

    // Registration replays the current state to the listener at once (ascending ids); a listener
    // is held at most once and is not owned.
    void addCharacterListener(CharacterConfigListener* listener);
    void addRelicListener(RelicConfigListener* listener);
    void addUpgradeListener(UpgradeConfigListener* listener);
    void addCurrencyListener(CurrencyListener* listener);
    void removeCharacterListener(CharacterConfigListener* listener) { characterListeners.erase(listener); }
    void removeRelicListener(RelicConfigListener* listener) { relicListeners.erase(listener); }
    void removeUpgradeListener(UpgradeConfigListener* listener) { upgradeListeners.erase(listener); }
    void removeCurrencyListener(CurrencyListener* listener) { currencyListeners.erase(listener); }

    void notifyCharacterAdded(const std::string& heroId, bool isDead);
    void notifyCharacterRemoved(const std::string& heroId);
    void notifyRelics(const std::vector<std::string>& relicIds);
    void notifyUpgrade(const std::string& heroId, const std::pair<int, int>& levels);
    void notifyCurrency(int value);

    // Ids of the owned heroes, byte-wise ascending.
    std::set<std::string> characters;
    // Attack and health upgrade levels by hero id; 0 is not upgraded.
    std::map<std::string, std::pair<int, int> > upgrades;
    // Always three slots; an empty id is an empty slot.
    std::vector<std::string> relics;
    // Experience cost of each level (entry 0 buys level 1), from the upgrades configuration.
    std::vector<int> upgradeCosts;
    // Bonus fractions per level for "attack" and "health" (0.1 is +10 %).
    std::map<std::string, std::vector<float> > upgradePercents;
    int experience;

    // The player's loadout as a level reads it: the selected and alternate heroes, whether a
    // relic list has been received at all, and the coins.
    std::string primaryCharacterId;
    std::string secondaryCharacterId;
    bool hasRelicList = false;
    int coinBalance = 0;

private:
    // Heroes the last roster called dead.
    std::set<std::string> dead;
    std::set<CharacterConfigListener*> characterListeners;
    std::set<RelicConfigListener*> relicListeners;
    std::set<UpgradeConfigListener*> upgradeListeners;
    std::set<CurrencyListener*> currencyListeners;
};
typedef eng::Handle<CharacterConfigModel> CharacterConfigModelPtr;

class CGO;
class CharacterCGO;
class Client;
class MenuPanel;
class MenuSkin;
class ResourceManager;
class ButtonRelicSheet;
class CoinsButton;
class SpendLivesButton;
class RelicButton;
class UpgradeGroup;
struct AbilityDescriptionTable;

// Where the hero menus look definitions up: the client's resource manager, unless a test
// installed another (an empty handle gives the client's back).
void setHeroMenuResources(const eng::Handle<ResourceManager>& resources);
eng::Handle<ResourceManager> heroMenuResources(Client* client);
// The hero's definition, or empty.
eng::Handle<CharacterCGO> findHeroDefinition(Client* client, const std::string& heroId);
// A definition the hero menus show: present, not an alternate form and with a display name.
bool isShownHero(const eng::Handle<CharacterCGO>& hero);

// A hero picture: kind 0 the full picture ("<hero>.full"), 1 and 2 the cropped ones
// (".crop.01", ".crop.02"), the hero id taken without its number. A dead hero is grey under the
// dead overlay of the same kind.
class CharacterPortrait : public TexturedRect {
public:
    CharacterPortrait(int kind, Gwen::Controls::Base* parent);

    void setCharacter(const std::string& heroId);
    void setDead(bool dead);
    // The overlay keeps its picture's aspect, centred in the padded bounds.
    void Layout(Gwen::Skin::Base* skin) override;

    const std::string& getCharacter() const { return heroId; }
    int getKind() const { return kind; }
    Gwen::Controls::ImagePanel* getOverlay() const { return overlay; }

private:
    // The kind's picture name for `base`; empty for an unknown kind.
    std::string pictureName(const std::string& base) const;

    int kind;
    Gwen::Controls::ImagePanel* overlay;
    eng::Handle<eng::SubTex> overlayImage;
    std::string heroId;
};

// One hero of the hero bar: its frame, its cropped portrait and the selection mark while toggled
// on.
class CharacterButton : public SkinnedButton {
public:
    CharacterButton(const std::string& heroId, const std::string& toolTip, Gwen::Controls::Base* parent,
                    const std::string& name);

    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    void SetToggleState(bool on) override;
    void playHoverSound(Gwen::Controls::Base* control) override;
    void onHoverLeave(Gwen::Controls::Base* control) override;
    // The other side follows the normal frame's aspect, truncated.
    void setWidthKeepAspect(int w) override;
    void setHeightKeepAspect(int h) override;
    // Down, else hover, else normal frame; the mark while toggled on.
    void updateFrame();

    const std::string& getCharacter() const { return heroId; }
    CharacterPortrait* getPortrait() const { return portrait; }
    Gwen::Controls::ImagePanel* getSelectionMark() const { return selectionMark; }
    const eng::Handle<eng::SubTex>& getShownFrame() const { return shownFrame; }

private:
    std::string heroId;
    eng::Handle<eng::SubTex> normalFrame;
    eng::Handle<eng::SubTex> hoverFrame;
    eng::Handle<eng::SubTex> downFrame;
    eng::Handle<eng::SubTex> shownFrame;
    Gwen::Controls::ImagePanel* framePanel;
    CharacterPortrait* portrait;
    Gwen::Controls::ImagePanel* selectionMark;
};

// The heroes' buttons in ascending id order, scrolling horizontally; sized to show at most
// maxVisibleButtons at once.
class CharacterScrollControl : public TouchScrollControl {
public:
    CharacterScrollControl(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    // Makes the hero's button when it has none, then shows its portrait alive or dead.
    void addCharacter(const std::string& heroId, bool dead);
    // The selected hero's button is deselected first ("" is announced), then deleted.
    void removeCharacter(const std::string& heroId);
    // "" or an id without a button clears the selection.
    void selectCharacter(const std::string& heroId);
    std::string getSelectedCharacter() const;
    void Layout(Gwen::Skin::Base* skin) override;
    // The toolkit's, except that content as wide as the list fits: the vertical bar, off here,
    // takes no room.
    void UpdateScrollBars() override;
    void OnChildBoundsChanged(Gwen::Rect oldBounds, Gwen::Controls::Base* child) override;

    const std::vector<std::string>& getHeroIds() const { return heroIds; }
    const std::vector<CharacterButton*>& getButtons() const { return buttons; }
    CharacterButton* getSelectedButton() const { return selectedButton; }

    // The new selection's hero id ("" when cleared) as the event text.
    Gwen::Event::HandlerList onCharacterSelected;
    // The scroll position 0..100 as the event number; -1 when everything fits.
    Gwen::Event::HandlerList onScrollChanged;
    int maxVisibleButtons;

private:
    void onButtonPressed(Gwen::Controls::Base* control);
    void select(CharacterButton* button);
    void layoutButtons();

    MenuSkin* skin;
    Client* client;
    std::vector<std::string> heroIds;
    std::vector<CharacterButton*> buttons;
    CharacterButton* selectedButton;
};

// The hero list between a left and a right arrow, centred; follows the model's roster once its
// owner registers it.
class CharacterBar : public Gwen::Controls::Base, public CharacterConfigListener {
public:
    CharacterBar(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    void characterAdded(const std::string& heroId, bool dead) override;
    void characterRemoved(const std::string& heroId) override;
    std::string getSelectedCharacter() const { return list->getSelectedCharacter(); }
    void Layout(Gwen::Skin::Base* skin) override;

    CharacterScrollControl* getList() const { return list; }
    ArrowButton* getLeftArrow() const { return leftArrow; }
    ArrowButton* getRightArrow() const { return rightArrow; }

    Gwen::Event::HandlerList onCharacterSelected;

private:
    void relaySelection(const Gwen::Event::Information& information);
    void onScroll(const Gwen::Event::Information& information);
    void onLeft();
    void onRight();
    void scrollBy(int buttons);

    CharacterScrollControl* list;
    ArrowButton* leftArrow;
    ArrowButton* rightArrow;
};

// One ability of a hero: icon, name and description on the goal description frame.
class AbilityDetails : public Gwen::Controls::Base {
public:
    AbilityDetails(MenuSkin* skin, Gwen::Controls::Base* parent);

    void setAbility(const AbilityDescriptionTable& ability);
    void clear();
    void Layout(Gwen::Skin::Base* skin) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getDescriptionLabel() const { return descriptionLabel; }
    Gwen::Controls::ImagePanel* getIcon() const { return icon; }

    float opacity;

private:
    MenuSkin* skin;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::ImagePanel* icon;
};

// A hero's description, technical description and both abilities, stacked.
class CharacterDetails : public Gwen::Controls::Base {
public:
    CharacterDetails(MenuSkin* skin, Gwen::Controls::Base* parent);

    void setCharacter(const eng::Handle<CharacterCGO>& hero);
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getDescriptionLabel() const { return descriptionLabel; }
    Gwen::Controls::Label* getTechnicalLabel() const { return technicalLabel; }
    AbilityDetails* getPrimary() const { return primary; }
    AbilityDetails* getSecondary() const { return secondary; }

private:
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::Label* technicalLabel;
    AbilityDetails* primary;
    AbilityDetails* secondary;
};

// The relic choice dialog's list: the relic button sheet, scrolling vertically, at most
// maxVisibleRows rows high.
class RelicScrollControl : public TouchScrollControl {
public:
    RelicScrollControl(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    ButtonRelicSheet* getSheet() const { return sheet; }
    void Layout(Gwen::Skin::Base* skin) override;
    // The toolkit's, except that content as high as the list fits: the horizontal bar, off
    // here, takes no room.
    void UpdateScrollBars() override;

    // The sheet's selection and details request, relayed.
    Gwen::Event::HandlerList onRelicSelected;
    Gwen::Event::HandlerList onRelicDetailsRequested;
    int maxVisibleRows;

private:
    void relaySelected(const Gwen::Event::Information& information);
    void relayDetails(const Gwen::Event::Information& information);

    MenuSkin* skin;
    Client* client;
    ButtonRelicSheet* sheet;
};

// "HERO STATS": six numeric rows, each with an optional coloured bonus, then "UPGRADES" with the
// health and attack level pips.
class CharacterStatsPanel : public Gwen::Controls::Base {
public:
    // Name, value ((bonusFactor + 1) × baseValue) and the pending bonusDelta in red or green.
    class BaseStat : public Gwen::Controls::Base {
    public:
        BaseStat(const std::string& name, Gwen::Controls::Base* parent);
        void refresh();
        void Layout(Gwen::Skin::Base* skin) override;

        Gwen::Controls::Label* nameLabel;
        Gwen::Controls::Label* valueLabel;
        Gwen::Controls::Label* bonusLabel;
        float baseValue;
        float bonusFactor;
        float bonusDelta;
    };

    // Name and five pips, full below the level.
    class UpgradeStat : public Gwen::Controls::Base {
    public:
        UpgradeStat(const std::string& name, const std::string& stat, Gwen::Controls::Base* parent);
        void setLevel(int level);
        void Layout(Gwen::Skin::Base* skin) override;

        const eng::Handle<eng::SubTex>& getPipImage(int i) const { return shown[i]; }

        eng::Handle<eng::SubTex> fullImage;
        eng::Handle<eng::SubTex> emptyImage;
        Gwen::Controls::Label* nameLabel;
        Gwen::Controls::ImagePanel* pips[5];

    private:
        eng::Handle<eng::SubTex> shown[5];
    };

    CharacterStatsPanel(MenuSkin* skin, Client* client, Gwen::Controls::Base* parent);

    // Base values from the definition and its primary attack; every row 0 without them.
    void setCharacter(const eng::Handle<CharacterCGO>& hero);
    // The hero's upgrade levels from the model (0 without one) on the pips, their bonuses on the
    // attack and health rows; the levels are handed back.
    void setUpgrades(const CharacterConfigModel* model, const std::string& heroId, int& attack, int& health);
    void reset();
    void Layout(Gwen::Skin::Base* skin) override;

    MenuSkin* skin;
    Client* client;
    Gwen::Controls::Label* statsTitle;
    Gwen::Controls::Label* upgradesTitle;
    BaseStat* health;
    BaseStat* energy;
    BaseStat* moveSpeed;
    BaseStat* combatSpeed;
    BaseStat* dps;
    BaseStat* defense;
    UpgradeStat* healthUpgrade;
    UpgradeStat* attackUpgrade;
    bool showUpgrades;
};

// The lobby's dialogs: a popup frame shown in a modal cover over the canvas, whose content
// control lays itself out through layoutContent.
class HeroDialogFrame : public PopupFrame {
public:
    class Content : public Gwen::Controls::Base {
    public:
        explicit Content(HeroDialogFrame* dialog);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        HeroDialogFrame* dialog;
    };

    HeroDialogFrame(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    ~HeroDialogFrame() override;

    // Shown: into a cover (made once), focused, in front. Hidden: back onto the canvas, the
    // cover deleted at the toolkit's next step.
    void SetHidden(bool hidden) override;
    // The cover, shown, the UI scale applied again.
    void Show();
    virtual void layoutContent(Gwen::Controls::Base* content) = 0;

    Gwen::ControlsInternal::Modal* getModal() const { return modal; }

protected:
    void ensureModal();
    // Sets the content's height; a changed size resizes the dialog around it.
    void fitToContent(Gwen::Controls::Base* content, int height);
    // Centred in the parent (the cover spans the canvas).
    void centreInParent();

    Gwen::ControlsInternal::Modal* modal;
};

// The portraits and their slide shared by the hero choice dialog and the hero details popup: one
// full portrait per announced hero; the chosen one slides in from the left over 0.1 s, the one
// it replaces slides out first.
class PortraitSlide {
public:
    explicit PortraitSlide(HeroDialogFrame* dialog);

    // Plans the slide to the new portrait (or none); true when an animation must start.
    bool choose(CharacterPortrait* portrait);
    // One slide step; true when the slide is over.
    bool think(float dt);
    CharacterPortrait* find(const std::string& heroId) const;
    CharacterPortrait* add(const std::string& heroId, Gwen::Controls::Base* content);
    void remove(const std::string& heroId);
    // Each portrait p high, as wide as its picture's aspect gives; x kept, y given.
    void size(int p, int y);
    // The last portrait's size (0 without portraits).
    Gwen::Point lastSize() const;

    CharacterPortrait* slidingPortrait;
    CharacterPortrait* currentPortrait;
    std::map<std::string, CharacterPortrait*> portraits;
    float slideTime;

private:
    HeroDialogFrame* dialog;
};

// "SELECT A HERO": the hero bar, the chosen hero's sliding portrait, name, description and
// stats, a "BUY" coins button while the choice is not an owned hero, "REVIVE HERO" for a dead
// one, Ok and Cancel. It sends nothing: the owner reads getSelectedCharacter on onOk.
class CharacterConfigurator : public HeroDialogFrame, public CharacterConfigListener {
public:
    CharacterConfigurator(MenuPanel* hub, Gwen::Controls::Base* parent);
    ~CharacterConfigurator() override;

    std::string getSelectedCharacter() const { return bar->getSelectedCharacter(); }
    void clearSelection();
    void characterAdded(const std::string& heroId, bool dead) override;
    void characterRemoved(const std::string& heroId) override;
    void layoutContent(Gwen::Controls::Base* content) override;
    bool think(float dt);
    void OnOk();
    void OnCancel();

    Gwen::Event::HandlerList onOk;
    Gwen::Event::HandlerList onCancel;

    MenuPanel* hub;
    Client* client;
    CharacterDetails* details;
    CharacterStatsPanel* stats;
    CharacterBar* bar;
    CoinsButton* coinsButton;
    SpendLivesButton* reviveButton;
    StandardButton* okButton;
    StandardButton* cancelButton;
    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* nameLabel;
    PortraitSlide slide;
    CharacterConfigModelPtr model;

private:
    void OnCharacterSelected(const Gwen::Event::Information& information);
    void updateButtons();
};

// "SELECT A RELIC" for one of the three relic slots: the unlocked relics in a scrolling sheet,
// the three slot buttons, Ok and Cancel. It sends nothing: the owner reads getRelics on onOk.
class RelicConfigurator : public HeroDialogFrame {
public:
    RelicConfigurator(MenuSkin* skin, Client* client, const CharacterConfigModelPtr& model,
                      Gwen::Controls::Base* parent);
    ~RelicConfigurator() override;

    // Loads the three slots from the model and edits slot `index` (0..2).
    void openSlot(int index);
    std::vector<std::string> getRelics() const;
    void setUnlockedRelics(const std::set<std::string>& relicIds);
    void Layout(Gwen::Skin::Base* skin) override;
    void layoutContent(Gwen::Controls::Base* content) override;
    void OnOk();
    void OnCancel();

    Gwen::Event::HandlerList onOk;
    Gwen::Event::HandlerList onCancel;

    MenuSkin* menuSkin;
    Client* client;
    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* subtitle;
    Gwen::Controls::Label* slotsSubtitle;
    RelicScrollControl* relicList;
    RelicButton* slotButtons[3];
    StandardButton* okButton;
    StandardButton* cancelButton;
    CharacterConfigModelPtr model;
    int selectedSlot;
    bool updatingSlots;

private:
    void OnSlotPressed(Gwen::Controls::Base* button);
    void OnRelicChosen(const Gwen::Event::Information& information);
    void setSlotRelic(int slot, const std::string& relicId);
    void setTitle(int slot);
};

// Spends experience on a hero's health and attack levels: plus and minus per stat, the next
// level's cost, the total and what remains, and the stats panel previewing the change. It sends
// nothing: after onOk the owner reads the levels and costs.
class UpgradeConfigurator : public HeroDialogFrame {
public:
    UpgradeConfigurator(MenuSkin* skin, Client* client, const CharacterConfigModelPtr& model,
                        Gwen::Controls::Base* parent);

    // Loads the hero from the model and resets the choices.
    void setCharacter(const std::string& heroId);
    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;
    void layoutContent(Gwen::Controls::Base* content) override;
    bool think(float dt);
    void OnHealthPlus();
    void OnHealthMinus();
    void OnAttackPlus();
    void OnAttackMinus();
    void OnOk();
    void OnCancel();

    Gwen::Event::HandlerList onOk;
    Gwen::Event::HandlerList onCancel;

    MenuSkin* menuSkin;
    Client* client;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* healthTitle;
    Gwen::Controls::Label* attackTitle;
    Gwen::Controls::Label* healthCostLabel;
    Gwen::Controls::Label* attackCostLabel;
    Gwen::Controls::Label* availableTitle;
    Gwen::Controls::Label* availableValue;
    Gwen::Controls::Label* totalTitle;
    Gwen::Controls::Label* totalValue;
    Gwen::Controls::ImagePanel* image;
    CharacterStatsPanel* stats;
    UpgradeGroup* healthGroup;
    UpgradeGroup* attackGroup;
    IconButton* healthMinus;
    IconButton* healthPlus;
    IconButton* attackMinus;
    IconButton* attackPlus;
    StandardButton* okButton;
    StandardButton* cancelButton;
    CharacterConfigModelPtr model;
    std::string characterId;
    int available;
    int healthCost;
    int attackCost;
    int ownedHealthLevel;
    int healthLevel;
    int ownedAttackLevel;
    int attackLevel;
    std::vector<int> costs;
    std::vector<float> healthPercents;
    std::vector<float> attackPercents;
    float slideTime;

private:
    void refresh();
    // One stat's cost label, buttons, preview row, hidden pips and marks.
    void refreshStat(int level, int ownedLevel, Gwen::Controls::Label* costLabel, IconButton* plus,
                     IconButton* minus, const std::vector<float>& percents, CharacterStatsPanel::BaseStat* row,
                     CharacterStatsPanel::UpgradeStat* pips, UpgradeGroup* group);
    // Plus: the next level's cost from the table; false (nothing changes) past it or when short.
    bool raise(int& level, int& spent);
    bool lower(int& level, int ownedLevel, int& spent);

    eng::Handle<eng::SubTex> picture;
};

} // namespace GameClient

#endif
