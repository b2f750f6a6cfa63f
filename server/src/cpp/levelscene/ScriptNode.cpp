/*
 * Stands in the scene for a level script: constructed with neither scene nor script, it reports no
 * entity and exposes the script once setScript has supplied it.
 */
#include "levelscene/ScriptNode.h"

#include "level/Entity.h"
#include "scripting/Scriptable.h"

#include <eng/Spatial>

namespace LevelServer {

ScriptNode::ScriptNode(const std::string& id, const eng::Handle<eng::Spatial>& node) : SceneNode(nullptr, id, node) {}

ScriptNode::~ScriptNode() {}

eng::Handle<Entity> ScriptNode::getEntity() const { return eng::Handle<Entity>(); }

eng::Handle<Scriptable> ScriptNode::getScriptable() const { return m_script; }

void ScriptNode::setScript(const eng::Handle<Scriptable>& script) { m_script = script; }

} // namespace LevelServer
