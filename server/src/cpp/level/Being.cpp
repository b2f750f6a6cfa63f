#include "level/Being.h"

namespace LevelServer {

Being::Being(const EntityBuilder& builder) : Entity(builder) {}

Being::~Being() {}

bool Being::isAlive() const { return true; }

} // namespace LevelServer
