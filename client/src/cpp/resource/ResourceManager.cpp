/*
 * Fronts the loader's caches: look-ups go straight to a cache, while loading goes through a bucket
 * made here. The start-up preload scans the definition sources, sorts their names into sets by
 * prefix and loads them through the bucket it is given. When that bucket is worked off,
 * onPreloadFinished takes the snapshot to which restoreToSnapshot later returns. The preload
 * setting governs the snapshot, the restore and the character preload alike, so it has to stay the
 * same between them. The name sets are filled without a lock and must not be read until the
 * preload is over.
 */
#include "resource/ResourceManager.h"

#include "audio/AudioData.h"
#include "audio/AudioStreamFactory.h"
#include "cgo/CGO.h"
#include "cgo/CharacterCGO.h"
#include "resource/AudioCache.h"
#include "resource/CGOCache.h"
#include "resource/DefinitionReader.h"
#include "resource/RenderingType.h"
#include "resource/RenderingTypeCache.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLocation.h"
#include "resource/ShutdownException.h"
#include "resource/TextureCache.h"
#include "util/Configuration.h"

#include <eng/File>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/StringUtil>
#include <eng/Texture>

#include <cstring>
#include <vector>

namespace GameClient {

namespace {

eng::Logger resourceManagerLogger("com.corvane.client.resource.ResourceManager", __FILE__);


} // namespace

// The constructing thread is recorded as the main thread and cannot be changed later, so
// isMainThread answers wrongly for a manager built elsewhere.
ResourceManager::ResourceManager(const ResourceServices& services)
    : m_services(services),
      m_mainThread(std::this_thread::get_id()),
      m_loader(new ResourceLoader(services.audioManager, services.fontLibrary, services.definitions)) {}

ResourceManager::~ResourceManager() { ENG_LOG_DEBUG(resourceManagerLogger, "~ResourceManager"); }

ResourceLoaderBucketPtr ResourceManager::createBucket() { return ResourceLoaderBucketPtr(new ResourceLoaderBucket(this, false)); }

ResourceLoaderBucketPtr ResourceManager::createPreloadBucket() {
    return ResourceLoaderBucketPtr(new ResourceLoaderBucket(this, true));
}

// The cast makes the result empty both when the cache has nothing and when the entry is of another
// type. The other look-ups work the same way.
eng::Handle<CGO> ResourceManager::getCGO(const std::string& name) {
    return eng::dynamicHandleCast<CGO>(m_loader->getCGOCache()->find(ResourceLocation::CGO, name));
}

eng::Handle<eng::TextureKey> ResourceManager::getTexture(const ResourceLocation& location, const std::string& name) {
    return eng::dynamicHandleCast<eng::TextureKey>(m_loader->getTextureCache()->find(location, name));
}

eng::Handle<AudioData> ResourceManager::getAudioData() {
    return eng::dynamicHandleCast<AudioData>(
        m_loader->getAudioDataCache()->find(ResourceLocation::Sound, "ui.audio.combat.health.low.ogg"));
}

eng::Handle<AudioStreamFactory> ResourceManager::getAudioStreamFactory(const std::string& name) {
    return eng::dynamicHandleCast<AudioStreamFactory>(
        m_loader->getAudioStreamFactoryCache()->find(ResourceLocation::Sound, name));
}

bool ResourceManager::addCGO(const ResourceLoaderBucketPtr& bucket, const std::string& name, const std::string& text) {
    eng::Handle<CGO> cgo;
    // The quotes are cut off by position: a text of 9 characters gives the 7 from index 1. The
    // length test guards a lone quote, for which size() - 2 would wrap around to a huge count. The
    // last character is dropped without checking that it is a quote.
    if (!text.empty() && text[0] == '"') {
        // A quoted name: the definition is loaded like any other. A lone quote names nothing.
        cgo = text.size() >= 2 ? bucket->loadCGO<CGO>(text.substr(1, text.size() - 2)) : eng::Handle<CGO>();
    } else {
        // The source reads the text in place; it lives through the call.
        eng::Handle<eng::ResourceSource> source(new eng::StringResourceSource(text.c_str()));
        // Without a definition reader the handle stays empty, and the call returns false below.
        if (m_services.definitions) cgo = m_services.definitions->createCGO(bucket.get(), name, source);
    }
    if (!cgo) return false;
    // Only the inline or quoted definition that was really made gets here, and the cache's own
    // answer decides the result.
    return m_loader->getCGOCache()->add(cgo);
}

void ResourceManager::preloadSet(const ResourceLoaderBucketPtr& bucket, std::set<std::string>& names,
                                 const char* message) {
    // The iterator moves in the body because erasing invalidates the current element; erase hands
    // back the next one. The warning comes before the erase since it still reads the name from the
    // set.
    for (std::set<std::string>::iterator it = names.begin(); it != names.end();) {
        if (bucket->loadCGO<CGO>(*it)) {
            ++it;
        } else {
            ENG_LOG_WARN(resourceManagerLogger, message, *it);
            it = names.erase(it);
        }
    }
}

void ResourceManager::preload(const ResourceLoaderBucketPtr& bucket) {
    try {
        // The substitutes first: from here on a missing texture or model shows as the error one.
        m_loader->getTextureCache()->requestDefault(bucket.get());
        // Both defaults are requested before either is fetched by getDefault below, and before any
        // definition that could need a substitute is loaded.
        m_loader->getRenderingTypeCache()->requestDefault(bucket.get());
        m_loader->getTextureCache()->getDefault();
        m_defaultRenderingType = eng::dynamicHandleCast<RenderingType>(m_loader->getRenderingTypeCache()->getDefault());

        ENG_LOG_DEBUG(resourceManagerLogger, "Preparing to preload CGOs...");
        // Emptying the sets first keeps names of an earlier run from surviving into this one.
        m_levels.clear();
        m_characters.clear();
        m_relics.clear();
        m_consumables.clear();
        m_coinPacks.clear();
        m_unreadableCharacters.clear();
        // Where each hero definition was found, for the report of one that cannot be read.
        std::map<std::string, std::string> characterFiles;

        std::vector<eng::Handle<eng::ResourceSource> > sources;
        // This collects sources from the locators registered for the definition kind, so they must
        // be registered before the preload runs. A name that turns up in more than one locator
        // collapses to a single entry in the sets below.
        eng::ResourceLocatorTool::locateAll(ResourceLocation::CGO.kind, sources, std::string());
        std::set<std::string> others;
        for (const eng::Handle<eng::ResourceSource>& source : sources) {
            // Only the last path component counts, so a definition is sorted by its file name,
            // whatever directory it lies in.
            const std::string name = eng::baseName(eng::simplifyPath(source->getName()));
            if (eng::startsWith(name, "level.")) {
                m_levels.insert(name);
            } else if (eng::startsWith(name, "character.")) {
                // The test is on the prefix, so every name beginning this way is left out. Such a
                // name enters no set at all, because the outer branch has already claimed it.
                if (!eng::startsWith(name, "character.survivor.male")) {
                    m_characters.insert(name);
                    // If several sources carry the same name, the last one scanned is the one
                    // reported.
                    characterFiles[name] = source->getName();
                }
            } else if (eng::startsWith(name, "relic.")) {
                m_relics.insert(name);
            } else if (eng::startsWith(name, "consumable.")) {
                m_consumables.insert(name);
            } else if (eng::startsWith(name, "coins.")) {
                m_coinPacks.insert(name);
            } else if (eng::startsWith(name, "prop.powerUp.") || eng::startsWith(name, "goal.") || name == "config.upgrades" ||
                       name == "config.credits" || name == "narrative.gameIntro" || eng::startsWith(name, "achievement.")) {
                // Names that match no prefix are not preloaded by this scan.
                others.insert(name);
            }
        }
        ENG_LOG_DEBUG(resourceManagerLogger, "Adding %llu preloads to resource loader bucket.",
                      static_cast<unsigned long long>(others.size() + m_levels.size() + m_characters.size() +
                                                      m_relics.size()));

        // A failure here goes unnoticed by this loop, as these names are in no set that is offered
        // to callers. The four sets below are pruned instead, so what remains in them did load.
        for (const std::string& name : others) bucket->loadCGO<CGO>(name);
        preloadSet(bucket, m_levels, "Failed to preload level \"%s\"");
        preloadSet(bucket, m_relics, "Failed to preload relic \"%s\"");
        preloadSet(bucket, m_consumables, "Failed to preload consumable \"%s\"");
        preloadSet(bucket, m_coinPacks, "Failed to preload coin pack \"%s\"");

        // Working on a copy keeps m_characters as the scan filled it, whatever
        // loadSecondaryUpgrades does with the set it is given.
        std::set<std::string> characters(m_characters);
        if (m_services.definitions) m_services.definitions->loadSecondaryUpgrades(characters);

        if (preloadSetting()) {
            // The shader work and the characters are queued between defer and finish, and the two
            // calls must stay paired on the normal path.
            bucket->defer();
            if (m_services.precompileShaders) m_services.precompileShaders(bucket.get());
            for (const std::string& name : characters) {
                if (!bucket->loadCGO<CharacterCGO>(name)) {
                    ENG_LOG_WARN(resourceManagerLogger, "Failed to preload character \"%s\"", name);
                    // A character that fails stays in m_characters and is only recorded here,
                    // unlike the pruned sets. For a name the scan did not find, the map's
                    // operator[] creates an empty path.
                    m_unreadableCharacters[name] = characterFiles[name];
                }
            }
            bucket->finish();
        }

        // Whatever the preload setting: the HUD's and the prompt FX's fixed resources, and the
        // wedge marker's material.
        if (m_services.fixedResources) m_services.fixedResources(bucket.get());
        bucket->loadCGO<CGO>("material.fx.galdimar.wedge.marker.01");
        ENG_LOG_DEBUG(resourceManagerLogger, "Preload complete.");
    } catch (const ShutdownException&) {
        // The client is quitting during start-up: the preload just stops.
    }
}

// With the setting off no snapshot is taken, and restoreToSnapshot tests the same setting, so it
// does not ask the loader for one that was never made.
void ResourceManager::onPreloadFinished() {
    if (!preloadSetting()) return;
    m_loader->snapshot();
    ENG_LOG_DEBUG(resourceManagerLogger, "Preload snapshot.");
}

void ResourceManager::restoreToSnapshot() {
    if (preloadSetting()) m_loader->restoreToSnapshot();
}

bool ResourceManager::preloadSetting() const {
    // A missing configuration counts as preload switched on.
    return m_services.configuration ? m_services.configuration->isPreload() : true;
}

} // namespace GameClient
