#include "panels/CharacterConfigurator.h"

#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger characterConfiguratorLogger("com.corvane.client.panels.CharacterConfigurator", "..\\src\\cpp\\panels\\CharacterConfigurator.cpp");

const std::size_t relicSlots = 3;

} // namespace

namespace GameClient {

CharacterConfigModel::CharacterConfigModel() : relics(relicSlots), experience(0) {}

CharacterConfigModel::~CharacterConfigModel() {}

void CharacterConfigModel::setCharacters(const GameContract::CharacterDescSeq& heroes) {
    std::set<std::string> kept;
    std::set<std::string> added;
    std::map<std::string, const GameContract::CharacterDesc*> described;
    for (const GameContract::CharacterDesc& hero : heroes) {
        if (characters.count(hero.sgoId)) kept.insert(hero.sgoId);
        else added.insert(hero.sgoId);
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
        if (upgrades[id] != levels) changed[id] = levels;
        if (isDead(id) != hero.dead) revived.insert(id);
    }
    for (const std::string& id : added) {
        const GameContract::CharacterDesc& hero = *described[id];
        changed[id] = std::make_pair(hero.attackUpgrade, hero.healthUpgrade);
    }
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

bool CharacterConfigModel::getUpgrades(const std::string& heroId, int& attack, int& health) const {
    const auto found = upgrades.find(heroId);
    if (found == upgrades.end()) return false;
    attack = found->second.first;
    health = found->second.second;
    return true;
}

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

void CharacterConfigModel::setUpgrades(const std::string& heroId, int attack, int health) {
    const auto found = upgrades.find(heroId);
    const std::pair<int, int> levels(attack, health);
    if (found == upgrades.end() || found->second == levels) return;
    found->second = levels;
    notifyUpgrade(heroId, levels);
}

const std::vector<float>& CharacterConfigModel::getUpgradePercents(const std::string& stat) const {
    static const std::vector<float> none(5, 0.0f);
    const auto found = upgradePercents.find(stat);
    if (found != upgradePercents.end()) return found->second;
    ENG_LOG_ERROR(characterConfiguratorLogger, "No upgrade percents for stat \"%s\"", stat);
    return none;
}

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

void CharacterConfigModel::setRelics(const Ice::StringSeq& relicIds) {
    hasRelicList = true;
    if (relicIds == relics) return;
    relics = relicIds;
    relics.resize(relicSlots);
    notifyRelics(relics);
}

void CharacterConfigModel::setExperience(int value) {
    if (value == experience) return;
    experience = value;
    notifyCurrency(experience);
}

void CharacterConfigModel::addCharacterListener(CharacterConfigListener* listener) {
    characterListeners.insert(listener);
    for (const std::string& id : characters) listener->characterAdded(id, isDead(id));
}

void CharacterConfigModel::addRelicListener(RelicConfigListener* listener) {
    relicListeners.insert(listener);
    listener->relicsChanged(relics);
}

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

} // namespace GameClient
