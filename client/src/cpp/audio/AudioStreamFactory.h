// Opens a streamed sound each time it is played; the audio-stream-factory cache shares one per
// resource. Rate, channels and duration come from the audio meta data, without decoding.
#ifndef GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H
#define GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H

#include <eng/Handle>

namespace GameClient {

class AudioStream;

class AudioStreamFactory : public virtual EngObject {
public:
    virtual int getSampleRate() const = 0;
    virtual int getChannels() const = 0;
    virtual float getDuration() const = 0;
    // A new stream over the resource; a looping one starts again at `loopStart` seconds.
    virtual eng::Handle<AudioStream> create(bool looping, float loopStart) = 0;
};
typedef eng::Handle<AudioStreamFactory> AudioStreamFactoryPtr;

} // namespace GameClient

#endif
