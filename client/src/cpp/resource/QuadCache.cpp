/*
 * Builds quad mesh data on first request and hands the same handle to later callers that ask for
 * an equal width, height, alignment and flag. The map of quads and the set of snapshot keys share
 * one mutex. getQuad takes it twice, once to look up and once to insert, so the build in between
 * runs unlocked. snapshot records the current keys, and restoreToSnapshot drops the entries whose
 * key is not among them.
 */
#include "resource/QuadCache.h"

#include "resource/ResourceLoaderBucket.h"

#include <eng/Logger>
#include <eng/Quad>

#include <vector>

static eng::Logger quadCacheLogger("com.corvane.client.resource.QuadCache", __FILE__);

namespace GameClient {

// Orders by width, then height, alignment and flag. Each float is tested in both directions, so
// only a tie moves on to the next field: {1, 2, 0, 0} sorts before {1, 3, 0, 0} by height.
bool QuadKey::operator<(const QuadKey& other) const {
    if (width < other.width) return true;
    if (other.width < width) return false;
    if (height < other.height) return true;
    if (other.height < height) return false;
    if (alignment != other.alignment) return alignment < other.alignment;
    return flag < other.flag;
}

QuadCache::QuadCache() {}

QuadCache::~QuadCache() {}

eng::Handle<eng::MeshData> QuadCache::getQuad(ResourceLoaderBucket* bucket, float width, float height,
                                              int32_t alignment, uint8_t flag) {
    const QuadKey key{width, height, alignment, flag};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_quads.find(key);
        if (found != m_quads.end()) return found->second;
    }
    eng::Handle<eng::MeshData> data =
        eng::Quad::createMeshData(width, height, static_cast<eng::QuadOrientation>(alignment), flag != 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Another thread may have made the same quad meanwhile: theirs is the shared one.
        const auto entry = m_quads.emplace(key, data);
        if (!entry.second) return entry.first->second;
    }
    // Only the thread whose insert succeeded gets here, so the shared mesh data has its upload
    // queued once even when two threads built the quad.
    if (bucket) bucket->addQuadInitializer(data);
    return data;
}

void QuadCache::snapshot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_snapshotKeys.clear();
    for (const auto& entry : m_quads) m_snapshotKeys.insert(entry.first);
    ENG_LOG_DEBUG(quadCacheLogger, "snapshot stored %llu assets", static_cast<unsigned long long>(m_snapshotKeys.size()));
}

void QuadCache::restoreToSnapshot() {
    // The mesh data goes after the lock is released: whoever still draws a quad keeps it.
    std::vector<eng::Handle<eng::MeshData> > erased;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t before = m_quads.size();
    for (auto it = m_quads.begin(); it != m_quads.end();) {
        if (m_snapshotKeys.count(it->first)) {
            ++it;
        } else {
            erased.push_back(it->second);
            it = m_quads.erase(it);
        }
    }
    ENG_LOG_DEBUG(quadCacheLogger, "restoreToSnapshot: erased %llu assets",
                  static_cast<unsigned long long>(before - m_quads.size()));
}

std::size_t QuadCache::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quads.size();
}

} // namespace GameClient
