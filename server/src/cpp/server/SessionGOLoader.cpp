#include "server/SessionGOLoader.h"

#include "lua/LuaState.h"
#include "scripting/ScriptingManager.h"
#include "session/Metadata.h"
#include "util/Utils.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/StringUtil>

#include <GameContract/Asset.h>

#include <vector>

namespace SessionServer {

namespace {

// Every message of the instance's loading is the instance's own.
eng::Logger sessionGOLoaderLogger("com.corvane.server.session.SSInstance", "server/src/cpp/server/SSInstance");

// The asset ids of the server game-object scripts whose names begin with `prefix`, in the
// order the locators list them.
std::vector<std::string> listScripts(const std::string& prefix) {
    std::vector<eng::Handle<eng::ResourceSource> > sources;
    eng::ResourceLocatorTool::locateAll(LevelServer::RESOURCE_SGO, sources, prefix);
    std::vector<std::string> ids;
    for (size_t i = 0; i < sources.size(); ++i)
        ids.push_back(eng::baseName(eng::simplifyPath(sources[i]->getName())));
    return ids;
}

// The whole content of the source. eng::IOException when it delivers fewer bytes than its
// size; the stream's own failures pass out.
std::string readWhole(const eng::Handle<eng::ResourceSource>& source) {
    const eng::Handle<eng::InputStream> stream = source->openStream();
    const int32_t size = stream->size();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    int32_t total = 0;
    while (total < size) {
        const int32_t count = stream->read(&bytes[total], size - total);
        if (count <= 0)
            break;
        total += count;
    }
    if (size < 0 || total < size)
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("couldn't read '%llu' bytes from '%s'",
                                                 static_cast<unsigned long long>(size < 0 ? 0 : size), source),
                               -1);
    return bytes;
}

} // namespace

SessionGOLoader::SessionGOLoader() {}

SessionGOLoader::~SessionGOLoader() {}

std::string SessionGOLoader::loadSGO(const std::string& name) {
    return load(LevelServer::makeAssetId(name, GameContract::SGO));
}

std::string SessionGOLoader::loadCGO(const std::string& name) {
    return load(LevelServer::makeAssetId(name, GameContract::CGO));
}

std::string SessionGOLoader::load(const GameContract::AssetId& id) {
    int resourceType = 0;
    if (id.type == GameContract::SGO) {
        resourceType = LevelServer::RESOURCE_SGO;
    } else if (id.type == GameContract::CGO) {
        resourceType = LevelServer::RESOURCE_CGO;
    } else {
        ENG_LOG_ERROR(sessionGOLoaderLogger, "unsupported asset '%s'", id.name);
        return std::string();
    }
    const eng::Handle<eng::ResourceSource> source = eng::ResourceLocatorTool::locate(resourceType, id.name);
    if (!source) {
        ENG_LOG_ERROR(sessionGOLoaderLogger, "unknown asset '%s'", id.name);
        return std::string();
    }
    try {
        const std::string text = readWhole(source);
        // The engine could ask for a script while the manager is being built, before the
        // instance hands it to this loader: there is nothing to prepare the text with yet.
        if (!m_scriptingManager)
            throw LevelServer::LuaException(__FILE__, __LINE__, "no scripting manager");
        std::vector<GameContract::AssetId> dependents;
        return m_scriptingManager->stripDependents(id, text, dependents);
    } catch (const eng::IOException& e) {
        ENG_LOG_ERROR(sessionGOLoaderLogger, "Failed to read GO '%s'\n%s", id.name, e.message());
    } catch (const eng::ReadException& e) {
        ENG_LOG_ERROR(sessionGOLoaderLogger, "Failed to read GO '%s'\n%s", id.name, e.message());
    } catch (const LevelServer::LuaException& e) {
        ENG_LOG_ERROR(sessionGOLoaderLogger, "Failed to preload GO '%s'\n%s", id.name, e.message());
    }
    return std::string();
}

void SessionGOLoader::setScriptingManager(const eng::Handle<LevelServer::ScriptingManager>& manager) {
    m_scriptingManager = manager;
}

void SessionGOLoader::loadMetadata(const eng::Handle<GameMetadata>& metadata) {
    // Held here: a script may not take the manager away while its answers are read.
    const eng::Handle<LevelServer::ScriptingManager> engine = m_scriptingManager;

    const std::vector<std::string> levels = listScripts("level.");
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string& id = levels[i];
        std::string text;
        bool unlockedByDefault = false;
        bool listed = false;
        engine->getLevelMetadata(id, loadSGO(id), text, unlockedByDefault, listed);
        if (listed)
            metadata->addLevel(id.substr(6), text, unlockedByDefault, listed);
    }

    const std::vector<std::string> characters = listScripts("character.");
    for (size_t i = 0; i < characters.size(); ++i) {
        CharacterEntry character;
        character.id = characters[i];
        engine->getCharacterMetadata(character.id, loadSGO(character.id), character.starting, character.available);
        if (character.available)
            metadata->addCharacter(character);
    }

    const std::vector<std::string> relics = listScripts("relic.");
    for (size_t i = 0; i < relics.size(); ++i) {
        const std::string& id = relics[i];
        // Test relics exist only for tests of the content: never loaded, never listed.
        if (eng::startsWith(id, "relic.TEST."))
            continue;
        bool hidden = false;
        engine->getRelicMetadata(id, loadSGO(id), hidden);
        if (!hidden)
            metadata->addRelic(id);
    }

    const std::vector<std::string> coinPacks = listScripts("coins.");
    for (size_t i = 0; i < coinPacks.size(); ++i) {
        int coins = 0;
        engine->getCoinsMetadata(coinPacks[i], loadSGO(coinPacks[i]), coins);
        metadata->addCoinPack(coinPacks[i], coins);
    }

    std::vector<int> costs;
    try {
        engine->getUpgradeCosts("config.upgrades", loadSGO("config.upgrades"), costs);
    } catch (const LevelServer::LuaException& e) {
        // Without content there is no script engine to ask: the catalogue stays without upgrade
        // costs and the server starts all the same.
        ENG_LOG_ERROR(sessionGOLoaderLogger, "No upgrade costs: %s", e.message());
        return;
    }
    metadata->setUpgradeCosts(std::vector<int32_t>(costs.begin(), costs.end()));
}

} // namespace SessionServer
