/*
 * Checks sphere bounds: the smallest sphere around a set of points, merging, transforming, plane
 * sides, ray hits, containment, the average-based fit and printing. Fixed cases with hand-worked
 * centres and radii pin down exact results, including which form of tolerance a radius carries,
 * while seeded random clouds check properties that must hold for any input. Results that arrive as
 * BoundingVolume handles are checked for their type before being cast to BoundingSphere. Boxes
 * also appear as merge partners, intersection partners and old store contents, so how the two
 * volume types mix is covered as well.
 */
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Exception>
#include <eng/IntersectionRecord>
#include <eng/PickResults>
#include <eng/Random>

#include "support/EngSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

using eng::BoundingBox;
using eng::BoundingSphere;
using eng::BoundingVolume;
using eng::Handle;

namespace {

using testsupport::INF;
using testsupport::expectVec;
using testsupport::floats;

// The absolute amount that some expected radii carry, in contrast to those multiplied by
// RADIUS_EPSILON. The two forms differ measurably, so an expectation has to use the form that
// belongs to its number of support points.
const float TOLERANCE = 1.0013580322265625e-5f;

Handle<BoundingSphere> sphere(float r, glm::vec3 c) { return Handle<BoundingSphere>(new BoundingSphere(r, c)); }

// A support point is one that fixes the sphere by lying on its surface. For the acute triangle the
// centre is (1, k) with 1 + k*k = (1.5 - k)*(1.5 - k), so k = 5/12 and the radius is 1.5 - 5/12 =
// 13/12. No side of that triangle is a diameter, so all three corners are needed.
TEST(BoundingSphere, SmallestEnclosingSphereOfFewPoints) {
    struct Case {
        const char* what;
        std::vector<float> points;
        glm::vec3 center;
        float radius;
    } cases[] = {
        {"one point", {1, 2, 3}, glm::vec3(1, 2, 3), -TOLERANCE},
        {"two points", {0, 0, 0, 2, 0, 0}, glm::vec3(1, 0, 0), 1.0f + TOLERANCE},
        // The hypotenuse is a diameter: two support points, so the small
        // addition rather than the factor.
        {"right triangle", {0, 0, 0, 4, 0, 0, 0, 3, 0}, glm::vec3(2, 1.5f, 0), 2.5f + TOLERANCE},
        {"collinear", {0, 0, 0, 1, 0, 0, 2, 0, 0}, glm::vec3(1, 0, 0), 1.0f + TOLERANCE},
        {"origin alone starts no step", {0, 0, 0}, glm::vec3(0), 0.0f},
        {"trailing floats ignored", {0, 0, 0, 2, 0, 0, 50, 50}, glm::vec3(1, 0, 0), 1.0f + TOLERANCE},
        {"fewer than three floats", {5, 5}, glm::vec3(0), 0.0f},
        // Four support points: the radius carries the factor.
        {"regular tetrahedron", {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1}, glm::vec3(0),
         std::sqrt(3.0f) * BoundingSphere::RADIUS_EPSILON},
        // Three support points: the circumcircle, with the factor.
        {"acute triangle", {0, 0, 0, 2, 0, 0, 1, 1.5f, 0}, glm::vec3(1, 5.0f / 12.0f, 0),
         13.0f / 12.0f * BoundingSphere::RADIUS_EPSILON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a sphere of radius 9 at (9,9,9) so that stale values would show. Input with
        // fewer than three floats must still reset the sphere to zero, whereas a box given such
        // input keeps its old state.
        BoundingSphere s(9.0f, glm::vec3(9));
        s.computeFromPoints(floats(c.points));
        expectVec(c.center, s.center, 1e-5f);
        // Tight enough to tell the tolerance forms apart (about 1e-5 each).
        EXPECT_NEAR(c.radius, s.radius, 1e-6f);
    }
}

// The caller's buffer may be shared with other users, so the fit must not leave its points
// rearranged. Comparing every float in sequence catches even a swap of two points.
TEST(BoundingSphere, ComputeFromPointsLeavesTheBufferInItsOrder) {
    const std::vector<float> values = {0, 0, 0, 5, 0, 0, 0, 5, 0, 1, 1, 1};
    Handle<eng::Buffer<float> > buffer = floats(values);
    BoundingSphere s;
    s.computeFromPoints(buffer);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), buffer->begin()));
}

