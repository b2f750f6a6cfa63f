/*
 * Checks the engine's maths against glm, the standard library and values worked out by hand: the
 * fast sine, cosine and slerp, the vector helpers, heading angles, the nearest point on a
 * triangle's outline, rotation matrices, ray hits and transforms. Most tests run a small table or
 * compare two routes to the same result. Two helpers compare vectors and quaternions within a
 * tolerance and print both sides on failure. The tests share no changing state, so they can run in
 * any order.
 */
#include <eng/EngMath>
#include <eng/EngTransform>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

const float kPi = eng::PI;

::testing::AssertionResult near(const glm::vec3& expected, const glm::vec3& actual, float tolerance = 1e-5f) {
    // A NaN component makes its comparison false, so a NaN result is reported as a failure and
    // cannot slip through as being near.
    glm::vec3 d = glm::abs(expected - actual);
    if (d.x <= tolerance && d.y <= tolerance && d.z <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

::testing::AssertionResult nearQuat(const glm::quat& e, const glm::quat& a, float tolerance = 1e-5f) {
    // Compares component by component, so q and -q count as different although they are the same
    // rotation. Where only the rotation matters, compare a rotated vector instead, as the slerp
    // test does for its halfway result.
    if (std::fabs(e.x - a.x) <= tolerance && std::fabs(e.y - a.y) <= tolerance && std::fabs(e.z - a.z) <= tolerance &&
        std::fabs(e.w - a.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << e.x << ", " << e.y << ", " << e.z << ", " << e.w
                                         << ") got (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ")";
}

TEST(FastTrig, KnownValues) {
    struct Case {
        float x;
        float sinValue;
        float cosValue;
    } cases[] = {
        {0.0f, 0.0f, 1.0f},
        {kPi / 2, 1.0f, 0.0f},
        {-kPi / 2, -1.0f, 0.0f},
        {kPi, 0.0f, -1.0f},
        {-kPi, 0.0f, -1.0f},
        {3 * kPi / 2, -1.0f, 0.0f},
        {2 * kPi / 3, 0.888889f, -0.5555553f}, // 120 degrees: the parabola's error shows
    };
    // The 120 degree row fits the parabola 4x/pi - 4x*x/(pi*pi): 8/3 - 16/9 = 0.888889, where the
    // true sine is 0.866. The other rows are multiples of a quarter turn, where the parabola and
    // the sine agree, so a table without the 120 degree row could not tell them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(c.sinValue, eng::fastSin(c.x), 2e-6f);
        EXPECT_NEAR(c.cosValue, eng::fastCos(c.x), 2e-6f);
    }
}

TEST(FastTrig, PeriodicAndCloseToLibrary) {
    // The range spans more than six periods, and the step does not divide a period evenly, so the
    // samples fall at different places in the wave. The 0.057 tolerance is just above the
    // parabola's largest error of about 0.056.
    for (float x = -20.0f; x <= 20.0f; x += 0.173f) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(eng::fastSin(x), eng::fastSin(x + eng::TWO_PI), 1e-4f);
        EXPECT_NEAR(std::sin(x), eng::fastSin(x), 0.057f);
        EXPECT_NEAR(std::cos(x), eng::fastCos(x), 0.057f);
    }
    // Arguments far outside the int range stay defined and bounded.
    float huge = eng::fastSin(1e30f);
    // Only the bound is checked: neighbouring floats near 1e30 lie far more than a full period
    // apart, so no particular sine value would mean anything. A NaN would fail here too, since it
    // compares false.
    EXPECT_LE(std::fabs(huge), 1.0f);
    EXPECT_TRUE(std::isnan(eng::fastSin(eng::QUIET_NAN)));
}

TEST(VectorHelpers, NormalizeSafeAndIsInfinite) {
    EXPECT_EQ(glm::vec3(0.0f), eng::normalizeSafe(glm::vec3(0.0f)));
    EXPECT_EQ(glm::vec2(0.0f), eng::normalizeSafe(glm::vec2(0.0f)));
    // The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8). The zero vectors above have no
    // direction to scale, so they must come back as zero and not as NaN from a division by zero.
    EXPECT_TRUE(near(glm::vec3(0.6f, 0.0f, 0.8f), eng::normalizeSafe(glm::vec3(3.0f, 0.0f, 4.0f))));
    glm::vec2 n = eng::normalizeSafe(glm::vec2(0.0f, -2.0f));
    EXPECT_FLOAT_EQ(-1.0f, n.y);

    EXPECT_FALSE(eng::isInfinite(glm::vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(eng::isInfinite(glm::vec3(1.0f, eng::NEGATIVE_INFINITY, 3.0f)));
    EXPECT_TRUE(eng::isInfinite(glm::vec3(1.0f, 2.0f, eng::POSITIVE_INFINITY)));
    // NaN is not an infinity: a caller that must refuse both needs a separate test for NaN.
    EXPECT_FALSE(eng::isInfinite(glm::vec3(eng::QUIET_NAN)));
}

TEST(FastSlerp, EndsMidpointAndShortWay) {
    // A turn of zero is the identity, w = 1. Its dot product with q2 is cos(45 degrees), about
    // 0.707, and with -q2 it is about -0.707; that sign tells which end lies on the far side of
    // the sphere.
    glm::quat q1 = glm::angleAxis(0.0f, glm::vec3(0, 1, 0));
    glm::quat q2 = glm::angleAxis(kPi / 2, glm::vec3(0, 1, 0));
    EXPECT_TRUE(nearQuat(q1, eng::fastSlerp(q1, q2, 0.0f)));
    EXPECT_TRUE(nearQuat(q2, eng::fastSlerp(q1, q2, 1.0f)));
    // Halfway is 45 degrees; the fast sine costs some accuracy.
    EXPECT_TRUE(nearQuat(glm::angleAxis(kPi / 4, glm::vec3(0, 1, 0)), eng::fastSlerp(q1, q2, 0.5f), 0.02f));

    // -q2 is the same rotation: the result must be q2's rotation, not the long way round.
    // The far end is flipped to q1's side of the sphere.
    EXPECT_TRUE(nearQuat(q2, eng::fastSlerp(q1, -q2, 1.0f)));
    glm::quat half = eng::fastSlerp(q1, -q2, 0.5f);
    // Both sides turn the X axis and compare where it lands, so the sign of the quaternion does
    // not matter. The tolerance is wide because the halfway weights come from the fast sine.
    EXPECT_TRUE(near(glm::angleAxis(kPi / 4, glm::vec3(0, 1, 0)) * glm::vec3(1, 0, 0), half * glm::vec3(1, 0, 0), 0.03f));

    // q2 = -q1 is the same rotation: no turn at all, rather than a full turn.
    glm::quat flip(0.0f, 1.0f, 0.0f, 0.0f);
    // glm::quat takes w first, so flip is a half turn about X. Its dot product with -flip is -1,
    // the extreme case of ends on opposite sides.
    EXPECT_TRUE(nearQuat(flip, eng::fastSlerp(flip, -flip, 0.5f)));

    // Non-unit inputs come out normalised.
    glm::quat scaled = eng::fastSlerp(q1 * 3.0f, q1 * 3.0f, 0.25f);
    EXPECT_NEAR(1.0f, glm::length(scaled), 1e-5f);

    // Exactly cancelling weights give the identity rather than NaN.
    glm::quat zero = eng::fastSlerp(glm::quat(0.0f, 0.0f, 0.0f, 0.0f), glm::quat(0.0f, 0.0f, 0.0f, 0.0f), 0.5f);
    // A zero quaternion has length 0 and cannot be normalised by division, so this case needs its
    // own answer.
    EXPECT_TRUE(nearQuat(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), zero));
}

// The heading is the angle about Y of the turned X axis, taken from its horizontal part. A
// positive turn about Y gives a positive heading.
TEST(HeadingAngle, TurnsAboutUp) {
    EXPECT_NEAR(0.0f, eng::headingAngle(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), 1e-6f);
    EXPECT_NEAR(kPi / 2, eng::headingAngle(glm::angleAxis(kPi / 2, glm::vec3(0, 1, 0))), 1e-5f);
    EXPECT_NEAR(-kPi / 4, eng::headingAngle(glm::angleAxis(-kPi / 4, glm::vec3(0, 1, 0))), 1e-5f);
    // Tilt does not change the heading.
    glm::quat tilted = glm::angleAxis(kPi / 3, glm::vec3(0, 1, 0)) * glm::angleAxis(0.4f, glm::vec3(0, 0, 1));
    // The right-hand factor acts first: X is lifted by 0.4 about Z, then turned by 60 degrees
    // about Y. The lift shortens the horizontal part of X but leaves its direction alone, so the
    // heading is still pi / 3.
    EXPECT_NEAR(kPi / 3, eng::headingAngle(tilted), 1e-5f);
    // X turned straight up has no horizontal part.
    EXPECT_EQ(0.0f, eng::headingAngle(glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1))));
}

