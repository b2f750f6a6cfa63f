/*
 * Builds small trees of nodes and leaves and checks the state derived from them: world transforms
 * and bounds, stale flags, listener calls, parent links and culling results. A typical test
 * attaches children, changes a local transform or model bound, calls updateGeometricState and then
 * reads the world values. Setting a local value only marks cached ones stale, so the update has to
 * come before the assertions on them. The culling tests continue with onDraw, which classifies a
 * spatial against the current camera and draws it unless it is outside.
 */
#include "SceneFixtures.h"

#include <eng/Exception>

#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <sstream>

using eng::DirtyEvent;
namespace DirtyFlag = eng::DirtyFlag;
using eng::FrustumIntersect;
using eng::Handle;
using eng::Node;
using scenetest::Leaf;

namespace {

using testsupport::expectVec;

// Expected wherever both cached values must be rebuilt, as on a new leaf or after a change of its
// local transform.
const uint8_t BOTH = DirtyFlag::Transform | DirtyFlag::Bound;

// Components are compared one by one, so q and -q count as different here although they describe
// the same rotation.
void expectQuat(const glm::quat& expected, const glm::quat& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-6f);
    EXPECT_NEAR(expected.y, actual.y, 1e-6f);
    EXPECT_NEAR(expected.z, actual.z, 1e-6f);
    EXPECT_NEAR(expected.w, actual.w, 1e-6f);
}

// Keeps the call made on registration apart from the later ones, so a test can tell which path
// delivered a transform. Transforms are stored by value and can be compared after the spatial has
// moved on.
class RecordingListener : public eng::TransformListener {
public:
    void transformInitialized(const eng::EngTransform& t) override { initialized.push_back(t); }
    void transformUpdated(const eng::EngTransform& t) override { updated.push_back(t); }
    std::vector<eng::EngTransform> initialized;
    std::vector<eng::EngTransform> updated;
};

TEST(Spatial, StartsWithDefaultsAndEverythingStale) {
    Handle<Leaf> leaf(new Leaf("rock"));
    EXPECT_EQ("rock", leaf->getName());
    EXPECT_TRUE(leaf->getLocalTransform().isIdentity());
    EXPECT_TRUE(leaf->getWorldTransform().isIdentity());
    // No bound exists before the first update, so code that reads one must expect a null handle.
    EXPECT_FALSE(leaf->getWorldBound());
    EXPECT_EQ(BOTH, leaf->getDirtyFlags());
    EXPECT_EQ(FrustumIntersect::Intersects, leaf->getFrustumIntersect());
    EXPECT_EQ(nullptr, leaf->getParent());

    const eng::SceneHints& h = *leaf->getSceneHints();
    EXPECT_EQ(3, h.unnamed1);
    EXPECT_EQ(eng::CullHint::Dynamic, h.cullHint);
    EXPECT_EQ(eng::RenderBucketType::Opaque, h.renderBucketType);
    EXPECT_EQ(0, h.orthoOrder);
    EXPECT_TRUE(h.collidable);
    EXPECT_EQ(eng::PickType::Pickable, h.pickType);
    EXPECT_EQ(1, h.unnamed2);
    EXPECT_TRUE(h.unnamed3);
}

