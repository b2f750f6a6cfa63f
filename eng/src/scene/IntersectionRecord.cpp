/*
 * Turns parallel lists of hit distances, points, normals and primitive keys into one list of
 * intersections. Both constructors go through build, which keeps the order of the input and does
 * not sort by distance.
 */
#include <eng/IntersectionRecord>
#include <eng/Exception>
#include <eng/Format>

namespace eng {

IntersectionRecord::IntersectionRecord(const std::vector<float>& distances, const std::vector<glm::vec3>& points) {
    // Callers without normals or keys get zero normals and default keys, sized by distances so
    // that only points can fail the length check.
    build(distances, points, std::vector<glm::vec3>(distances.size(), glm::vec3(0.0f)),
          std::vector<PrimitiveKey>(distances.size()));
}

IntersectionRecord::IntersectionRecord(const std::vector<float>& distances, const std::vector<glm::vec3>& points,
                                       const std::vector<glm::vec3>& normals,
                                       const std::vector<PrimitiveKey>& primitiveKeys) {
    build(distances, points, normals, primitiveKeys);
}

void IntersectionRecord::build(const std::vector<float>& distances, const std::vector<glm::vec3>& points,
                               const std::vector<glm::vec3>& normals,
                               const std::vector<PrimitiveKey>& primitiveKeys) {
    const size_t n = distances.size();
    // Checked before anything is stored; empty lists pass and give an empty record.
    if (points.size() != n || normals.size() != n || primitiveKeys.size() != n)
        throw Exception(__FILE__, __LINE__, "All arguments must have an equal number of elements.");
    m_intersections.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Intersection& e = m_intersections[i];
        e.distance = distances[i];
        e.point = points[i];
        e.normal = normals[i];
        e.primitiveKey = primitiveKeys[i];
    }
}

const Intersection& IntersectionRecord::getIntersection(size_t i) const {
    // The index is unsigned, so a negative argument arrives as a huge number and is caught too.
    if (i >= m_intersections.size())
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("intersection %d of %d", i, m_intersections.size()));
    return m_intersections[i];
}

} // namespace eng
