/*
 * Takes a level script from its place in the level description to a running object. The builder
 * copies the element's values when it is constructed, gets its script object later through the
 * loader's answer, and build then passes both on to a Script that the scene node keeps. The
 * loading has to come before build: the Script copies the builder's handle once, so one built
 * earlier would stay without a script object and its initialize would fail.
 */
#include "level/Script.h"

#include "leveldata/ScriptInstanceElement.h"
#include "levelscene/Scene.h"
#include "levelscene/ScriptNode.h"
#include "lua/LuaInvocation.h"
#include "lua/LuaValueProxy.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptableTraits.h"
#include "scripting/ScriptedObject.h"

#include <eng/Logger>
#include <eng/Node>

namespace LevelServer {

namespace {

eng::Logger scriptLogger("com.corvane.server.level.Script", __FILE__);

class ScriptTraits : public ScriptableTraits {
public:
    typedef Script Class;
    const char* className() const override { return "Script"; }
    // The base class adds its arrays first, so the class's own methods come after the inherited
    // ones.
    void getMethods(LuaMethodArrays& arrays) const override {
        ScriptableTraits::getMethods(arrays);
        arrays.push_back(Script::luaMethods);
    }
};

class ScriptBuilderTraits : public ScriptableBuilderTraits {
public:
    typedef ScriptBuilder Class;
    const char* className() const override { return "ScriptBuilder"; }
    void getMethods(LuaMethodArrays& arrays) const override {
        ScriptableBuilderTraits::getMethods(arrays);
        arrays.push_back(ScriptBuilder::luaMethods);
    }
};

// Level scripts and their builders come from the level description only.
LuaAdapter<ScriptTraits> scriptAdapter;
LuaAdapter<ScriptBuilderTraits> scriptBuilderAdapter;

} // namespace

// The closing nullptr marks the end of the array, which carries no length; new entries go before
// it.
LuaInvocation* Script::luaMethods[] = {
    luaMethod("deactivate", &Script::deactivate),
    nullptr};

LuaInvocation* ScriptBuilder::luaMethods[] = {
    new LuaInvocationGetT<ScriptBuilder, glm::vec3>("position", &ScriptBuilder::m_position),
    new LuaInvocationGetT<ScriptBuilder, float>("orientation", &ScriptBuilder::m_orientation),
    nullptr};

// Everything is copied, so a script object that the builder receives afterwards does not reach
// this Script.
Script::Script(const ScriptBuilder& builder)
    : Scriptable(builder), m_position(builder.getPosition()), m_orientation(builder.getOrientation()),
      m_scriptedObject(builder.getScriptedObject()) {}

Script::~Script() {}

void Script::initialize() { m_scriptedObject->initialize(eng::Handle<Scriptable>(this)); }

ScriptedObject* Script::getScriptedObject() { return m_scriptedObject.get(); }

void Script::deactivate() { m_scriptedObject = nullptr; }

ScriptBuilder::ScriptBuilder(const eng::Handle<ScriptInstanceElement>& element, const eng::Handle<ScriptNode>& node,
                             const eng::Handle<Scene>& scene)
    : ScriptableBuilder(eng::Handle<LevelI>()), m_position(element->getNode()->getWorldTranslation()),
      m_orientation(element->getHeading()), m_sgoId(element->getGoId()), m_overrides(element->getParameters()),
      m_node(node), m_scene(scene) {
    // These two fields are inherited, so they cannot stand in the initializer list above.
    m_id = element->getId();
    m_eid = element->getEid();
}

ScriptBuilder::~ScriptBuilder() {}

// The builder passes itself along as the receiver of onScriptLoaded or onScriptError.
void ScriptBuilder::requestScript(const eng::Handle<ScriptLoader>& loader) {
    loader->loadSGO("script", m_sgoId, m_overrides, this);
}

void ScriptBuilder::onScriptLoaded(const eng::Handle<LuaValueProxy>& script) {
    m_scriptedObject = new ScriptedObject(script);
}

void ScriptBuilder::onScriptError(const std::string& message) {
    ENG_LOG_ERROR(scriptLogger, "couldn't load script for level script '%s': %s", m_id, message);
    throw ScriptableBuilderException(__FILE__, __LINE__, message);
}

// The node is dereferenced before anything is made, so an empty node fails without leaving a
// Script behind.
eng::Handle<Script> ScriptBuilder::build() {
    ScriptNode& node = *m_node;
    eng::Handle<Script> script(new Script(*this));
    node.setScene(m_scene.get());
    node.setScript(script);
    return script;
}

} // namespace LevelServer
