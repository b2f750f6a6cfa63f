/*
 * Plays an animation on a node that is already in the scene. The name and keyframes come from a
 * definition or from an Animation passed to the constructor; loadDependencies makes one shared
 * Animation of them. buildImpl finds the node through the attachment, picks the animation's
 * variant for it and answers an AnimationFXController.
 */
#include "cgo/fx/AnimationCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "fx/AnimationFXController.h"
#include "scene/node/BeingNode.h"
#include "scene/node/SceneSpatial.h"

namespace GameClient {

namespace {

CGOFactory<AnimationCGO> animationCGOFactory("cgo/fx/animation");

// The animation controller's play modes.
const LuaEnumTable& playModes() {
    // names and values run in parallel and the table gives their length as 3, so a new mode must
    // change all three. They are static because the table outlives the call.
    static const char* const names[] = {"CrossFade", "Play", "Queue"};
    static const int values[] = {0, 1, 2};
    static const LuaEnumTable table = {names, values, 3};
    return table;
}

const FXFieldTable<AnimationCGO>& animationFields() {
    static const FXFieldTable<AnimationCGO> table =
        FXFieldTable<AnimationCGO>()
            .add("animationName", &AnimationCGO::animationName, readLowerCaseString)
            .add([](LuaInputCapsule& capsule, AnimationCGO& d) { capsule.readMultimap("keyframes", d.keyframes); })
            .add("duration", &AnimationCGO::duration)
            .add("playMode", &AnimationCGO::playMode, playModes())
            .add("playOnDead", &AnimationCGO::playOnDead);
    return table;
}

} // namespace

AnimationCGO::AnimationCGO() {}

// Copies name and keyframes so that the fields agree with the animation. A null one leaves them
// empty.
AnimationCGO::AnimationCGO(const eng::Handle<Animation>& animation) : animation(animation) {
    if (animation) {
        animationName = animation->name;
        keyframes = animation->fxs;
    }
}

void AnimationCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    animationFields().read(capsule, *this);
}

// Replaces an animation given to the constructor by a new one made from the fields.
void AnimationCGO::loadDependencies(ResourceLoaderBucket*) {
    animation = new Animation(animationName, keyframes, KeyframeDefinitionList());
}

eng::Handle<FXController> AnimationCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                                  const AttachmentType& attachment,
                                                  const eng::Handle<FXContext>& context) {
    const eng::Handle<SceneSpatial> target = attachment.resolveNode(node, context);
    if (!target) return eng::Handle<FXController>();
    const eng::Handle<BeingNode> being = eng::dynamicHandleCast<BeingNode>(target);
    // The test for life applies to beings only; any other node plays the animation regardless of
    // playOnDead.
    if (!playOnDead && being && !being->isAlive()) return eng::Handle<FXController>();
    // Without a shared animation, as when loadDependencies has not run, one is made for this build
    // alone and not stored.
    eng::Handle<Animation> played = animation ? animation : eng::Handle<Animation>(new Animation(animationName, keyframes, KeyframeDefinitionList()));
    // Resolved at each build, because the variant depends on the target while the animation is
    // shared.
    const AnimationVariantPtr variant = played->resolveVariant(target);
    eng::Handle<AnimationFXController> controller(
        new AnimationFXController(target, played->name, variant, attachment, context, duration));
    // 0 to 2 override the controller's mode, so 0 ("CrossFade") counts as a choice; the default of
    // -1 leaves it untouched.
    if (playMode >= 0) controller->playMode = playMode;
    return controller;
}

} // namespace GameClient
