/*
 * Runs the scripted objects of a level: their visual state, blocked cells, straight moves and the
 * places monsters take around them. A builder takes the placement from a model element or plain
 * values and lets the script set options; build then creates the object, ties it to its scene node
 * and records the child nodes. The constructor already marks cells and opens the view, so an
 * object is live from the start. It stays so until deactivate drops the script, view, level and
 * path finder handles, which some methods use unchecked.
 */
#include "level/SceneObject.h"

#include "level/EntityTraits.h"
#include "level/Monster.h"
#include "leveldata/ModelElement.h"
#include "levelscene/Scene.h"
#include "levelscene/SceneObjectNode.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "lua/LuaInvocation.h"
#include "lua/LuaState.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptedObject.h"

#include <GameContract/Packing.h>

#include <eng/Logger>
#include <eng/Node>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LevelServer {

namespace {

eng::Logger sceneObjectLogger("com.corvane.server.level.SceneObject", __FILE__);

class SceneObjectTraits : public EntityTraits {
public:
    typedef SceneObject Class;
    const char* className() const override { return "SceneObject"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityTraits::getMethods(arrays);
        arrays.push_back(SceneObject::luaMethods);
    }
};

class SceneObjectBuilderTraits : public EntityBuilderTraits {
public:
    typedef SceneObjectBuilder Class;
    const char* className() const override { return "SceneObjectBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityBuilderTraits::getMethods(arrays);
        arrays.push_back(SceneObjectBuilder::luaMethods);
    }
};

LuaAdapter<SceneObjectTraits> sceneObjectAdapter;
LuaAdapter<SceneObjectBuilderTraits> sceneObjectBuilderAdapter;

// "setInteractionPoints": a Lua array of points, each a three-element array or a table with the
// fields "x", "y" and "z" (a Vector).
class InteractionPointsInvocation : public LuaInvocation {
public:
    const char* name() const override { return "setInteractionPoints"; }

    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        SceneObjectBuilder* builder = self<SceneObjectBuilder>(ref);
        std::vector<glm::vec3> points;
        state.get(1, points);
        builder->setInteractionPoints(points);
        return 0;
    }
};

const double TWO_PI_DOUBLE = 6.283185307179586;

// Whether two points are the same to the last bit that matters.
bool samePointInDouble(const glm::vec3& a, const glm::vec3& b) {
    // 2^-52 is about 2.2e-16, far below the gap between neighbouring floats near 1, so for
    // ordinary coordinates this is an equality test; only values very close to 0 may differ and
    // still pass.
    const double epsilon = std::ldexp(1.0, -52);
    return std::fabs(static_cast<double>(a.x) - b.x) < epsilon && std::fabs(static_cast<double>(a.y) - b.y) < epsilon &&
           std::fabs(static_cast<double>(a.z) - b.z) < epsilon;
}

} // namespace

LuaInvocation* SceneObject::luaMethods[] = {
    luaMethod("deactivate", &SceneObject::deactivate),
    luaMethod("setVisualState", &SceneObject::setVisualState),
    luaMethod("setObstruction", &SceneObject::setObstruction),
    luaMethod("actionPerformed", &SceneObject::actionPerformed),
    luaMethod("abilityUpdated", &SceneObject::abilityUpdated),
    luaMethod("hasChildNode", &SceneObject::hasChildNode),
    luaMethod("getChildNodePos", &SceneObject::getChildNodePos),
    luaMethod("move", &SceneObject::move),
    luaMethod("getHeading", &SceneObject::getHeading),
    nullptr};

LuaInvocation* SceneObjectBuilder::luaMethods[] = {
    new LuaInvocationGetT<SceneObjectBuilder, glm::vec3>("position", &SceneObjectBuilder::m_position),
    new LuaInvocationGetT<SceneObjectBuilder, float>("orientation", &SceneObjectBuilder::m_orientation),
    new LuaInvocationGetT<SceneObjectBuilder, std::string>("sgoId", &SceneObjectBuilder::m_sgoId),
    new LuaInvocationSetT<SceneObjectBuilder, std::string>("visualState", &SceneObjectBuilder::m_visualState),
    new LuaInvocationSetT<SceneObjectBuilder, float>("size", &SceneObjectBuilder::m_size),
    new LuaInvocationSetT<SceneObjectBuilder, bool>("useObstructions", &SceneObjectBuilder::m_useObstructions),
    new LuaInvocationSetT<SceneObjectBuilder, bool>("obstructionEnabled", &SceneObjectBuilder::m_obstructionEnabled),
    new LuaInvocationSetT<SceneObjectBuilder, bool>("locked", &SceneObjectBuilder::m_locked),
    new LuaInvocationSetT<SceneObjectBuilder, bool>("allowMonsters", &SceneObjectBuilder::m_allowMonsters),
    luaMethod("setObstructionStates", &SceneObjectBuilder::setObstructionStates),
    new InteractionPointsInvocation(),
    nullptr};

