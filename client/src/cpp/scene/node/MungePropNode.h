// The node of a munge: the merged model of many static props of a tile, drawn as a few meshes
// instead of one node per prop, with their merged obstruction model. So far what the level scene
// and the grid node read: the munge's obstruction model and whether it is in the scene.
#ifndef GAMECLIENT_SCENE_NODE_MUNGEPROPNODE_H
#define GAMECLIENT_SCENE_NODE_MUNGEPROPNODE_H

#include "scene/node/SceneSpatial.h"

#include <eng/Spatial>

namespace GameClient {

class MungePropNode : public SceneSpatial {
public:
    using SceneSpatial::SceneSpatial;

    // The munge's obstruction model (the builder's obstruction node); may be empty.
    eng::Handle<eng::Spatial> obstruction;
    bool inScene = false;
};
typedef eng::Handle<MungePropNode> MungePropNodePtr;

} // namespace GameClient

#endif
