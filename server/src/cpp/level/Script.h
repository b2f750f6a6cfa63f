// A level script: a script object placed in the level description at a position and orientation,
// with no body of its own. It gives the level's designers a place to hang Lua logic (a trigger
// area's handler, an encounter, a cut-scene) that the level's other objects and listeners call.
//
// The level builder makes a ScriptBuilder for each script element of the level description,
// with the script's scene node; the level loads the builder's script (kind "script", named by
// the element's game-object id, with its overrides text) and builds the Script, which the node
// then holds. A script is no entity: it has no health, size or view and is never published.
//
// Lua classes "Script" (Scriptable's methods, then deactivate) and "ScriptBuilder"
// (ScriptableBuilder's, then getPosition and getOrientation); scripts construct neither.
//
// Used on the level's task-queue thread only.
#ifndef LEVELSERVER_LEVEL_SCRIPT_H
#define LEVELSERVER_LEVEL_SCRIPT_H

#include "scripting/Scriptable.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <string>

namespace LevelServer {

class LuaInvocation;
class Scene;
class ScriptBuilder;
class ScriptInstanceElement;
class ScriptNode;

class Script : public Scriptable {
public:
    // Position, orientation and scripted object are the builder's.
    explicit Script(const ScriptBuilder& builder);
    ~Script() override;

    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // The script object's "initialize" with this script. After deactivate there is no script
    // object: the null-handle failure.
    void initialize() override;
    // Null after deactivate; not counted.
    ScriptedObject* getScriptedObject() override;

    virtual glm::vec3 getScriptPosition() const { return m_position; }
    virtual float getScriptOrientation() const { return m_orientation; }

    // Drops the script object: it is released and the script calls it no more. A second call
    // changes nothing.
    void deactivate();

    static LuaInvocation* luaMethods[];

private:
    glm::vec3 m_position;
    float m_orientation;
    eng::Handle<ScriptedObject> m_scriptedObject;
};

class ScriptBuilder : public ScriptableBuilder {
public:
    // Id, eid, game-object id and overrides text come from the element, position and orientation
    // (the yaw of its rotation, in radians) from its place in the world, whose transform must be
    // current. The level starts empty: the level sets itself before it loads the script. An
    // empty element is the null-handle failure.
    ScriptBuilder(const eng::Handle<ScriptInstanceElement>& element, const eng::Handle<ScriptNode>& node,
                  const eng::Handle<Scene>& scene);
    ~ScriptBuilder() override;

    ScriptBuilder(const ScriptBuilder&) = delete;
    ScriptBuilder& operator=(const ScriptBuilder&) = delete;

    // Asks the loader for the server game object script of kind "script" named by the game-object
    // id, with the overrides text.
    void requestScript(const eng::Handle<ScriptLoader>& loader) override;
    // Wraps the loaded script object in a new plain scripted object, replacing an earlier one.
    void onScriptLoaded(const eng::Handle<LuaValueProxy>& script) override;
    // Logs "couldn't load script for level script '<id>': <message>" at Error and throws
    // ScriptableBuilderException with the message.
    void onScriptError(const std::string& message) override;

    // Makes the script and joins it to its node: the node gets the builder's scene and answers
    // with the new script from then on. An empty node is the null-handle failure.
    eng::Handle<Script> build();

    const glm::vec3& getPosition() const { return m_position; }
    float getOrientation() const { return m_orientation; }
    const std::string& getSgoId() const { return m_sgoId; }
    const std::string& getOverrides() const { return m_overrides; }
    const eng::Handle<ScriptedObject>& getScriptedObject() const { return m_scriptedObject; }
    const eng::Handle<ScriptNode>& getNode() const { return m_node; }
    const eng::Handle<Scene>& getScene() const { return m_scene; }

    static LuaInvocation* luaMethods[];

private:
    glm::vec3 m_position;
    float m_orientation;
    std::string m_sgoId;
    std::string m_overrides;
    eng::Handle<ScriptedObject> m_scriptedObject;
    eng::Handle<ScriptNode> m_node;
    eng::Handle<Scene> m_scene;
};

} // namespace LevelServer

#endif
