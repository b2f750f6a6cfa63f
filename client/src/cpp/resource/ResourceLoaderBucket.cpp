#include "resource/ResourceLoaderBucket.h"

#include "audio/AudioData.h"
#include "audio/AudioStreamFactory.h"
#include "cgo/CGO.h"
#include "cgo/MaterialShader.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/QuadCache.h"
#include "resource/RenderingType.h"
#include "resource/ResourceCache.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "resource/ShutdownException.h"
#include "scene/builder/BuilderFailure.h"
#include "ui/FontLibrary.h"
#include "util/GameTask.h"

#include <GameContract/Asset.h>

#include <eng/BMFont>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/ShaderManager>
#include <eng/Skeleton>
#include <eng/StringUtil>
#include <eng/TextTypes>
#include <eng/Texture>

#include <cstring>

namespace GameClient {

namespace {

eng::Logger resourceLoaderBucketLogger("com.corvane.client.resource.ResourceLoaderBucket", __FILE__);

// One thirtieth of a second: the work a process task does before it hands the frame back.
const IceUtil::Int64 SLICE_MICROSECONDS = 33333;

const int32_t ASSET_FOLEY = 18;
const int32_t ASSET_ANIMATION = 20;
const int32_t ASSET_CGO = 21;
const int32_t ASSET_SOUND = 25;
const int32_t ASSET_MUSIC = 26;


// Loads the definition's dependencies through the bucket (at once, unless the bucket was
// deferring when the definition was added) and completes it on the main thread.
class CGOResourceInitializer : public AbstractResourceInitializer {
public:
    CGOResourceInitializer(const eng::Handle<CGO>& cgo, ResourceLoaderBucket* bucket, bool deferred)
        : m_cgo(cgo), m_bucket(bucket), m_deferred(deferred) {
        if (!m_deferred) m_cgo->loadDependencies(m_bucket);
    }
    void initialize() override {
        if (m_deferred) m_cgo->loadDependencies(m_bucket);
        m_cgo->finishLoading(m_bucket->getManager()->getWindow());
    }

private:
    eng::Handle<CGO> m_cgo;
    // Not counted: the bucket holds its initializers.
    ResourceLoaderBucket* m_bucket;
    bool m_deferred;
};

class TextureResourceInitializer : public AbstractResourceInitializer {
public:
    explicit TextureResourceInitializer(const eng::Handle<eng::TextureKey>& texture) : m_texture(texture) {}
    void initialize() override { m_texture->createGLTexture(); }

private:
    eng::Handle<eng::TextureKey> m_texture;
};

class RTResourceInitializer : public AbstractResourceInitializer {
public:
    explicit RTResourceInitializer(const eng::Handle<RenderingType>& type) : m_type(type) {}
    void initialize() override { m_type->initialize(); }

private:
    eng::Handle<RenderingType> m_type;
};

// Moves a quad's mesh data into buffer objects; the client-side copies stay, since quads are
// also read back (bounds, picking).
// Shader precompile work: compiles a variant or links a program on the main thread.
class MaterialShaderResourceInitializer : public AbstractResourceInitializer {
public:
    explicit MaterialShaderResourceInitializer(const MaterialShaderPtr& shader) : m_shader(shader) {}
    void initialize() override { m_shader->build(); }

private:
    MaterialShaderPtr m_shader;
};

class QuadResourceInitializer : public AbstractResourceInitializer {
public:
    explicit QuadResourceInitializer(const eng::Handle<eng::MeshData>& meshData) : m_meshData(meshData) {}
    void initialize() override {
        m_meshData->dataMode = eng::DataMode::VBO;
        const eng::Handle<eng::RenderContext>& context = eng::RenderContext::current();
        if (context && context->rendererRecord) m_meshData->uploadToVBOs(*context->rendererRecord);
        m_meshData->discardClientData(false, false);
    }

private:
    eng::Handle<eng::MeshData> m_meshData;
};

typedef GameTaskImpl<ResourceLoaderBucket, ResourceLoaderBucket, bool> ProcessTask;

// The requests this thread is loading, the outermost first. A key is recorded only once its load
// has returned, so a load that asks for a key of this chain again (a definition that names itself,
// directly or through others) would start one load inside the other without end. Kept per thread
// and across buckets: two threads may load one key at once, and a loop is one whatever bucket
// each step goes through.
thread_local std::vector<const ResourceRequest*> loadingChain;

// Takes a request onto the chain for the time of its load, also when the load throws.
class LoadingChainEntry {
public:
    explicit LoadingChainEntry(const ResourceRequest& request) { loadingChain.push_back(&request); }
    ~LoadingChainEntry() { loadingChain.pop_back(); }
    LoadingChainEntry(const LoadingChainEntry&) = delete;
    LoadingChainEntry& operator=(const LoadingChainEntry&) = delete;
};

// "a > b > a": the chain from the request's own load to the request again; empty when this
// thread is not loading it.
std::string loopOf(const ResourceRequest& request) {
    for (size_t i = 0; i < loadingChain.size(); ++i) {
        if (*loadingChain[i] != request) continue;
        std::string text;
        for (size_t k = i; k < loadingChain.size(); ++k) text += loadingChain[k]->baseName + " > ";
        return text + request.baseName;
    }
    return std::string();
}

} // namespace

ResourceLoaderBucket::ResourceLoaderBucket(ResourceManager* manager, bool startup)
    : m_manager(manager),
      m_loader(manager->getLoader().get()),
      m_processPosted(false),
      m_state(startup ? OpenAtStartup : Open),
      m_shutDown(false) {
    ENG_LOG_TRACE(resourceLoaderBucketLogger, "%s: constructor called", static_cast<const EngObject*>(this));
}

ResourceLoaderBucket::~ResourceLoaderBucket() {
    ENG_LOG_TRACE(resourceLoaderBucketLogger, "%s: destructor called", static_cast<const EngObject*>(this));
}

eng::Handle<EngObject> ResourceLoaderBucket::request(const ResourceRequest& request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutDown) throw ShutdownException(__FILE__, __LINE__);
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        std::map<ResourceRequest, eng::Handle<EngObject> >::const_iterator it = m_resources.find(request);
        if (it != m_resources.end()) return it->second;
    }
    // A key this thread is loading already is a loop: it is refused, and not recorded, so that
    // the outer load records what it makes.
    if (!loopOf(request).empty()) return eng::Handle<EngObject>();
    // Loaded without the lock: the load may request through this bucket itself.
    eng::Handle<EngObject> resource;
    {
        LoadingChainEntry entry(request);
        resource = request.cache->getOrLoad(request, this);
    }
    std::lock_guard<std::mutex> lock(m_requestMutex);
    // Another thread may have recorded the key meanwhile; the first record stays, so the bucket
    // answers one resource per key.
    return m_resources.insert(std::make_pair(request, resource)).first->second;
}

