/*
 * Has the definition reader make a definition from its located source, or takes one already made.
 * The add method writes the base's loaded map itself, under the cache's lock, whereas load only
 * returns its result.
 */
#include "resource/CGOCache.h"

#include "cgo/CGO.h"
#include "resource/DefinitionReader.h"
#include "resource/ResourceLocation.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger cgoCacheLogger("com.corvane.client.CGOCache", __FILE__);
}

CGOCache::CGOCache(const eng::Handle<DefinitionReader>& definitions) : m_definitions(definitions) {}

CGOCache::~CGOCache() {}

ResourceCache::Resource CGOCache::load(const ResourceRequest& request, const Source& source,
                                       ResourceLoaderBucket* bucket) {
    // Without a definition reader (a client built before its scripting) nothing can be made.
    eng::Handle<CGO> cgo = m_definitions ? m_definitions->createCGO(bucket, request.baseName, source) : eng::Handle<CGO>();
    if (!cgo) ENG_LOG_WARN(cgoCacheLogger, "unimplemented CGO '%s'", source);
    return Resource(cgo);
}

bool CGOCache::add(const eng::Handle<CGO>& cgo) {
    const std::string& name = cgo->name;
    // This is the map's key: a second definition of the same name builds an equal request, so its
    // insert fails and add returns false.
    ResourceRequest request{this, &ResourceLocation::CGO, name, ResourceLocation::CGO.stripExtension(name), 1};
    Lock lock(*this);
    return loaded.insert(std::make_pair(request, Resource(cgo))).second;
}

} // namespace GameClient
