// A positional sound effect in the world (footsteps, hits, ambient loops), attenuated with
// distance and audible within its maximum distance. Made by the audio manager's load from a
// FoleyConfig. play only registers it: the source pool gives out its limited sources nearest
// first. Main thread only.
#ifndef GAMECLIENT_AUDIO_FOLEY_H
#define GAMECLIENT_AUDIO_FOLEY_H

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {

class Foley : public virtual EngObject {
public:
    virtual void play() = 0;
    // Where the next start begins; past the duration a looping foley wraps, another ends.
    virtual void setPlayhead(float seconds) = 0;
    virtual void setPosition(const glm::vec3& position) = 0;
    virtual void setVelocity(const glm::vec3& velocity) = 0;
    virtual void stop() = 0;
    // Waiting for a source or out of range counts as playing.
    virtual bool isPlaying() = 0;
};
typedef eng::Handle<Foley> FoleyPtr;

} // namespace GameClient

#endif