// The cells go in under the object's id: the dynamic ones when obstruction starts enabled,
// otherwise the alternate ones. Every interaction point begins with a claim count of 0, which
// keeps m_claimCounts as long as m_interactionPoints; claimCombatSlot indexes both with one
// number.
SceneObject::SceneObject(const SceneObjectBuilder& builder)
    : Entity(builder), m_level(builder.getLevel()), m_pathFinder(builder.m_pathFinder),
      m_dynamicCells(builder.m_dynamicCells), m_alternateCells(builder.m_alternateCells),
      m_position(builder.m_position), m_orientation(builder.m_orientation),
      m_scriptedObject(builder.m_scriptedObject), m_visualState(builder.m_visualState),
      m_obstructionEnabled(builder.m_obstructionEnabled), m_useObstructions(builder.m_useObstructions),
      m_interactionPoints(builder.m_interactionPoints), m_size(builder.m_size),
      m_allowMonsters(builder.m_allowMonsters), m_obstructionStates(builder.m_obstructionStates),
      m_canInteract(false), m_locked(builder.m_locked), m_claimCounts(builder.m_interactionPoints.size(), 0),
      m_moving(false), m_moveSpeed(0.0f), m_moveVelocity(0.0f), m_moveStart(0.0f), m_moveEnd(0.0f),
      m_moveDistance(0.0f) {
    if (m_useObstructions)
        registerCells(m_obstructionEnabled ? m_dynamicCells : m_alternateCells);
    m_sceneObjectView = builder.m_levelTopic->createSceneObjectView(*this, m_id);
}

// For derived classes: view, path finder, level and script stay null and there are no interaction
// points, so claimCombatSlot answers false here and health changes are not published.
SceneObject::SceneObject(const EntityBuilder& builder)
    : Entity(builder), m_position(0.0f), m_orientation(0.0f), m_obstructionEnabled(false), m_useObstructions(false),
      m_size(0.0f), m_allowMonsters(false), m_canInteract(false), m_locked(false), m_moving(false),
      m_moveSpeed(0.0f), m_moveVelocity(0.0f), m_moveStart(0.0f), m_moveEnd(0.0f), m_moveDistance(0.0f) {}

SceneObject::~SceneObject() {}

void SceneObject::initialize() { m_scriptedObject->initialize(eng::Handle<Scriptable>(this)); }

ScriptedObject* SceneObject::getScriptedObject() { return m_scriptedObject.get(); }

glm::vec3 SceneObject::getHeading() const {
    return glm::vec3(std::sin(m_orientation), 0.0f, std::cos(m_orientation));
}

// Answers where the monster should stand, or false when there is no place. Without interaction
// points no monster gets one, not even at range. A positive range needs no booking; otherwise the
// monster takes the least claimed point with a clear line to it and keeps that point until
// releaseCombatSlot. For each index, m_claimCounts holds the number of entries in m_claims that
// name it, so the two must change together.
bool SceneObject::claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) {
    if (m_interactionPoints.empty())
        return false;
    const Monster& asker = *monster;
    // The range is measured from the object's position and no sizes are added: an object at the
    // origin, an asker at (10, 0, 0) and a range of 3 give (3, 0, 0). An asker on the very spot is
    // answered along the heading.
    if (range > 0.0f) {
        glm::vec3 direction = getHeading();
        const glm::vec3 towards = asker.getPosition() - m_position;
        if (glm::dot(towards, towards) > 0.0f) {
            const glm::vec3 n = glm::normalize(towards);
            if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))
                direction = n;
        }
        position = m_position + direction * range;
        return true;
    }
    // A monster that asks again gets its old point back, without a new trace and without raising
    // the count, so that a single release undoes the claim.
    const std::map<std::string, int32_t>::const_iterator claim = m_claims.find(asker.getId());
    if (claim != m_claims.end()) {
        position = m_interactionPoints[static_cast<size_t>(claim->second)];
        return true;
    }
    const PathFinder& pathFinder = *m_pathFinder;
    const PathFinder::Cell askerCell = pathFinder.cellOf(asker.getPosition());
    int32_t best = -1;
    int32_t bestCount = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < m_interactionPoints.size(); ++i) {
        // Only a higher count is skipped, so among equal counts the last reachable point wins.
        // With counts 1, 0, 0 and clear lines to all three, best goes 0, 1, 2. bestCount moves
        // only on a successful trace, so an unclaimed but blocked point doesn't shut out a busier
        // one that can be reached.
        if (m_claimCounts[i] > bestCount)
            continue;
        PathFinder::Cell reached;
        if (pathFinder.traceLine(PathFinder::MONSTER, pathFinder.cellOf(m_interactionPoints[i]), askerCell, reached,
                                 false)) {
            best = static_cast<int32_t>(i);
            bestCount = m_claimCounts[i];
        }
    }
    if (best < 0)
        return false;
    ++m_claimCounts[static_cast<size_t>(best)];
    m_claims[asker.getId()] = best;
    position = m_interactionPoints[static_cast<size_t>(best)];
    return true;
}

