// One loading job (a level, the start-up preload, the resources of one effect or scene builder).
// Code asks a bucket for resources by name; the bucket gets each from its cache, loading it on
// first use, and holds everything requested through it, so the resources live as long as the
// bucket. Work that must run on the main thread (GL textures, buffer uploads, finishing
// definitions) is added as a resource initializer: on the main thread it runs at once, from
// other threads it is queued and worked off by process tasks on the main thread's general queue,
// at most one thirtieth of a second of work per task.
//
//     ResourceLoaderBucketPtr bucket = manager->createBucket();
//     eng::Handle<eng::TextureKey> t = bucket->requestTexture("ui.button");   // any thread
//     ... on the main thread, until it answers true:
//     bool done = bucket->process(false);
//
// States: Open (and OpenAtStartup, treated alike) run or queue as above; Deferring only queues
// and process does no work; Finishing works the queue off and, when it runs empty, becomes
// Finished and tells the manager (which snapshots its caches). shutdown makes every later
// request throw ShutdownException and drops queued work.
#ifndef GAMECLIENT_RESOURCE_RESOURCELOADERBUCKET_H
#define GAMECLIENT_RESOURCE_RESOURCELOADERBUCKET_H

#include "resource/ResourceRequest.h"

#include <eng/Handle>
#include <eng/ResourceSource>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace eng {
class BMFont;
class FontStyle;
class MeshData;
class ShaderSource;
class TextureKey;
} // namespace eng

namespace GameContract {
struct AssetId;
}

namespace GameClient {

class AnimatedRenderingType;
class AudioData;
class AudioStreamFactory;
class CGO;
class MaterialShader;
class RenderingType;
class ResourceCache;
class ResourceLoader;
class ResourceLocation;
class ResourceManager;

// Main-thread work queued on a bucket. initialize may throw BuilderFailure; a queued initializer
// that does is logged and dropped, one run at once passes it to the caller of the add.
class AbstractResourceInitializer : public virtual EngObject {
public:
    virtual void initialize() = 0;
};
typedef eng::Handle<AbstractResourceInitializer> AbstractResourceInitializerPtr;

class ResourceLoaderBucket : public virtual EngObject {
public:
    enum State { Open = 0, OpenAtStartup = 1, Deferring = 2, Finishing = 3, Finished = 4 };

    // Made by the manager only (createBucket, createPreloadBucket).
    ResourceLoaderBucket(ResourceManager* manager, bool startup);
    ~ResourceLoaderBucket() override;

    // The get-or-load of every request: the result recorded for the key in this bucket (an
    // empty one included: a failed key is not tried again by this bucket), else the cache's.
    // Throws ShutdownException after shutdown. Any thread. A key that this thread is loading
    // already (a definition that refers back to itself, directly or through others) gives empty
    // and is not recorded: the load in progress records its own result.
    eng::Handle<EngObject> request(const ResourceRequest& request);

    // Typed requests: a resource of another class gives empty, and so does an empty name, without
    // a request (requestShaderSource apart, which requests the empty name like any other).
    eng::Handle<eng::TextureKey> requestTexture(const std::string& name);
    eng::Handle<eng::TextureKey> requestTextureAt(const ResourceLocation& location, const std::string& name);
    // Asset type 20 (ANIMATION) looks under Animation, any other under Model.
    eng::Handle<RenderingType> requestRenderingType(const std::string& name, int32_t assetType);
    eng::Handle<AnimatedRenderingType> requestAnimatedRenderingType(const std::string& name);
    eng::Handle<RenderingType> requestNavMesh(const std::string& name);
    eng::Handle<RenderingType> requestObstruction(const std::string& name);
    // 18 FOLEY under Foley, 25 SOUND under Sound, anything else under Music; both alike.
    eng::Handle<AudioData> requestAudioData(const std::string& name, int32_t assetType);
    eng::Handle<AudioStreamFactory> requestAudioStream(const std::string& name, int32_t assetType);
    virtual eng::Handle<eng::ResourceSource> requestSource(const std::string& name);
    virtual eng::Handle<eng::ResourceSource> requestSourceAt(const ResourceLocation& location, const std::string& name);
    virtual eng::Handle<eng::ShaderSource> requestShaderSource(const std::string& name);
    // A definition of class T (empty when the one of that name is of another class).
    template <class T>
    eng::Handle<T> loadCGO(const std::string& name) {
        return eng::dynamicHandleCast<T>(loadCGOBase(name));
    }
    eng::Handle<CGO> loadCGOBase(const std::string& name);
    // "a > b > a" when loading the definition of that name here would loop back into a load this
    // thread has in progress (loadCGO then gives empty); else empty.
    std::string referenceLoop(const std::string& name) const;