// Every point of a random cloud lies in its fitted sphere and box, and the
// sphere is no larger than the sphere around the cloud's box nor smaller
// than half the cloud's widest pair.
TEST(BoundingSphere, RandomCloudsLieInsideTheirBounds) {
    // Fixed seeds make a failure repeatable, and the trace names the seed that caused it.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        eng::RandomGen random(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Dividing by 2 to the 32nd scales an unsigned 32-bit draw to the range from 0 to 1.
        auto unit = [&random]() { return static_cast<float>(random.nextInt()) / 4294967296.0f; };
        const int count = 1 + static_cast<int>(random.nextInt() % 120);
        const float scale = 0.01f + 100.0f * unit();
        const glm::vec3 offset(unit() * 50.0f - 25.0f, unit() * 50.0f - 25.0f, unit() * 50.0f - 25.0f);
        // Every fourth cloud is flat, to exercise coplanar supports.
        const bool flat = seed % 4 == 0;
        std::vector<float> values;
        std::vector<glm::vec3> points;
        for (int i = 0; i < count; ++i) {
            // Flat clouds skip the middle draw, so they use two numbers per point instead of
            // three. The checks below hold for whatever cloud results, so they do not rely on the
            // order in which a compiler evaluates these arguments.
            glm::vec3 p(unit() - 0.5f, flat ? 0.0f : unit() - 0.5f, unit() - 0.5f);
            p = offset + p * scale;
            points.push_back(p);
            values.insert(values.end(), {p.x, p.y, p.z});
        }
        Handle<eng::Buffer<float> > buffer = floats(values);

        BoundingSphere s;
        s.computeFromPoints(buffer);
        BoundingBox b;
        b.computeFromPoints(buffer);
        // Rounding error in float grows with the size of the coordinates, so the allowance follows
        // the cloud's scale and its distance from the origin instead of being fixed.
        const float slack = 1e-5f * (scale + glm::length(offset));
        float widest = 0.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            const glm::vec3& p = points[i];
            EXPECT_LE(glm::length(p - s.center), s.radius + slack) << "point " << i;
            EXPECT_LE(std::fabs(p.x - b.center.x), b.xExtent + slack) << "point " << i;
            EXPECT_LE(std::fabs(p.y - b.center.y), b.yExtent + slack) << "point " << i;
            EXPECT_LE(std::fabs(p.z - b.center.z), b.zExtent + slack) << "point " << i;
            // Visiting only j > i compares each pair once. The work is quadratic, which stays
            // cheap at the small point counts used here.
            for (size_t j = i + 1; j < points.size(); ++j) widest = std::max(widest, glm::length(p - points[j]));
        }
        // The half-diagonal of the box is the radius of a sphere that already holds every point,
        // so the smallest sphere cannot exceed it. Two points a distance w apart cannot fit in a
        // sphere of radius below w / 2, which gives the lower limit.
        EXPECT_LE(s.radius, glm::length(b.getExtents()) + slack);
        EXPECT_GE(s.radius, widest * 0.5f - slack);
    }
}

