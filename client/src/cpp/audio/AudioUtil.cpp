#include "audio/AudioUtil.h"

#include "util/Utils.h"

#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/XmlText>

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace GameClient {

namespace {

eng::Logger audioUtilLogger("com.corvane.client.audio.al.AudioUtil", __FILE__);

// The leading integer of the text as "%d" scans it ("44100.5" gives 44100); false when there is
// none or it does not fit an int.
bool scanInt(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The leading number of the text as "%lf" scans it ("2.5s" gives 2.5).
bool scanDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text;
}

} // namespace

AudioMetaDB::AudioMetaDB() : AudioMetaDB(getResourcesPath()) {}

AudioMetaDB::AudioMetaDB(const std::string& resourcesPath) : m_prefix(eng::simplifyPath(resourcesPath)) {}

void AudioMetaDB::load(const eng::Handle<eng::ResourceSource>& source) {
    m_entries.clear();
    eng::ByteBufferHandle bytes = source->readAll(true);
    TiXmlDocument document;
    const std::string parserText = eng::xmlParserText(reinterpret_cast<const char*>(bytes->data()), bytes->limit());
    document.Parse(parserText.c_str());
    if (document.Error()) {
        ENG_LOG_WARN(audioUtilLogger, "%s: Parsing the meta data failed", source);
        return;
    }
    const TiXmlElement* audio = document.FirstChildElement("audio");
    if (!audio) return;
    const TiXmlNode* first = audio->FirstChild("ogg");
    const TiXmlElement* entry = first ? first->ToElement() : nullptr;
    for (; entry; entry = entry->NextSiblingElement()) {
        const char* name = entry->Attribute("name");
        const char* rateText = entry->Attribute("sampleRate");
        const char* channelsText = entry->Attribute("channels");
        const char* durationText = entry->Attribute("duration");
        AudioMetaData meta;
        double duration = 0.0;
        // Every field must be there: a rate or channel count of 0 would divide by zero where
        // positions and durations are computed, and a missing one has no value to fall back on.
        const bool complete = name && rateText && channelsText && durationText && scanInt(rateText, meta.sampleRate) &&
                              scanInt(channelsText, meta.channels) && scanDouble(durationText, duration);
        if (!complete || meta.sampleRate <= 0 || meta.channels <= 0 || !std::isfinite(duration) || duration < 0.0 ||
            duration > 3.0e38) {
            ENG_LOG_WARN(audioUtilLogger, "%s: skipping the entry of `%s' (line %d): it needs a name, a positive sampleRate "
                                 "and channels, and a duration",
                         source, name ? name : "", entry->Row());
            continue;
        }
        meta.duration = static_cast<float>(duration);
        m_entries.insert(std::make_pair(std::string(name), meta));
    }
}

bool AudioMetaDB::find(const eng::Handle<eng::ResourceSource>& source, AudioMetaData& out) const {
    std::string name = source->getName();
    // "resources/sound/hit.ogg" is listed as "sound/hit.ogg".
    if (name.size() > m_prefix.size() && name.compare(0, m_prefix.size(), m_prefix) == 0 &&
        (name[m_prefix.size()] == '/' || name[m_prefix.size()] == '\\'))
        name.erase(0, m_prefix.size() + 1);
    const auto found = m_entries.find(name);
    if (found == m_entries.end()) return false;
    out = found->second;
    return true;
}

void AudioMetaDB::print(std::ostream& os) const { os << "AudioMetaDB(" << m_entries.size() << " entries)"; }

} // namespace GameClient
