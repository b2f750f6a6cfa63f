// One playback of a streamed sound: decodes on demand into a memory block and uploads it into an
// OpenAL buffer. A stream player calls it on the audio timer thread, one call at a time.
#ifndef GAMECLIENT_AUDIO_AUDIOSTREAM_H
#define GAMECLIENT_AUDIO_AUDIOSTREAM_H

#include <eng/Handle>

namespace GameClient {

class AudioStream : public virtual EngObject {
public:
    // Kept first so that the operations keep their places; implementations leave it empty.
    virtual void close() {}
    // Decodes up to `size` bytes into `block` and uploads what it decoded into the OpenAL buffer
    // `bufferName`. False when nothing was decoded (the end of a stream that does not loop);
    // nothing is uploaded then. Decoding errors throw eng::ReadException.
    virtual bool fillBuffer(unsigned char* block, int size, unsigned bufferName) = 0;
    // Starts again from the beginning; called before the first fillBuffer.
    virtual void rewind() = 0;
    // Decodes and drops `seconds` of sound; the interleaved samples dropped, or -1 at the end.
    virtual int skip(float seconds) = 0;
};
typedef eng::Handle<AudioStream> AudioStreamPtr;

} // namespace GameClient

#endif
