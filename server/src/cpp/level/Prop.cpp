/*
 * Implements props and their builder and exposes both to Lua. A builder gathers the placement
 * data, receives its script through the loader, lets that script set size and flags, and is then
 * copied into a new prop. From there createView shows the prop to the players and blocks its
 * cells, while pickedUp and destroy take it away again. These steps share the active flag, the
 * view handle and the id under which the cells were registered; flag and handle are cleared before
 * the view is told to detach.
 */
#include "level/Prop.h"

#include "level/EntityTraits.h"
#include "level/Monster.h"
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

#include <glm/geometric.hpp>

#include <cmath>

namespace LevelServer {

namespace {

eng::Logger propLogger("com.corvane.server.level.Prop", __FILE__);

class PropTraits : public EntityTraits {
public:
    typedef Prop Class;
    const char* className() const override { return "Prop"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityTraits::getMethods(arrays);
        arrays.push_back(Prop::luaMethods);
    }
};

class PropBuilderTraits : public EntityBuilderTraits {
public:
    typedef PropBuilder Class;
    const char* className() const override { return "PropBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        EntityBuilderTraits::getMethods(arrays);
        arrays.push_back(PropBuilder::luaMethods);
    }
};

LuaAdapter<PropTraits> propAdapter;
LuaAdapter<PropBuilderTraits> propBuilderAdapter;

// Expects the value on top of the stack and the table right below it; lua_setfield pops the value,
// which leaves the table on top for the next field.
void setField(lua_State* L, const char* name) { lua_setfield(L, -2, name); }

// "getPropInfo": the record as the players receive it, positions decoded back from their 1/32
// grid and the orientation left as its byte.
class PropInfoInvocation : public LuaInvocation {
public:
    const char* name() const override { return "getPropInfo"; }

    int invoke(const LuaObjectRef& ref, LuaState& state) override {
        const GameContract::PropInfo info = self<Prop>(ref)->getPropInfo();
        lua_State* L = state.getState();
        lua_newtable(L);
        state.push(info.id);
        setField(L, "id");
        state.push(info.goId);
        setField(L, "goId");
        state.push(static_cast<int>(info.quantity));
        setField(L, "quantity");
        state.pushVector(GameContract::unpackPosition(info.position));
        setField(L, "position");
        state.pushVector(GameContract::unpackPosition(info.scale));
        setField(L, "scale");
        state.push(static_cast<int>(info.orientation));
        setField(L, "orientation");
        state.push(info.invisible);
        setField(L, "invisible");
        state.push(info.targetable);
        setField(L, "targetable");
        state.pushVector(GameContract::unpackPosition(info.sourcePos));
        setField(L, "sourcePos");
        state.push(info.useSourcePos);
        setField(L, "useSourcePos");
        return 1;
    }
};

} // namespace

LuaInvocation* Prop::luaMethods[] = {
    luaMethod("actionPerformed", &Prop::actionPerformed),
    luaMethod("pickedUp", &Prop::pickedUp),
    luaMethod("destroy", &Prop::destroy),
    new PropInfoInvocation(),
    luaMethod("setTargetable", &Prop::setTargetable),
    luaMethod("getHeading", &Prop::getHeading),
    nullptr};

LuaInvocation* PropBuilder::luaMethods[] = {
    new LuaInvocationGetT<PropBuilder, glm::vec3>("position", &PropBuilder::m_position),
    new LuaInvocationGetT<PropBuilder, float>("orientation", &PropBuilder::m_orientation),
    new LuaInvocationGetT<PropBuilder, int32_t>("quantity", &PropBuilder::m_quantity),
    new LuaInvocationGetT<PropBuilder, std::string>("sgoId", &PropBuilder::m_sgoId),
    new LuaInvocationGetT<PropBuilder, bool>("embedded", &PropBuilder::m_embedded),
    new LuaInvocationSetT<PropBuilder, float>("size", &PropBuilder::m_size),
    new LuaInvocationSetT<PropBuilder, bool>("invisible", &PropBuilder::m_invisible),
    new LuaInvocationSetT<PropBuilder, bool>("obstruct", &PropBuilder::m_obstruct),
    new LuaInvocationSetT<PropBuilder, bool>("targetable", &PropBuilder::m_targetable),
    new LuaInvocationSetT<PropBuilder, bool>("lootable", &PropBuilder::m_lootable),
    nullptr};

// An obstructing prop works out its cells here from size and position, which takes a path finder;
// they block nobody until createView registers them. Otherwise the list stays empty, and
// createView and destroy take the empty list to mean that there is nothing to do on the grid.
Prop::Prop(const PropBuilder& builder)
    : Entity(builder), m_sgoId(builder.getSgoId()), m_quantity(builder.getQuantity()), m_level(builder.getLevel()),
      m_scriptedObject(builder.getScriptedObject()), m_size(builder.getSize()), m_position(builder.getPosition()),
      m_scale(builder.getScale()), m_orientation(builder.getOrientation()), m_sourcePos(builder.getSourcePos()),
      m_useSourcePos(builder.getUseSourcePos()), m_invisible(builder.isInvisible()),
      m_targetable(builder.isTargetable()), m_embedded(builder.isEmbedded()), m_lootable(builder.isLootable()),
      m_active(false), m_destroyed(false), m_pathFinder(builder.getPathFinder()) {
    if (builder.isObstruct())
        m_pathFinder->cellsInCircle(m_size, m_position, m_obstructionCells);
}

// The level, script, path finder and view handles stay null and the cell list empty, so createView
// and destroy leave the grid alone; a derived class has to override initialize, which calls
// through the script.
Prop::Prop(const EntityBuilder& builder)
    : Entity(builder), m_quantity(0), m_size(0.0f), m_position(0.0f), m_scale(1.0f), m_orientation(0.0f),
      m_sourcePos(0.0f), m_useSourcePos(false), m_invisible(false), m_targetable(false), m_embedded(false),
      m_lootable(false), m_active(false), m_destroyed(false) {}

Prop::~Prop() {}

void Prop::initialize() { m_scriptedObject->initialize(eng::Handle<Scriptable>(this)); }

ScriptedObject* Prop::getScriptedObject() { return m_scriptedObject.get(); }

// A unit vector in the ground plane, with the angle measured from +z towards +x: orientation 0
// gives (0, 0, 1) and pi/2 gives (1, 0, 0).
glm::vec3 Prop::getHeading() const { return glm::vec3(std::sin(m_orientation), 0.0f, std::cos(m_orientation)); }

bool Prop::claimCombatSlot(const eng::Handle<Monster>& monster, float range, glm::vec3& position) {
    const Monster& asker = *monster;
    const glm::vec3 own = getPosition();
    const glm::vec3 towards = asker.getPosition() - own;
    // An asker standing on the prop's point has no direction towards it: the prop's heading
    // stands in, so that the answer is still a point at the wanted distance.
    glm::vec3 direction = getHeading();
    // A squared length of NaN fails this comparison, and an infinite offset normalizes to NaN and
    // fails the finite check; in both cases the heading stays in use.
    if (glm::dot(towards, towards) > 0.0f) {
        const glm::vec3 n = glm::normalize(towards);
        if (std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))
            direction = n;
    }
    position = own + direction * (asker.getSize() + getSize() + range);
    return true;
}

