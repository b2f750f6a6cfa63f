// Collision trees built from engine scene graphs: every mesh under a root is flattened into one
// triangle list in world coordinates with 16-bit indices, and a ServerBIHTree is built over it.
// World transforms are read as they stand, so the caller brings the graph up to date first.
//
// Both builds throw eng::Exception for a mesh whose index mode is not a plain triangle list
// ("unsupported index mode: cannot munge") and for a merged index above 65,535 ("resulting index
// is too large"); an empty root or mesh data throws NullHandleException.
#ifndef LEVELSERVER_LEVELSCENE_MUNGE_H
#define LEVELSERVER_LEVELSCENE_MUNGE_H

#include <eng/Handle>

namespace eng {
class Spatial;
}

namespace LevelServer {

class ServerBIHTree;

// For a model's obstruction node: also merges positions shared across meshes, and reports its work
// at Debug.
eng::Handle<ServerBIHTree> buildModelCollisionTree(const eng::Handle<eng::Spatial>& root);

// For a level's navigation model: meshes keep their own vertices (built once per level and cached).
eng::Handle<ServerBIHTree> buildLevelCollisionTree(const eng::Handle<eng::Spatial>& root);

} // namespace LevelServer

#endif
