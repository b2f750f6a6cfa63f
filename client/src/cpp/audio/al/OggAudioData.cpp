#include "audio/al/OggAudioData.h"
#include "audio/al/OggInputStream.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <IceUtil/Time.h>

#include <cstring>

namespace GameClient {
namespace OpenAL {

namespace {

eng::Logger oggAudioDataLogger("com.corvane.client.audio.al.OggAudioData", __FILE__);

const size_t INITIAL_BYTES = 65536;

// A copy of the first `bytes` of `from` in a buffer of exactly `capacity` bytes.
eng::ByteBufferHandle copyInto(const eng::ByteBufferHandle& from, size_t bytes, size_t capacity) {
    eng::ByteBufferHandle to(new eng::ByteBuffer(capacity));
    if (bytes) std::memcpy(to->data(), from->data(), bytes);
    return to;
}

} // namespace

const size_t OggAudioData::MAX_BYTES;

OggAudioData::OggAudioData(const eng::Handle<eng::ResourceSource>& source, size_t maxBytes)
    : m_source(source), m_duration(0.0f), m_sampleRate(0), m_format(0), m_released(false) {
    // Whole frames of either layout, so that every budget below is whole frames too.
    maxBytes -= maxBytes % 4;
    OggInputStreamPtr decoder(new OggInputStream(source));
    m_sampleRate = decoder->getSampleRate();
    const IceUtil::Time start = IceUtil::Time::now(IceUtil::Time::Monotonic);

    eng::ByteBufferHandle buffer(new eng::ByteBuffer(INITIAL_BYTES));
    size_t total = 0;
    for (;;) {
        // The capacity and every read are whole frames, so the budget always is too.
        const int n = decoder->read(static_cast<int>(buffer->capacity() - total), buffer->data() + total);
        if (n < 0) break;
        total += n;
        if (total < buffer->capacity()) continue;
        if (buffer->capacity() >= maxBytes) {
            // Full at the limit: only the end of the stream may follow.
            unsigned char probe[4];
            if (decoder->read(sizeof probe, probe) < 0) break;
            throw eng::ReadException(__FILE__, __LINE__,
                                     eng::formatString("%s: more than %llu bytes of audio data", m_source,
                                                       static_cast<unsigned long long>(maxBytes)));
        }
        size_t grown = buffer->capacity() * 2;
        if (grown > maxBytes) grown = maxBytes;
        buffer = copyInto(buffer, total, grown);
    }
    if (total == 0) throw eng::ReadException(__FILE__, __LINE__, "no audio data");
    m_data = total == buffer->capacity() ? buffer : copyInto(buffer, total, total);

    const int channels = decoder->getChannels();
    m_format = formatForChannels(channels);
    m_duration = static_cast<float>(double(total) / frameBytesForChannels(channels) / m_sampleRate);
    ENG_LOG_DEBUG(oggAudioDataLogger, "%s: read %d bytes of data in %.4fs. duration=%.2f buffer=%p", m_source, int(total),
                  (IceUtil::Time::now(IceUtil::Time::Monotonic) - start).toSecondsDouble(), m_duration,
                  static_cast<const void*>(m_data.get()));
}

std::string OggAudioData::getName() const { return m_source->getName(); }

void OggAudioData::release() {
    ENG_LOG_DEBUG(oggAudioDataLogger, "%s: releasing buffer %p", m_source, static_cast<const void*>(m_data.get()));
    m_released = true;
}

void OggAudioData::print(std::ostream& os) const { os << m_source->getName(); }

} // namespace OpenAL
} // namespace GameClient
