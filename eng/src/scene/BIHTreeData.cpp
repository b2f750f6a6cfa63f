/*
 * Builds a bounding interval hierarchy over an indexed triangle mesh and hands out its triangles
 * by tree position. The constructor resolves the corners to float offsets, then split recursively
 * reorders the position-to-triangle table, so that a leaf needs just a first and last position.
 * The offset table is scratch shared by bounds and partition, moves in step with the triangle
 * table, and is released once the tree is built. Later lookups therefore go back through the index
 * buffer. A child reference of zero or more names an inner node, a negative one a leaf.
 */
#include <eng/BIHTree>

#include <eng/BufferData>
#include <eng/IndexBufferData>
#include <eng/Logger>

#include <algorithm>
#include <chrono>
#include <limits>

static eng::Logger bihTreeDataLogger("com.corvane.eng.BIHTreeData", __FILE__);

namespace eng {

// Widens smallest and largest with the leaf spans below node, so the caller must preset them to
// opposite extremes. References outside either vector are passed over.
void bihLeafSizeRange(const std::vector<BIHNode>& nodes, const std::vector<BIHLeaf>& leaves, int32_t node,
                      int32_t& smallest, int32_t& largest) {
    // First children by recursion, second children by the loop: the depth of
    // recursion grows only along first children.
    while (node >= 0) {
        if (static_cast<size_t>(node) >= nodes.size()) return;
        bihLeafSizeRange(nodes, leaves, nodes[node].left, smallest, largest);
        node = nodes[node].right;
    }
    // Undoes the leaf encoding made by split: -1 is leaf 0 and -6 is leaf 5.
    const size_t leaf = static_cast<size_t>(-(static_cast<int64_t>(node) + 1));
    if (leaf >= leaves.size()) return;
    // The span on the low 16 bits, as the 16-bit child references count.
    const int32_t span = static_cast<uint16_t>(static_cast<uint16_t>(leaves[leaf].last) -
                                               static_cast<uint16_t>(leaves[leaf].first));
    // The span is one less than the triangle count: a leaf over positions 8 to 11 gives 3.
    if (span < smallest) smallest = span;
    if (span > largest) largest = span;
}

BIHTreeData::BIHTreeData(const Handle<FloatBufferData>& vertices, const Handle<IndexBufferData>& indices)
    : m_vertices(vertices), m_indices(indices) {
    const int32_t n = m_indices->getCount() / 3;
    (void)m_vertices->getValuesPerTuple(); // an empty vertex handle fails here, before the build
    m_triangleIndices.resize(n);
    m_offsets.resize(3 * static_cast<size_t>(n));
    for (int32_t t = 0; t < n; ++t) {
        m_triangleIndices[t] = t;
        if (!readTriangle(t, &m_offsets[3 * static_cast<size_t>(t)])) {
            // All three slots are overwritten because readTriangle may have filled some before
            // failing; bounds and partition test just the first one.
            m_offsets[3 * t] = m_offsets[3 * t + 1] = m_offsets[3 * t + 2] = -1;
        }
    }

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    if (n > 0) {
        const Box box = bounds(0, n - 1);
        // The search grid and the real bounds start out equal and drift apart as split halves the
        // grid.
        split(0, n - 1, box, box, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bihTreeDataLogger.isEnabled(LEVEL_INFO)) {
            int32_t minRun = std::numeric_limits<int32_t>::max();
            int32_t maxRun = std::numeric_limits<int32_t>::min();
            // A mesh small enough for one leaf has no inner node, so the walk starts at reference
            // -1, which is leaf 0.
            bihLeafSizeRange(m_nodes, m_leaves, m_nodes.empty() ? -1 : 0, minRun, maxRun);
            ENG_LOG_INFO(bihTreeDataLogger,
                         "triangles: %d leaf: %d internal: %d in %.4f seconds. leaf node indices min: %d max: %d", n,
                         static_cast<int>(m_leaves.size()), static_cast<int>(m_nodes.size()), seconds, minRun,
                         maxRun);
        }
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<int32_t>().swap(m_offsets);
}

// Turns a triangle number into three float offsets, index times stride: index 5 with stride 3
// gives 15. It returns false if a buffer is absent, the stride is below 3 or an index is out of
// range.
bool BIHTreeData::readTriangle(int32_t triangle, int32_t offsets[3]) const {
    if (!m_indices->hasBuffer()) return false;
    const Buffer<float>* values = m_vertices->buffer.get();
    if (!values || !values->data()) return false;
    const int stride = m_vertices->getValuesPerTuple();
    if (stride < 3) return false;
    // Integer division drops an incomplete last tuple: 10 floats at stride 3 make 3 vertices.
    const int64_t vertexCount = static_cast<int64_t>(values->limit()) / stride;
    if (3 * static_cast<int64_t>(triangle) + 2 >= m_indices->getCount()) return false;
    for (int k = 0; k < 3; ++k) {
        const int index = m_indices->get(3 * triangle + k);
        if (index < 0 || index >= vertexCount) return false;
        offsets[k] = index * stride;
    }
    return true;
}

glm::vec3 BIHTreeData::vertex(int32_t offset) const {
    const float* v = m_vertices->buffer->data() + offset;
    return glm::vec3(v[0], v[1], v[2]);
}

// Position counts in tree order, as leaves do, and is mapped to the mesh's own triangle number
// first. Triangles that use one vertex twice are refused, and a, b and c are then left untouched.
bool BIHTreeData::getTriangle(int32_t position, glm::vec3& a, glm::vec3& b, glm::vec3& c) const {
    if (position < 0 || position >= getTriangleCount()) return false;
    int32_t offsets[3];
    if (!readTriangle(m_triangleIndices[position], offsets)) return false;
    if (offsets[0] == offsets[1] || offsets[1] == offsets[2] || offsets[0] == offsets[2]) return false;
    a = vertex(offsets[0]);
    b = vertex(offsets[1]);
    c = vertex(offsets[2]);
    return true;
}

BIHTreeData::Box BIHTreeData::bounds(int32_t first, int32_t last) const {
    // Starting inverted lets the first vertex set both ends. A range with no usable triangle
    // returns this inverted box.
    Box box = {glm::vec3(POSITIVE_INFINITY), glm::vec3(NEGATIVE_INFINITY)};
    for (int32_t i = first; i <= last; ++i) {
        const int32_t* offsets = &m_offsets[3 * static_cast<size_t>(i)];
        if (offsets[0] < 0) continue;
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 v = vertex(offsets[k]);
            box.min = glm::min(box.min, v);
            box.max = glm::max(box.max, v);
        }
    }
    return box;
}

void BIHTreeData::swapPositions(int32_t i, int32_t j) {
    std::swap(m_triangleIndices[i], m_triangleIndices[j]);
    for (int k = 0; k < 3; ++k) std::swap(m_offsets[3 * static_cast<size_t>(i) + k], m_offsets[3 * static_cast<size_t>(j) + k]);
}

// Moves triangles whose centroid lies above splitValue to the end of the range and returns the
// first position of that right part. Centroids 5, 1, 7, 2 split at 4 become 2, 1, 7, 5 and the
// result is first + 2. The result is first - 1 if all went right and last + 1 if all stayed left.
int32_t BIHTreeData::partition(int32_t first, int32_t last, float splitValue, int axis) {
    int32_t i = first;
    int32_t j = last;
    while (i <= j) {
        const int32_t* offsets = &m_offsets[3 * static_cast<size_t>(i)];
        // Unusable triangles stay on the left; they are never reported.
        bool right = false;
        if (offsets[0] >= 0) {
            const glm::vec3 centroid = (vertex(offsets[2]) + (vertex(offsets[1]) + vertex(offsets[0]))) * 0.33333334f;
            right = centroid[axis] > splitValue;
        }
        if (right) {
            // i stays put, since the triangle just swapped in has not been tested yet.
            swapPositions(i, j);
            --j;
        } else {
            ++i;
        }
    }
    return i == first ? first - 1 : i;
}

// Returns the reference of the subtree built over first to last. The grid is a copy because it is
// narrowed here, while node holds the true bounds of the same triangles.
int16_t BIHTreeData::split(int32_t first, int32_t last, Box grid, const Box& node, int depth) {
    // The depth limit also ends the recursion for triangles with equal centroids, which no plane
    // can separate.
    if (last - first < MAX_TRIANGLES_PER_LEAF || depth > MAX_DEPTH) {
        m_leaves.push_back(BIHLeaf{first, last});
        return static_cast<int16_t>(-static_cast<int32_t>(m_leaves.size() - 1) - 1);
    }

    int axis = 0;
    float splitValue = 0.0f;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const glm::vec3 extent = grid.max - grid.min;
        if (extent.x > extent.y) {
            axis = extent.x > extent.z ? 0 : 2;
        } else {
            axis = extent.y > extent.z ? 1 : 2;
        }
        // Summed in single precision, halved in double.
        const float sum = grid.min[axis] + grid.max[axis];
        splitValue = static_cast<float>(static_cast<double>(sum) * 0.5);
        // A midpoint beyond the real bounds would leave one side empty, so that half of the grid
        // is cut off and the axis chosen again. With a grid of 0 to 8 and triangles ending at 3,
        // the plane moves from 4 to 2 if the axis stays the longest.
        if (splitValue > node.max[axis]) {
            grid.max[axis] = splitValue;
        } else if (splitValue < node.min[axis]) {
            grid.min[axis] = splitValue;
        } else {
            break;
        }
    }