ResourceRequest ResourceLoaderBucket::makeRequest(ResourceCache* cache, const ResourceLocation& location,
                                                  const std::string& name, int32_t flag) const {
    return ResourceRequest{cache, &location, name, location.stripExtension(name), flag};
}

eng::Handle<eng::TextureKey> ResourceLoaderBucket::requestTexture(const std::string& name) {
    if (name.empty()) return eng::Handle<eng::TextureKey>();
    return eng::dynamicHandleCast<eng::TextureKey>(
        request(makeRequest(m_loader->getCache(ResourceLoader::TEXTURE_CACHE), ResourceLocation::Texture, name, 0)));
}

eng::Handle<eng::TextureKey> ResourceLoaderBucket::requestTextureAt(const ResourceLocation& location,
                                                                    const std::string& name) {
    if (name.empty()) return eng::Handle<eng::TextureKey>();
    return eng::dynamicHandleCast<eng::TextureKey>(
        request(makeRequest(m_loader->getCache(ResourceLoader::TEXTURE_CACHE), location, name, 1)));
}

eng::Handle<RenderingType> ResourceLoaderBucket::requestRenderingType(const std::string& name, int32_t assetType) {
    if (name.empty()) return eng::Handle<RenderingType>();
    const ResourceLocation& location = assetType == ASSET_ANIMATION ? ResourceLocation::Animation : ResourceLocation::Model;
    return eng::dynamicHandleCast<RenderingType>(
        request(makeRequest(m_loader->getCache(ResourceLoader::RENDERING_TYPE_CACHE), location, name, 1)));
}

eng::Handle<AnimatedRenderingType> ResourceLoaderBucket::requestAnimatedRenderingType(const std::string& name) {
    return eng::dynamicHandleCast<AnimatedRenderingType>(requestRenderingType(name, ASSET_ANIMATION));
}