// Two spheres that are apart span from far side to far side: -1 to 5 in x gives radius 3 and
// centre 2. If one lies inside the other, the larger is the result unchanged. With an infinite
// first sphere, the centre stays that of the first, even when both are infinite.
TEST(BoundingSphere, MergeTable) {
    struct Case {
        const char* what;
        float r1;
        glm::vec3 c1;
        float r2;
        glm::vec3 c2;
        float radius;
        glm::vec3 center;
    } cases[] = {
        {"concentric", 1, glm::vec3(0), 3, glm::vec3(0), 3, glm::vec3(0)},
        {"inner second", 3, glm::vec3(0), 1, glm::vec3(1, 0, 0), 3, glm::vec3(0)},
        {"apart", 1, glm::vec3(0), 1, glm::vec3(4, 0, 0), 3, glm::vec3(2, 0, 0)},
        {"infinite first", INF, glm::vec3(1, 0, 0), 1, glm::vec3(4, 0, 0), INF, glm::vec3(1, 0, 0)},
        {"both infinite", INF, glm::vec3(1, 0, 0), INF, glm::vec3(4, 0, 0), INF, glm::vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle<BoundingVolume> merged = sphere(c.r1, c.c1)->merge(sphere(c.r2, c.c2));
        ASSERT_EQ(BoundingVolume::Sphere, merged->getType());
        const BoundingSphere* m = static_cast<const BoundingSphere*>(merged.get());
        EXPECT_FLOAT_EQ(c.radius, m->radius);
        expectVec(c.center, m->center);
    }

    Handle<BoundingSphere> a = sphere(1, glm::vec3(0));
    // Null leaves nothing to enclose, so the result is the same object and not a copy.
    EXPECT_EQ(a.get(), a->merge(Handle<BoundingVolume>()).get());
    // A box takes part as the sphere of its half-diagonal.
    a->mergeLocal(Handle<BoundingBox>(new BoundingBox(glm::vec3(0), glm::vec3(3, 4, 0))).get());
    EXPECT_FLOAT_EQ(5.0f, a->radius);
    // A null partner is ignored, so the radius keeps the 5 from the box merge, the length of
    // (3,4,0).
    a->mergeLocal(nullptr);
    EXPECT_FLOAT_EQ(5.0f, a->radius);
}

// A sphere cannot stretch unevenly, so the largest factor, 3, is applied to the radius to keep the
// scaled shape inside. The centre takes the full transform: (1,0,0) is unchanged by the x scale of
// 1, turns to (0,1,0) and moves to (0,1,1).
TEST(BoundingSphere, TransformGrowsByTheLargestScale) {
    Handle<BoundingSphere> s = sphere(1.0f, glm::vec3(1, 0, 0));
    eng::EngTransform t;
    t.scale = glm::vec3(1, 3, 2);
    t.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    t.translation = glm::vec3(0, 0, 1);
    // Starts with a box in the store, which cannot hold the result and has to be replaced by a
    // sphere.
    Handle<BoundingVolume> store(new BoundingBox());
    s->transform(t, store);
    ASSERT_EQ(BoundingVolume::Sphere, store->getType());
    const BoundingSphere* out = static_cast<const BoundingSphere*>(store.get());
    EXPECT_FLOAT_EQ(3.0f + TOLERANCE, out->radius);
    expectVec(glm::vec3(0, 1, 1), out->center);
}

// The centre is at signed distance -1 from the first plane, equal to the radius, and that already
// counts as Negative. A box in the same position would straddle. Only a distance strictly inside
// the radius, such as -0.5 in the third check, straddles.
TEST(BoundingSphere, WhichSideCountsTouchingAsOneSide) {
    Handle<BoundingSphere> s = sphere(1.0f, glm::vec3(0));
    EXPECT_EQ(eng::Plane::Negative, s->whichSide(Handle<eng::Plane>(new eng::Plane(glm::vec3(0, 1, 0), 1.0f))));
    EXPECT_EQ(eng::Plane::Positive, s->whichSide(Handle<eng::Plane>(new eng::Plane(glm::vec3(0, 1, 0), -1.0f))));
    EXPECT_EQ(eng::Plane::Straddling, s->whichSide(Handle<eng::Plane>(new eng::Plane(glm::vec3(0, 1, 0), 0.5f))));
    EXPECT_THROW(s->whichSide(Handle<eng::Plane>()), eng::NullHandleException);
}

// From inside only the exit is reported, one hit at 1, where a box would also report an entry at
// 0. In the grazing case the exact chord would meet the surface near 4.9955 and 5.0045, but a
// chord this short is treated as a single touch at 5. That gap is wider than the 1e-4 allowed
// below, so the case does check the merging.
TEST(BoundingSphere, RayHits) {
    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        std::vector<float> distances;
    } cases[] = {
        {"through", glm::vec3(-5, 0, 0), glm::vec3(1, 0, 0), {4.0f, 6.0f}},
        {"from the centre", glm::vec3(0), glm::vec3(1, 0, 0), {1.0f}},
        {"graze", glm::vec3(-5, 0.99999f, 0), glm::vec3(1, 0, 0), {5.0f}},
        {"pointing away", glm::vec3(-5, 0, 0), glm::vec3(-1, 0, 0), {}},
        {"passing by", glm::vec3(-5, 2, 0), glm::vec3(1, 0, 0), {}},
    };
    Handle<BoundingSphere> s = sphere(1.0f, glm::vec3(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::Ray ray(c.origin, c.direction);
        EXPECT_EQ(!c.distances.empty(), s->intersectsRay(ray));
        Handle<eng::IntersectionRecord> record = s->rayIntersection(ray);
        eng::PickResults results;
        EXPECT_EQ(static_cast<int>(c.distances.size()), s->addRayPicks(ray, results));
        EXPECT_EQ(!c.distances.empty(), static_cast<bool>(record));
        // Without a record there are no distances to compare, so misses end here.
        if (!record) continue;
        ASSERT_EQ(c.distances.size(), record->getNumberOfIntersections());
        for (size_t i = 0; i < c.distances.size(); ++i) {
            EXPECT_NEAR(c.distances[i], record->getIntersectionDistance(i), 1e-4f);
            EXPECT_NEAR(c.distances[i], results.records[i].distance, 1e-4f);
            expectVec(c.origin + c.direction * c.distances[i], results.records[i].point, 1e-4f);
        }
        // Even a single hit clears the sorted flag, as the case from the centre shows.
        EXPECT_FALSE(results.sorted);
    }
}

TEST(BoundingSphere, VolumeTests) {
    Handle<BoundingSphere> s = sphere(2.0f, glm::vec3(1, 0, 0));
    // The three factors of 2 are the radius, multiplied in once each for its cube.
    EXPECT_FLOAT_EQ(2.0f * 4.1887903f * 2.0f * 2.0f, s->getVolume());
    EXPECT_TRUE(s->contains(glm::vec3(2.9f, 0, 0)));
    EXPECT_FALSE(s->contains(glm::vec3(3, 0, 0)));
    // The distance is measured to the surface and is negative inside: the point is 1 from the
    // centre, so 1 - 2 = -1. A box reports 0 for inner points instead.
    EXPECT_FLOAT_EQ(-1.0f, s->distanceToBound(glm::vec3(2, 0, 0)));

    // Contact counts between two spheres, where 3 equals 2 + 1, but not between a sphere and a
    // box. The box at x = 4 has its near face at 3, exactly 2 from the sphere's centre, and is
    // rejected, while the one at 3.9 comes within 1.9.
    EXPECT_TRUE(s->intersects(sphere(1.0f, glm::vec3(4, 0, 0)))); // touching
    EXPECT_FALSE(s->intersects(sphere(1.0f, glm::vec3(4.1f, 0, 0))));
    EXPECT_TRUE(s->intersects(Handle<BoundingVolume>(new BoundingBox(glm::vec3(3.9f, 0, 0), glm::vec3(1)))));
    EXPECT_FALSE(s->intersects(Handle<BoundingVolume>(new BoundingBox(glm::vec3(4, 0, 0), glm::vec3(1)))));
    EXPECT_FALSE(s->intersects(Handle<BoundingVolume>()));
}

// The average fit puts the centre at the mean of the points, (1,1,0), and reaches out to the
// farthest one, (1,3,0), at distance 2. It is simpler than the smallest-sphere fit and need not be
// as tight.
TEST(BoundingSphere, AverageFitAndPoseRefusal) {
    BoundingSphere s;
    s.computeFromAverage({glm::vec3(0), glm::vec3(2, 0, 0), glm::vec3(1, 3, 0)});
    expectVec(glm::vec3(1, 1, 0), s.center);
    EXPECT_FLOAT_EQ(2.0f + TOLERANCE, s.radius);
    // No points means no mean to divide out, so an empty list must give radius 0 and not keep the
    // old one.
    s.computeFromAverage({});
    EXPECT_EQ(0.0f, s.radius);

    // Spheres refuse the pose fit that boxes support, even for a single joint. FAIL() records the
    // failure and returns from the test, so it is not caught by the handler below.
    try {
        s.computeFromPose(std::vector<eng::EngTransform>(1), glm::vec3(1), glm::vec3(0));
        FAIL() << "no exception";
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("BoundingSphere cannot compute bounds from pose", e.message());
    }
}

TEST(BoundingSphere, Prints) {
    std::ostringstream os;
    sphere(2.5f, glm::vec3(1, 2, 3))->print(os);
    EXPECT_EQ("BoundingSphere [Radius: 2.5 Center: 1.00 2.00 3.00]", os.str());
}

} // namespace
