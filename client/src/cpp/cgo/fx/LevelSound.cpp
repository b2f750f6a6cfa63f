/*
 * Resolves a level scene to its level and returns that level's audio or music manager by
 * reference, so callers need no null checks of their own.
 */
#include "cgo/fx/LevelSound.h"

#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>

namespace GameClient {

namespace {

Level& levelOf(const eng::Handle<LevelScene>& levelScene) {
    // A null scene and a scene without a level both end in the same throw.
    Level* level = levelScene ? levelScene->getLevel() : nullptr;
    if (!level) throw eng::NullHandleException(__FILE__, __LINE__);
    return *level;
}

} // namespace

AudioManager& levelAudio(const eng::Handle<LevelScene>& levelScene) { return *levelOf(levelScene).audioManager; }

MusicManager& levelMusic(const eng::Handle<LevelScene>& levelScene) { return *levelOf(levelScene).musicManager; }

} // namespace GameClient
