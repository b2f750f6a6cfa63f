#include "level/Character.h"

namespace LevelServer {

Character::Character(const EntityBuilder& builder) : Being(builder) {}

Character::~Character() {}

} // namespace LevelServer
