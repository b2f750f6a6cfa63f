#include "audio/al/OggAudioStream.h"
#include "audio/al/ALSupport.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <AL/al.h>

#include <climits>

namespace GameClient {
namespace OpenAL {

namespace {

eng::Logger oggAudioStreamLogger("com.corvane.client.audio.al.OggAudioStream", __FILE__);

} // namespace

OggAudioStream::OggAudioStream(const eng::Handle<eng::ResourceSource>& source, int sampleRate, int channels,
                               int format, bool looping, float loopStart)
    : m_source(source), m_looping(looping), m_loopStart(loopStart > 0.0f ? loopStart : 0.0f), m_format(format),
      m_sampleRate(sampleRate), m_channels(channels) {}

int OggAudioStream::decodeBlock(unsigned char* block, int size) {
    // Whole frames only: a remainder smaller than a frame could never be filled, and the loop
    // below would wait for it for ever.
    const int frameBytes = frameBytesForChannels(m_channels);
    const int usable = size > 0 ? size - size % frameBytes : 0;
    int total = 0;
    bool rewound = false;
    while (total < usable) {
        const int r = m_decoder->read(usable - total, block + total);
        if (r < 0) {
            // A stream that gives nothing right after a rewind would wrap for ever.
            if (rewound || !m_looping) break;
            rewind();
            if (m_loopStart > 0.0f) skip(m_loopStart);
            rewound = true;
        } else {
            rewound = false;
            total += r;
        }
    }
    return total;
}

bool OggAudioStream::fillBuffer(unsigned char* block, int size, unsigned buffer) {
    const int total = decodeBlock(block, size);
    if (total == 0) return false;
    IceUtil::Mutex::Lock lock(alMutex);
    ENG_LOG_DEBUG(oggAudioStreamLogger, "putting %d bytes in buffer %d", total, int(buffer));
    alBufferData(buffer, m_format, block, total, m_sampleRate);
    checkALError(__FILE__, __LINE__, oggAudioStreamLogger);
    return true;
}

void OggAudioStream::rewind() {
    OggInputStreamPtr decoder(new OggInputStream(m_source));
    // The buffers' format and rate come from the meta data; samples of another layout would play
    // as noise at the wrong speed.
    if (decoder->getChannels() != m_channels || decoder->getSampleRate() != m_sampleRate)
        throw eng::ReadException(__FILE__, __LINE__,
                                 eng::formatString("%s: the stream has %d channels at %d Hz, its meta data %d at %d Hz",
                                                   m_source, decoder->getChannels(), decoder->getSampleRate(),
                                                   m_channels, m_sampleRate));
    m_decoder = decoder;
}

int OggAudioStream::skip(float seconds) {
    const double samples = double(m_sampleRate) * double(seconds) * double(m_channels);
    if (!(samples > 0.0)) return m_decoder->skip(0);
    return m_decoder->skip(samples < double(INT_MAX) ? static_cast<int>(samples) : INT_MAX);
}

void OggAudioStream::print(std::ostream& os) const { m_source->print(os); }

} // namespace OpenAL
} // namespace GameClient
