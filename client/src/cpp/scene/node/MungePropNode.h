// The node of a munge: the merged model of many static props of a tile, drawn as a few meshes
// instead of one node per prop, with their merged obstruction model. It keeps a private, writable
// copy of every merged index buffer beside the source buffer it was copied from, and hides or
// shows one prop's triangles by zeroing or restoring that prop's index ranges in place (no
// geometry rebuilt, nothing allocated).
#ifndef GAMECLIENT_SCENE_NODE_MUNGEPROPNODE_H
#define GAMECLIENT_SCENE_NODE_MUNGEPROPNODE_H

#include "scene/builder/PropLevelBuilder.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Mesh>
#include <eng/Spatial>

#include <map>
#include <utility>
#include <vector>

namespace eng {
class IndexBufferData;
}

namespace GameClient {

class PropNode;

class MungePropNode : public SceneSpatial {
public:
    // A range resolved against one of the munge's meshes.
    struct ResolvedRange {
        eng::Handle<eng::Mesh> mesh;
        int32_t first;
        int32_t end;
    };
    typedef std::vector<ResolvedRange> ResolvedRanges;

    // The obstruction model is the builder's obstruction node; every merged mesh (model, then
    // obstruction) draws from a private copy of its index buffer from here on.
    MungePropNode(const eng::Handle<AbstractSceneNodeBuilder>& builder, const eng::Handle<LevelScene>& levelScene,
                  const eng::Handle<eng::Spatial>& model, const eng::Handle<AbstractModelCGO>& modelCGO,
                  const eng::Handle<AnimationControllerBuilder>& animationBuilder);
    // A munge made in code on a model of its own (tests); no obstruction and no buffer copies.
    MungePropNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model);
    ~MungePropNode() override;

    // Once: out of the level scene when in it, the obstruction released, then the base's.
    void destroy() override;

    // Accepts a prop when any of its ranges names a mesh of this munge (by name).
    bool tryAddProp(PropNode* prop, const PropIndexRanges& renderRanges, const PropIndexRanges& obstructionRanges);
    // Zeroes the prop's ranges; a prop the munge does not know is ignored.
    void hideProp(PropNode* prop);
    // Copies the prop's ranges back from the source buffers.
    void showProp(PropNode* prop);
    // Registers the munge with the level scene.
    void addToScene();

    // The munge's obstruction model (the builder's obstruction node); may be empty.
    eng::Handle<eng::Spatial> obstruction;
    bool inScene = false;
    std::map<eng::Handle<eng::Mesh>, eng::Handle<eng::IndexBufferData> > sourceBuffers;
    std::map<PropNode*, std::pair<ResolvedRanges, ResolvedRanges> > props;
    std::vector<eng::Handle<PropNode> > propList;

private:
    void copyIndexBuffers(const eng::Handle<eng::Spatial>& root);
    void writeRanges(const ResolvedRanges& ranges, bool restore);
};
typedef eng::Handle<MungePropNode> MungePropNodePtr;

} // namespace GameClient

#endif
