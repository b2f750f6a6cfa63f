// A positional sound effect in the world (footsteps, hits, ambient loops): placed at a position
// with a velocity, fading with distance and heard only within its maximum distance. A FoleyConfig
// says how it sounds; the audio manager's load makes a Foley of it, the playing instance.
#ifndef GAMECLIENT_AUDIO_FOLEY_H
#define GAMECLIENT_AUDIO_FOLEY_H

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {

class FoleyConfig : public virtual EngObject {
public:
    // Each setter answers the config itself, so that calls can be chained.
    virtual eng::Handle<FoleyConfig> setGain(float gain) = 0;
    virtual eng::Handle<FoleyConfig> setLooping(bool looping) = 0;
    // Beyond it the foley is silent and holds no source; kept only when above 0.
    virtual eng::Handle<FoleyConfig> setMaxDistance(float distance) = 0;
    virtual eng::Handle<FoleyConfig> setPriority(int priority) = 0;
    virtual eng::Handle<FoleyConfig> setReferenceDistance(float distance) = 0;
    virtual eng::Handle<FoleyConfig> setRolloffFactor(float factor) = 0;
};
typedef eng::Handle<FoleyConfig> FoleyConfigPtr;

class Foley : public virtual EngObject {
public:
    // Asks for a source; the nearest foley get one first. Nothing while it plays already or when
    // there is no output device.
    virtual void play() = 0;
    // Where the next start begins, in seconds.
    virtual void setPlayhead(float seconds) = 0;
    virtual void setPosition(const glm::vec3& position) = 0;
    virtual void setVelocity(const glm::vec3& velocity) = 0;
    virtual void stop() = 0;
    // True from play until it ended or was stopped, also while it waits for a source or is out of
    // range.
    virtual bool isPlaying() = 0;
};
typedef eng::Handle<Foley> FoleyPtr;

} // namespace GameClient

#endif
