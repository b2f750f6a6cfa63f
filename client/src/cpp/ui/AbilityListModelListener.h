// Told of the name of the hero whose abilities the player's ability list model holds (the UI
// manager, the player HUD and the player control listen).
#ifndef GAMECLIENT_UI_ABILITYLISTMODELLISTENER_H
#define GAMECLIENT_UI_ABILITYLISTMODELLISTENER_H

#include <eng/Handle>

#include <string>

namespace GameClient {

class AbilityListModelListener : public virtual EngObject {
public:
    virtual void characterNameChanged(const std::string& shortName) = 0;
};
typedef eng::Handle<AbilityListModelListener> AbilityListModelListenerPtr;

} // namespace GameClient

#endif
