// Opens a streamed sound each time it is played; the audio-stream-factory cache shares one per
// resource. Rate, channels and duration come from the audio meta data, without decoding.
#ifndef GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H
#define GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H

#include <eng/Handle>

namespace GameClient {

class AudioStream;

class AudioStreamFactory : public virtual EngObject {
public:
    // Frames per second.
    virtual int getSampleRate() const = 0;
    virtual int getChannels() const = 0;
    virtual float getDuration() const = 0;
    // A new stream; a looping one starts again at `loopStart` seconds after its end.
    virtual eng::Handle<AudioStream> create(bool looping, float loopStart) = 0;
};
typedef eng::Handle<AudioStreamFactory> AudioStreamFactoryPtr;

} // namespace GameClient

#endif
