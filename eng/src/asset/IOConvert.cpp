/*
 * Converts between the decoded asset model and the engine's own objects, in both directions:
 * transforms, buffers, mesh data and whole trees of nodes. On the way in, mesh data is checked
 * against its vertex count, so the vertices are converted first and attributes that are too short
 * are dropped with a warning. On the way out, optional members are set only when there is
 * something to write. Skeletons and animation objects are simply handed to the constructors of
 * their engine types.
 */
#include <eng/IOConvert>

#include <eng/AnimationClip>
#include <eng/AnimationState>
#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOModel.h>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/Skeleton>
#include <eng/Spatial>

#include <IceUtil/Exception.h>

static eng::Logger ioConvertLogger("com.corvane.eng.IOConvert", __FILE__);

namespace eng {

namespace {

// An attribute must hold a tuple for every vertex, or the renderer would read past its end.
Handle<FloatBufferData> attribute(const Handle<FloatBufferData>& data, int vertexCount, const std::string& mesh,
                                  const char* what) {
    // Only a shortage counts: with 10 vertices, 8 tuples are dropped but 12 are kept. A null
    // buffer passes through as null.
    if (data && data->getTupleCount() < vertexCount) {
        ENG_LOG_WARN(ioConvertLogger, "mesh %s: %s has %d tuples for %d vertices and is dropped", mesh, what,
                     data->getTupleCount(), vertexCount);
        return Handle<FloatBufferData>();
    }
    return data;
}

} // namespace

EngTransform fromIOTransform(const IO::Transform& t) {
    // The glm::quat constructor used here takes w first, although the asset's fields and the
    // engine's rotation are also read by name as x, y, z, w.
    return EngTransform(glm::quat(t.rotationW, t.rotationX, t.rotationY, t.rotationZ),
                        glm::vec3(t.translationX, t.translationY, t.translationZ), glm::vec3(t.scaleX, t.scaleY, t.scaleZ));
}

IO::Transform toIOTransform(const EngTransform& t) {
    IO::Transform out;
    out.rotationX = t.rotation.x;
    out.rotationY = t.rotation.y;
    out.rotationZ = t.rotation.z;
    out.rotationW = t.rotation.w;
    out.translationX = t.translation.x;
    out.translationY = t.translation.y;
    out.translationZ = t.translation.z;
    out.scaleX = t.scale.x;
    out.scaleY = t.scale.y;
    out.scaleZ = t.scale.z;
    return out;
}

void applySpatialFromIO(Spatial& target, const IO::Spatial& source) {
    target.setName(source.name);
    // An asset without a transform leaves the target's own transform as it was, which matches
    // spatialToIO leaving out an identity transform.
    if (source.transform) target.setTransform(fromIOTransform(*source.transform));
}

IO::SpatialPtr spatialToIO(const Spatial& spatial) {
    // A mesh writes itself; a node is written here with its children, depth first. Anything that
    // is neither gives null.
    if (const Mesh* mesh = spatial.asMesh()) return mesh->createIOObject();
    const Node* node = spatial.asNode();
    if (!node) return IO::SpatialPtr();
    IO::NodePtr out = new IO::Node;
    out->name = node->getName();
    if (!node->getLocalTransform().isIdentity()) out->transform = toIOTransform(node->getLocalTransform());
    for (const Handle<Spatial>& child : node->getChildren()) {
        IO::SpatialPtr converted = spatialToIO(*child);
        // A child that has no asset form is left out, so the written list can be shorter than the
        // node's and the later children move up.
        if (converted) out->children.push_back(converted);
    }
    return out;
}

Handle<FloatBufferData> fromIOFloatBufferData(const IO::FloatBufferDataPtr& data) {
    if (!data) return Handle<FloatBufferData>();
    return Handle<FloatBufferData>(new FloatBufferData(data->values, data->valuesPerTuple));
}

std::vector<Handle<FloatBufferData> > fromIOFloatBufferDataList(const std::vector<IO::FloatBufferDataPtr>& list) {
    std::vector<Handle<FloatBufferData> > out;
    out.reserve(list.size());
    for (const IO::FloatBufferDataPtr& data : list) {
        // In a list a null entry is an error, whereas fromIOFloatBufferData alone turns null into
        // a null handle.
        if (!data) throw IceUtil::NullHandleException(__FILE__, __LINE__);
        out.push_back(fromIOFloatBufferData(data));
    }
    return out;
}

Handle<IndexBufferData> fromIOIndexBufferData(const IO::IndexBufferDataPtr& data) {
    if (!data) return Handle<IndexBufferData>();
    return Handle<IndexBufferData>(new IndexBufferData(data));
}

IO::FloatBufferDataPtr toIOFloatBufferData(const Handle<FloatBufferData>& data) {
    if (!data) return IO::FloatBufferDataPtr();
    return new IO::FloatBufferData(data->getValuesPerTuple(), data->buffer);
}

std::vector<IO::FloatBufferDataPtr> toIOFloatBufferDataList(const std::vector<Handle<FloatBufferData> >& list) {
    std::vector<IO::FloatBufferDataPtr> out;
    out.reserve(list.size());
    for (const Handle<FloatBufferData>& data : list) {
        // The same rule as in the other direction: a null entry stops the whole list instead of
        // being written as null.
        if (!data) throwNullHandleException(43);
        out.push_back(toIOFloatBufferData(data));
    }
    return out;
}

IO::IndexBufferDataPtr toIOIndexBufferData(const Handle<IndexBufferData>& data) {
    if (!data) return IO::IndexBufferDataPtr();
    return data->createIOObject();
}

Handle<MeshData> meshDataFromIO(const IO::Mesh& mesh) {
    Handle<MeshData> data(new MeshData());
    // The vertices may be absent, or present but null; both give mesh data with nothing filled in,
    // and the other members are ignored.
    if (!mesh.vertices || !*mesh.vertices) return data;

    data->setVertexBuffer(fromIOFloatBufferData(*mesh.vertices));
    // Taken after the vertex buffer is set, because the attributes and indices below are all
    // measured against it.
    const int vertices = data->getVertexCount();
    if (mesh.normals) data->normalBuffer = attribute(fromIOFloatBufferData(*mesh.normals), vertices, mesh.name, "normals");
    if (mesh.colors) data->colorBuffer = attribute(fromIOFloatBufferData(*mesh.colors), vertices, mesh.name, "colours");
    if (mesh.textureCoords) {
        data->textureCoords = fromIOFloatBufferDataList(*mesh.textureCoords);
        // A unit that is too short becomes a null handle in its own slot, so the units after it
        // keep their index.
        for (Handle<FloatBufferData>& unit : data->textureCoords)
            unit = attribute(unit, vertices, mesh.name, "texture coordinates");
    }
    if (mesh.indices) {
        data->indexBuffer = fromIOIndexBufferData(*mesh.indices);
        if (data->indexBuffer) data->indexBuffer->checkIndices(vertices);
    }
    const int mode = static_cast<int>(mesh.indexMode.get());
    // Modes 0 to 6 are kept and anything else becomes -1: 6 stays 6, 7 turns into -1.
    data->indexMode = mode >= 0 && mode <= 6 ? mode : -1;
    return data;
}

void meshDataToIO(const MeshData& data, IO::Mesh& mesh) {
    // Without vertices nothing is written at all, so the mesh keeps whatever members it had;
    // meshDataFromIO likewise reads nothing from a mesh without them.
    if (!data.vertexBuffer) return;
    mesh.vertices = toIOFloatBufferData(data.vertexBuffer);
    // Modes outside 1 to 6 are written as 0, so a mode of -1 reads back as 0 and not as -1.
    mesh.indexMode = static_cast<IO::IndexMode>(data.indexMode >= 1 && data.indexMode <= 6 ? data.indexMode : 0);
    if (data.normalBuffer) mesh.normals = toIOFloatBufferData(data.normalBuffer);
    if (data.colorBuffer) mesh.colors = toIOFloatBufferData(data.colorBuffer);
    if (!data.textureCoords.empty()) mesh.textureCoords = toIOFloatBufferDataList(data.textureCoords);
    if (data.indexBuffer) {
        IO::IndexBufferDataPtr indices = toIOIndexBufferData(data.indexBuffer);
        if (indices) mesh.indices = indices;
    }
}

Handle<Skeleton> createSkeleton(const IO::SkeletonPtr& skeleton) { return Handle<Skeleton>(new Skeleton(skeleton)); }

Handle<AnimationClip> createAnimationClip(const IO::AnimationClipPtr& clip) {
    return Handle<AnimationClip>(new AnimationClip(clip));
}

Handle<AnimationChannel> createAnimationChannel(const IO::AnimationChannelPtr& channel) {
    return Handle<AnimationChannel>(new AnimationChannel(channel));
}

Handle<AnimationState> createAnimationState(const IO::AnimationStatePtr& state) {
    return Handle<AnimationState>(new AnimationState(state));
}

} // namespace eng
