// A sound decoded whole into memory, as the audio manager makes it from a resource; the audio-data
// cache shares it among everything that plays it.
#ifndef GAMECLIENT_AUDIO_AUDIODATA_H
#define GAMECLIENT_AUDIO_AUDIODATA_H

#include <eng/Handle>

namespace GameClient {

class AudioData : public virtual EngObject {
public:
    // Gives the data's sound buffer back to the audio manager and marks the data released; data
    // still held by a playing sound stays a valid object.
    virtual void release() = 0;
    using EngObject::release;
};
typedef eng::Handle<AudioData> AudioDataPtr;

} // namespace GameClient

#endif
