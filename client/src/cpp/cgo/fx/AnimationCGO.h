// "cgo/fx/animation": plays an animation on a node that already exists (the one the attachment
// names) through an animation FX controller, with child FX at its keyframes.
#ifndef GAMECLIENT_CGO_FX_ANIMATIONCGO_H
#define GAMECLIENT_CGO_FX_ANIMATIONCGO_H

#include "cgo/Animation.h"
#include "cgo/FXCGO.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class AnimationCGO : public FXCGO {
public:
    AnimationCGO();
    // The definition of an animated model's "create" animation: that animation as it is.
    explicit AnimationCGO(const eng::Handle<Animation>& animation);

    // The FX fields, then "animationName" (lower-cased), "keyframes", "duration", "playMode"
    // ("CrossFade", "Play", "Queue"; another name throws eng::IllegalArgumentException) and
    // "playOnDead".
    void read(LuaInputCapsule& capsule) override;
    // Makes the one animation every build plays.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    std::string animationName;
    KeyframeFXTable keyframes;
    float duration = 0.0f;
    // -1: the animation controller's own.
    int32_t playMode = -1;
    bool playOnDead = false;
    eng::Handle<Animation> animation;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<AnimationCGO> AnimationCGOPtr;

} // namespace GameClient

#endif
