// What hears the level scene's main character change: the level, its player control and its
// camera control register with the scene (LevelScene::addSceneListener). A header of its own, so
// that the controls the scene itself includes can be listeners.
#ifndef GAMECLIENT_SCENE_NODE_MAINCHARACTERLISTENER_H
#define GAMECLIENT_SCENE_NODE_MAINCHARACTERLISTENER_H

#include <eng/Handle>

namespace GameClient {

class MainCharacterNode;

// Hears the main character change; a null handle at the scene's teardown.
class MainCharacterListener : public virtual EngObject {
public:
    virtual void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) = 0;
};
typedef eng::Handle<MainCharacterListener> MainCharacterListenerPtr;

} // namespace GameClient

#endif
