// "cgo/fx/reticle": the local player's aiming marker. An empty node (its look comes from its
// child FX) placed every frame where one of the player's abilities would be aimed; the marker of a
// teleporting or relic-targeted ability stops at the level's collision geometry.
#ifndef GAMECLIENT_CGO_FX_RETICLECGO_H
#define GAMECLIENT_CGO_FX_RETICLECGO_H

#include "cgo/FXNodeCGO.h"

#include <cstdint>

namespace GameClient {

class ReticleCGO : public FXNodeCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    ReticleCGO();
    // The node fields, then "abilityIndex".
    void read(LuaInputCapsule& capsule) override;
    // The prototype: an empty node "FXReticle".
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // The ability's index in the local player's ability list; -1: the one selected when the
    // reticle is built.
    int32_t abilityIndex = 0;

protected:
    // Only on the local player's hero. An index -1 on a node that is no main character throws
    // BuilderFailure; an index without an ability throws eng::NullHandleException.
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