// A monster without a claim is normal here, since places at range are not booked; returning early
// keeps the counts from dropping below 0.
void SceneObject::releaseCombatSlot(const eng::Handle<Monster>& monster) {
    const std::map<std::string, int32_t>::iterator claim = m_claims.find(monster->getId());
    if (claim == m_claims.end())
        return;
    --m_claimCounts[static_cast<size_t>(claim->second)];
    m_claims.erase(claim);
}

void SceneObject::publishHealth() {
    if (m_sceneObjectView)
        m_sceneObjectView->setHealth(m_totalHealth, m_currentHealth);
}

void SceneObject::publishCurrentHealth(const std::string& reason) {
    if (m_sceneObjectView)
        m_sceneObjectView->setCurrentHealth(m_currentHealth, reason);
}

// Needs the view, and with destroyActor the path finder too, so it has to come before deactivate,
// which clears both.
void SceneObject::actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& variation,
                                  bool destroyActor, const std::string& targetId,
                                  const GameContract::ActionResultSeq& results) {
    if (destroyActor)
        m_pathFinder->removeObstruction(m_id);
    m_sceneObjectView->actionPerformed(m_position, ability, target, variation, destroyActor, targetId, results);
}

void SceneObject::abilityUpdated(unsigned char ability, const glm::vec3& target,
                                 const GameContract::ActionResultSeq& results) {
    if (m_sceneObjectView)
        m_sceneObjectView->abilityUpdated(m_position, ability, target, results);
}

void SceneObject::describeTo(SubscriberInitializer& initializer) {
    initializer.sceneObjects.push_back(getSceneObjectInfo());
}

GameContract::SceneObjectInfo SceneObject::getSceneObjectInfo() const {
    GameContract::SceneObjectInfo info = GameContract::SceneObjectInfo();
    info.id = m_id;
    info.state = m_visualState;
    info.canInteract = m_canInteract;
    info.dynamicEnabled = m_obstructionEnabled;
    info.locked = m_locked;
    info.totalHealth = m_totalHealth;
    info.health = m_currentHealth;
    info.moving = m_moving;
    // The current position, not the start of the move, so that a subscriber joining midway gets
    // what is left: on a way from x 0 to x 10, at x 4 the record says 4 to 10.
    info.from = GameContract::packPosition(m_position);
    if (m_moving) {
        info.to = GameContract::packPosition(m_moveEnd);
        info.speed = GameContract::packRate(m_moveSpeed);
    } else {
        // Standing where it is: from and to are the position, the speed 0.
        info.to = info.from;
        info.speed = 0;
    }
    return info;
}

bool SceneObject::update(const eng::Handle<LuaBatchRequest>&, float dt) {
    if (!m_moving)
        return false;
    const glm::vec3 next = m_position + m_moveVelocity * dt;
    // Comparing the distance from the start catches a step past the end: over 10 units at speed 4
    // with dt 1 the object stands at 4, then at 8, and the next step would reach 12, so it is set
    // to the exact end instead.
    if (glm::length(next - m_moveStart) >= m_moveDistance) {
        m_position = m_moveEnd;
        // The move is closed before the script hears of it, so finishedMove may order the next
        // one; clearing these fields afterwards would cancel it.
        m_moving = false;
        m_moveDistance = 0.0f;
        // The script may let go of the object.
        const eng::Handle<SceneObject> self(this);
        const eng::Handle<SceneObjectScriptedObject> script = m_scriptedObject;
        if (script)
            script->finishedMove();
    } else {
        m_position = next;
    }
    return true;
}

