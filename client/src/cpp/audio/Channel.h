// A playback channel for voice that arrives in chunks at run time: the voice chat gives each
// remote speaker one channel, writes the speaker's decoded voice into it and clears it when the
// speaker leaves. The audio manager hands its channels out with getChannels.
#ifndef GAMECLIENT_AUDIO_CHANNEL_H
#define GAMECLIENT_AUDIO_CHANNEL_H

#include <eng/Handle>

#include <cstddef>

namespace GameClient {

class Channel : public virtual EngObject {
public:
    // Drops what was written and not yet played; audio already queued on the output plays out.
    virtual void clear() = 0;
    // Copies `byteCount` bytes of signed 16-bit mono PCM at `sampleRate` frames a second; they
    // play after what was written before. Main thread.
    virtual void write(int sampleRate, const unsigned char* bytes, std::size_t byteCount) = 0;
};
typedef eng::Handle<Channel> ChannelPtr;

} // namespace GameClient

#endif