eng::Handle<RenderingType> ResourceLoaderBucket::requestNavMesh(const std::string& name) {
    if (name.empty()) return eng::Handle<RenderingType>();
    return eng::dynamicHandleCast<RenderingType>(request(
        makeRequest(m_loader->getCache(ResourceLoader::RENDERING_TYPE_CACHE), ResourceLocation::NavMesh, name, 1)));
}

eng::Handle<RenderingType> ResourceLoaderBucket::requestObstruction(const std::string& name) {
    if (name.empty()) return eng::Handle<RenderingType>();
    return eng::dynamicHandleCast<RenderingType>(request(
        makeRequest(m_loader->getCache(ResourceLoader::RENDERING_TYPE_CACHE), ResourceLocation::Obstruction, name, 1)));
}

namespace {
// Sounds of any other asset type come from the music folder, for data and streams alike.
const ResourceLocation& audioLocation(int32_t assetType) {
    if (assetType == ASSET_FOLEY) return ResourceLocation::Foley;
    if (assetType == ASSET_SOUND) return ResourceLocation::Sound;
    return ResourceLocation::Music;
}
} // namespace

eng::Handle<AudioData> ResourceLoaderBucket::requestAudioData(const std::string& name, int32_t assetType) {
    if (name.empty()) return eng::Handle<AudioData>();
    return eng::dynamicHandleCast<AudioData>(
        request(makeRequest(m_loader->getCache(ResourceLoader::AUDIO_DATA_CACHE), audioLocation(assetType), name, 1)));
}

eng::Handle<AudioStreamFactory> ResourceLoaderBucket::requestAudioStream(const std::string& name, int32_t assetType) {
    if (name.empty()) return eng::Handle<AudioStreamFactory>();
    return eng::dynamicHandleCast<AudioStreamFactory>(request(
        makeRequest(m_loader->getCache(ResourceLoader::AUDIO_STREAM_FACTORY_CACHE), audioLocation(assetType), name, 1)));
}

eng::Handle<eng::ResourceSource> ResourceLoaderBucket::requestSource(const std::string& name) {
    return requestSourceAt(ResourceLocation::Scripts, name);
}

eng::Handle<eng::ResourceSource> ResourceLoaderBucket::requestSourceAt(const ResourceLocation& location,
                                                                       const std::string& name) {
    if (name.empty()) return eng::Handle<eng::ResourceSource>();
    return eng::dynamicHandleCast<eng::ResourceSource>(
        request(makeRequest(m_loader->getCache(ResourceLoader::SOURCE_CACHE), location, name, 1)));
}

eng::Handle<eng::ShaderSource> ResourceLoaderBucket::requestShaderSource(const std::string& name) {
    return eng::dynamicHandleCast<eng::ShaderSource>(request(
        makeRequest(m_loader->getCache(ResourceLoader::SHADER_SOURCE_CACHE), ResourceLocation::Shader, name, 1)));
}

eng::Handle<CGO> ResourceLoaderBucket::loadCGOBase(const std::string& name) {
    if (name.empty()) return eng::Handle<CGO>();
    return eng::dynamicHandleCast<CGO>(
        request(makeRequest(m_loader->getCache(ResourceLoader::CGO_CACHE), ResourceLocation::CGO, name, 1)));
}

std::string ResourceLoaderBucket::referenceLoop(const std::string& name) const {
    if (name.empty()) return std::string();
    return loopOf(makeRequest(m_loader->getCache(ResourceLoader::CGO_CACHE), ResourceLocation::CGO, name, 1));
}

eng::Handle<eng::MeshData> ResourceLoaderBucket::requestQuad(float width, float height, int32_t alignment,
                                                             uint8_t flag) {
    return m_loader->getQuadCache()->getQuad(this, width, height, alignment, flag);
}

eng::Handle<eng::BMFont> ResourceLoaderBucket::getFont(const eng::FontStyle& style) {
    // A loader without fonts (tools, tests) has none to give: the definition then reports it.
    const eng::Handle<FontLibrary>& library = m_loader->getFontLibrary();
    return library ? library->getFont(style) : eng::Handle<eng::BMFont>();
}

