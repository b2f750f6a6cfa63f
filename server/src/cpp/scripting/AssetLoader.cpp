#include "scripting/AssetLoader.h"

#include "util/Utils.h"

#include <eng/Buffer>
#include <eng/IO>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/Spatial>

namespace LevelServer {

AssetLoader::AssetLoader(const ContentDB::AssetCachePrx& assetCache) : m_assetCache(assetCache) {}

AssetLoader::~AssetLoader() {}

std::vector<unsigned char> AssetLoader::load(const GameContract::AssetId& id) {
    if (m_assetCache) return m_assetCache->readAsset(id);
    std::vector<unsigned char> bytes;
    loadAsset(id, bytes);
    return bytes;
}

eng::Handle<eng::Spatial> AssetLoader::loadObject(const GameContract::AssetId& id) {
    eng::Handle<eng::Spatial> object;
    bool cached = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::map<GameContract::AssetId, eng::Handle<eng::Spatial> >::const_iterator it = m_objects.find(id);
        if (it != m_objects.end()) {
            object = it->second;
            cached = true;
        }
    }
    if (!cached) {
        // Decoded without the lock, which must not be held over a remote call;
        // when two threads decode the same id at once, the first entry stays.
        object = decode(id);
        std::lock_guard<std::mutex> lock(m_mutex);
        object = m_objects.insert(std::make_pair(id, object)).first->second;
    }
    // Every caller gets its own copy; the cached object is never handed out.
    return object->makeCopy(true, false);
}

eng::Handle<eng::Spatial> AssetLoader::decode(const GameContract::AssetId& id) {
    const std::vector<unsigned char> bytes = load(id);
    eng::Handle<eng::Buffer<unsigned char> > payload;
    if (m_assetCache) {
        payload = eng::decompressAsset(bytes.data(), bytes.size());
    } else {
        // loadAsset says nothing of a missing asset but its warning; an asset
        // that is not there fails as it does over the proxy, not in the decoder.
        if (bytes.empty()) {
            const int resourceType = assetResourceType(id.type);
            if (resourceType < 0 || !eng::ResourceLocatorTool::locate(resourceType, id.name))
                throw GameContract::AssetNotExistException(id);
        }
        // The local files hold the decoded stream.
        payload = new eng::Buffer<unsigned char>(bytes.data(), bytes.data() + bytes.size());
    }
    return eng::dynamicHandleCast<eng::Spatial>(eng::readAsset(payload));
}

} // namespace LevelServer
