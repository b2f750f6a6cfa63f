// A scene object: a scripted model of the level description (a door, a gate, a lever, a chest,
// a moving platform) that stands in the scene from the level's start.
//
// It has a visual state (a name that the clients turn into animations and effects), the flags
// canInteract and locked, a path-finder obstruction in one of two shapes (the model's dynamic
// cells while obstructionEnabled, its alternate cells otherwise; registered under the scene
// object's id while useObstructions), interaction points that it hands out to the entities that
// come to use it, the named child nodes of its model, and a straight move from one point to
// another at a constant speed.
//
// Construction registers the obstruction and makes the view (which adds the scene object's
// node to the scene and announces nothing: the players know the object from the level
// description). deactivate silences it: no view, script, level or path finder afterwards; the
// level's destroySceneObject lifts its obstruction.
//
// Lua classes "SceneObject" and "SceneObjectBuilder"; scripts construct neither. Used on the
// level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_SCENEOBJECT_H
#define LEVELSERVER_LEVEL_SCENEOBJECT_H

#include "level/Entity.h"
#include "level/EntityBuilder.h"
#include "pathfinder/PathFinder.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace LevelServer {

class LevelTopic;
class LuaBatchRequest;
class LuaInvocation;
class ModelElement;
class Scene;
class SceneObjectBuilder;
class SceneObjectNode;
class SceneObjectScriptedObject;
class SceneObjectView;
class SubscriberInitializer;

class SceneObject : public Entity {
public:
    typedef std::vector<PathFinder::Cell> CellList;

    // Copies the builder, registers the obstruction of the current shape (when obstructions are
    // used and its list is not empty) and makes the view through the builder's topic.
    explicit SceneObject(const SceneObjectBuilder& builder);
    ~SceneObject() override;

    // The script object's "initialize" with this scene object; the null-handle failure after
    // deactivate.
    void initialize() override;
    // Null after deactivate; not counted.
    ScriptedObject* getScriptedObject() override;
    glm::vec3 getHeading() const override;
    float getOrientation() const override { return m_orientation; }
    glm::vec3 getPosition() const override { return m_position; }
    float getSize() const override { return m_size; }
    bool isTargetable() const override { return true; }
    // With a positive range: the point at that distance from the scene object towards the asker,
    // claiming nothing. Otherwise the asker's own interaction point, or the least-claimed point
    // (the later one on a tie) from which the grid line to the asker is free for monsters. False
    // without interaction points or without a free one.
    bool claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) override;
    // Gives back the asker's interaction point; nothing without a claim.
    void releaseCombatSlot(const eng::Handle<Monster>& monster) override;
    // SASetHealth / SASetCurrentHealth through the view; nothing without one.
    void publishHealth() override;
    void publishCurrentHealth(const std::string& reason) override;

    // With destroyActor the obstruction is lifted first; then the view publishes
    // SAActionPerformed from the position, with the variation (empty: the default) and the
    // targeted entity's id. Without a view, the null-handle failure.
    virtual void actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& variation,
                                 bool destroyActor, const std::string& targetId,
                                 const GameContract::ActionResultSeq& results);
    // SAAbilityUpdated from the position through the view; nothing without one.
    virtual void abilityUpdated(unsigned char ability, const glm::vec3& target,
                                const GameContract::ActionResultSeq& results);
    // Adds the scene object's record (its SceneObjectInfo) to a new subscriber's snapshot; the
    // scene object's view asks when a player subscribes.
    virtual void describeTo(SubscriberInitializer& initializer);
    // The scene object's work of an update pass of the scene, `dt` seconds after the previous
    // one: it advances its move, and "finishedMove" runs when the move arrives. True while a
    // move is under way.
    virtual bool update(const eng::Handle<LuaBatchRequest>& batch, float dt);
    // Whether the model obstructs in its normal shape (else in its alternate one).
    virtual bool isObstructionEnabled() const { return m_obstructionEnabled; }

    // Lets go of the script object, the view, the level and the path finder; the obstruction
    // stays registered.
    void deactivate();
    // Nothing when every value is the same and `force` is false. Otherwise stores them and,
    // with a view, publishes SASceneObjectStateChange; dynamicEnabled there says whether the
    // state is one of the obstruction states. The grid does not change.
    void setVisualState(const std::string& state, bool canInteract, bool locked, bool force);
    // Switches the obstruction between the dynamic and the alternate cells (when obstructions
    // are used). After a registration the level re-checks the moves under way and sweeps loot
    // off the newly blocked cells.
    void setObstruction(bool enabled);
    // Starts a straight move from `from` to `to` at `speed` units per second (the position does
    // not jump to `from`); equal points with speed 0 stop the object where it stands, with any
    // other speed they change nothing. The view publishes the move.
    void move(const glm::vec3& from, const glm::vec3& to, float speed);
    bool hasChildNode(const std::string& name) const;
    // (0, 0, 0) for a name the model does not have.
    glm::vec3 getChildNodePos(const std::string& name) const;
    // The record the players see; from, to and speed only while moving (zero otherwise).
    GameContract::SceneObjectInfo getSceneObjectInfo() const;

    const std::string& getVisualState() const { return m_visualState; }
    bool canInteract() const { return m_canInteract; }
    bool isLocked() const { return m_locked; }
    bool usesObstructions() const { return m_useObstructions; }
    bool allowsMonsters() const { return m_allowMonsters; }
    bool isMovingAlong() const { return m_moving; }
    const std::vector<glm::vec3>& getInteractionPoints() const { return m_interactionPoints; }
    const std::vector<int32_t>& getClaimCounts() const { return m_claimCounts; }
    const std::map<std::string, glm::vec3>& getChildNodes() const { return m_childNodes; }
    const eng::Handle<SceneObjectView>& getView() const { return m_sceneObjectView; }
    const eng::Handle<PathFinder>& getPathFinder() const { return m_pathFinder; }

    // Lua "SceneObject": deactivate, setVisualState, setObstruction, actionPerformed,
    // abilityUpdated, hasChildNode, getChildNodePos, move, getHeading.
    static LuaInvocation* luaMethods[];

