// The mesh data of every distinct quad (billboards, overlays, decals, plain quads), made and
// uploaded once and shared by all its users. It takes part in the loader's snapshots, so the quads
// a level added are forgotten when the loader returns to its start-up resources.
//
// Used from the thread that works a bucket's requests and from the main thread: its own lock
// guards the map and the snapshot, and is never held while a quad is made or handed to a bucket.
#ifndef GAMECLIENT_RESOURCE_QUADCACHE_H
#define GAMECLIENT_RESOURCE_QUADCACHE_H

#include <eng/Handle>
#include <eng/MeshData>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace GameClient {

class ResourceLoaderBucket;

struct QuadKey {
    float width;
    float height;
    int32_t alignment; // an eng::QuadOrientation
    uint8_t flag;      // anchored when not 0

    bool operator<(const QuadKey& other) const;
};

class QuadCache : public EngObject {
public:
    QuadCache();
    ~QuadCache() override;

    // The shared mesh data of the quad; a quad made by this call has its upload added to the
    // bucket (when there is one).
    eng::Handle<eng::MeshData> getQuad(ResourceLoaderBucket* bucket, float width, float height, int32_t alignment,
                                       uint8_t flag);
    // Remembers the quads there are now.
    void snapshot();
    // Forgets every quad made since the last snapshot (every quad before any); the snapshot stays.
    void restoreToSnapshot();

    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::map<QuadKey, eng::Handle<eng::MeshData> > m_quads;
    std::set<QuadKey> m_snapshotKeys;
};
typedef eng::Handle<QuadCache> QuadCachePtr;

} // namespace GameClient

#endif
