// What an ability of the main character tells those watching it (the HUD's ability icons and the
// mouse cursor): whether it is ready and when that changes, its cooldowns and its mode. The player
// control's ability objects call these on the main thread.
#ifndef GAMECLIENT_CLIENT_ABILITYOBJECTLISTENER_H
#define GAMECLIENT_CLIENT_ABILITYOBJECTLISTENER_H

#include <eng/Handle>

namespace GameClient {

class AbilityObjectListener : public virtual EngObject {
public:
    // On registration: ready when not cooling down, and the seconds since the running cooldown
    // began (0 when not cooling).
    virtual void abilityState(bool ready, float timeSinceUse) = 0;
    // False when the ability is used and cools down, true when the cooldown has run out.
    virtual void setReady(bool ready) = 0;
    // The HUD icon's countdown reached 0 (sent by the icon, not by the ability).
    virtual void cooldownDisplayFinished() {}
    // A cooldown of that many seconds started (0 when the ability was reset).
    virtual void cooldownStarted(float seconds) {}
    // The ability's mode state changed.
    virtual void modeStateChanged(bool on) {}
};
typedef eng::Handle<AbilityObjectListener> AbilityObjectListenerPtr;

} // namespace GameClient

#endif
