/*
 * Checks how a scene node manages its children and what it passes up and down the tree. The tests
 * build small trees of nodes and Leaf spatials, run an update or a query on the root, and then
 * read parent pointers, dirty flags, bounds, return counts and captured log messages. Tests that
 * compare dirty flags first bring the tree to rest with an update, because the comparison is for
 * an exact value. Several helper classes override one virtual call each, to leave the tree in
 * mid-walk, to refuse copying or to record a visit.
 */
#include "SceneFixtures.h"

#include <eng/BoundingBox>
#include <eng/Logger>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <sstream>

using eng::Handle;
using eng::Node;
using eng::Spatial;
using scenetest::Leaf;
namespace DirtyFlag = eng::DirtyFlag;

namespace {

class NodeTest : public testing::Test {
protected:
    // The logger is opened down to trace level so that the attach and detach messages the tests
    // look for are not filtered out.
    NodeTest() : level("com.corvane.eng.Node", eng::LEVEL_TRACE) {}
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
};

// Runs one update on the new node, so that a flag seen later comes from the step under test and
// not from construction.
Handle<Node> settled(const std::string& name) {
    Handle<Node> n(new Node(name));
    n->updateGeometricState(0.0f, true);
    return n;
}

TEST_F(NodeTest, AttachCountsChildrenAndLogs) {
    Handle<Node> root(new Node("root"));
    Handle<Leaf> a(new Leaf("a"));
    // The return value is the number of children after the call, so it goes 1, then 2.
    EXPECT_EQ(1, root->attachChild(a));
    EXPECT_EQ(2, root->attachChild(Handle<Spatial>(new Leaf("b"))));
    EXPECT_EQ(root.get(), a->getParent());
    EXPECT_TRUE(capture.contains("Child (a) attached to this node (root)"));

    // Attaching a child to the parent it already has changes nothing: the count stays 2 and a
    // different message is logged.
    EXPECT_EQ(2, root->attachChild(a));
    EXPECT_TRUE(capture.contains("Child (a) was already attached to this node (root)"));
    EXPECT_EQ(2u, root->getNumberOfChildren());

    // A null handle is refused with one log message, and the unchanged count is returned.
    EXPECT_EQ(2, root->attachChild(Handle<Spatial>()));
    EXPECT_EQ(1u, capture.count("can't add null child"));
}

TEST_F(NodeTest, AttachingMovesAChildBetweenParents) {
    Handle<Node> a = settled("A");
    Handle<Node> b = settled("B");
    Handle<Leaf> leaf(new Leaf("leaf"));
    a->attachChild(leaf);
    a->updateGeometricState(0.0f, true);
    // The later check expects exactly Bound, so it has meaning only if the flags raised by the
    // attach are gone here.
    ASSERT_EQ(0, a->getDirtyFlags());

    // There is no detach call before this. attachChild takes the leaf out of its old parent
    // itself, so a spatial is never listed under both nodes, and the old parent is marked to have
    // its bound rebuilt.
    b->attachChild(leaf);
    EXPECT_EQ(0u, a->getNumberOfChildren());
    EXPECT_EQ(1u, b->getNumberOfChildren());
    EXPECT_EQ(b.get(), leaf->getParent());
    EXPECT_EQ(DirtyFlag::Bound, a->getDirtyFlags());
    EXPECT_TRUE(capture.contains("Child removed."));
}

TEST_F(NodeTest, DetachChild) {
    Handle<Node> top = settled("top");
    Handle<Node> node(new Node("node"));
    Handle<Leaf> leaf(new Leaf("leaf"));
    top->attachChild(node);
    node->attachChild(leaf);
    // Updating from the top settles all three levels, and clearing the capture lets the size check
    // below count just the failed detaches.
    top->updateGeometricState(0.0f, true);
    capture.clear();

    Handle<Leaf> stranger(new Leaf("stranger"));
    // A spatial that is not a child and a null handle both give false, without a log message.
    EXPECT_FALSE(node->detachChild(stranger));
    EXPECT_FALSE(node->detachChild(Handle<Spatial>()));
    EXPECT_EQ(0u, capture.size());

    EXPECT_TRUE(node->detachChild(leaf));
    EXPECT_EQ(nullptr, leaf->getParent());
    // The Bound flag climbs from the node to its ancestors, since their bounds enclosed the leaf
    // as well. The detached leaf itself stays clean.
    EXPECT_EQ(DirtyFlag::Bound, node->getDirtyFlags());
    EXPECT_EQ(DirtyFlag::Bound, top->getDirtyFlags());
    EXPECT_EQ(0, leaf->getDirtyFlags());
    EXPECT_FALSE(node->detachChild(leaf));

    node->attachChild(leaf);
    node->attachChild(Handle<Spatial>(new Leaf("other")));
    top->updateGeometricState(0.0f, true);
    capture.clear();
    node->detachAllChildren();
    EXPECT_EQ(0u, node->getNumberOfChildren());
    EXPECT_EQ(nullptr, leaf->getParent());
    EXPECT_EQ(DirtyFlag::Bound, top->getDirtyFlags());
    EXPECT_EQ(1u, capture.count("All children removed."));
    // On a node that is already empty the call logs nothing, so the count stays at 1.
    node->detachAllChildren();
    EXPECT_EQ(1u, capture.count("All children removed."));
}

TEST_F(NodeTest, DestroyingANodeClearsItsChildrensParent) {
    Handle<Leaf> leaf(new Leaf("leaf"));
    {
        // This scope holds the sole handle to the node, so the node dies at its end while the leaf
        // lives on. A parent pointer left in place would then dangle.
        Handle<Node> node(new Node("node"));
        node->attachChild(leaf);
    }
    EXPECT_EQ(nullptr, leaf->getParent());
}

TEST_F(NodeTest, FindChildIsDepthFirst) {
    Handle<Node> root(new Node("root"));
    Handle<Node> first(new Node("first"));
    // Three leaves share one name, so the result shows the search order: this one lies a level
    // deeper but under the first child, and is met before its namesakes directly under the root.
    Handle<Leaf> deep(new Leaf("target"));
    Handle<Leaf> second(new Leaf("target"));
    Handle<Leaf> third(new Leaf("target"));
    root->attachChild(first);
    first->attachChild(deep);
    root->attachChild(second);
    root->attachChild(third);

    EXPECT_EQ(deep.get(), root->findChild("target").get());
    EXPECT_EQ(first.get(), root->findChild("first").get());
    // Names are compared with their case.
    EXPECT_FALSE(root->findChild("Target"));
    EXPECT_FALSE(root->findChild(""));
    first->detachChild(deep);
    // With the deep leaf gone, the search moves on to the root's next child in attach order.
    EXPECT_EQ(second.get(), root->findChild("target").get());

    // hasChild looks through the whole subtree: the deep leaf is not found while detached, and is
    // found again as a grandchild.
    EXPECT_TRUE(root->hasChild(second.get()));
    EXPECT_TRUE(root->hasChild(first.get()));
    EXPECT_FALSE(root->hasChild(deep.get()));
    first->attachChild(deep);
    EXPECT_TRUE(root->hasChild(deep.get()));
}

TEST_F(NodeTest, WorldBoundMergesBoundedChildren) {
    Handle<Node> root(new Node("root"));
    root->updateGeometricState(0.0f, true);
    EXPECT_FALSE(root->getWorldBound());

    Handle<Leaf> unbounded(new Leaf("unbounded"));
    // A child without a model bound adds nothing, so the root still has no world bound.
    root->attachChild(unbounded);
    root->updateGeometricState(0.0f, true);
    EXPECT_FALSE(root->getWorldBound());

    // The first bounded child gives the kind; the others grow it.
    Handle<Leaf> box(new Leaf("box"));
    box->modelBound = new eng::BoundingBox(glm::vec3(0), glm::vec3(1));
    Handle<Leaf> sphere(new Leaf("sphere"));
    sphere->modelBound = scenetest::unitSphere(glm::vec3(4, 0, 0));
    root->attachChild(box);
    root->updateGeometricState(0.0f, true);
    ASSERT_TRUE(root->getWorldBound());
    // The node must own a bound of its own. Sharing the child's object would alter the child when
    // the node's bound grows.
    EXPECT_NE(box->getWorldBound().get(), root->getWorldBound().get());
    const eng::BoundingVolume* kept = root->getWorldBound().get();

    root->attachChild(sphere);
    root->updateGeometricState(0.0f, true);
    ASSERT_EQ(eng::BoundingVolume::AABB, root->getWorldBound()->getType());
    EXPECT_EQ(kept, root->getWorldBound().get()); // updated in place
    const eng::BoundingBox* b = static_cast<const eng::BoundingBox*>(root->getWorldBound().get());
    EXPECT_NEAR(2.0f, b->center.x, 1e-4f); // the sphere carries its tolerance
    // The box covers x from -1 to 1 and the sphere 3 to 5, so the union runs from -1 to 5: centre
    // 2, half width 3.
    EXPECT_NEAR(3.0f, b->xExtent, 1e-4f);
    EXPECT_NEAR(1.0f, b->yExtent, 1e-4f);

    root->detachChild(box);
    root->detachChild(sphere);
    // The unbounded leaf is still attached, yet the bound goes back to null once no bounded child
    // is left.
    root->updateGeometricState(0.0f, true);
    EXPECT_FALSE(root->getWorldBound());
}

TEST_F(NodeTest, InfiniteBoundsSpreadUpToADeclaredNode) {
    Handle<Node> top(new Node("top"));
    Handle<Node> declared(new Node("declared"));
    Handle<Node> middle(new Node("middle"));
    Handle<Node> infinite(new Node("infinite"));
    Handle<Leaf> leaf(new Leaf("leaf"));
    leaf->modelBound = scenetest::unitSphere();
    top->attachChild(declared);
    declared->attachChild(middle);
    middle->attachChild(leaf);
    top->updateGeometricState(0.0f, true);
    ASSERT_TRUE(top->getWorldBound());

    // The flag goes up to the top at once, without an update, and the top loses its bound. It does
    // not go down to the middle node.
    declared->setInfiniteBound();
    EXPECT_TRUE(declared->isInfiniteBound());
    EXPECT_TRUE(top->isInfiniteBound());
    EXPECT_FALSE(top->getWorldBound());
    EXPECT_FALSE(middle->isInfiniteBound());

    // An infinite child found during a bound update spreads upwards.
    middle->attachChild(infinite);
    infinite->setInfiniteBound();
    EXPECT_TRUE(middle->isInfiniteBound());
    top->updateGeometricState(0.0f, true);
    EXPECT_FALSE(middle->getWorldBound());
    EXPECT_FALSE(top->getWorldBound());

    // Clearing stops at the node that declared itself infinite.
    middle->propagateInfiniteBound(false);
    EXPECT_FALSE(middle->isInfiniteBound());
    EXPECT_TRUE(declared->isInfiniteBound());
    EXPECT_TRUE(top->isInfiniteBound());
}

class Collector : public eng::Visitor {
public:
    // Records names in the order of the visits, which makes the walk order comparable as a list.
    void visit(Spatial* spatial) override { names.push_back(spatial->getName()); }
    std::vector<std::string> names;
};

TEST_F(NodeTest, VisitorsWalkPreOrPostOrder) {
    Handle<Node> root(new Node("root"));
    Handle<Node> group(new Node("group"));
    root->attachChild(group);
    group->attachChild(Handle<Spatial>(new Leaf("a")));
    root->attachChild(Handle<Spatial>(new Leaf("b")));

    Collector pre;
    // The flag picks the order: true visits a node before its children, false after them.
    root->acceptVisitor(pre, true);
    EXPECT_EQ((std::vector<std::string>{"root", "group", "a", "b"}), pre.names);
    Collector post;
    root->acceptVisitor(post, false);
    EXPECT_EQ((std::vector<std::string>{"a", "group", "b", "root"}), post.names);
}

// Detaches itself while its parent's update walk is at it.
class SelfRemover : public Leaf {
public:
    SelfRemover() : Leaf("remover") {}
    // The update walk calls this on the child, so the parent's child list shrinks while the parent
    // is still going through it.
    void updateChildren(float) override { removeFromParent(); }
};

TEST_F(NodeTest, AChildMayLeaveDuringTheUpdateWalk) {
    Handle<Node> root(new Node("root"));
    // The list holds the one handle left after this statement, so removal could destroy the object
    // inside its own method unless the walk holds on to it.
    root->attachChild(Handle<Spatial>(new SelfRemover()));
    Handle<Leaf> after(new Leaf("after"));
    root->attachChild(after);
    root->updateGeometricState(0.0f, true);
    EXPECT_EQ(1u, root->getNumberOfChildren());
    // Clean flags show that the walk did not skip the sibling behind the child that left.
    EXPECT_EQ(0, after->getDirtyFlags());
}

// Takes the spatial it follows out of the scene when told of a move.
class Detacher : public eng::TransformListener {
public:
    // The pointer is raw because the spatial holds the listener; a handle back to the spatial
    // would form a cycle that is not released.
    explicit Detacher(Spatial* spatial) : spatial(spatial) {}
    void transformInitialized(const eng::EngTransform&) override {}
    void transformUpdated(const eng::EngTransform&) override { spatial->removeFromParent(); }
    Spatial* spatial;
};

TEST_F(NodeTest, AListenerMayDetachItsSpatialDuringATransformWalk) {
    Handle<Node> root(new Node("root"));
    Leaf* leaving = new Leaf("leaving");
    root->attachChild(Handle<Spatial>(leaving)); // the list holds the only handle
    leaving->addTransformListener(Handle<eng::TransformListener>(new Detacher(leaving)));
    Handle<Leaf> after(new Leaf("after"));
    root->attachChild(after);
    root->setTranslation(glm::vec3(0, 0, 3));

    root->updateWorldTransform(true);
    EXPECT_EQ(1u, root->getNumberOfChildren());
    // The sibling after the leaving one still gets the root's translation, z = 3.
    EXPECT_EQ(3.0f, after->getWorldTranslation().z);
}

TEST_F(NodeTest, CollisionQueriesSkipNonCollidableSubtrees) {
    Handle<Node> root(new Node("root"));
    Handle<Node> group(new Node("group"));
    root->attachChild(group);
    group->attachChild(Handle<Spatial>(new Leaf("a")));
    group->attachChild(Handle<Spatial>(new Leaf("b")));
    root->attachChild(Handle<Spatial>(new Leaf("c")));
    eng::PickResults results;
    eng::Ray ray(glm::vec3(0), glm::vec3(0, 0, 1));
    EXPECT_EQ(3, root->findPick(ray, results));
    EXPECT_EQ(3, root->collideWithVolume(scenetest::unitSphere(), results));
    // The hint is set on the group alone, yet both leaves below it drop out: the count falls from
    // 3 to 1, which leaves just c.
    group->getSceneHints()->collidable = false;
    EXPECT_EQ(1, root->findPick(ray, results));
    EXPECT_EQ(1, root->collideWithVolume(scenetest::unitSphere(), results));
}

// A spatial that makes no copy, as lights do.
class NoCopy : public Leaf {
public:
    NoCopy() : Leaf("light") {}
    Handle<Spatial> makeCopy(bool, bool) override { return Handle<Spatial>(); }
};

TEST_F(NodeTest, MakeCopyCopiesStateAndCopyableChildren) {
    Handle<Node> root(new Node("root"));
    root->setTranslation(glm::vec3(1, 2, 3));
    root->getSceneHints()->collidable = false;
    root->attachChild(Handle<Spatial>(new Leaf("mesh")));
    root->attachChild(Handle<Spatial>(new NoCopy()));
    root->setInfiniteBound();
    // Cleared so that the message counted at the end can come only from makeCopy.
    capture.clear();

    Handle<Spatial> copy = root->makeCopy(true, true);
    Node* node = copy->asNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("root", node->getName());
    EXPECT_EQ(glm::vec3(1, 2, 3), node->getTranslation());
    EXPECT_FALSE(node->getSceneHints()->collidable);
    ASSERT_EQ(1u, node->getNumberOfChildren());
    EXPECT_EQ("mesh", node->getChildren().front()->getName());
    // The child is a new object and not shared with the original.
    EXPECT_NE(root->getChildren().front().get(), node->getChildren().front().get());
    EXPECT_FALSE(node->isInfiniteBound());
    // The null handle from NoCopy goes through attachChild, which refuses it; hence one child in
    // the copy and one message.
    EXPECT_EQ(1u, capture.count("can't add null child"));
}

TEST_F(NodeTest, Prints) {
    Handle<Node> root(new Node("root"));
    for (int i = 0; i < 3; ++i) root->attachChild(Handle<Spatial>(new Leaf("x")));
    std::ostringstream expected;
    // The address differs from run to run, so the expected text is built from the root itself.
    expected << "[Node pointer:" << static_cast<const void*>(root.get()) << " name: root 3 children]";
    std::ostringstream actual;
    root->print(actual);
    EXPECT_EQ(expected.str(), actual.str());
}

} // namespace