TEST(ClosestPointOnSegment, Outline) {
    glm::vec2 a(0, 0), b(4, 0), c(0, 4);
    struct Case {
        glm::vec2 p;
        glm::vec2 expected;
    } cases[] = {
        {{2, -1}, {2, 0}},     // below a-b
        {{-1, 2}, {0, 2}},     // left of c-a
        {{3, 3}, {2, 2}},      // beyond the hypotenuse
        {{-1, -1}, {0, 0}},    // past the corner a
        {{5, -1}, {4, 0}},     // past the corner b
        {{1, 0.5f}, {1, 0}},   // inside: still on the outline
    };
    // For (3, 3) the nearest edge is the hypotenuse x + y = 4, met at (2, 2). For (1, 0.5),
    // inside, a-b is 0.5 away and c-a is 1 away, so the answer lies on a-b.
    for (const Case& k : cases) {
        glm::vec2 r = eng::closestPointOnSegment(k.p, a, b, c);
        EXPECT_NEAR(k.expected.x, r.x, 1e-5f) << k.p.x << "," << k.p.y;
        EXPECT_NEAR(k.expected.y, r.y, 1e-5f) << k.p.x << "," << k.p.y;
    }
    // Degenerate triangle (all corners equal).
    EXPECT_EQ(a, eng::closestPointOnSegment(glm::vec2(3, 3), a, a, a));
    // Tie between a-b and c-a at the inside point (1, 1): the earlier edge wins.
    glm::vec2 tie = eng::closestPointOnSegment(glm::vec2(1, 1), a, b, c);
    // The point is 1 away from both a-b and c-a and about 1.41 from the hypotenuse. The exact
    // comparison holds the tie rule: a change in edge order or from a strict to a non-strict
    // comparison could move the result to (0, 1).
    EXPECT_EQ(glm::vec2(1, 0), tie);
}

