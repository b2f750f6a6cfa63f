// The entity that moves: the common base of player characters and monsters.
//
// A being owns a Path, the straight-line mover that knows where the being is at any moment,
// which way it faces and how fast it goes, and through it the level's path-finder grid. On top
// of the path it keeps its size, height, scale and flying flag, a set of named speed factors, a
// stored position (the place of an immobile being) and its view, through which every visible
// change becomes a state update for the players. A being without a view (before it joins the
// level, after it leaves) changes silently.
//
// Speed: the base speed times every named factor, multiplied in name order, is the effective
// speed; it is worked out once per update pass of the scene (updateSpeed), not when a factor is
// added or removed. A factor of exactly 0 stops the being at once.
//
// Forced movement (knock-back, pull-in, push-back, teleport into a shape) gives the abilities'
// scripts the geometry they need; the grid clips every such movement at obstructions.
//
// A being is also what monster steering sees of an entity it pursues (level/SteeringQueries.h):
// its approach position is the combat position that claimCombatSlot hands the monster.
//
// BeingBuilder collects what a being is built from; its derived builders fill it from the level
// data or the player record and run the being's script, which sets the rest through the Lua
// class "BeingBuilder". Every number a script never sets starts at 0, every flag at false.
//
// Lua classes "Being" and "BeingBuilder" (level/BeingTraits.h); scripts construct neither.
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_BEING_H
#define LEVELSERVER_LEVEL_BEING_H

#include "level/Entity.h"
#include "level/EntityBuilder.h"
#include "level/SteeringQueries.h"

#include <GameContract/LevelTypes.h>

#include <eng/Clock>
#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace LevelServer {

class BeingView;
class LevelI;
class LSInstance;
class LuaBatchRequest;
class LuaInvocation;
class Path;
class PathFinder;
class Shape;

class BeingBuilder : public EntityBuilder {
public:
    // Sets the total health to 1. `extra` is the concrete builder's text (a monster's overrides);
    // `movementKind` the path-finder kind the being moves as (PathFinder::EntityType). The clock
    // times the being's moves; an empty one means eng::monotonicClock().
    BeingBuilder(const eng::Handle<LSInstance>& levelServer, const eng::Handle<LevelI>& level,
                 const eng::Handle<PathFinder>& pathFinder, const std::string& id, const std::string& eid,
                 const std::string& sgoId, const glm::vec3& position, float orientation, const std::string& extra,
                 int32_t movementKind, const eng::Handle<eng::Clock>& clock = eng::Handle<eng::Clock>());
    ~BeingBuilder() override;

    // Logs "couldn't load script for being '<id>': <message>" at Error and throws
    // ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;

    // A stat keeps the first value given for its name.
    void setStat(const std::string& name, const std::string& value);

    const eng::Handle<LSInstance>& getLevelServer() const { return m_levelServer; }
    const eng::Handle<PathFinder>& getPathFinder() const { return m_pathFinder; }
    const eng::Handle<eng::Clock>& getClock() const { return m_clock; }
    const glm::vec3& getPosition() const { return m_position; }
    float getOrientation() const { return m_orientation; }
    const std::string& getSgoId() const { return m_sgoId; }
    const std::string& getExtra() const { return m_extra; }
    int32_t getMovementKind() const { return m_movementKind; }
    const std::map<std::string, std::string>& getStats() const { return m_stats; }

    float getScale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }
    bool isImmobile() const { return m_immobile; }
    void setImmobile(bool immobile) { m_immobile = immobile; }
    bool getUseExactPosition() const { return m_useExactPosition; }
    void setUseExactPosition(bool exact) { m_useExactPosition = exact; }
    bool getLockOrientation() const { return m_lockOrientation; }
    void setLockOrientation(bool lock) { m_lockOrientation = lock; }
    float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    float getHeight() const { return m_height; }
    void setHeight(float height) { m_height = height; }
    float getSize() const { return m_size; }
    void setSize(float size) { m_size = size; }
    // Read by the monster builders' scripts; nothing in the server sets it but the owner.
    float getRange() const { return m_range; }
    void setRange(float range) { m_range = range; }
    bool isFlying() const { return m_flying; }
    void setFlying(bool flying) { m_flying = flying; }

    static LuaInvocation* luaMethods[];

protected:
    eng::Handle<LSInstance> m_levelServer;
    eng::Handle<PathFinder> m_pathFinder;
    glm::vec3 m_position;
    float m_orientation;
    std::string m_sgoId;
    std::string m_extra;
    float m_scale;
    int32_t m_movementKind;
    bool m_immobile;
    bool m_useExactPosition;
    bool m_lockOrientation;
    float m_speed;
    std::map<std::string, std::string> m_stats;
    float m_height;
    float m_size;
    float m_range;
    bool m_flying;
    eng::Handle<eng::Clock> m_clock;
};

class Being : public Entity, public virtual SteeringEntity {
public:
    // Places the being (see Being.cpp) and makes its path.
    explicit Being(const BeingBuilder& builder);
    ~Being() override;

    // Entity.
    // The path's facing vector.
    glm::vec3 getHeading() const override;
    // The locked angle while the orientation is locked, else atan2 of the facing's x and z; a
    // result that is not a number gives 0.
    float getOrientation() const override;
    // The stored position of an immobile being, else the path's position now.
    glm::vec3 getPosition() const override;
    float getSize() const override { return m_size; }
    // The path's speed; isMoving answers whether it is above 0.
    float getCurrentSpeed() const override;
    glm::vec3 getVelocity() const override;
    bool isMoving() const override;
    bool isFlying() const override { return m_flying; }
    // SASetHealth / SASetCurrentHealth through the view; nothing without one.
    void publishHealth() override;
    void publishCurrentHealth(const std::string& reason) override;