void Prop::publishHealth() {}

void Prop::publishCurrentHealth(const std::string&) {}

void Prop::actionPerformed(unsigned char ability, const glm::vec3& target, const std::string& variation,
                           bool destroyActor, const std::string& targetId,
                           const GameContract::ActionResultSeq& results) {
    if (destroyActor && m_pathFinder) {
        m_pathFinder->removeObstruction(m_id);
        // After setId the cells may still be registered under the former id. Then the two ids
        // differ and the old one is kept, so that createView or destroy can still lift those
        // cells.
        if (m_obstructionId == m_id)
            m_obstructionId.clear();
    }
    m_propView->actionPerformed(m_position, ability, target, variation, destroyActor, targetId, results);
}

void Prop::describeTo(SubscriberInitializer& initializer) {
    if (m_active && !m_embedded)
        initializer.props.push_back(getPropInfo());
}

GameContract::PropInfo Prop::getPropInfo() const {
    GameContract::PropInfo info = GameContract::PropInfo();
    info.id = m_id;
    info.goId = m_sgoId;
    // Ice::Short is 16 bits wide, so just the low 16 bits of the quantity travel: 70000 goes out
    // as 4464, while values from -32768 to 32767 arrive unchanged.
    info.quantity = static_cast<Ice::Short>(static_cast<uint16_t>(static_cast<uint32_t>(m_quantity) & 0xffffu));
    info.position = GameContract::packPosition(m_position);
    info.scale = GameContract::packPosition(m_scale);
    info.orientation = GameContract::packAngle(m_orientation);
    info.invisible = m_invisible;
    info.targetable = m_targetable;
    info.sourcePos = GameContract::packPosition(m_sourcePos);
    info.useSourcePos = m_useSourcePos;
    return info;
}

