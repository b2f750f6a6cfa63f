// Stands for a lasting effect the server placed in the level under an id (a buff, a damage over
// time, a position effect). It is filed in the level scene's map of effect agents so that the
// server's later updates find it by that id, owns the FX controllers that show the effect as its
// children, and hands the updates to the effect's updaters. It ends when an update removes it
// (zero time to live: the manager withdraws it at its next frame) or when something withdraws or
// destroys it; withdrawing it withdraws its FX, destroying it destroys those that do not end by
// themselves.
#ifndef GAMECLIENT_FX_EFFECTAGENT_H
#define GAMECLIENT_FX_EFFECTAGENT_H

#include "cgo/entityfx/EffectUpdater.h"
#include "fx/FXController.h"

#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

class EffectUpdateI;
class FXContext;
class LevelScene;
class SceneSpatial;

class EffectAgent : public FXController {
public:
    // Named after the effect's id, withdrawn by itself; bound to the context's target. A null
    // context throws eng::NullHandleException.
    EffectAgent(const eng::Handle<LevelScene>& scene, const std::string& effectId,
                const eng::Handle<FXContext>& context);
    ~EffectAgent() override;

    // Replaces an agent filed under the same id (destroying it), then files this one; false when
    // the scene refused it.
    bool addToScene();
    // Lets every updater apply the update's results in order; a removing update then sets the time
    // to live to 0. The update is the level observer's client form of the server's.
    void updateEffect(const EffectUpdateI& update);
    void addUpdater(const eng::Handle<EffectUpdater>& updater) { updaters.push_back(updater); }

    const eng::Handle<SceneSpatial>& getTarget() const { return target; }
    bool isInScene() const { return inScene; }
    const std::vector<eng::Handle<EffectUpdater> >& getUpdaters() const { return updaters; }

protected:
    // Lives on while its FX still play, and leaves the scene's map unless the scene is closing.
    void withdrawCallback() override;

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<SceneSpatial> target;
    bool inScene;
    std::vector<eng::Handle<EffectUpdater> > updaters;
};
typedef eng::Handle<EffectAgent> EffectAgentPtr;

} // namespace GameClient

#endif
