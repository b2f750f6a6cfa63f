/*
 * Checks axis-aligned box bounds against hand-worked values: fitting to points and poses,
 * transforming, merging, cloning, plane sides, ray clipping, containment and printing. Most tests
 * build a heap box through the box() helper and compare its centre and half-widths. Operations
 * that write into a Handle<BoundingVolume> store, or return one, are read back through a
 * static_cast to BoundingBox, which is valid only while the volume really is an AABB. Several
 * tests run steps on one object in sequence, so later expectations depend on the state left by
 * earlier calls.
 */
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Exception>
#include <eng/IntersectionRecord>
#include <eng/PickResults>

#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <sstream>

using eng::BoundingBox;
using eng::BoundingSphere;
using eng::BoundingVolume;
using eng::Handle;

namespace {

using testsupport::INF;
using testsupport::expectVec;
using testsupport::floats;

// Takes half-widths, not full sizes: e of (1, 2, 3) spans 2 by 4 by 6. merge can hand back a
// handle to the very box it was called on, so boxes that are merged here live on the heap.
Handle<BoundingBox> box(glm::vec3 c, glm::vec3 e) { return Handle<BoundingBox>(new BoundingBox(c, e)); }

// The order is scale, rotate, translate. The centre goes (1,0,0) to (2,0,0) to (0,2,0) to (0,2,5).
// The half-widths double to (2,4,6), and the quarter turn about z then swaps x and y, giving
// (4,2,6).
TEST(BoundingBox, TransformRotatesScalesAndMovesIntoTheStore) {
    Handle<BoundingBox> b = box(glm::vec3(1, 0, 0), glm::vec3(1, 2, 3));
    eng::EngTransform t;
    t.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    t.scale = glm::vec3(2.0f);
    t.translation = glm::vec3(0, 0, 5);

    // An empty store makes transform allocate the result, so the type must be asserted before the
    // downcast.
    Handle<BoundingVolume> store;
    b->transform(t, store);
    ASSERT_TRUE(store);
    ASSERT_EQ(BoundingVolume::AABB, store->getType());
    const BoundingBox* out = static_cast<const BoundingBox*>(store.get());
    expectVec(glm::vec3(0, 2, 5), out->center);
    expectVec(glm::vec3(4, 2, 6), out->getExtents());

    // A box in the store is reused in place; a sphere there is replaced.
    const BoundingVolume* first = store.get();
    // The identity transform brings back the source half-widths. Reading them through the old out
    // pointer is valid only because the store keeps the same object.
    b->transform(eng::EngTransform(), store);
    EXPECT_EQ(first, store.get());
    expectVec(glm::vec3(1, 2, 3), out->getExtents());

    Handle<BoundingVolume> sphereStore(new BoundingSphere(1.0f, glm::vec3(0)));
    b->transform(eng::EngTransform(), sphereStore);
    EXPECT_EQ(BoundingVolume::AABB, sphereStore->getType());
}

// One infinite half-width is enough to make the others infinite, even y, which a turn about the y
// axis leaves unmixed with x. The zero entries of that rotation are the hazard: infinity times
// zero is NaN, so a plain matrix product would not give these results.
TEST(BoundingBox, TransformOfAnInfiniteBoxStaysInfiniteWithoutNaN) {
    Handle<BoundingBox> b = box(glm::vec3(0), glm::vec3(INF, 1, 1));
    eng::EngTransform t;
    t.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    Handle<BoundingVolume> store;
    b->transform(t, store);
    const BoundingBox* out = static_cast<const BoundingBox*>(store.get());
    EXPECT_EQ(INF, out->xExtent);
    EXPECT_EQ(INF, out->yExtent);
    EXPECT_FALSE(std::isnan(out->center.x));
}

// The signed distance is dot(normal, centre) minus the constant, compared with the box's reach
// along the normal. With half-widths (1,5,1) and a y normal the reach is 5, so constant 5.5 gives
// -5.5, fully negative, and -5.5 gives +5.5, fully positive. Exactly -5 still straddles, unlike a
// sphere, where touching counts as one side.
TEST(BoundingBox, WhichSideCountsTouchingAsStraddling) {
    struct Case {
        glm::vec3 normal;
        float constant;
        eng::Plane::Side expected;
    } cases[] = {
        {glm::vec3(0, 1, 0), 5.0f, eng::Plane::Straddling},  // d = -5 = -radius
        {glm::vec3(0, 1, 0), 5.5f, eng::Plane::Negative},
        {glm::vec3(0, 1, 0), -5.5f, eng::Plane::Positive},
        {glm::vec3(1, 0, 0), 0.0f, eng::Plane::Straddling},
    };
    Handle<BoundingBox> b = box(glm::vec3(0), glm::vec3(1, 5, 1));
    for (const Case& c : cases) {
        Handle<eng::Plane> plane(new eng::Plane(c.normal, c.constant));
        EXPECT_EQ(c.expected, b->whichSide(plane)) << "constant " << c.constant;
    }
    // A null plane has no side to report, so it throws instead of returning a default.
    EXPECT_THROW(b->whichSide(Handle<eng::Plane>()), eng::NullHandleException);
}

TEST(BoundingBox, ComputeFromPointsReadsWholeTriplesOnly) {
    // Starts at a recognisable centre of 7, so that input without a whole point can be seen to
    // leave the box as it was.
    Handle<BoundingBox> b = box(glm::vec3(7), glm::vec3(1));
    b->computeFromPoints(floats({1, 2}));
    expectVec(glm::vec3(7), b->center);
    b->computeFromPoints(Handle<eng::Buffer<float> >());
    expectVec(glm::vec3(7), b->center);

    // The corners (0,0,0) and (2,4,6) give their midpoint as centre and half their difference as
    // half-widths, which here are the same vector.
    b->computeFromPoints(floats({0, 0, 0, 2, 4, 6}));
    expectVec(glm::vec3(1, 2, 3), b->center);
    expectVec(glm::vec3(1, 2, 3), b->getExtents());

    // The limit decides what is read: a trailing partial triple is ignored,
    // and values past the limit are never touched.
    Handle<eng::Buffer<float> > partial = floats({0, 0, 0, 2, 4, 6, 100, 100, 100});
    // Eight floats hold two whole triples plus two of the three floats of another. Were the
    // partial triple used, the 100s at indices 6 and 7 would drag the centre far from (1,2,3).
    partial->setLimit(8);
    b->computeFromPoints(partial);
    expectVec(glm::vec3(1, 2, 3), b->center);
}

// The centre is the midpoint of the joint translations before scaling: x runs from -1 to 3, so it
// is 1. The half-widths are scaled and then padded: 2 * 2 + 0.5 = 4.5 in x, 1 * 1 + 0.5 = 1.5 in
// y, and padding alone, 0.5, in z.
TEST(BoundingBox, ComputeFromPoseUsesJointTranslationsScaledAndPadded) {
    BoundingBox b;
    std::vector<eng::EngTransform> joints(2);
    joints[0].translation = glm::vec3(-1, 0, 0);
    joints[1].translation = glm::vec3(3, 2, 0);
    b.computeFromPose(joints, glm::vec3(2, 1, 1), glm::vec3(0.5f));
    expectVec(glm::vec3(1, 1, 0), b.center);
    expectVec(glm::vec3(4.5f, 1.5f, 0.5f), b.getExtents());

    // With no joints the centre returns to the origin instead of keeping (1,1,0) from the call
    // above, and only the padding remains as size.
    b.computeFromPose(std::vector<eng::EngTransform>(), glm::vec3(1), glm::vec3(0.25f));
    expectVec(glm::vec3(0), b.center);
    expectVec(glm::vec3(0.25f), b.getExtents());
}

// merge yields its result as a handle, while mergeLocal changes the box itself. The mergeLocal
// steps therefore come last, since every earlier expectation relies on a being the unit box at the
// origin.
TEST(BoundingBox, MergeEnclosesBothAndHandlesInfiniteAndEmptyOthers) {
    Handle<BoundingBox> a = box(glm::vec3(0), glm::vec3(1));
    // In x the boxes cover -1 to 1 and 3 to 5, so the union runs from -1 to 5: centre 2,
    // half-width 3.
    Handle<BoundingVolume> merged = a->merge(box(glm::vec3(4, 0, 0), glm::vec3(1)));
    ASSERT_EQ(BoundingVolume::AABB, merged->getType());
    const BoundingBox* m = static_cast<const BoundingBox*>(merged.get());
    expectVec(glm::vec3(2, 0, 0), m->center);
    expectVec(glm::vec3(3, 1, 1), m->getExtents());
    expectVec(glm::vec3(1), a->getExtents()); // merge leaves this box alone

    // A sphere counts as the box around it.
    Handle<BoundingVolume> withSphere(a->merge(Handle<BoundingVolume>(new BoundingSphere(2.0f, glm::vec3(0, 3, 0)))));
    // In y the sphere covers 1 to 5 and the box -1 to 1, giving centre 2 and half-width 3. In x
    // and z the sphere's radius of 2 is the wider.
    const BoundingBox* s = static_cast<const BoundingBox*>(withSphere.get());
    expectVec(glm::vec3(0, 2, 0), s->center);
    expectVec(glm::vec3(2, 3, 2), s->getExtents());

    // Merging with null returns the same object, not a copy, so a caller that changes the result
    // changes this box too.
    EXPECT_EQ(a.get(), a->merge(Handle<BoundingVolume>()).get());

    // Infinity on one axis spreads to all three, and the centre stays that of the box merged into,
    // not the 9 of the infinite one.
    Handle<BoundingVolume> infinite = a->merge(box(glm::vec3(9), glm::vec3(INF, 1, 1)));
    const BoundingBox* i = static_cast<const BoundingBox*>(infinite.get());
    expectVec(glm::vec3(0), i->center);
    EXPECT_EQ(INF, i->xExtent);
    EXPECT_EQ(INF, i->yExtent);
    EXPECT_EQ(INF, i->zExtent);

    a->mergeLocal(nullptr);
    expectVec(glm::vec3(1), a->getExtents());
    Handle<BoundingBox> other = box(glm::vec3(0, -3, 0), glm::vec3(1));
    // In y the union of -1 to 1 and -4 to -2 runs from -4 to 1, so the centre moves to -1.5 and
    // the half-width grows to 2.5.
    a->mergeLocal(other.get());
    expectVec(glm::vec3(0, -1.5f, 0), a->center);
    expectVec(glm::vec3(1, 2.5f, 1), a->getExtents());
}

TEST(BoundingBox, CloneReusesABoxStoreAndCopiesTheCheckPlane) {
    Handle<BoundingBox> a = box(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6));
    a->checkPlane = 4;
    Handle<BoundingVolume> store;
    a->clone(store);
    EXPECT_EQ(0, store->checkPlane); // a new box starts at plane 0
    const BoundingVolume* kept = store.get();
    // The second clone finds a box in the store and fills it in place, and this is the path that
    // carries the check plane over.
    a->clone(store);
    EXPECT_EQ(kept, store.get());
    EXPECT_EQ(4, store->checkPlane);
    expectVec(glm::vec3(4, 5, 6), static_cast<const BoundingBox*>(store.get())->getExtents());
}

