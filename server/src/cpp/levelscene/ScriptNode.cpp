#include "levelscene/ScriptNode.h"

#include "scripting/Scriptable.h"

#include <eng/Spatial>

namespace LevelServer {

ScriptNode::ScriptNode(const std::string& id, const eng::Handle<eng::Spatial>& node) : SceneNode(nullptr, id, node) {}

ScriptNode::~ScriptNode() {}

void ScriptNode::setScript(const eng::Handle<Scriptable>& script) { m_script = script; }

} // namespace LevelServer
