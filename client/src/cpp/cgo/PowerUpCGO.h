// A prop with a duration and an icon ("cgo/prop/powerup"). Its model's geometry is only drawn, so
// the rendering type drops its client-side copy once it is uploaded.
#ifndef GAMECLIENT_CGO_POWERUPCGO_H
#define GAMECLIENT_CGO_POWERUPCGO_H

#include "cgo/PropCGO.h"

#include <string>

namespace GameClient {

class PowerUpCGO : public PropCGO {
public:
    // The prop's keys, then "duration" (10) and "iconName".
    void read(LuaInputCapsule& capsule) override;
    // The model definition's finishing, then the rendering type discards its client-side
    // geometry after upload (at once when it is uploaded already), unless that is asked already.
    void finishLoading(GameWindow* window) override;

    float getDuration() const override { return duration; }
    PowerUpCGO* asPowerUp() override { return this; }

    float duration = 10.0f;
    std::string iconName;
};
typedef eng::Handle<PowerUpCGO> PowerUpCGOPtr;

} // namespace GameClient

#endif
