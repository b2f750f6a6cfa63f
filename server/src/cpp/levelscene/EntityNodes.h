// The scene nodes of beings and props, made by the scene when the entity joins it and marked
// removed when it leaves.
//
// A being node follows its being: once per update pass of the scene it runs the being's own
// update, then records the being's step since the previous pass (previous and current
// position), its heading, whether it moved and whether its alive state changed. Listeners read
// these to decide whom to test again, and crossing filters test the step against their line.
//
//     moveState 1  moved at the last update
//               2  settling: stopped at the last update, or its flying state changed
//               0  still
//
// A being that stops is thus listed as moving for one more pass before it is still. A jump (a
// teleport, a knockback) counts as a step of zero length at the new position, so it never
// crosses a line.
//
// A prop node keeps the position its prop had when the node was made.
#ifndef LEVELSERVER_LEVELSCENE_ENTITYNODES_H
#define LEVELSERVER_LEVELSCENE_ENTITYNODES_H

#include "levelscene/SceneNode.h"

namespace LevelServer {

class Being;
class Character;
class LuaBatchRequest;
class Monster;
class Prop;

class BeingNode : public EntityNode {
public:
    enum MoveState { STILL = 0, MOVED = 1, SETTLING = 2 };

    // `element`, which may be empty, gives the initial heading; the position is the being's.
    // The node starts settling, with the being's own alive test.
    BeingNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Being>& being,
              float height);
    ~BeingNode() override;

    float getHeight() const override { return m_height; }
    eng::Handle<Entity> getEntity() const override;
    eng::Handle<Scriptable> getScriptable() const override;
    // Whether the last step, from the previous to the current position, crosses the line.
    bool crossedLine(const eng::Handle<LineSegment>& line) override;

    // Once per update pass, `dt` the seconds since the previous one; the scene calls it for
    // characters and monsters before the listener pass.
    void update(const eng::Handle<LuaBatchRequest>& batch, float dt);

    const eng::Handle<Being>& getBeing() const { return m_being; }
    const glm::vec3& getPreviousPosition() const { return m_previousPosition; }
    const glm::vec3& getCurrentPosition() const { return m_currentPosition; }
    int32_t getMoveState() const { return m_moveState; }
    // Whether isAlive changed at the last update.
    bool hasAliveChanged() const { return m_aliveChanged; }

protected:
    bool crossedStep(const LineSegment& line) const;

private:
    eng::Handle<Being> m_being;
    glm::vec3 m_previousPosition;
    glm::vec3 m_currentPosition;
    float m_height;
    bool m_wasFlying;
    int32_t m_moveState;
    bool m_aliveChanged;
    bool m_alive;
};

class CharacterNode : public BeingNode {
public:
    CharacterNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Character>& character);
    ~CharacterNode() override;

    void getType(int32_t& type) const override { type = TYPE_CHARACTER; }
    // First the points of the character's latest trail of three or more points, taken (so only
    // the first test of a pass sees them): true when one of their steps crosses the line; then,
    // as for every being, the last step.
    bool crossedLine(const eng::Handle<LineSegment>& line) override;
    // Whether the character has not been killed.
    bool isAlive() const override;

    const eng::Handle<Character>& getCharacter() const { return m_character; }

private:
    eng::Handle<Character> m_character;
};

class MonsterNode : public BeingNode {
public:
    MonsterNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Monster>& monster);
    ~MonsterNode() override;

    void getType(int32_t& type) const override { type = TYPE_MONSTER; }
};

class PropNode : public EntityNode {
public:
    PropNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Prop>& prop);
    ~PropNode() override;

    eng::Handle<Entity> getEntity() const override;
    eng::Handle<Scriptable> getScriptable() const override;
    void getType(int32_t& type) const override { type = TYPE_PROP; }

    const eng::Handle<Prop>& getProp() const { return m_prop; }

private:
    eng::Handle<Prop> m_prop;
};

} // namespace LevelServer

#endif
