#include "level/Monster.h"

namespace LevelServer {

Monster::Monster(const EntityBuilder& builder) : Being(builder) {}

Monster::~Monster() {}

void Monster::describeTo(SubscriberInitializer&) {}

} // namespace LevelServer
