/*
 * Checks a pick result list for ordering by distance, handling of NaN distances, release of
 * targets and range checks. In the ordering tests the caller adds a record and clears the sorted
 * flag, and the next sortedRecords call puts the list in order and sets the flag again. A scene
 * leaf that counts its own destruction shows when the list lets go of a target.
 */
#include <eng/Exception>
#include <eng/PickResults>
#include <eng/Spatial>

#include <gtest/gtest.h>

#include <ostream>

using eng::Handle;
using eng::PickRecord;
using eng::PickResults;

namespace {

// A leaf that counts its own destruction.
struct Target : public eng::Spatial {
    // The destructor writes through this pointer, so the counter must outlive every handle to the
    // target.
    explicit Target(int* deleted) : deleted(deleted) {}
    ~Target() override { ++*deleted; }
    void draw(eng::Renderer&) override {}
    void setMaterial(const Handle<eng::Material>&, bool) override {}
    void updateWorldBound(bool) override {}
    Handle<eng::Spatial> makeCopy(bool, bool) override { return Handle<eng::Spatial>(); }
    int collideWithVolume(const Handle<eng::BoundingVolume>&, PickResults&) override { return 0; }
    int findPick(const eng::Ray&, PickResults&) override { return 0; }
    void print(std::ostream& os) const override { os << "target"; }
    int* deleted;
};

PickRecord at(float distance) { return PickRecord(glm::vec3(distance, 0, 0), distance); }

TEST(PickResults, SortsByDistanceOncePerBatch) {
    PickResults results;
    EXPECT_TRUE(results.sorted);
    for (float d : {5.0f, 2.0f, 9.0f}) {
        results.addRecord(at(d));
        results.sorted = false;
    }
    const std::vector<PickRecord>& sorted = results.sortedRecords();
    ASSERT_EQ(3u, sorted.size());
    EXPECT_EQ(2.0f, sorted[0].distance);
    EXPECT_EQ(5.0f, sorted[1].distance);
    EXPECT_EQ(9.0f, sorted[2].distance);
    EXPECT_EQ(9.0f, results.lastRecord().distance);
    EXPECT_EQ(5.0f, results.record(1).distance);
    EXPECT_TRUE(results.sorted);

    // Records added without clearing the flag come back in insertion order.
    results.addRecord(at(1.0f));
    // The smallest distance still comes back last, because the earlier sort left the flag true and
    // nothing cleared it.
    EXPECT_EQ(1.0f, results.sortedRecords().back().distance);
}

TEST(PickResults, NaNDistancesSortLastWithoutBreakingTheOrder) {
    PickResults results;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 40; ++i) {
        // Multiples of 3 from 0 to 39 give 14 NaNs spread through the list, leaving 26 falling
        // numbers to sort.
        results.addRecord(at(i % 3 == 0 ? nan : static_cast<float>(40 - i)));
        results.sorted = false;
    }
    const std::vector<PickRecord>& sorted = results.sortedRecords();
    size_t numbers = 0;
    while (numbers < sorted.size() && !std::isnan(sorted[numbers].distance)) ++numbers;
    EXPECT_EQ(26u, numbers);
    for (size_t i = 1; i < numbers; ++i) EXPECT_LE(sorted[i - 1].distance, sorted[i].distance);
    for (size_t i = numbers; i < sorted.size(); ++i) EXPECT_TRUE(std::isnan(sorted[i].distance));
}

TEST(PickResults, ClearReleasesTargetsAndKeepsTheFlag) {
    int deleted = 0;
    PickResults results;
    {
        PickRecord record = at(1.0f);
        record.target = new Target(&deleted);
        results.addRecord(record);
        results.sorted = false;
    }
    // The local record is gone by now, so the list's own handle is what keeps the target alive.
    EXPECT_EQ(0, deleted);
    results.clear();
    EXPECT_EQ(1, deleted);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(results.sorted);
}

TEST(PickResults, OutOfRangeAccessIsRefused) {
    PickResults results;
    EXPECT_THROW(results.lastRecord(), eng::IllegalArgumentException);
    results.addRecord(at(1.0f));
    // With one record held, index 1 is the first position past the end.
    EXPECT_THROW(results.record(1), eng::IllegalArgumentException);
}

} // namespace
