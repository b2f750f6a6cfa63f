/*
 * Keeps an entity's two health numbers and supplies the defaults of one that stands still on the
 * ground. The builder's total health seeds both numbers, and later changes are stored first and
 * then published through the derived class. The Lua tables expose part of this to scripts.
 */
#include "level/Entity.h"

#include "level/EntityBuilder.h"
#include "level/EntityTraits.h"
#include "level/Monster.h"
#include "lua/LuaInvocation.h"

namespace LevelServer {

LuaInvocation* Entity::luaMethods[] = {
    luaMethod("getPosition", &Entity::getPosition),
    luaMethod("releaseCombatSlot", &Entity::releaseCombatSlot),
    luaMethod("setCurrentHealth", &Entity::setCurrentHealth),
    luaMethod("setHealth", &Entity::setHealth),
    nullptr};

// Scripts write straight into the builder's field, which counts only until the entity is
// constructed, as the constructor copies it.
LuaInvocation* EntityBuilder::luaMethods[] = {
    new LuaInvocationSetT<EntityBuilder, int32_t>("totalHealth", &EntityBuilder::m_totalHealth),
    nullptr};

namespace {

// Neither class is built from scripts.
LuaAdapter<EntityTraits> entityAdapter;
LuaAdapter<EntityBuilderTraits> entityBuilderAdapter;

} // namespace

Entity::Entity(const EntityBuilder& builder)
    : Scriptable(builder), m_totalHealth(builder.getTotalHealth()), m_currentHealth(builder.getTotalHealth()) {}

Entity::~Entity() {}

glm::vec3 Entity::getLastKnownPosition() const { return getPosition(); }

float Entity::getCurrentSpeed() const { return 0.0f; }

glm::vec3 Entity::getVelocity() const { return glm::vec3(0.0f); }

bool Entity::isMoving() const { return false; }

bool Entity::isFlying() const { return false; }

bool Entity::claimCombatSlot(const eng::Handle<Monster>&, float, glm::vec3& position) {
    position = getPosition();
    return true;
}

void Entity::releaseCombatSlot(const eng::Handle<Monster>&) {}

// Both numbers are stored before publishing because publishHealth takes no arguments and must find
// them already updated.
void Entity::setHealth(int32_t total, int32_t current) {
    m_currentHealth = current;
    m_totalHealth = total;
    publishHealth();
}

void Entity::setCurrentHealth(int32_t current, const std::string& reason) {
    m_currentHealth = current;
    publishCurrentHealth(reason);
}

EntityBuilder::EntityBuilder(const eng::Handle<LevelI>& level) : ScriptableBuilder(level), m_totalHealth(0) {}

EntityBuilder::~EntityBuilder() {}

} // namespace LevelServer
