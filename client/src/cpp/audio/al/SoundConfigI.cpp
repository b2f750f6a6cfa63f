/*
 * Fills in a sound's settings, starting from full gain with no looping; the setters return the
 * config itself, so calls can be chained.
 */
#include "audio/al/SoundConfigI.h"

namespace GameClient {
namespace OpenAL {

SoundConfigI::SoundConfigI(const eng::Handle<AudioData>& data)
    : gain(1.0f), audioData(data), looping(false), music(false), loopStart(0.0f), streamed(false) {}

SoundConfigI::SoundConfigI(const eng::Handle<AudioStreamFactory>& factory)
    : gain(1.0f), streamFactory(factory), looping(false), music(false), loopStart(0.0f), streamed(true) {}

eng::Handle<SoundConfig> SoundConfigI::setMusic(bool value) {
    music = value;
    return this;
}

eng::Handle<SoundConfig> SoundConfigI::setGain(float value) {
    gain = value;
    return this;
}

eng::Handle<SoundConfig> SoundConfigI::setLooping(bool value) {
    looping = value;
    return this;
}

// Stored unchecked: OggAudioStreamFactory::create caps it at the duration, and OggAudioStream
// raises a negative value to 0.
eng::Handle<SoundConfig> SoundConfigI::setLoopStart(float seconds) {
    loopStart = seconds;
    return this;
}

} // namespace OpenAL
} // namespace GameClient
