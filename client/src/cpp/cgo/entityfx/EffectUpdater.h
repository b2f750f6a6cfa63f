// Applies the server's updates of one running entity effect to the FX that show it. Each entity
// effect kind that builds on an effect agent makes its own and hands it to the agent, which calls
// it for every update the server sends under the effect's id.
#ifndef GAMECLIENT_CGO_ENTITYFX_EFFECTUPDATER_H
#define GAMECLIENT_CGO_ENTITYFX_EFFECTUPDATER_H

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

namespace GameClient {

class EffectUpdater : public virtual EngObject {
public:
    // The action results of one update of the effect.
    virtual void update(const GameContract::ActionResultSeq& results) = 0;
};
typedef eng::Handle<EffectUpdater> EffectUpdaterPtr;

} // namespace GameClient

#endif
