// The local player's abilities for one running level, in six fixed positions, and the short name
// of the player's character ("wrenholt" for "character.wrenholt").
//
// Positions 0, 1 and 2 hold the character's own abilities in the order of its definition (the HUD
// shows 0 as the primary and 1 as the secondary); 3, 4 and 5 the abilities of the three relics.
// The level builds the model, registers the UI manager, the player HUD and the player control as
// listeners and clears it at its teardown; the client scene fills the positions when it builds the
// main character and then sets the name, which makes every listener refresh. Main thread only.
//
// Kept in the header: the scene, the FX and the servants all read it, from libraries that link in
// different orders.
#ifndef GAMECLIENT_UI_ABILITYLISTMODEL_H
#define GAMECLIENT_UI_ABILITYLISTMODEL_H

#include "client/AbilityObject.h"
#include "ui/AbilityListModelListener.h"

#include <eng/Handle>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace GameClient {

class AbilityListModel : public virtual EngObject {
public:
    static constexpr std::size_t POSITIONS = 6;

    AbilityListModel() : abilities(POSITIONS) {}

    // Writes a position (the scene fills them). A negative slot is ignored; a position past the
    // end (after clear) makes the list grow to hold it.
    void setAbility(int slot, const eng::Handle<AbilityObject>& ability) {
        if (slot < 0) return;
        if (static_cast<std::size_t>(slot) >= abilities.size()) abilities.resize(static_cast<std::size_t>(slot) + 1);
        abilities[static_cast<std::size_t>(slot)] = ability;
    }

    // Stores the name and tells every listener, in the set's order. A listener may add or remove
    // listeners while it is told: the ones present when the call began are told.
    void setCharacterName(const std::string& name) {
        if (&name != &characterName) characterName = name;
        const std::string told = characterName;
        const std::set<AbilityListModelListenerPtr> copy = listeners;
        for (const AbilityListModelListenerPtr& listener : copy) listener->characterNameChanged(told);
    }
    const std::string& getCharacterName() const { return characterName; }

    // The set holds a reference to the listener, which hears the current name at once.
    void addListener(const AbilityListModelListenerPtr& listener) {
        if (!listener) return;
        listeners.insert(listener);
        listener->characterNameChanged(characterName);
    }
    void removeListener(const AbilityListModelListenerPtr& listener) { listeners.erase(listener); }

    // The position's handle (possibly empty); the shared empty handle for any index past the end.
    const eng::Handle<AbilityObject>& at(uint32_t index) const {
        if (index < abilities.size()) return abilities[index];
        return emptyAt();
    }
    // The same for a signed index, as the slot numbers of the player control are; empty for a
    // negative one.
    eng::Handle<AbilityObject> getAbility(int index) const {
        if (index < 0) return eng::Handle<AbilityObject>();
        return at(static_cast<uint32_t>(index));
    }

    // The lowest position whose ability's definition has exactly that id (case-sensitive); the
    // shared empty handle when none has. An ability without a definition matches nothing.
    const eng::Handle<AbilityObject>& findAbility(const std::string& id) const {
        for (const eng::Handle<AbilityObject>& ability : abilities) {
            if (!ability) continue;
            const eng::Handle<AttackAbilityCGO>& definition = ability->getDefinition();
            if (definition && definition->name == id) return ability;
        }
        return emptyFound();
    }

    // The level's teardown: every position is released and the list has none left (at answers
    // the empty handle for every index); every listener is dropped, so a later name reaches
    // nobody. The name stays.
    void clear() {
        abilities.clear();
        listeners.clear();
    }

    // The positions, written directly by the scene.
    std::vector<eng::Handle<AbilityObject> > abilities;

private:
    // Never handed out for writing: at and findAbility answer them by const reference.
    static const eng::Handle<AbilityObject>& emptyAt() {
        static const eng::Handle<AbilityObject> empty;
        return empty;
    }
    static const eng::Handle<AbilityObject>& emptyFound() {
        static const eng::Handle<AbilityObject> empty;
        return empty;
    }

    std::set<AbilityListModelListenerPtr> listeners;
    std::string characterName;
};
typedef eng::Handle<AbilityListModel> AbilityListModelPtr;

} // namespace GameClient

#endif
