// The menus' copy of the player's hero roster and loadout: the heroes owned (with whether each
// is dead), the attack and health upgrade level of each, the three relic slots, the experience
// balance that pays for upgrades and the upgrade tables. It holds no widgets: views register as
// listeners and follow every change the moment it is applied. The menu hub owns the one model
// and feeds it from the session's and the lobby's replies. Main thread only.
#ifndef GAMECLIENT_PANELS_CHARACTERCONFIGURATOR_H
#define GAMECLIENT_PANELS_CHARACTERCONFIGURATOR_H

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

} // namespace GameClient

#endif
