#include "audio/al/OggAudioStreamFactory.h"
#include "audio/al/OggAudioStream.h"
#include "audio/al/OggInputStream.h"

namespace GameClient {
namespace OpenAL {

OggAudioStreamFactory::OggAudioStreamFactory(const AudioMetaData& meta, const eng::Handle<eng::ResourceSource>& source)
    : m_meta(meta), m_source(source) {}

eng::Handle<AudioStream> OggAudioStreamFactory::create(bool looping, float loopStart) {
    // A loop start past the end would skip the whole stream at every wrap.
    if (loopStart > m_meta.duration) loopStart = m_meta.duration;
    return new OggAudioStream(m_source, m_meta.sampleRate, m_meta.channels, formatForChannels(m_meta.channels),
                              looping, loopStart);
}

void OggAudioStreamFactory::print(std::ostream& os) const { m_source->print(os); }

} // namespace OpenAL
} // namespace GameClient