    // The shared mesh data of a quad; a new quad's upload is added to this bucket.
    eng::Handle<eng::MeshData> requestQuad(float width, float height, int32_t alignment, uint8_t flag);
    // The font library's answer; empty when the loader has no font library.
    eng::Handle<eng::BMFont> getFont(const eng::FontStyle& style);
    // Loads every definition of the list (asset type 21) named "entityfx...", "prop..." or
    // "monster..."; this bucket keeps them.
    void loadEntityDependencies(const std::vector<GameContract::AssetId>& assets);

    // Dropped after shutdown. Run at once on the main thread unless the bucket is deferring
    // (exceptions go to the caller), else queued; the first queued initializer posts a process
    // task on the main thread's general queue.
    void addInitializer(const AbstractResourceInitializerPtr& initializer);
    // Unless the bucket is deferring, the definition loads its dependencies through this bucket
    // at once, on the calling thread; finishLoading follows on the main thread.
    void addCGOInitializer(const eng::Handle<CGO>& cgo);
    void addTextureInitializer(const eng::Handle<eng::TextureKey>& texture);
    void addRenderingTypeInitializer(const eng::Handle<RenderingType>& renderingType);
    void addQuadInitializer(const eng::Handle<eng::MeshData>& meshData);
    // Shader precompile work, built on the main thread in the order of adding.
    void addMaterialShaderInitializer(const eng::Handle<MaterialShader>& shader);

    // One slice of queued work on the main thread. False when it has posted itself again because
    // work remains; true when nothing is left, or when cancelled or shut down.
    bool process(bool cancelled);
    void defer();
    // Resumes processing; the bucket becomes Finished once its queue runs empty.
    void finish();
    // Makes every later request throw ShutdownException and drops queued initializers.
    void shutdown();

    State getState() const;
    bool isShutDown() const;
    ResourceManager* getManager() const { return m_manager; }
    ResourceLoader* getLoader() const { return m_loader; }

private:
    ResourceLoaderBucket(const ResourceLoaderBucket&) = delete;
    ResourceLoaderBucket& operator=(const ResourceLoaderBucket&) = delete;

    ResourceRequest makeRequest(ResourceCache* cache, const ResourceLocation& location, const std::string& name,
                                int32_t flag) const;
    // With m_mutex held.
    void postProcessTask();

    ResourceManager* const m_manager;
    ResourceLoader* const m_loader;
    // Guarded by m_requestMutex, which is never held while a resource loads: a load on one thread
    // may request through this bucket (a definition's dependencies) while another thread does too.
    std::mutex m_requestMutex;
    std::map<ResourceRequest, eng::Handle<EngObject> > m_resources;
    // Guards the queue, the posted flag, the state and the shut-down flag; never held while an
    // initializer runs.
    mutable std::mutex m_mutex;
    std::deque<AbstractResourceInitializerPtr> m_initializers;
    bool m_processPosted;
    State m_state;
    bool m_shutDown;
};
typedef eng::Handle<ResourceLoaderBucket> ResourceLoaderBucketPtr;

} // namespace GameClient

#endif
