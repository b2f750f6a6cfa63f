// The client's one entry point to its resources: it owns the resource loader with every cache,
// makes loader buckets, answers look-ups of what is already loaded, and runs the start-up preload
// of definitions, after which it snapshots every cache; each time a level is left the caches go
// back to that snapshot, so the preloaded content stays resident and the level's goes.
//
// Built once by the client on the main thread, after the window, the font library and the asset
// cache exist and the resource locators are registered. The thread that builds it is the main
// thread of the buckets (their initializers run there).
#ifndef GAMECLIENT_RESOURCE_RESOURCEMANAGER_H
#define GAMECLIENT_RESOURCE_RESOURCEMANAGER_H

#include "audio/AudioManager.h"
#include "resource/DefinitionReader.h"
#include "resource/ResourceLoaderBucket.h"
#include "ui/FontLibrary.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/Clock>
#include <eng/Handle>

#include <functional>

#include <map>
#include <set>
#include <string>
#include <thread>

namespace eng {
class TextureKey;
}

namespace GameClient {

class AudioData;
class AudioManager;
class AudioStreamFactory;
class CGO;
class Configuration;
class DefinitionReader;
class FontLibrary;
class GameTaskQueue;
class GameWindow;
class RenderingType;
class ResourceLoader;
class ResourceLoaderBucket;
class ResourceLocation;

// What the manager is handed by the client (or a test).
struct ResourceServices {
    // Given to definitions when they finish loading; may be null where nothing needs it.
    GameWindow* window = nullptr;
    // The main thread's general queue, on which buckets post their process tasks.
    eng::Handle<GameTaskQueue> mainQueue;
    // Times the buckets' slices of work; empty means the monotonic clock.
    eng::Handle<eng::Clock> clock;
    eng::Handle<AudioManager> audioManager;
    eng::Handle<FontLibrary> fontLibrary;
    // May be null: then no definition is made, and the preload loads textures and models only.
    eng::Handle<DefinitionReader> definitions;
    // Its "preload" setting switches the character preload and the snapshot and restore.
    eng::Handle<Configuration> configuration;
    // Queues the shader precompile work on the preload bucket (the material definitions' own);
    // empty where nothing is precompiled.
    std::function<void(ResourceLoaderBucket*)> precompileShaders;
    // Queues the fixed resources of the HUD (the low-health overlay's picture and warning sound,
    // the cursors) and of the prompt FX on the preload bucket, from their classes' own lists;
    // empty where there are none.
    std::function<void(ResourceLoaderBucket*)> fixedResources;
};

class ResourceManager : public virtual EngObject {
public:
    explicit ResourceManager(const ResourceServices& services);
    ~ResourceManager() override;

    ResourceLoaderBucketPtr createBucket();
    // In state OpenAtStartup, for the start-up preload.
    ResourceLoaderBucketPtr createPreloadBucket();

    // Look-ups of what is loaded; they never load. A definition nobody loaded gives empty; a
    // texture gives the "error.dds" texture once the preload has fetched it.
    eng::Handle<CGO> getCGO(const std::string& name);
    template <class T>
    eng::Handle<T> getCGO(const std::string& name) {
        return eng::dynamicHandleCast<T>(getCGO(name));
    }
    eng::Handle<eng::TextureKey> getTexture(const ResourceLocation& location, const std::string& name);
    // The low-health sound "ui.audio.combat.health.low.ogg" under Sound.
    eng::Handle<AudioData> getAudioData();
    eng::Handle<AudioStreamFactory> getAudioStreamFactory(const std::string& name);

    // Defines one definition of a level description: a text in double quotes names a definition
    // to load, any other text is an inline definition made under `name`. True when it was made
    // and the definition cache took it.
    bool addCGO(const ResourceLoaderBucketPtr& bucket, const std::string& name, const std::string& text);

    // The start-up preload, on the worker; ends at once, without a message, when the bucket is
    // shut down meanwhile.
    void preload(const ResourceLoaderBucketPtr& bucket);
    // Called by the preload bucket, on the main thread, when its queue has been worked off.
    void onPreloadFinished();
    // Drops what came after the preload's snapshot; nothing with the preload setting off.
    void restoreToSnapshot();

    const eng::Handle<ResourceLoader>& getLoader() const { return m_loader; }
    const ResourceServices& getServices() const { return m_services; }
    GameWindow* getWindow() const { return m_services.window; }
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    // Filled by the preload on the worker; read on the main thread after it.
    const std::set<std::string>& getLevels() const { return m_levels; }
    const std::set<std::string>& getCharacters() const { return m_characters; }
    const std::set<std::string>& getRelics() const { return m_relics; }
    const std::set<std::string>& getConsumables() const { return m_consumables; }
    // The coin packs' definition ids ("coins.*"), in ascending order.
    const std::set<std::string>& getCoinPacks() const { return m_coinPacks; }
    const eng::Handle<RenderingType>& getDefaultRenderingType() const { return m_defaultRenderingType; }
    // The hero definitions the preload could not read, by id, with the file each was read from
    // (empty for a definition made from another, such as an upgrade).
    const std::map<std::string, std::string>& getUnreadableCharacters() const { return m_unreadableCharacters; }

private:
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    bool preloadSetting() const;
    // Loads each name; one that gives nothing is logged with `message` and erased.
    void preloadSet(const ResourceLoaderBucketPtr& bucket, std::set<std::string>& names, const char* message);

    const ResourceServices m_services;
    const std::thread::id m_mainThread;
    eng::Handle<ResourceLoader> m_loader;
    std::set<std::string> m_levels;
    std::set<std::string> m_characters;
    std::set<std::string> m_relics;
    std::set<std::string> m_consumables;
    std::set<std::string> m_coinPacks;
    std::map<std::string, std::string> m_unreadableCharacters;
    eng::Handle<RenderingType> m_defaultRenderingType;
};
typedef eng::Handle<ResourceManager> ResourceManagerPtr;

} // namespace GameClient

#endif
