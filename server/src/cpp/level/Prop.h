// A prop: a pickup, a breakable or a piece of loot lying in the level (coins, power-ups,
// chests, barrels). It never moves; it has a game-object id, a quantity, a place, a scale and an
// orientation, and the flags invisible, targetable, lootable and embedded.
//
// Life of a prop:
//   built        PropBuilder::build: inactive, no view; an obstructing prop has its cells (a disc
//                of radius trunc(size * 4) cells around its own cell) but has not registered them
//   active       createView: the topic registers its LevelPropView (which adds the prop's scene
//                node) and, when asked, publishes SAAddProp; the cells block characters and
//                monsters under the prop's id
//   picked up    pickedUp: SARemoveProp with the collector's entity id; the prop leaves the
//                players and the scene but stays in the level with its script and obstruction
//   destroyed    destroy: out of the level, the players (when it was active and publishing is
//                asked) and the grid. Final.
//
// A prop's health is never published. Lua classes "Prop" and "PropBuilder"; scripts construct
// neither. Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_PROP_H
#define LEVELSERVER_LEVEL_PROP_H

#include "level/Entity.h"
#include "level/EntityBuilder.h"
#include "pathfinder/PathFinder.h"

#include <GameContract/LevelTypes.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace LevelServer {

class LevelPropView;
class LevelTopic;
class LuaInvocation;
class PropBuilder;
class PropScriptedObject;
class SubscriberInitializer;

class Prop : public Entity {
public:
    // Everything from the builder; health 1.
    explicit Prop(const PropBuilder& builder);
    ~Prop() override;

    // The script object's "initialize" with this prop; the null-handle failure once destroyed.
    void initialize() override;
    // Null once destroyed; not counted.
    ScriptedObject* getScriptedObject() override;
    glm::vec3 getHeading() const override;
    float getOrientation() const override { return m_orientation; }
    glm::vec3 getPosition() const override { return m_position; }
    float getSize() const override { return m_size; }
    bool isTargetable() const override { return m_targetable; }
    // The point beside the prop at the asker's size, the prop's size and the range, towards the
    // asker; an asker standing on the prop's point is sent along the prop's heading. Always true.
    bool claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) override;
    // A prop's health reaches nobody.
    void publishHealth() override;
    void publishCurrentHealth(const std::string& reason) override;

    // An ability of the prop: with destroyActor its obstruction is lifted first; then its view
    // publishes SAActionPerformed from the prop's position, with the variation (empty: the
    // default) and the targeted entity's id. Without a view, the null-handle failure.
    virtual void actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& variation,
                                 bool destroyActor, const std::string& targetId,
                                 const GameContract::ActionResultSeq& results);
    virtual int32_t getQuantity() const { return m_quantity; }
    // Adds the prop's record (its PropInfo, while the prop is active and not embedded) to a new
    // subscriber's snapshot; the prop's view asks when a player subscribes.
    virtual void describeTo(SubscriberInitializer& initializer);

    // Makes the prop's view through the topic, which publishes SAAddProp with the PropInfo and
    // `parentId` (the id of the entity the prop came from, or "") when `publish` is set; then
    // registers the obstruction under the prop's id and the prop is active. A view made before
    // leaves the topic without publishing and takes its node along, and the cells registered
    // under the prop's former id are lifted first.
    void createView(const eng::Handle<LevelTopic>& topic, const std::string& parentId, bool publish);
    // Once: the level forgets the prop; an active prop leaves the topic (SARemoveProp with an
    // empty collector only when `publish` is set and the players still see the prop) and the
    // scene; the script object is dropped and the obstruction lifted.
    void destroy(bool publish);
    // Only while active: SARemoveProp with the collector's entity id, then the prop leaves the
    // topic and the scene. Script, level and obstruction stay until destroy.
    void pickedUp(const std::string& collectorId);
    // SAUpdateProp when the value changes and the prop has a view.
    void setTargetable(bool targetable);

    // The record the players see, packed.
    GameContract::PropInfo getPropInfo() const;

    // The level's recreateProp files the prop under a new id and moves it before it makes the
    // prop's view again.
    void setId(const std::string& id) { m_id = id; }
    void setPosition(const glm::vec3& position) { m_position = position; }

    const std::string& getSgoId() const { return m_sgoId; }
    const glm::vec3& getScale() const { return m_scale; }
    bool isInvisible() const { return m_invisible; }
    bool isLootable() const { return m_lootable; }
    bool isEmbedded() const { return m_embedded; }
    bool isActive() const { return m_active; }
    bool isDestroyed() const { return m_destroyed; }
    const std::vector<PathFinder::Cell>& getObstructionCells() const { return m_obstructionCells; }
    const eng::Handle<LevelPropView>& getView() const { return m_propView; }

    // Lua "Prop": actionPerformed, pickedUp, destroy, getPropInfo, setTargetable, getHeading.
    static LuaInvocation* luaMethods[];

