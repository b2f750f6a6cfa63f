#include "scripting/AbstractGOLoader.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"

namespace LevelServer {

namespace {

class AbstractGOLoaderTraits : public LuaEngineObjectTraits {
public:
    typedef AbstractGOLoader Class;
    const char* className() const override { return "GOLoader"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(AbstractGOLoader::luaMethods); }
};

// No Lua constructor: a loader built from Lua would have nothing behind it, so "new" is a Lua
// error.
LuaAdapter<AbstractGOLoaderTraits> goLoaderAdapter;

} // namespace

LuaInvocation* AbstractGOLoader::luaMethods[] = {
    new LuaInvocationT1<AbstractGOLoader, std::string, const std::string&>("loadCGO", &AbstractGOLoader::loadCGO),
    new LuaInvocationT1<AbstractGOLoader, std::string, const std::string&>("loadSGO", &AbstractGOLoader::loadSGO),
    nullptr};

AbstractGOLoader::~AbstractGOLoader() {}

} // namespace LevelServer
