// The scripted companions of the level's objects: the one way native level code calls into an
// object's Lua script instance.
//
// Each operation calls the instance's function of the same name (a fixed Lua name), with the
// instance as self followed by the operation's arguments, and reads a result where there is
// one. A Lua failure never escapes: a missing function, a Lua error, a result of the wrong type
// or a closed Lua state is logged at Error ("LuaException\n" and the exception) and the
// operation returns its neutral result (nothing, "", an empty list, false). The Lua stack is
// left as it was found.
//
// Arguments reach Lua as: strings as strings (up to a first zero byte), flags as booleans,
// counts and amounts as numbers, the ability index and the tick's milliseconds as integers,
// positions as script Vector objects (the global "Vector"), level objects as their bound Lua
// objects (nil for none), and ability targets as a table of tables
//     { id = "...", timeToHit = seconds, splashTargets = { "...", ... } }.
//
// Each scripted object holds its script instance (a LuaValueProxy) and so the scripting
// manager, but not the manager's Lua state: once the manager has closed it, every operation
// logs "LuaState Closed" and returns its neutral result. An empty script handle is the
// null-handle failure. Used on the level server's task-queue thread only.
#ifndef LEVELSERVER_SCRIPTING_SCRIPTEDOBJECT_H
#define LEVELSERVER_SCRIPTING_SCRIPTEDOBJECT_H

#include <eng/Handle>

#include <glm/fwd.hpp>

#include <string>
#include <vector>

namespace GameContract {
struct HitInfo;
}

namespace LevelServer {

class LuaValueProxy;
class Scriptable;

class ScriptedObject : public virtual EngObject {
public:
    explicit ScriptedObject(const eng::Handle<LuaValueProxy>& script);
    ~ScriptedObject() override;
    ScriptedObject(const ScriptedObject&) = delete;
    ScriptedObject& operator=(const ScriptedObject&) = delete;

    const eng::Handle<LuaValueProxy>& getScript() const { return m_script; }

    // "initialize" with the native object that the script belongs to.
    virtual void initialize(const eng::Handle<Scriptable>& object);
    // "describe" → a string; "" on failure.
    virtual std::string describe();
    // "getSGO" → a string; "" on failure.
    virtual std::string getSGO();
    // "getHighlightLinks" → a table read as a list of strings; empty on failure.
    virtual std::vector<std::string> getHighlightLinks();

private:
    eng::Handle<LuaValueProxy> m_script;
};

class LevelScriptedObject : public ScriptedObject {
public:
    explicit LevelScriptedObject(const eng::Handle<LuaValueProxy>& script) : ScriptedObject(script) {}

    void confirmResultHit(const std::string& resultId, bool hit, int currentHealth);
    void restoreFromCheckpoint(int checkpoint);
    void setDifficulty(int difficulty);
    void startMonsterAi();
    void finishLevel();
    void unlock();
    // The milliseconds since the previous tick, passed as a Lua integer.
    void tick(int elapsedMilliseconds);
};

class EntityScriptedObject : public ScriptedObject {
public:
    explicit EntityScriptedObject(const eng::Handle<LuaValueProxy>& script) : ScriptedObject(script) {}

    virtual void kill(bool flag);
    virtual void directMoveFinished();
};

class MonsterScriptedObject : public EntityScriptedObject {
public:
    explicit MonsterScriptedObject(const eng::Handle<LuaValueProxy>& script) : EntityScriptedObject(script) {}
};

class PropScriptedObject : public EntityScriptedObject {
public:
    explicit PropScriptedObject(const eng::Handle<LuaValueProxy>& script) : EntityScriptedObject(script) {}

    virtual void activate();
    // The picking character, nil when there is none.
    virtual void pickup(const eng::Handle<Scriptable>& character);
};

class SceneObjectScriptedObject : public EntityScriptedObject {
public:
    explicit SceneObjectScriptedObject(const eng::Handle<LuaValueProxy>& script) : EntityScriptedObject(script) {}

    virtual void finishedMove();
};

class CharacterScriptedObject : public EntityScriptedObject {
public:
    explicit CharacterScriptedObject(const eng::Handle<LuaValueProxy>& script) : EntityScriptedObject(script) {}

    virtual void deactivate();
    virtual void dumpState(const std::string& text);
    virtual void interact(const std::string& objectId);
    // Passes the ability index, the variation, the targets, the pick position and the last of
    // the actor positions (nil when there is none).
    virtual void performAbility(unsigned char abilityIndex, const std::string& variation,
                                const std::vector<GameContract::HitInfo>& targets, const glm::vec3& pickPosition,
                                const std::vector<glm::vec3>& actorPositions);
    virtual void setAbilityMode(unsigned char abilityIndex, const glm::vec3& actorPosition, bool active);
    virtual void ping();
    virtual void publishGoalState();
    virtual void restore(bool flag);
    virtual void resurrect(const std::string& first, const glm::vec3& position, const std::string& second);
    virtual void resurrectFinished();
    virtual void setStatus(const std::string& status);
    virtual void slashCommand(const std::string& command);
    // The words of a chat command, the command word first, as a Lua array of strings.
    virtual void slashCommand(const std::vector<std::string>& words);
    virtual void updateOngoingAbility(const std::vector<GameContract::HitInfo>& targets, unsigned char abilityIndex,
                                      const glm::vec3& pickPosition);
    virtual void endOngoingAbility(unsigned char abilityIndex);
    // "usePowerup" → a boolean (nil is a type mismatch); false on failure.
    virtual bool usePowerup();
    virtual void cameraPanArrived(const std::string& name);
    virtual void cameraPanReturned(const std::string& name);
    virtual void swap(bool flag);
    virtual void auraEnter(const std::string& auraId);
    virtual void auraLeave(const std::string& auraId);
    virtual void setRooted(bool rooted);
    virtual void achieve(const std::string& achievement);
    virtual void removeConsumable(const std::string& consumable);
};

} // namespace LevelServer

#endif
