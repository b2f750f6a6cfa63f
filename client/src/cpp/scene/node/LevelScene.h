// The client's picture of one running level. So far it holds only what the materials read each
// frame: how far the scene has greyed out and the level's fog.
#ifndef GAMECLIENT_SCENE_NODE_LEVELSCENE_H
#define GAMECLIENT_SCENE_NODE_LEVELSCENE_H

#include "client/FogController.h"

#include <eng/Handle>

namespace GameClient {

class LevelScene : public virtual EngObject {
public:
    // 0 in colour to 1 all grey.
    float greyscaleFade = 0.0f;
    // The level's fog; null when the scene has none.
    eng::Handle<FogController> fogController;
};
typedef eng::Handle<LevelScene> LevelScenePtr;

} // namespace GameClient

#endif
