// How the sound and music FX reach the level's audio and music managers from the level scene
// they are built for (the client hands both to the level).
#ifndef GAMECLIENT_CGO_FX_LEVELSOUND_H
#define GAMECLIENT_CGO_FX_LEVELSOUND_H

#include <eng/Handle>

namespace GameClient {

class AudioManager;
class LevelScene;
class MusicManager;

// Throw eng::NullHandleException when the scene, its level or the manager is missing.
AudioManager& levelAudio(const eng::Handle<LevelScene>& levelScene);
MusicManager& levelMusic(const eng::Handle<LevelScene>& levelScene);

} // namespace GameClient

#endif
