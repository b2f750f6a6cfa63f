// The local player's ability list as the HUD shows it.
//
// So far what the FX call (the reticle's look-up of an ability by index); the HUD's listeners join
// with the in-game UI.
#ifndef GAMECLIENT_UI_ABILITYLISTMODEL_H
#define GAMECLIENT_UI_ABILITYLISTMODEL_H

#include "client/AbilityObject.h"

#include <eng/Handle>

#include <cstddef>
#include <string>
#include <vector>

namespace GameClient {

class AbilityListModel : public virtual EngObject {
public:
    // The ability at the index; empty at or past the end (and for a negative index).
    eng::Handle<AbilityObject> getAbility(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= abilities.size()) return eng::Handle<AbilityObject>();
        return abilities[static_cast<size_t>(index)];
    }

    // The ability whose definition has that name; empty when none has.
    eng::Handle<AbilityObject> findAbility(const std::string& name) const {
        for (const eng::Handle<AbilityObject>& ability : abilities)
            if (ability && ability->getDefinition() && ability->getDefinition()->name == name) return ability;
        return eng::Handle<AbilityObject>();
    }

    // The level's teardown: the list empties.
    void clear() { abilities.clear(); }

    std::vector<eng::Handle<AbilityObject> > abilities;
};
typedef eng::Handle<AbilityListModel> AbilityListModelPtr;

} // namespace GameClient

#endif
