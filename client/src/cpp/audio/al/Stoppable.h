// What an audio buffer knows of its users (sounds and foley): a starting foley asks the other
// users of its buffer to stop, or to hand their source over to it when they play close by.
#ifndef GAMECLIENT_AUDIO_AL_STOPPABLE_H
#define GAMECLIENT_AUDIO_AL_STOPPABLE_H

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {
namespace OpenAL {

class AudioBuffer;
class AudioStreamPlayer;
class Source;

class Stoppable {
public:
    virtual ~Stoppable() {}
    // Stops for `requester`. When `source` is still empty the user hands its source, player and
    // buffer over through the three arguments; otherwise it simply stops.
    virtual void stop(Stoppable* requester, eng::Handle<Source>& source, eng::Handle<AudioStreamPlayer>& player,
                      eng::Handle<AudioBuffer>& buffer) = 0;
    // Where the user plays; a sound answers the origin.
    virtual glm::vec3 getPosition() = 0;
};

} // namespace OpenAL
} // namespace GameClient

#endif