TEST(Matrices, FromAnglesAndAngleAxis) {
    EXPECT_EQ(eng::IDENTITY_MATRIX3, eng::matrixFromAngles(0, 0, 0));

    // Each single angle: the element table gives rotations about X, Y and Z.
    glm::vec3 v(1.0f, 2.0f, 3.0f);
    // The default tolerance of 1e-5 shows that these angles do not go through the fast sine, which
    // is off by nearly 0.05 at 0.7.
    EXPECT_TRUE(near(glm::angleAxis(0.7f, glm::vec3(1, 0, 0)) * v, eng::matrixFromAngles(0.7f, 0, 0) * v));
    EXPECT_TRUE(near(glm::angleAxis(0.7f, glm::vec3(0, 1, 0)) * v, eng::matrixFromAngles(0, 0.7f, 0) * v));
    EXPECT_TRUE(near(glm::angleAxis(0.7f, glm::vec3(0, 0, 1)) * v, eng::matrixFromAngles(0, 0, 0.7f) * v));
    // Row 1, column 0 is the sine of the third angle.
    EXPECT_FLOAT_EQ(std::sin(0.3f), eng::matrixFromAngles(0.1f, 0.2f, 0.3f)[0][1]);

    // Quarter turn about Z with exact fast sine/cosine values.
    glm::mat3 m = eng::matrixFromAngleAxis(glm::vec3(0, 0, 1), kPi / 2);
    EXPECT_TRUE(near(glm::vec3(0, 1, 0), m * glm::vec3(1, 0, 0)));
    glm::mat3 mx = eng::matrixFromAngleAxis(glm::vec3(1, 0, 0), kPi / 2);
    EXPECT_TRUE(near(glm::vec3(0, 0, 1), mx * glm::vec3(0, 1, 0)));

    // Goes from angles to a matrix to a quaternion, turning Y onto X by -90 degrees about Z. If
    // either step swapped rows and columns, the turn would reverse and give (-1, 0, 0).
    glm::quat q = eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(0, 0, -kPi / 2));
    EXPECT_TRUE(near(glm::vec3(1, 0, 0), q * glm::vec3(0, 1, 0)));
}

TEST(Ray, IntersectsTriangle) {
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        const char* what;
        glm::vec3 origin;
        glm::vec3 direction;
        bool hit;
        glm::vec3 location;
    } cases[] = {
        {"from above", {0.2f, 0.2f, 1}, {0, 0, -1}, true, {0.2f, 0.2f, 0}},
        {"from below (two-sided)", {0.2f, 0.2f, -2}, {0, 0, 1}, true, {0.2f, 0.2f, 0}},
        {"on an edge", {0.0f, 0.5f, 1}, {0, 0, -1}, true, {0.0f, 0.5f, 0}},
        {"on a vertex, slanted", {-1.0f, 2.0f, 1}, {0.57735026f, -0.57735026f, -0.57735026f}, true, {0, 1, 0}},
        {"just outside an edge", {-0.001f, 0.5f, 1}, {0, 0, -1}, false, {}},
        {"just outside a vertex, slanted", {-1.0f, 2.002f, 1}, {0.57735026f, -0.57735026f, -0.57735026f}, false, {}},
        {"outside", {0.8f, 0.8f, 1}, {0, 0, -1}, false, {}},
        {"behind the origin", {0.2f, 0.2f, -1}, {0, 0, -1}, false, {}},
        {"in the plane", {-1.0f, 0.2f, 0}, {1, 0, 0}, false, {}},
    };
    // The slanted directions are unit vectors with components of 1 / sqrt(3). From (-1, 2, 1) the
    // ray reaches the plane at (0, 1, 0), exactly the vertex, which counts as a hit; from (-1,
    // 2.002, 1) it reaches (0, 1.002, 0) and misses.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        eng::Ray ray(k.origin, k.direction);
        EXPECT_EQ(eng::POSITIVE_INFINITY, ray.extent);
        // The 7s are a marker: on a miss, location must keep the value the caller gave it.
        glm::vec3 location(7.0f);
        EXPECT_EQ(k.hit, ray.intersectsTriangle(a, b, c, location));
        EXPECT_TRUE(near(k.hit ? k.location : glm::vec3(7.0f), location));
    }
}

