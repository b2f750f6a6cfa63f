// What a buffer of the buffer pool knows of the sounds and foley that play from it: a starting
// foley stops the other users of its buffer nearby and takes over the first one's source.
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
    // Stops this user on behalf of `requester`. While `source` is still empty the user hands its
    // source, stream player and buffer over through the three out arguments (the requester takes
    // its place in the buffer); once it is filled the user simply stops.
    virtual void stop(Stoppable* requester, eng::Handle<Source>& source, eng::Handle<AudioStreamPlayer>& player,
                      eng::Handle<AudioBuffer>& buffer) = 0;
    virtual glm::vec3 getPosition() = 0;
};

} // namespace OpenAL
} // namespace GameClient

#endif
