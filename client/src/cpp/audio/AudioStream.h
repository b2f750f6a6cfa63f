// A sound decoded piece by piece while it plays. The stream player calls it on the source pool's
// timer thread, one call at a time per stream.
#ifndef GAMECLIENT_AUDIO_AUDIOSTREAM_H
#define GAMECLIENT_AUDIO_AUDIOSTREAM_H

#include <eng/Handle>

namespace GameClient {

class AudioStream : public virtual EngObject {
public:
    // Decodes up to `size` bytes into `block` (rounded down to whole frames) and uploads them into
    // the OpenAL buffer `buffer`. False, with nothing uploaded, once the stream has nothing more
    // to give; a looping stream wraps to its loop start inside the block instead. Decoding errors
    // throw eng::ReadException.
    virtual bool fillBuffer(unsigned char* block, int size, unsigned buffer) = 0;
    // Starts decoding again from the beginning; must come before the first fillBuffer.
    virtual void rewind() = 0;
    // Decodes and drops the given time; the interleaved samples dropped, or -1 at the end.
    virtual int skip(float seconds) = 0;
};
typedef eng::Handle<AudioStream> AudioStreamPtr;

} // namespace GameClient

#endif
