// What hears monsters enter and leave the level scene (LevelScene::addMonsterListener): the HUD's
// target panel among others. A header of its own, so that the HUD, which the scene's header
// includes, can be a listener.
#ifndef GAMECLIENT_SCENE_NODE_MONSTERLISTENER_H
#define GAMECLIENT_SCENE_NODE_MONSTERLISTENER_H

#include <eng/Handle>

namespace GameClient {

class BeingNode;

// Hears monsters enter and leave.
class MonsterListener : public virtual EngObject {
public:
    virtual void monsterAdded(const eng::Handle<BeingNode>& node) = 0;
    virtual void monsterRemoved(const eng::Handle<BeingNode>& node) = 0;
};
typedef eng::Handle<MonsterListener> MonsterListenerPtr;

} // namespace GameClient

#endif
