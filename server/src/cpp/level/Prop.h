// A prop: a pickup, a breakable or a piece of loot lying in the level. Only what the scene and
// its entity nodes ask of a prop is declared so far.
#ifndef LEVELSERVER_LEVEL_PROP_H
#define LEVELSERVER_LEVEL_PROP_H

#include "level/Entity.h"

namespace LevelServer {

class SubscriberInitializer;

class Prop : public Entity {
public:
    explicit Prop(const EntityBuilder& builder);
    ~Prop() override;

    // Adds the prop's record (its PropInfo, while the prop is active and not embedded) to a new
    // subscriber's snapshot; the prop's view asks when a player subscribes. The record comes with
    // the prop's own state: nothing is added before.
    virtual void describeTo(SubscriberInitializer& initializer);
};

} // namespace LevelServer

#endif