void ResourceLoaderBucket::loadEntityDependencies(const std::vector<GameContract::AssetId>& assets) {
    for (const GameContract::AssetId& asset : assets) {
        if (static_cast<int32_t>(asset.type) != ASSET_CGO) continue;
        if (eng::startsWith(asset.name, "entityfx") || eng::startsWith(asset.name, "prop") || eng::startsWith(asset.name, "monster"))
            loadCGOBase(asset.name);
    }
}

void ResourceLoaderBucket::postProcessTask() {
    m_processPosted = true;
    m_manager->getServices().mainQueue->enqueue(GameTaskPtr(new ProcessTask(this, &ResourceLoaderBucket::process)));
}

void ResourceLoaderBucket::addInitializer(const AbstractResourceInitializerPtr& initializer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shutDown) return;
        if (m_state == Deferring || !m_manager->isMainThread()) {
            if (!m_processPosted) postProcessTask();
            m_initializers.push_back(initializer);
            return;
        }
    }
    initializer->initialize();
}

void ResourceLoaderBucket::addCGOInitializer(const eng::Handle<CGO>& cgo) {
    bool deferred;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        deferred = m_state == Deferring;
    }
    addInitializer(AbstractResourceInitializerPtr(new CGOResourceInitializer(cgo, this, deferred)));
}

void ResourceLoaderBucket::addTextureInitializer(const eng::Handle<eng::TextureKey>& texture) {
    addInitializer(AbstractResourceInitializerPtr(new TextureResourceInitializer(texture)));
}

void ResourceLoaderBucket::addRenderingTypeInitializer(const eng::Handle<RenderingType>& renderingType) {
    addInitializer(AbstractResourceInitializerPtr(new RTResourceInitializer(renderingType)));
}

void ResourceLoaderBucket::addMaterialShaderInitializer(const eng::Handle<MaterialShader>& shader) {
    addInitializer(AbstractResourceInitializerPtr(new MaterialShaderResourceInitializer(shader)));
}

void ResourceLoaderBucket::addQuadInitializer(const eng::Handle<eng::MeshData>& meshData) {
    addInitializer(AbstractResourceInitializerPtr(new QuadResourceInitializer(meshData)));
}

bool ResourceLoaderBucket::process(bool cancelled) {
    if (cancelled) return true;
    const eng::Handle<eng::Clock>& clock =
        m_manager->getServices().clock ? m_manager->getServices().clock : eng::monotonicClock();
    const IceUtil::Time start = clock->now();
    try {
        bool first = true;
        for (;;) {
            AbstractResourceInitializerPtr initializer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_state == Deferring) break;
                if (first) {
                    ENG_LOG_DEBUG(resourceLoaderBucketLogger, "loading %llu initializers",
                                  static_cast<unsigned long long>(m_initializers.size()));
                    first = false;
                }
                if (m_initializers.empty()) break;
                initializer = m_initializers.front();
                m_initializers.pop_front();
            }
            try {
                initializer->initialize();
            } catch (const BuilderFailure& e) {
                ENG_LOG_WARN(resourceLoaderBucketLogger, "BuilderFailure\n%s", e);
            }
            initializer = nullptr;
            if ((clock->now() - start).toMicroSeconds() >= SLICE_MICROSECONDS) break;
        }

        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == Finishing && m_initializers.empty()) {
            m_state = Finished;
            m_manager->onPreloadFinished();
        }
        if (m_shutDown) return true;
        if (!m_initializers.empty()) {
            postProcessTask();
            return false;
        }
        m_processPosted = false;
        return true;
    } catch (...) {
        // The failed initializer is gone; the rest, and a finishing bucket's last step, get a
        // task of their own, or nothing would run them once the adds have stopped. Without such
        // work the flag is cleared, so that later adds from other threads post again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_shutDown && (!m_initializers.empty() || m_state == Finishing)) {
            postProcessTask();
        } else {
            m_processPosted = false;
        }
        throw;
    }
}

void ResourceLoaderBucket::defer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = Deferring;
}

void ResourceLoaderBucket::finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutDown) return;
    m_state = Finishing;
    if (!m_processPosted) postProcessTask();
}

void ResourceLoaderBucket::shutdown() {
    std::deque<AbstractResourceInitializerPtr> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutDown = true;
        m_processPosted = false;
        dropped.swap(m_initializers);
    }
    // Released without the lock: an initializer's last reference may take other objects with it.
}

ResourceLoaderBucket::State ResourceLoaderBucket::getState() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

bool ResourceLoaderBucket::isShutDown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutDown;
}

} // namespace GameClient
