// A whole Ogg Vorbis resource decoded into memory, for short sounds and foley that play from one
// static OpenAL buffer. Immutable after construction apart from the released flag.
#ifndef GAMECLIENT_AUDIO_AL_OGGAUDIODATA_H
#define GAMECLIENT_AUDIO_AL_OGGAUDIODATA_H

#include "audio/AudioData.h"

#include <eng/ResourceSource>

#include <atomic>
#include <cstddef>

namespace GameClient {
namespace OpenAL {

class OggAudioData : public AudioData {
public:
    // Decoding stops with eng::ReadException past this many bytes of samples (about 6 minutes of
    // stereo at 44.1 kHz): longer sounds are streamed.
    static const size_t MAX_BYTES = size_t(64) << 20;

    // Decodes the whole resource; eng::ReadException on bad input, when it holds no audio, or when
    // it holds more than `maxBytes` of samples (at least 65536).
    explicit OggAudioData(const eng::Handle<eng::ResourceSource>& source, size_t maxBytes = MAX_BYTES);

    std::string getName() const override;
    void release() override;
    using EngObject::release;
    eng::ByteBufferHandle getData() const override { return m_data; }
    float getDuration() const override { return m_duration; }
    int getSampleRate() const override { return m_sampleRate; }
    int getFormat() const override { return m_format; }
    bool isReleased() const { return m_released; }
    void print(std::ostream& os) const override;

private:
    eng::Handle<eng::ResourceSource> m_source;
    float m_duration;
    int m_sampleRate;
    int m_format;
    eng::ByteBufferHandle m_data;
    std::atomic<bool> m_released;
};

} // namespace OpenAL
} // namespace GameClient

#endif
