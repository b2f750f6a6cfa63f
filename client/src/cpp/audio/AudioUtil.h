// The audio meta data: the sample rate, channel count and duration of every Ogg Vorbis resource,
// read once at start-up from "audio.xml", so that streams know their format before anything is
// decoded.
//
//     <audio>
//       <ogg name="sound/hit.ogg" sampleRate="44100" channels="1" duration="0.35"/>
//     </audio>
//
// Names are relative to the resources folder. Loaded on the main thread before the audio manager
// exists; read-only afterwards, so lookups from any thread need no lock.
#ifndef GAMECLIENT_AUDIO_AUDIOUTIL_H
#define GAMECLIENT_AUDIO_AUDIOUTIL_H

#include <eng/Handle>
#include <eng/ResourceSource>

#include <map>
#include <string>

namespace GameClient {

struct AudioMetaData {
    int channels = 0;
    int sampleRate = 0; // frames per second
    float duration = 0.0f; // seconds
};

class AudioMetaDB : public EngObject {
public:
    // An empty table whose names are relative to the client's resources folder (getResourcesPath).
    AudioMetaDB();
    // The same relative to another folder.
    explicit AudioMetaDB(const std::string& resourcesPath);

    // Replaces the table with the entries of an "audio.xml" resource. A file that does not parse
    // leaves the table empty (Warn); an entry that lacks an attribute, or whose rate or channel
    // count is not positive, is skipped (Warn). Of two entries of one name the first counts.
    void load(const eng::Handle<eng::ResourceSource>& source);
    // Looks the resource up by its name, with or without the resources folder in front.
    bool find(const eng::Handle<eng::ResourceSource>& source, AudioMetaData& out) const;

    size_t size() const { return m_entries.size(); }
    const std::string& getPrefix() const { return m_prefix; }
    void print(std::ostream& os) const override;

private:
    std::string m_prefix;
    std::map<std::string, AudioMetaData> m_entries;
};
typedef eng::Handle<AudioMetaDB> AudioMetaDBPtr;

} // namespace GameClient

#endif
