// The level server's game-object loader: definitions are the SGO and CGO assets of the local
// content, read through the level-server instance's asset loader. The level manager makes one
// per level, hands it to the level's scripting manager and then calls setScriptingManager.
#ifndef LEVELSERVER_SCRIPTING_STATICGOLOADER_H
#define LEVELSERVER_SCRIPTING_STATICGOLOADER_H

#include "scripting/AbstractGOLoader.h"

#include <eng/Handle>

#include <string>

namespace GameContract {
struct AssetId;
}

namespace LevelServer {

class AssetLoader;
class LSInstance;

class StaticGOLoader : public AbstractGOLoader {
public:
    // Only the asset loader is used; the instance is the one it belongs to.
    StaticGOLoader(const eng::Handle<LSInstance>& instance, const eng::Handle<AssetLoader>& assetLoader);
    ~StaticGOLoader() override;

    // The text of the asset (name, SGO) or (name, CGO); "" for an asset that is not there.
    std::string loadSGO(const std::string& name) override;
    std::string loadCGO(const std::string& name) override;
    // The asset's bytes as text, zero bytes included.
    std::string loadText(const GameContract::AssetId& id);

    // Asks the manager's engine about every "sgo/character.*" entry of the content and adds
    // the characters it declares available to the manager's character set. A failure
    // (logged by the manager) passes out, and nothing is added then.
    void setScriptingManager(const eng::Handle<ScriptingManager>& manager) override;

private:
    eng::Handle<AssetLoader> m_assetLoader;
};

} // namespace LevelServer

#endif
