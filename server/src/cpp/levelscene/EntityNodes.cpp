/*
 * Mirrors beings and props as scene nodes. A being node's update runs the being first, then
 * compares the result with what the node stored last time to derive its step, move state and alive
 * change. Crossing tests read that stored step, so they depend on the update having run earlier in
 * the pass; a character also tests its trail.
 */
#include "levelscene/EntityNodes.h"

#include "level/Being.h"
#include "level/Character.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "levelscene/LuaBatchRequest.h"
#include "util/Shape.h"

#include <eng/Spatial>

#include <vector>

namespace LevelServer {

// The being must not be empty, as its id is read at once. The alive state is taken from the being
// because a virtual isAlive call here would not reach a derived node's override.
BeingNode::BeingNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Being>& being,
                     float height)
    : EntityNode(scene, being->getId(), element), m_being(being), m_previousPosition(0.0f), m_currentPosition(0.0f),
      m_height(height), m_wasFlying(false), m_moveState(SETTLING), m_aliveChanged(false),
      m_alive(being->isAlive()) {
    // Both ends of the step start at the same point, so there is no movement to test before the
    // first update.
    const glm::vec3 position = m_being->getPosition();
    m_previousPosition = position;
    m_currentPosition = position;
    setPosition(position);
}

BeingNode::~BeingNode() {}

eng::Handle<Entity> BeingNode::getEntity() const { return m_being; }

eng::Handle<Scriptable> BeingNode::getScriptable() const { return m_being; }

bool BeingNode::crossedLine(const eng::Handle<LineSegment>& line) { return crossedStep(*line); }

bool BeingNode::crossedStep(const LineSegment& line) const {
    return line.intersects(m_previousPosition, m_currentPosition);
}

void BeingNode::update(const eng::Handle<LuaBatchRequest>& batch, float dt) {
    // This must come first: the position, heading and flying state read below are the results of
    // this call.
    m_being->updateSpeed(batch, dt);
    const glm::vec3 position = m_being->getPosition();
    const float heading = m_being->getOrientation();

    // A jump starts and ends its step at the new place.
    m_previousPosition = m_being->consumeTeleported() ? position : m_currentPosition;

    // Exact comparison: any change is a move, and a NaN coordinate counts as one.
    if (!(position.x == m_currentPosition.x && position.y == m_currentPosition.y &&
          position.z == m_currentPosition.z)) {
        m_moveState = MOVED;
        m_currentPosition = position;
        setPosition(position);
    } else if (m_moveState == MOVED) {
        // A being at A that moves to B and stays there reads moved, settling, then still over
        // three passes.
        m_moveState = SETTLING;
    } else {
        m_moveState = m_being->isFlying() == m_wasFlying ? STILL : SETTLING;
    }
    // Set on each update, outside the move test, so turning on the spot changes the heading
    // without counting as a move.
    setHeading(heading);

    // The call is virtual, so a character is judged by its own test. Storing the result below
    // keeps the change flag up for one update per change.
    const bool alive = isAlive();
    m_aliveChanged = alive != m_alive;
    m_alive = alive;
    m_wasFlying = m_being->isFlying();
}

CharacterNode::CharacterNode(Scene* scene, const eng::Handle<eng::Spatial>& element,
                             const eng::Handle<Character>& character)
    : BeingNode(scene, element, character, character->getHeight()), m_character(character) {}

CharacterNode::~CharacterNode() {}

bool CharacterNode::crossedLine(const eng::Handle<LineSegment>& line) {
    // Dereferenced before the trail is taken, so an empty line fails without using up the trail.
    const LineSegment& segment = *line;
    const std::vector<glm::vec3> trail = m_character->takeLastTrail();
    // A trail of four points gives three steps to test; an empty one skips the loop.
    for (size_t i = 1; i < trail.size(); ++i) {
        if (segment.intersects(trail[i - 1], trail[i])) return true;
    }
    return crossedStep(segment);
}

bool CharacterNode::isAlive() const { return m_character->isAlive(); }

MonsterNode::MonsterNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Monster>& monster)
    : BeingNode(scene, element, monster, monster->getHeight()) {}

MonsterNode::~MonsterNode() {}

PropNode::PropNode(Scene* scene, const eng::Handle<eng::Spatial>& element, const eng::Handle<Prop>& prop)
    : EntityNode(scene, prop->getId(), element), m_prop(prop) {
    // Set once here, as this class has no update to follow the prop later.
    setPosition(m_prop->getPosition());
}

PropNode::~PropNode() {}

eng::Handle<Entity> PropNode::getEntity() const { return m_prop; }

eng::Handle<Scriptable> PropNode::getScriptable() const { return m_prop; }

} // namespace LevelServer
