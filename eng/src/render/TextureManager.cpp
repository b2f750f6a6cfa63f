#include <eng/TextureManager>

#include <eng/Logger>
#include <eng/ResourceSource>

#include <map>
#include <mutex>

static eng::Logger logger("com.corvane.eng.TextureManager", __FILE__);

namespace eng {

namespace {

std::mutex cacheMutex;
// One key per resource source, ordered by the sources' own ordering.
std::map<Handle<ResourceSource>, Handle<TextureKey> > cache;
Handle<TextureKey> defaultKey;

} // namespace

void TextureManager::ensureDefaultTexture() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (!defaultKey) defaultKey = TextureKey::newUniqueKey();
}

Handle<TextureKey> TextureManager::defaultTexture() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return defaultKey;
}

void TextureManager::clear() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    for (auto& entry : cache) entry.second->releaseGLTexture();
    cache.clear();
}

void TextureManager::shutdown() { clear(); }

unsigned TextureManager::cacheSize() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    return static_cast<unsigned>(cache.size());
}

} // namespace eng
