/*
 * Collects spatials in buckets by type and draws the enabled buckets in ascending type order.
 * addToBucket fills them; renderBuckets then sorts, draws and empties one after the other.
 * drawBuckets draws what the buckets hold without sorting or clearing, so the same contents can be
 * drawn again.
 */
#include <eng/RenderQueue>

#include <eng/AbstractRenderBucket>
#include <eng/Exception>
#include <eng/Format>

namespace eng {

RenderQueue::RenderQueue() : buckets(BUCKET_COUNT), enabledBuckets(ALL_BUCKETS) {
    buckets[static_cast<int>(RenderBucketType::PreBucket)] = new OpaqueRenderBucket;
    buckets[static_cast<int>(RenderBucketType::Shadow)] = new OpaqueRenderBucket;
    buckets[static_cast<int>(RenderBucketType::Opaque)] = new OpaqueRenderBucket;
    buckets[static_cast<int>(RenderBucketType::Transparent)] = new TransparentRenderBucket;
    buckets[4] = new TransparentRenderBucket;
    buckets[static_cast<int>(RenderBucketType::Ortho)] = new OrthoRenderBucket;
    buckets[static_cast<int>(RenderBucketType::PostBucket)] = new OpaqueRenderBucket;
}

RenderQueue::~RenderQueue() {}

void RenderQueue::addToBucket(Spatial* spatial, RenderBucketType type) {
    const int index = static_cast<int>(type);
    if (type == RenderBucketType::Undefined) {
        throw Exception(__FILE__, __LINE__, "Render bucket undefined for spatial");
    }
    if (type == RenderBucketType::Skip) {
        throw Exception(__FILE__, __LINE__, formatString("can't add spatial to bucket of type: %s", enumToName(type)));
    }
    // The range test comes first, so that a number outside the array does not reach the lookup.
    if (index < 0 || index >= BUCKET_COUNT || !buckets[index]) {
        throw Exception(__FILE__, __LINE__, formatString("no bucket exists of type: %s", enumToName(type)));
    }
    buckets[index]->add(spatial);
}

void RenderQueue::renderBuckets(Renderer& renderer) {
    try {
        for (int type = 0; type < BUCKET_COUNT; ++type) {
            if (!isEnabled(type) || !buckets[type]) continue;
            RenderBucket& bucket = *buckets[type];
            // Sorting has to come before drawing, since render uses the order it finds. Clearing
            // comes last, once the spatials have been drawn.
            bucket.sort();
            bucket.render(renderer);
            bucket.clear();
        }
    } catch (...) {
        // The queue holds plain pointers that must not outlive the frame:
        // a failed draw still leaves every bucket empty.
        for (const Handle<RenderBucket>& bucket : buckets) {
            if (bucket) bucket->clear();
        }
        // The caller gets the same exception after the cleanup, which also covers the disabled
        // buckets and those whose turn had not come.
        throw;
    }
}

void RenderQueue::drawBuckets(Renderer& renderer) {
    for (int type = 0; type < BUCKET_COUNT; ++type) {
        if (isEnabled(type) && buckets[type]) buckets[type]->render(renderer);
    }
}

} // namespace eng
