// A player's presence in a level: a being tied to one player. Only what the scene and its
// entity nodes ask of a character is declared so far.
#ifndef LEVELSERVER_LEVEL_CHARACTER_H
#define LEVELSERVER_LEVEL_CHARACTER_H

#include "level/Being.h"

namespace LevelServer {

class Character : public Being {
public:
    explicit Character(const EntityBuilder& builder);
    ~Character() override;
};

} // namespace LevelServer

#endif