    const int32_t pivot = partition(first, last, splitValue, axis);
    // All triangles fell on one side, so no node is made; the same range is tried again with the
    // empty half of the grid removed.
    if (pivot < first) {
        grid.min[axis] = splitValue;
        return split(first, last, grid, node, depth + 1);
    }
    if (pivot > last) {
        grid.max[axis] = splitValue;
        return split(first, last, grid, node, depth + 1);
    }

    // The node goes in before its children, so the root is node 0.
    const size_t k = m_nodes.size();
    m_nodes.push_back(BIHNode{0.0f, 0.0f, 0, 0, static_cast<uint8_t>(axis)});

    const Box left = bounds(first, pivot - 1);
    // The clips are the real ends of the two sides along the axis, not the split plane, so the
    // sides may overlap or leave a gap.
    m_nodes[k].leftClip = left.max[axis];
    Box leftGrid = grid;
    leftGrid.max[axis] = splitValue;
    const int16_t leftChild = split(first, pivot - 1, leftGrid, left, depth + 1);
    // Stored by index after the call, because the recursion can grow m_nodes and move its
    // elements.
    m_nodes[k].left = leftChild;

    const Box right = bounds(pivot, last);
    m_nodes[k].rightClip = right.min[axis];
    Box rightGrid = grid;
    rightGrid.min[axis] = splitValue;
    const int16_t rightChild = split(pivot, last, rightGrid, right, depth + 1);
    m_nodes[k].right = rightChild;
    return static_cast<int16_t>(k);
}

} // namespace eng
