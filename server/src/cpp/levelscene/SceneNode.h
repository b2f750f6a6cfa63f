// The base of every node of a level's scene (levelscene/Scene.h): the node's id (the id of the
// entity or level element it stands for), where it is and which way it faces.
//
// Nodes report a type code, which listener filters test against:
//
//     0 and -1  any node       3  monster        5  script
//     1         any being      4  scene object   6  prop
//     2         character
//
// Static nodes (scene objects and level scripts) are made by the scene builder from the level
// description, before their scene exists, and are handed to the scene when it is constructed.
// The nodes of beings and props (levelscene/EntityNodes.h) are made by the scene when their
// entity joins it.
//
// Listeners and their filters (levelscene/ListenerManager.h, ListenerFilters.h) read the entity
// nodes: where the entity is, how tall it is, whether it crossed a line, whether it can be seen
// and whether it is alive.
#ifndef LEVELSERVER_LEVELSCENE_SCENENODE_H
#define LEVELSERVER_LEVELSCENE_SCENENODE_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace eng {
class Spatial;
}

namespace LevelServer {

class Entity;
class LineSegment;
class Scene;
class Scriptable;

class SceneNode : public virtual EngObject {
public:
    enum TypeCode {
        TYPE_ANY = 0,
        TYPE_BEING = 1,
        TYPE_CHARACTER = 2,
        TYPE_MONSTER = 3,
        TYPE_SCENE_OBJECT = 4,
        TYPE_SCRIPT = 5,
        TYPE_PROP = 6
    };

    // `scene` may be null and is not counted: the scene owns its nodes. The position is the
    // world translation of `node`, and the heading, in radians, atan2(-z, x) of the node's world
    // rotation applied to the x axis, projected on the ground plane; an axis turned straight up
    // or down faces heading 0. Without a node: position (0, 0, 0), heading 0. The node's world
    // transform must be current.
    SceneNode(Scene* scene, const std::string& id, const eng::Handle<eng::Spatial>& node);
    ~SceneNode() override;

    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    virtual void markRemoved() = 0;
    // Used for eye points: a node's eye is its position raised by 0.9 times its height.
    virtual float getHeight() const;
    // The node's entity; empty for a script node, and for a scene-object node until its scene
    // object is built.
    virtual eng::Handle<Entity> getEntity() const = 0;
    // The node's scripted object: its entity, or a script node's script.
    virtual eng::Handle<Scriptable> getScriptable() const = 0;
    // Writes the node's type code.
    virtual void getType(int32_t& type) const = 0;
    virtual bool isRemoved() const = 0;
    // Whether the node's last step crossed the line; only beings step.
    virtual bool crossedLine(const eng::Handle<LineSegment>& line);
    // Whether `viewer` sees this node; only entity nodes can be seen.
    virtual bool canSee(const SceneNode* viewer) const;
    virtual bool isAlive() const;

    // The eye point: the position raised by 0.9 times the height.
    glm::vec3 getEyePoint() const;

    Scene* getScene() const { return m_scene; }
    void setScene(Scene* scene) { m_scene = scene; }
    const std::string& getId() const { return m_id; }
    const glm::vec3& getPosition() const { return m_position; }
    float getHeading() const { return m_heading; }

protected:
    void setPosition(const glm::vec3& position) { m_position = position; }
    void setHeading(float heading) { m_heading = heading; }

private:
    Scene* m_scene; // not owning
    std::string m_id;
    glm::vec3 m_position;
    float m_heading;
};

// The base of the nodes of entities (scene objects, beings, props): a node that is marked once
// its entity leaves the scene, and that others can see.
class EntityNode : public SceneNode {
public:
    EntityNode(Scene* scene, const std::string& id, const eng::Handle<eng::Spatial>& node);

    void markRemoved() override { m_removed = true; }
    bool isRemoved() const override { return m_removed; }
    // True when the scene's line-of-sight test from the viewer's eye point to this node's eye
    // point reports no obstruction. False without a viewer, and without a scene to ask.
    bool canSee(const SceneNode* viewer) const override;

private:
    bool m_removed;
};

} // namespace LevelServer

#endif
