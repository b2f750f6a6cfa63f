// An Ogg Vorbis resource decoded on demand into OpenAL buffers while it plays, with looping from
// a loop start. Called by one stream player at a time, on the source pool's timer thread.
#ifndef GAMECLIENT_AUDIO_AL_OGGAUDIOSTREAM_H
#define GAMECLIENT_AUDIO_AL_OGGAUDIOSTREAM_H

#include "audio/AudioStream.h"
#include "audio/al/OggInputStream.h"

#include <eng/ResourceSource>

namespace GameClient {
namespace OpenAL {

class OggAudioStream : public AudioStream {
public:
    // Rate and channels are the meta data's; a decoder whose headers say otherwise fails with
    // eng::ReadException. The loop start is in seconds (below 0 counts as 0).
    OggAudioStream(const eng::Handle<eng::ResourceSource>& source, int sampleRate, int channels, int format,
                   bool looping, float loopStart);

    bool fillBuffer(unsigned char* block, int size, unsigned buffer) override;
    void rewind() override;
    int skip(float seconds) override;

    // Decodes into the block as fillBuffer does, without uploading: the bytes written.
    int decodeBlock(unsigned char* block, int size);

    int getFormat() const { return m_format; }
    int getSampleRate() const { return m_sampleRate; }
    int getChannels() const { return m_channels; }
    float getLoopStart() const { return m_loopStart; }
    void print(std::ostream& os) const override;

private:
    eng::Handle<eng::ResourceSource> m_source;
    bool m_looping;
    float m_loopStart;
    int m_format;
    int m_sampleRate;
    int m_channels;
    OggInputStreamPtr m_decoder; // empty until the first rewind
};

} // namespace OpenAL
} // namespace GameClient

#endif
