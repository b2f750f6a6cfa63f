// A monster: a being steered by its AI. Only what the entities, the scene and its entity nodes
// ask of a monster is declared so far.
#ifndef LEVELSERVER_LEVEL_MONSTER_H
#define LEVELSERVER_LEVEL_MONSTER_H

#include "level/Being.h"

namespace LevelServer {

class Monster : public Being {
public:
    explicit Monster(const EntityBuilder& builder);
    ~Monster() override;
};

} // namespace LevelServer

#endif
