// The base of every simulated level object that has health and a place in the world: beings
// (characters and monsters), props and scene objects.
//
// An entity adds to the scriptable base a two-number health model and the interface that the
// scene, the listeners, the views and the monster AI use on any entity. Positions, speeds and
// the rest are answered by the derived classes; health is the only state kept here.
//
// Health reaches the players only through the entity's view: setHealth and setCurrentHealth
// store the numbers, then call publishHealth or publishCurrentHealth, which each derived class
// hands to its view (an entity without a view publishes nothing).
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_ENTITY_H
#define LEVELSERVER_LEVEL_ENTITY_H

#include "scripting/Scriptable.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace LevelServer {

class EntityBuilder;
class LuaInvocation;
class Monster;

class Entity : public Scriptable {
public:
    // Total and current health both start at the builder's total health.
    explicit Entity(const EntityBuilder& builder);
    ~Entity() override;

    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Unit facing vector (sin a, 0, cos a) of the facing angle a.
    virtual glm::vec3 getHeading() const = 0;
    // Yaw in radians.
    virtual float getOrientation() const = 0;
    virtual glm::vec3 getPosition() const = 0;
    // Where the entity was last known to be; characters answer the position their player last
    // reported, every other entity its position.
    virtual glm::vec3 getLastKnownPosition() const;
    // The collision radius.
    virtual float getSize() const = 0;
    virtual float getCurrentSpeed() const;
    virtual glm::vec3 getVelocity() const;
    virtual bool isMoving() const;
    virtual bool isFlying() const;
    virtual bool isTargetable() const = 0;
    // Where `monster` should stand to attack this entity from `range`. Only characters keep real
    // combat positions; by default every monster is handed the entity's own position, whatever
    // the range, and the answer is true.
    virtual bool claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position);
    // Gives back what claimCombatSlot handed `monster`; nothing by default.
    virtual void releaseCombatSlot(const eng::Handle<Monster>& monster);
    // Stores both numbers (arguments in the order total, current), then publishHealth once.
    virtual void setHealth(int32_t total, int32_t current);
    // Stores the current health unclamped (total health untouched), then
    // publishCurrentHealth(reason).
    virtual void setCurrentHealth(int32_t current, const std::string& reason);
    // Hand both health numbers to the entity's view, or nothing without a view.
    virtual void publishHealth() = 0;
    // Hand the current health and the reason of its change to the entity's view, or nothing.
    virtual void publishCurrentHealth(const std::string& reason) = 0;

    int32_t getTotalHealth() const { return m_totalHealth; }
    int32_t getCurrentHealth() const { return m_currentHealth; }

    // Lua "Entity": getPosition, releaseCombatSlot, setCurrentHealth, setHealth.
    static LuaInvocation* luaMethods[];

protected:
    int32_t m_totalHealth;
    int32_t m_currentHealth;
};

} // namespace LevelServer

#endif