protected:
    // A prop without level, script or grid whose place and record a derived class answers.
    explicit Prop(const EntityBuilder& builder);

private:
    std::string m_sgoId;
    int32_t m_quantity;
    eng::Handle<LevelI> m_level;
    eng::Handle<PropScriptedObject> m_scriptedObject;
    float m_size;
    glm::vec3 m_position;
    glm::vec3 m_scale;
    float m_orientation;
    glm::vec3 m_sourcePos;
    bool m_useSourcePos;
    bool m_invisible;
    bool m_targetable;
    bool m_embedded;
    bool m_lootable;
    bool m_active;
    bool m_destroyed;
    eng::Handle<PathFinder> m_pathFinder;
    std::vector<PathFinder::Cell> m_obstructionCells;
    eng::Handle<LevelPropView> m_propView;
    // The id under which the cells are registered with the path finder; "" while they are not.
    std::string m_obstructionId;
};

class PropBuilder : public EntityBuilder {
public:
    // Total health 1. When not embedded the position stands on the ground: y becomes the path
    // finder's height at the point (the path finder must be given then). Size, invisible and
    // obstruct start at 0 and false until the script sets them.
    PropBuilder(const eng::Handle<LevelI>& level, const eng::Handle<PathFinder>& pathFinder, const std::string& id,
                const std::string& eid, const std::string& sgoId, int32_t quantity, const glm::vec3& position,
                const glm::vec3& scale, float orientation, const glm::vec3& sourcePos, bool useSourcePos,
                const eng::Handle<LevelTopic>& levelTopic, const std::string& overrides, bool embedded);
    ~PropBuilder() override;

    // Asks the loader for the script of kind "prop" named by the game-object id, with the
    // overrides text.
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new PropScriptedObject, replacing an earlier one.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for prop '<id>': <message>" at Error and throws
    // ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;

    eng::Handle<Prop> build();

    const std::string& getSgoId() const { return m_sgoId; }
    int32_t getQuantity() const { return m_quantity; }
    const glm::vec3& getPosition() const { return m_position; }
    const glm::vec3& getScale() const { return m_scale; }
    float getOrientation() const { return m_orientation; }
    const glm::vec3& getSourcePos() const { return m_sourcePos; }
    bool getUseSourcePos() const { return m_useSourcePos; }
    const eng::Handle<PathFinder>& getPathFinder() const { return m_pathFinder; }
    const eng::Handle<LevelTopic>& getLevelTopic() const { return m_levelTopic; }
    const std::string& getOverrides() const { return m_overrides; }
    bool isEmbedded() const { return m_embedded; }
    bool isLootable() const { return m_lootable; }
    void setLootable(bool value) { m_lootable = value; }
    float getSize() const { return m_size; }
    void setSize(float value) { m_size = value; }
    bool isInvisible() const { return m_invisible; }
    void setInvisible(bool value) { m_invisible = value; }
    bool isTargetable() const { return m_targetable; }
    void setTargetable(bool value) { m_targetable = value; }
    bool isObstruct() const { return m_obstruct; }
    void setObstruct(bool value) { m_obstruct = value; }
    const eng::Handle<PropScriptedObject>& getScriptedObject() const { return m_scriptedObject; }

    // Lua "PropBuilder": getPosition, getOrientation, getQuantity, getSgoId, getEmbedded, setSize,
    // setInvisible, setObstruct, setTargetable, setLootable.
    static LuaInvocation* luaMethods[];

private:
    std::string m_sgoId;
    int32_t m_quantity;
    eng::Handle<LevelTopic> m_levelTopic;
    glm::vec3 m_position;
    glm::vec3 m_scale;
    float m_orientation;
    glm::vec3 m_sourcePos;
    bool m_useSourcePos;
    eng::Handle<PathFinder> m_pathFinder;
    bool m_lootable;
    float m_size;
    bool m_invisible;
    bool m_targetable;
    eng::Handle<PropScriptedObject> m_scriptedObject;
    bool m_obstruct;
    std::string m_overrides;
    bool m_embedded;
};

} // namespace LevelServer

#endif
