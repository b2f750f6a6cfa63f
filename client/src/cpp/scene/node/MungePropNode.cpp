/*
 * Takes single props out of a merged model and puts them back by rewriting their stretch of its
 * index buffers. Construction from a builder swaps in writable index copies and keeps the
 * originals; tryAddProp then ties a prop's named ranges to concrete meshes. hideProp and showProp
 * look those ranges up and pass them to writeRanges, which does the writing for both. A prop and
 * its munge refer to each other, and destroy undoes that link before the base is torn down.
 */
#include "scene/node/MungePropNode.h"

#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"

#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/MeshData>

namespace GameClient {

namespace {

// The prop node's logger: a munge reports under the props it draws.
eng::Logger mungePropNodeLogger("com.corvane.scene.node.MungePropNode", __FILE__);

// The meshes of a subtree in visiting order.
class MungeMeshGatherer : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override { meshes.push_back(eng::Handle<eng::Mesh>(mesh)); }
    std::vector<eng::Handle<eng::Mesh> > meshes;
};

// An empty root gives an empty list, so a munge without an obstruction goes through
// copyIndexBuffers with no special case.
std::vector<eng::Handle<eng::Mesh> > mungeMeshesOf(const eng::Handle<eng::Spatial>& root) {
    MungeMeshGatherer gatherer;
    if (root) root->acceptVisitor(gatherer, true);
    return gatherer.meshes;
}

eng::Handle<eng::IndexBufferData> mungeIndexBuffer(const eng::Handle<eng::Mesh>& mesh) {
    const eng::Handle<eng::MeshData>& data = mesh->getMeshData();
    return data ? data->indexBuffer : eng::Handle<eng::IndexBufferData>();
}

} // namespace

MungePropNode::MungePropNode(const eng::Handle<AbstractSceneNodeBuilder>& builder,
                             const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                             const eng::Handle<AbstractModelCGO>& modelCGO,
                             const eng::Handle<AnimationControllerBuilder>& animationBuilder)
    : SceneSpatial(levelScene, model, modelCGO, animationBuilder) {
    if (builder) {
        const eng::Handle<eng::Node>& node = builder->getObstructionNode(false);
        obstruction = eng::Handle<eng::Spatial>(node.get());
    }
    copyIndexBuffers(model);
    copyIndexBuffers(obstruction);
}

MungePropNode::MungePropNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model)
    : SceneSpatial(levelScene, model) {}

MungePropNode::~MungePropNode() {}

void MungePropNode::copyIndexBuffers(const eng::Handle<eng::Spatial>& root) {
    for (const eng::Handle<eng::Mesh>& mesh : mungeMeshesOf(root)) {
        const eng::Handle<eng::MeshData>& data = mesh->getMeshData();
        if (!data || !data->indexBuffer) continue;
        // The original has to be stored before the next statement replaces it, because a restore
        // reads its indices from here.
        sourceBuffers[mesh] = data->indexBuffer;
        // Zeroing works on this copy, so whatever else draws from the original buffer keeps its
        // triangles.
        data->indexBuffer = data->indexBuffer->makeCopy();
    }
}

