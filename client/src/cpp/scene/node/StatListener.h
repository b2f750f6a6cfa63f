// A listener of an entity's stats (the HUD's bars, the FX health meter and ground marker).
// Kinds: 0 maximum health, 1 health, 2 energy capacity, 3 energy.
#ifndef GAMECLIENT_SCENE_NODE_STATLISTENER_H
#define GAMECLIENT_SCENE_NODE_STATLISTENER_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class StatListener : public virtual EngObject {
public:
    enum Kind : int32_t { MAX_HEALTH = 0, HEALTH = 1, ENERGY_CAPACITY = 2, ENERGY = 3 };

    // Every value at once, when the listener joins.
    virtual void statsChanged(float maxHealth, float health, float energyCapacity, float energy) = 0;
    // One value changed.
    virtual void statChanged(int32_t kind, float value) = 0;
};
typedef eng::Handle<StatListener> StatListenerPtr;

} // namespace GameClient

#endif
