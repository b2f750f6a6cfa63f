// Animated rendering types with clips of chosen lengths, wrap modes and keyframe events, written
// with the project's asset writer and decoded by the asset reader as a loaded animation asset is:
// a two-joint skeleton (root, tip) under a skinned triangle, every clip moving the tip over its
// length. For the tests of the animation definitions and the FX that play them; header only, the
// test program links the client's resources and eng_assetwriter.
#ifndef THQ_TEST_SUPPORT_ANIMATIONASSETS_H
#define THQ_TEST_SUPPORT_ANIMATIONASSETS_H

#include "resource/AnimatedRenderingType.h"
#include "resource/ResourceLocation.h"
#include "support/AssetSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/AnimationState>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Node>
#include <eng/Skeleton>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ClipSpec {
    std::string name;
    float length = 1.0f;
    std::string wrapMode = "Once"; // "Once", "Loop" or "Clamp"
    std::vector<std::pair<std::string, float> > keyframes;
};

inline std::string clipStateJson(const ClipSpec& clip) {
    std::ostringstream json;
    json << R"({"type": "AnimationState", "name": ")" << clip.name << R"(", "wrapMode": ")" << clip.wrapMode
         << R"(", "keyframes": [)";
    for (std::size_t i = 0; i < clip.keyframes.size(); ++i) {
        json << (i ? ", " : "") << R"({"time": )" << clip.keyframes[i].second << R"(, "name": ")"
             << clip.keyframes[i].first << R"("})";
    }
    json << R"(], "clip": {"name": ")" << clip.name << R"(", "channels": [{"name": "_jnt1", "times": [0, )"
         << clip.length << R"(], "translations": [0,2,0, 1,2,0], "rotations": [1,0,0,0, 1,0,0,0]}]}})";
    return json.str();
}

// The clip's state as the asset reader builds it (no communicator needed).
inline eng::Handle<eng::AnimationState> clipState(const ClipSpec& clip) {
    eng::IO::AnimationStatePtr asset =
        eng::IO::AnimationStatePtr::dynamicCast(assetc::assetFromJsonText(clipStateJson(clip)));
    return eng::Handle<eng::AnimationState>(new eng::AnimationState(asset));
}

// A rendering type named `name` with these clips; needs an AssetReaderScope.
inline eng::Handle<GameClient::AnimatedRenderingType> animatedType(const std::string& name,
                                                                   const std::vector<ClipSpec>& clips) {
    std::string json = R"({"type": "Animation", "leadingValue": 1, "trailingValue": 1, "model":
      {"type": "Node", "name": ")" + name + R"(", "children": [
        {"type": "SkinnedMesh", "name": "body",
         "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,1,0]},
         "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]},
         "indexMode": "Triangles", "weightsPerVertex": 1, "jointIndices": [0, 0, 1], "weights": [1, 1, 1]}]},
      "skeleton": {"name": "rig", "joints": [{"name": "root", "index": 0}, {"name": "tip", "index": 1, "parentIndex": 0}]},
      "states": [)";
    for (std::size_t i = 0; i < clips.size(); ++i) json += (i ? "," : "") + clipStateJson(clips[i]);
    json += R"(], "namedJoints": [{"name": "hand", "jointIndex": 1}]})";
    GameContract::IO::AnimationPtr asset =
        GameContract::IO::AnimationPtr::dynamicCast(roundTrip(assetc::assetFromJsonText(json)));
    GameClient::AnimatedRenderingTypeArgs args;
    args.name = name;
    args.model = eng::dynamicHandleCast<eng::Node>(eng::buildFromIO(asset->model));
    args.location = &GameClient::ResourceLocation::Animation;
    args.skeleton = new eng::Skeleton(asset->skeleton);
    for (const eng::IO::AnimationStatePtr& state : asset->states)
        args.animationStates.push_back(eng::Handle<eng::AnimationState>(new eng::AnimationState(state)));
    args.attachmentPoints.push_back(GameClient::AttachmentPoint("hand", 1));
    return eng::Handle<GameClient::AnimatedRenderingType>(new GameClient::AnimatedRenderingType(args));
}

} // namespace testsupport

#endif
