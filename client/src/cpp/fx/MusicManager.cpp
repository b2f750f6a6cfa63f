#include "fx/MusicManager.h"

#include "audio/Sound.h"
#include "fx/SoundGainRamp.h"

#include <eng/Logger>

#include <map>
#include <vector>

namespace GameClient {

namespace {

eng::Logger musicManagerLogger("com.corvane.client.fx.MusicManager", __FILE__);

const float FADED_OUT = 0.0f;

} // namespace

class MusicSet : public virtual EngObject {
public:
    MusicSet(const std::string& id, const MusicTrack& music, const MusicTrack& ambient)
        : id(id), music(music), ambient(ambient) {}
    const std::string id;
    const MusicTrack music;
    const MusicTrack ambient;
};
typedef eng::Handle<MusicSet> MusicSetPtr;

struct MusicManager::State {
    // Ramps are keyed by the sound object itself: two sounds are the same only as one object.
    struct SoundOrder {
        bool operator()(const eng::Handle<Sound>& a, const eng::Handle<Sound>& b) const {
            return std::less<const Sound*>()(a.get(), b.get());
        }
    };

    std::vector<MusicSetPtr> musicSets;
    eng::Handle<Sound> music;
    eng::Handle<Sound> ambient;
    std::string currentMusicId;
    eng::Handle<Sound> singleMusic;
    float elapsed = 0.0f;
    std::map<eng::Handle<Sound>, SoundGainRampPtr, SoundOrder> ramps;
};

MusicManager::MusicManager() : m(new State) {}

MusicManager::~MusicManager() {}

const std::string& MusicManager::getCurrentMusicId() const { return m->currentMusicId; }

void MusicManager::ramp(const eng::Handle<Sound>& sound, bool stopAtEnd, float to) {
    if (!sound) return;
    SoundGainRampPtr& ramp = m->ramps[sound];
    if (!ramp) ramp = new SoundGainRamp(sound);
    ramp->start(stopAtEnd, RAMP_SECONDS, to);
}

void MusicManager::rampDown(const eng::Handle<Sound>& sound, bool stopAtEnd) { ramp(sound, stopAtEnd, FADED_OUT); }

void MusicManager::rampUp(const eng::Handle<Sound>& sound, float to) { ramp(sound, false, to); }

eng::Handle<Sound> MusicManager::playTrack(const MusicTrack& track) {
    const eng::Handle<Sound>& sound = track.sound;
    if (!sound) return sound;
    const auto ramp = m->ramps.find(sound);
    if (ramp != m->ramps.end()) {
        // The sound was fading: the fade is cancelled and it plays on at the track's gain.
        ENG_LOG_DEBUG(musicManagerLogger, "removing ramping sound: %s %s", track, sound);
        m->ramps.erase(ramp);
    }
    ENG_LOG_DEBUG(musicManagerLogger, "play %s at gain %.2f (%s)", track, track.gain, sound);
    sound->setGain(track.gain);
    sound->play();
    return sound;
}

void MusicManager::fadeOutTop() {
    if (m->musicSets.empty()) return;
    const MusicSetPtr& top = m->musicSets.back();
    // Sounds that are not the top set's (another set's, still fading) are left alone.
    if (m->music && top->music.sound == m->music) {
        rampDown(m->music, true);
        m->music = nullptr;
    }
    if (m->ambient && top->ambient.sound == m->ambient) {
        rampDown(m->ambient, true);
        m->ambient = nullptr;
    }
}

void MusicManager::startTop() {
    if (m->musicSets.empty()) return;
    const MusicSetPtr& top = m->musicSets.back();
    if (!m->music) m->music = playTrack(top->music);
    if (!m->ambient) m->ambient = playTrack(top->ambient);
}

void MusicManager::bringMusicBack() {
    if (!m->music) return;
    if (m->musicSets.empty()) {
        ENG_LOG_DEBUG(musicManagerLogger, "no music set: the music keeps its gain");
        return;
    }
    rampUp(m->music, m->musicSets.back()->music.gain);
}

void MusicManager::replayIfEnded(eng::Handle<Sound>& sound, const MusicTrack& (*trackOf)(const MusicSet&)) {
    if (!sound || sound->isPlaying()) return;
    // A set's sound that does not loop has ended, or was stopped: the top set's plays again.
    sound = m->musicSets.empty() ? eng::Handle<Sound>() : playTrack(trackOf(*m->musicSets.back()));
}

void MusicManager::pushMusicSet(const std::string& id, const MusicTrack& music, const MusicTrack& ambient) {
    ENG_LOG_DEBUG(musicManagerLogger, "push music set id=%s music=%s ambient=%s", id, music, ambient);
    fadeOutTop();
    m->musicSets.push_back(new MusicSet(id, music, ambient));
    startTop();
}

void MusicManager::popMusicSet(const std::string& id) {
    if (m->musicSets.empty()) {
        ENG_LOG_DEBUG(musicManagerLogger, "pop music set id=%s: no music set", id);
        return;
    }
    if (m->musicSets.back()->id != id) {
        // A set below the top: bring it up so that its sounds, if they are the ones playing,
        // fade out and the real top's start.
        std::vector<MusicSetPtr>::iterator it = m->musicSets.begin();
        while (it != m->musicSets.end() && (*it)->id != id) ++it;
        if (it == m->musicSets.end()) return;
        const MusicSetPtr set = *it;
        m->musicSets.erase(it);
        m->musicSets.push_back(set);
    }
    ENG_LOG_DEBUG(musicManagerLogger, "pop music set id=%s", id);
    fadeOutTop();
    m->musicSets.pop_back();
    startTop();
}

void MusicManager::playMusic(const std::string& id, const MusicTrack& track) {
    // The set's music runs on, silent, so that it comes back where it is.
    if (m->music) rampDown(m->music, false);
    if (m->singleMusic) {
        rampDown(m->singleMusic, true);
        m->singleMusic = nullptr;
    }
    m->currentMusicId = id;
    m->singleMusic = playTrack(track);
}

void MusicManager::stopMusic(const std::string& id) {
    if (m->currentMusicId != id) return;
    rampDown(m->singleMusic, true);
    m->singleMusic = nullptr;
    m->currentMusicId.clear();
    bringMusicBack();
}

void MusicManager::update(float dt) {
    m->elapsed += dt;
    if (m->elapsed < UPDATE_PERIOD) return;
    const float elapsed = m->elapsed;
    m->elapsed = 0.0f;

    if (m->singleMusic && !m->singleMusic->isPlaying()) {
        // A single piece that does not loop has ended: the set's music comes back.
        m->currentMusicId.clear();
        m->singleMusic = nullptr;
        bringMusicBack();
    }
    replayIfEnded(m->music, [](const MusicSet& set) -> const MusicTrack& { return set.music; });
    replayIfEnded(m->ambient, [](const MusicSet& set) -> const MusicTrack& { return set.ambient; });
    for (auto it = m->ramps.begin(); it != m->ramps.end();) {
        if (it->second->step(elapsed))
            ++it;
        else
            it = m->ramps.erase(it);
    }
}

void MusicManager::stop() {
    m->musicSets.clear();
    for (eng::Handle<Sound>* sound : {&m->singleMusic, &m->music, &m->ambient}) {
        if (*sound) (*sound)->stop();
        *sound = nullptr;
    }
}

void MusicManager::stopAll() {
    stop();
    for (auto& entry : m->ramps) entry.second->getSound()->stop();
    m->ramps.clear();
}

} // namespace GameClient
