// The base of the entity effect definitions: what the client shows while a status effect that the
// server applied to an entity lasts (buffs, slows, damage over time, delayed damage,
// incapacitation, knockback). The servant of the applied effect loads the definition named by the
// effect and asks it for one controller; the caller deploys it. An effect that the server ends
// later is held by an effect agent registered under the effect's id in the level scene.
//
// Definitions are immutable once read; build runs on the main thread only.
#ifndef GAMECLIENT_CGO_ENTITYFX_ENTITYFXCGO_H
#define GAMECLIENT_CGO_ENTITYFX_ENTITYFXCGO_H

#include "cgo/CGO.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class EffectAgent;
class FXController;
class LevelScene;
class TargetFXContext;

class EntityFXCGO : public CGO {
public:
    // The controller that shows one applied effect, undeployed; empty when there is nothing to show
    // (misconfigured definitions log a warning and answer empty: nothing is thrown to the scene).
    // `id` is the effect's id, empty for effects that the server never updates.
    virtual eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                            const AttachmentType& attachment,
                                            const eng::Handle<TargetFXContext>& context) const = 0;

protected:
    // The agent pattern shared by the kinds: with an id, `agent` enters the scene and adopts the
    // child (deployed with it); without an id the child is the result only when it ends by itself.
    // `kind` names the class in the two warnings ("<kind> - duplicate agent", "<kind>: no effect
    // agent and effect is not auto withdrawn").
    static eng::Handle<FXController> wrapInAgent(const char* kind, const std::string& id,
                                                 const eng::Handle<EffectAgent>& agent,
                                                 const eng::Handle<FXController>& child);
};
typedef eng::Handle<EntityFXCGO> EntityFXCGOPtr;

} // namespace GameClient

#endif
