// The session service's game-object loader: it reads server (SGO) and client (CGO) game-object
// scripts straight from the resource locators (types 104 and 103), has the script engine
// strip their dependents, and fills the game's catalogue from the catalogue scripts.
//
// Used only while the session-server instance is built, together with a scripting manager
// made for that purpose; the two hold each other until the instance clears the loader's
// manager.
#ifndef SESSIONSERVER_SERVER_SESSIONGOLOADER_H
#define SESSIONSERVER_SERVER_SESSIONGOLOADER_H

#include "scripting/AbstractGOLoader.h"

#include <eng/Handle>

#include <string>

namespace GameContract {
struct AssetId;
}

namespace SessionServer {

class GameMetadata;

class SessionGOLoader : public LevelServer::AbstractGOLoader {
public:
    SessionGOLoader();
    ~SessionGOLoader() override;

    // The script text, as the engine's stripDependents prepares it. Never throws: a script
    // that is missing, cannot be read whole, or that the engine cannot prepare is logged and
    // gives "".
    std::string loadSGO(const std::string& name) override;
    std::string loadCGO(const std::string& name) override;
    // Replaces the manager whose engine prepares the scripts; an empty handle lets go of it.
    void setScriptingManager(const eng::Handle<LevelServer::ScriptingManager>& manager) override;

    // Asks the engine about every catalogue script and records what it answers: levels
    // ("level.*", recorded when listed), characters ("character.*", when available), relics
    // ("relic.*" but "relic.TEST.*", listed unless the engine hides them), coin packs
    // ("coins.*") and the upgrade costs ("config.upgrades"). An engine failure
    // (LevelServer::LuaException, logged by the manager) stops the loading and passes out.
    void loadMetadata(const eng::Handle<GameMetadata>& metadata);

private:
    std::string load(const GameContract::AssetId& id);

    eng::Handle<LevelServer::ScriptingManager> m_scriptingManager;
};

} // namespace SessionServer

#endif
