// A monster: a being steered by its AI. Only what the entities, the scene and its entity nodes
// ask of a monster is declared so far.
#ifndef LEVELSERVER_LEVEL_MONSTER_H
#define LEVELSERVER_LEVEL_MONSTER_H

#include "level/Being.h"

namespace LevelServer {

class SubscriberInitializer;

class Monster : public Being {
public:
    explicit Monster(const EntityBuilder& builder);
    ~Monster() override;

    // Adds the monster's record (its MonsterInfo) to a new subscriber's snapshot; the monster's
    // view asks when a player subscribes. The record comes with the monster's own state: nothing
    // is added before.
    virtual void describeTo(SubscriberInitializer& initializer);
};

} // namespace LevelServer

#endif
