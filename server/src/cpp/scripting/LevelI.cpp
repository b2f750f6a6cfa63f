#include "scripting/LevelI.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"

namespace LevelServer {

namespace {

class LevelITraits : public LuaEngineObjectTraits {
public:
    typedef LevelI Class;
    const char* className() const override { return "LevelI"; }
    void getMethods(LuaMethodArrays& arrays) const override { arrays.push_back(LevelI::luaMethods); }
};

// Levels are made by the level manager only: scripts cannot construct one.
LuaAdapter<LevelITraits> levelAdapter;

} // namespace

LuaInvocation* LevelI::luaMethods[] = {nullptr};

LevelI::LevelI() {}

LevelI::~LevelI() {}

LevelScriptedObject* LevelI::getScriptedObject() { return nullptr; }

void LevelI::flushTopic() {}

void LevelI::describeState(SubscriberInitializer&) {}

} // namespace LevelServer
