// OpenAL foley: positional sounds played through the source pool. play only registers the foley;
// the pool's per-frame update measures each foley's distance to the listener, gives the limited
// sources to the nearest first and may take one back from a farther foley (grab). A foley starting
// near playing copies of the same sound takes over their source instead of stacking another copy.
#ifndef GAMECLIENT_AUDIO_AL_FOLEYI_H
#define GAMECLIENT_AUDIO_AL_FOLEYI_H

#include "audio/Foley.h"
#include "audio/al/Stoppable.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace GameClient {

class AudioData;
class AudioStreamFactory;

namespace OpenAL {

class AudioBuffer;
class AudioManagerI;
class AudioStreamPlayer;
class Source;

class FoleyConfigI : public FoleyConfig {
public:
    explicit FoleyConfigI(const eng::Handle<AudioData>& data);
    explicit FoleyConfigI(const eng::Handle<AudioStreamFactory>& factory);

    eng::Handle<FoleyConfig> setGain(float gain) override;
    eng::Handle<FoleyConfig> setLooping(bool looping) override;
    eng::Handle<FoleyConfig> setMaxDistance(float distance) override;
    eng::Handle<FoleyConfig> setPriority(int priority) override;
    eng::Handle<FoleyConfig> setReferenceDistance(float distance) override;
    eng::Handle<FoleyConfig> setRolloffFactor(float factor) override;

    float getGain() const { return m_gain; }
    bool isLooping() const { return m_looping; }
    float getMaxDistance() const { return m_maxDistance; }
    int getPriority() const { return m_priority; }
    float getReferenceDistance() const { return m_referenceDistance; }
    float getRolloffFactor() const { return m_rolloffFactor; }
    bool isStreamed() const { return m_streamed; }
    const eng::Handle<AudioStreamFactory>& getStreamFactory() const { return m_streamFactory; }
    const eng::Handle<AudioData>& getData() const { return m_audioData; }

private:
    eng::Handle<AudioStreamFactory> m_streamFactory;
    eng::Handle<AudioData> m_audioData;
    float m_rolloffFactor;
    float m_referenceDistance;
    float m_maxDistance;
    float m_gain;
    int m_priority;
    bool m_looping;
    bool m_streamed;
};

class FoleyI : public Foley, public Stoppable {
public:
    enum State { Stopped, Pending, Playing, Waiting };

    // Made only by the manager's load, after it has filled in the config's unset distances.
    FoleyI(AudioManagerI* manager, const std::string& name, const eng::Handle<FoleyConfigI>& config);
    ~FoleyI() override;

    void play() override;
    void setPlayhead(float seconds) override;
    void setPosition(const glm::vec3& position) override;
    void setVelocity(const glm::vec3& velocity) override;
    void stop() override;
    bool isPlaying() override;

    void stop(Stoppable* requester, eng::Handle<Source>& source, eng::Handle<AudioStreamPlayer>& player,
              eng::Handle<AudioBuffer>& buffer) override;
    glm::vec3 getPosition() override;

    void print(std::ostream& os) const override;

    // For the source pool, on the main thread.
    // Measures the distance to the listener and advances the playhead; appends the foley to `held`
    // when it plays on and to `waiting` when it wants a source. False once it is Stopped.
    bool update(float frameTime, const glm::vec3& listener, std::vector<FoleyI*>& held, std::vector<FoleyI*>& waiting);
    // Starts a waiting foley; true when it took `source`, false when the pool keeps it.
    bool start(float duckFactor, const eng::Handle<Source>& source);
    // Gives up the source of a Playing foley (empty otherwise): a looping one waits to resume, any
    // other stops.
    eng::Handle<Source> grab();
    bool isAlive();
    // The pool's duck factor or the manager's sound gain changed: a Playing foley sets its gain again.
    void applyGain(float duckFactor);
    float getDistance2() const { return m_distance2; }
    bool isLooping() const;
    State getState() const { return m_state; }
    float getPlayhead() const { return m_playhead; }
    const eng::Handle<AudioStreamPlayer>& getStreamPlayer() const { return m_player; }
    const eng::Handle<Source>& getSource() const { return m_source; }

private:
    void becomeStopped();
    // Silences the held source (its stream player or the source itself) without giving it back.
    void silenceSource();

    AudioManagerI* m_manager;
    eng::Handle<FoleyConfigI> m_config;
    float m_duration;
    State m_state;
    glm::vec3 m_position;
    glm::vec3 m_velocity;
    float m_distance2;
    float m_range2;
    std::string m_name;
    float m_playhead;
    eng::Handle<Source> m_source;
    eng::Handle<AudioBuffer> m_buffer;
    eng::Handle<AudioStreamPlayer> m_player;
};

} // namespace OpenAL
} // namespace GameClient

#endif