// Ranges arrive with mesh names and are stored with mesh handles, so hiding and showing need no
// search by name. When nothing resolves, the result is false and neither the prop nor the munge
// has been changed.
bool MungePropNode::tryAddProp(PropNode* prop, const PropIndexRanges& renderRanges,
                               const PropIndexRanges& obstructionRanges) {
    if (!prop) return false;
    const auto resolve = [this](const eng::Handle<eng::Spatial>& root, const PropIndexRanges& ranges) {
        ResolvedRanges resolved;
        if (!root) return resolved;
        const std::vector<eng::Handle<eng::Mesh> > meshes = mungeMeshesOf(root);
        for (const PropIndexRange& range : ranges) {
            for (const eng::Handle<eng::Mesh>& mesh : meshes) {
                // The search goes on after a match: meshes that share a name each get the range,
                // checked against their own buffer.
                if (mesh->getName() != range.meshName) continue;
                // Hiding a range outside the buffer would write past it.
                const eng::Handle<eng::IndexBufferData> buffer = mungeIndexBuffer(mesh);
                const int count = buffer ? buffer->getCount() : 0;
                // The end is exclusive. With 40 indices, 30..40 passes and covers 30 to 39, 30..42
                // is logged and dropped, and 30..30 passes as an empty range.
                if (range.first < 0 || range.first > range.end || range.end > count) {
                    ENG_LOG_WARN(mungePropNodeLogger, "%s: range %d..%d of `%s' outside its %d indices", getName(),
                                 range.first, range.end, range.meshName, count);
                    continue;
                }
                resolved.push_back(ResolvedRange{mesh, range.first, range.end});
            }
        }
        return resolved;
    };
    ResolvedRanges render = resolve(spatial, renderRanges);
    ResolvedRanges blocking = resolve(obstruction, obstructionRanges);
    // One resolved side is enough; a prop that only draws is stored with an empty blocking list.
    if (render.empty() && blocking.empty()) return false;
    props[prop] = std::make_pair(render, blocking);
    // This handle keeps the prop alive while the map holds its bare address as a key.
    propList.push_back(eng::Handle<PropNode>(prop));
    prop->munge = this;
    return true;
}

// Hiding writes zeros: in a triangle list, range 30..42 becomes four triangles whose corners are
// all vertex 0, so they have no area. Restoring copies the same positions from the source buffer.
// Neither depends on the previous state, so repeating a call does no harm.
void MungePropNode::writeRanges(const ResolvedRanges& ranges, bool restore) {
    for (const ResolvedRange& range : ranges) {
        const eng::Handle<eng::IndexBufferData> current = mungeIndexBuffer(range.mesh);
        eng::Handle<eng::IndexBufferData> source;
        if (restore) {
            const auto found = sourceBuffers.find(range.mesh);
            if (found == sourceBuffers.end()) continue;
            source = found->second;
        }
        // Hiding needs just the current buffer, while restoring also needs the source.
        if (!current || !current->hasBuffer() || (restore && (!source || !source->hasBuffer()))) {
            ENG_LOG_WARN(mungePropNodeLogger, "%s: no index buffer data", getName());
            continue;
        }
        for (int i = range.first; i < range.end; ++i) current->put(i, restore ? source->get(i) : 0);
        current->dirty = true;
    }
}

void MungePropNode::hideProp(PropNode* prop) {
    const auto found = props.find(prop);
    if (found == props.end()) return;
    writeRanges(found->second.first, false);
    writeRanges(found->second.second, false);
}

void MungePropNode::showProp(PropNode* prop) {
    const auto found = props.find(prop);
    if (found == props.end()) return;
    writeRanges(found->second.first, true);
    writeRanges(found->second.second, true);
}

void MungePropNode::addToScene() {
    // A destroyed munge must not be registered again, since destroy would return early and not
    // take it out.
    if (isDestroyed()) return;
    inScene = true;
    spatial->updateGeometricState(0.0f, true);
    if (levelScene) levelScene->addMungeProp(eng::Handle<MungePropNode>(this));
}

void MungePropNode::destroy() {
    if (isDestroyed()) return;
    // Holds the node through the rest of this method, even if the level scene gives up the last
    // other handle.
    const eng::Handle<MungePropNode> self(this);
    if (inScene && levelScene) levelScene->removeMungeProp(self);
    if (obstruction) {
        obstruction->removeFromParent();
        obstruction = eng::Handle<eng::Spatial>();
    }
    // The props point back without counting; they outlive the munge only in the scene's maps.
    for (const auto& prop : propList)
        if (prop->munge == this) prop->munge = nullptr;
    // Dropping these handles may free props whose addresses are still keys in the map; the keys
    // are not followed and go next.
    propList.clear();
    props.clear();
    SceneSpatial::destroy();
}

} // namespace GameClient
