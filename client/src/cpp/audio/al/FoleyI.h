// OpenAL foley: positional sounds played through the source pool. play only registers the foley;
// the pool's per-frame update measures each foley's distance to the listener, gives the limited
// sources to the nearest first and may take one back from a farther foley (grab). A foley starting
// near playing copies of the same sound takes over their source instead of stacking another copy.
#ifndef GAMECLIENT_AUDIO_AL_FOLEYI_H
#define GAMECLIENT_AUDIO_AL_FOLEYI_H

#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/FoleyConfigI.h"
#include "audio/al/SourcePool.h"
#include "audio/al/Stoppable.h"

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace GameClient {

namespace OpenAL {

class AudioBuffer;
class AudioManagerI;
class AudioStreamPlayer;
class Source;

class FoleyI : public Foley, public PooledFoley, public Stoppable {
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
    bool update(float frameTime, const glm::vec3& listener, std::vector<PooledFoley*>& held,
                std::vector<PooledFoley*>& waiting) override;
    // True when it took `source`; false when the pool keeps it (the foley stopped, found no
    // buffer, or took over a nearby copy's source instead).
    bool start(float duckFactor, const eng::Handle<Source>& source) override;
    eng::Handle<Source> grab() override;
    void applyGain(float duckFactor) override;
    float getDistance2() override { return m_distance2; }
    bool isLooping() override;
    eng::Handle<AudioStreamPlayer> getStreamPlayer() override { return m_player; }
    // Whether it still has something to play: its stream player runs, or its playhead is short of
    // the end.
    bool isAlive();
    State getState() const { return m_state; }
    float getPlayhead() const { return m_playhead; }
    const eng::Handle<Source>& getSource() const { return m_source; }

private:
    // Stopped with the playhead at 0, registered nowhere.
    void becomeStopped();
    // True when it stopped the foley because the pool it was registered with has been replaced.
    bool detachIfOutputReopened();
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
    // The pool the foley was registered with at play, which gives it its sources.
    SourcePoolPtr m_pool;
};

} // namespace OpenAL
} // namespace GameClient

#endif
