// Scene graphs made in code for the collision-munging tests.
#ifndef THQ_TESTS_SERVER_LEVELSCENE_MESHFIXTURES_H
#define THQ_TESTS_SERVER_LEVELSCENE_MESHFIXTURES_H

#include <eng/Buffer>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <string>
#include <vector>

namespace leveltest {

// Turns plain lists of numbers into engine buffers, meshes and nodes, so a test can spell out its
// geometry. makeMesh() fills its mesh through the buffer helpers and makeNode() hangs meshes or
// other nodes under a parent.
inline eng::Handle<eng::Buffer<float> > floatBuffer(const std::vector<float>& values) {
    return eng::Handle<eng::Buffer<float> >(new eng::Buffer<float>(values.data(), values.data() + values.size()));
}

inline eng::Handle<eng::Buffer<unsigned short> > shortBuffer(const std::vector<unsigned short>& values) {
    return eng::Handle<eng::Buffer<unsigned short> >(
        new eng::Buffer<unsigned short>(values.data(), values.data() + values.size()));
}

// A mesh over xyz positions; without indices it has no index array.
inline eng::Handle<eng::Mesh> makeMesh(const std::vector<float>& positions,
                                       const std::vector<unsigned short>& indices = {}, const std::string& name = "mesh") {
    eng::Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->getMeshData()->setVertexBuffer(floatBuffer(positions));
    // Without an index array, munging takes the vertices in order: 0, 1, 2 and so on.
    if (!indices.empty()) mesh->getMeshData()->setIndexBuffer(shortBuffer(indices));
    return mesh;
}

inline eng::Handle<eng::Node> makeNode(const std::vector<eng::Handle<eng::Spatial> >& children) {
    eng::Handle<eng::Node> node(new eng::Node("node"));
    // Children are attached in list order, which the gathering test relies on. World transforms
    // aren't updated here; a test that moves something calls updateGeometricState() itself.
    for (const eng::Handle<eng::Spatial>& child : children) node->attachChild(child);
    return node;
}

} // namespace leveltest

#endif
