/*
 * Supplies the classes that Ice creates while decoding an asset and turns the decoded objects into
 * engine objects. The factory picks a class by type id; each class builds its engine counterpart,
 * and a node builds its children in turn through buildFromIO. While a DecodedNodes object is
 * alive, the nodes created on its thread are recorded in it. Its checkTrees must pass before
 * anything is built, since building follows the children without a limit of its own, and its
 * breakCycles frees nodes that hold each other after a failure.
 */
#include <eng/IOFactory>

#include <eng/AnimationClip>
#include <eng/AnimationState>
#include <eng/Format>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include <Ice/LocalException.h>

#include <unordered_map>

namespace eng {

namespace {

// The decoded asset objects with an engine counterpart. Each keeps the generated class's data
// and Ice reference counting, and builds a new engine object of itself on request.

class NodeI : public IO::Node, public IOBuilder {
public:
    // The caller must already hold a reference to this object: if the temporary NodePtr were the
    // only one, its release would delete the object. The built node's first handle lives to the
    // end of the full expression, so the returned handle takes its reference before that one lets
    // go.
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
        // The members are passed by position, so their order here must match the generated
        // constructor's parameters.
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
        // Nodes are the only objects recorded, because their child lists are what checkTrees walks
        // and breakCycles empties. At this point the node is still empty; its members are read
        // later.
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

// Since the delegated constructor has finished, an exception while a child is being built still
// runs the destructor and so releases the children attached so far. The asset must not be null. A
// node named by two parents is built once for each of them, as separate engine objects.
Node::Node(const IO::NodePtr& asset) : Node() {
    applySpatialFromIO(*this, *asset);
    for (const IO::SpatialPtr& child : asset->children) {
        Handle<Spatial> built = buildFromIO(child);
        if (built) attachChild(built);
    }
}

Handle<Node> buildNodeFromIO(const IO::NodePtr& asset) { return Handle<Node>(new Node(asset)); }

Handle<Spatial> buildFromIO(const IO::SpatialPtr& asset) {
    // The cast gives null both for a null asset and for a type that has no builder; the parent
    // then leaves that child out.
    IOBuilder* builder = dynamic_cast<IOBuilder*>(asset.get());
    if (!builder) return Handle<Spatial>();
    return dynamicHandleCast<Spatial>(builder->build());
}

Ice::ValueFactoryPtr createAssetObjectFactory() { return new RepObjectFactoryI; }

namespace detail {

namespace {
thread_local DecodedNodes* t_decodedNodes = nullptr;
}

// The scopes form a stack for each thread: the newest one records, and the destructor puts the one
// before it back. They must therefore end in reverse order, on the thread that made them.
DecodedNodes::DecodedNodes() : m_previous(t_decodedNodes) { t_decodedNodes = this; }

DecodedNodes::~DecodedNodes() { t_decodedNodes = m_previous; }

// Reference counts alone would never free nodes that name each other. The list keeps every
// recorded node alive while the children are cleared, so the nodes go only at the final clear,
// when none of them leads to another.
void DecodedNodes::breakCycles() {
    for (const Ice::ObjectPtr& object : m_nodes) {
        if (IO::Node* node = dynamic_cast<IO::Node*>(object.get())) node->children.clear();
    }
    m_nodes.clear();
}

void DecodedNodes::checkTrees(std::size_t mostDepth, std::uint64_t mostPlaces) const {
    // Depth first and without recursion (the nodes may form chains as long as the payload allows),
    // each node once: its places (itself and every place below it) and its height are summed from
    // its children's when the last of them is done.
    enum class State { OnPath, Done };
    // The places and height mean something only once the state is Done; until then they are 0.
    struct Seen {
        State state;
        std::uint64_t places;
        std::size_t height;
    };
    struct Step {
        const IO::Node* node;
        std::size_t next; // the child to look at next
    };
    std::unordered_map<const IO::Node*, Seen> seen;
    std::vector<Step> path;
    // Every recorded node serves as a start, so a cycle that the root does not reach is found too.
    for (const Ice::ObjectPtr& object : m_nodes) {
        const IO::Node* start = dynamic_cast<const IO::Node*>(object.get());
        if (!start || seen.count(start)) continue;
        seen[start] = Seen{State::OnPath, 0, 0};
        path.push_back(Step{start, 0});
        while (!path.empty()) {
            // This reference dies when a step is pushed onto the path, so the loop starts over
            // right after a push.
            Step& step = path.back();
            if (step.next < step.node->children.size()) {
                const IO::Node* child = dynamic_cast<const IO::Node*>(step.node->children[step.next++].get());
                // Null children and children that are not nodes, such as meshes, have nothing
                // below them to walk; they are counted in the summing below.
                if (!child) continue;
                const auto found = seen.find(child);
                if (found == seen.end()) {
                    // The path holds the nodes down to the current one, so a limit of 100 lets the
                    // 100th node on and refuses the 101st.
                    if (path.size() >= mostDepth)
                        throw Ice::MarshalException(__FILE__, __LINE__,
                                                    formatString("nodes nested more than %u deep",
                                                                 static_cast<unsigned>(mostDepth)));
                    seen[child] = Seen{State::OnPath, 0, 0};
                    path.push_back(Step{child, 0});
                } else if (found->second.state == State::OnPath) {
                    // The child is one of the nodes above on the path: if A names B and B names A,
                    // A is still OnPath when B is looked at. A child that is Done is merely shared
                    // and is not walked again.
                    throw Ice::MarshalException(__FILE__, __LINE__, "nodes name each other among their children");
                }
                continue;
            }
            // Every child is done.
            std::uint64_t places = 1;
            // A node without node children has height 1; meshes add places but no height.
            std::size_t height = 1;
            for (const IO::SpatialPtr& child : step.node->children) {
                if (!child) continue;
                const IO::Node* node = dynamic_cast<const IO::Node*>(child.get());
                // The lookup cannot fail: each node among the children was entered in the map, and
                // is Done, before this point.
                const Seen* below = node ? &seen.at(node) : nullptr;
                // Each addend is at most mostPlaces, and the sum is checked after each: it cannot wrap.
                places += below ? below->places : 1;
                // Shared nodes count once for each place they would be built in. In a chain where
                // each node names the next one twice, the places run 1, 3, 7, 15 from the bottom
                // up, so 10 nodes already make 1023.
                if (places > mostPlaces)
                    throw Ice::MarshalException(__FILE__, __LINE__,
                                                formatString("nodes that would build more than %llu places",
                                                             static_cast<unsigned long long>(mostPlaces)));
                if (below && below->height + 1 > height) height = below->height + 1;
            }
            // The path check misses depth below nodes that were already Done. If a node of height
            // 60 was finished first and 50 new nodes lead down to it, the path never exceeds 50,
            // yet the height reaches 110.
            if (height > mostDepth)
                throw Ice::MarshalException(__FILE__, __LINE__,
                                            formatString("nodes nested more than %u deep",
                                                         static_cast<unsigned>(mostDepth)));
            seen[step.node] = Seen{State::Done, places, height};
            path.pop_back();
        }
    }
}

void keepDecodedNode(const Ice::ObjectPtr& node) {
    // Outside any DecodedNodes scope on this thread the node is simply not recorded.
    if (t_decodedNodes) t_decodedNodes->m_nodes.push_back(node);
}

} // namespace detail

const std::vector<std::string>& assetBuilderTypeIds() {
    // Keep this list in step with RepObjectFactoryI::create: initAssetReader registers the factory
    // for these ids only, so a branch there without an entry here is not used.
    static const std::vector<std::string> ids = {
        IO::Node::ice_staticId(),          IO::Mesh::ice_staticId(),     IO::OldSkinnedMesh::ice_staticId(),
        IO::SkinnedMesh::ice_staticId(),   IO::Skeleton::ice_staticId(), IO::AnimationClip::ice_staticId(),
        IO::AnimationState::ice_staticId()};
    return ids;
}

} // namespace eng
