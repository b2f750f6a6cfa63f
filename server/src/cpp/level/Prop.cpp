#include "level/Prop.h"

namespace LevelServer {

Prop::Prop(const EntityBuilder& builder) : Entity(builder) {}

Prop::~Prop() {}

void Prop::describeTo(SubscriberInitializer&) {}

} // namespace LevelServer
