// The client's side of one level that the player is in. So far it holds only its scene, which
// the materials read each frame, and the level tile size the level's description sets.
#ifndef GAMECLIENT_CLIENT_LEVELINSTANCE_H
#define GAMECLIENT_CLIENT_LEVELINSTANCE_H

#include "scene/node/LevelScene.h"

#include <eng/Handle>

namespace GameClient {

// The edge of a level tile in world units, which projected tile textures are laid out by: 28
// until a level description sets it. Main thread.
inline float levelTileSize = 28.0f;

class Level : public virtual EngObject {
public:
    const eng::Handle<LevelScene>& getLevelScene() const { return scene; }

    eng::Handle<LevelScene> scene;
};
typedef eng::Handle<Level> LevelPtr;

} // namespace GameClient

#endif