TEST(EngTransform, DefaultIsIdentity) {
    eng::EngTransform t;
    EXPECT_TRUE(t.isIdentity());
    EXPECT_EQ(eng::IDENTITY_MATRIX4, t.toMatrix());
    t.translation.y = eng::QUIET_NAN;
    EXPECT_FALSE(t.isIdentity());
}

TEST(EngTransform, PreMultiplyComposes) {
    eng::EngTransform child(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)), glm::vec3(1, 2, 3), glm::vec3(2.0f));
    eng::EngTransform unchanged = child;
    unchanged.preMultiply(eng::EngTransform());
    EXPECT_EQ(child, unchanged);

    eng::EngTransform moved = child;
    moved.preMultiply(eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(10, 0, -1), glm::vec3(1.0f)));
    EXPECT_TRUE(near(glm::vec3(11, 2, 2), moved.translation));
    EXPECT_EQ(child.rotation, moved.rotation);

    // Uniform parent scale: the composite maps a point through the child, then the parent.
    eng::EngTransform parent(glm::angleAxis(1.1f, glm::normalize(glm::vec3(1, 1, 0))), glm::vec3(-3, 4, 5),
                             glm::vec3(0.5f));
    // preMultiply changes the object it is called on, so the composite starts as a copy and child
    // stays available for the comparison. The parent's scale is uniform because an uneven scale
    // over a rotated child can shear, which a rotation, translation and scale cannot express.
    eng::EngTransform composite = child;
    composite.preMultiply(parent);
    glm::vec3 p(0.3f, -2.0f, 7.0f);
    EXPECT_TRUE(near(parent.transformPoint(child.transformPoint(p)), composite.transformPoint(p), 1e-4f));
    // And toMatrix agrees with transformPoint.
    glm::vec4 viaMatrix = composite.toMatrix() * glm::vec4(p, 1.0f);
    EXPECT_TRUE(near(composite.transformPoint(p), glm::vec3(viaMatrix), 1e-4f));
}

TEST(EngTransform, InverseTransformPointUndoesTransform) {
    eng::EngTransform t(glm::angleAxis(2.0f, glm::normalize(glm::vec3(0.2f, 1, -0.5f))), glm::vec3(4, -5, 6),
                        glm::vec3(2.0f, 0.5f, -3.0f));
    // The scale is uneven and mirrors Z, which a single transform can still undo because none of
    // its factors is 0. The origin checks the translation alone; the other points also need
    // rotation and scale undone correctly.
    for (const glm::vec3& p : {glm::vec3(0.0f), glm::vec3(1, 2, 3), glm::vec3(-7, 0.25f, 9)}) {
        EXPECT_TRUE(near(p, t.inverseTransformPoint(t.transformPoint(p)), 1e-4f));
    }
}

TEST(EngTransform, ToMatrixNormalisesRotation) {
    eng::EngTransform zeroRotation(glm::quat(0, 0, 0, 0), glm::vec3(1, 2, 3), glm::vec3(2, 3, 4));
    glm::mat4 m = zeroRotation.toMatrix();
    // A rotation of length 0 counts as no rotation, leaving the scale on the diagonal. glm indexes
    // columns first, so expected[3] is the translation column.
    glm::mat4 expected(1.0f);
    expected[0][0] = 2;
    expected[1][1] = 3;
    expected[2][2] = 4;
    expected[3] = glm::vec4(1, 2, 3, 1);
    EXPECT_EQ(expected, m);

    eng::EngTransform longRotation(glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1)) * 5.0f, glm::vec3(0.0f), glm::vec3(1.0f));
    // The quaternion is five times too long, yet the result must be a plain quarter turn with no
    // stretching.
    glm::vec4 r = longRotation.toMatrix() * glm::vec4(1, 0, 0, 1);
    EXPECT_TRUE(near(glm::vec3(0, 1, 0), glm::vec3(r)));
}

} // namespace
