// The Ogg Vorbis decoder of the client's sounds, on libogg's page and packet framing and
// libvorbis's synthesis, reading a resource through its eng::InputStream. It gives interleaved
// signed 16-bit PCM, little-endian as in memory. One thread at a time.
//
//     OggInputStream decoder(source);            // reads the three Vorbis headers
//     int n = decoder.read(sizeof block, block); // bytes written, -1 at the end
//
// Malformed input of any kind throws eng::ReadException; nothing else escapes.
#ifndef GAMECLIENT_AUDIO_AL_OGGINPUTSTREAM_H
#define GAMECLIENT_AUDIO_AL_OGGINPUTSTREAM_H

#include <eng/Handle>
#include <eng/InputStream>
#include <eng/ResourceSource>

#include <memory>

namespace GameClient {
namespace OpenAL {

// AL_FORMAT_MONO16 and AL_FORMAT_STEREO16, without the OpenAL headers.
const int FORMAT_MONO16 = 0x1101;
const int FORMAT_STEREO16 = 0x1103;

// The OpenAL format of a channel count, and the bytes of one frame in it.
inline int formatForChannels(int channels) { return channels < 2 ? FORMAT_MONO16 : FORMAT_STEREO16; }
inline int frameBytesForChannels(int channels) { return channels < 2 ? 2 : 4; }

class OggInputStream : public EngObject {
public:
    // Opens the source and reads the Vorbis headers. eng::ReadException on bad input, and for
    // more than two channels, which no format of ours holds.
    explicit OggInputStream(const eng::Handle<eng::ResourceSource>& source);
    ~OggInputStream() override;

    OggInputStream(const OggInputStream&) = delete;
    OggInputStream& operator=(const OggInputStream&) = delete;

    // Decodes at most `budget` bytes of whole frames into `destination`: the bytes written, or -1
    // when the end was reached with nothing written. A budget under one frame is full already.
    int read(int budget, unsigned char* destination);
    // Decodes and drops at least `samples` interleaved samples (whole frames): the number dropped,
    // or -1 when the end was reached with nothing dropped.
    int skip(int samples);

    int getChannels() const { return m_channels; }
    int getSampleRate() const { return m_sampleRate; }
    bool isAtEnd() const { return m_end; }

private:
    struct State;

    // Reads the next chunk of the resource into the sync buffer; sets the end flag at its end.
    int fetchData();
    // Runs the page and packet steps until decoded frames wait; false at the end of the stream.
    bool decodeMore();

    eng::Handle<eng::InputStream> m_input;
    std::unique_ptr<State> m_state;
    int m_channels;
    int m_sampleRate;
    bool m_end;
};
typedef eng::Handle<OggInputStream> OggInputStreamPtr;

} // namespace OpenAL
} // namespace GameClient

#endif
