/*
 * Keeps pick records and puts them in order only when someone reads them. The read methods go
 * through sortIfNeeded, which does nothing while the sorted flag is set. Code that appends records
 * must therefore clear that flag, as addRayPicks does, or the readers would hand out a stale
 * order.
 */
#include <eng/PickResults>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Spatial>

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng {

PickRecord::PickRecord() : point(0.0f), normal(0.0f), distance(0.0f), primitiveIndex(0) {}

PickRecord::PickRecord(const glm::vec3& point, float distance)
    : point(point), normal(0.0f), distance(distance), primitiveIndex(0) {}

PickRecord::PickRecord(const PickRecord& other) = default;
PickRecord::PickRecord(PickRecord&& other) noexcept = default;
PickRecord& PickRecord::operator=(const PickRecord& other) = default;
PickRecord& PickRecord::operator=(PickRecord&& other) noexcept = default;
PickRecord::~PickRecord() = default;

namespace {
// Ascending distance. A NaN distance sorts after every number, so that one
// bad record cannot break the ordering the sort relies on.
bool nearerThan(const PickRecord& a, const PickRecord& b) {
    if (std::isnan(a.distance)) return false;
    if (std::isnan(b.distance)) return true;
    return a.distance < b.distance;
}
} // namespace

void PickResults::sortIfNeeded() {
    if (sorted) return;
    // The sort is not stable, so records at equal distances may come out in either order.
    std::sort(records.begin(), records.end(), nearerThan);
    sorted = true;
}

const std::vector<PickRecord>& PickResults::sortedRecords() {
    sortIfNeeded();
    return records;
}

const PickRecord& PickResults::lastRecord() {
    // Checked before back(), which is undefined on an empty vector.
    if (records.empty()) throw IllegalArgumentException(__FILE__, __LINE__, "no pick records");
    sortIfNeeded();
    // The farthest record, or one with a NaN distance if there is any.
    return records.back();
}

const PickRecord& PickResults::record(size_t i) {
    if (i >= records.size())
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("pick record %d of %d", i, records.size()));
    sortIfNeeded();
    return records[i];
}

} // namespace eng
