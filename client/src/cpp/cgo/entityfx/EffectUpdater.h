// Applies the server's updates of one running entity effect to the FX that show it. Each entity
// effect kind that builds on an effect agent makes its own and hands it to the agent, which calls
// it for every update the server sends under the effect's id.
#ifndef GAMECLIENT_CGO_ENTITYFX_EFFECTUPDATER_H
#define GAMECLIENT_CGO_ENTITYFX_EFFECTUPDATER_H

#include <eng/Handle>

#include <vector>

namespace GameClient {

class ActionResultI;
typedef std::vector<eng::Handle<ActionResultI> > ActionResultIList;

class EffectUpdater : public virtual EngObject {
public:
    // The action results of one update of the effect, as the level observer wrapped them for the
    // level and had them request their resources (the loot a hit drops among them).
    virtual void update(const ActionResultIList& results) = 0;
};
typedef eng::Handle<EffectUpdater> EffectUpdaterPtr;

} // namespace GameClient

#endif
