// The base of the builders of entities: what every entity is built with beyond its script,
// which is its total health. Scripts set it through "setTotalHealth"; a builder whose script
// never does builds an entity with a total health of 0.
#ifndef LEVELSERVER_LEVEL_ENTITYBUILDER_H
#define LEVELSERVER_LEVEL_ENTITYBUILDER_H

#include "scripting/Scriptable.h"

#include <cstdint>

namespace LevelServer {

class LuaInvocation;

class EntityBuilder : public ScriptableBuilder {
public:
    explicit EntityBuilder(const eng::Handle<LevelI>& level);
    ~EntityBuilder() override;

    EntityBuilder(const EntityBuilder&) = delete;
    EntityBuilder& operator=(const EntityBuilder&) = delete;

    int32_t getTotalHealth() const { return m_totalHealth; }
    void setTotalHealth(int32_t totalHealth) { m_totalHealth = totalHealth; }

    // Lua "EntityBuilder": setTotalHealth.
    static LuaInvocation* luaMethods[];

protected:
    int32_t m_totalHealth;
};

} // namespace LevelServer

#endif