void SceneObject::deactivate() {
    // Keeps the object alive while its handles are dropped. Further down the view handle is
    // emptied before detach, so a call coming back in finds no view.
    const eng::Handle<SceneObject> self(this);
    m_scriptedObject = nullptr;
    if (m_sceneObjectView) {
        // The view does not count the object: it leaves the topic with it, announcing nothing.
        const eng::Handle<SceneObjectView> view = m_sceneObjectView;
        m_sceneObjectView = nullptr;
        view->detach();
    }
    m_level = nullptr;
    m_pathFinder = nullptr;
}

void SceneObject::setVisualState(const std::string& state, bool canInteract, bool locked, bool force) {
    if (!force && canInteract == m_canInteract && state == m_visualState && locked == m_locked)
        return;
    m_visualState = state;
    m_canInteract = canInteract;
    m_locked = locked;
    if (m_sceneObjectView) {
        // True when the script listed this state in setObstructionStates. The flag informs the
        // view and leaves the cells as they are; setObstruction switches those.
        const bool dynamicEnabled = m_obstructionStates.count(state) != 0;
        m_sceneObjectView->stateChange(m_visualState, m_canInteract, m_locked, dynamicEnabled);
    }
}

// The result tells whether cells were marked. An empty list puts nothing under the object's id,
// and for that reason setObstruction lifts only a list that had cells.
bool SceneObject::registerCells(const CellList& cells) {
    if (cells.empty())
        return false;
    m_pathFinder->addObstruction(m_id, cells, m_allowMonsters);
    return true;
}

void SceneObject::setObstruction(bool enabled) {
    if (enabled == m_obstructionEnabled)
        return;
    m_obstructionEnabled = enabled;
    if (!m_useObstructions)
        return;
    // Both lists use the object's id, so the old one has to go before the new one is marked; a
    // removal by id afterwards would take the new cells as well.
    const CellList& lifted = enabled ? m_alternateCells : m_dynamicCells;
    const CellList& marked = enabled ? m_dynamicCells : m_alternateCells;
    if (!lifted.empty())
        m_pathFinder->removeObstruction(m_id);
    // With no cells to mark, the switch has at most freed some, and that can't block a path, so
    // the level's checks are skipped.
    if (!registerCells(marked))
        return;
    // Newly blocked cells may cut moves under way and bury loot.
    const eng::Handle<SceneObject> self(this);
    LevelI& level = *m_level;
    level.validatePaths();
    level.sweepBuriedLoot();
}

// Starts a straight move or stops one: equal points with speed 0 end the move and tell the view,
// and finishedMove is not called for it. The view must exist, as it is dereferenced before any
// case is chosen.
void SceneObject::move(const glm::vec3& from, const glm::vec3& to, float speed) {
    SceneObjectView& view = *m_sceneObjectView;
    m_moveDistance = glm::length(to - from);
    if (samePointInDouble(from, to)) {
        if (speed != 0.0f)
            return;
        m_moving = false;
        m_moveVelocity = glm::vec3(0.0f);
        view.move(0.0f, from, from);
        return;
    }
    m_moving = true;
    m_moveStart = from;
    m_moveEnd = to;
    m_moveSpeed = speed;
    // Direction times speed: from (0, 0, 0) to (3, 0, 4) the distance is 5, and speed 10 gives a
    // velocity of (6, 0, 8). The distance can't be 0 here, because equal points have returned
    // above.
    m_moveVelocity = (to - from) / m_moveDistance * speed;
    view.move(speed, from, to);
}

bool SceneObject::hasChildNode(const std::string& name) const { return m_childNodes.count(name) != 0; }

// An unknown name yields the origin, which could also be a real position; hasChildNode tells the
// two apart. The positions are those recorded by build and don't follow a move.
glm::vec3 SceneObject::getChildNodePos(const std::string& name) const {
    const std::map<std::string, glm::vec3>::const_iterator child = m_childNodes.find(name);
    return child == m_childNodes.end() ? glm::vec3(0.0f) : child->second;
}

SceneObjectBuilder::SceneObjectBuilder(const eng::Handle<ModelElement>& element,
                                       const eng::Handle<PathFinder>& pathFinder,
                                       const eng::Handle<LevelTopic>& levelTopic,
                                       const eng::Handle<SceneObjectNode>& node, const eng::Handle<Scene>& scene)
    : SceneObjectBuilder(element->getId(), element->getEid(), element->getGoId(), element->getParameters(),
                         element->getNode()->getWorldTranslation(), element->getHeading(),
                         element->getDynamicCells(), element->getAlternateCells(), pathFinder, levelTopic, node,
                         scene) {}

