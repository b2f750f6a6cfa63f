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

#include <eng/Handle>

namespace LevelServer {

class LevelScriptedObject;
class LuaInvocation;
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

    static LuaInvocation* luaMethods[];
};

} // namespace LevelServer

#endif
