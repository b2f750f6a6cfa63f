// The level servant, as far as scripts see it so far: a bound class "LevelI" without methods,
// which builders hand to scripts through "getLevel" and the scripting manager passes to the
// script engine's activation calls. The level services complete it.
//
// The level's scene asks two things of its level on every tick (levelscene/Scene.h): the level
// script's companion, whose "tick" it calls and whose script object receives the listener
// batches, and the flush of the level topic's subscribers. This base has neither: no script
// and no topic to flush. The level's view asks it for the level-wide part of a new
// subscriber's snapshot (listeners/Views.h).
#ifndef LEVELSERVER_SCRIPTING_LEVELI_H
#define LEVELSERVER_SCRIPTING_LEVELI_H

#include "util/Utils.h"

#include <eng/Handle>

#include <string>

namespace LevelServer {

class Character;
class GameTaskQueue;
class LevelScriptedObject;
class LuaInvocation;
class ScriptingManager;
class SubscriberInitializer;

class LevelI : public virtual EngObject {
public:
    LevelI();
    ~LevelI() override;
    LevelI(const LevelI&) = delete;
    LevelI& operator=(const LevelI&) = delete;

    // The level script's companion, or null before the level has one; not counted.
    virtual LevelScriptedObject* getScriptedObject();
    // Makes the level's topic send every subscriber the updates queued for it.
    virtual void flushTopic();
    // Fills the level-wide fields of a new subscriber's snapshot (effects, auras, camera,
    // destroyed props, countdown, joinable) from the level's state. This base keeps none of that
    // state and leaves the fields as they are.
    virtual void describeState(SubscriberInitializer& initializer);
    // Whether the level's monsters may move under their steering (scripts switch it off and on;
    // on at the start). This base always lets them.
    virtual bool isMonsterMovementEnabled() const;
    // Whether some player's character stands closer than `distance` to the position; monsters
    // far from every player publish their moves less often. False without players, as here.
    virtual bool isAnyPlayerWithin(float distance, const glm::vec3& position) const;

    // What the level's player characters ask of their level.
    //
    // The next id of the level's own id generator; ids are unique within one level.
    virtual std::string generateId();
    // The level's name (its description's name); "" for this base.
    virtual std::string getLevelName() const;
    // The level's own Lua state; empty for this base.
    virtual eng::Handle<ScriptingManager> getScriptingManager() const;
    // The queue on which every task of the level runs; empty for this base.
    virtual eng::Handle<GameTaskQueue> getTaskQueue() const;
    // A character that is killed stops reviving anybody; nothing for this base.
    virtual void abortResurrect(const eng::Handle<Character>& reviver);
    // A character that is resurrected is no longer anybody's target; nothing for this base.
    virtual void cancelResurrectionsOf(const eng::Handle<Character>& target);

    static LuaInvocation* luaMethods[];

private:
    IdGenerator m_idGenerator;
};

} // namespace LevelServer

#endif
