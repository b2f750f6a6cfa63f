/*
 * Loads a shader request by handing its source to the engine's shader manager.
 */
#include "resource/ShaderSourceCache.h"

#include <eng/ShaderManager>

namespace GameClient {

ResourceCache::Resource ShaderSourceCache::load(const ResourceRequest&, const Source& source, ResourceLoaderBucket*) {
    return eng::ShaderManager::loadSource(source);
}

} // namespace GameClient
