#include <eng/IOFactory>

#include <eng/AnimationClip>
#include <eng/AnimationState>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

namespace eng {

namespace {

// The decoded asset objects with an engine counterpart. Each keeps the generated class's data
// and Ice reference counting, and builds a new engine object of itself on request.

class NodeI : public IO::Node, public IOBuilder {
public:
    Handle<EngObject> build() override { return Handle<EngObject>(buildNodeFromIO(IO::NodePtr(this)).get()); }
};

class MeshI : public IO::Mesh, public IOBuilder {
public:
    Handle<EngObject> build() override { return Handle<EngObject>(new eng::Mesh(IO::MeshPtr(this))); }
};

class SkinnedMeshI : public IO::SkinnedMesh, public IOBuilder {
public:
    Handle<EngObject> build() override { return Handle<EngObject>(new eng::SkinnedMesh(IO::SkinnedMeshPtr(this))); }
};

// The earlier form: built as a SkinnedMesh of the same members, sharing the buffers; the skeleton
// it names is not used.
class OldSkinnedMeshI : public IO::OldSkinnedMesh, public IOBuilder {
public:
    Handle<EngObject> build() override {
        IO::SkinnedMeshPtr converted = new IO::SkinnedMesh(name, transform, vertices, normals, colors, textureCoords,
                                                           indices, indexMode, weightsPerVertex, jointIndices, weights);
        return Handle<EngObject>(new eng::SkinnedMesh(converted));
    }
};

class SkeletonI : public IO::Skeleton, public IOBuilder {
public:
    Handle<EngObject> build() override { return Handle<EngObject>(createSkeleton(IO::SkeletonPtr(this)).get()); }
};

class AnimationClipI : public IO::AnimationClip, public IOBuilder {
public:
    Handle<EngObject> build() override {
        return Handle<EngObject>(createAnimationClip(IO::AnimationClipPtr(this)).get());
    }
};

class AnimationStateI : public IO::AnimationState, public IOBuilder {
public:
    Handle<EngObject> build() override {
        return Handle<EngObject>(createAnimationState(IO::AnimationStatePtr(this)).get());
    }
};

class RepObjectFactoryI : public Ice::ValueFactory {
public:
    // Never throws: an id it does not know yields null, and the run time falls back to the
    // generated classes.
    Ice::ObjectPtr create(const std::string& typeId) override {
        if (typeId == IO::Node::ice_staticId()) {
            const Ice::ObjectPtr node = new NodeI;
            detail::keepDecodedNode(node);
            return node;
        }
        if (typeId == IO::Mesh::ice_staticId()) return new MeshI;
        if (typeId == IO::OldSkinnedMesh::ice_staticId()) return new OldSkinnedMeshI;
        if (typeId == IO::SkinnedMesh::ice_staticId()) return new SkinnedMeshI;
        if (typeId == IO::Skeleton::ice_staticId()) return new SkeletonI;
        if (typeId == IO::AnimationClip::ice_staticId()) return new AnimationClipI;
        if (typeId == IO::AnimationState::ice_staticId()) return new AnimationStateI;
        return 0;
    }
};

} // namespace

Node::Node(const IO::NodePtr& asset) : Node() {
    applySpatialFromIO(*this, *asset);
    for (const IO::SpatialPtr& child : asset->children) {
        Handle<Spatial> built = buildFromIO(child);
        if (built) attachChild(built);
    }
}

Handle<Node> buildNodeFromIO(const IO::NodePtr& asset) { return Handle<Node>(new Node(asset)); }

Handle<Spatial> buildFromIO(const IO::SpatialPtr& asset) {
    IOBuilder* builder = dynamic_cast<IOBuilder*>(asset.get());
    if (!builder) return Handle<Spatial>();
    return dynamicHandleCast<Spatial>(builder->build());
}

Ice::ValueFactoryPtr createAssetObjectFactory() { return new RepObjectFactoryI; }

namespace detail {

namespace {
thread_local DecodedNodes* t_decodedNodes = nullptr;
}

DecodedNodes::DecodedNodes() : m_previous(t_decodedNodes) { t_decodedNodes = this; }

DecodedNodes::~DecodedNodes() { t_decodedNodes = m_previous; }

void DecodedNodes::breakCycles() {
    for (const Ice::ObjectPtr& object : m_nodes) {
        if (IO::Node* node = dynamic_cast<IO::Node*>(object.get())) node->children.clear();
    }
    m_nodes.clear();
}

void keepDecodedNode(const Ice::ObjectPtr& node) {
    if (t_decodedNodes) t_decodedNodes->m_nodes.push_back(node);
}

} // namespace detail

const std::vector<std::string>& assetBuilderTypeIds() {
    static const std::vector<std::string> ids = {
        IO::Node::ice_staticId(),          IO::Mesh::ice_staticId(),     IO::OldSkinnedMesh::ice_staticId(),
        IO::SkinnedMesh::ice_staticId(),   IO::Skeleton::ice_staticId(), IO::AnimationClip::ice_staticId(),
        IO::AnimationState::ice_staticId()};
    return ids;
}

} // namespace eng
