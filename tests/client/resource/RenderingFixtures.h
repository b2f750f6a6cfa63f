// Assets of the rendering type tests, written with the project's asset writer from JSON: a skinned
// mesh whose last vertex repeats the first (in another colour and weight), a navigation mesh, an
// animation of a two-joint skeleton, and the helpers that turn a description into container bytes
// or into the engine's objects.
#ifndef THQ_TESTS_CLIENT_RESOURCE_RENDERINGFIXTURES_H
#define THQ_TESTS_CLIENT_RESOURCE_RENDERINGFIXTURES_H

#include <assetc/AssetWriter.h>

#include <eng/IOWriter>
#include <eng/Node>

#include "support/AssetSupport.h"

#include <string>
#include <vector>

namespace renderingfixture {

// Node "crate" { SkinnedMesh "body" }: vertices 0 (0,0,0), 1 (1,0,0), 2 (0,1,0), 3 (0,0,0) again,
// red where 0 is white and of weight 0.5 where 0 has 1; triangles 0 1 2 and 3 2 1.
inline std::string skinnedCrateJson() {
    return R"({"type": "Node", "name": "crate", "children": [
      {"type": "SkinnedMesh", "name": "body",
       "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,1,0, 0,0,0]},
       "normals": {"valuesPerTuple": 3, "values": [0,0,1, 0,0,1, 0,0,1, 0,0,1]},
       "colors": {"valuesPerTuple": 4, "values": [1,1,1,1, 1,1,1,1, 1,1,1,1, 1,0,0,1]},
       "textureCoords": [{"valuesPerTuple": 2, "values": [0,0, 1,0, 0,1, 0,0]}],
       "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2, 3, 2, 1]},
       "indexMode": "Triangles", "weightsPerVertex": 1, "jointIndices": [0, 0, 1, 0], "weights": [1, 1, 1, 0.5]}]})";
}

// Node "floor" { Node "part" { Mesh "tri" } }.
inline std::string navMeshJson() {
    return R"({"type": "Node", "name": "floor", "children": [
      {"type": "Node", "name": "part", "children": [
        {"type": "Mesh", "name": "tri",
         "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 4,0,0, 0,0,4]},
         "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]},
         "indexMode": "Triangles"}]}]})";
}

// A box 3 units tall: Node "tower" { Mesh "box" } over y from 0 to 3.
inline std::string towerJson() {
    return R"({"type": "Node", "name": "tower", "children": [
      {"type": "Mesh", "name": "box",
       "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 1,3,1, 0,3,1]},
       "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2, 0, 2, 3]},
       "indexMode": "Triangles"}]})";
}

// One animation state: joint 1 moves from (0,2,0) to (1,2,0) over one second; the event "hit"
// is at 1 s. An empty clip name writes a state without clip.
inline std::string stateJson(const std::string& name, bool withClip = true) {
    std::string json = R"({"type": "AnimationState", "name": ")" + name + R"(", "wrapMode": "Clamp", "keyframes": [{"time": 1, "name": "hit"}])";
    if (withClip) {
        json += R"(, "clip": {"name": ")" + name + R"(", "channels": [
          {"name": "_jnt1", "times": [0, 1], "translations": [0,2,0, 1,2,0], "rotations": [1,0,0,0, 1,0,0,0]}]})";
    } else {
        json += R"(, "clip": null)";
    }
    return json + "}";
}

// An animation of the skinned crate over the skeleton root, tip (child of root), with the states
// attack.01, attack.02, idle, run.2b and the numbered "cast.03" without clip, and the attachment
// point "hand" on `handJoint`.
inline std::string animationJson(int handJoint = 1) {
    return R"({"type": "Animation", "leadingValue": 1, "trailingValue": 7, "model": )" + skinnedCrateJson() +
           R"(, "skeleton": {"name": "rig", "joints": [{"name": "root", "index": 0},
                                                     {"name": "tip", "index": 1, "parentIndex": 0}]},
           "states": [)" +
           stateJson("attack.01") + "," + stateJson("attack.02") + "," + stateJson("idle") + "," +
           stateJson("run.2b") + "," + stateJson("cast.03", false) + R"(],
           "namedJoints": [{"name": "hand", "jointIndex": )" +
           std::to_string(handJoint) + "}]}";
}

inline Ice::ObjectPtr assetOf(const std::string& json) { return assetc::assetFromJsonText(json); }

// The asset container bytes (what a ".afe" file holds).
inline std::vector<unsigned char> containerOf(const std::string& json) {
    return eng::writeAssetContainer(assetOf(json));
}

// What the asset reader builds from the description; needs an AssetReaderScope.
inline eng::Handle<eng::Node> nodeOf(const std::string& json) {
    return eng::dynamicHandleCast<eng::Node>(testsupport::readPayload(eng::encodeAsset(assetOf(json))));
}

} // namespace renderingfixture

#endif
