/*
 * Supplies game object definitions as text, read through the asset loader, and fills a manager's
 * character lists from them. For the lists it finds the "character." resources, has the manager's
 * engine script judge each text, and registers those reported as available.
 */
#include "scripting/StaticGOLoader.h"

#include "scripting/AssetLoader.h"
#include "scripting/ScriptingManager.h"
#include "util/Utils.h"

#include <eng/File>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <GameContract/Asset.h>

#include <utility>
#include <vector>

namespace LevelServer {

// The first argument is accepted but not kept.
StaticGOLoader::StaticGOLoader(const eng::Handle<LSInstance>&, const eng::Handle<AssetLoader>& assetLoader)
    : m_assetLoader(assetLoader) {}

StaticGOLoader::~StaticGOLoader() {}

std::string StaticGOLoader::loadSGO(const std::string& name) { return loadText(makeAssetId(name, GameContract::SGO)); }

std::string StaticGOLoader::loadCGO(const std::string& name) { return loadText(makeAssetId(name, GameContract::CGO)); }

std::string StaticGOLoader::loadText(const GameContract::AssetId& id) {
    const std::vector<unsigned char> bytes = m_assetLoader->load(id);
    // Bytes are copied one for one, zeros included, without decoding.
    return std::string(bytes.begin(), bytes.end());
}

void StaticGOLoader::setScriptingManager(const eng::Handle<ScriptingManager>& manager) {
    std::vector<eng::Handle<eng::ResourceSource> > sources;
    eng::ResourceLocatorTool::locateAll(RESOURCE_SGO, sources, "character.");
    // Gathered first and added after the loop, so an exception from a query leaves the manager's
    // lists unchanged.
    std::vector<std::pair<std::string, bool> > available;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string id = eng::baseName(eng::simplifyPath(sources[i]->getName()));
        const std::string text = loadText(makeAssetId(id, GameContract::SGO));
        // Reset for each source, because the query leaves a flag alone when the script returns no
        // boolean.
        bool starting = false;
        bool isAvailable = false;
        manager->getCharacterMetadata(id, text, starting, isAvailable);
        if (isAvailable)
            available.push_back(std::make_pair(id, starting));
    }
    for (size_t i = 0; i < available.size(); ++i)
        manager->addCharacter(available[i].first, available[i].second);
}

} // namespace LevelServer
