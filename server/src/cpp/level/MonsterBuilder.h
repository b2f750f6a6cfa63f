// What a monster is built from: the being's part (moving as the monster kind of the grid), the
// level's task queue (its clock times the monster's moves, its worker ends wander pauses), the
// spawn it came from, and the steering numbers that its script sets through the Lua class
// "MonsterBuilder". A number the script never sets is 0; vulnerable starts false, the evil
// alignment true and the publish distance 5.
//
// The level loads the builder's script (kind "monster", named by the game-object id, with the
// overrides text) and, when it loaded, builds the monster. Used on the level's task-queue
// thread only.
#ifndef LEVELSERVER_LEVEL_MONSTERBUILDER_H
#define LEVELSERVER_LEVEL_MONSTERBUILDER_H

#include "level/Being.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>

namespace LevelServer {

class GameTaskQueue;
class LuaInvocation;
class Monster;
class MonsterScriptedObject;

class MonsterBuilder : public BeingBuilder {
public:
    // An empty task queue is the null-handle failure.
    MonsterBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                   const eng::Handle<PathFinder>& pathFinder, const eng::Handle<GameTaskQueue>& taskQueue,
                   const std::string& id, const std::string& eid, const std::string& sgoId, const glm::vec3& position,
                   float orientation, const std::string& spawnAnimation, float spawnDuration,
                   const std::string& parentSpawn, const std::string& parentBeing, const std::string& overrides);
    ~MonsterBuilder() override;

    // Asks the loader for the script of kind "monster" named by the game-object id, with the
    // overrides text.
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new MonsterScriptedObject, replacing an earlier one.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;

    eng::Handle<Monster> build();

    const eng::Handle<GameTaskQueue>& getTaskQueue() const { return m_taskQueue; }
    const std::string& getParentSpawn() const { return m_parentSpawn; }
    const std::string& getParentBeing() const { return m_parentBeing; }
    const glm::vec3& getSpawnPosition() const { return m_spawnPosition; }
    const std::string& getSpawnAnimation() const { return m_spawnAnimation; }
    float getSpawnDuration() const { return m_spawnDuration; }
    const eng::Handle<MonsterScriptedObject>& getScriptedObject() const { return m_scriptedObject; }

    float getMaxAcceleration() const { return m_maxAcceleration; }
    void setMaxAcceleration(float value) { m_maxAcceleration = value; }
    float getMinPursuitRange() const { return m_minPursuitRange; }
    void setMinPursuitRange(float value) { m_minPursuitRange = value; }
    float getMaxPursuitRange() const { return m_maxPursuitRange; }
    void setMaxPursuitRange(float value) { m_maxPursuitRange = value; }
    float getDodgeAmplitude() const { return m_dodgeAmplitude; }
    void setDodgeAmplitude(float value) { m_dodgeAmplitude = value; }
    float getDodgeFrequency() const { return m_dodgeFrequency; }
    void setDodgeFrequency(float value) { m_dodgeFrequency = value; }
    float getWeightSeparation() const { return m_weightSeparation; }
    void setWeightSeparation(float value) { m_weightSeparation = value; }
    float getWeightWander() const { return m_weightWander; }
    void setWeightWander(float value) { m_weightWander = value; }
    float getWeightSeek() const { return m_weightSeek; }
    void setWeightSeek(float value) { m_weightSeek = value; }
    float getWeightArrive() const { return m_weightArrive; }
    void setWeightArrive(float value) { m_weightArrive = value; }
    float getWeightPursuit() const { return m_weightPursuit; }
    void setWeightPursuit(float value) { m_weightPursuit = value; }
    float getWeightFlee() const { return m_weightFlee; }
    void setWeightFlee(float value) { m_weightFlee = value; }
    bool isVulnerable() const { return m_vulnerable; }
    void setVulnerable(bool value) { m_vulnerable = value; }
    bool isAlignmentEvil() const { return m_alignmentIsEvil; }
    void setAlignmentIsEvil(bool value) { m_alignmentIsEvil = value; }
    float getPublishDistance() const { return m_publishDistance; }
    void setPublishDistance(float value) { m_publishDistance = value; }

    static LuaInvocation* luaMethods[];

private:
    eng::Handle<GameTaskQueue> m_taskQueue;
    std::string m_parentSpawn;
    std::string m_parentBeing;
    glm::vec3 m_spawnPosition;
    std::string m_spawnAnimation;
    float m_spawnDuration;
    float m_maxAcceleration;
    float m_minPursuitRange;
    float m_maxPursuitRange;
    float m_dodgeAmplitude;
    float m_dodgeFrequency;
    float m_weightSeparation;
    float m_weightWander;
    float m_weightSeek;
    float m_weightArrive;
    float m_weightPursuit;
    float m_weightFlee;
    bool m_vulnerable;
    bool m_alignmentIsEvil;
    float m_publishDistance;
    eng::Handle<MonsterScriptedObject> m_scriptedObject;
};

} // namespace LevelServer

#endif