void Prop::createView(const eng::Handle<LevelTopic>& topic, const std::string& parentId, bool publish) {
    const GameContract::PropInfo info = getPropInfo();
    LevelTopic& levelTopic = *topic;
    // A view made before leaves silently with its node, so that the topic and the scene hold
    // one view and one node of the prop.
    if (m_propView) {
        // The local handle keeps the old view alive while the member is already empty; should
        // createPropView fail, the prop is left without a view instead of with a detached one.
        const eng::Handle<LevelPropView> earlier = m_propView;
        m_propView = nullptr;
        earlier->detachProp(false);
    }
    m_propView = levelTopic.createPropView(this, info, publish, parentId);
    if (!m_obstructionCells.empty()) {
        PathFinder& pathFinder = *m_pathFinder;
        // The cells registered under a former id are lifted before they are marked again under
        // the current one, so that no cell stays counted twice.
        if (!m_obstructionId.empty())
            pathFinder.removeObstruction(m_obstructionId);
        pathFinder.addObstruction(m_id, m_obstructionCells, false);
        // Remembered apart from m_id, because setId changes m_id without touching the grid: cells
        // registered as "a" must be lifted as "a" even when the prop is called "b" by then.
        m_obstructionId = m_id;
    }
    m_active = true;
}

void Prop::destroy(bool publish) {
    if (m_destroyed)
        return;
    // Set before any call out, so that a destroy arriving by way of removeProp or the view returns
    // at once.
    m_destroyed = true;
    // The level's list may hold the last reference.
    const eng::Handle<Prop> self(this);
    const eng::Handle<LevelI> level = m_level;
    m_level = nullptr;
    if (level)
        level->removeProp(m_id);
    // After a pickup the prop is already inactive, so this block is skipped and the players get no
    // second removal.
    if (m_active) {
        const eng::Handle<LevelPropView> view = m_propView;
        m_propView = nullptr;
        m_active = false;
        if (view)
            view->detachProp(publish);
    }
    m_scriptedObject = nullptr;
    if (!m_obstructionCells.empty() && m_pathFinder) {
        // An empty remembered id means that the cells were never registered or that an action has
        // lifted them; the current id then serves for the call.
        m_pathFinder->removeObstruction(m_obstructionId.empty() ? m_id : m_obstructionId);
        m_obstructionId.clear();
    }
}

// The first pickup wins: it clears the flag and the handle before it calls the view, so a second
// collector finds the prop inactive and nothing more is announced.
void Prop::pickedUp(const std::string& collectorId) {
    if (!m_active)
        return;
    const eng::Handle<Prop> self(this);
    const eng::Handle<LevelPropView> view = m_propView;
    m_propView = nullptr;
    m_active = false;
    if (!view)
        return;
    view->pickedUp(collectorId);
    // The pickup was the removal: the view leaves the topic without a second one.
    view->detachProp(false);
}

// The value is kept even without a view; the record built by the next createView then carries it.
void Prop::setTargetable(bool targetable) {
    if (targetable == m_targetable)
        return;
    m_targetable = targetable;
    if (m_propView)
        m_propView->setTargetable(targetable);
}

PropBuilder::PropBuilder(const eng::Handle<LevelI>& level, const eng::Handle<PathFinder>& pathFinder,
                         const std::string& id, const std::string& eid, const std::string& sgoId, int32_t quantity,
                         const glm::vec3& position, const glm::vec3& scale, float orientation,
                         const glm::vec3& sourcePos, bool useSourcePos, const eng::Handle<LevelTopic>& levelTopic,
                         const std::string& overrides, bool embedded)
    : EntityBuilder(level), m_sgoId(sgoId), m_quantity(quantity), m_levelTopic(levelTopic), m_position(position),
      m_scale(scale), m_orientation(orientation), m_sourcePos(sourcePos), m_useSourcePos(useSourcePos),
      m_pathFinder(pathFinder), m_lootable(false), m_size(0.0f), m_invisible(false), m_targetable(false),
      m_obstruct(false), m_overrides(overrides), m_embedded(embedded) {
    m_id = id;
    m_eid = eid;
    m_totalHealth = 1;
    // A prop lies on the ground unless the level embeds it where it was placed.
    if (!embedded)
        m_position.y = pathFinder->getHeightAtPosition(position);
}

PropBuilder::~PropBuilder() {}

void PropBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    loader->loadSGO("prop", m_sgoId, m_overrides, this);
}

// Has to happen before build, because the Prop constructor copies this handle and Prop::initialize
// calls through it.
void PropBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new PropScriptedObject(script);
}

void PropBuilder::onScriptError(const std::string& message) {
    ENG_LOG_ERROR(propLogger, "couldn't load script for prop '%s': %s", m_id, message);
    throw ScriptableBuilderException(__FILE__, __LINE__, message);
}

// Each call makes a new, inactive prop, but props from one builder share its script object, since
// only the handle is copied.
eng::Handle<Prop> PropBuilder::build() { return eng::Handle<Prop>(new Prop(*this)); }

} // namespace LevelServer
