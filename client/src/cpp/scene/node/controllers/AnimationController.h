// The single entry of an animated scene node to the engine's skeletal animation. It turns the
// animation names game code uses ("idle", "move", "ability.primary", "death") into animation
// variants, plays them on the engine's layers in one of three play modes, answers a request that
// could not play at the next update (started, then finished, so that it never hangs), and answers
// questions about the model's animations (keyframes, lengths, attachment points, skeleton pose).
//
// Requests are animation FX controllers: AnimationFXController::deploy calls play with itself.
#ifndef GAMECLIENT_SCENE_NODE_CONTROLLERS_ANIMATIONCONTROLLER_H
#define GAMECLIENT_SCENE_NODE_CONTROLLERS_ANIMATIONCONTROLLER_H

#include "cgo/FXCGO.h"
#include "resource/AnimatedRenderingType.h"
#include "scene/node/AttachmentType.h"
#include "scene/node/controllers/AbstractSpatialController.h"

#include <eng/AnimationManager>
#include <eng/AnimationState>
#include <eng/Handle>
#include <eng/Node>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace eng {
class SkeletonPose;
}

namespace GameClient {

class AnimationFXController;
class AnimationSpecification;
class AnimationVariant;

// Everything a controller needs, collected from a model's definition: the rendering type with its
// attachment points, a new animation manager for the model instance (which also fills the
// variants), and the animation specifications by name.
class AnimationControllerBuilder : public virtual EngObject {
public:
    typedef std::map<std::string, eng::Handle<AnimationSpecification> > SpecificationMap;

    // Asks the rendering type for the instance's animation manager (the events go to `events`);
    // the specifications register their states with it.
    AnimationControllerBuilder(const eng::Handle<eng::AnimationEventManager>& events,
                               const eng::Handle<eng::Spatial>& model,
                               const eng::Handle<AnimatedRenderingType>& renderingType,
                               const SpecificationMap& specifications);
    ~AnimationControllerBuilder() override;

    eng::Handle<AnimatedRenderingType> renderingType;
    std::vector<AttachmentPoint> attachmentPoints;
    eng::Handle<eng::AnimationManager> animationManager;
    SpecificationMap specifications;
    AnimatedRenderingType::VariantMap variants;
    // The animated model FX's update flag and the tornado FX's start flag (-1 unset).
    int32_t startFlag;
    int32_t secondStartFlag;
    int32_t defaultPlayMode;
    int32_t defaultWrapMode;
};
typedef eng::Handle<AnimationControllerBuilder> AnimationControllerBuilderPtr;

class AnimationController : public AbstractSpatialController {
public:
    enum PlayMode : int32_t { CrossFade = 0, Play = 1, Queue = 2 };

    // "CrossFade", "Play" or "Queue"; anything else throws eng::IllegalArgumentException
    // "unknown enumeration value %s".
    static PlayMode parsePlayMode(const std::string& name);

    AnimationController(SceneSpatial* node, const eng::Handle<AnimationControllerBuilder>& builder);
    ~AnimationController() override;

    // Answers the requests that failed to play, then advances the animation manager.
    void update(float elapsed, const eng::Handle<eng::Spatial>& spatial) override;
    // Unregisters and halts every layer.
    void onDetachedFromScene() override;
    // Disables the manager for good (later requests are cancelled) and halts every layer.
    void onNodeDestroyed() override;
    using AbstractSpatialController::stop;

    // Plays the request's variant in `mode` (-1: the default) and answers the state, or empty when
    // it did not play (the request then hears started and finished at the next update).
    virtual eng::Handle<eng::AnimationState> play(const eng::Handle<AnimationFXController>& request, int32_t mode,
                                                  bool randomStart);
    // Stops that state at once; its listener hears animationCanceled.
    void stop(const eng::Handle<eng::AnimationState>& state);
    // Fades that state out on its layer (the animation FX's withdraw).
    void stopFade(const eng::Handle<eng::AnimationState>& state);
    // Builds an animation FX for the named animation, deploys it (which plays it) and answers it.
    eng::Handle<AnimationFXController> playAnimation(const std::string& name, int32_t playMode = -1,
                                                     float duration = 0.0f);
    eng::Handle<AnimationFXController> playNamed(const std::string& name, int32_t playMode);

    // --- looking animations up ---

    // The specification's choice when one has the name; else one of the name's variants (in turn
    // after the last chosen when not random, at random otherwise).
    eng::Handle<AnimationVariant> findAnimation(const std::string& name, bool random);
    // Chooses as findAnimation and remembers the choice as the name's current variant.
    void advanceAnimation(const std::string& name, bool random);
    eng::Handle<AnimationVariant> getAnimation(const std::string& name, const std::string& variantName) const;
    eng::Handle<AnimationVariant> getCurrentAnimation(const std::string& name);
    size_t countAnimations(const std::string& name) const;
    // The keyframe FX of the specification of that name; a shared empty map when there is none.
    const KeyframeFXTable& getKeyframes(const std::string& name) const;
    bool isVulnerable(const std::string& name) const;
    // The longest state among the name's variants; -1 when there is none.
    float getLongestDuration(const std::string& name) const;
    // The longest time a playing play-once state still runs; 0 when none.
    float getRemainingPlayTime() const;
    const AttachmentPoint* findAttachmentPoint(const std::string& name) const;
    eng::SkeletonPose* getSkeletonPose() const;
    // Where the attachment lies inside this controller's node's model: at the keyframe of the
    // variant when one is given, else without a pose (AttachmentType::getLocalTransform).
    bool getAttachmentTransform(const eng::Handle<AnimationVariant>& variant, const std::string& keyframeName,
                                const AttachmentType& attachment, eng::EngTransform& out) const;
    const eng::Handle<eng::AnimationManager>& getAnimationManager() const { return animationManager; }
    const eng::Handle<AnimatedRenderingType>& getRenderingType() const { return renderingType; }
    const AnimatedRenderingType::VariantMap& getVariants() const { return variants; }

    int32_t defaultPlayMode;
    int32_t defaultWrapMode;

protected:
    eng::Handle<AnimationVariant> chooseAnimation(const std::string& name, const std::string& lastName, bool random);
    bool isDisabled() const;

    std::map<std::string, AttachmentPoint> attachmentPoints;
    eng::Handle<eng::AnimationManager> animationManager;
    eng::Handle<AnimatedRenderingType> renderingType;
    AnimationControllerBuilder::SpecificationMap specifications;
    AnimatedRenderingType::VariantMap variants;
    std::map<std::string, std::string> lastChosen;
    std::list<eng::Handle<AnimationFXController> > pendingRequests;
};
typedef eng::Handle<AnimationController> AnimationControllerPtr;

} // namespace GameClient

#endif
