// The static scene node of a level script: one per script instance of the level description,
// made by the scene builder before the scene exists. The scene files it by id only; the script
// joins it when the level builds the script. A script node has no scene and is never removed
// from its scene.
#ifndef LEVELSERVER_LEVELSCENE_SCRIPTNODE_H
#define LEVELSERVER_LEVELSCENE_SCRIPTNODE_H

#include "levelscene/SceneNode.h"

namespace LevelServer {

class Scriptable;

class ScriptNode : public SceneNode {
public:
    ScriptNode(const std::string& id, const eng::Handle<eng::Spatial>& node);
    ~ScriptNode() override;

    void markRemoved() override {}
    // A script is no entity.
    eng::Handle<Entity> getEntity() const override;
    eng::Handle<Scriptable> getScriptable() const override;
    void getType(int32_t& type) const override { type = TYPE_SCRIPT; }
    bool isRemoved() const override { return false; }

    // Empty until the level builds the script.
    const eng::Handle<Scriptable>& getScript() const { return m_script; }
    void setScript(const eng::Handle<Scriptable>& script);

private:
    eng::Handle<Scriptable> m_script;
};

} // namespace LevelServer

#endif