// A child with local translation (1, 0, 0) under a parent scaled by 2,
// turned 90 degrees about +Z and moved to (0, 0, 5).
TEST(Spatial, ChildFollowsRotatedScaledMovedParent) {
    Handle<Node> root(new Node("root"));
    Handle<Node> parent(new Node("parent"));
    Handle<Leaf> child(new Leaf("child"));
    root->attachChild(parent);
    parent->attachChild(child);

    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    const glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    parent->setTransform(eng::EngTransform(turn, glm::vec3(0, 0, 5), glm::vec3(2)));
    child->setTransform(eng::EngTransform(tilt, glm::vec3(1, 0, 0), glm::vec3(0.5f, 1, 3)));
    child->modelBound = scenetest::unitSphere(glm::vec3(0, 1, 0));

    root->updateGeometricState(0.0f, true);

    // The parent's scale, rotation and translation apply in that order: (1, 0, 0) doubled is (2,
    // 0, 0), the quarter turn makes it (0, 2, 0), and the move gives (0, 2, 5).
    expectVec(glm::vec3(0, 2, 5), child->getWorldTranslation());
    // Scales multiply per component: (0.5, 1, 3) times 2 is (1, 2, 6).
    expectVec(glm::vec3(1, 2, 6), child->getWorldScale());
    // The parent's rotation stands on the left, so the child's own tilt applies first and the
    // parent's turn second. Swapping the factors gives a different rotation.
    expectQuat(turn * tilt, child->getWorldRotation());
    EXPECT_TRUE(child->isWorldMatrixDirty());

    // The child's bound: the model sphere's centre through the world
    // transform, the radius times the largest world scale.
    ASSERT_TRUE(child->getWorldBound());
    const eng::BoundingSphere* bound = static_cast<const eng::BoundingSphere*>(child->getWorldBound().get());
    const glm::vec3 expectedCenter = child->getWorldTransform().transformPoint(glm::vec3(0, 1, 0));
    expectVec(expectedCenter, bound->center, 1e-5f);
    // The model radius is 1 and the largest component of the world scale (1, 2, 6) is 6. Using the
    // largest keeps the sphere around the stretched shape.
    EXPECT_NEAR(6.0f, bound->radius, 1e-4f);

    // The nodes above take a copy of that bound.
    for (const Handle<Node>& n : {parent, root}) {
        ASSERT_TRUE(n->getWorldBound());
        const eng::BoundingSphere* s = static_cast<const eng::BoundingSphere*>(n->getWorldBound().get());
        // Each node must own its bound object. With a shared one, rebuilding a node's bound would
        // also change the child's.
        EXPECT_NE(bound, s);
        expectVec(bound->center, s->center);
        EXPECT_EQ(bound->radius, s->radius);
    }
    EXPECT_EQ(0, root->getDirtyFlags());
    EXPECT_EQ(0, child->getDirtyFlags());

    // A non-uniform parent scale moves the child but does not turn it.
    parent->setTransform(eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0), glm::vec3(1, 4, 1)));
    child->setTransform(eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1)));
    root->updateGeometricState(0.0f, true);
    // The parent's scale applies to the child's offset per component: (0, 1, 0) times (1, 4, 1) is
    // (0, 4, 0).
    expectVec(glm::vec3(0, 4, 0), child->getWorldTranslation());
    expectQuat(glm::quat(1, 0, 0, 0), child->getWorldRotation());
}