// Clipping gives an entry and an exit distance, so a hit counts as two intersections even from
// inside, where the entry is clamped to 0. From x = -5 the faces at -1 and 1 lie at distances 4
// and 6. Three calls must agree on each case: intersectsRay, rayIntersection and addRayPicks.
TEST(BoundingBox, RayClipping) {
    struct Case {
        const char* what;
        glm::vec3 center, extents, origin, direction;
        int hits;
        float t0, t1;
    } cases[] = {
        {"through", glm::vec3(0), glm::vec3(1), glm::vec3(-5, 0, 0), glm::vec3(1, 0, 0), 2, 4.0f, 6.0f},
        {"from the centre", glm::vec3(0), glm::vec3(1), glm::vec3(0), glm::vec3(1, 0, 0), 2, 0.0f, 1.0f},
        {"flat box is thickened", glm::vec3(0), glm::vec3(1, 0, 1), glm::vec3(0, 5, 0), glm::vec3(0, -1, 0), 2,
         5.0f - 1e-4f, 5.0f + 1e-4f},
        {"miss", glm::vec3(0), glm::vec3(1), glm::vec3(-5, 3, 0), glm::vec3(1, 0, 0), 0, 0, 0},
        {"pointing away", glm::vec3(0), glm::vec3(1), glm::vec3(-5, 0, 0), glm::vec3(-1, 0, 0), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<BoundingBox> b = box(c.center, c.extents);
        eng::Ray ray(c.origin, c.direction);
        EXPECT_EQ(c.hits > 0, b->intersectsRay(ray));
        Handle<eng::IntersectionRecord> record = b->rayIntersection(ray);
        eng::PickResults results;
        EXPECT_EQ(c.hits, b->addRayPicks(ray, results));
        // Stops the test on a wrong count, because the indexing below would otherwise run past the
        // end of the records.
        ASSERT_EQ(static_cast<size_t>(c.hits), results.getCount());
        // A miss gives a null record and leaves the fresh results marked sorted. The zero t0 and
        // t1 in the table are placeholders that are not compared.
        if (c.hits == 0) {
            EXPECT_FALSE(record);
            EXPECT_TRUE(results.sorted);
            continue;
        }
        ASSERT_TRUE(record);
        ASSERT_EQ(static_cast<size_t>(c.hits), record->getNumberOfIntersections());
        EXPECT_NEAR(c.t0, record->getIntersectionDistance(0), 1e-4f);
        EXPECT_NEAR(c.t1, record->getIntersectionDistance(1), 1e-4f);
        expectVec(c.origin + c.direction * c.t1, record->getIntersectionPoint(1), 1e-4f);
        // Adding picks clears the sorted flag. Picks made straight from a bound carry no target
        // and a zero normal.
        EXPECT_FALSE(results.sorted);
        EXPECT_NEAR(c.t0, results.records[0].distance, 1e-4f);
        EXPECT_FALSE(results.records[0].target);
        expectVec(glm::vec3(0), results.records[0].normal);
    }
}

TEST(BoundingBox, VolumeTests) {
    Handle<BoundingBox> b = box(glm::vec3(0), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(48.0f, b->getVolume());
    EXPECT_TRUE(b->contains(glm::vec3(0.5f, 1.5f, 2.5f)));
    EXPECT_FALSE(b->contains(glm::vec3(1, 0, 0))); // on a face

    // Any point inside has distance 0. The point (4,6,3) lies 3 beyond the box in x, 4 in y and
    // none in z, so its distance is 5.
    EXPECT_FLOAT_EQ(0.0f, b->distanceToBound(glm::vec3(0.5f)));
    EXPECT_FLOAT_EQ(5.0f, b->distanceToBound(glm::vec3(4, 6, 3)));

    // Touching boxes intersect; a sphere must overlap strictly.
    EXPECT_TRUE(b->intersects(box(glm::vec3(2, 0, 0), glm::vec3(1))));
    EXPECT_FALSE(b->intersects(box(glm::vec3(2.01f, 0, 0), glm::vec3(1))));
    // The face at x = 1 is 0.9 from the first sphere's centre, less than its radius of 1. For the
    // second it is exactly 1, which is contact without overlap.
    EXPECT_TRUE(b->intersects(Handle<BoundingVolume>(new BoundingSphere(1.0f, glm::vec3(1.9f, 0, 0)))));
    EXPECT_FALSE(b->intersects(Handle<BoundingVolume>(new BoundingSphere(1.0f, glm::vec3(2, 0, 0)))));
    // The general intersects treats null as no hit, while the typed calls below throw on it.
    EXPECT_FALSE(b->intersects(Handle<BoundingVolume>()));
    EXPECT_THROW(b->intersectsSphere(nullptr), eng::NullHandleException);
    EXPECT_THROW(b->intersectsBoundingBox(nullptr), eng::NullHandleException);
}

// The centre is printed with two decimals, the half-widths in plain stream format. The comparison
// is exact, including the double spaces before xExtent and zExtent.
TEST(BoundingBox, PrintsCentreAndExtents) {
    Handle<BoundingBox> b = box(glm::vec3(1, 2.5f, -3), glm::vec3(1, 2.5f, 3));
    std::ostringstream os;
    b->print(os);
    EXPECT_EQ("BoundingBox [Center: 1.00 2.50 -3.00  xExtent: 1 yExtent: 2.5  zExtent: 3]", os.str());
}

} // namespace
