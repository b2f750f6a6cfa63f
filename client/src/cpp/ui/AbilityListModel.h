// The local player's ability list as the HUD shows it.
//
// So far what the FX call (the reticle's look-up of an ability by index); the HUD's listeners join
// with the in-game UI.
#ifndef GAMECLIENT_UI_ABILITYLISTMODEL_H
#define GAMECLIENT_UI_ABILITYLISTMODEL_H

#include "client/AbilityObject.h"
#include "ui/AbilityListModelListener.h"

#include <eng/Handle>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace GameClient {


class AbilityListModel : public virtual EngObject {
public:
    // Slot 0 primary, 1 secondary, 2 dash, 3 and up the relics' abilities; the list grows to
    // hold the slot. A negative slot is ignored.
    void setAbility(int slot, const eng::Handle<AbilityObject>& ability) {
        if (slot < 0) return;
        if (static_cast<size_t>(slot) >= abilities.size()) abilities.resize(static_cast<size_t>(slot) + 1);
        abilities[static_cast<size_t>(slot)] = ability;
    }
    // Stores the short name and tells every listener.
    void setCharacterName(const std::string& shortName) {
        characterName = shortName;
        const std::set<AbilityListModelListenerPtr> copy = listeners;
        for (const AbilityListModelListenerPtr& listener : copy) listener->characterNameChanged(shortName);
    }
    const std::string& getCharacterName() const { return characterName; }
    void addListener(const AbilityListModelListenerPtr& listener) { listeners.insert(listener); }
    void removeListener(const AbilityListModelListenerPtr& listener) { listeners.erase(listener); }

    // The ability at the index; empty at or past the end (and for a negative index).
    eng::Handle<AbilityObject> getAbility(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= abilities.size()) return eng::Handle<AbilityObject>();
        return abilities[static_cast<size_t>(index)];
    }

    // The ability whose definition has that name; empty when none has.
    eng::Handle<AbilityObject> findAbility(const std::string& name) const {
        for (const eng::Handle<AbilityObject>& ability : abilities)
            if (ability && ((ability->getDefinition() && ability->getDefinition()->name == name) ||
                            ability->getAbilityName() == name))
                return ability;
        return eng::Handle<AbilityObject>();
    }

    // The level's teardown: the list empties.
    void clear() { abilities.clear(); }

    std::vector<eng::Handle<AbilityObject> > abilities;

private:
    std::string characterName;
    std::set<AbilityListModelListenerPtr> listeners;
};
typedef eng::Handle<AbilityListModel> AbilityListModelPtr;

} // namespace GameClient

#endif
