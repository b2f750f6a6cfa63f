/*
 * Collects what a monster needs before it exists and then creates it. The constructor takes
 * identity, place and spawn data and sets starting values for the steering and visibility
 * settings, which the Lua table exposes by name. requestScript passes the builder itself to the
 * loader, onScriptLoaded wraps the resulting script, and build constructs the monster from the
 * builder's state. Settings and script therefore have to be in place before build is called.
 */
#include "level/MonsterBuilder.h"

#include "level/Monster.h"
#include "lua/LuaInvocation.h"
#include "pathfinder/PathFinder.h"
#include "scripting/ScriptedObject.h"
#include "util/GameTaskQueue.h"

namespace LevelServer {

// Binds each Lua name to a builder member. The Set entries cover tunable settings, the Get entries
// spawn data. The table carries no count, so the closing nullptr marks its end and new entries
// must go before it.
LuaInvocation* MonsterBuilder::luaMethods[] = {
    new LuaInvocationSetT<MonsterBuilder, bool>("vulnerable", &MonsterBuilder::m_vulnerable),
    new LuaInvocationSetT<MonsterBuilder, bool>("alignmentIsEvil", &MonsterBuilder::m_alignmentIsEvil),
    new LuaInvocationSetT<MonsterBuilder, float>("publishDistance", &MonsterBuilder::m_publishDistance),
    new LuaInvocationGetT<MonsterBuilder, std::string>("parentSpawn", &MonsterBuilder::m_parentSpawn),
    new LuaInvocationGetT<MonsterBuilder, std::string>("parentBeing", &MonsterBuilder::m_parentBeing),
    new LuaInvocationGetT<MonsterBuilder, std::string>("spawnAnimation", &MonsterBuilder::m_spawnAnimation),
    new LuaInvocationGetT<MonsterBuilder, float>("spawnDuration", &MonsterBuilder::m_spawnDuration),
    new LuaInvocationGetT<MonsterBuilder, glm::vec3>("spawnPosition", &MonsterBuilder::m_spawnPosition),
    new LuaInvocationSetT<MonsterBuilder, float>("minPursuitRange", &MonsterBuilder::m_minPursuitRange),
    new LuaInvocationSetT<MonsterBuilder, float>("maxPursuitRange", &MonsterBuilder::m_maxPursuitRange),
    new LuaInvocationSetT<MonsterBuilder, float>("dodgeAmplitude", &MonsterBuilder::m_dodgeAmplitude),
    new LuaInvocationSetT<MonsterBuilder, float>("dodgeFrequency", &MonsterBuilder::m_dodgeFrequency),
    new LuaInvocationSetT<MonsterBuilder, float>("maxAcceleration", &MonsterBuilder::m_maxAcceleration),
    new LuaInvocationSetT<MonsterBuilder, float>("weightSeparation", &MonsterBuilder::m_weightSeparation),
    new LuaInvocationSetT<MonsterBuilder, float>("weightWander", &MonsterBuilder::m_weightWander),
    new LuaInvocationSetT<MonsterBuilder, float>("weightSeek", &MonsterBuilder::m_weightSeek),
    new LuaInvocationSetT<MonsterBuilder, float>("weightArrive", &MonsterBuilder::m_weightArrive),
    new LuaInvocationSetT<MonsterBuilder, float>("weightPursuit", &MonsterBuilder::m_weightPursuit),
    new LuaInvocationSetT<MonsterBuilder, float>("weightFlee", &MonsterBuilder::m_weightFlee),
    nullptr};

// The task queue must not be null: its clock is fetched for the base class, before m_taskQueue is
// initialised, which is why the parameter is used there. Ranges, dodge values, acceleration and
// steering weights start at 0, so a behaviour has no weight until one is set. Without other
// settings the monster is invulnerable, evil and has a publish distance of 5 units.
MonsterBuilder::MonsterBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                               const eng::Handle<PathFinder>& pathFinder, const eng::Handle<GameTaskQueue>& taskQueue,
                               const std::string& id, const std::string& eid, const std::string& sgoId,
                               const glm::vec3& position, float orientation, const std::string& spawnAnimation,
                               float spawnDuration, const std::string& parentSpawn, const std::string& parentBeing,
                               const std::string& overrides)
    : BeingBuilder(levelServer, level, pathFinder, id, eid, sgoId, position, orientation, overrides,
                   PathFinder::MONSTER, taskQueue->clock()),
      m_taskQueue(taskQueue), m_parentSpawn(parentSpawn), m_parentBeing(parentBeing), m_spawnPosition(0.0f),
      m_spawnAnimation(spawnAnimation), m_spawnDuration(spawnDuration), m_maxAcceleration(0.0f),
      m_minPursuitRange(0.0f), m_maxPursuitRange(0.0f), m_dodgeAmplitude(0.0f), m_dodgeFrequency(0.0f),
      m_weightSeparation(0.0f), m_weightWander(0.0f), m_weightSeek(0.0f), m_weightArrive(0.0f),
      m_weightPursuit(0.0f), m_weightFlee(0.0f), m_vulnerable(false), m_alignmentIsEvil(true),
      m_publishDistance(5.0f) {}

MonsterBuilder::~MonsterBuilder() {}

// The "monster" kind and m_sgoId select the script. The builder goes along as the last argument so
// that the loaded script can be delivered to onScriptLoaded.
void MonsterBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    loader->loadSGO("monster", m_sgoId, m_extra, this);
}

// Wraps the raw Lua value in the monster-specific script object. A second call replaces the
// earlier wrapper in the builder.
void MonsterBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new MonsterScriptedObject(script);
}

// Every call creates a separate monster from the builder's current state. The caller must
// eventually destroy or despawn it, even if it never spawned, because the monster and its steering
// hold each other until then.
eng::Handle<Monster> MonsterBuilder::build() { return eng::Handle<Monster>(new Monster(*this)); }

} // namespace LevelServer
