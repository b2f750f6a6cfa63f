// The keyframe trigger FX ("cgo/fx/keyframeTrigger"): FX timed to a node's animation. Under each
// keyframe name it holds FX definitions; each time the watched node reaches a keyframe of that
// name, they are built and deployed (an effect that spawns at a frame of an attack). The watched
// node is the source of a target context, else the node the FX is built for. It lasts until its
// caller ends it.
//
//     keyframes = { [1] = { name = "swing", cgo = "fx.swing.trail.01" } }
#ifndef GAMECLIENT_CGO_FX_KEYFRAMETRIGGERCGO_H
#define GAMECLIENT_CGO_FX_KEYFRAMETRIGGERCGO_H

#include "cgo/FXCGO.h"

namespace GameClient {

class KeyframeTriggerCGO : public FXCGO {
public:
    void read(LuaInputCapsule& capsule) override;

    const KeyframeFXTable& getKeyframes() const { return keyframes; }

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;

private:
    KeyframeFXTable keyframes;
};
typedef eng::Handle<KeyframeTriggerCGO> KeyframeTriggerCGOPtr;

} // namespace GameClient

#endif
