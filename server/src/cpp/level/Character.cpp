#include "level/Character.h"

namespace LevelServer {

Character::Character(const EntityBuilder& builder) : Being(builder) {}

Character::~Character() {}

void Character::describeTo(SubscriberInitializer&) {}

std::vector<glm::vec3> Character::takeLastTrail() {
    std::vector<glm::vec3> trail;
    trail.swap(m_lastTrail);
    return trail;
}

} // namespace LevelServer
