// Which bounds the debugger queues as it walks a subtree against the current
// camera (drawing them is tested on a real context).
#include <eng/BoundingBox>
#include <eng/Box>
#include <eng/Debugger>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/OrientedBoundingBox>
#include <eng/OrientedBox>
#include <eng/RenderSettings>
#include <eng/Sphere>
#include <eng/Technique>

#include "eng/scene/SceneFixtures.h"

#include <gtest/gtest.h>

namespace debuggertest {

using eng::Handle;
using scenetest::Leaf;

// A node whose world bound is whatever the test says, whatever its children.
struct BoundNode : eng::Node {
    explicit BoundNode(const std::string& name) : eng::Node(name) {}
    // The override ignores both its argument and the children's bounds, so an update from above
    // leaves exactly what the test put in the field, even null. Clearing the Bound flag by hand
    // marks the bound as done; otherwise the node would still count as having a stale bound.
    void updateWorldBound(bool) override {
        m_worldBound = bound;
        m_dirtyFlags &= static_cast<uint8_t>(~eng::DirtyFlag::Bound);
    }
    // Read only by updateWorldBound, so a new value has no effect on the world bound until that
    // runs again. Null means the node has no bound at all.
    Handle<eng::BoundingVolume> bound;
};

// Sets only the model bound. The world bound follows when the caller runs updateGeometricState on
// the tree the leaf hangs in, so that has to happen before drawBounds.
Handle<Leaf> leafAt(const glm::vec3& center) {
    Handle<Leaf> leaf(new Leaf("leaf"));
    leaf->modelBound = scenetest::unitSphere(center);
    return leaf;
}

TEST(Debugger, SharedMeshesDrawAtOnceInWhiteWireframe) {
    Handle<eng::Debugger> debugger(new eng::Debugger);
    const eng::Debugger::Shared& shared = debugger->getShared();
    EXPECT_EQ("bsphere", shared.sphereMesh->getName());
    EXPECT_EQ(90, shared.sphereMesh->getMeshData()->getVertexCount());
    EXPECT_EQ("bbox", shared.boxMesh->getName());
    EXPECT_EQ("bobox", shared.orientedBoxMesh->getName());
    // Plain pointers are enough here because the debugger's handle keeps the shared meshes alive
    // for the whole test.
    const eng::Mesh* meshes[3] = {shared.sphereMesh.get(), shared.boxMesh.get(), shared.orientedBoxMesh.get()};
    for (const eng::Mesh* mesh : meshes) {
        EXPECT_EQ(eng::RenderBucketType::Skip, mesh->getSceneHints()->renderBucketType);
        EXPECT_EQ(shared.material.get(), mesh->getMaterial().get());
        EXPECT_EQ(eng::ColorRGBA(1, 1, 1, 1), mesh->defaultColor);
    }
    const eng::RenderSettings& settings = *shared.material->currentTechnique->renderSettings;
    EXPECT_TRUE(settings.wireframe);
    EXPECT_TRUE(settings.depthTest);
    EXPECT_TRUE(settings.depthWrite);
    EXPECT_FALSE(settings.blend);
}

TEST(Debugger, ABoundOutsideTheFrustumHidesItsSubtree) {
    scenetest::ScopedCamera scope;
    Handle<eng::Debugger> debugger(new eng::Debugger);
    Handle<BoundNode> root(new BoundNode("root"));
    // The leaf stays at the origin, where the second half finds it visible. A count of 0 can
    // therefore only come from the walk stopping at the root, not from the leaf being culled
    // itself.
    root->bound = scenetest::unitSphere(glm::vec3(50, 0, 0));
    root->attachChild(leafAt(glm::vec3(0)));
    root->updateGeometricState(0, true);
    debugger->drawBounds(root);
    EXPECT_EQ(0u, debugger->getPendingCount());

    root->bound = scenetest::unitSphere(glm::vec3(0));
    // Assigning the field leaves the old world bound in place, so it is refreshed directly. The
    // leaf has not moved and needs no update. The two queued bounds are then the root's and the
    // leaf's.
    root->updateWorldBound(false);
    debugger->drawBounds(root);
    EXPECT_EQ(2u, debugger->getPendingCount());
}

TEST(Debugger, SpatialsWithoutADrawableBoundAreSkippedButTheirChildrenVisited) {
    scenetest::ScopedCamera scope;
    Handle<eng::Debugger> debugger(new eng::Debugger);
    Handle<BoundNode> root(new BoundNode("root")); // no bound
    Handle<BoundNode> culled(new BoundNode("culled"));
    culled->bound = scenetest::unitSphere(glm::vec3(0));
    // The hint takes the node's own bound out of the count but does not end the walk, unlike a
    // bound outside the frustum.
    culled->getSceneHints()->cullHint = eng::CullHint::Always;
    Handle<BoundNode> unbounded(new BoundNode("unbounded"));
    // An infinite sphere cannot be drawn, yet it must not hide the finite leaf below it.
    unbounded->bound = new eng::BoundingSphere(eng::POSITIVE_INFINITY, glm::vec3(0));
    root->attachChild(culled);
    culled->attachChild(unbounded);
    unbounded->attachChild(leafAt(glm::vec3(1, 0, 0)));
    Handle<Leaf> box(new Leaf("box"));
    box->modelBound = new eng::BoundingBox(glm::vec3(0, 2, 0), 1, 1, 1);
    Handle<Leaf> oriented(new Leaf("oriented"));
    oriented->modelBound = new eng::OrientedBoundingBox(glm::vec3(0, -2, 0), glm::vec3(1, 0, 0),
                                                        glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(1));
    root->attachChild(box);
    root->attachChild(oriented);
    // Runs after all bounds and children are set, since it is what carries them into the world
    // bounds. Of the six spatials, three have nothing to draw, which leaves three.
    root->updateGeometricState(0, true);

    debugger->drawBounds(root);
    // The leaf below the culled node and the unbounded one, the box and the
    // oriented box.
    EXPECT_EQ(3u, debugger->getPendingCount());
    // A null spatial is accepted and leaves the queue untouched: the count stays at 3 and is
    // neither raised nor reset.
    debugger->drawBounds(Handle<eng::Spatial>());
    EXPECT_EQ(3u, debugger->getPendingCount());
}

TEST(Debugger, TheCameraPlaneStateIsLeftAsItWas) {
    scenetest::ScopedCamera scope;
    Handle<eng::Debugger> debugger(new eng::Debugger);
    Handle<BoundNode> root(new BoundNode("root"));
    root->bound = scenetest::unitSphere(glm::vec3(0));
    root->attachChild(leafAt(glm::vec3(0)));
    root->updateGeometricState(0, true);
    // Testing bounds against the camera can set plane bits, so the walk has to put the old state
    // back. Starting from 0 shows that no bits are left behind, and starting from 5, bits 0 and 2,
    // that none are lost.
    for (uint32_t state : {0u, 5u}) {
        scope.camera->setPlaneState(state);
        debugger->drawBounds(root);
        EXPECT_EQ(state, scope.camera->getPlaneState());
    }
}

} // namespace debuggertest
