// OpenAL sounds: a sound plays on a source of the source pool placed at the listener, from a static
// buffer of the buffer pool or through a stream player. play only registers the sound with the
// pool, whose per-frame update hands it a source (start), advances it (update) and reaps it.
#ifndef GAMECLIENT_AUDIO_AL_SOUNDI_H
#define GAMECLIENT_AUDIO_AL_SOUNDI_H

#include "audio/Sound.h"
#include "audio/al/Stoppable.h"

#include <eng/Handle>

#include <iosfwd>
#include <string>

namespace GameClient {

class AudioData;
class AudioStreamFactory;

namespace OpenAL {

class AudioBuffer;
class AudioManagerI;
class AudioStreamPlayer;
class Source;

class SoundConfigI : public SoundConfig {
public:
    explicit SoundConfigI(const eng::Handle<AudioData>& data);
    explicit SoundConfigI(const eng::Handle<AudioStreamFactory>& factory);

    eng::Handle<AudioData> getAudioData() override;
    eng::Handle<SoundConfig> setMusic(bool music) override;
    eng::Handle<SoundConfig> setGain(float gain) override;
    eng::Handle<SoundConfig> setLooping(bool looping) override;
    eng::Handle<SoundConfig> setLoopStart(float seconds) override;

    float getGain() const { return m_gain; }
    bool isMusic() const { return m_music; }
    bool isLooping() const { return m_looping; }
    float getLoopStart() const { return m_loopStart; }
    bool isStreamed() const { return m_streamed; }
    const eng::Handle<AudioStreamFactory>& getStreamFactory() const { return m_streamFactory; }
    const eng::Handle<AudioData>& getData() const { return m_audioData; }

private:
    float m_gain;
    eng::Handle<AudioStreamFactory> m_streamFactory;
    eng::Handle<AudioData> m_audioData;
    bool m_looping;
    bool m_music;
    float m_loopStart;
    bool m_streamed;
};

class SoundI : public Sound, public Stoppable {
public:
    enum State { Stopped = 0, Pending = 1, Playing = 2 };

    // Made only by the manager's load; the manager outlives its sounds' use of it.
    SoundI(AudioManagerI* manager, const std::string& name, const eng::Handle<SoundConfigI>& config);
    ~SoundI() override;

    float getGain() override;
    void play() override;
    void setPlayhead(float seconds) override;
    void setGain(float gain) override;
    void stop() override;
    bool isPlaying() override;
    void setDuckable(bool duckable) override;
    float getDuration() override;
    eng::Handle<SoundConfig> getConfig() override;

    // A sound is stopped only through its own stop; it never hands its source to a foley.
    void stop(Stoppable* requester, eng::Handle<Source>& source, eng::Handle<AudioStreamPlayer>& player,
              eng::Handle<AudioBuffer>& buffer) override;
    // Sounds play at the listener: the origin.
    glm::vec3 getPosition() override;

    void print(std::ostream& os) const override;

    // For the source pool, on the main thread.
    // Starts a Pending sound on `source` with the pool's duck factor; false when it did not use the
    // source (the playhead was at the end, or no buffer), the sound then being Stopped.
    bool start(float duckFactor, const eng::Handle<Source>& source);
    // Advances a started sound by a frame; false once it is no longer Playing (it was reaped).
    bool update(float frameTime);
    // The pool found no source for a Pending sound: it becomes Stopped without playing.
    void abandon();
    // The pool's duck factor changed: a playing, duckable sound takes it.
    void applyDuck(float duckFactor);
    // The manager's gains changed: a sound holding a source sets its gain again.
    void refreshGain();
    State getState() const { return m_state; }
    float getPlayhead() const { return m_playhead; }
    const eng::Handle<AudioStreamPlayer>& getStreamPlayer() const { return m_player; }
    const eng::Handle<Source>& getSource() const { return m_source; }
    const std::string& getName() const { return m_name; }

private:
    float effectiveGain() const;
    // Leaves the source, player and buffer; the state becomes Stopped with the playhead at 0.
    void release();

    AudioManagerI* m_manager;
    std::string m_name;
    eng::Handle<SoundConfigI> m_config;
    State m_state;
    float m_playhead;
    float m_gain;
    bool m_duckable;
    float m_duckFactor;
    eng::Handle<Source> m_source;
    eng::Handle<AudioBuffer> m_buffer;
    eng::Handle<AudioStreamPlayer> m_player;
};

} // namespace OpenAL
} // namespace GameClient

#endif
