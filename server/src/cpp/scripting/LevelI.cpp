#include "scripting/LevelI.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaInvocation.h"
#include "scripting/ScriptingManager.h"
#include "util/GameTaskQueue.h"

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

bool LevelI::isMonsterMovementEnabled() const { return true; }

bool LevelI::isAnyPlayerWithin(float, const glm::vec3&) const { return false; }

std::string LevelI::generateId() { return m_idGenerator.next(); }

std::string LevelI::getLevelName() const { return std::string(); }

eng::Handle<ScriptingManager> LevelI::getScriptingManager() const { return eng::Handle<ScriptingManager>(); }

eng::Handle<GameTaskQueue> LevelI::getTaskQueue() const { return eng::Handle<GameTaskQueue>(); }

void LevelI::abortResurrect(const eng::Handle<Character>&) {}

void LevelI::cancelResurrectionsOf(const eng::Handle<Character>&) {}

} // namespace LevelServer
