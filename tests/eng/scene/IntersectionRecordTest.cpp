/*
 * Builds records of ray hits from parallel arrays and reads them back by index: entry i joins the
 * distance, point, normal and primitive key at position i. The tests also pin the limits: an index
 * equal to the count throws, and so does construction from arrays of unequal length.
 */
#include <eng/Exception>
#include <eng/IntersectionRecord>

#include <gtest/gtest.h>

using eng::IntersectionRecord;

namespace {

TEST(IntersectionRecord, EntriesFollowTheGivenArrays) {
    IntersectionRecord one({2.5f}, {glm::vec3(1, 2, 3)});
    ASSERT_EQ(1u, one.getNumberOfIntersections());
    EXPECT_EQ(2.5f, one.getIntersectionDistance(0));
    EXPECT_EQ(glm::vec3(1, 2, 3), one.getIntersectionPoint(0));
    // The short form is given no normals, so its entries carry a zero vector.
    EXPECT_EQ(glm::vec3(0), one.getIntersection(0).normal);
    EXPECT_THROW(one.getIntersection(1), eng::IllegalArgumentException);

    IntersectionRecord two({1.0f, 3.0f}, {glm::vec3(1), glm::vec3(3)}, {glm::vec3(0, 1, 0), glm::vec3(0, -1, 0)},
                           {eng::PrimitiveKey(4, 0), eng::PrimitiveKey(5, 0)});
    ASSERT_EQ(2u, two.getNumberOfIntersections());
    EXPECT_EQ(3.0f, two.getIntersectionDistance(1));
    EXPECT_EQ(glm::vec3(0, -1, 0), two.getIntersection(1).normal);
    EXPECT_EQ(5, two.getIntersection(1).primitiveKey.primitiveIndex);
}

TEST(IntersectionRecord, UnequalLengthsBuildNothing) {
    struct Case {
        std::vector<float> distances;
        std::vector<glm::vec3> points;
        std::vector<glm::vec3> normals;
        // Only the number of keys matters here, so a case holds a count and the loop builds that
        // many default keys.
        size_t keys;
    } cases[] = {
        {{1.0f, 2.0f}, {glm::vec3(1)}, {glm::vec3(0), glm::vec3(0)}, 2},
        {{1.0f}, {glm::vec3(1)}, {}, 1},
        {{1.0f}, {glm::vec3(1)}, {glm::vec3(0)}, 2},
    };
    for (const Case& c : cases) {
        try {
            IntersectionRecord r(c.distances, c.points, c.normals, std::vector<eng::PrimitiveKey>(c.keys));
            // Reached only when the constructor returns. FAIL leaves the test at once, so later
            // cases are not run.
            FAIL() << "built with unequal arrays";
        } catch (const eng::Exception& e) {
            EXPECT_EQ("All arguments must have an equal number of elements.", e.message());
        }
    }
    // The short form refuses a points array shorter than the distances too.
    EXPECT_THROW(IntersectionRecord({1.0f, 2.0f}, {glm::vec3(1)}), eng::Exception);
}

} // namespace
