// Where scripts and the scripting manager get the text of game-object definitions: server
// game objects (SGO) and client game objects (CGO). The level server's loader is
// StaticGOLoader; the session service has its own.
//
// Scripts see the class "GOLoader" (methods "loadSGO" and "loadCGO"), which they cannot
// construct; they reach the manager's loader through kvx.loadsgo and kvx.loadcgo.
#ifndef LEVELSERVER_SCRIPTING_ABSTRACTGOLOADER_H
#define LEVELSERVER_SCRIPTING_ABSTRACTGOLOADER_H

#include <eng/Handle>

#include <string>

namespace LevelServer {

class LuaInvocation;
class ScriptingManager;

class AbstractGOLoader : public virtual EngObject {
public:
    ~AbstractGOLoader() override;

    // The text of the definition of that name. Implementations may throw; a script calling
    // through kvx gets the exception's message as a Lua error.
    virtual std::string loadSGO(const std::string& name) = 0;
    virtual std::string loadCGO(const std::string& name) = 0;
    // Called once by the owner right after it has built the scripting manager over this
    // loader.
    virtual void setScriptingManager(const eng::Handle<ScriptingManager>& manager) = 0;

    static LuaInvocation* luaMethods[];
};

} // namespace LevelServer

#endif
