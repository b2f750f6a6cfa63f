/*
 * Turns a script definition into a streamed sound that can be played. The order of calls matters:
 * read fills the source, gain and loop offset, the owner sets looping, and loadDependencies then
 * hands the values to the sound's configuration. A copy of the track taken before loading has no
 * sound of its own.
 */
#include "fx/MusicTrack.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger musicTrackLogger("com.corvane.client.fx.MusicTrack", __FILE__);

} // namespace

MusicTrack::MusicTrack() : gain(1.0f), loopOffset(0.0f), looping(false) {
    source.type = GameContract::UNKNOWN;
}

void MusicTrack::read(LuaInputCapsule& capsule) {
    capsule.getState().getAssetId("source", source);
    capsule.readFloat("gain", gain, 1.0f);
    capsule.readFloat("loopOffset", loopOffset, 0.0f);
}

void MusicTrack::loadDependencies(ResourceLoaderBucket* bucket) {
    if (source.name.empty() || !bucket) return;
    const eng::Handle<AudioStreamFactory> stream =
        bucket->requestAudioStream(source.name, static_cast<int32_t>(source.type));
    if (!stream) {
        ENG_LOG_WARN(musicTrackLogger, "cannot locate sound `%s'", source.name);
        return;
    }
    const eng::Handle<AudioManager>& audio = bucket->getManager()->getServices().audioManager;
    // Without an audio manager the track keeps whatever sound it had, and nothing is logged.
    if (!audio) return;
    const eng::Handle<SoundConfig> config = createSoundConfig(stream);
    // The values are passed on here, once: a later change of looping or loopOffset needs another
    // load, while MusicManager::playTrack applies gain again at each play.
    config->setMusic(true)->setGain(gain)->setLooping(looping)->setLoopStart(loopOffset);
    sound = audio->load(config);
}

std::ostream& operator<<(std::ostream& os, const MusicTrack& track) { return os << track.source.name; }

} // namespace GameClient