protected:
    // A scene object without level, script, grid or view whose place and record a derived
    // class answers.
    explicit SceneObject(const EntityBuilder& builder);

private:
    friend class SceneObjectBuilder;

    // Registers `cells` under the id unless the list is empty; whether it did.
    bool registerCells(const CellList& cells);

    eng::Handle<LevelI> m_level;
    eng::Handle<PathFinder> m_pathFinder;
    eng::Handle<SceneObjectView> m_sceneObjectView;
    CellList m_dynamicCells;
    CellList m_alternateCells;
    glm::vec3 m_position;
    float m_orientation;
    eng::Handle<SceneObjectScriptedObject> m_scriptedObject;
    std::string m_visualState;
    bool m_obstructionEnabled;
    bool m_useObstructions;
    std::vector<glm::vec3> m_interactionPoints;
    float m_size;
    bool m_allowMonsters;
    std::set<std::string> m_obstructionStates;
    bool m_canInteract;
    bool m_locked;
    std::map<std::string, glm::vec3> m_childNodes;
    std::map<std::string, int32_t> m_claims;
    std::vector<int32_t> m_claimCounts;
    bool m_moving;
    float m_moveSpeed;
    glm::vec3 m_moveVelocity;
    glm::vec3 m_moveStart;
    glm::vec3 m_moveEnd;
    float m_moveDistance;
};

class SceneObjectBuilder : public EntityBuilder {
public:
    typedef SceneObject::CellList CellList;

    // Id, eid, game-object id, overrides text and both cell lists come from the model element,
    // position and orientation (the yaw of its rotation, in radians) from its place in the
    // world. The level starts empty: the level sets itself before it loads the script. Total
    // health 1; obstructions used, disabled; size 0 until the script sets it. An empty element
    // is the null-handle failure.
    SceneObjectBuilder(const eng::Handle<ModelElement>& element, const eng::Handle<PathFinder>& pathFinder,
                       const eng::Handle<LevelTopic>& levelTopic, const eng::Handle<SceneObjectNode>& node,
                       const eng::Handle<Scene>& scene);
    // The same from the element's parts, for levels put together without a level description.
    SceneObjectBuilder(const std::string& id, const std::string& eid, const std::string& sgoId,
                       const std::string& overrides, const glm::vec3& position, float orientation,
                       const CellList& dynamicCells, const CellList& alternateCells,
                       const eng::Handle<PathFinder>& pathFinder, const eng::Handle<LevelTopic>& levelTopic,
                       const eng::Handle<SceneObjectNode>& node, const eng::Handle<Scene>& scene);
    ~SceneObjectBuilder() override;

    // Asks the loader for the script of kind "sceneobject" named by the game-object id, with the
    // overrides text.
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new SceneObjectScriptedObject, replacing an earlier one.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for scene object '<id>': <message>" at Debug and throws
    // ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;

    // Makes the scene object and joins it to its node: the node gets the object and the
    // builder's scene, and the object takes the node's named children (the first of a name
    // wins). An empty node is the null-handle failure.
    eng::Handle<SceneObject> build();

    // Turns points of the model's frame into level points around the node: each point keeps its
    // full length and turns by the node's heading; its height is the node's plus the point's
    // plus 1.
    void setInteractionPoints(const std::vector<glm::vec3>& points);
    void setObstructionStates(const std::vector<std::string>& states);

    const std::string& getSgoId() const { return m_sgoId; }
    const std::string& getOverrides() const { return m_overrides; }
    const glm::vec3& getPosition() const { return m_position; }
    float getOrientation() const { return m_orientation; }
    const eng::Handle<SceneObjectNode>& getNode() const { return m_node; }
    const std::vector<glm::vec3>& getInteractionPoints() const { return m_interactionPoints; }
    const std::set<std::string>& getObstructionStates() const { return m_obstructionStates; }
    void setVisualState(const std::string& value) { m_visualState = value; }
    void setSize(float value) { m_size = value; }
    void setUseObstructions(bool value) { m_useObstructions = value; }
    void setObstructionEnabled(bool value) { m_obstructionEnabled = value; }
    void setLocked(bool value) { m_locked = value; }
    void setAllowMonsters(bool value) { m_allowMonsters = value; }

    // Lua "SceneObjectBuilder": getPosition, getOrientation, getSgoId, setVisualState, setSize,
    // setUseObstructions, setObstructionEnabled, setLocked, setAllowMonsters,
    // setObstructionStates, setInteractionPoints.
    static LuaInvocation* luaMethods[];

private:
    friend class SceneObject;

    std::string m_overrides;
    std::string m_sgoId;
    eng::Handle<PathFinder> m_pathFinder;
    eng::Handle<LevelTopic> m_levelTopic;
    CellList m_dynamicCells;
    CellList m_alternateCells;
    glm::vec3 m_position;
    float m_orientation;
    eng::Handle<SceneObjectNode> m_node;
    eng::Handle<Scene> m_scene;
    bool m_useObstructions;
    bool m_obstructionEnabled;
    bool m_locked;
    eng::Handle<SceneObjectScriptedObject> m_scriptedObject;
    bool m_allowMonsters;
    std::string m_visualState;
    std::vector<glm::vec3> m_interactionPoints;
    float m_size;
    std::set<std::string> m_obstructionStates;
};

} // namespace LevelServer

#endif
