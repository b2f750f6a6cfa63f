// What an ability icon manager asks for the atlas image of the ability it shows. The UI manager
// gives each of its five managers one: the relic slots a relic's factory, the hero's two slots a
// character factory.
#ifndef GAMECLIENT_UI_ABILITYICONFACTORY_H
#define GAMECLIENT_UI_ABILITYICONFACTORY_H

#include "cgo/RelicCGO.h"

#include <eng/Format>
#include <eng/Handle>

#include <string>

namespace GameClient {

class AbilityObject;

class AbilityIconFactory : public virtual EngObject {
public:
    // The atlas image name of the ability's icon; `name` is the hero's short name the ability list
    // was bound for.
    virtual std::string getIconName(const eng::Handle<AbilityObject>& ability, const std::string& name) = 0;
};
typedef eng::Handle<AbilityIconFactory> AbilityIconFactoryPtr;

// A relic slot's icon: "relic.<iconName>" of the relic, whatever the ability; empty without a
// relic (the slot then shows an empty relic).
class RelicAbilityIconFactory : public AbilityIconFactory {
public:
    explicit RelicAbilityIconFactory(const eng::Handle<RelicCGO>& relic)
        : iconName(relic ? eng::formatString("relic.%s", relic->iconName) : std::string()) {}
    std::string getIconName(const eng::Handle<AbilityObject>&, const std::string&) override { return iconName; }

private:
    std::string iconName;
};

// A hero slot's icon: "tablet.button.icon.<name>.<slot>", empty for an empty name.
class CharacterAbilityIconFactory : public AbilityIconFactory {
public:
    explicit CharacterAbilityIconFactory(const std::string& slotName) : slotName(slotName) {}
    std::string getIconName(const eng::Handle<AbilityObject>&, const std::string& name) override {
        if (name.empty()) return std::string();
        return eng::formatString("tablet.button.icon.%s.%s", name, slotName);
    }

private:
    std::string slotName;
};

} // namespace GameClient

#endif
