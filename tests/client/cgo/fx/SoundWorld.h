// The FX stage with sound, for the sound and composition FX tests: the OpenAL manager on its null
// driver, the window's music manager, frames that drive both, and, where a test counts which
// sound played, a recording audio manager in the level's place.
//
//     soundfx::SoundStage stage;
//     stage.define("fx.test", "cgo/fx/simpleFoley", "source = { \"foley.hit.01.ogg\" }");
//     auto foley = stage.load<GameClient::SimpleFoleyCGO>("fx.test");
//     auto recording = stage.recordSounds(foley->getConfigs());
//     stage.deploy(stage.build(foley, stage.monster));
#ifndef THQ_TESTS_CLIENT_CGO_FX_SOUNDWORLD_H
#define THQ_TESTS_CLIENT_CGO_FX_SOUNDWORLD_H

#include "audio/AudioManager.h"
#include "audio/Channel.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "fx/MusicManager.h"
#include "ui/UIManager.h"

#include "client/cgo/fx/support/FXStage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace soundfx {

// What the recording foley did, in order: "play:INDEX", "stop:INDEX", INDEX being the position of
// the foley's configuration among those the recording manager was given ("?" for another).
class SoundLog : public EngObject {
public:
    void add(const std::string& event) { events.push_back(event); }
    long count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.compare(0, 5, "play:") == 0) out.push_back(e.substr(5));
        return out;
    }
    std::vector<std::string> events;
};

// A foley that plays until the test ends it, remembering where it was put.
class RecordingFoley : public GameClient::Foley {
public:
    RecordingFoley(const std::string& id, const eng::Handle<SoundLog>& log) : id(id), log(log) {}
    void play() override {
        if (playing) return;
        playing = true;
        playedAt.push_back(position);
        log->add("play:" + id);
    }
    void setPlayhead(float) override {}
    void setPosition(const glm::vec3& p) override { position = p; }
    void setVelocity(const glm::vec3&) override {}
    void stop() override {
        if (playing) log->add("stop:" + id);
        playing = false;
    }
    bool isPlaying() override { return playing; }

    std::string id;
    eng::Handle<SoundLog> log;
    bool playing = false;
    glm::vec3 position = glm::vec3(0.0f);
    std::vector<glm::vec3> playedAt;
};
typedef eng::Handle<RecordingFoley> RecordingFoleyPtr;

// The level's audio manager where the order of foley matters; sounds and the rest go to the real
// one.
class RecordingAudio : public GameClient::AudioManager {
public:
    explicit RecordingAudio(const eng::Handle<GameClient::AudioManager>& real) : real(real), log(new SoundLog) {}

    eng::Handle<GameClient::Foley> load(const eng::Handle<GameClient::FoleyConfig>& config) override {
        std::string id = "?";
        for (size_t i = 0; i < known.size(); ++i)
            if (known[i] == config) id = std::to_string(i);
        RecordingFoleyPtr foley(new RecordingFoley(id, log));
        made.push_back(foley);
        return foley;
    }
    eng::Handle<GameClient::Sound> load(const eng::Handle<GameClient::SoundConfig>& config) override {
        return real->load(config);
    }
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { return real->getAudioMetaDB(); }
    void restart() override {}
    void shutdown() override {}
    void releaseBuffers() override {}
    eng::Handle<GameClient::AudioStreamFactory> createAudioStreamFactory(
        const eng::Handle<eng::ResourceSource>& source) override {
        return real->createAudioStreamFactory(source);
    }
    eng::Handle<GameClient::AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>& source) override {
        return real->loadAudioData(source);
    }
    std::vector<eng::Handle<GameClient::Channel> > getChannels() override { return {}; }
    void setGain(float) override {}
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool) override {}
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float) override {}
    void duck() override { log->add("duck"); }
    void unduck() override { log->add("unduck"); }

    // Every playing foley comes to its end.
    void endAll() {
        for (const auto& foley : made) foley->playing = false;
    }

    eng::Handle<GameClient::AudioManager> real;
    eng::Handle<SoundLog> log;
    // The configurations in the order the foley made from them are named by.
    std::vector<eng::Handle<GameClient::FoleyConfig> > known;
    std::vector<RecordingFoleyPtr> made;
};

inline fxstage::FXStage::Options withAudio() {
    fxstage::FXStage::Options options;
    options.audio = true;
    return options;
}

class SoundStage : public fxstage::FXStage {
public:
    SoundStage() : FXStage(withAudio()), music(window->getMusicManager()) {}

    // The level's foley go to a recording manager from now on, named by these configurations.
    eng::Handle<RecordingAudio> recordSounds(const std::vector<eng::Handle<GameClient::FoleyConfig> >& configs = {}) {
        eng::Handle<RecordingAudio> recording(new RecordingAudio(audio));
        recording->known = configs;
        kit.level->audioManager = recording;
        return recording;
    }
    // Frames of the scene and of the window's audio and music.
    void frames(float dt, int count) {
        for (int i = 0; i < count; ++i) {
            frame(dt);
            audio->update(dt);
            music->update(dt);
        }
    }

    eng::Handle<GameClient::MusicManager> music;
};

} // namespace soundfx

#endif