// With useObstructions true and obstructionEnabled false, an object whose script sets neither
// starts with its alternate cells marked.
SceneObjectBuilder::SceneObjectBuilder(const std::string& id, const std::string& eid, const std::string& sgoId,
                                       const std::string& overrides, const glm::vec3& position, float orientation,
                                       const CellList& dynamicCells, const CellList& alternateCells,
                                       const eng::Handle<PathFinder>& pathFinder,
                                       const eng::Handle<LevelTopic>& levelTopic,
                                       const eng::Handle<SceneObjectNode>& node, const eng::Handle<Scene>& scene)
    : EntityBuilder(eng::Handle<LevelI>()), m_overrides(overrides), m_sgoId(sgoId), m_pathFinder(pathFinder),
      m_levelTopic(levelTopic), m_dynamicCells(dynamicCells), m_alternateCells(alternateCells), m_position(position),
      m_orientation(orientation), m_node(node), m_scene(scene), m_useObstructions(true),
      m_obstructionEnabled(false), m_locked(false), m_allowMonsters(false), m_size(0.0f) {
    m_id = id;
    m_eid = eid;
    m_totalHealth = 1;
}

SceneObjectBuilder::~SceneObjectBuilder() {}

void SceneObjectBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    loader->loadSGO("sceneobject", m_sgoId, m_overrides, this);
}

// Has to run before build, which copies this handle into the object.
void SceneObjectBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new SceneObjectScriptedObject(script);
}

void SceneObjectBuilder::onScriptError(const std::string& message) {
    ENG_LOG_DEBUG(sceneObjectLogger, "couldn't load script for scene object '%s': %s", m_id, message);
    throw ScriptableBuilderException(__FILE__, __LINE__, message);
}

// Turns offsets relative to the object into world points, replacing earlier ones. Each offset
// becomes an angle and a length, and the node's heading is added to the angle. At origin (10, 0,
// 5) with heading pi/2, the offset (1, 0, 0) has angle pi/2 and length 1, turns to angle pi and
// lands at (10, 1, 4). Must run before build, which sizes the claim counts by this list.
void SceneObjectBuilder::setInteractionPoints(const std::vector<glm::vec3>& points) {
    const SceneObjectNode& node = *m_node;
    const glm::vec3 origin = node.getPosition();
    const double heading = node.getHeading();
    m_interactionPoints.clear();
    for (const glm::vec3& p : points) {
        const double squared =
            static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y + static_cast<double>(p.z) * p.z;
        const double distance = std::sqrt(squared);
        double angle = 0.0;
        if (squared >= std::ldexp(1.0, -52)) {
            angle = std::atan2(static_cast<double>(p.x), static_cast<double>(p.z));
            while (angle > TWO_PI_DOUBLE)
                angle -= TWO_PI_DOUBLE;
            // atan2 answers between -pi and pi; a negative angle gains a full turn, so -pi/2
            // becomes 3pi/2 and the angle is not negative when the heading is added.
            while (angle < 0.0)
                angle += TWO_PI_DOUBLE;
        }
        angle += heading;
        m_interactionPoints.push_back(glm::vec3(static_cast<float>(origin.x + std::sin(angle) * distance),
                                                origin.y + p.y + 1.0f,
                                                static_cast<float>(origin.z + std::cos(angle) * distance)));
    }
}

void SceneObjectBuilder::setObstructionStates(const std::vector<std::string>& states) {
    m_obstructionStates = std::set<std::string>(states.begin(), states.end());
}

eng::Handle<SceneObject> SceneObjectBuilder::build() {
    // Dereferenced first, so a missing node fails before the constructor has marked cells and
    // opened a view.
    SceneObjectNode& node = *m_node;
    eng::Handle<SceneObject> sceneObject(new SceneObject(*this));
    node.setSceneObject(m_scene.get(), sceneObject);
    for (const eng::Handle<eng::Spatial>& child : node.getOtherParts()) {
        // Null children are skipped. insert keeps the first entry of a name, so of two children
        // with the same name the earlier one's position counts.
        if (child)
            sceneObject->m_childNodes.insert(std::make_pair(child->getName(), child->getWorldTranslation()));
    }
    return sceneObject;
}

} // namespace LevelServer
