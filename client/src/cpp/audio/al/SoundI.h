// OpenAL sounds: a sound plays on a source of the source pool placed at the listener, from a static
// buffer of the buffer pool or through a stream player. play only registers the sound with the
// pool, whose per-frame update hands it a source (start), advances it (update) and reaps it.
#ifndef GAMECLIENT_AUDIO_AL_SOUNDI_H
#define GAMECLIENT_AUDIO_AL_SOUNDI_H

#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/SoundConfigI.h"
#include "audio/al/SourcePool.h"
#include "audio/al/Stoppable.h"

#include <eng/Handle>

#include <iosfwd>
#include <string>

namespace GameClient {

namespace OpenAL {

class AudioBuffer;
class AudioManagerI;
class AudioStreamPlayer;
class Source;

class SoundI : public Sound, public PooledSound, public Stoppable {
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
    bool isPending() override { return m_state == Pending; }
    // False when the source was not used (the playhead was at the end, or no buffer): the sound
    // is then Stopped.
    bool start(float duckFactor, const eng::Handle<Source>& source) override;
    // False once the sound is no longer Playing (it was reaped at its end, or stopped).
    bool update(float frameTime) override;
    void abandon() override;
    eng::Handle<AudioStreamPlayer> getStreamPlayer() override { return m_player; }
    void duck(float duckFactor) override;
    void refreshGain() override;
    State getState() const { return m_state; }
    float getPlayhead() const { return m_playhead; }
    const eng::Handle<Source>& getSource() const { return m_source; }
    const std::string& getName() const { return m_name; }

private:
    float effectiveGain() const;
    // True when it stopped the sound because the pool it was registered with has been replaced.
    bool detachIfOutputReopened();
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
    // The pool the sound was registered with at play, which gave it its source.
    SourcePoolPtr m_pool;
};

} // namespace OpenAL
} // namespace GameClient

#endif