// Checks which flags one event leaves on the node it is raised on, on its ancestors and on its
// child. A moved or newly attached node makes both values stale for itself and everything below,
// but ancestors lose only their bound, since their transforms do not depend on children. A changed
// bound does not travel down, and a detached node marks its ancestors only.
TEST(Spatial, DirtyEventsSpreadByKind) {
    struct Case {
        DirtyEvent event;
        // root and mid are above the node that raises the event, leaf is that node, and below is
        // its child.
        uint8_t root, mid, leaf, below;
    } cases[] = {
        {DirtyEvent::TransformChanged, DirtyFlag::Bound, DirtyFlag::Bound, BOTH, BOTH},
        {DirtyEvent::Attached, DirtyFlag::Bound, DirtyFlag::Bound, BOTH, BOTH},
        {DirtyEvent::BoundChanged, DirtyFlag::Bound, DirtyFlag::Bound, DirtyFlag::Bound, 0},
        {DirtyEvent::Detached, DirtyFlag::Bound, DirtyFlag::Bound, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        Handle<Node> root(new Node("root"));
        Handle<Node> mid(new Node("mid"));
        Handle<Node> leaf(new Node("leaf"));
        Handle<Leaf> below(new Leaf("below"));
        root->attachChild(mid);
        mid->attachChild(leaf);
        leaf->attachChild(below);
        root->updateGeometricState(0.0f, true);
        // Flags add up until an update clears them, so every case builds a fresh tree and confirms
        // that it starts clean; otherwise leftovers would pass for the event's effect.
        ASSERT_EQ(0, root->getDirtyFlags());
        ASSERT_EQ(0, below->getDirtyFlags());

        leaf->markDirty(c.event);
        EXPECT_EQ(c.root, root->getDirtyFlags());
        EXPECT_EQ(c.mid, mid->getDirtyFlags());
        EXPECT_EQ(c.leaf, leaf->getDirtyFlags());
        EXPECT_EQ(c.below, below->getDirtyFlags());
    }

    Handle<Leaf> orphan(new Leaf("orphan"));
    orphan->updateGeometricState(0.0f, true);
    // Detached concerns only ancestors, so without a parent nothing is marked, not even the
    // spatial itself.
    orphan->markDirty(DirtyEvent::Detached);
    EXPECT_EQ(0, orphan->getDirtyFlags());
}

TEST(Spatial, GeometricUpdateOrder) {
    std::vector<std::string> journal;
    Handle<Node> root(new scenetest::JournalNode("root", &journal));
    Handle<Node> group(new scenetest::JournalNode("group", &journal));
    Handle<Leaf> a(new Leaf("a", &journal));
    Handle<Leaf> b(new Leaf("b", &journal));
    root->attachChild(group);
    group->attachChild(a);
    group->attachChild(b);

    root->updateGeometricState(0.0f, true);
    // Transforms are computed on the way down, since a child's needs its parent's. Bounds are
    // computed on the way up, since a node's bound is merged from its children's; that is why
    // "root bound" comes last.
    const std::vector<std::string> first = {"root transform", "group transform", "a transform", "a bound",
                                            "b transform",    "b bound",         "group bound", "root bound"};
    EXPECT_EQ(first, journal);

    // Nothing stale at the top: the walk still reaches the children, and only
    // the stale caches are rebuilt. The initiator brings the ancestors' bounds
    // along.
    journal.clear();
    b->setTranslation(glm::vec3(1, 0, 0));
    // The update starts at b and not at the root, yet the bounds of group and root are rebuilt
    // too. Without that they would still enclose b's old position. Nothing is journaled for a,
    // which is clean.
    b->updateGeometricState(0.0f, true);
    const std::vector<std::string> second = {"b transform", "b bound", "group bound", "root bound"};
    EXPECT_EQ(second, journal);
    EXPECT_EQ(0, root->getDirtyFlags());

    journal.clear();
    a->setTranslation(glm::vec3(2, 0, 0));
    root->updateGeometricState(0.0f, true);
    // The siblings are independent: moving a rebuilds a and the bounds above it, and b does not
    // appear.
    const std::vector<std::string> third = {"a transform", "a bound", "group bound", "root bound"};
    EXPECT_EQ(third, journal);

    // A clean root and group still pass the update down to a stale leaf.
    journal.clear();
    // This marks b without telling its ancestors, which markDirty would do, and so produces a
    // stale leaf under a clean root.
    b->propagateDirtyDown(DirtyFlag::Transform);
    ASSERT_EQ(0, root->getDirtyFlags());
    root->updateGeometricState(0.0f, true);
    // Only the transform flag was set, so neither b's bound nor those above it are rebuilt.
    EXPECT_EQ(std::vector<std::string>{"b transform"}, journal);
    EXPECT_EQ(0, b->getDirtyFlags());
}

TEST(Spatial, TransformListenersFollowTheWorldTransform) {
    Handle<Node> parent(new Node("parent"));
    Handle<Leaf> leaf(new Leaf("leaf"));
    parent->attachChild(leaf);
    parent->setTranslation(glm::vec3(0, 0, 5));
    parent->updateGeometricState(0.0f, true);

    Handle<RecordingListener> plain(new RecordingListener());
    Handle<RecordingListener> offset(new RecordingListener());
    offset->offset.translation = glm::vec3(1, 0, 0);
    leaf->addTransformListener(plain);
    leaf->addTransformListener(plain); // one entry, told twice
    leaf->addTransformListener(offset);
    // The listeners form a set, so the repeated registration adds no entry. The initial call is
    // still made each time, which gives plain two initial transforms.
    EXPECT_EQ(2u, leaf->getTransformListenerCount());
    ASSERT_EQ(2u, plain->initialized.size());
    EXPECT_EQ(leaf->getWorldTransform(), plain->initialized[0]);
    ASSERT_EQ(1u, offset->initialized.size());
    // A listener's own offset is combined with the world transform before delivery: (0, 0, 5)
    // moved by (1, 0, 0) is (1, 0, 5).
    expectVec(glm::vec3(1, 0, 5), offset->initialized[0].translation);

    leaf->setTranslation(glm::vec3(0, 3, 0));
    parent->updateGeometricState(0.0f, true);
    // The single entry for plain means a single call per update, although it was registered twice.
    ASSERT_EQ(1u, plain->updated.size());
    expectVec(glm::vec3(0, 3, 5), plain->updated[0].translation);
    // The leaf's (0, 3, 0) under the parent's (0, 0, 5) is (0, 3, 5), and the offset makes it (1,
    // 3, 5). at() throws if no update arrived, where operator[] would read past the end.
    expectVec(glm::vec3(1, 3, 5), offset->updated.at(0).translation);

    eng::EngTransform direct;
    direct.translation = glm::vec3(7, 7, 7);
    // Setting the world transform directly tells the listeners at once, with no geometric update
    // in between.
    leaf->setWorldTransform(direct);
    EXPECT_EQ(direct, plain->updated.at(1));

    Handle<RecordingListener> stranger(new RecordingListener());
    EXPECT_FALSE(leaf->removeTransformListener(stranger));
    EXPECT_TRUE(leaf->removeTransformListener(plain));
    leaf->setWorldTransform(direct);
    // The count stays at 2, from the update and the direct set; the call after the removal does
    // not reach plain.
    EXPECT_EQ(2u, plain->updated.size());

    // Null is refused before it enters the set, so the one remaining listener is offset.
    EXPECT_THROW(leaf->addTransformListener(Handle<eng::TransformListener>()), eng::NullHandleException);
    EXPECT_EQ(1u, leaf->getTransformListenerCount());
    leaf->setWorldTransform(direct); // no null entry to trip over
}

// Stops following the spatial the first time it is told of a move.
class OneShotListener : public eng::TransformListener {
public:
    // The back pointer is raw because the spatial holds a handle to its listener; a handle in both
    // directions would keep the two alive forever. The spatial must therefore outlive the calls
    // made here.
    explicit OneShotListener(eng::Spatial* spatial) : spatial(spatial), calls(0) {}
    void transformInitialized(const eng::EngTransform&) override {}
    void transformUpdated(const eng::EngTransform&) override {
        ++calls;
        // The set may hold the last other handle, so this object can be destroyed when the
        // statement ends. Counting the call comes first for that reason, and no member may be used
        // afterwards.
        spatial->removeTransformListener(Handle<eng::TransformListener>(this));
    }
    eng::Spatial* spatial;
    int calls;
};

TEST(Spatial, AListenerMayRemoveItselfWhileItIsTold) {
    Handle<Leaf> leaf(new Leaf("leaf"));
    std::vector<Handle<RecordingListener> > others;
    // Listeners on both sides of the one-shot in address order.
    for (int i = 0; i < 4; ++i) {
        others.push_back(new RecordingListener());
        leaf->addTransformListener(others.back());
    }
    OneShotListener* oneShot = new OneShotListener(leaf.get());
    Handle<OneShotListener> keep(oneShot);
    leaf->addTransformListener(keep);
    keep = nullptr; // the set holds the only handle

    leaf->setTranslation(glm::vec3(1, 0, 0));
    leaf->updateGeometricState(0.0f, true);
    EXPECT_EQ(4u, leaf->getTransformListenerCount());
    // Exactly one call each shows that the removal in the middle of the walk neither skipped a
    // neighbour nor made the walk tell one twice.
    for (const Handle<RecordingListener>& other : others) EXPECT_EQ(1u, other->updated.size());

    leaf->setWorldTransform(eng::EngTransform());
    // A second round checks that the set is still usable after the removal, with the four
    // recorders left in it.
    for (const Handle<RecordingListener>& other : others) EXPECT_EQ(2u, other->updated.size());
}

TEST(Spatial, CopySpatialState) {
    Handle<Leaf> source(new Leaf("source"));
    source->getSceneHints()->cullHint = eng::CullHint::Never;
    source->getSceneHints()->orthoOrder = 4;
    source->getSceneHints()->unnamed3 = false;
    source->setTranslation(glm::vec3(1, 2, 3));
    source->updateGeometricState(0.0f, true);

    Handle<Leaf> target(new Leaf("target"));
    // Updating the target first clears its flags, so the stale flags found later must come from
    // the copy.
    target->updateGeometricState(0.0f, true);
    // The direction is from the object called to the argument: target receives the name, hints and
    // local transform of source.
    source->copySpatialState(*target);
    EXPECT_EQ("source", target->getName());
    EXPECT_EQ(eng::CullHint::Never, target->getSceneHints()->cullHint);
    EXPECT_EQ(4, target->getSceneHints()->orthoOrder);
    EXPECT_FALSE(target->getSceneHints()->unnamed3);
    EXPECT_EQ(source->getLocalTransform(), target->getLocalTransform());
    // The target's world values were derived from its old local transform, so a copy has to leave
    // both stale.
    EXPECT_EQ(BOTH, target->getDirtyFlags());

    // Copying onto itself must keep the name intact, and it still marks the spatial stale like any
    // other copy.
    source->copySpatialState(*source);
    EXPECT_EQ("source", source->getName());
    EXPECT_EQ(BOTH, source->getDirtyFlags());
}

TEST(Spatial, ParentLinks) {
    Handle<Node> root(new Node("root"));
    Handle<Node> mid(new Node("mid"));
    Handle<Leaf> leaf(new Leaf("leaf"));
    root->attachChild(mid);
    mid->attachChild(leaf);
    // The search follows the whole parent chain, so root is found two levels up. It does not work
    // downwards: mid is no ancestor of root.
    EXPECT_TRUE(leaf->hasAncestor(root.get()));
    EXPECT_TRUE(leaf->hasAncestor(mid.get()));
    EXPECT_FALSE(root->hasAncestor(mid.get()));

    EXPECT_TRUE(leaf->removeFromParent());
    EXPECT_EQ(0u, mid->getNumberOfChildren());
    // Cutting the link to mid also cuts the way to root, even though mid itself is still attached
    // there.
    EXPECT_FALSE(leaf->hasAncestor(root.get()));
    // A spatial without a parent reports false, so calling this twice does no harm.
    EXPECT_FALSE(leaf->removeFromParent());

    // The only handle is the parent's: removing keeps the spatial alive
    // until the call returns.
    Leaf* only = new Leaf("only");
    mid->attachChild(Handle<eng::Spatial>(only));
    // After this call the pointer dangles, because the parent's handle was the last one. The check
    // that follows therefore asks mid and not the removed leaf.
    EXPECT_TRUE(only->removeFromParent());
    EXPECT_EQ(0u, mid->getNumberOfChildren());
}

TEST(Spatial, CullingByHint) {
    scenetest::ScopedCamera scoped;
    eng::Renderer renderer;
    // The hints are told apart by position. Always gives Outside at the origin, where Dynamic
    // gives Inside. Never draws at (100, 100, 100) and reports Intersects because no test was
    // made, and a Dynamic spatial in the Ortho bucket behaves the same way there.
    struct Case {
        const char* what;
        eng::CullHint hint;
        eng::RenderBucketType bucket;
        glm::vec3 position;
        FrustumIntersect expected;
        int draws;
    } cases[] = {
        {"always culled", eng::CullHint::Always, eng::RenderBucketType::Opaque, glm::vec3(0), FrustumIntersect::Outside,
         0},
        {"never culled", eng::CullHint::Never, eng::RenderBucketType::Opaque, glm::vec3(100), FrustumIntersect::Intersects,
         1},
        {"inside", eng::CullHint::Dynamic, eng::RenderBucketType::Opaque, glm::vec3(0), FrustumIntersect::Inside, 1},
        {"across a plane", eng::CullHint::Dynamic, eng::RenderBucketType::Opaque, glm::vec3(10, 0, 0),
         FrustumIntersect::Intersects, 1},
        {"outside", eng::CullHint::Dynamic, eng::RenderBucketType::Opaque, glm::vec3(0, 0, -20), FrustumIntersect::Outside,
         0},
        {"ortho skips the test", eng::CullHint::Dynamic, eng::RenderBucketType::Ortho, glm::vec3(100),
         FrustumIntersect::Intersects, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<Leaf> leaf(new Leaf("leaf"));
        leaf->modelBound = scenetest::unitSphere();
        leaf->getSceneHints()->cullHint = c.hint;
        leaf->getSceneHints()->renderBucketType = c.bucket;
        leaf->setTranslation(c.position);
        // The update turns the model bound and position into the world bound that the culling test
        // reads, so it has to run before the draw.
        leaf->updateGeometricState(0.0f, true);
        leaf->onDraw(renderer);
        EXPECT_EQ(c.expected, leaf->getFrustumIntersect());
        EXPECT_EQ(c.draws, leaf->draws);
        // All cases share one camera, so each draw must put the plane state back to 0; bits left
        // over from one spatial would affect how the next is tested.
        EXPECT_EQ(0u, scoped.camera->getPlaneState());
    }

    // A far-away spatial remembers the plane that culled it (plane 4, far).
    Handle<Leaf> far(new Leaf("far"));
    far->modelBound = scenetest::unitSphere();
    far->setTranslation(glm::vec3(0, 0, 50));
    far->updateGeometricState(0.0f, true);
    far->onDraw(renderer);
    EXPECT_EQ(4, far->getWorldBound()->checkPlane);
}

TEST(Spatial, CullingWithoutACameraIsANullHandle) {
    eng::Renderer renderer;
    Handle<Leaf> leaf(new Leaf("leaf"));
    // The leaf has the default Dynamic hint, which needs the current camera, and none is set here.
    EXPECT_THROW(leaf->onDraw(renderer), eng::NullHandleException);
    leaf->getSceneHints()->cullHint = eng::CullHint::Never;
    leaf->onDraw(renderer);
    // The count of 1 belongs to the Never draw, which needs no camera. The call that threw did not
    // get as far as drawing.
    EXPECT_EQ(1, leaf->draws);
}

TEST(Spatial, ChildrenOfAnInsideNodeAreNotTestedAgain) {
    scenetest::ScopedCamera scoped;
    eng::Renderer renderer;
    Handle<Node> root(new Node("root"));
    Handle<Leaf> a(new Leaf("a"));
    Handle<Leaf> b(new Leaf("b"));
    // The unit spheres at x = -2 and x = 2 merge into a root bound reaching from -3 to 3, which
    // lies wholly inside the view.
    a->modelBound = scenetest::unitSphere(glm::vec3(-2, 0, 0));
    b->modelBound = scenetest::unitSphere(glm::vec3(2, 0, 0));
    root->attachChild(a);
    root->attachChild(b);
    root->updateGeometricState(0.0f, true);

    // Move a's own bound out of view behind the root's back: a child of a
    // node found wholly inside inherits Inside without a test of its own.
    a->modelBound = scenetest::unitSphere(glm::vec3(0, 0, 100));
    // Only a's world bound is rebuilt; root's still encloses the old spheres. Tested by itself, a
    // would now be culled, since it lies beyond the distance at which the far plane culls a sphere
    // in the test above.
    a->updateWorldBound(false);
    root->onDraw(renderer);
    EXPECT_EQ(FrustumIntersect::Inside, root->getFrustumIntersect());
    EXPECT_EQ(FrustumIntersect::Inside, a->getFrustumIntersect());
    EXPECT_EQ(1, a->draws);
    EXPECT_EQ(1, b->draws);
    // Going down through an inside node must also restore the camera's plane state once the
    // children are drawn.
    EXPECT_EQ(0u, scoped.camera->getPlaneState());

    // Culled at the top: the children keep their own last result, but their
    // effective result is Outside.
    root->setTranslation(glm::vec3(0, 0, 100));
    root->updateGeometricState(0.0f, true);
    root->onDraw(renderer);
    EXPECT_EQ(FrustumIntersect::Outside, root->getFrustumIntersect());
    // The draw stops at the culled root and never reaches a, so a's stored result is left over
    // from the earlier draw. Code that wants to know whether a is visible now has to use the
    // effective result, which takes the ancestors into account.
    EXPECT_EQ(FrustumIntersect::Inside, a->getFrustumIntersect());
    EXPECT_EQ(FrustumIntersect::Outside, a->effectiveFrustumIntersect());
    // Still the single draw from before the root was moved out of view.
    EXPECT_EQ(1, a->draws);
}

} // namespace
