// The main menu's "HEROES" page: every hero of the game as a portrait tile in two rows, owned
// heroes with their full picture, name and upgrade tip, the others with their ".unknown" picture;
// pressing an owned hero's tile opens the hero details popup over the page. Main thread only.
#ifndef GAMECLIENT_PANELS_CHARACTERSPAGE_H
#define GAMECLIENT_PANELS_CHARACTERSPAGE_H

#include "panels/CharacterConfigurator.h"

#include <Gwen/Controls/Button.h>

#include <map>
#include <set>
#include <string>

namespace GameClient {

class CharacterUpgradeTip;

// One hero's full portrait with its name above (upper row) or below (lower row) and, while the
// hero is owned, an upgrade tip as its tool tip.
class CharacterIcon : public virtual Gwen::Controls::Button {
public:
    CharacterIcon(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    ~CharacterIcon() override;

    void setCharacter(const eng::Handle<CharacterCGO>& hero, const std::string& heroId, int attack, int health,
                      bool known);
    void setUnknown(const std::string& heroId);
    // With a hero: the tip (made once) shows it; without: no tip.
    void setUpgrades(const eng::Handle<CharacterCGO>& hero, int attack, int health);
    void setImage(const std::string& name);
    // Places the tile in its cell of width a, row height b.
    void layoutCell(int a, int b, int row, int column, int gap);

    void OnPress() override;
    void Layout(Gwen::Skin::Base* skin) override;
    bool ShouldClip() override { return false; }

    CharacterPortrait* getPortrait() const { return portrait; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    CharacterUpgradeTip* getTip() const { return tip; }
    bool isKnown() const { return known; }
    const std::string& getCharacter() const { return characterId; }
    int getRow() const { return row; }
    int getColumn() const { return column; }

    // The tile's hero id as the event text.
    Gwen::Event::HandlerList onClicked;

private:
    MenuSkin* skin;
    CharacterPortrait* portrait;
    Gwen::Controls::Label* nameLabel;
    CharacterUpgradeTip* tip;
    int labelHeight;
    int row;
    int column;
    bool known;
    std::string characterId;
};

// The heroes page's modal popup for one hero: its sliding portrait, name, description and stats,
// "BUY" while the player does not own it, and Ok.
class CharacterPageDetails : public HeroDialogFrame, public CharacterConfigListener {
public:
    CharacterPageDetails(MenuPanel* hub, Gwen::Controls::Base* parent);
    ~CharacterPageDetails() override;

    void setCharacter(const std::string& heroId);
    void characterAdded(const std::string& heroId, bool dead) override;
    void characterRemoved(const std::string& heroId) override;
    void layoutContent(Gwen::Controls::Base* content) override;
    bool think(float dt);
    void OnOk();

    Gwen::Event::HandlerList onClosed;

    MenuPanel* hub;
    Client* client;
    CharacterDetails* details;
    CharacterStatsPanel* stats;
    CoinsButton* coinsButton;
    SpendLivesButton* reviveButton;
    StandardButton* okButton;
    Gwen::Controls::Label* nameLabel;
    PortraitSlide slide;
    CharacterConfigModelPtr model;
    std::string characterId;

private:
    void updateCoinsButton();
    void clearDeadState();
};

class CharactersPage : public Gwen::Controls::Base, public CharacterConfigListener, public UpgradeConfigListener {
public:
    CharactersPage(MenuPanel* hub, Gwen::Controls::Base* parent);
    ~CharactersPage() override;

    // Tiles for the usable heroes that have none, shown as not owned.
    void addCharacters(std::set<std::string> heroIds);
    void characterAdded(const std::string& heroId, bool dead) override;
    void characterRemoved(const std::string& heroId) override;
    void upgradeChanged(const std::string& heroId, int attack, int health) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const std::map<std::string, CharacterIcon*>& getIcons() const { return icons; }
    CharacterPageDetails* getDetails() const { return details; }

private:
    CharacterIcon* getOrCreateIcon(const std::string& heroId);
    void OnIconPressed(const Gwen::Event::Information& information);

    MenuPanel* hub;
    MenuSkin* skin;
    Client* client;
    CharacterConfigModelPtr model;
    std::map<std::string, CharacterIcon*> icons;
    CharacterPageDetails* details;
};

} // namespace GameClient

#endif