    // Turns towards the target (at rest and unlocked only), then, with a view, SAAbilityUpdated
    // from the position now.
    virtual void abilityUpdated(unsigned char ability, const glm::vec3& target,
                                const GameContract::ActionResultSeq& results);
    // SAAbilityEnded, with a view.
    virtual void abilityEnded(unsigned char ability);
    // Nothing without a view; else turns towards the target and publishes SAActionPerformed.
    virtual void actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& name, bool flag,
                                 const std::string& text, const GameContract::ActionResultSeq& results);
    // A factor of exactly 0 first stops the being (publishing the stop); the factor takes
    // effect at the next updateSpeed.
    virtual void addSpeedModifier(const std::string& name, float factor);
    virtual void setStoredPosition(const glm::vec3& position);
    // Eye points are raised by 0.9 times the height.
    virtual float getHeight() const;
    virtual eng::Handle<LevelI> getLevel() const;
    virtual float getBaseSpeed() const;
    // The effective speed of the last updateSpeed.
    virtual float getSpeed() const;
    virtual eng::Handle<PathFinder> getPathfinder() const;
    virtual float getScale() const;
    // Characters answer an empty text.
    virtual std::string getSgoId() const;
    // Characters answer whether they are not dead; every other being is alive.
    virtual bool isAlive() const;
    // Whether a jump placed the being since it was last asked; asking clears it.
    virtual bool consumeTeleported();
    // Where a knock-back from `source` over `distance`, turned by `angle` about the vertical,
    // would put the being; the being does not move. See Being.cpp for the check of the result.
    virtual glm::vec3 getKnockbackPosition(const glm::vec3& source, float distance, float angle);
    // The point `distance` from the target on the being's side, as far as it can walk there.
    virtual glm::vec3 getPullInPosition(const glm::vec3& target, float distance);
    // Stops the being, then (unless immobile) places it at the target. Publishes nothing.
    virtual void knockBack(const glm::vec3& target);
    // Unless immobile, places the being 1.5 units short of the target (clipped at obstructions).
    virtual void pullIn(const glm::vec3& target);
    // Places the being `distance` further from the source, clipped at obstructions; publishes
    // the move and answers the new position.
    virtual glm::vec3 pushBack(const glm::vec3& source, float distance);
    virtual void removeSpeedModifier(const std::string& name);
    virtual void setBaseSpeed(float speed);
    // Publishes nothing.
    virtual void setFlying(bool flying);
    // Ends a move under way where the being is now; with `notify`, publishes the stop. Answers
    // whether a move was under way.
    virtual bool stop(bool notify);
    // Stops the being and places it at a random free point of the shape (up to five tries),
    // telling the players with SATeleport; false when every try met a blocked cell. An empty
    // shape is the null-handle failure.
    virtual bool teleport(const eng::Handle<Shape>& shape, float time, bool flag);
    // The being's own work of an update pass of the scene, `dt` seconds after the previous one;
    // its scene node runs it before reading where the being is now. A plain being works out its
    // effective speed; characters and monsters do more.
    virtual void updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt);
    virtual int32_t getMovementKind() const;
    // Publishes the current move.
    virtual void publishMove() = 0;
    // Re-checks the current move against obstructions.
    virtual void clipMove() = 0;
    // Turns towards the target; characters and monsters publish as their own rules say.
    virtual void setOrientation(const glm::vec3& target, bool flag, bool publish) = 0;

    // SteeringEntity.
    float getRadius() const override { return getSize(); }
    const std::string& getEntityId() const override { return getId(); }
    bool isObstructionEntity() const override { return false; }
    // The combat position that claimCombatSlot hands the approaching monster.
    bool getApproachPosition(const eng::Handle<SteeringOwner>& approacher, float range, glm::vec3& out) override;
    void releaseCombatSlot(const eng::Handle<SteeringOwner>& being) override;
    using Entity::releaseCombatSlot;

    // The being's straight-line mover. Its view publishes the being's movement from it.
    const eng::Handle<Path>& getPath() const { return m_path; }
    const eng::Handle<BeingView>& getView() const { return m_view; }
    bool isImmobile() const { return m_immobile; }
    const glm::vec3& getStoredPosition() const { return m_storedPosition; }
    // The factors by name.
    const std::map<std::string, float>& getSpeedModifiers() const { return m_speedModifiers; }

    static LuaInvocation* luaMethods[];

protected:
    // A being without a path, builder numbers or level, for classes that answer where they are
    // themselves (test stand-ins); it is given a path before anything asks the path.
    explicit Being(const EntityBuilder& builder);

    // The view through which the being publishes; an empty handle silences it.
    void setView(const eng::Handle<BeingView>& view);
    void setLevel(const eng::Handle<LevelI>& level);
    // The orientation that the players are shown (getOrientation's rule).
    float publishedOrientation() const;
    // The unit vector along `v` (three-dimensional); for a zero vector, the being's facing, or
    // a random horizontal direction when the facing is zero too.
    glm::vec3 directionOrFacing(const glm::vec3& v) const;

    std::string m_sgoId;
    float m_height;
    float m_size;
    float m_scale;
    float m_baseSpeed;
    float m_effectiveSpeed;
    bool m_flying;
    std::map<std::string, float> m_speedModifiers;
    glm::vec3 m_storedPosition;
    int32_t m_movementKind;
    eng::Handle<BeingView> m_view;
    eng::Handle<LevelI> m_level;
    eng::Handle<Path> m_path;
    bool m_immobile;
};

} // namespace LevelServer

#endif
