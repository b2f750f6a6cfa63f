#include "level/Being.h"

#include "level/Path.h"

namespace LevelServer {

Being::Being(const EntityBuilder& builder) : Entity(builder) {}

Being::~Being() {}

bool Being::isAlive() const { return true; }

void Being::updateSpeed(const eng::Handle<LuaBatchRequest>&, float) {}

bool Being::consumeTeleported() { return false; }

} // namespace LevelServer
