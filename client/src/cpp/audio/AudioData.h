// A sound decoded whole into memory, as the audio manager makes it from a resource; the audio-data
// cache shares it among everything that plays it.
#ifndef GAMECLIENT_AUDIO_AUDIODATA_H
#define GAMECLIENT_AUDIO_AUDIODATA_H

#include <eng/Buffer>
#include <eng/Handle>

#include <string>

namespace GameClient {

class AudioData : public virtual EngObject {
public:
    // The resource's name.
    virtual std::string getName() const = 0;
    // Gives the data's sound buffer back to the audio manager and marks the data released; data
    // still held by a playing sound stays a valid object.
    virtual void release() = 0;
    using EngObject::release;
    // Interleaved signed 16-bit samples; the buffer's size is the byte count.
    virtual eng::ByteBufferHandle getData() const = 0;
    virtual float getDuration() const = 0;
    // Frames per second.
    virtual int getSampleRate() const = 0;
    // The OpenAL format: AL_FORMAT_MONO16 (0x1101) or AL_FORMAT_STEREO16 (0x1103).
    virtual int getFormat() const = 0;
};
typedef eng::Handle<AudioData> AudioDataPtr;

} // namespace GameClient

#endif
